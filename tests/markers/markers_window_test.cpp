// Markers in the main window (offscreen, without a sound device: the sound position
// follows the clock) on real files in a temporary folder: set with M during a recording
// and kept line by line in the take's working file; written beside the pair by Save As
// (which asks before replacing a markers file found alone); read by Load; edits of a
// loaded pair's markers save only its markers file; a markers file that cannot be read
// is said so and the pair still loads; a take left unsaved is offered with its markers;
// M while a message box is open during a recording; the exports carry the markers.

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "e2e/link_sim.h"
#include "graph/StripChart.h"
#include "platform/DrawSurface.h"
#include "markers/MarkerJournal.h"
#include "markers/MarkerList.h"
#include "markers/MarkerListWindow.h"
#include "markers/MarkersFile.h"
#include "markers/SessionMarkers.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/Dialogs.h"
#include "platform/SoundControl.h"
#include "recording/RecordingSession.h"
#include "recording/TakeRecovery.h"
#include "recording/recording_test_util.h"
#include "shell/frmMain.h"
#include "support/LoopDriver.h"

using namespace kv;

namespace {

struct Rig {
    QTemporaryDir dir;
    SystemClock clock;
    ScriptedDialogs dialogs;
    MemoryCommControl comm;
    std::unique_ptr<frmMain> w;

