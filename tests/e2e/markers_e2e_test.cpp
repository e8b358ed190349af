// Markers end to end: the instrument simulator on a pseudo-terminal at 50 readings/s,
// the sound through Qt Multimedia on a private PulseAudio server (the test script starts
// it), the real main window and real files in a temporary folder.
//
// A recording of 20 s with M pressed at three moments, the second while a real modal
// message box is open, and notes typed in the marker list while it records; Save As;
// the markers file holds the three markers, each within 20 ms of the sound position at
// its key press; Load shows them; during playback N and P seek the sound and the data
// to within 100 ms of the markers, and the status line names the marker passed.
// Printed: each marker's difference from its key press, and each seek's landing.
//
// The kill variant: the window records in a child process (this program, started again
// in a mode of its own), three markers are set and the child is killed with SIGKILL at
// once; the window started again on the same folder offers the take with its three
// markers, and "Save" writes them beside the pair.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <memory>

#include "link_sim.h"
#include "markers/MarkerList.h"
#include "markers/MarkerListWindow.h"
#include "markers/MarkersFile.h"
#include "markers/SessionMarkers.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/DrawSurface.h"
#include "platform/QtCommControl.h"
#include "platform/SoundControl.h"
#include "recording/SessionPlayer.h"
#include "recording/TakeRecovery.h"
#include "shell/StatusLine.h"
#include "shell/frmMain.h"
#include "support/LoopDriver.h"

using namespace kv;
using kvtest::SimProcess;

namespace {

constexpr int kStampToleranceMs = 20;
constexpr int kSeekToleranceMs = 100;

// The program in a folder of its own, linked to the simulator as port 1, streaming.
struct Rig {
    QString folder;
    SystemClock clock;
    ScriptedDialogs dialogs;
    std::unique_ptr<QtCommControl> comm;
    std::unique_ptr<frmMain> w;

