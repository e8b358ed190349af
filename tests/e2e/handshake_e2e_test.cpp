// The handshake with the simulated instrument, end to end on a pseudo-terminal:
// - its waits, read off the simulator's log of what it received (each command with its
//   arrival time) against the moment the port was opened: at start-up, for Source >
//   Connect and for the reconnection after the instrument came back;
// - what the user may do while it runs: a second Connect, Exit, a termination signal,
//   Record, About. Each ends with at most one splash window, the program alive or ended
//   as asked, the files written once, and the buttons agreeing with the recording state.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "link/LinkState.h"
#include "link/Reconnector.h"
#include "link/StreamReader.h"
#include "link_sim.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/QtCommControl.h"
#include "platform/SoundControl.h"
#include "recording/RecordingSession.h"
#include "settings/SessionFile.h"
#include "shell/frmMain.h"
#include "shell/frmRA3Splash.h"
#include "support/LoopDriver.h"
#include "support/StoredValues.h"

using namespace kv;
using kvtest::SimProcess;

namespace {

const QStringList kSimArgs{"--log-times", "--scenario", "ramp", "--value", "1000", "--version-line",
                           "V,KV3A12,1.2,3.04"};

// A command the simulator received, with its arrival time in seconds.
struct Received {
    QString text;
    double at = 0;
};

struct App {
    QTemporaryDir dir;
    SimProcess sim{dir.path()};
    SystemClock clock;
    ScriptedDialogs dialogs;
    std::unique_ptr<QtCommControl> comm;
    std::unique_ptr<frmMain> w;
    bool ended = false;

    // The window on a program folder that remembers port 1, the simulator's link, loaded
    // to the end of the start-up search; `loop` starts the main loop too.
    bool setUp(bool loop = true)
    {
        if (!sim.start(kSimArgs) || !sim.mapAsPort(1))
            return false;
        SessionState s;
        s.App_Dir = dir.path();
        kvtest::SetSessionDefaults(s);
        s.Port_Setting = 1;
        QFile cfg(Session_File_Path(dir.path()));
        if (!cfg.open(QIODevice::WriteOnly) || cfg.write(Format_Session(s)) <= 0)
            return false;
        cfg.close();
        QFile::copy(QDir(kvtest::BinDir()).filePath("22KHz_sample.wav"), dir.filePath("22KHz_sample.wav"));
        comm = std::make_unique<QtCommControl>(dir.path());
        w = std::make_unique<frmMain>(Services{clock, dialogs, *comm, dir.path()});
        w->programEnded = [this] { ended = true; };
        if (!kvtest::Load(*w))
            return false;
        if (loop) {
            w->show();
            w->Form_Activate();
        }
        return w->State().Comm_Port == 1 && comm->isOpen();
    }
    bool runUntil(const std::function<bool()>& done, double seconds) { return kvtest::RunEventsUntil(done, seconds); }
    void run(double seconds) { kvtest::RunEventsUntil({}, seconds); }
    QList<Received> received() const
    {
        QList<Received> out;
        for (const QString& line : sim.commands()) {
            const int space = line.lastIndexOf(QLatin1Char(' '));
            out.append({line.left(space), line.mid(space + 1).toLongLong() / 1e9});
        }
        return out;
    }
    double openedAt() const { return comm->lastOpenedNs() / 1e9; }
    int splashesShown() const
    {
        int n = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<frmRA3Splash*>(top) && top->isVisible())
                ++n;
        return n;
    }
    bool connected() const { return kvtest::WindowPeer::link(*w)->state() == LinkState::State::Connected && comm->isOpen(); }
};

// The last "V" and the "R" after it, from `from` on.
bool LastHandshake(const QList<Received>& log, double from, double& v, double& r)
{
    v = r = -1;
    for (const Received& c : log) {
        if (c.at < from)
            continue;
        if (c.text == QLatin1String("V\\r")) {
            v = c.at;
            r = -1;
        } else if (c.text == QLatin1String("R\\r") && v >= 0 && r < 0) {
            r = c.at;
        }
    }
    return v >= 0 && r >= 0;
}

}  // namespace

class HandshakeE2ETest : public QObject {
    Q_OBJECT
private slots:
    void waitsAsTheInstrumentNeeds_data();
    void waitsAsTheInstrumentNeeds();
    void userActsDuringAHandshake_data();
    void userActsDuringAHandshake();
};

void HandshakeE2ETest::waitsAsTheInstrumentNeeds_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("start-up") << "start-up";
    QTest::newRow("Source > Connect") << "connect";
    QTest::newRow("reconnection") << "reconnection";
}

void HandshakeE2ETest::waitsAsTheInstrumentNeeds()
{
    QFETCH(QString, path);
    App a;
    QVERIFY(a.setUp());
    double from = a.openedAt();
    if (path == QLatin1String("connect")) {
        a.run(1.0);
        QVERIFY(kvtest::Connect(*a.w));
        from = a.openedAt();
    } else if (path == QLatin1String("reconnection")) {
        QVERIFY(a.runUntil([&] { return kvtest::WindowPeer::link(*a.w)->streamed(); }, 3.0));
        a.sim.stop();
        QVERIFY(a.runUntil([&] { return kvtest::WindowPeer::reconnector(*a.w)->active(); }, 3.0));
        const int opens = a.comm->openCount();
        QVERIFY(a.sim.start(kSimArgs));
        QVERIFY(a.runUntil([&] { return a.comm->openCount() > opens; }, 3.0));
        from = a.openedAt();
        QVERIFY(a.runUntil([&] { return a.connected() && !kvtest::WindowPeer::reconnector(*a.w)->active(); }, 8.0));
    }
    QVERIFY(a.connected());
    double v = 0, r = 0;
    QVERIFY(LastHandshake(a.received(), from, v, r));
    qInfo("%s: open to V %.3f s, V to R %.3f s", qPrintable(path), v - from, r - v);
    QVERIFY2(v - from >= 2.9, qPrintable(QString::number(v - from)));
    QVERIFY2(r - v >= 0.5, qPrintable(QString::number(r - v)));
}