    bool start()
    {
        if (!kvtest::PrepareProgramFolder(dir.path(), 0))
            return false;
        w = std::make_unique<frmMain>(Services{clock, dialogs, comm, dir.path()});
        kvtest::WindowPeer::state(*w).Port_Once = 0;  // demo mode
        if (!kvtest::Load(*w))
            return false;
        w->Prepare_Loop();
        return true;
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    MarkerList& list() { return kvtest::WindowPeer::markers(*w)->list(); }
    void key(Qt::Key k) { QTest::keyClick(kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel"), k); }
    void record(int ms)
    {
        kvtest::Child<kv::SoundControl>(*w, "MMControl1")->pressRecord();
        QTest::qWait(ms);
    }
    QStringList notes()
    {
        QStringList out;
        for (const SessionMarker& m : list().markers())
            out << m.note;
        return out;
    }
};

int JournalLines(const QString& path)
{
    return kvtest::readAll(path).count('\n');
}

SessionExtras ReadKvm(const QString& path)
{
    SessionExtras e;
    QString why;
    const MarkersRead r = ReadMarkersFile(path, e, why);
    if (r != MarkersRead::Read)
        qWarning("%s: %s", qPrintable(path), qPrintable(why));
    return e;
}

}  // namespace

class MarkersWindowTest : public QObject {
    Q_OBJECT
private slots:
    void takeMarkersFollowItToThePair();
    void badMarkersFileStillLoads();
    void saveAsAsksAboutALoneMarkersFile_data();
    void saveAsAsksAboutALoneMarkersFile();
    void unsavedTakeIsOfferedWithItsMarkers_data();
    void unsavedTakeIsOfferedWithItsMarkers();
    void markerKeyInAMessageBox();
    void exportsCarryTheMarkers();
};

void MarkersWindowTest::takeMarkersFollowItToThePair()
{
    Rig r;
    QVERIFY(r.start());
    r.w->show();
    r.key(Qt::Key_M);
    QCOMPARE(r.list().count(), 0);  // no session yet: nothing to mark

    r.record(400);
    QVERIFY(r.w->State().Recording());
    const QString journal = TakeMarkersPath(r.dir.path());
    QCOMPARE(JournalLines(journal), 1);  // the take's details
    const qint32 before = kvtest::Child<kv::SoundControl>(*r.w, "MMControl1")->position();
    r.key(Qt::Key_M);
    const qint32 after = kvtest::Child<kv::SoundControl>(*r.w, "MMControl1")->position();
    QCOMPARE(r.list().count(), 1);
    QVERIFY2(r.list().at(0).timeMs >= before - 20 && r.list().at(0).timeMs <= after + 20,
             qPrintable(QString("%1 not in %2..%3").arg(r.list().at(0).timeMs).arg(before).arg(after)));
    QCOMPARE(JournalLines(journal), 2);  // on disk at once
    // A held M makes one marker; Ctrl+M (the menu's shortcut) another.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_M, Qt::NoModifier, "m", true);
    QApplication::sendEvent(kvtest::Child<kv::DrawSurface>(*r.w, "picMeterPanel"), &repeat);
    QCOMPARE(r.list().count(), 1);
    QTest::qWait(300);
    kvtest::Child<QAction>(*r.w, "mnuSessionAddMarker")->trigger();
    QCOMPARE(r.list().count(), 2);
    QVERIFY(r.list().at(1).timeMs >= r.list().at(0).timeMs + 250);
    QVERIFY(kvtest::WindowPeer::chart(*r.w)->Graph_Marker[kvtest::WindowPeer::chart(*r.w)->Graph_Newest]);

    // A note typed in the list while recording.
    kvtest::Child<QAction>(*r.w, "mnuSessionMarkers")->trigger();
    QVERIFY(kvtest::Find<kv::MarkerListWindow>(*r.w, "frmMarkers") && kvtest::Find<kv::MarkerListWindow>(*r.w, "frmMarkers")->isVisible());
    QAbstractItemModel* model = kvtest::Find<kv::MarkerListWindow>(*r.w, "frmMarkers")->tblMarkers->model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(1, 1).data().toString(), MarkerTimeText(r.list().at(1).timeMs));
    QVERIFY(model->setData(model->index(0, 2), QString("caf\u00e9\tstart"), Qt::EditRole));
    QVERIFY(r.w->State().Recording());
    QCOMPARE(JournalLines(journal), 4);
    kvtest::Child<kv::SoundControl>(*r.w, "MMControl1")->pressStop();
    QVERIFY(!r.w->State().Recording());

    // Save As writes the markers file with the pair.
    r.dialogs.fileAnswers.push_back(r.path("take.wav"));
    kvtest::Child<QPushButton>(*r.w, "cmdSaveAs")->click();
    QVERIFY(r.dialogs.messages.empty());
    SessionExtras saved = ReadKvm(r.path("take.kvm"));
    QCOMPARE(saved.markers.size(), size_t(2));
    QCOMPARE(saved.markers[0].note, QString("caf\u00e9\tstart"));
    QCOMPARE(saved.markers[1].timeMs, r.list().at(1).timeMs);
    QVERIFY(saved.details.start.isValid());
    QVERIFY(qAbs(saved.details.start.secsTo(QDateTime::currentDateTime())) < 30);
    QVERIFY(saved.details.programVersion.startsWith("Kelvane 3 "));
    QVERIFY(!saved.details.gainAtStart.isEmpty());
    const QByteArray wav = kvtest::readAll(r.path("take.wav"));
    const QByteArray kvd = kvtest::readAll(r.path("take.kvd"));

    // After the save the changes go to the pair's markers file.
    QVERIFY(r.list().editNote(1, "second"));
    QCOMPARE(ReadKvm(r.path("take.kvm")).markers[1].note, QString("second"));
    r.list().undoStack().undo();
    QCOMPARE(ReadKvm(r.path("take.kvm")).markers[1].note, QString());

    // Load: the markers come back; a marker on the stopped pair; delete, undo, redo.
    r.dialogs.fileAnswers.push_back(r.path("take.kvd"));
    kvtest::Child<QPushButton>(*r.w, "cmdLoadKVFile")->click();
    QVERIFY(r.dialogs.messages.empty());
    QCOMPARE(kvtest::Child<QLabel>(*r.w, "lblLoadedFile")->text(), QString("take"));
    QCOMPARE(r.notes(), (QStringList{"caf\u00e9\tstart", ""}));
    QCOMPARE(model->rowCount(), 2);
    r.key(Qt::Key_M);
    QCOMPARE(r.list().count(), 3);
    QCOMPARE(ReadKvm(r.path("take.kvm")).markers.size(), size_t(3));
    kvtest::Find<kv::MarkerListWindow>(*r.w, "frmMarkers")->selectMarker(0);
    QTest::keyClick(kvtest::Find<kv::MarkerListWindow>(*r.w, "frmMarkers")->tblMarkers, Qt::Key_Delete);
    // Undo and redo are the list window's own keys: it is the active window.
    QApplication::setActiveWindow(kvtest::Find<kv::MarkerListWindow>(*r.w, "frmMarkers"));
    QTRY_COMPARE(QApplication::activeWindow(), kvtest::Find<kv::MarkerListWindow>(*r.w, "frmMarkers"));
    QCOMPARE(ReadKvm(r.path("take.kvm")).markers.size(), size_t(2));
    QTest::keyClick(kvtest::Find<kv::MarkerListWindow>(*r.w, "frmMarkers")->tblMarkers, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(ReadKvm(r.path("take.kvm")).markers.size(), size_t(3));
    QTest::keyClick(kvtest::Find<kv::MarkerListWindow>(*r.w, "frmMarkers")->tblMarkers, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(ReadKvm(r.path("take.kvm")).markers.size(), size_t(2));
    // The pair's own files were never written.
    QCOMPARE(kvtest::readAll(r.path("take.wav")), wav);
    QCOMPARE(kvtest::readAll(r.path("take.kvd")), kvd);
}

void MarkersWindowTest::badMarkersFileStillLoads()
{
    Rig r;
    QVERIFY(r.start());
    QVERIFY(kvtest::writeSilence(r.path("old.wav"), 2000));
    QVERIFY(kvtest::writeDataFile(r.path("old.kvd"), kvtest::evenRecords(2000)));
    const QByteArray bad("{\"kelvane3_markers\":1,\"markers\":[{\"time_ms\":\"soon\"}]}");
    QFile f(r.path("old.kvm"));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bad) == bad.size());
    f.close();
    r.dialogs.fileAnswers.push_back(r.path("old.wav"));
    kvtest::Child<QPushButton>(*r.w, "cmdLoadKVFile")->click();
    QCOMPARE(r.dialogs.messages.size(), size_t(1));
    QVERIFY2(r.dialogs.messages[0].text.contains("old.kvm\" cannot be read: marker 1 has no time"),
             qPrintable(r.dialogs.messages[0].text));
    QCOMPARE(kvtest::Child<QLabel>(*r.w, "lblLoadedFile")->text(), QString("old"));
    QCOMPARE(r.list().count(), 0);
    QCOMPARE(kvtest::readAll(r.path("old.kvm")), bad);  // left as it is
    // The first marker set keeps the unreadable file aside and starts a new one.
    r.key(Qt::Key_M);
    QCOMPARE(kvtest::readAll(r.path("old.kvm.unreadable")), bad);
    QCOMPARE(ReadKvm(r.path("old.kvm")).markers.size(), size_t(1));
}

void MarkersWindowTest::saveAsAsksAboutALoneMarkersFile_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("Cancel keeps it") << int(MsgResult::Cancel);
    QTest::newRow("OK replaces it") << int(MsgResult::OK);
}

void MarkersWindowTest::saveAsAsksAboutALoneMarkersFile()
{
    QFETCH(int, answer);
    Rig r;
    QVERIFY(r.start());
    SessionExtras other;
    other.markers = {{1, "someone else's"}};
    QString why;
    QVERIFY(WriteMarkersFile(r.path("x.kvm"), other, why));
    const QByteArray before = kvtest::readAll(r.path("x.kvm"));
    r.record(300);
    r.key(Qt::Key_M);
    kvtest::Child<kv::SoundControl>(*r.w, "MMControl1")->pressStop();
    r.dialogs.fileAnswers.push_back(r.path("x.wav"));
    r.dialogs.messageAnswers.push_back(MsgResult(answer));
    kvtest::Child<QPushButton>(*r.w, "cmdSaveAs")->click();
    QCOMPARE(r.dialogs.messages.size(), size_t(1));
    QVERIFY(r.dialogs.messages[0].text.contains("A markers file \"x.kvm\" already exists there"));
    QVERIFY(r.dialogs.messages[0].text.contains("Replace it?"));
    if (MsgResult(answer) == MsgResult::Cancel) {
        QCOMPARE(kvtest::readAll(r.path("x.kvm")), before);
        QVERIFY(!QFileInfo::exists(r.path("x.wav")));
        QVERIFY(kvtest::Child<QPushButton>(*r.w, "cmdSaveAs")->isEnabled());
    } else {
        const SessionExtras e = ReadKvm(r.path("x.kvm"));
        QCOMPARE(e.markers.size(), size_t(1));
        QCOMPARE(e.markers[0].note, QString());
        QVERIFY(QFileInfo::exists(r.path("x.wav")));
    }
}

void MarkersWindowTest::unsavedTakeIsOfferedWithItsMarkers_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("Save") << int(MsgResult::Save);
    QTest::newRow("Discard") << int(MsgResult::Discard);
}

