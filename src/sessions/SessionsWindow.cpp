/*
 * Shows a SessionIndex in a window. The index's rows are copied into a QStandardItemModel and
 * shown sorted through a QSortFilterProxyModel. Search text with letters swaps that table for a
 * matches table filled from SessionIndex::search. The folder list is SessionFolders of the files
 * folder and the added folders. Adding or removing a folder reports the added list through
 * foldersChanged, then applyFolders gives the list to the index and refreshes. Each changed signal
 * of the index rebuilds the rows through Refresh, which also runs the search again. Opening a row
 * always goes through hooks_.open with the pair's path and a time in milliseconds.
 */
#include "sessions/SessionsWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "overview/OverviewPainter.h"
#include "sessions/SessionFind.h"
#include "sessions/SessionIndex.h"

namespace kv {

namespace {

// The proxy sorts on this role, not on the shown text, so each column keeps its own key:
// case-folded text, or a number such as milliseconds since the epoch.
constexpr int kSortRole = Qt::UserRole;
// Path and time live on the first cell of a row, where openRow and sessionAt read them back.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kTimeRole = Qt::UserRole + 2;

// The shown text and the sort key are set apart, so a length shown as "mm:ss" sorts by its
// millisecond count.
QStandardItem* Cell(const QString& text, const QVariant& sortKey)
{
    auto* item = new QStandardItem(text);
    item->setData(sortKey, kSortRole);
    item->setEditable(false);
    return item;
}

// A note on one line, for a cell: its line breaks as a symbol.
QString OneLine(const QString& note)
{
    QString s = note;
    // "\r\n" is replaced before a lone '\n' so a CR LF break gives one symbol, not two: "a\r\nb"
    // becomes "a ↵ b".
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" \u21B5 "));
    s.replace(QLatin1Char('\n'), QStringLiteral(" \u21B5 "));
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return s;
}

QString SessionName(const QString& kvd)
{
    // Only the last suffix is dropped, so "run.2.kvd" shows as "run.2".
    return QFileInfo(kvd).completeBaseName();
}

}  // namespace

SessionsWindow::SessionsWindow(SessionIndex& index, const QString& filesFolder, QStringList added,
                               SessionsHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), index_(index), filesFolder_(filesFolder), added_(std::move(added)),
      hooks_(std::move(hooks))
{
    setObjectName(QStringLiteral("frmSessions"));
    setWindowTitle(QStringLiteral("Sessions"));
    resize(kWantedSize);

    auto* lblSearch = new QLabel(QStringLiteral("&Find in notes:"), this);
    txtSearch = new QLineEdit(this);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    txtSearch->setClearButtonEnabled(true);
    txtSearch->setPlaceholderText(QStringLiteral("words in the markers' notes, any case"));
    lblSearch->setBuddy(txtSearch);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));

    model_ = new QStandardItemModel(0, 7, this);
    model_->setHorizontalHeaderLabels({QStringLiteral("Session"), QStringLiteral("Date and time"),
                                       QStringLiteral("Length"), QStringLiteral("Readings"),
                                       QStringLiteral("Markers"), QStringLiteral("Instrument"),
                                       QStringLiteral("First note")});
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(model_);
    sorted_->setSortRole(kSortRole);
    tblSessions = new QTableView(this);
    tblSessions->setObjectName(QStringLiteral("tblSessions"));
    tblSessions->setAccessibleName(QStringLiteral("Sessions"));
    tblSessions->setModel(sorted_);
    tblSessions->setSortingEnabled(true);
    // Column 1 sorts on milliseconds since the epoch, so the newest session comes first and starts
    // that are not known (key -1) come last.
    tblSessions->sortByColumn(1, Qt::DescendingOrder);
    tblSessions->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblSessions->setSelectionMode(QAbstractItemView::SingleSelection);
    tblSessions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblSessions->verticalHeader()->hide();
    tblSessions->horizontalHeader()->setStretchLastSection(true);
    tblSessions->setWordWrap(false);

    tblMatches = new QTableWidget(0, 3, this);
    tblMatches->setObjectName(QStringLiteral("tblMatches"));
    tblMatches->setAccessibleName(QStringLiteral("Notes found"));
    tblMatches->setHorizontalHeaderLabels({QStringLiteral("Session"), QStringLiteral("Time"), QStringLiteral("Note")});
    tblMatches->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblMatches->setSelectionMode(QAbstractItemView::SingleSelection);
    tblMatches->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblMatches->verticalHeader()->hide();
    tblMatches->horizontalHeader()->setStretchLastSection(true);
    tblMatches->setWordWrap(false);
    // The matches table stays hidden until search finds text to look for.
    tblMatches->hide();

    auto* lblFolders = new QLabel(QStringLiteral("F&olders:"), this);
    cboFolders = new QComboBox(this);
    cboFolders->setObjectName(QStringLiteral("cboFolders"));
    cboFolders->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cboFolders->setMinimumContentsLength(30);
    lblFolders->setBuddy(cboFolders);
    cmdAddFolder = new QPushButton(QStringLiteral("&Add Folder\u2026"), this);
    cmdAddFolder->setObjectName(QStringLiteral("cmdAddFolder"));
    cmdRemoveFolder = new QPushButton(QStringLiteral("&Remove Folder"), this);
    cmdRemoveFolder->setObjectName(QStringLiteral("cmdRemoveFolder"));
    auto* hint = new QLabel(QStringLiteral("Enter or double click: open the session at that moment"), this);
    hint->setEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(lblSearch);
    top->addWidget(txtSearch, 1);
    top->addWidget(lblCount);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblFolders);
    bottom->addWidget(cboFolders, 1);
    bottom->addWidget(cmdAddFolder);
    bottom->addWidget(cmdRemoveFolder);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(tblSessions, 1);
    layout->addWidget(tblMatches, 1);
    layout->addWidget(hint);
    layout->addLayout(bottom);

    connect(txtSearch, &QLineEdit::textChanged, this, [this] { search(); });
    // Enter in the search field opens the first match (or the row chosen below it).
    connect(txtSearch, &QLineEdit::returnPressed, this, [this] {
        QTableView* shown = tblMatches->isVisible() ? tblMatches : tblSessions;
        // With no current row, Enter opens row 0: the first match, or the top session as sorted
        // now.
        const int row = shown->currentIndex().isValid() ? shown->currentIndex().row() : 0;
        openRow(row);
    });
    // eventFilter takes Enter in the tables and Up or Down in the search field.
    txtSearch->installEventFilter(this);
    tblSessions->installEventFilter(this);
    tblMatches->installEventFilter(this);
    connect(tblSessions, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { openRow(i.row()); });
    connect(tblMatches, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openRow(row); });
    connect(cboFolders, &QComboBox::currentIndexChanged, this,
            [this](int i) { cmdRemoveFolder->setEnabled(i > 0); });
    connect(cmdAddFolder, &QPushButton::clicked, this, [this] {
        // Without a chooseFolder hook the button does nothing.
        const QString f = hooks_.chooseFolder ? hooks_.chooseFolder() : QString();
        if (!f.isEmpty())
            addFolder(f);
    });
    connect(cmdRemoveFolder, &QPushButton::clicked, this, [this] {
        if (cboFolders->currentIndex() > 0)
            removeFolder(cboFolders->currentData().toString());
    });
    connect(&index_, &SessionIndex::changed, this, [this] { Refresh(); });
    applyFolders();
}