void HandshakeE2ETest::userActsDuringAHandshake_data()
{
    QTest::addColumn<QString>("during");  // the handshake's occasion
    QTest::addColumn<QString>("act");
    for (const char* during : {"connect", "reconnection"})
        for (const char* act : {"connect again", "exit", "SIGTERM", "record", "about"}) {
            // Connect is disabled while a reconnection handshakes, as it is during a search.
            QTest::newRow(qPrintable(QStringLiteral("%1 during %2").arg(act, during)))
                << QString::fromLatin1(during) << QString::fromLatin1(act);
        }
}

void HandshakeE2ETest::userActsDuringAHandshake()
{
    QFETCH(QString, during);
    QFETCH(QString, act);
    App a;
    QVERIFY(a.setUp());
    QVERIFY(a.runUntil([&] { return kvtest::WindowPeer::link(*a.w)->streamed(); }, 3.0));
    const QString cfg = Session_File_Path(a.dir.path());
    QFile::remove(cfg);

    if (during == QLatin1String("connect")) {
        kvtest::Child<QAction>(*a.w, "mnuSourceConnect")->trigger();
    } else {
        a.sim.stop();
        QVERIFY(a.runUntil([&] { return kvtest::WindowPeer::reconnector(*a.w)->active(); }, 3.0));
        QVERIFY(a.sim.start(kSimArgs));
        QVERIFY(a.runUntil([&] { return kvtest::WindowPeer::reconnector(*a.w)->handshaking(); }, 3.0));
    }
    a.run(1.0);  // well inside the handshake's 2.9 s of settling
    QVERIFY(a.w->Port_Busy());
    QVERIFY(!kvtest::Child<QAction>(*a.w, "mnuSourceConnect")->isEnabled());
    const int splashes = a.splashesShown();
    QVERIFY(splashes <= 1);

    if (act == QLatin1String("connect again")) {
        kvtest::Child<QAction>(*a.w, "mnuSourceConnect")->trigger();
        a.w->mnuSourceConnect_Click();
    } else if (act == QLatin1String("exit")) {
        kvtest::Child<QPushButton>(*a.w, "cmdExit")->click();
    } else if (act == QLatin1String("SIGTERM")) {
        a.w->Signal_Quit(15);
    } else if (act == QLatin1String("record")) {
        kvtest::Child<kv::SoundControl>(*a.w, "MMControl1")->pressRecord();
    } else if (act == QLatin1String("about")) {
        bool shown = false;
        QTimer::singleShot(1500, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible()) {
                    shown = true;
                    d->accept();
                }
        });
        kvtest::Child<QAction>(*a.w, "mnuhelpAbout")->trigger();
        QVERIFY(shown);
    }
    QVERIFY(a.splashesShown() <= splashes);

    const bool ending = act == QLatin1String("exit") || act == QLatin1String("SIGTERM");
    if (ending) {
        QVERIFY(a.runUntil([&] { return a.ended; }, 5.0));
        QVERIFY(!a.comm->isOpen());
        QVERIFY(QFileInfo::exists(cfg));  // written on the way out
        const QDateTime written = QFileInfo(cfg).lastModified();
        const int commands = int(a.sim.commands().size());
        a.run(4.0);  // nothing of the handshake runs on
        QCOMPARE(int(a.sim.commands().size()), commands);
        QCOMPARE(QFileInfo(cfg).lastModified(), written);  // once
        QCOMPARE(a.splashesShown(), 0);
        return;
    }
    // The handshake ends as it would have: connected, one splash at most, then none.
    QVERIFY2(a.runUntil([&] { return a.connected() && !a.w->Port_Busy(); }, 10.0), qPrintable(QString::number(
                                                                                        int(kvtest::WindowPeer::link(*a.w)->state()))));
    QVERIFY(!a.ended);
    QCOMPARE(a.splashesShown(), 0);
    QVERIFY(kvtest::Child<QAction>(*a.w, "mnuSourceConnect")->isEnabled());
    int versions = 0;
    for (const Received& c : a.received())
        versions += c.text == QLatin1String("V\\r");
    QCOMPARE(versions, 2);  // the start-up's handshake and this one: no second search
    const uint64_t before = kvtest::WindowPeer::reader(*a.w)->Frames_Decoded;
    QVERIFY(a.runUntil([&] { return kvtest::WindowPeer::reader(*a.w)->Frames_Decoded > before + 10; }, 3.0));
    if (act == QLatin1String("record")) {
        QVERIFY(a.w->State().Recording());
        QVERIFY(kvtest::WindowPeer::session(*a.w)->recording());
        QVERIFY(a.runUntil([&] { return a.w->State().Record_Count > 20; }, 3.0));
        kvtest::Child<kv::SoundControl>(*a.w, "MMControl1")->pressStop();
        QVERIFY(!a.w->State().Recording());
        QVERIFY(kvtest::WindowPeer::session(*a.w)->takeUnsaved());
        QVERIFY(kvtest::Child<QPushButton>(*a.w, "cmdSaveAs")->isEnabled());
    }
}

QTEST_MAIN(HandshakeE2ETest)
#include "handshake_e2e_test.moc"
#include "support/WindowParts.h"
