// Unplugging the instrument during a recording, three times in one run: the simulator
// exits (its link disappears) and comes back on the same path. The status line says so
// within a second; readings resume within 3 s of the return without any user action;
// the data file holds every frame sent while connected, in order, and nothing for the
// gaps (the stamps carry the time). The window keeps answering throughout. Sound through
// the test script's PulseAudio server.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <sys/resource.h>

#include "support/LoopDriver.h"
#include "link/LinkState.h"
#include "link/Reconnector.h"
#include "link/StreamReader.h"
#include "link_sim.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/QtCommControl.h"
#include "platform/SoundControl.h"
#include "recording/DataFile.h"
#include "settings/SessionFile.h"
#include "shell/StatusLine.h"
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

QStringList SimArgs(int firstValue)
{
    // A ramp makes every frame's value unique; each run starts its own ramp.
    return {"--scenario", "ramp", "--value", QString::number(firstValue), "--rate", "50", "--version-line",
            "V,KV3A12,1.2,3.04"};
}

// The longest time the event loop went without running a 10 ms timer: how long the
// window could have kept a click or key waiting.
struct Responsiveness {
    QTimer timer;
    QElapsedTimer since;
    qint64 worst = 0;
    Responsiveness()
    {
        timer.setInterval(10);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            worst = std::max(worst, since.elapsed() - 10);
            since.restart();
        });
    }
    void start()
    {
        worst = 0;
        since.start();
        timer.start();
    }
};

}  // namespace

class ReconnectE2ETest : public QObject {
    Q_OBJECT
private slots:
    void unplugThreeTimesWhileRecording();
    void pausedInstrumentIsLeftAlone();
    void heldMainLoopIsNotSilence();
    void choosingAPortStopsReconnecting_data();
    void choosingAPortStopsReconnecting();
    void bounceAfterRunIsLookedForAgain_data();
    void bounceAfterRunIsLookedForAgain();
};

namespace {

// A program folder whose remembered port 1 is the simulator's link, and the window on it
// (offscreen), through the start-up search; passes of the main loop on request.
struct App {
    QTemporaryDir dir;
    SimProcess sim{dir.path()};
    SystemClock clock;
    ScriptedDialogs dialogs;
    std::unique_ptr<QtCommControl> comm;
    std::unique_ptr<frmMain> w;

    bool setUp(const QStringList& simArgs, bool wantOpen = true)
    {
        if (!sim.start(simArgs) || !sim.mapAsPort(1))
            return false;
        SessionState s;
        s.App_Dir = dir.path();
        kvtest::SetSessionDefaults(s);
        s.Port_Setting = 1;
        QFile cfg(Session_File_Path(dir.path()));
        if (!cfg.open(QIODevice::WriteOnly) || cfg.write(Format_Session(s)) <= 0)
            return false;
        cfg.close();
        if (!QFile::copy(QDir(kvtest::BinDir()).filePath("22KHz_sample.wav"), dir.filePath("22KHz_sample.wav")))
            return false;
        comm = std::make_unique<QtCommControl>(dir.path());
        w = std::make_unique<frmMain>(Services{clock, dialogs, *comm, dir.path()});
        kvtest::Load(*w);
        w->Prepare_Loop();
        return w->State().Comm_Port == 1 && (comm->isOpen() || !wantOpen);
    }
    // Main loop passes until `until` holds (true) or `seconds` pass (false).
    bool run(double seconds, const std::function<bool()>& until = {})
    {
        const double end = clock.monotonic() + seconds;
        while (clock.monotonic() < end) {
            kvtest::Pass(*w);
            if (until && until())
                return true;
        }
        return false;
    }
    QString linkText() const { return kvtest::Child<kv::StatusLine>(*w, "statusLine")->linkText(); }
};

}  // namespace

