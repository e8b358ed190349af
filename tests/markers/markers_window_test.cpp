// Markers in the main window (offscreen, without a sound device: the sound position
// follows the clock) on real files in a temporary folder: set with M during a recording
// and kept line by line in the take's working file; written beside the pair by Save As
// (which asks before replacing a markers file found alone); read by Load; edits of a
// loaded pair's markers save only its markers file; a markers file that cannot be read
// is said so and the pair still loads; a take left unsaved is offered with its markers;
// M while a message box is open during a recording; the exports carry the markers. The
// marker list as the user drives it, with keys and clicks: typing writes the selected
// marker's note wherever the cursor stands in its row, M adds a marker unless a note is
// being written, and the marker just added is the one selected.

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
#include "shell/StatusLine.h"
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

// Qt's warnings about the list's note editor, caught while a test runs.
QStringList g_editorWarnings;
QtMessageHandler g_previousHandler = nullptr;

void CatchEditorWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && (text.contains(QLatin1String("commitData")) || text.contains(QLatin1String("editor"))))
        g_editorWarnings << text;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

struct EditorWarningsCaught {
    EditorWarningsCaught()
    {
        g_editorWarnings.clear();
        g_previousHandler = qInstallMessageHandler(CatchEditorWarnings);
    }
    ~EditorWarningsCaught() { qInstallMessageHandler(g_previousHandler); }
};

// The marker list window of `r`, open and active, its table holding the keyboard focus.
MarkerListWindow* OpenList(Rig& r)
{
    kvtest::Child<QAction>(*r.w, "mnuSessionMarkers")->trigger();
    auto* list = kvtest::Find<kv::MarkerListWindow>(*r.w, "frmMarkers");
    if (!list)
        return nullptr;
    QApplication::setActiveWindow(list);
    if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == list->tblMarkers; }, 2000))
        return nullptr;
    return list;
}

// Runs a script of user actions on the marker list: "click R C" and "dclick R C" (the
// mouse on a cell), "type TEXT" (keys typed where the keyboard focus is: the table or
// its note editor), "key NAME" (F2, Return, Escape, Delete, Left, Right, Down, M), "mainM" (M
// on the main window's meter panel). After each step: no warning about the editor, and
// while no note is being written the cursor stands on the note column.
void RunListScript(Rig& r, MarkerListWindow& list, const QString& script)
{
    QTableView* view = list.tblMarkers;
    const QMap<QString, Qt::Key> keys{{"F2", Qt::Key_F2},     {"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape},
                                      {"Delete", Qt::Key_Delete}, {"Left", Qt::Key_Left}, {"Down", Qt::Key_Down}, {"Right", Qt::Key_Right},
                                      {"M", Qt::Key_M}};
    for (const QString& step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString s = step.trimmed();
        const QString verb = s.section(QLatin1Char(' '), 0, 0);
        const QString rest = s.section(QLatin1Char(' '), 1);
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : view;
        if (verb == "click" || verb == "dclick") {
            const QModelIndex cell = view->model()->index(rest.section(' ', 0, 0).toInt(), rest.section(' ', 1, 1).toInt());
            const QPoint at = view->visualRect(cell).center();
            if (verb == "click")
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            else
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        } else if (verb == "type") {
            // Each key where the keyboard focus is then: the first opens the editor.
            for (const QChar c : rest)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view, c.toLatin1());
        } else if (verb == "key") {
            QVERIFY2(keys.contains(rest), qPrintable(s));
            QTest::keyClick(focus, keys.value(rest));
        } else if (verb == "mainM") {
            r.key(Qt::Key_M);
        } else {
            QFAIL(qPrintable("unknown step " + s));
        }
        // What the key or click left queued (the end of an edit) runs, as the event loop does.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(g_editorWarnings.isEmpty(), qPrintable(s + ": " + g_editorWarnings.join(" / ")));
        const bool writing = QApplication::focusWidget() && view->viewport()->isAncestorOf(QApplication::focusWidget());
        if (!writing && view->model()->rowCount() > 0)
            QVERIFY2(view->currentIndex().column() == MarkerTableModel::Note,
                     qPrintable(QString("after \"%1\" the cursor is on column %2").arg(s).arg(view->currentIndex().column())));
    }
}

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
    void listTypingAndSelection_data();
    void listTypingAndSelection();
    void unwritableTakeMarkersAtASignal();
    void kindKeysWhileRecording();
};