    bool setUp(const QString& dir)
    {
        folder = dir;
        comm = std::make_unique<QtCommControl>(folder);
        w = std::make_unique<frmMain>(Services{clock, dialogs, *comm, folder});
        kvtest::Load(*w);
        w->Prepare_Loop();
        return w->State().Port_Resolved && w->State().Comm_Port == 1;
    }
    void run(double seconds)
    {
        const double end = clock.monotonic() + seconds;
        while (clock.monotonic() < end)
            kvtest::Pass(*w);
    }
    // M on the meter panel, as the user presses it; the sound position just before.
    qint32 pressM()
    {
        const qint32 at = kvtest::Child<kv::SoundControl>(*w, "MMControl1")->position();
        QTest::keyClick(kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel"), Qt::Key_M);
        return at;
    }
    MarkerList& list() { return kvtest::WindowPeer::markers(*w)->list(); }
};

bool StartSimulator(SimProcess& sim, const QString& folder)
{
    return sim.start({"--start-streaming", "--scenario", "ramp", "--value", "1000", "--rate", "50"})
        && sim.mapAsPort(1) && kvtest::PrepareProgramFolder(folder, 1);
}

// Types `text` into the note of marker `row` in the list window, as the user does:
// the editor opens on the row, the keys go to it, Enter ends it.
bool TypeNote(MarkerListWindow& list, int row, const QString& text)
{
    QTableView* t = list.tblMarkers;
    t->setCurrentIndex(t->model()->index(row, 2));
    t->edit(t->currentIndex());
    auto* editor = t->findChild<QLineEdit*>();
    if (!editor)
        return false;
    // Each character as a key of its own, any character (a tab, a letter with an accent).
    for (const QChar c : text) {
        const Qt::Key key = c == QLatin1Char('\t') ? Qt::Key_Tab : Qt::Key_unknown;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &press);
        QApplication::sendEvent(editor, &release);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    return true;
}

// The child's side of the kill variant: records, sets three markers, says when.
int RunRecordingChild(const QString& folder)
{
    Rig r;
    if (!r.setUp(folder))
        return 2;
    r.run(0.3);
    kvtest::Child<kv::SoundControl>(*r.w, "MMControl1")->pressRecord();
    r.run(1.0);
    QStringList at;
    for (int i = 0; i < 3; ++i) {
        r.pressM();
        at << QString::number(r.list().at(r.list().count() - 1).timeMs);
        r.run(0.4);
    }
    std::printf("MARKS %s\n", qPrintable(at.join(' ')));
    std::fflush(stdout);
    r.run(60.0);  // killed long before
    return 0;
}

}  // namespace

class MarkersE2ETest : public QObject {
    Q_OBJECT
private slots:
    void markersRecordedSavedLoadedAndGoneTo();
    void killedRecordingKeepsItsMarkers();
};

void MarkersE2ETest::markersRecordedSavedLoadedAndGoneTo()
{
    QTemporaryDir dir;
    SimProcess sim(dir.path());
    QVERIFY(StartSimulator(sim, dir.path()));
    Rig r;
    QVERIFY(r.setUp(dir.path()));
    r.w->show();
    SoundControl* mm = kvtest::Child<kv::SoundControl>(*r.w, "MMControl1");
    r.run(0.5);
    mm->pressRecord();
    QVERIFY(r.w->State().Recording());
    kvtest::Child<QAction>(*r.w, "mnuSessionMarkers")->trigger();
    MarkerListWindow* list = kvtest::Find<kv::MarkerListWindow>(*r.w, "frmMarkers");
    QVERIFY(list);

    std::vector<qint32> pressed;
    r.run(4.0);
    pressed.push_back(r.pressM());
    r.run(0.5);
    QVERIFY(TypeNote(*list, 0, QString("first \u00e9")));
    r.run(4.0);

    // A real message box held open for 2 s; M pressed in it after 1 s.
    QtDialogs real;
    Dialogs& dialogs = real;
    QTimer::singleShot(1000, [&] {
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(qobject_cast<QMessageBox*>(box));
        pressed.push_back(mm->position());
        QTest::keyClick(box, Qt::Key_M);
        QTimer::singleShot(1000, box, &QWidget::close);
    });
    dialogs.message(QStringLiteral("Held open during the recording"), MsgButtons::OK, MsgIcon::Information,
                    QStringLiteral("Kelvane 3"));
    QCOMPARE(pressed.size(), size_t(2));
    r.run(4.0);
    pressed.push_back(r.pressM());
    QVERIFY(TypeNote(*list, 2, QString("third, typed")));
    r.run(5.0);
    QVERIFY(r.w->State().Recording());
    const qint32 recordedTo = mm->position();
    mm->pressStop();
    r.run(0.3);
    QVERIFY2(recordedTo >= 18500, qPrintable(QString::number(recordedTo)));

    r.dialogs.fileAnswers.push_back(QDir(dir.path()).filePath("marked.wav"));
    kvtest::Child<QPushButton>(*r.w, "cmdSaveAs")->click();
    QVERIFY(r.dialogs.messages.empty());
    SessionExtras saved;
    QString why;
    QCOMPARE(ReadMarkersFile(QDir(dir.path()).filePath("marked.kvm"), saved, why), MarkersRead::Read);
    QCOMPARE(saved.markers.size(), size_t(3));
    for (size_t i = 0; i < 3; ++i) {
        const qint64 diff = saved.markers[i].timeMs - pressed[i];
        qInfo("marker %zu at %lld ms, M pressed at sound position %d ms: %+lld ms", i + 1,
              static_cast<long long>(saved.markers[i].timeMs), pressed[i], static_cast<long long>(diff));
        QVERIFY2(qAbs(diff) <= kStampToleranceMs, qPrintable(QString::number(diff)));
    }
    QCOMPARE(saved.markers[0].note, QString("first \u00e9"));
    QCOMPARE(saved.markers[1].note, QString());
    QCOMPARE(saved.markers[2].note, QString("third, typed"));
    QVERIFY(!saved.details.instrumentSerial.isEmpty());
    QVERIFY(saved.details.start.isValid());

    // Load shows them; N and P go to them while playing.
    r.dialogs.fileAnswers.push_back(QDir(dir.path()).filePath("marked.kvd"));
    kvtest::Child<QPushButton>(*r.w, "cmdLoadKVFile")->click();
    QVERIFY(r.dialogs.messages.empty());
    QCOMPARE(list->tblMarkers->model()->rowCount(), 3);
    QCOMPARE(list->tblMarkers->model()->index(2, 2).data().toString(), QString("third, typed"));
    std::vector<DataRecord> fed;
    kvtest::WindowPeer::player(*r.w)->fed = [&](int32_t, const DataRecord& rec, int32_t) { fed.push_back(rec); };
    mm->pressPlay();
    QVERIFY(r.w->State().Playback_Mode());
    r.run(0.5);
    struct Step {
        Qt::Key key;
        int marker;
    };
    for (const Step& s : {Step{Qt::Key_N, 0}, Step{Qt::Key_N, 1}, Step{Qt::Key_N, 2}, Step{Qt::Key_P, 1},
                          Step{Qt::Key_P, 0}}) {
        fed.clear();
        QTest::keyClick(kvtest::Child<kv::DrawSurface>(*r.w, "picMeterPanel"), s.key);
        const qint32 landed = mm->position();
        r.run(0.3);
        QVERIFY(!fed.empty());
        const int64_t want = r.list().at(s.marker).timeMs;
        qInfo("%s: sound at %d ms, first reading fed stamped %d ms, marker %d at %lld ms",
              s.key == Qt::Key_N ? "N" : "P", landed, fed.front().Rec_Time, s.marker + 1,
              static_cast<long long>(want));
        QVERIFY2(qAbs(landed - want) <= kSeekToleranceMs, qPrintable(QString::number(landed - want)));
        QVERIFY2(qAbs(fed.front().Rec_Time - want) <= kSeekToleranceMs,
                 qPrintable(QString::number(fed.front().Rec_Time - want)));
        QVERIFY(r.w->State().Playback_Mode());
        r.w->Refresh_Status();
        QVERIFY2(kvtest::Child<kv::StatusLine>(*r.w, "statusLine")->sessionText().contains(QString("Marker %1 \u00B7 ").arg(s.marker + 1)),
                 qPrintable(kvtest::Child<kv::StatusLine>(*r.w, "statusLine")->sessionText()));
    }
    mm->pressStop();
    r.run(0.2);
}

void MarkersE2ETest::killedRecordingKeepsItsMarkers()
{
    QTemporaryDir dir;
    SimProcess sim(dir.path());
    QVERIFY(StartSimulator(sim, dir.path()));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KV_MARKERS_CHILD", dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.start();
    QVERIFY(child.waitForStarted(5000));
    const QString line = kvtest::WaitForLine(child, "MARKS ", 60000);
    child.kill();  // SIGKILL, at once after the third marker
    QVERIFY(child.waitForFinished(5000));
    QVERIFY2(!line.isEmpty(), "the child set no markers");
    const QStringList marks = line.mid(6).split(' ');
    QCOMPARE(marks.size(), 3);
    QVERIFY(TakeMarked(dir.path()));

    SystemClock clock;
    ScriptedDialogs dialogs;
    dialogs.messageAnswers.push_back(MsgResult::Save);
    dialogs.fileAnswers.push_back(QDir(dir.path()).filePath("recovered.wav"));
    QtCommControl comm(dir.path());
    frmMain w(Services{clock, dialogs, comm, dir.path()});
    kvtest::WindowPeer::state(w).Port_Once = 0;
    kvtest::Load(w);
    w.Prepare_Loop();
    QCOMPARE(dialogs.messages.size(), size_t(1));
    QVERIFY2(dialogs.messages[0].text.contains(", 3 markers)"), qPrintable(dialogs.messages[0].text));
    SessionExtras kept;
    QString why;
    QCOMPARE(ReadMarkersFile(QDir(dir.path()).filePath("recovered.kvm"), kept, why), MarkersRead::Read);
    QCOMPARE(kept.markers.size(), size_t(3));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(QString::number(kept.markers[size_t(i)].timeMs), marks[i]);
    qInfo("killed at once after the third marker: all 3 kept (%s ms)", qPrintable(marks.join(", ")));
    w.Close_Files();
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString childFolder = qEnvironmentVariable("KV_MARKERS_CHILD");
    if (!childFolder.isEmpty())
        return RunRecordingChild(childFolder);
    MarkersE2ETest test;
    return QTest::qExec(&test, argc, argv);
}

#include "markers_e2e_test.moc"
#include "support/WindowParts.h"
