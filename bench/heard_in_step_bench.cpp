// Meter against heard sound, end to end: a pair whose sound has a click at the stamp of
// every 12th record plays through the program's sound control and playback feeder on
// the sound server's default output, while a recording stream of the bench's own takes
// in that output's monitor with the server's timing. Each click's onset in the monitor
// is placed on the sink's play clock (the time the server says the sample is heard),
// and set against the moment the feeder handed the click's record to the meter.
//
// Printed for each way of taking the position, in runs that alternate:
//   before: the sound output's own position (KV_PULSE_CLOCK=0), records handed on when
//           the sound reaches their stamp;
//   after:  the sound server's clock, records handed on the display's delay early.
// "handed - heard" is the moment of the hand-over; "meter - heard" adds the display's
// delay (the surface's refresh and one 60 Hz frame, SessionPlayer::kDisplayLeadMs), the
// moment the needle shows the reading.
//
// Run it on a sound server with a null sink as default output, e.g.
//   tests/platform/with_pulse.sh build/bin/heard_in_step_bench [seconds] [runs]

#include <pulse/pulseaudio.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/PulseClock.h"
#include "platform/SoundControl.h"
#include "platform/WavFile.h"
#include "recording/DataFile.h"
#include "recording/SessionPlayer.h"
#include "recording/SessionRecorder.h"
#include "state/SessionState.h"

using namespace kv;

namespace {

constexpr int kClickEvery = 12;        // a click at every 12th record's stamp
constexpr int kClickLevel = 24000;     // the click: 1 ms at +level, 1 ms at -level
constexpr double kOnsetShare = 0.35;   // an onset is the first sample past this share of it

// Record i's stamp: one per 20 ms, moved by 0..10 ms so the stamps fall anywhere in the
// output's transfers.
int Stamp(int i) { return 20 * i + (i * 7) % 11; }

// The default output's monitor, taken in by a recording stream of the bench's own.
class Monitor {
public:
    bool start()
    {
        loop_ = pa_threaded_mainloop_new();
        ctx_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "heard_in_step_bench monitor");
        pa_context_set_state_callback(ctx_, [](pa_context*, void* m) {
            pa_threaded_mainloop_signal(static_cast<Monitor*>(m)->loop_, 0);
        }, this);
        if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        pa_threaded_mainloop_lock(loop_);
        pa_threaded_mainloop_start(loop_);
        for (;;) {
            const pa_context_state_t s = pa_context_get_state(ctx_);
            if (s == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(s)) {
                pa_threaded_mainloop_unlock(loop_);
                return false;
            }
            pa_threaded_mainloop_wait(loop_);
        }
        pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, 44100, 2};
        stream_ = pa_stream_new(ctx_, "monitor", &sampleFormat, nullptr);
        pa_stream_set_read_callback(stream_, [](pa_stream*, size_t, void* m) {
            static_cast<Monitor*>(m)->onRead();
        }, this);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = uint32_t(pa_usec_to_bytes(5000, &sampleFormat));
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                             | PA_STREAM_ADJUST_LATENCY | PA_STREAM_FIX_RATE
                                             | PA_STREAM_FIX_CHANNELS);
        const bool ok = pa_stream_connect_record(stream_, "@DEFAULT_MONITOR@", &attr, flags) == 0;
        // The server's timing, asked for every 10 ms and placed at the middle of each
        // question on the monotonic clock.
        tick_ = pa_context_rttime_new(ctx_, pa_rtclock_now() + 10000, [](pa_mainloop_api*, pa_time_event* e,
                                                                          const struct timeval*, void* m) {
            static_cast<Monitor*>(m)->askTiming(e);
        }, this);
        pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    void stop()
    {
        pa_threaded_mainloop_lock(loop_);
        pa_threaded_mainloop_get_api(loop_)->time_free(tick_);
        if (stream_) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        pa_context_disconnect(ctx_);
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_context_unref(ctx_);
        pa_threaded_mainloop_free(loop_);
    }

    // Onsets of clicks (µs on the monotonic clock, when they are heard on the sink).
    std::vector<double> onsets(double* spreadUs)
    {
        std::lock_guard<std::mutex> g(lock_);
        // The sink's play clock against the monotonic clock: the stream's time (what is
        // heard) at each arrival; its median offset places every sample.
        std::vector<double> off = timed_;
        std::vector<double> interpolated = offsets_;
        std::sort(off.begin(), off.end());
        std::sort(interpolated.begin(), interpolated.end());
        std::vector<double> out;
        if (off.empty() || interpolated.empty())
            return out;
        const double offset = off[off.size() / 2];
        spreadUs[0] = off[size_t(off.size() * 0.95)] - off[size_t(off.size() * 0.05)];
        spreadUs[1] = interpolated[interpolated.size() / 2] - offset;
        const int threshold = int(kClickLevel * kOnsetShare);
        size_t quietUntil = 0;
        for (size_t i = 0; i < samples_.size(); ++i) {
            if (i < quietUntil || std::abs(int(samples_[i])) < threshold)
                continue;
            out.push_back(double(i) * 1e6 / rate_ + offset);
            quietUntil = i + size_t(rate_ / 10);  // one click per 100 ms at most
        }
        return out;
    }

    void clear()
    {
        std::lock_guard<std::mutex> g(lock_);
        offsets_.clear();
        timed_.clear();
    }