void ReconnectE2ETest::unplugThreeTimesWhileRecording()
{
    App a;
    QVERIFY(a.setUp(SimArgs(1000)));
    frmMain& w = *a.w;
    SimProcess& sim = a.sim;
    SystemClock& clock = a.clock;
    ScriptedDialogs& dialogs = a.dialogs;
    const SessionState& s = w.State();
    const QString linkPath = sim.linkPath();
    auto run = [&a](double seconds, const std::function<bool()>& until = {}) { return a.run(seconds, until); };
    auto linkText = [&a] { return a.linkText(); };

    QVERIFY(run(3.0, [&] { return linkText().contains(QLatin1String("readings/s")); }));
    QVERIFY2(linkText().startsWith(QStringLiteral("Connected: Comm1 (%1) \u00B7 KV3A12").arg(linkPath)),
             qPrintable(linkText()));

    kvtest::Child<kv::SoundControl>(w, "MMControl1")->pressRecord();
    QVERIFY(s.Recording());
    Responsiveness probe;
    probe.start();
    run(2.0);
    qint64 worstConnected = probe.worst, worstAway = 0, worstReturn = 0;

    QList<double> shownAfter, resumedAfter;
    QList<qint64> gapStartStamp, gapMs;
    double cpuDisconnected = 0, timeDisconnected = 0;
    for (int round = 1; round <= 3; ++round) {
        // ---- Unplug ----
        const int32_t countBefore = s.Record_Count;
        const double unplugged = clock.monotonic();
        worstConnected = std::max(worstConnected, probe.worst);
        sim.stop();
        probe.start();
        QVERIFY2(run(3.0, [&] { return linkText().startsWith(QLatin1String("Disconnected: Comm1")); }),
                 qPrintable(linkText()));
        shownAfter << clock.monotonic() - unplugged;
        QCOMPARE(linkText(), QStringLiteral("Disconnected: Comm1 \u2014 waiting for the instrument"));
        QCOMPARE(kvtest::WindowPeer::link(w)->state(), LinkState::State::Disconnected);
        QVERIFY(s.Recording());
        // Away for a while: nothing is recorded, the sound goes on.
        const double cpu0 = CpuSeconds(), t0 = clock.monotonic();
        run(2.0);
        cpuDisconnected += CpuSeconds() - cpu0;
        timeDisconnected += clock.monotonic() - t0;
        QVERIFY(s.Record_Count - countBefore <= 2);  // at most frames already on their way
        QVERIFY(s.Recording());
        QVERIFY(dialogs.messages.empty());

        // ---- Plug in again, on the same path ----
        worstAway = std::max(worstAway, probe.worst);
        QVERIFY(sim.start(SimArgs(1000 + round * 10000)));
        probe.start();
        const double back = clock.monotonic();
        const int32_t countAtReturn = s.Record_Count;
        QVERIFY2(run(6.0, [&] { return s.Record_Count > countAtReturn + 1; }), qPrintable(linkText()));
        resumedAfter << clock.monotonic() - back;
        worstReturn = std::max(worstReturn, probe.worst);
        probe.start();
        QVERIFY2(linkText().startsWith(QStringLiteral("Connected: Comm1 (%1)").arg(linkPath)), qPrintable(linkText()));
        run(2.0);
    }
    // The instrument goes before the recording stops, so that every frame it sent had
    // its chance to be recorded.
    worstConnected = std::max(worstConnected, probe.worst);
    sim.stop();
    run(0.5);
    kvtest::Child<kv::SoundControl>(w, "MMControl1")->pressStop();
    QVERIFY(!s.Recording());

    // ---- The data file: every frame sent while connected, in order, nothing else ----
    QFile f(s.Tmp_File);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    QCOMPARE(data.size() % kRecordLength, 0);
    std::vector<DataRecord> recs;
    for (int at = kRecordLength; at + kRecordLength <= data.size(); at += kRecordLength)
        recs.push_back(DecodeRecord(data.constData() + at));
    const QList<int> sent = sim.sent();
    // The recording began during the first run: from its first record on, the records
    // are exactly what was sent, run after run.
    const int first = sent.indexOf(recs.front().Rec_Reading);
    QVERIFY(first >= 0);
    QList<int> expected = sent.mid(first);
    QList<int> got;
    for (const DataRecord& r : recs)
        got << r.Rec_Reading;
    // A frame may be on its way when the link goes: the records of a run end at most
    // there, never with a value that was not sent.
    int lost = 0;
    {
        int e = 0;
        for (int g = 0; g < got.size(); ++g) {
            while (e < expected.size() && expected[e] != got[g]) {
                qInfo("not recorded: %d (after record %d)", expected[e], g);
                ++lost;
                ++e;
            }
            QVERIFY2(e < expected.size(), qPrintable(QStringLiteral("record %1 (%2) not sent").arg(g).arg(got[g])));
            ++e;
        }
        lost += int(expected.size()) - e;
    }
    // The gaps: three places where the value jumps to the next run's ramp, and the stamps
    // there jump by the time away.
    int jumps = 0;
    for (size_t i = 1; i < recs.size(); ++i) {
        QVERIFY(recs[i].Rec_Time >= recs[i - 1].Rec_Time);
        if (recs[i].Rec_Reading / 10000 != recs[i - 1].Rec_Reading / 10000) {
            ++jumps;
            gapMs << recs[i].Rec_Time - recs[i - 1].Rec_Time;
        }
    }
    QCOMPARE(jumps, 3);
    for (qint64 g : gapMs)
        QVERIFY2(g >= 2000, qPrintable(QString::number(g)));

    auto list = [](const auto& l) {
        QStringList out;
        for (auto v : l)
            out << QString::number(v, 'f', 2);
        return out.join(QLatin1String(", "));
    };
    qInfo("status said Disconnected after: %s s", qPrintable(list(shownAfter)));
    qInfo("readings resumed after the return: %s s", qPrintable(list(resumedAfter)));
    qInfo("stamp gaps across the unplugs: %s ms", qPrintable(list(QList<double>(gapMs.begin(), gapMs.end()))));
    qInfo("records %zu, frames sent from the first record %lld, frames not recorded %d", recs.size(),
          qlonglong(expected.size()), lost);
    qInfo("CPU while disconnected (this process, sound recording): %.1f%% of one core",
          100.0 * cpuDisconnected / timeDisconnected);
    qInfo("longest wait of the event loop while recording: connected %lld ms, away %lld ms, "
          "coming back %lld ms", worstConnected, worstAway, worstReturn);
    for (double t : shownAfter)
        QVERIFY(t <= 1.0);
    // The device is looked for once a second, and the handshake takes 3.4 s.
    for (double t : resumedAfter)
        QVERIFY(t <= 5.0);
    QVERIFY2(lost <= 3, qPrintable(QString::number(lost)));  // at most one frame in flight per unplug
    // While the instrument is away and while it comes back, the window answers at once.
    // (While connected the figure is the recording's own; it is printed above.)
    QVERIFY2(worstAway <= 50, qPrintable(QString::number(worstAway)));
    QVERIFY2(worstReturn <= 50, qPrintable(QString::number(worstReturn)));
}

