// The instrument link end to end: the main window (offscreen) with the real serial
// control and the real clock, against the instrument simulator on a pseudo-terminal.

#include <QAction>
#include <QMenu>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <sys/resource.h>

#include "support/LoopDriver.h"
#include "link/StreamReader.h"
#include "link_sim.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/PortMap.h"
#include "platform/QtCommControl.h"
#include "settings/SessionFile.h"
#include "shell/frmMain.h"
#include "support/StoredValues.h"

using namespace kv;
using kvtest::SimProcess;

namespace {

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// A program folder with its port map and session file, and the window on it.
struct App {
    QTemporaryDir dir;
    SystemClock clock;
    ScriptedDialogs dialogs;
    std::unique_ptr<QtCommControl> comm;
    std::unique_ptr<frmMain> w;
    SimProcess sim{dir.path()};

    void writeMap(const QString& text)
    {
        QFile f(QDir(dir.path()).filePath(QStringLiteral("ports.map")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    // The session file of an earlier run that remembered `port`.
    void writeConfig(int port)
    {
        SessionState s;
        s.App_Dir = dir.path();
        kvtest::SetSessionDefaults(s);
        s.Port_Setting = static_cast<int16_t>(port);
        QFile f(Session_File_Path(dir.path()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(Format_Session(s));
    }
    int rememberedPort()
    {
        SessionState s;
        s.App_Dir = dir.path();
        QFile f(Session_File_Path(dir.path()));
        if (!f.open(QIODevice::ReadOnly) || !kvtest::ParseSession(f.readAll(), s))
            return -1;
        return s.Port_Setting;
    }
    void open()
    {
        w.reset();
        comm = std::make_unique<QtCommControl>(dir.path());
        w = std::make_unique<frmMain>(Services{clock, dialogs, *comm, dir.path()});
    }
    // Main loop passes for `seconds`; the number of passes that processed a reading.
    int run(double seconds, int* passes = nullptr)
    {
        int ready = 0, n = 0;
        const double end = clock.monotonic() + seconds;
        while (clock.monotonic() < end && !w->State().Quit_Flag) {
            kvtest::Pass(*w);
            ++n;
            if (w->State().Data_Ready)
                ++ready;
        }
        if (passes)
            *passes = n;
        return ready;
    }
};

// Consecutive repeats of a command count once (the gain goes out at every re-layout).
QStringList Collapsed(const QStringList& l)
{
    QStringList out;
    for (const QString& s : l)
        if (out.isEmpty() || out.last() != s)
            out << s;
    return out;
}

}  // namespace

class LinkE2ETest : public QObject {
    Q_OBJECT
private slots:
    void rememberedPortIsFoundAndStreams();
    void searchFindsItWhenRememberedPortIsGone();
    void cancelGivesDemoModeAndConnectFindsItAgain();
    void portMenuListsExistingPorts();
    void unplugMidStreamThenReconnect();
    void deviceChosenFromTheMenuIsFoundAtTheNextStart();
};

void LinkE2ETest::rememberedPortIsFoundAndStreams()
{
    App a;
    QVERIFY(a.sim.start({"--start-streaming", "--scenario", "constant", "--value", "4660"}));
    a.writeMap(QStringLiteral("3=%1\n").arg(a.sim.linkPath()));
    a.writeConfig(3);
    a.open();
    kvtest::Load(*a.w);
    QVERIFY(a.w->State().Port_Resolved);
    QCOMPARE(a.w->State().Comm_Port, int16_t(3));
    QCOMPARE(a.w->State().Model_Number, int16_t(3));
    QCOMPARE(a.w->State().Serial_Number, QStringLiteral("KV3A12"));
    QVERIFY(a.dialogs.messages.empty());
    QVERIFY(kvtest::Child<QAction>(*a.w, "mnuSourcePortComm", 3)->isChecked());
    a.w->Prepare_Loop();
    QVERIFY(a.run(1.5) > 20);
    QCOMPARE(a.w->State().Reading, 4660);  // model 3, local sensor: unscaled

    const QStringList cmds = Collapsed(a.sim.commands());
    QCOMPARE(cmds, (QStringList{"H\\r", "V\\r", "R\\r", "G10\\r"}));
}

void LinkE2ETest::searchFindsItWhenRememberedPortIsGone()
{
    App a;
    QVERIFY(a.sim.start({"--scenario", "constant", "--value", "8000"}));
    a.writeMap(QStringLiteral("1=%1\n").arg(a.sim.linkPath()));
    a.writeConfig(7);  // nothing is on port 7 any more
    a.open();
    kvtest::Load(*a.w);
    QVERIFY(a.w->State().Port_Resolved);
    QCOMPARE(a.w->State().Port_Setting, int16_t(1));
    QCOMPARE(a.w->State().Comm_Port, int16_t(1));
    QVERIFY(a.dialogs.messages.empty());
    a.w->Prepare_Loop();
    QVERIFY(a.run(1.0) > 10);
    QCOMPARE(a.w->State().Reading, 8000);
    // A silent instrument is not quieted.
    QCOMPARE(Collapsed(a.sim.commands()), (QStringList{"V\\r", "R\\r", "G10\\r"}));
    // Exit remembers the port found.
    a.w->cmdExit_Click();
    QCOMPARE(a.rememberedPort(), 1);
}

void LinkE2ETest::cancelGivesDemoModeAndConnectFindsItAgain()
{
    App a;
    a.writeMap(QStringLiteral("1=%1\n").arg(a.sim.linkPath()));  // the instrument is not there
    a.writeConfig(1);
    a.open();
    a.dialogs.messageAnswers = {MsgResult::Cancel};
    kvtest::Load(*a.w);
    QCOMPARE(a.dialogs.messages.size(), size_t(1));
    QVERIFY(a.dialogs.messages[0].text.endsWith(
        QStringLiteral("\r\nCheck connection and Retry, or Cancel to run in demo mode.")));
    QCOMPARE(a.dialogs.messages[0].title, QStringLiteral("RA3 ") + a.w->State().Version_Text);
    // Below the text: the instrument's link, named in ports.map, is not there.
    QVERIFY2(a.dialogs.messages[0].detail.contains(QStringLiteral("Not there: Comm1 (")),
             qPrintable(a.dialogs.messages[0].detail));
    QCOMPARE(a.w->State().Port_Setting, int16_t(0));
    QCOMPARE(a.w->State().Comm_Port, int16_t(0));
    a.w->Prepare_Loop();
    QCOMPARE(a.run(0.5), 0);
    a.w->cmdExit_Click();
    QCOMPARE(a.rememberedPort(), 0);

    // The next start does not search at all.
    a.dialogs.messages.clear();
    a.open();
    kvtest::Load(*a.w);
    QVERIFY(a.dialogs.messages.empty());
    QCOMPARE(a.w->State().Comm_Port, int16_t(0));
    a.w->Prepare_Loop();

    // The instrument is plugged in; Connect finds it.
    QVERIFY(a.sim.start({"--scenario", "constant", "--value", "100"}));
    QVERIFY(kvtest::Connect(*a.w));
    QVERIFY(a.dialogs.messages.empty());
    QCOMPARE(a.w->State().Port_Setting, int16_t(1));
    QCOMPARE(a.w->State().Comm_Port, int16_t(1));
    QVERIFY(kvtest::WindowPeer::splash(*a.w) == nullptr);  // the search's own splash is gone again
    QVERIFY(a.run(1.0) > 10);
    QCOMPARE(a.w->State().Reading, 100);
}

void LinkE2ETest::portMenuListsExistingPorts()
{
    App a;
    QVERIFY(a.sim.start());
    a.writeMap(QStringLiteral("3=%1\n4=%2/no-such-device\n").arg(a.sim.linkPath(), a.dir.path()));
    a.open();
    a.w->Init_Ports();
    QStringList shown;
    for (int i = 0; i <= 20; ++i)
        if (kvtest::Child<QAction>(*a.w, "mnuSourcePortComm", i)->isVisible())
            shown << QString(kvtest::Child<QAction>(*a.w, "mnuSourcePortComm", i)->text()).remove(QLatin1Char('&'));
    // Expected: every number whose device this machine lets us open.
    const auto paths = MachinePorts(a.dir.path());
    QStringList expected;
    for (int i = 1; i <= kMaxPort; ++i) {
        if (paths[i].isEmpty())
            continue;
        QSerialPort p(paths[i]);
        if (p.open(QIODevice::ReadWrite)) {
            expected << QStringLiteral("Comm%1:").arg(i);
            p.close();
        }
    }
    QCOMPARE(shown, expected);
    QVERIFY(shown.contains(QStringLiteral("Comm3:")));
    QVERIFY(!shown.contains(QStringLiteral("Comm4:")));
    QVERIFY(!a.w->State().Port_Exists[4]);

    // With the instrument gone, its number goes too.
    a.sim.stop();
    a.w->Init_Ports();
    QVERIFY(!kvtest::Child<QAction>(*a.w, "mnuSourcePortComm", 3)->isVisible());
    QVERIFY(!a.w->State().Port_Exists[3]);
}

void LinkE2ETest::unplugMidStreamThenReconnect()
{
    App a;
    QVERIFY(a.sim.start({"--scenario", "drift"}));
    a.writeMap(QStringLiteral("2=%1\n").arg(a.sim.linkPath()));
    a.writeConfig(2);
    a.open();
    kvtest::Load(*a.w);
    QCOMPARE(a.w->State().Comm_Port, int16_t(2));
    a.w->Prepare_Loop();
    QVERIFY(a.run(1.0) > 10);

    a.sim.stop();  // unplugged
    // Window events still run while the line is dead, and the loop does not spin: the
    // window's own loop runs (a pass only when there is something for one).
    a.w->Start_Loop();
    bool timerRan = false;
    QTimer::singleShot(300, [&] { timerRan = true; });
    const double cpu0 = CpuSeconds();
    kvtest::RunEventsUntil({}, 0.5);  // what was on its way when the line went
    const uint64_t passes0 = a.w->Passes_Run();
    const uint64_t decoded0 = kvtest::WindowPeer::reader(*a.w)->Frames_Decoded;
    kvtest::RunEventsUntil({}, 1.5);
    const int passes = int(a.w->Passes_Run() - passes0);
    QCOMPARE(kvtest::WindowPeer::reader(*a.w)->Frames_Decoded, decoded0);
    const double cpu = CpuSeconds() - cpu0;
    QVERIFY(timerRan);
    QVERIFY(!a.w->State().Quit_Flag);
    QVERIFY2(passes < 40, qPrintable(QStringLiteral("%1 passes in 1.5 s").arg(passes)));
    QVERIFY2(cpu < 1.0, qPrintable(QStringLiteral("%1 s of CPU in 2 s").arg(cpu)));
    QVERIFY(!a.comm->isOpen());  // the vanished device closed the port
    QCOMPARE(a.comm->lostCount(), 1);
    QCOMPARE(a.comm->inBufferCount(), 0);

    // Plugged in again: Connect finds it and readings flow.
    QVERIFY(a.sim.start({"--scenario", "constant", "--value", "200"}));
    QVERIFY(kvtest::Connect(*a.w));
    QCOMPARE(a.w->State().Comm_Port, int16_t(2));
    // The window's own loop takes the readings now.
    const uint64_t back = kvtest::WindowPeer::reader(*a.w)->Frames_Decoded;
    kvtest::RunEventsUntil({}, 1.0);
    QVERIFY(kvtest::WindowPeer::reader(*a.w)->Frames_Decoded - back > 10);
    QCOMPARE(a.w->State().Reading, 200);
}

QTEST_MAIN(LinkE2ETest)
#include "link_e2e_test.moc"
#include "support/WindowParts.h"

// A first start (no port remembered: demo mode), then Source > Port > Device… with the
// simulator's link typed in: the link becomes a port of ports.map, is chosen, and
// Connect finds the instrument on it. A new window on the same folder (the next start)
// finds it on the remembered port, and Connect there finds it too.
void LinkE2ETest::deviceChosenFromTheMenuIsFoundAtTheNextStart()
{
    App a;
    QVERIFY(a.sim.start({"--scenario", "constant", "--value", "2345"}));
    a.writeMap(QStringLiteral("# the user's own line\n20=%1/no-such-device\n").arg(a.dir.path()));
    a.open();
    QVERIFY(kvtest::Load(*a.w));
    QCOMPARE(a.w->State().Comm_Port, int16_t(0));  // the first start: demo mode
    a.w->Prepare_Loop();

    QAction* device = kvtest::Child<QAction>(*a.w, "mnuSourcePortDevice");
    QCOMPARE(device->text(), QStringLiteral("&Device\u2026"));
    QVERIFY(kvtest::Child<QMenu>(*a.w, "mnuSourcePort")->actions().contains(device));
    QVERIFY(device->isEnabled() && device->isVisible());
    a.dialogs.deviceAnswers = {a.sim.linkPath()};
    device->trigger();
    QCOMPARE(a.dialogs.devices.size(), size_t(1));
    QCOMPARE(a.dialogs.devices[0].startFolder, QStringLiteral("/dev"));
    QVERIFY2(a.dialogs.messages.empty(), a.dialogs.messages.empty() ? "" : qPrintable(a.dialogs.messages[0].text));

    // Remembered in ports.map under a number of its own, the user's lines kept, and chosen.
    const int n = a.w->State().Port_Setting;
    QVERIFY(n >= 1 && n < 20);
    QCOMPARE(a.w->State().Comm_Port, int16_t(n));
    QFile map(QDir(a.dir.path()).filePath(QStringLiteral("ports.map")));
    QVERIFY(map.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(map.readAll()),
             QStringLiteral("# the user's own line\n20=%1/no-such-device\n%2=%3\n").arg(a.dir.path()).arg(n).arg(a.sim.linkPath()));
    QCOMPARE(MachinePorts(a.dir.path())[n], a.sim.linkPath());
    QVERIFY(kvtest::Child<QAction>(*a.w, "mnuSourcePortComm", n)->isVisible());
    QVERIFY(kvtest::Child<QAction>(*a.w, "mnuSourcePortComm", n)->isChecked());
    QVERIFY(kvtest::WindowPeer::sv(*a.w).Comm1.isOpen());

    // Source > Connect finds the instrument there.
    QVERIFY(kvtest::Connect(*a.w));
    QVERIFY(a.dialogs.messages.empty());
    QCOMPARE(a.w->State().Port_Setting, int16_t(n));
    QCOMPARE(a.w->State().Serial_Number, QStringLiteral("KV3A12"));
    QVERIFY(a.run(1.0) > 10);
    QCOMPARE(a.w->State().Reading, 2345);
    a.w->cmdExit_Click();
    QCOMPARE(a.rememberedPort(), n);

    // The next start: the remembered port is the device, found without a search.
    a.sim.clearLogs();
    a.open();
    QVERIFY(kvtest::Load(*a.w));
    QVERIFY(a.dialogs.messages.empty());
    QCOMPARE(a.w->State().Comm_Port, int16_t(n));
    QCOMPARE(a.w->State().Model_Number, int16_t(3));
    a.w->Prepare_Loop();
    QVERIFY(a.run(1.0) > 10);
    // And Connect there finds it again.
    QVERIFY(kvtest::Connect(*a.w));
    QVERIFY(a.dialogs.messages.empty());
    QCOMPARE(a.w->State().Comm_Port, int16_t(n));
    QVERIFY(a.run(1.0) > 10);
    QCOMPARE(a.w->State().Reading, 2345);

    // Given again, the same device keeps its number and the file stays as it is.
    map.close();
    QVERIFY(map.open(QIODevice::ReadOnly));
    const QByteArray mapBefore = map.readAll();
    map.close();
    a.dialogs.deviceAnswers = {a.sim.linkPath()};
    kvtest::Child<QAction>(*a.w, "mnuSourcePortDevice")->trigger();
    QCOMPARE(a.w->State().Port_Setting, int16_t(n));
    QVERIFY(map.open(QIODevice::ReadOnly));
    QCOMPARE(map.readAll(), mapBefore);
}