// Keys 1 to 9 set a marker of that kind while recording (M a plain one); a held key sets
// one; with a pair loaded but not playing they set none, while M still does.
void MarkersWindowTest::kindKeysWhileRecording()
{
    Rig r;
    QVERIFY(r.start());
    r.w->show();
    r.key(Qt::Key_3);
    QCOMPARE(r.list().count(), 0);  // no session yet
    r.record(300);
    QVERIFY(r.w->State().Recording());
    r.key(Qt::Key_3);
    QTest::qWait(30);
    r.key(Qt::Key_9);
    QTest::qWait(30);
    r.key(Qt::Key_M);
    QKeyEvent held(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5", true);
    QApplication::sendEvent(kvtest::Child<kv::DrawSurface>(*r.w, "picMeterPanel"), &held);
    QCOMPARE(r.list().count(), 3);
    QCOMPARE(r.list().at(0).kind, 3);
    QCOMPARE(r.list().at(1).kind, 9);
    QCOMPARE(r.list().at(2).kind, 0);
    // In the take's working file at once.
    SessionExtras journal;
    QVERIFY(ReadMarkerJournal(TakeMarkersPath(r.dir.path()), journal));
    QCOMPARE(journal.markers.size(), size_t(3));
    QCOMPARE(journal.markers.at(1).kind, 9);

    // A pair loaded, not playing.
    Rig loaded;
    QVERIFY(loaded.start());
    QVERIFY(kvtest::writeSilence(loaded.path("old.wav"), 2000));
    QVERIFY(kvtest::writeDataFile(loaded.path("old.kvd"), kvtest::evenRecords(2000)));
    loaded.dialogs.fileAnswers.push_back(loaded.path("old.wav"));
    kvtest::Child<QPushButton>(*loaded.w, "cmdLoadKVFile")->click();
    QVERIFY(!loaded.w->State().Playback_Mode());
    loaded.key(Qt::Key_4);
    QCOMPARE(loaded.list().count(), 0);
    loaded.key(Qt::Key_M);
    QCOMPARE(loaded.list().count(), 1);
}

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

void MarkersWindowTest::listTypingAndSelection_data()
{
    QTest::addColumn<bool>("recording");  // else a loaded pair with markers a, b, c at 0.5, 1, 1.5 s
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("notes");   // the notes afterwards, in list order
    QTest::addColumn<int>("selected");    // the marker selected afterwards
    // A loaded pair: a click on a row goes to its marker, which the list selects again.
    QTest::newRow("typing as the list opens") << false << "type door;key Return" << "door|b|c" << 0;
    QTest::newRow("typing after a saved note") << false << "type door;key Return;type way;key Return"
                                               << "way|b|c" << 0;
    QTest::newRow("click on the number, then type") << false << "click 1 0;type gate;key Return" << "a|gate|c" << 1;
    QTest::newRow("click on the time, then F2") << false << "click 2 1;key F2;type x;key Return" << "a|b|x" << 2;
    QTest::newRow("click on the note, then type") << false << "click 1 2;type y;key Return" << "a|y|c" << 1;
    QTest::newRow("double click on the number") << false << "dclick 0 0;type z;key Return" << "z|b|c" << 0;
    QTest::newRow("arrows, a note, Enter, another") << false << "key Right;key Right;type x;key Return;type y;key Return"
                                                    << "y|b|c" << 0;
    QTest::newRow("left arrow stays on the note") << false << "key Down;key Left;type w;key Return" << "a|w|c" << 1;
    QTest::newRow("Escape keeps the note") << false << "click 1 0;type gone;key Escape;type kept;key Return"
                                           << "a|kept|c" << 1;
    QTest::newRow("M adds a marker, then its note") << false << "click 1 0;key M;type new;key Return"
                                                    << "a|b|new|c" << 2;
    QTest::newRow("M while writing is a letter") << false << "click 1 0;key F2;type Mom;key Return" << "a|Mom|c"
                                                 << 1;
    QTest::newRow("M then Delete removes the new one") << false << "click 0 2;key M;key Delete" << "a|b|c" << 1;
    QTest::newRow("main window's M then Delete") << false << "click 0 0;mainM;key Delete" << "a|b|c" << 1;
    QTest::newRow("main window's M, then type its note") << false << "click 0 0;mainM;type n;key Return"
                                                         << "a|n|b|c" << 1;
    // A recording with two markers: a click goes nowhere, the cursor stays where it is put.
    QTest::newRow("recording: M on a note cell") << true << "click 0 2;key M" << "||" << 2;
    QTest::newRow("recording: a new marker's note") << true << "mainM;type late;key Return" << "||late" << 2;
    QTest::newRow("recording: note, M, note") << true << "click 0 2;type one;key Return;key M;type two;key Return"
                                              << "one||two" << 2;
}

// The faults of the list as the user met them: the cursor in the number column (what was
// typed there thrown away), a click on a loaded pair's row after which typing and F2 did
// nothing, M writing "m" into the note, the last row selected after M instead of the new
// marker, and Qt's "commitData called with an editor that does not belong to this view".
void MarkersWindowTest::listTypingAndSelection()
{
    QFETCH(bool, recording);
    QFETCH(QString, script);
    QFETCH(QString, notes);
    QFETCH(int, selected);
    Rig r;
    QVERIFY(r.start());
    r.w->show();
    if (recording) {
        r.record(300);
        r.key(Qt::Key_M);
        QTest::qWait(50);
        r.key(Qt::Key_M);
        QCOMPARE(r.list().count(), 2);
    } else {
        QVERIFY(kvtest::writeSilence(r.path("p.wav"), 3000));
        QVERIFY(kvtest::writeDataFile(r.path("p.kvd"), kvtest::evenRecords(3000)));
        SessionExtras e;
        e.markers = {{500, "a"}, {1000, "b"}, {1500, "c"}};
        QString why;
        QVERIFY(WriteMarkersFile(r.path("p.kvm"), e, why));
        r.dialogs.fileAnswers.push_back(r.path("p.kvd"));
        kvtest::Child<QPushButton>(*r.w, "cmdLoadKVFile")->click();
        QCOMPARE(r.list().count(), 3);
    }
    EditorWarningsCaught caught;
    MarkerListWindow* list = OpenList(r);
    QVERIFY(list);
    QCOMPARE(list->tblMarkers->currentIndex().column(), int(MarkerTableModel::Note));
    RunListScript(r, *list, script);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(r.notes().join(QLatin1Char('|')), notes);
    QCOMPARE(list->selectedMarker(), selected);
    QCOMPARE(list->tblMarkers->selectionModel()->selectedRows().size(), 1);
    if (!recording)  // every change is in the pair's markers file
        QCOMPARE(ReadKvm(r.path("p.kvm")).markers.size(), size_t(r.list().count()));
    else
        kvtest::Child<kv::SoundControl>(*r.w, "MMControl1")->pressStop();
}

// The take's working file cannot be written (it is /dev/full): the user is told once,
// with the system's reason, while recording; a termination signal's exit steps try the
// markers again and, as nobody is there to answer a box, say on standard error and in the
// status line, with the reason, how many markers are lost.
void MarkersWindowTest::unwritableTakeMarkersAtASignal()
{
    Rig r;
    QVERIFY(r.start());
    r.w->show();
    QVERIFY(QFile::link("/dev/full", TakeMarkersPath(r.dir.path())));
    r.record(300);
    QCOMPARE(r.dialogs.messages.size(), size_t(1));
    QVERIFY2(r.dialogs.messages[0].text.contains("cannot be written (No space left on device)"),
             qPrintable(r.dialogs.messages[0].text));
    r.key(Qt::Key_M);
    QTest::qWait(50);
    r.key(Qt::Key_M);
    QCOMPARE(r.list().count(), 2);
    QCOMPARE(r.dialogs.messages.size(), size_t(1));  // said once
    r.w->Signal_Quit(15);
    QCOMPARE(r.dialogs.messages.size(), size_t(1));  // no box waits for an answer
    const QString note = kvtest::Child<kv::StatusLine>(*r.w, "statusLine")->noteText();
    QVERIFY2(note.contains("(No space left on device): 2 markers are lost"), qPrintable(note));
}

QTEST_MAIN(MarkersWindowTest)
#include "markers_window_test.moc"
#include "support/WindowParts.h"
