#pragma once
// The undoable steps of a marker list. Each step's redo and undo bring the list back to
// exactly the state it had, so a step finds its marker again by index.

#include <QUndoCommand>

#include "markers/MarkerList.h"

namespace kv {

class AddMarkerCommand : public QUndoCommand {
public:
    AddMarkerCommand(MarkerList& list, SessionMarker m);
    void redo() override;
    void undo() override;
    // Where the marker went when it was last added.
    int index() const { return index_; }

private:
    MarkerList& list_;
    SessionMarker marker_;
    int index_ = -1;
};

class DeleteMarkerCommand : public QUndoCommand {
public:
    DeleteMarkerCommand(MarkerList& list, int index);
    void redo() override;
    void undo() override;

private:
    MarkerList& list_;
    int index_;
    SessionMarker marker_;
};

class EditNoteCommand : public QUndoCommand {
public:
    EditNoteCommand(MarkerList& list, int index, QString note);
    void redo() override;
    void undo() override;

private:
    MarkerList& list_;
    int index_;
    QString old_;
    QString new_;
};

class MoveMarkerCommand : public QUndoCommand {
public:
    MoveMarkerCommand(MarkerList& list, int index, int64_t ms);
    void redo() override;
    void undo() override;

private:
    MarkerList& list_;
    int from_;
    int to_ = -1;
    int64_t oldMs_;
    int64_t newMs_;
};

}  // namespace kv