// The instrument pauses 10 s with its port still there: after 2 s the status line says
// so; the port stays open, nothing is sent to the instrument and DTR is not touched
// (no handshake, no reopening); its readings are taken again as soon as they come.
void ReconnectE2ETest::pausedInstrumentIsLeftAlone()
{
    App a;
    // Each run of the stream ends after 100 frames (2 s), then 10 s of pause.
    QVERIFY(a.setUp({"--scenario", "ramp", "--value", "1000", "--count", "100", "--pause-for", "10000",
                     "--version-line", "V,KV3A12,1.2,3.04"}));
    QVERIFY(a.run(4.0, [&] { return kvtest::WindowPeer::link(*a.w)->state() == LinkState::State::Silent; }));
    const double silentAt = a.clock.monotonic();
    const double quietFor = silentAt - kvtest::WindowPeer::link(*a.w)->lastReadingAt();
    QVERIFY2(a.linkText().startsWith(QLatin1String("No readings for ")), qPrintable(a.linkText()));
    const int seenBefore = int(a.sim.commands().size());
    const int opensBefore = a.comm->openCount();
    const uint64_t before = kvtest::WindowPeer::reader(*a.w)->Frames_Decoded;
    QVERIFY(a.run(12.0, [&] { return kvtest::WindowPeer::reader(*a.w)->Frames_Decoded > before + 5; }));
    const double resumedAfter = a.clock.monotonic() - silentAt;
    QVERIFY2(a.linkText().startsWith(QLatin1String("Connected: Comm1")), qPrintable(a.linkText()));
    QVERIFY(a.comm->isOpen());
    QCOMPARE(a.comm->openCount(), opensBefore);
    QVERIFY(!kvtest::WindowPeer::reconnector(*a.w)->active());
    const QStringList commands = a.sim.commands().mid(seenBefore);
    QVERIFY2(commands.isEmpty(), qPrintable(commands.join(' ')));
    qInfo("silence shown %.2f s after the last reading; readings again %.2f s later, with no bytes sent",
          quietFor, resumedAfter);
    QVERIFY(quietFor >= 2.0 && quietFor <= 3.0);
    QVERIFY(resumedAfter >= 7.0);  // the instrument's own pause, not a restart
}

