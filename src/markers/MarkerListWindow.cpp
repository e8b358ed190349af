/*
 * Shows a MarkerList in its own window as a three-column table (number, time and note) and turns
 * keys, clicks and buttons into edits of that list or into calls of the window's std::function
 * hooks. MarkerTableModel reads the list directly and relays its changed signal to the view as row
 * inserts, row removes, note updates or a reset. MarkerListWindow reacts to those model signals by
 * hiding rows again for the kind filter and by putting the cursor back on a note cell. An event
 * filter on the table takes the single-key commands only while no note editor is open, so once
 * writing starts every key is text.
 */
#include "markers/MarkerListWindow.h"

#include <QMenu>

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QSignalBlocker>
#include <algorithm>

#include "markers/MarkerList.h"
#include "overview/MarkerKinds.h"
#include "platform/AccessibleWindows.h"

namespace kv {

MarkerTableModel::MarkerTableModel(MarkerList& list, QObject* parent) : QAbstractTableModel(parent), list_(list)
{
    // Rows come and go one at a time, so an open note editor on another row stays open
    // (a marker added while a note is typed does not end the typing). The list has
    // changed already; the view only needs to know where.
    connect(&list_, &MarkerList::changed, this, [this](MarkerList::Change c, int i) {
        // rowCount() already reflects the changed list: after a removal from five markers it is 4,
        // and the Number refresh at the end uses that count.
        const int rows = rowCount();
        switch (c) {
        // Only the note cell of that row changes and no renumbering is needed, so this returns
        // early; an index out of range is ignored.
        case MarkerList::Change::NoteEdited:
            if (i >= 0 && i < rows)
                emit dataChanged(index(i, Note), index(i, Note));
            return;
        case MarkerList::Change::Added:
            beginInsertRows(QModelIndex(), i, i);
            endInsertRows();
            break;
        case MarkerList::Change::Removed:
            beginRemoveRows(QModelIndex(), i, i);
            endRemoveRows();
            break;
        // Any other change, such as the whole list replaced, cannot be tied to one row, so the
        // view is reset, which also renumbers it.
        default:
            beginResetModel();
            endResetModel();
            return;
        }
        // Numbers are row + 1, so an insert or removal shifts every later number: removing the
        // second of five markers turns old numbers 3 to 5 into 2 to 4, so the whole Number column
        // is repainted.
        if (rows > 0)
            emit dataChanged(index(0, Number), index(rows - 1, Number));
    });
}

int MarkerTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : list_.count();
}

int MarkerTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant MarkerTableModel::data(const QModelIndex& index, int role) const
{
    // Rows past the end of the list yield an empty value instead of reading out of range.
    if (!index.isValid() || index.row() >= list_.count())
        return {};
    const SessionMarker& m = list_.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case Number: return index.row() + 1;
        case Time: return MarkerTimeText(m.timeMs);
        // The display shows each line break as one arrow character, so a note of several lines
        // stays on one table line; the edit role gives the editor the real text with its line
        // breaks.
        case Note: return role == Qt::DisplayRole ? QString(m.note).replace(QLatin1Char('\n'), QChar(0x21B5)) : m.note;
        default: return {};
        }
    }
    // A non-empty note also shows as its cell's tooltip, with its real line breaks.
    if (role == Qt::ToolTipRole && index.column() == Note && !m.note.isEmpty())
        return m.note;
    // Only a marker of a kind (kind above 0) gets a coloured number cell with white text and the
    // kind's name as its tooltip; plain markers keep the default look.
    if (m.kind > 0 && index.column() == Number) {
        if (role == Qt::BackgroundRole)
            return UserMarkerKinds().color(m.kind);
        if (role == Qt::ForegroundRole)
            return QColor(Qt::white);
        if (role == Qt::ToolTipRole)
            return UserMarkerKinds().name(m.kind);
    }
    if (role == Qt::TextAlignmentRole && index.column() != Note)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant MarkerTableModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Number: return QStringLiteral("No.");
    case Time: return QStringLiteral("Time");
    case Note: return QStringLiteral("Note");
    default: return {};
    }
}

Qt::ItemFlags MarkerTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only the note cell is editable; buddy() sends edits started on the other cells here.
    if (index.column() == Note)
        f |= Qt::ItemIsEditable;
    return f;
}

