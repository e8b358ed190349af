#pragma once
// "Markers": a window of its own beside the main window listing the session's markers:
// number, time (mm:ss.fff) and note. The selected marker's note is what typing writes,
// wherever in its row the cursor was put (the cursor always stands on the note column);
// F2 or a double click starts writing it with its text kept, Enter ends it (one undoable
// step), Escape drops what was typed. Nothing here waits, so the recording or the
// playback goes on meanwhile. While no note is being written: M adds a marker (as in the
// main window) and the list selects it, keys 1 to 9 a marker of that kind; a click or Enter on a row asks to go to that
// marker (goTo); Delete removes the marker. Once a note is being written, every key is
// text (M and digits included). The number cell of a marker of a kind has the kind's
// colour; "Show" keeps the rows of one kind (or the plain markers) in view. Ctrl+Z and Ctrl+Shift+Z undo and redo; Alt+Right and Alt+Left ask
// for the next and previous marker. Keys typed here never reach the main window's own keys.

#include <QAbstractTableModel>
#include <QTableView>
#include <QWidget>
#include <functional>

class QComboBox;
class QPushButton;
class QLabel;

namespace kv {

class MarkerList;

class MarkerTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number, Time, Note, Columns };
    explicit MarkerTableModel(MarkerList& list, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // Whichever cell of a row is edited, its note is.
    QModelIndex buddy(const QModelIndex& index) const override;

private:
    MarkerList& list_;
};

// The table of the list: says whether a note is being written, and ends that writing.
class MarkerTableView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    bool writingNote() const { return state() == EditingState; }
    // The note being written, if any, is kept as typed and its editor closed.
    void finishNote();
};

class MarkerListWindow : public QWidget {
    Q_OBJECT
public:
    MarkerListWindow(MarkerList& list, QWidget* parent = nullptr);

    std::function<void(int index)> goTo;          // seek sound and data to marker `index`
    std::function<void(int step)> stepMarker;     // +1 next, -1 previous
    std::function<void()> addMarker;              // "Add" (as M in the main window)
    std::function<void(int kind)> addKindMarker;  // keys 1..9 (as in the main window)
    // A row's context menu, "Span to next marker": the span from marker `index` to the
    // next one in time (ms), for its figures.
    std::function<void(int64_t fromMs, int64_t toMs)> spanToNext;
    // The span from marker `index` to the next; false when it is the last.
    bool spanToNextMarker(int index);

    // Selects marker `index` (the one just added, the one gone to), the cursor on its note.
    void selectMarker(int index);
    int selectedMarker() const;
    // A note being written is kept as typed (the program ends, the list goes).
    void finishNote();

    MarkerTableView* tblMarkers = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdUndo = nullptr;
    QPushButton* cmdRedo = nullptr;
    QLabel* lblHint = nullptr;
    QComboBox* cboKind = nullptr;  // "All kinds", "Plain", the kinds' names

    // The kind the list shows: -1 all, 0 plain, 1..9 that kind.
    void showKind(int kind);
    int shownKind() const;
    // The kinds' names and colours changed: the combo box and the colours follow.
    void kindsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The cursor on the note column of a row, and that row selected when none is.
    void keepCursorOnNote();
    // Rows of other kinds than the one shown are hidden (indexes stay the markers').
    void applyKindFilter();

    MarkerList& list_;
    MarkerTableModel* model_;
};

}  // namespace kv