void SessionsWindow::applyFolders()
{
    const QStringList folders = SessionFolders(filesFolder_, added_);
    // Signals are blocked while the list is refilled, so currentIndexChanged does not fire at each
    // step. The button state is set once afterwards.
    cboFolders->blockSignals(true);
    cboFolders->clear();
    for (int i = 0; i < folders.size(); ++i)
        cboFolders->addItem(QDir::toNativeSeparators(folders[i]) + (i == 0 ? QStringLiteral("  (files folder)")
                                                                           : QString()),
                            folders[i]);
    // The last entry is chosen, so a folder that was just added is the selected one.
    cboFolders->setCurrentIndex(cboFolders->count() - 1);
    cboFolders->blockSignals(false);
    cmdRemoveFolder->setEnabled(cboFolders->currentIndex() > 0);
    // setFolders reads what changed. Refresh then shows the result even when the index emits no
    // signal.
    index_.setFolders(folders);
    Refresh();
}

void SessionsWindow::addFolder(const QString& folder)
{
    // The path is made absolute and cleaned before the comparison, so "a/../b" and "b" count as
    // one folder. A folder already listed is ignored without calling the hook.
    const QString c = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (SessionFolders(filesFolder_, added_).contains(c))
        return;
    added_ << c;
    if (hooks_.foldersChanged)
        hooks_.foldersChanged(added_);
    applyFolders();
}

void SessionsWindow::removeFolder(const QString& folder)
{
    // removeAll returns 0 for a folder that was never added, such as the files folder, and then
    // nothing changes.
    if (!added_.removeAll(folder))
        return;
    if (hooks_.foldersChanged)
        hooks_.foldersChanged(added_);
    applyFolders();
}

