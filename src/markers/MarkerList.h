#pragma once
// The markers of one session, kept in time order: marker n is at(n - 1). Markers at the
// same time keep the order they were set in. Every change the user makes goes through
// the undo stack (add, delete, edit a note, move), so Ctrl+Z and Ctrl+Shift+Z take it
// back and bring it again; replace() sets a whole list (a file read) and clears the
// stack. changed() tells what happened, so the owner can keep the files up to date.

#include <QObject>
#include <QString>
#include <QUndoStack>
#include <cstdint>
#include <vector>

#include "overview/SessionDetails.h"

namespace kv {

class MarkerList : public QObject {
    Q_OBJECT
public:
    enum class Change { Added, Removed, NoteEdited, Moved, Replaced };

    explicit MarkerList(QObject* parent = nullptr);

    const std::vector<SessionMarker>& markers() const { return markers_; }
    int count() const { return static_cast<int>(markers_.size()); }
    const SessionMarker& at(int index) const { return markers_[static_cast<size_t>(index)]; }

    // The user's changes, each one step of the undo stack. Indexes out of range and
    // changes that change nothing are ignored (false). add() returns the index the
    // marker took (after the markers already at that time).
    int add(int64_t ms, const QString& note = QString(), int64_t durationMs = 0, int kind = 0);
    bool remove(int index);
    bool editNote(int index, const QString& note);
    bool move(int index, int64_t ms);
    QUndoStack& undoStack() { return undo_; }

    // A whole list, not undoable (a file read, a new take): the stack is cleared.
    void replace(std::vector<SessionMarker> markers);

    // Index of the first marker after `ms` (strictly later), or -1.
    int nextAfter(int64_t ms) const;
    // Index of the last marker before `ms` (strictly earlier), or -1.
    int previousBefore(int64_t ms) const;
    // Index of the last marker at or before `ms`, or -1.
    int lastAtOrBefore(int64_t ms) const;

    // ---- The steps the undo commands take (not for other callers) ------------------
    // Inserts after the markers at the same time; returns the index it took.
    int insertSorted(const SessionMarker& m);
    void insertAt(int index, const SessionMarker& m);
    SessionMarker takeAt(int index);
    void setNoteAt(int index, const QString& note);

signals:
    // `index` is the marker concerned after the change (for Removed: where it was).
    void changed(kv::MarkerList::Change change, int index);

private:
    std::vector<SessionMarker> markers_;
    QUndoStack undo_;
};

// "mm:ss.fff" of a marker's time; minutes are not reduced modulo 60.
QString MarkerTimeText(int64_t ms);

// "Marker 3 · 01:02.340 · note" (the note on one line, shortened past 80 characters).
QString MarkerCaption(int number, const SessionMarker& m);

}  // namespace kv
