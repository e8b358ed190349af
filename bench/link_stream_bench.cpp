// Streaming figures of the instrument link: the main window (offscreen) finds the
// instrument simulator on a pseudo-terminal, then runs its main loop while the
// simulator streams. Prints frames decoded against frames sent and the process's CPU
// share, at 50 readings/s and at the line's limit (9600 baud, back-to-back frames),
// and the CPU share of the idle loop in demo mode for comparison.
//
//   link_stream_bench [--seconds N] [--only RATE]   (default 30 s per streaming run)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "support/LoopDriver.h"
#include "BenchLink.h"
#include "BenchSupport.h"
#include "link/InstrumentDetector.h"
#include "link/LinkReceiver.h"
#include "link/PortControl.h"
#include "link/StreamReader.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/Dialogs.h"
#include "platform/QtCommControl.h"
#include "settings/SessionFile.h"
#include "shell/frmMain.h"
#include "support/WindowParts.h"

using namespace kv;
using kvbench::CpuSeconds;

namespace {

// Counts every newline byte in the whole file, so a last line without one is not counted. It
// returns -1 when the file cannot be opened, and then "sent" and "lost" print negative or short.
int CountLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().count('\n');
}

// The two frame counts differ on purpose. decoded is the total at the end, after the drain.
// decodedInWindow covers only the timed span and gives the frames/s figure. passes counts loop
// passes, and lagCalls counts those that found more than one reading waiting.
struct Result {
    double seconds = 0, cpu = 0;
    long long decoded = 0, sent = 0, lagCalls = 0, passes = 0, decodedInWindow = 0;
};

// One run: start the simulator (rate 0 = no simulator, demo mode), start the window,
// loop for `seconds`, stop the stream, drain, and count.
// The link alone: port control, detection and the stream reader, no window.
bool RunCore(QtCommControl& comm, SystemClock& clock, int rate, double seconds, Result& r);

// With window false, the run hands the same comm control to RunCore without building a window. The
// simulator is then stopped and its sent log counted. The run returns false when the simulator
// cannot start, or when a streaming window did not settle on port 1.
bool Run(int rate, double seconds, Result& r, bool window = true)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("kv-link"));
    const QString sentLog = dir.filePath(QStringLiteral("sent.log"));
    QProcess sim;
    // A rate of 0 starts no simulator, so the window runs in demo mode and no sent count is taken.
    if (rate > 0 && !kvbench::StartSimulator(sim, {"--link", link, "--sent-log", sentLog, "--rate",
                                                   QString::number(rate), "--scenario", "drift"}))
        return false;
    kvbench::PrepareRunFolder(dir.path(), rate > 0 ? link : QString(), false);

    SystemClock clock;
    ScriptedDialogs dialogs;
    // Any message box the window raises is answered Cancel, so no dialog blocks the run.
    dialogs.messageAnswers = {MsgResult::Cancel};
    QtCommControl comm(dir.path());
    if (!window) {
        const bool ok = RunCore(comm, clock, rate, seconds, r);
        sim.terminate();
        sim.waitForFinished(5000);
        r.sent = CountLines(sentLog);
        return ok;
    }
    frmMain w(Services{clock, dialogs, comm, dir.path()});
    w.resize(1000, 700);
    w.show();
    kvtest::Load(w);
    // Load must have found the simulator on port 1. Otherwise the streaming figures would measure
    // something else, so the run is abandoned.
    if (rate > 0 && w.State().Comm_Port != 1)
        return false;
    w.Prepare_Loop();
    // The window's own loop: a pass runs whenever readings arrive.
    w.Start_Loop();
    // Each readingArrived signal is one pass. When more than one reading is still queued at that
    // moment, the window's loop has fallen behind and the pass counts as a lag call.
    QObject::connect(&kvtest::WindowPeer::reader(w)->receiver(), &LinkReceiver::readingArrived, &w, [&] {
        ++r.passes;
        if (kvtest::WindowPeer::reader(w)->receiver().queued() > 1)
            ++r.lagCalls;
    });

    // The baselines are taken after Load and loop start, so frames decoded during detection and
    // start-up CPU stay out of the per-second figures.
    const auto decoded0 = kvtest::WindowPeer::reader(w)->Frames_Decoded;
    const double cpu0 = CpuSeconds();
    const double t0 = clock.monotonic();
    kvtest::RunEventsUntil({}, seconds);
    r.cpu = CpuSeconds() - cpu0;
    r.seconds = clock.monotonic() - t0;
    r.decodedInWindow = static_cast<long long>(kvtest::WindowPeer::reader(w)->Frames_Decoded - decoded0);

    if (rate > 0) {
        // Stop the stream and take in what is still on its way.
        comm.output(QByteArrayLiteral("H\r"));
        kvtest::RunEventsUntil({}, 1.0);
        r.decoded = static_cast<long long>(kvtest::WindowPeer::reader(w)->Frames_Decoded);
        sim.terminate();
        sim.waitForFinished(5000);
        r.sent = CountLines(sentLog);
    }
    kvtest::WindowPeer::state(w).Quit_Flag = true;
    w.Com_Close();
    return true;
}