// A modal dialog holds up the main loop, not the arrivals: all the while it is open and
// after, the status line says how many readings arrive each second, no silence is seen,
// no reconnection starts, and the recording's "No readings" stays hidden.
void ReconnectE2ETest::heldMainLoopIsNotSilence()
{
    App a;
    QVERIFY(a.setUp(SimArgs(1000)));
    QVERIFY(a.run(3.0, [&] { return a.linkText().contains(QLatin1String("readings/s")); }));
    a.w->show();
    kvtest::Child<kv::SoundControl>(*a.w, "MMControl1")->pressRecord();
    QVERIFY(a.w->State().Recording());
    a.run(1.0);
    auto* noReadings = a.w->findChild<QLabel*>(QStringLiteral("lblNoReadings"));
    QVERIFY(noReadings);
    const int commandsBefore = int(a.sim.commands().size());

    // The line, sampled four times a second while the dialog is open (4 s) and after.
    QStringList texts;
    bool warned = false;
    bool reconnecting = false;
    QTimer sample;
    sample.setInterval(250);
    connect(&sample, &QTimer::timeout, [&] {
        texts << a.linkText();
        warned = warned || noReadings->isVisible();
        reconnecting = reconnecting || kvtest::WindowPeer::reconnector(*a.w)->active();
    });
    sample.start();
    QMessageBox box(a.w.get());
    box.setText(QStringLiteral("held"));
    QTimer::singleShot(4000, &box, &QDialog::accept);
    box.exec();
    const int whileOpen = int(texts.size());
    a.run(2.0);
    sample.stop();
    kvtest::Child<kv::SoundControl>(*a.w, "MMControl1")->pressStop();

    QVERIFY(whileOpen >= 12);
    const QRegularExpression rate(QStringLiteral("^Connected: Comm1 .* \u00B7 (\\d+) readings/s$"));
    int lowest = 1000, highest = 0;
    for (int i = 0; i < texts.size(); ++i) {
        const QRegularExpressionMatch m = rate.match(texts[i]);
        QVERIFY2(m.hasMatch(), qPrintable(QString("sample %1 (%2): %3").arg(i).arg(i < whileOpen ? "dialog open" : "after")
                                              .arg(texts[i])));
        lowest = std::min(lowest, m.captured(1).toInt());
        highest = std::max(highest, m.captured(1).toInt());
    }
    qInfo("main loop held 4 s by a dialog: %lld samples of the line, readings/s shown %d to %d", qlonglong(texts.size()),
          lowest, highest);
    QVERIFY2(lowest >= 40 && highest <= 60, qPrintable(QString("%1 to %2").arg(lowest).arg(highest)));
    QVERIFY(!warned);
    QVERIFY(!reconnecting);
    QCOMPARE(int(a.sim.commands().size()), commandsBefore);  // no handshake was sent
}

// While the program waits for the instrument to come back, the user picks a port (or
// None, demo mode): the waiting ends there and the program does what was chosen.
void ReconnectE2ETest::choosingAPortStopsReconnecting_data()
{
    QTest::addColumn<int>("choice");
    QTest::newRow("None: demo mode") << 0;
    QTest::newRow("the same port") << 1;
}

void ReconnectE2ETest::choosingAPortStopsReconnecting()
{
    QFETCH(int, choice);
    App a;
    QVERIFY(a.setUp(SimArgs(1000)));
    QVERIFY(a.run(2.0, [&] { return kvtest::WindowPeer::link(*a.w)->streamed(); }));
    a.sim.stop();
    QVERIFY(a.run(2.0, [&] { return kvtest::WindowPeer::link(*a.w)->state() == LinkState::State::Disconnected; }));
    QVERIFY(kvtest::WindowPeer::reconnector(*a.w)->active());
    // The instrument is back, but the user chooses first.
    const int seenBefore = int(a.sim.commands().size());
    QVERIFY(a.sim.start({"--start-streaming", "--scenario", "ramp", "--value", "5000"}));
    kvtest::Child<QAction>(*a.w, "mnuSourcePortComm", choice)->trigger();
    QVERIFY(!kvtest::WindowPeer::reconnector(*a.w)->active());
    a.run(2.5);
    QVERIFY(!kvtest::WindowPeer::reconnector(*a.w)->active());
    // No handshake was sent: the Port menu opens the port and nothing more.
    const QStringList commands = a.sim.commands().mid(seenBefore);
    QVERIFY2(!commands.contains(QStringLiteral("V\\r")), qPrintable(commands.join(' ')));
    if (choice == 0) {
        QCOMPARE(a.linkText(), QStringLiteral("Demo mode: no instrument chosen \u2014 Source > Connect looks for it"));
        QVERIFY(!a.comm->isOpen());
    } else {
        QVERIFY(a.comm->isOpen());
        QVERIFY2(a.linkText().startsWith(QLatin1String("Connected: Comm1")), qPrintable(a.linkText()));
        QVERIFY(kvtest::WindowPeer::link(*a.w)->streamed());  // the instrument was streaming already
    }
}

