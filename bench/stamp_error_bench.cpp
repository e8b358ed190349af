// Stamping error of a recording: how far a reading's record stamp lies from the sound
// position at which its frame arrived, with and without a modal dialog open.
//
// The main window (offscreen) records from the instrument simulator on a pseudo-terminal
// (50 readings/s) and from the monitor of the sound server's null sink. The simulator
// writes, for every frame, the system's monotonic time at which its carriage return went
// out; the benchmark plays a short click into the null sink about once a second and
// notes the monotonic time of each. Three figures follow:
//
//  A  stamp error: record stamp minus the program's sound position at the instant its
//     frame's carriage return was written (every record; the position is mapped to the
//     monotonic clock by sampling it during the run).
//  B  sound-path offset: where a click lies in the recorded WAV minus the program's sound
//     position at the instant the click was written to the sound server. It includes
//     the click player's own output latency, so it is an upper bound of what the program
//     adds.
//  C  stamp against the sound (the stamping error): for each click, the stamp a frame
//     arriving at the click's instant gets (the nearest frame's stamp moved by the time
//     between them) minus the click's position in the WAV. C = A - B around each click.
//
// Run on the test script's private PulseAudio server:
//   tests/platform/with_pulse.sh build/bin/stamp_error_bench [--seconds N]   (default 20)
// The modal run holds a real message box open for the middle half of the recording.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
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
#include "platform/WavFile.h"
#include "recording/DataFile.h"
#include "settings/SessionFile.h"
#include "shell/frmMain.h"
#include "support/WindowParts.h"

using namespace kv;
using kvbench::Percentile;

namespace {

constexpr int kClickRate = 22050;

long long MonoNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Plays a 1 ms click into the null sink about once a second from its own thread,
// noting the monotonic time of each write.
class Clicker {
public:
    bool start()
    {
        pipe_ = popen("pacat --playback --device=kvnull --format=s16le --rate=22050 --channels=1 "
                      "--latency-msec=5 --raw",
                      "w");
        if (!pipe_)
            return false;
        run_ = true;
        thread_ = std::thread([this] { loop(); });
        return true;
    }
    void stop()
    {
        run_ = false;
        if (thread_.joinable())
            thread_.join();
        if (pipe_)
            pclose(pipe_);
        pipe_ = nullptr;
    }
    std::vector<long long> times;

private:
    void loop()
    {
        // 20 ms per write: a 1 ms pulse, then silence.
        std::vector<int16_t> chunk(kClickRate / 50, 0);
        for (int i = 0; i < kClickRate / 1000; ++i)
            chunk[size_t(i)] = 20000;
        unsigned seed = 12345;
        while (run_) {
            // About a second apart, at instants unrelated to the frames.
            seed = seed * 1103515245u + 12345u;
            const int ms = 950 + int((seed >> 16) % 100);
            for (int t = 0; t < ms && run_; t += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!run_)
                break;
            const long long at = MonoNs();
            fwrite(chunk.data(), sizeof(int16_t), chunk.size(), pipe_);
            fflush(pipe_);
            times.push_back(at);
        }
    }
    FILE* pipe_ = nullptr;
    std::thread thread_;
    std::atomic<bool> run_{false};
};

struct Stats {
    double median = 0, p95 = 0, worst = 0;  // of absolute values
    double signedMedian = 0;
    size_t n = 0;
};

Stats Of(const std::vector<double>& v)
{
    Stats s;
    s.n = v.size();
    std::vector<double> a;
    for (double x : v)
        a.push_back(std::abs(x));
    s.median = Percentile(a, 0.5);
    s.p95 = Percentile(a, 0.95);
    s.worst = Percentile(a, 1.0);
    s.signedMedian = Percentile(v, 0.5);
    return s;
}

void Print(const char* what, const Stats& s)
{
    std::printf("  %-44s n=%5zu  median %6.2f ms  p95 %6.2f ms  worst %7.2f ms  (signed median %+.2f ms)\n", what,
                s.n, s.median, s.p95, s.worst, s.signedMedian);
}

bool RunOnce(bool modal, double seconds)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("kv-link");
    const QString sentLog = dir.filePath("sent.log");
    QProcess sim;
    if (!kvbench::StartSimulator(sim, {"--link", link, "--sent-log", sentLog, "--sent-times", "--start-streaming",
                                       "--scenario", "ramp", "--value", "1000", "--rate", "50"}))
        return false;
    kvbench::PrepareRunFolder(dir.path(), link, true);