void SessionsWindow::Refresh()
{
    const std::vector<IndexedSession> rows = index_.sessions();
    const QLocale locale;
    // The model is emptied and filled again, and the proxy sorts the new rows by the current
    // column.
    model_->removeRows(0, model_->rowCount());
    for (const IndexedSession& s : rows) {
        QList<QStandardItem*> cells;
        auto* name = Cell(SessionName(s.kvd), SessionName(s.kvd).toCaseFolded());
        name->setData(s.kvd, kPathRole);
        name->setToolTip(QDir::toNativeSeparators(s.kvd));
        cells << name;
        cells << Cell(s.start.isValid() ? s.start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(),
                      s.start.isValid() ? s.start.toMSecsSinceEpoch() : qint64(-1));
        // An unreadable pair shows "cannot be read" as its length, with the reason as tooltip, and
        // still sorts by lengthMs.
        cells << Cell(s.problem.isEmpty() ? OverviewTimeText(s.lengthMs, false) : QStringLiteral("cannot be read"),
                      qint64(s.lengthMs));
        // Readings use the locale's digit grouping, e.g. 12345 shows as "12,345" in an English
        // locale.
        cells << Cell(locale.toString(qint64(s.readings)), qint64(s.readings));
        cells << Cell(QString::number(s.markers), qint64(s.markers));
        cells << Cell(s.instrument, s.instrument.toCaseFolded());
        auto* note = Cell(OneLine(s.firstNote), s.firstNote.toCaseFolded());
        note->setToolTip(s.firstNote);
        cells << note;
        if (!s.problem.isEmpty())
            cells[2]->setToolTip(s.problem);
        model_->appendRow(cells);
    }
    tblSessions->resizeColumnsToContents();
    // The first-note column is capped at 400 pixels so one long note does not widen the table. The
    // whole note is in the tooltip.
    if (tblSessions->columnWidth(6) > 400)
        tblSessions->setColumnWidth(6, 400);
    // Runs the search again so the matches and the count follow the new rows.
    search();
}

void SessionsWindow::search()
{
    const QString text = txtSearch->text();
    // A text that SearchFold reduces to nothing shows the sessions, not an empty matches table.
    const bool searching = !SearchFold(text).isEmpty();
    tblMatches->setVisible(searching);
    tblSessions->setVisible(!searching);
    if (!searching) {
        lblCount->setText(model_->rowCount() == 1 ? QStringLiteral("1 session")
                                                     : QStringLiteral("%1 sessions").arg(model_->rowCount()));
        return;
    }
    const std::vector<SessionMatch> matches = index_.search(text);
    // Clearing to 0 rows first drops every old item before the new rows are made.
    tblMatches->setRowCount(0);
    tblMatches->setRowCount(static_cast<int>(matches.size()));
    for (int i = 0; i < static_cast<int>(matches.size()); ++i) {
        const SessionMatch& m = matches[size_t(i)];
        auto* name = new QTableWidgetItem(SessionName(m.kvd));
        name->setData(kPathRole, m.kvd);
        // Stored as qlonglong so that openRow reads it back with toLongLong.
        name->setData(kTimeRole, QVariant::fromValue<qlonglong>(m.timeMs));
        name->setToolTip(QDir::toNativeSeparators(m.kvd));
        tblMatches->setItem(i, 0, name);
        tblMatches->setItem(i, 1, new QTableWidgetItem(MatchTimeText(m.timeMs)));
        auto* note = new QTableWidgetItem(OneLine(m.note));
        note->setToolTip(m.note);
        tblMatches->setItem(i, 2, note);
    }
    tblMatches->resizeColumnsToContents();
    if (!matches.empty())
        tblMatches->setCurrentCell(0, 0);
    lblCount->setText(matches.empty()       ? QStringLiteral("not found")
                      : matches.size() == 1 ? QStringLiteral("1 note found")
                                            : QStringLiteral("%1 notes found").arg(matches.size()));
}

QString SessionsWindow::sessionAt(int row) const
{
    // The row is a row of the proxy, so it follows the sorting on screen. A row out of range gives
    // an invalid index and an empty path.
    return sorted_->index(row, 0).data(kPathRole).toString();
}

void SessionsWindow::openRow(int row)
{
    if (!hooks_.open)
        return;
    // The search text is checked as well because isVisible is false while the window itself is
    // hidden.
    if (tblMatches->isVisible() || !SearchFold(txtSearch->text()).isEmpty()) {
        const QTableWidgetItem* item = tblMatches->item(row, 0);
        // A row out of range has no item, and nothing is opened.
        if (item)
            hooks_.open(item->data(kPathRole).toString(), item->data(kTimeRole).toLongLong());
        return;
    }
    const QString kvd = sessionAt(row);
    if (!kvd.isEmpty())
        hooks_.open(kvd, 0);
}

bool SessionsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    QTableView* shown = tblMatches->isVisible() ? tblMatches : tblSessions;
    if (watched == tblSessions || watched == tblMatches) {
        // Enter in either table opens the current row, or row 0. The key is consumed so the table
        // does not also act on it.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            openRow(shown->currentIndex().isValid() ? shown->currentIndex().row() : 0);
            return true;
        }
    } else if (watched == txtSearch && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
        // Up and Down in the search field choose the row below it.
        shown->setFocus();
        // The same key press is passed to the table, so the first Up or Down already moves its
        // current row.
        QCoreApplication::sendEvent(shown, event);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SessionsWindow::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // hidden is emitted after the base handling is done.
    emit hidden();
}

}  // namespace kv