bool MarkerTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || index.column() != Note)
        return false;
    // Whether the edit takes is up to MarkerList::editNote; its changed signal then refreshes the
    // cell through the constructor's handler.
    return list_.editNote(index.row(), value.toString());
}

QModelIndex MarkerTableModel::buddy(const QModelIndex& index) const
{
    // With the AnyKeyPressed trigger, a key typed while the cursor is on the number or the time
    // opens the note editor of that row.
    return index.isValid() ? this->index(index.row(), Note) : index;
}

void MarkerTableView::finishNote()
{
    if (!writingNote())
        return;
    // The note's editor is the viewport's only child widget while a note is written.
    for (QWidget* editor : viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Hidden children are skipped, so only the editor in use is committed.
        if (!editor->isVisible())
            continue;
        // Committing first sends the typed text through setData to the list; closing with NoHint
        // then leaves the cursor where it is.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

MarkerListWindow::MarkerListWindow(MarkerList& list, QWidget* parent)
    : QWidget(parent, Qt::Window), list_(list), model_(new MarkerTableModel(list, this))
{
    setObjectName(QStringLiteral("frmMarkers"));
    setWindowTitle(QStringLiteral("Markers"));
    tblMarkers = new MarkerTableView(this);
    tblMarkers->setObjectName(QStringLiteral("tblMarkers"));
    tblMarkers->setModel(model_);
    tblMarkers->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblMarkers->setSelectionMode(QAbstractItemView::SingleSelection);
    // Double click, F2 and any printable key start a note; while no note is open, the event filter
    // takes M, 1 to 9, Delete and Enter before the table sees them.
    tblMarkers->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                | QAbstractItemView::AnyKeyPressed);
    tblMarkers->verticalHeader()->hide();
    tblMarkers->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu opens only over a row; its one entry is greyed out for the last marker, which has
    // no next marker to span to.
    connect(tblMarkers, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex cell = tblMarkers->indexAt(at);
        if (!cell.isValid())
            return;
        QMenu menu(this);
        QAction* span = menu.addAction(QStringLiteral("Span to next marker"));
        span->setEnabled(cell.row() + 1 < int(list_.markers().size()));
        if (menu.exec(tblMarkers->viewport()->mapToGlobal(at)) == span)
            spanToNextMarker(cell.row());
    });
    tblMarkers->horizontalHeader()->setStretchLastSection(true);
    tblMarkers->setColumnWidth(MarkerTableModel::Number, 48);
    tblMarkers->setColumnWidth(MarkerTableModel::Time, 90);
    tblMarkers->installEventFilter(this);
    Name_Scroll_Area(tblMarkers, QStringLiteral("Markers"),
                     QStringLiteral("Number, time and note of each marker; type to write a note, Enter goes to it"));
    Name_Scroll_Area(tblMarkers->horizontalHeader(), QStringLiteral("Markers, column headings"),
                     QStringLiteral("No., Time, Note"));
    Name_Scroll_Area(tblMarkers->verticalHeader(), QStringLiteral("Markers, row headings"), QString());

    cmdAdd = new QPushButton(QStringLiteral("&Add"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAddMarker"));
    cmdDelete = new QPushButton(QStringLiteral("&Delete"), this);
    cmdDelete->setObjectName(QStringLiteral("cmdDeleteMarker"));
    cmdUndo = new QPushButton(QStringLiteral("&Undo"), this);
    cmdUndo->setObjectName(QStringLiteral("cmdUndoMarker"));
    cmdRedo = new QPushButton(QStringLiteral("&Redo"), this);
    cmdRedo->setObjectName(QStringLiteral("cmdRedoMarker"));
    lblHint = new QLabel(QStringLiteral("Type to write a note (F2 first for one that starts with M or a digit). "
                                        "M: add a marker; 1 to 9: a marker of that kind. Click or Enter: go to the marker."),
                         this);
    lblHint->setObjectName(QStringLiteral("lblMarkersHint"));
    lblHint->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdAdd, cmdDelete, cmdUndo, cmdRedo})
        buttons->addWidget(b);
    buttons->addStretch(1);
    cboKind = new QComboBox(this);
    cboKind->setObjectName(QStringLiteral("cboMarkerKind"));
    cboKind->setAccessibleName(QStringLiteral("Show markers of kind"));
    auto* lblKind = new QLabel(QStringLiteral("&Show:"), this);
    lblKind->setBuddy(cboKind);
    auto* filter = new QHBoxLayout;
    filter->addWidget(lblKind);
    filter->addWidget(cboKind, 1);
    // This fills the combo box before its signal is connected; on an empty box it picks "All
    // kinds".
    kindsChanged();
    connect(cboKind, &QComboBox::currentIndexChanged, this, [this] { applyKindFilter(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(tblMarkers, 1);
    layout->addWidget(lblHint);
    layout->addLayout(buttons);
    resize(420, 320);

    QUndoStack& undo = list_.undoStack();
    connect(cmdAdd, &QPushButton::clicked, this, [this] {
        if (addMarker)
            addMarker();
    });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { list_.remove(selectedMarker()); });
    connect(cmdUndo, &QPushButton::clicked, &undo, &QUndoStack::undo);
    connect(cmdRedo, &QPushButton::clicked, &undo, &QUndoStack::redo);
    connect(&undo, &QUndoStack::canUndoChanged, cmdUndo, &QPushButton::setEnabled);
    connect(&undo, &QUndoStack::canRedoChanged, cmdRedo, &QPushButton::setEnabled);
    // The buttons start from the stack's present state, since canUndoChanged and canRedoChanged
    // fire only on later changes.
    cmdUndo->setEnabled(undo.canUndo());
    cmdRedo->setEnabled(undo.canRedo());

    // Each shortcut is a QAction on this window with WindowShortcut context, so it fires wherever
    // the focus is inside this window.
    auto shortcut = [this](const QKeySequence& keys, std::function<void()> run) {
        auto* a = new QAction(this);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, std::move(run));
        addAction(a);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), [&undo] { undo.undo(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [&undo] { undo.redo(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Right), [this] {
        if (stepMarker)
            stepMarker(+1);
    });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Left), [this] {
        if (stepMarker)
            stepMarker(-1);
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); });

    // The cursor never leaves the note column, so what is typed is always the selected
    // marker's note: a click on the number or the time, the arrows, Home and a new list
    // all leave it on the note of their row.
    connect(tblMarkers->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& now) {
        // NoUpdate moves only the cursor and leaves the selection as it was; the currentChanged
        // that follows finds the note column and stops there.
        if (now.isValid() && now.column() != MarkerTableModel::Note)
            tblMarkers->selectionModel()->setCurrentIndex(now.siblingAtColumn(MarkerTableModel::Note),
                                                          QItemSelectionModel::NoUpdate);
    });
    // Row indexes shift on every insert, remove or reset, so hidden rows are worked out again and
    // the cursor goes back onto a note.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { applyKindFilter(); keepCursorOnNote(); });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { applyKindFilter(); keepCursorOnNote(); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { applyKindFilter(); keepCursorOnNote(); });

    // A click and an activation of a row both ask to go to that marker; nothing happens without a
    // goTo hook.
    connect(tblMarkers, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (i.isValid() && goTo)
            goTo(i.row());
    });
    connect(tblMarkers, &QTableView::activated, this, [this](const QModelIndex& i) {
        if (i.isValid() && goTo)
            goTo(i.row());
    });
}