    SystemClock clock;
    ScriptedDialogs dialogs;
    QtCommControl comm(dir.path());
    frmMain w(Services{clock, dialogs, comm, dir.path()});
    w.resize(1000, 700);
    w.show();
    kvtest::Load(w);
    w.Prepare_Loop();
    if (w.State().Comm_Port != 1) {
        std::fprintf(stderr, "the instrument was not found\n");
        return false;
    }
    SoundControl* mm = kvtest::Child<kv::SoundControl>(w, "MMControl1");
    // Time spent writing each record (it runs in the arrival path: a write held up by a
    // busy disk delays the stamping of the frames behind it).
    std::vector<double> writeMs;
    if (kvtest::WindowPeer::reader(w)) {
        auto write = kvtest::WindowPeer::reader(w)->writeRecord;
        kvtest::WindowPeer::reader(w)->writeRecord = [&writeMs, write](int32_t reading, double arrivedAt) {
            const long long from = MonoNs();
            write(reading, arrivedAt);
            writeMs.push_back((MonoNs() - from) / 1e6);
        };
    }
    // (monotonic ns, sound position ms) pairs, to place the position on the monotonic clock.
    std::vector<std::pair<long long, int>> samples;
    auto loop = [&](double secs) {
        const double end = clock.monotonic() + secs;
        while (clock.monotonic() < end) {
            kvtest::Pass(w);
            if (w.State().Recording())
                samples.emplace_back(MonoNs(), mm->position());
        }
    };
    loop(1.0);

    Clicker clicker;
    if (!clicker.start()) {
        std::fprintf(stderr, "pacat could not be started\n");
        return false;
    }
    mm->pressRecord();
    if (!w.State().Recording()) {
        clicker.stop();
        std::fprintf(stderr, "the recording did not start\n");
        return false;
    }
    long long dialogFrom = 0, dialogTo = 0;
    if (modal) {
        loop(seconds / 4);
        // A real message box with its own event loop, closed by a timer.
        QTimer closer;
        closer.setSingleShot(true);
        closer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        closer.start(int(seconds * 500));
        QtDialogs qt;
        Dialogs& d = qt;
        dialogFrom = MonoNs();
        d.message(QStringLiteral("Held open during the recording"), MsgButtons::OK, MsgIcon::Information,
                  QStringLiteral("Kelvane 3"));
        dialogTo = MonoNs();
        loop(seconds / 4);
    } else {
        loop(seconds);
    }
    mm->pressStop();
    clicker.stop();
    loop(0.3);
    sim.terminate();
    sim.waitForFinished(5000);

    // The program's sound position on the monotonic clock: T0 is when it read 0 (the
    // position counts whole milliseconds, so a reading p stands for p + 0.5 on average).
    std::vector<double> t0s;
    for (const auto& [ns, p] : samples)
        t0s.push_back(double(ns) - (p + 0.5) * 1e6);
    const double t0 = Percentile(t0s, 0.5);
    auto positionAt = [t0](long long ns) { return (double(ns) - t0) / 1e6; };

    // Frames sent: value -> write time.
    std::map<int, long long> sentAt;
    {
        QFile f(sentLog);
        f.open(QIODevice::ReadOnly);
        for (const QByteArray& l : f.readAll().split('\n')) {
            const QList<QByteArray> parts = l.split(' ');
            if (parts.size() == 2)
                sentAt[parts[0].toInt()] = parts[1].toLongLong();
        }
    }
    // Records.
    std::vector<DataRecord> recs;
    {
        QFile f(w.State().Tmp_File);
        f.open(QIODevice::ReadOnly);
        const QByteArray b = f.readAll();
        for (int at = kRecordLength; at + kRecordLength <= b.size(); at += kRecordLength)
            recs.push_back(DecodeRecord(b.constData() + at));
    }
    std::vector<double> errA, errADialog;
    std::vector<std::pair<double, int>> lateA;  // (error, record number) beyond 20 ms
    std::vector<std::pair<long long, double>> frameStamp;  // (written ns, stamp ms)
    for (const DataRecord& r : recs) {
        const auto it = sentAt.find(r.Rec_Reading);
        if (it == sentAt.end())
            continue;
        const double e = r.Rec_Time - positionAt(it->second);
        errA.push_back(e);
        if (std::abs(e) > 20)
            lateA.emplace_back(e, int(errA.size()) + 1);
        if (modal && it->second >= dialogFrom && it->second <= dialogTo)
            errADialog.push_back(e);
        frameStamp.emplace_back(it->second, r.Rec_Time);
    }