// A take left by a program that died: its working files, the mark and the markers'
// working file with a line cut short at the end.
void MarkersWindowTest::unsavedTakeIsOfferedWithItsMarkers()
{
    QFETCH(int, answer);
    QTemporaryDir dir;
    QVERIFY(kvtest::PrepareProgramFolder(dir.path(), 0));
    QVERIFY(kvtest::writeSilence(dir.filePath("tmp_record.wav"), 3000));
    QVERIFY(kvtest::writeDataFile(dir.filePath("tmp.kvd"), kvtest::evenRecords(3000)));
    MarkTakeUnsaved(dir.path());
    MarkerJournal j;
    QString why;
    SessionDetails d;
    d.instrumentSerial = "KV3A12";
    const QString journal = TakeMarkersPath(dir.path());
    QVERIFY(j.start(journal, d, why));
    for (int64_t t : {500, 1500, 2500})
        QVERIFY(j.appendAdd({t, QStringLiteral("at %1").arg(t)}, why));
    j.close();
    {
        QFile f(journal);
        QVERIFY(f.open(QIODevice::Append));
        f.write("{\"add\":{\"ti");
    }
    SystemClock clock;
    ScriptedDialogs dialogs;
    MemoryCommControl comm;
    dialogs.messageAnswers.push_back(MsgResult(answer));
    dialogs.fileAnswers.push_back(dir.filePath("rec.wav"));
    frmMain w(Services{clock, dialogs, comm, dir.path()});
    kvtest::WindowPeer::state(w).Port_Once = 0;
    QVERIFY(kvtest::Load(w));
    w.Prepare_Loop();
    QCOMPARE(dialogs.messages.size(), size_t(1));
    QVERIFY2(dialogs.messages[0].text.contains("readings, 3 markers)"), qPrintable(dialogs.messages[0].text));
    if (MsgResult(answer) == MsgResult::Save) {
        const SessionExtras e = ReadKvm(dir.filePath("rec.kvm"));
        QCOMPARE(e.markers.size(), size_t(3));
        QCOMPARE(e.markers[2].note, QString("at 2500"));
        QCOMPARE(e.details.instrumentSerial, QString("KV3A12"));
    } else {
        QVERIFY(!QFileInfo::exists(journal));
        QCOMPARE(kvtest::WindowPeer::markers(w)->list().count(), 0);
    }
}