void MarkerListWindow::kindsChanged()
{
    // The kind shown now is kept across the rebuild; the QSignalBlocker stops clear() and addItem
    // from running applyKindFilter midway.
    const int shown = shownKind();
    const QSignalBlocker quiet(cboKind);
    cboKind->clear();
    // Each item's data is the kind itself (-1 all, 0 plain, 1 to kMarkerKindCount a kind), which
    // is what shownKind returns.
    cboKind->addItem(QStringLiteral("All kinds"), -1);
    cboKind->addItem(QStringLiteral("Plain"), 0);
    const MarkerKinds& kinds = UserMarkerKinds();
    for (int k = 1; k <= kMarkerKindCount; ++k) {
        QPixmap swatch(12, 12);
        swatch.fill(kinds.color(k));
        cboKind->addItem(QIcon(swatch), QStringLiteral("%1 \u00B7 %2").arg(k).arg(kinds.name(k)), k);
    }
    // findData gives -1 when the old kind is gone or the box was empty, and std::max turns that
    // into item 0, "All kinds".
    cboKind->setCurrentIndex(std::max(0, cboKind->findData(shown)));
    // The number cells' colours and tooltips come from UserMarkerKinds, so they are repainted;
    // applyKindFilter runs explicitly because the blocker hid the index change.
    if (model_->rowCount() > 0)
        emit model_->dataChanged(model_->index(0, MarkerTableModel::Number),
                                 model_->index(model_->rowCount() - 1, MarkerTableModel::Number));
    applyKindFilter();
}

