// Unplugging the instrument during a recording, three times in one run: the simulator
// exits (its link disappears) and comes back on the same path. The status line says so
// within a second; readings resume within 3 s of the return without any user action;
// the data file holds every frame sent while connected, in order, and nothing for the
// gaps (the stamps carry the time). The window keeps answering throughout. Sound through
// the test script's PulseAudio server.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <sys/resource.h>

#include "link/LinkState.h"
#include "link_sim.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/QtCommControl.h"
#include "platform/SoundControl.h"
#include "recording/DataFile.h"
#include "settings/SessionFile.h"
#include "shell/StatusLine.h"
#include "shell/frmMain.h"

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
};

void ReconnectE2ETest::unplugThreeTimesWhileRecording()
{
    QTemporaryDir dir;
    SimProcess sim(dir.path());
    QVERIFY(sim.start(SimArgs(1000)));
    QVERIFY(sim.mapAsPort(1));
    {
        SessionState s;
        s.App_Dir = dir.path();
        Set_Session_Defaults(s);
        s.Port_Setting = 1;
        QFile cfg(Session_File_Path(dir.path()));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write(Format_Session(s));
    }
    QVERIFY(QFile::copy(QDir(kvtest::BinDir()).filePath("22KHz_sample.wav"), dir.filePath("22KHz_sample.wav")));
    SystemClock clock;
    ScriptedDialogs dialogs;
    QtCommControl comm(dir.path());
    frmMain w(Services{clock, dialogs, comm, dir.path()});
    w.Form_Load();
    w.Prepare_Loop();
    QCOMPARE(w.state.Comm_Port, 1);
    SessionState& s = w.state;
    const QString linkPath = sim.linkPath();

    auto run = [&](double seconds, const std::function<bool()>& until = {}) {
        const double end = clock.monotonic() + seconds;
        while (clock.monotonic() < end) {
            w.Loop_Pass();
            if (until && until())
                return true;
        }
        return false;
    };
    auto linkText = [&] { return w.statusLine->linkText(); };

    QVERIFY(run(3.0, [&] { return linkText().contains(QLatin1String("readings/s")); }));
    QVERIFY2(linkText().startsWith(QStringLiteral("Connected: Comm1 (%1) \u00B7 KV3A12").arg(linkPath)),
             qPrintable(linkText()));

    w.MMControl1->pressRecord();
    QVERIFY(s.Recording);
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
        QCOMPARE(w.link->state(), LinkState::State::Disconnected);
        QVERIFY(s.Recording);
        // Away for a while: nothing is recorded, the sound goes on.
        const double cpu0 = CpuSeconds(), t0 = clock.monotonic();
        run(2.0);
        cpuDisconnected += CpuSeconds() - cpu0;
        timeDisconnected += clock.monotonic() - t0;
        QVERIFY(s.Record_Count - countBefore <= 2);  // at most frames already on their way
        QVERIFY(s.Recording);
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
    w.MMControl1->pressStop();
    QVERIFY(!s.Recording);
    const qint64 worstWait = std::max({worstConnected, worstAway, worstReturn});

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
    for (double t : resumedAfter)
        QVERIFY(t <= 3.0);
    QVERIFY2(lost <= 3, qPrintable(QString::number(lost)));  // at most one frame in flight per unplug
    QVERIFY2(worstWait <= 50, qPrintable(QString::number(worstWait)));
}

QTEST_MAIN(ReconnectE2ETest)
#include "reconnect_e2e_test.moc"