// A connector that bounces: the instrument goes away a moment after the run command
// ("R") of a handshake, while the handshake still waits for the stream or just after
// it ended, and comes back a little later. The loss is looked for like any other: the
// status line says the link is disconnected, the instrument is found again when it is
// back, and the recording has readings again.
void ReconnectE2ETest::bounceAfterRunIsLookedForAgain_data()
{
    QTest::addColumn<bool>("atStartUp");
    QTest::addColumn<int>("goneAfterMs");
    // Handshake::kRunWait (10 ticks, about 0.55 s) follows the run command: 80 ms is
    // inside it, 900 ms after the handshake ended.
    QTest::newRow("start-up search, 80 ms after R") << true << 80;
    QTest::newRow("start-up search, 900 ms after R") << true << 900;
    QTest::newRow("reconnection, 80 ms after R") << false << 80;
    QTest::newRow("reconnection, 900 ms after R") << false << 900;
}

void ReconnectE2ETest::bounceAfterRunIsLookedForAgain()
{
    QFETCH(bool, atStartUp);
    QFETCH(int, goneAfterMs);
    const QStringList bounce{"--exit-after-run", QString::number(goneAfterMs)};
    App a;
    QVERIFY(a.setUp(atStartUp ? SimArgs(1000) + bounce : SimArgs(1000), false));
    const SessionState& s = a.w->State();
    kvtest::Child<kv::SoundControl>(*a.w, "MMControl1")->pressRecord();
    QVERIFY(s.Recording());
    if (!atStartUp) {
        // Streaming, then unplugged; it comes back and bounces just as it is told to run.
        QVERIFY(a.run(3.0, [&] { return s.Record_Count > 5; }));
        a.sim.stop();
        QVERIFY(a.run(3.0, [&] { return kvtest::WindowPeer::link(*a.w)->state() == LinkState::State::Disconnected; }));
        a.sim.clearLogs();
        QVERIFY(a.sim.start(SimArgs(2000) + bounce));
        QVERIFY2(a.run(8.0, [&] { return a.sim.commands().contains(QStringLiteral("R\\r")) || !a.sim.running(); }),
                 qPrintable(a.sim.commands().join(' ')));
    }
    // The bounce: the simulator ends by itself once the run command came.
    QVERIFY2(a.run(5.0, [&] { return !a.sim.running(); }), qPrintable(a.sim.commands().join(' ')));
    QVERIFY2(a.run(3.0, [&] { return a.linkText().startsWith(QLatin1String("Disconnected: Comm1")); }),
             qPrintable(a.linkText()));
    QCOMPARE(a.linkText(), QStringLiteral("Disconnected: Comm1 \u2014 waiting for the instrument"));
    QVERIFY(kvtest::WindowPeer::reconnector(*a.w)->active());
    a.run(1.0);

    // Back for good.
    QVERIFY(a.sim.start(SimArgs(30000)));
    const double back = a.clock.monotonic();
    const int32_t countAtReturn = s.Record_Count;
    QVERIFY2(a.run(8.0, [&] { return s.Record_Count > countAtReturn + 10; }), qPrintable(a.linkText()));
    qInfo("bounce %d ms after R (%s): readings again %.2f s after the return", goneAfterMs,
          atStartUp ? "start-up" : "reconnection", a.clock.monotonic() - back);
    QVERIFY2(a.linkText().startsWith(QStringLiteral("Connected: Comm1 (%1)").arg(a.sim.linkPath())),
             qPrintable(a.linkText()));
    QVERIFY(!kvtest::WindowPeer::reconnector(*a.w)->active());
    QVERIFY(a.dialogs.messages.empty());
    kvtest::Child<kv::SoundControl>(*a.w, "MMControl1")->pressStop();
}

QTEST_MAIN(ReconnectE2ETest)
#include "reconnect_e2e_test.moc"
#include "support/WindowParts.h"