void MarkerListWindow::showKind(int kind)
{
    cboKind->setCurrentIndex(std::max(0, cboKind->findData(kind)));
}

int MarkerListWindow::shownKind() const
{
    // Before the combo box exists, or while it is empty, the result is -1, meaning all kinds.
    return cboKind && cboKind->currentIndex() >= 0 ? cboKind->currentData().toInt() : -1;
}

void MarkerListWindow::applyKindFilter()
{
    const int kind = shownKind();
    // Rows are hidden, not removed, so row numbers stay those of the list; kind -1 hides nothing,
    // and kind 0 keeps only the plain markers.
    for (int i = 0; i < list_.count(); ++i)
        tblMarkers->setRowHidden(i, kind >= 0 && list_.at(i).kind != kind);
}

bool MarkerListWindow::spanToNextMarker(int index)
{
    const auto& m = list_.markers();
    // The last marker and out-of-range indexes have no span: with three markers, only 0 and 1
    // qualify.
    if (index < 0 || index + 1 >= int(m.size()))
        return false;
    // The result only says that a next marker exists; it is true even when no spanToNext hook is
    // set.
    if (spanToNext)
        spanToNext(m[size_t(index)].timeMs, m[size_t(index) + 1].timeMs);
    return true;
}

void MarkerListWindow::selectMarker(int index)
{
    if (index < 0 || index >= list_.count())
        return;
    // Selecting the row (selectRow) would put the cursor on the number column.
    const QModelIndex note = model_->index(index, MarkerTableModel::Note);
    // ClearAndSelect with Rows selects the whole row, while the cursor itself stays on the note
    // cell.
    tblMarkers->selectionModel()->setCurrentIndex(note, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tblMarkers->scrollTo(note);
}

void MarkerListWindow::keepCursorOnNote()
{
    if (list_.count() == 0)
        return;
    const QModelIndex current = tblMarkers->currentIndex();
    // With no cursor yet (first show, or a new list), the first marker is taken.
    if (!current.isValid()) {
        selectMarker(0);
        return;
    }
    if (current.column() != MarkerTableModel::Note)
        tblMarkers->selectionModel()->setCurrentIndex(current.siblingAtColumn(MarkerTableModel::Note),
                                                      QItemSelectionModel::NoUpdate);
    // A marker deleted leaves the cursor on a neighbour: that one is the selected marker.
    if (!tblMarkers->selectionModel()->hasSelection())
        selectMarker(tblMarkers->currentIndex().row());
}

void MarkerListWindow::finishNote()
{
    tblMarkers->finishNote();
}

void MarkerListWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first show puts the cursor on a note, so typing starts writing at once.
    keepCursorOnNote();
}

int MarkerListWindow::selectedMarker() const
{
    const QModelIndexList rows = tblMarkers->selectionModel()->selectedRows();
    // The first selected row wins; with no selection the cursor's row is used, which is -1 when
    // there is no cursor.
    return rows.isEmpty() ? tblMarkers->currentIndex().row() : rows.first().row();
}

bool MarkerListWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tblMarkers && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // While a note is written, a key that reaches the table is one its editor passed
        // on: the Enter that ends the note ends it and nothing more (going to the marker
        // would move the cursor under the editor as it closes).
        if (tblMarkers->writingNote())
            return QWidget::eventFilter(watched, event);
        // Shift is allowed, so Shift+M also adds a marker; with Ctrl, Alt or Meta held, the key
        // passes on.
        if (key->key() == Qt::Key_M && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            // A held M makes one marker, as in the main window.
            if (!key->isAutoRepeat() && addMarker)
                addMarker();
            // The M is consumed even when it repeats or no hook is set, so it never starts a note.
            return true;
        }
        if (key->key() >= Qt::Key_1 && key->key() <= Qt::Key_9
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            if (!key->isAutoRepeat() && addKindMarker)
                addKindMarker(key->key() - Qt::Key_0);
            return true;
        }
        // Only a bare Delete removes the selected marker.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            list_.remove(selectedMarker());
            return true;
        }
        // Enter is left to the table when there is no goTo hook or no marker is selected.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && goTo && selectedMarker() >= 0) {
            goTo(selectedMarker());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kv
