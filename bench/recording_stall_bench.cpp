// How long the window goes without answering while it records: the main window
// (offscreen) records from the instrument simulator on a pseudo-terminal at 50 readings/s
// and from the sound server for N seconds (default 20). Printed:
//
//  - the gaps between the starts of consecutive main-loop passes (longest, 99th
//    percentile, how many over 50 ms): how long a click or key could have waited;
//  - the lateness of a 10 ms timer (longest, 99th percentile): the same seen from the
//    event loop;
//  - the time each reading's record write took on the main thread (longest, 99th
//    percentile, how many over 5 ms);
//  - for each gap over 50 ms, where the time went (from the system's scheduler figures
//    of the window's thread): running, waiting for a processor (other programs had the
//    machine's cores), or asleep (waiting for the disk, a lock or an event).
//
// The program's folder lies on the disk of the current folder (not in /tmp, which may
// be held in memory), or in --dir PATH. --disk-load keeps another thread writing a large
// file in the same folder meanwhile (without syncing it), as a build or a copy on the
// same disk does: a sync of the data file then waits for the disk.
//
// Run on the test script's private PulseAudio server:
//   tests/platform/with_pulse.sh build/bin/recording_stall_bench [--seconds N] [--dir PATH] [--disk-load]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "support/LoopDriver.h"
#include "BenchLink.h"
#include "BenchSupport.h"
#include "link/StreamReader.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/QtCommControl.h"
#include "platform/SoundControl.h"
#include "recording/SessionRecorder.h"
#include "settings/SessionFile.h"
#include "shell/frmMain.h"
#include "support/WindowParts.h"

using namespace kv;
using kvbench::Percentile;

namespace {

// Writes a large file in `folder` as fast as the disk takes it, from its own thread.
class DiskLoad {
public:
    void start(const QString& folder)
    {
        path_ = QDir(folder).filePath("disk-load.bin");
        run_ = true;
        thread_ = std::thread([this] {
            QFile f(path_);
            if (!f.open(QIODevice::WriteOnly))
                return;
            const QByteArray block(1 << 20, 'x');
            while (run_) {
                f.write(block);
                if (f.size() > (qint64(512) << 20))
                    f.resize(0), f.seek(0);
            }
        });
    }
    void stop()
    {
        run_ = false;
        if (thread_.joinable())
            thread_.join();
        if (!path_.isEmpty())
            QFile::remove(path_);
    }

private:
    QString path_;
    std::atomic<bool> run_{false};
    std::thread thread_;
};

// The scheduler's figures of the calling thread: ns run, ns waited for a processor.
struct Sched {
    double runMs = 0, waitMs = 0;
};
Sched ReadSched()
{
    Sched s;
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> v = f.readAll().trimmed().split(' ');
        if (v.size() >= 2) {
            s.runMs = v[0].toDouble() / 1e6;
            s.waitMs = v[1].toDouble() / 1e6;
        }
    }
    return s;
}

void Report(const char* what, const std::vector<double>& ms, double over)
{
    size_t n = 0;
    for (double v : ms)
        n += v > over ? 1 : 0;
    std::printf("  %-34s longest %7.1f ms   p99 %6.1f ms   median %5.1f ms   over %g ms: %zu of %zu\n", what,
                Percentile(ms, 1.0), Percentile(ms, 0.99), Percentile(ms, 0.5), over, n, ms.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    double seconds = 20;
    QString where = QDir::currentPath();
    bool load = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--seconds" && i + 1 < argc)
            seconds = QByteArray(argv[++i]).toDouble();
        else if (a == "--dir" && i + 1 < argc)
            where = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--disk-load")
            load = true;
    }
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        std::fprintf(stderr, "(no PULSE_SERVER: run under tests/platform/with_pulse.sh for the figures of record)\n");

    QTemporaryDir dir(QDir(where).filePath("kv-stall-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(where));
        return 1;
    }
    const QString link = dir.filePath("kv-link");
    QProcess sim;
    if (!kvbench::StartSimulator(sim, {"--link", link, "--start-streaming", "--scenario", "ramp", "--value", "1000",
                                       "--rate", "50"})) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    kvbench::PrepareRunFolder(dir.path(), link, true);

    SystemClock clock;
    ScriptedDialogs dialogs;
    QtCommControl comm(dir.path());
    {
        frmMain w(Services{clock, dialogs, comm, dir.path()});
        w.resize(1000, 700);
        w.show();
        kvtest::Load(w);
        w.Prepare_Loop();
        if (w.State().Comm_Port != 1) {
            std::fprintf(stderr, "the instrument was not found\n");
            return 1;
        }
        // Each record write, timed where it runs.
        std::vector<double> writeMs;
        auto write = kvtest::WindowPeer::reader(w)->writeRecord;
        kvtest::WindowPeer::reader(w)->writeRecord = [&](int32_t reading, double arrivedAt) {
            QElapsedTimer wt;
            wt.start();
            write(reading, arrivedAt);
            writeMs.push_back(wt.nsecsElapsed() / 1e6);
        };
        std::vector<double> timerLate;
        QElapsedTimer since;
        QTimer tick;
        tick.setInterval(10);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            timerLate.push_back(std::max<double>(0, since.nsecsElapsed() / 1e6 - 10));
            since.restart();
        });

        const double settle = clock.monotonic() + 1.0;
        while (clock.monotonic() < settle)
            kvtest::Pass(w);
        DiskLoad disk;
        if (load)
            disk.start(dir.path());
        kvtest::Child<kv::SoundControl>(w, "MMControl1")->pressRecord();
        if (!w.State().Recording()) {
            std::fprintf(stderr, "the recording did not start\n");
            return 1;
        }
        std::vector<double> passGap;
        std::vector<QString> longGaps;
        Sched sched = ReadSched();
        since.start();
        tick.start();
        QElapsedTimer pass;
        pass.start();
        const double end = clock.monotonic() + seconds;
        while (clock.monotonic() < end) {
            kvtest::Pass(w);
            const double gap = pass.nsecsElapsed() / 1e6;
            pass.restart();
            passGap.push_back(gap);
            const Sched now = ReadSched();
            if (gap > 50) {
                const double run = now.runMs - sched.runMs, wait = now.waitMs - sched.waitMs;
                longGaps.push_back(QString::asprintf("    gap of %.1f ms: running %.1f ms, waiting for a processor %.1f ms, "
                                              "asleep %.1f ms", gap, run, wait, std::max(0.0, gap - run - wait)));
            }
            sched = now;
        }
        tick.stop();
        const int32_t records = w.State().Record_Count - 1;
        kvtest::Child<kv::SoundControl>(w, "MMControl1")->pressStop();
        disk.stop();
        w.Close_Files();

        std::printf("recording %.0f s at 50 readings/s in %s%s: %d records\n", seconds, qPrintable(where),
                    load ? ", another thread writing to the same disk" : "", records);
        Report("gap between main-loop passes", passGap, 50);
        Report("lateness of a 10 ms timer", timerLate, 50);
        Report("record write on the main thread", writeMs, 5);
        for (const QString& l : longGaps)
            std::printf("%s\n", qPrintable(l));
    }
    sim.terminate();
    sim.waitForFinished(3000);
    return 0;
}
