/*
 * Undo steps for a MarkerList: each redo and undo changes the list through its insert, take and
 * set-note steps, then emits changed with the index concerned. A step keeps indexes rather than
 * references to markers. This works because the undo stack replays steps strictly backward and
 * forward in order, so the list is in the same state each time.
 */
#include "markers/MarkerCommands.h"

namespace kv {

AddMarkerCommand::AddMarkerCommand(MarkerList& list, SessionMarker m)
    : list_(list), marker_(std::move(m))
{
    setText(QStringLiteral("Add Marker"));
}

void AddMarkerCommand::redo()
{
    index_ = list_.insertSorted(marker_);
    emit list_.changed(MarkerList::Change::Added, index_);
}

void AddMarkerCommand::undo()
{
    list_.takeAt(index_);
    emit list_.changed(MarkerList::Change::Removed, index_);
}

// The marker is copied now, before any redo removes it, so undo can put the same marker back at
// this index.
DeleteMarkerCommand::DeleteMarkerCommand(MarkerList& list, int index)
    : list_(list), index_(index), marker_(list.at(index))
{
    setText(QStringLiteral("Delete Marker"));
}

void DeleteMarkerCommand::redo()
{
    list_.takeAt(index_);
    emit list_.changed(MarkerList::Change::Removed, index_);
}

void DeleteMarkerCommand::undo()
{
    list_.insertAt(index_, marker_);
    emit list_.changed(MarkerList::Change::Added, index_);
}

EditNoteCommand::EditNoteCommand(MarkerList& list, int index, QString note)
    : list_(list), index_(index), old_(list.at(index).note), new_(std::move(note))
{
    setText(QStringLiteral("Edit Note"));
}

void EditNoteCommand::redo()
{
    list_.setNoteAt(index_, new_);
    emit list_.changed(MarkerList::Change::NoteEdited, index_);
}

void EditNoteCommand::undo()
{
    list_.setNoteAt(index_, old_);
    emit list_.changed(MarkerList::Change::NoteEdited, index_);
}

MoveMarkerCommand::MoveMarkerCommand(MarkerList& list, int index, int64_t ms)
    : list_(list), from_(index), oldMs_(list.at(index).timeMs), newMs_(ms)
{
    setText(QStringLiteral("Move Marker"));
}

void MoveMarkerCommand::redo()
{
    SessionMarker m = list_.takeAt(from_);
    m.timeMs = newMs_;
    // The marker may land elsewhere. With times 1000, 2000, 3000, moving index 0 to 2500 leaves it
    // at index 1, which is kept in to_.
    to_ = list_.insertSorted(m);
    emit list_.changed(MarkerList::Change::Moved, to_);
}

void MoveMarkerCommand::undo()
{
    SessionMarker m = list_.takeAt(to_);
    m.timeMs = oldMs_;
    // Put back at from_ by position, not by time, so among markers at the same time it regains its
    // old place.
    list_.insertAt(from_, m);
    emit list_.changed(MarkerList::Change::Moved, from_);
}

}  // namespace kv