// The link objects are built over a fresh SessionState on port 1. Detection waits up to 30 s for
// Check_Version to answer and fails if no instrument is found. The loop is then driven by hand
// instead of by a window.
bool RunCore(QtCommControl& comm, SystemClock& clock, int rate, double seconds, Result& r)
{
    SessionState s;
    ScriptedDialogs dialogs;
    PortControl ports(s, comm, dialogs, PortControl::Menus{});
    InstrumentDetector detector(s, comm, clock, dialogs, ports, InstrumentDetector::Menus{});
    StreamReader reader(s, comm, clock, StreamReader::View{});
    s.First_Activate = false;
    s.DataLag_Threshold = 1;
    ports.Init_Ports();
    s.Port_Setting = s.Comm_Port = 1;
    bool answered = false, found = false;
    if (rate > 0) {
        // With rate 0 there is no simulator to detect, so the timed loop runs with nothing
        // streaming.
        detector.Check_Version([&](bool f, const QString&) {
            answered = true;
            found = f;
        });
        if (!kvtest::RunEventsUntil([&] { return answered; }, 30.0) || !found)
            return false;
    }
    const auto decoded0 = reader.Frames_Decoded;
    const double cpu0 = CpuSeconds();
    const double t0 = clock.monotonic();
    // Each pass processes pending events once and then calls Com_Input. A pass counts as a lag
    // call when the reader's own Passes exceeds 1.
    while (clock.monotonic() - t0 < seconds) {
        kvtest::RunEventsOnce(20);
        reader.Com_Input();
        ++r.passes;
        if (reader.Passes > 1)
            ++r.lagCalls;
    }
    r.cpu = CpuSeconds() - cpu0;
    r.seconds = clock.monotonic() - t0;
    r.decodedInWindow = static_cast<long long>(reader.Frames_Decoded - decoded0);
    comm.output(QByteArrayLiteral("H\r"));
    const double t1 = clock.monotonic();
    // This is the same drain as the window run: one more second of passes, not counted in passes
    // or lagCalls.
    while (clock.monotonic() - t1 < 1.0) {
        kvtest::RunEventsOnce(20);
        reader.Com_Input();
    }
    r.decoded = static_cast<long long>(reader.Frames_Decoded);
    ports.Com_Close();
    return true;
}

// The CPU share is cpu over wall seconds; for example, 1.5 s of CPU in 30 s prints 5.00%. Lost is
// sent minus decoded, so 1500 sent and 1497 decoded prints lost 3.
void Print(const char* name, const Result& r, bool streaming)
{
    std::printf("%-28s %6.1f s  CPU %5.2f%% of one core", name, r.seconds, 100.0 * r.cpu / r.seconds);
    if (streaming)
        std::printf("  sent %lld  decoded %lld  lost %lld  (~%.1f frames/s, calls with >1 frame: %lld of %lld)",
                    r.sent, r.decoded, r.sent - r.decoded, r.decodedInWindow / r.seconds, r.lagCalls, r.passes);
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    // Offscreen is used only when the caller has not chosen a platform, so a visible run stays
    // possible.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    double seconds = 30;
    int only = 0;
    // Only flag-value pairs are read. A flag given last has no value and is ignored, and an
    // unparsable --seconds value becomes 0.
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--seconds")
            seconds = QByteArray(argv[i + 1]).toDouble();
        else if (QByteArray(argv[i]) == "--only")
            only = QByteArray(argv[i + 1]).toInt();
    }
    // --only runs the window and the link alone at that one rate, with no idle run.
    if (only > 0) {
        Result r, c;
        if (!Run(only, seconds, r) || !Run(only, seconds, c, false))
            return 1;
        Print("window, stream", r, true);
        Print("link alone, stream", c, true);
        return 0;
    }

    Result idle, r50, rMax, c50, cMax;
    // The idle run is capped at 10 s. The rate of 100000 is the run printed as the line limit. The
    // runs stop at the first failure, and one message covers every cause.
    if (!Run(0, std::min(seconds, 10.0), idle) || !Run(50, seconds, r50) || !Run(100000, seconds, rMax)
            || !Run(50, seconds, c50, false) || !Run(100000, seconds, cMax, false)) {
        std::fprintf(stderr, "link_stream_bench: could not start the simulator or find it\n");
        return 1;
    }
    Print("window, idle (demo mode)", idle, false);
    Print("window, stream at 50/s", r50, true);
    Print("window, stream at line limit", rMax, true);
    Print("link alone, 50/s", c50, true);
    Print("link alone, line limit", cMax, true);
    return 0;
}
