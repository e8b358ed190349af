// The Sessions window over a real index: the rows, sorting by a column, the search's
// matches, Enter opening a match at its marker's time, and folders added and removed.

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "sessions/SessionIndex.h"
#include "sessions/SessionsWindow.h"
#include "sessions/sessions_test_util.h"

using kvtest::MakePair;

// Drives a real SessionsWindow over an opened SessionIndex; the hooks capture what the window asks
// to open and which folders it reports, so nothing is actually opened and no folder dialog is
// shown.
class SessionsWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Three pairs in two folders: the window starts with `files` only, so `other` joins just when
    // Add Folder is pressed.
    void searchOpensTheMatchAtItsTime()
    {
        // `files` is handed to the window; `other` is what the chooseFolder hook returns, so Add
        // Folder brings it in.
        QTemporaryDir files, other;
        // The only note in `files` that contains "pump" in any case; 61234 ms is 1 min 1 s 234 ms,
        // which the matches table shows as 01:01.234.
        const QString longKvd = MakePair(files.path(), QStringLiteral("long"), {{61234, QStringLiteral("Pump started")}}, 90000);
        // 5000 ms, shorter than the 90000 ms pair, so it sorts first by length; its note "calm"
        // never matches the search.
        const QString shortKvd = MakePair(files.path(), QStringLiteral("short"), {{2000, QStringLiteral("calm")}}, 5000);
        // "pump again" matches the search only after its folder is added, which takes the match
        // count from 1 to 2.
        const QString otherKvd = MakePair(other.path(), QStringLiteral("elsewhere"), {{700, QStringLiteral("pump again")}}, 3000);
        kv::SessionIndex index(QString{});
        QString why;
        // The index must open before the window is built on it; a failure ends the test here.
        QVERIFY(index.open(why));
        QString opened;
        // -1 stays distinguishable from the 0 an opened session gets, so a missed open call cannot
        // pass the check below.
        int64_t openedMs = -1;
        // "unset" proves foldersChanged was called, since both later expected lists differ from
        // it.
        QStringList kept{QStringLiteral("unset")};
        kv::SessionsHooks hooks;
        hooks.open = [&](const QString& kvd, int64_t ms) {
            opened = kvd;
            openedMs = ms;
        };
        // Add Folder takes its folder from this hook, so clicking it adds `other`.
        hooks.chooseFolder = [&] { return other.path(); };
        // Receives the list of added folders; the test reads it after the add and after the
        // remove.
        hooks.foldersChanged = [&](const QStringList& added) { kept = added; };
        kv::SessionsWindow w(index, files.path(), {}, hooks);
        w.show();
        // Key clicks and isVisible checks need the window actually shown and exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // Only the two pairs in `files` are listed; `other` has not been added yet.
        QCOMPARE(w.tblSessions->model()->rowCount(), 2);
        // Sorted by length, shortest first.
        w.tblSessions->sortByColumn(2, Qt::AscendingOrder);
        // Column 2 ascending puts the 5000 ms pair before the 90000 ms one.
        QCOMPARE(QFileInfo(w.sessionAt(0)).fileName(), QStringLiteral("short.kvd"));
        w.tblSessions->sortByColumn(2, Qt::DescendingOrder);
        QCOMPARE(QFileInfo(w.sessionAt(0)).fileName(), QStringLiteral("long.kvd"));
        // Enter on a session opens it at its start.
        w.tblSessions->setFocus();
        // After the descending sort, row 1 is short.kvd, the pair Enter should open.
        w.tblSessions->setCurrentIndex(w.tblSessions->model()->index(1, 0));
        QTest::keyClick(w.tblSessions, Qt::Key_Return);
        QCOMPARE(QFileInfo(opened).fileName(), QStringLiteral("short.kvd"));
        QCOMPARE(openedMs, int64_t(0));

        // Typed in upper case yet it matches "Pump started", and the window swaps the sessions
        // table for the matches table.
        QTest::keyClicks(w.txtSearch, QStringLiteral("PUMP"));
        QVERIFY(w.tblMatches->isVisible());
        QVERIFY(!w.tblSessions->isVisible());
        QCOMPARE(w.tblMatches->rowCount(), 1);
        QCOMPARE(w.tblMatches->item(0, 1)->text(), QStringLiteral("01:01.234"));
        QCOMPARE(w.tblMatches->item(0, 2)->text(), QStringLiteral("Pump started"));
        // Enter in the search box opens the first match's session at its marker's time, not at 0.
        QTest::keyClick(w.txtSearch, Qt::Key_Return);
        // Compared by canonical path so that two spellings of the same temporary path still
        // compare equal.
        QCOMPARE(QFileInfo(opened).canonicalFilePath(), QFileInfo(longKvd).canonicalFilePath());
        QCOMPARE(openedMs, int64_t(61234));

        // A folder added: its sessions and notes join; removed: they go.
        w.cmdAddFolder->click();
        // The hook gets the cleaned form of `other`'s path.
        QCOMPARE(kept, QStringList{QDir::cleanPath(other.path())});
        // The search text is still "PUMP", so the new folder's "pump again" adds a second match
        // without retyping.
        QCOMPARE(w.tblMatches->rowCount(), 2);
        w.txtSearch->clear();
        // Clearing the search brings the sessions table back, now with all three pairs.
        QCOMPARE(w.tblSessions->model()->rowCount(), 3);
        QVERIFY(w.cmdRemoveFolder->isEnabled());
        w.cmdRemoveFolder->click();
        QCOMPARE(kept, QStringList{});
        QCOMPARE(w.tblSessions->model()->rowCount(), 2);
        QVERIFY(!w.cmdRemoveFolder->isEnabled());  // the files folder stays
        // Both paths are made only for their files on disk; the macro silences the unused-variable
        // warnings.
        Q_UNUSED(shortKvd);
        Q_UNUSED(otherKvd);
    }
};

// A full application object, since the test shows a window and sends key events to it.
QTEST_MAIN(SessionsWindowTest)
#include "sessions_window_test.moc"