private:
    void askTiming(pa_time_event* e)
    {
        pa_context_rttime_restart(ctx_, e, pa_rtclock_now() + 10000);
        if (asking_ || pa_stream_get_state(stream_) != PA_STREAM_READY)
            return;
        askNs_ = MonotonicNs();
        pa_operation* op = pa_stream_update_timing_info(stream_, [](pa_stream*, int ok, void* m) {
            static_cast<Monitor*>(m)->onTiming(ok);
        }, this);
        if (op) {
            asking_ = true;
            pa_operation_unref(op);
        }
    }

    void onTiming(int ok)
    {
        asking_ = false;
        const qint64 now = MonotonicNs();
        const pa_timing_info* i = pa_stream_get_timing_info(stream_);
        if (!ok || !i || i->write_index_corrupt || now - askNs_ > 2000000)
            return;
        // What the sink plays at that moment: the last byte the server took in, less the
        // sink's latency (the monitor's own latency added).
        const double heard = double(pa_bytes_to_usec(uint64_t(i->write_index), pa_stream_get_sample_spec(stream_)))
                             + double(i->source_usec) - double(i->sink_usec);
        std::lock_guard<std::mutex> g(lock_);
        timed_.push_back(double(askNs_ + (now - askNs_) / 2) / 1000.0 - heard);
    }

    void onRead()
    {
        const void* data = nullptr;
        size_t n = 0;
        while (pa_stream_readable_size(stream_) > 0) {
            if (pa_stream_peek(stream_, &data, &n) < 0 || n == 0)
                break;
            const pa_sample_spec* sampleFormat = pa_stream_get_sample_spec(stream_);
            std::lock_guard<std::mutex> g(lock_);
            rate_ = int(sampleFormat->rate);
            const size_t frameBytes = pa_frame_size(sampleFormat);
            const size_t frames = n / frameBytes;
            if (data) {
                const auto* p = static_cast<const int16_t*>(data);
                for (size_t f = 0; f < frames; ++f)
                    samples_.push_back(p[f * sampleFormat->channels]);
            } else {
                samples_.insert(samples_.end(), frames, 0);  // a hole: silence
            }
            pa_stream_drop(stream_);
        }
        pa_usec_t t = 0;
        if (pa_stream_get_time(stream_, &t) == 0) {
            std::lock_guard<std::mutex> g(lock_);
            offsets_.push_back(double(MonotonicNs()) / 1000.0 - double(t));
        }
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* ctx_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_time_event* tick_ = nullptr;
    bool asking_ = false;
    qint64 askNs_ = 0;
    std::vector<double> timed_;
    std::mutex lock_;
    std::vector<int16_t> samples_;
    std::vector<double> offsets_;
    int rate_ = 44100;
};