    // Clicks in the recorded sound: onsets after at least 200 ms of quiet.
    std::vector<double> clickMs;
    {
        const QString wavPath = dir.filePath("tmp_record.wav");
        WavInfo info;
        QString err;
        QFile f(wavPath);
        if (!readWavFile(wavPath, info, err) || !f.open(QIODevice::ReadOnly) || info.format.bitsPerSample != 16) {
            std::fprintf(stderr, "recorded sound unreadable: %s\n", qPrintable(err));
            return false;
        }
        f.seek(info.dataOffset);
        const QByteArray b = f.read(info.dataSize);
        const int ch = info.format.channels;
        const auto* s = reinterpret_cast<const int16_t*>(b.constData());
        const qint64 frames = b.size() / (2 * ch);
        qint64 quietSince = 0;
        for (qint64 i = 0; i < frames; ++i) {
            if (std::abs(int(s[i * ch])) > 4000) {
                if (i - quietSince > info.format.sampleRate / 5)
                    clickMs.push_back(i * 1000.0 / info.format.sampleRate);
                quietSince = i;
            }
        }
    }
    // Each click written is matched with the onset nearest to where it is expected
    // (the median offset of all pairings of written and found clicks in order).
    std::vector<double> errB, errC, errCDialog;
    size_t next = 0;
    for (long long ns : clicker.times) {
        const double expected = positionAt(ns);
        while (next < clickMs.size() && clickMs[next] < expected - 150)
            ++next;
        if (next >= clickMs.size() || clickMs[next] > expected + 150)
            continue;
        const double wavMs = clickMs[next++];
        errB.push_back(wavMs - expected);
        // The stamp a frame arriving at this instant gets, from the nearest frame.
        const auto nearest = std::min_element(frameStamp.begin(), frameStamp.end(), [ns](const auto& a, const auto& b) {
            return std::llabs(a.first - ns) < std::llabs(b.first - ns);
        });
        if (nearest == frameStamp.end() || std::llabs(nearest->first - ns) > 20000000LL)
            continue;
        const double stampThen = nearest->second + (double(ns) - double(nearest->first)) / 1e6;
        errC.push_back(stampThen - wavMs);
        if (modal && ns >= dialogFrom && ns <= dialogTo)
            errCDialog.push_back(stampThen - wavMs);
    }

    std::printf("%s: %zu records, %zu frames sent with times, %zu clicks played, %zu found in the sound\n",
                modal ? "With a modal message box open for the middle half" : "No dialog", recs.size(),
                sentAt.size(), clicker.times.size(), clickMs.size());
    Print("A stamp - position at arrival (all records)", Of(errA));
    if (modal)
        Print("A ... records that arrived while it was open", Of(errADialog));
    if (!lateA.empty()) {
        std::printf("  records off by more than 20 ms (record: ms):");
        for (size_t i = 0; i < lateA.size() && i < 12; ++i)
            std::printf(" %d: %+.0f", lateA[i].second, lateA[i].first);
        std::printf("%s\n", lateA.size() > 12 ? " ..." : "");
    }
    {
        const Stats ws = Of(writeMs);
        std::printf("  writing a record: median %.3f ms, p95 %.3f ms, longest %.2f ms (%zu writes)\n", ws.median,
                    ws.p95, ws.worst, ws.n);
    }
    Print("B click in WAV - position when played", Of(errB));
    Print("C stamp - click position (stamping error)", Of(errC));
    if (modal)
        Print("C ... clicks while it was open", Of(errCDialog));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("PULSE_SERVER").isEmpty()) {
        std::fprintf(stderr, "run on the private sound server: tests/platform/with_pulse.sh %s\n", argv[0]);
        return 2;
    }
    // The program records what is played into the null sink. Qt Multimedia lists no
    // monitor of a sink as an input, and here marks none of the inputs as the default
    // (it takes the first listed), so the sink's monitor is offered as an input of its
    // own and the server's sine source is removed: the one input left carries the clicks.
    // This is done on the private server only, before the application looks at devices.
    if (std::system("pactl load-module module-remap-source master=kvnull.monitor source_name=kvclicks >/dev/null"
                    " && pactl unload-module module-sine-source && pactl set-default-source kvclicks") != 0) {
        std::fprintf(stderr, "pactl failed\n");
        return 1;
    }
    QApplication app(argc, argv);
    double seconds = 20;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--seconds")
            seconds = QByteArray(argv[i + 1]).toDouble();
    std::printf("Stamping error, %.0f s recordings at 50 readings/s (negative: stamp earlier)\n", seconds);
    bool ok = RunOnce(false, seconds);
    ok = RunOnce(true, seconds) && ok;
    return ok ? 0 : 1;
}