// M in a message box of the program, during a recording, marks that moment; other keys
// and M without a recording leave the box alone.
void MarkersWindowTest::markerKeyInAMessageBox()
{
    Rig r;
    QVERIFY(r.start());
    r.record(300);
    QtDialogs real;
    Dialogs& dialogs = real;
    qint32 pressedAt = -1;
    QTimer::singleShot(200, [&] {
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(qobject_cast<QMessageBox*>(box));
        pressedAt = kvtest::Child<kv::SoundControl>(*r.w, "MMControl1")->position();
        QTest::keyClick(box, Qt::Key_M);
        QTest::keyClick(box, Qt::Key_X);
        box->close();
    });
    dialogs.message("Held open", MsgButtons::OK, MsgIcon::Information, "Kelvane 3");
    QCOMPARE(r.list().count(), 1);
    qInfo("marker at %lld ms, M pressed at %d ms", static_cast<long long>(r.list().at(0).timeMs), pressedAt);
    QVERIFY(qAbs(r.list().at(0).timeMs - pressedAt) <= 20);
    kvtest::Child<kv::SoundControl>(*r.w, "MMControl1")->pressStop();
    QTimer::singleShot(100, [&] {
        QWidget* box = QApplication::activeModalWidget();
        QTest::keyClick(box, Qt::Key_M);
        box->close();
    });
    dialogs.message("Held open", MsgButtons::OK, MsgIcon::Information, "Kelvane 3");
    QCOMPARE(r.list().count(), 1);
}

// The CSV export from the window and the label track carry the markers shown.
void MarkersWindowTest::exportsCarryTheMarkers()
{
    Rig r;
    QVERIFY(r.start());
    QVERIFY(kvtest::writeSilence(r.path("s.wav"), 2000));
    QVERIFY(kvtest::writeDataFile(r.path("s.kvd"), kvtest::evenRecords(2000)));
    SessionExtras e;
    e.markers = {{1000, "half\tway"}, {1500, "later \u00e9"}};
    QString why;
    QVERIFY(WriteMarkersFile(r.path("s.kvm"), e, why));
    r.dialogs.fileAnswers.push_back(r.path("s.kvd"));
    kvtest::Child<QPushButton>(*r.w, "cmdLoadKVFile")->click();
    QCOMPARE(r.list().count(), 2);

    r.dialogs.fileAnswers.push_back(r.path("out.csv"));
    kvtest::Child<QAction>(*r.w, "mnuExportSession")->trigger();
    const QString csv = QString::fromUtf8(kvtest::readAll(r.path("out.csv")));
    QVERIFY2(csv.contains("half\tway") && csv.contains("later \u00e9"), qPrintable(csv.left(400)));

    r.dialogs.fileAnswers.push_back(r.path("labels"));
    kvtest::Child<QAction>(*r.w, "mnuExportLabels")->trigger();
    QCOMPARE(r.dialogs.files.back().filter, QString("Label track (*.txt)|*.txt"));
    QCOMPARE(kvtest::readAll(r.path("labels.txt")),
             QByteArray("1.000000\t1.000000\thalf\\tway\n1.500000\t1.500000\tlater \xc3\xa9\n"));
}

QTEST_MAIN(MarkersWindowTest)
#include "markers_window_test.moc"
#include "support/WindowParts.h"
