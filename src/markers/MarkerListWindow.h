#pragma once
// "Markers": a window of its own beside the main window listing the session's markers:
// number, time (mm:ss.fff) and note. Typing on a row writes its note (the edit is one
// undoable step when it ends); nothing here waits, so the recording or the playback goes
// on meanwhile. A click or Enter on a row asks to go to that marker (goTo); Delete removes
// the marker; Ctrl+Z and Ctrl+Shift+Z undo and redo; Alt+Right and Alt+Left ask for the
// next and previous marker. Keys typed here never reach the main window's own keys.

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>

class QPushButton;
class QTableView;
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

private:
    MarkerList& list_;
};

class MarkerListWindow : public QWidget {
    Q_OBJECT
public:
    MarkerListWindow(MarkerList& list, QWidget* parent = nullptr);

    std::function<void(int index)> goTo;          // seek sound and data to marker `index`
    std::function<void(int step)> stepMarker;     // +1 next, -1 previous
    std::function<void()> addMarker;              // "Add" (as M in the main window)

    // Selects marker `index` (the last one added, the one gone to).
    void selectMarker(int index);
    int selectedMarker() const;

    QTableView* tblMarkers = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdUndo = nullptr;
    QPushButton* cmdRedo = nullptr;
    QLabel* lblHint = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MarkerList& list_;
    MarkerTableModel* model_;
};

}  // namespace kv