struct Figures {
    std::vector<double> handed, meter;  // ms, against heard
    int clicks = 0, heard = 0, skipped = 0;
    double refSpreadUs = 0;
    double refInterpolatedUs = 0;
};

double Pct(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void Print(const char* name, const Figures& f)
{
    auto line = [](const char* what, const std::vector<double>& v) {
        std::printf("    %-15s median %+6.1f  p5 %+6.1f  p95 %+6.1f  range %+6.1f .. %+6.1f ms  (|x| p95 %.1f)\n",
                    what, Pct(v, 0.5), Pct(v, 0.05), Pct(v, 0.95), Pct(v, 0.0), Pct(v, 1.0), [&] {
                        std::vector<double> a;
                        for (double x : v)
                            a.push_back(std::fabs(x - Pct(v, 0.5)));
                        return Pct(a, 0.95);
                    }());
    };
    std::printf("  %s: %d clicks, %d heard and matched, %d records skipped by catch-up\n", name, f.clicks,
                f.heard, f.skipped);
    line("handed - heard", f.handed);
    line("meter - heard", f.meter);
}

void WaitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One playback of the pair from the start to the end.
void Run(const QString& dir, bool serverClock, Figures& out)
{
    qputenv("KV_PULSE_CLOCK", serverClock ? "1" : "0");
    SessionState s;
    SystemClock clock;
    ScriptedDialogs dialogs;
    SoundControl mm(nullptr, true);
    QLabel loaded, wavTime;
    QPushButton saveAs;
    QCheckBox repeat;
    QProgressBar progress;
    QSlider slider;
    bool warning = false;
    RecordingView v{&mm, &loaded, &wavTime, &saveAs, &repeat, &progress, &slider, {},
                    [&](bool on) { warning = on; }, [&] { return warning; }};
    SessionRecorder rec(s, clock, dialogs, v);
    SessionPlayer player(s, clock, dialogs, v, rec);
    player.Display_Lead_Ms = serverClock ? SessionPlayer::kDisplayLeadMs : 0;
    QObject::connect(&mm, &SoundControl::PlayClick, [&](bool&) { player.Play_Pressed(); });
    QObject::connect(&mm, &SoundControl::PlayCompleted, [&](int e) { player.Playback_Started(e); });
    QObject::connect(&mm, &SoundControl::StatusUpdate, [&] { player.Status_Update(); });

    std::map<int32_t, double> handedUs;  // record number -> monotonic µs of the hand-over
    player.fed = [&](int32_t n, const DataRecord&, int32_t) { handedUs[n] = double(MonotonicNs()) / 1000.0; };
    dialogs.fileAnswers.push_back(QDir(dir).filePath("bench.kvd"));
    player.cmdLoadKVFile_Click();
    const int records = int(QFileInfo(QDir(dir).filePath("bench.kvd")).size() / kRecordLength) - 1;

    Monitor monitor;
    if (!monitor.start()) {
        std::printf("no sound server to take the monitor from: run under tests/platform/with_pulse.sh\n");
        std::exit(1);
    }
    QElapsedTimer wall;
    WaitMs(400);  // the monitor's stream settles first
    player.recordDue = [&] {
        if (s.Playback_Mode())
            player.Playback_Reading();
    };
    QTimer watch;
    const qint64 limitMs = Stamp(records) + 5000;
    watch.start(20);
    wall.start();
    mm.pressPlay();
    if (!mm.onDevice()) {
        std::printf("no sound output: run under tests/platform/with_pulse.sh\n");
        std::exit(1);
    }
    QEventLoop playing;
    QObject::connect(&watch, &QTimer::timeout, &playing, [&] {
        if ((!s.Playback_Mode() && mm.mode() != SoundControl::ModePlaying) || wall.elapsed() > limitMs)
            playing.quit();
    });
    playing.exec();
    watch.stop();
    WaitMs(600);  // the last of the sound reaches the monitor
    double spread[2] = {0, 0};
    const std::vector<double> onsets = monitor.onsets(spread);
    monitor.stop();
    out.refSpreadUs = std::max(out.refSpreadUs, spread[0]);
    if (std::fabs(spread[1]) > std::fabs(out.refInterpolatedUs))
        out.refInterpolatedUs = spread[1];

    // Click k is at record 2 + kClickEvery * k + 5's stamp; the first onset places the
    // rest (each looked for within 20 ms of where the stamps put it).
    std::vector<int> clickRecords;
    for (int i = 5; i < records; i += kClickEvery)
        clickRecords.push_back(i);
    out.clicks += int(clickRecords.size());
    if (onsets.empty())
        return;
    const double firstUs = onsets.front() - Stamp(clickRecords.front()) * 1000.0;
    for (int i : clickRecords) {
        const double expect = firstUs + Stamp(i) * 1000.0;
        auto it = std::min_element(onsets.begin(), onsets.end(),
                                   [&](double a, double b) { return std::fabs(a - expect) < std::fabs(b - expect); });
        if (std::fabs(*it - expect) > 20000)
            continue;
        const auto h = handedUs.find(i + 2);
        if (h == handedUs.end()) {
            ++out.skipped;
            continue;
        }
        ++out.heard;
        const double handed = (h->second - *it) / 1000.0;
        out.handed.push_back(handed);
        out.meter.push_back(handed + SessionPlayer::kDisplayLeadMs);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 20;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QTemporaryDir dir;
    WavFormat f;  // the template's format: 22050 Hz, mono, 16 bits
    const int n = int(f.sampleRate) * seconds;
    QByteArray pcm(n * 2, '\0');
    auto* samples = reinterpret_cast<int16_t*>(pcm.data());
    DataFile df;
    df.openReadWrite(QDir(dir.path()).filePath("bench.kvd"));
    for (int i = 0; Stamp(i) < seconds * 1000 - 100; ++i) {
        df.writeRecord(i + 2, {30000 + (i % kClickEvery == 5 ? 2000 : 0), Stamp(i), kRecordType});
        if (i % kClickEvery != 5)
            continue;
        const qint64 at = std::llround(Stamp(i) * double(f.sampleRate) / 1000.0);
        const int ms = int(f.sampleRate) / 1000;
        for (int k = 0; k < 2 * ms && at + k < n; ++k)
            samples[at + k] = int16_t(k < ms ? kClickLevel : -kClickLevel);
    }
    df.close();
    QString err;
    if (!writeWavFile(QDir(dir.path()).filePath("bench.wav"), f, pcm, err)) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    std::printf("Meter against heard sound over %d runs of a %d s pair (a click every %d records, ~%d ms)\n",
                runs, seconds, kClickEvery, kClickEvery * 20);
    std::printf("display delay added for the meter: %d ms\n", SessionPlayer::kDisplayLeadMs);
    Figures before, after;
    for (int r = 0; r < runs; ++r) {
        Run(dir.path(), false, before);
        Run(dir.path(), true, after);
    }
    std::printf("sink play clock from the monitor stream's timing: spread p5..p95 of its offset at most %.2f ms;\n"
                "  libpulse's interpolated stream time differs from it by at most %+.2f ms (median)\n",
                std::max(before.refSpreadUs, after.refSpreadUs) / 1000.0,
                (std::fabs(before.refInterpolatedUs) > std::fabs(after.refInterpolatedUs) ? before.refInterpolatedUs
                                                                                          : after.refInterpolatedUs)
                    / 1000.0);
    Print("before (sound output's position, no display lead)", before);
    Print("after (server clock, handed on the display's delay early)", after);
    return 0;
}
