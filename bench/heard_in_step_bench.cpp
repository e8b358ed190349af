// Meter against heard sound, end to end: a pair whose sound has a click at the stamp of
// every 12th record (over a quiet steady tone) plays through the program's sound control
// and playback feeder on the sound server's default output, while a recording stream of
// the bench's own takes in that output's monitor with the server's timing. Each click's
// onset in the monitor is placed on the sink's play clock by a sliding fit over the
// timing reports near it (so a report that is late, or a change of the sink's course,
// moves only the clicks near it), and set against the moment the feeder handed the
// click's record to the meter. A run whose monitor lost samples (a hole, or fewer
// samples than the server wrote) is rejected: its clicks cannot be placed.
//
// Printed over all runs: clicks matched of those in the sound, records that never
// reached the meter, gaps in the heard sound (the tone missing in the monitor for more
// than 2 ms), and "handed - heard" (the moment of the hand-over) and "meter - heard" (the
// end of the meter's paint that shows the record, plus one frame of the screen: the
// moment the needle shows the reading): median, p5, p95. The feeder's lead is measured
// as the window measures it, on a surface painted at every hand-over.
//
// Run it on a sound server with a null sink as default output, e.g.
//   tests/platform/with_pulse.sh build/bin/heard_in_step_bench [seconds] [runs] [stall ms]
// With a stall, the main thread is held busy that long every 3 s (the records due then
// must still reach the meter, and the sound must not stop).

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
#include <QScreen>
#include <QGuiApplication>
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
#include "platform/DrawSurface.h"
#include "platform/HeardClock.h"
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
constexpr int kToneLevel = 3000;       // the steady tone under the clicks (1 kHz)
constexpr int kSilentLevel = 400;      // the tone is missing where samples stay below this
constexpr double kFitWindowUs = 1.5e6; // timing reports this near a click place it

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

    struct Heard {
        std::vector<double> onsets;  // µs on the monotonic clock (NAN: no report near it)
        std::vector<double> gapsMs;  // stretches without the tone, longer than 2 ms
        long lostSamples = 0;        // holes, and samples the server wrote that never came
        int reports = 0;
    };

    // The clicks' onsets, each placed by the timing reports within kFitWindowUs of it:
    // the median of their offsets (monotonic time less the sink's play time of the
    // sample) at the click's sample.
    Heard heard(double fromUs, double toUs)
    {
        std::lock_guard<std::mutex> g(lock_);
        Heard out;
        out.lostSamples = holes_ + std::max<long>(0, lostByIndex_);
        out.reports = int(reports_.size());
        const int threshold = int(kClickLevel * kOnsetShare);
        size_t quietUntil = 0;
        std::vector<double> near;
        auto placeUs = [&](size_t i) {
            const double sampleUs = double(i) * 1e6 / rate_;
            near.clear();
            for (const Report& r : reports_)
                if (std::fabs(r.sampleUs - sampleUs) <= kFitWindowUs)
                    near.push_back(r.offsetUs);
            if (near.size() < 3)
                return double(NAN);
            std::nth_element(near.begin(), near.begin() + near.size() / 2, near.end());
            return sampleUs + near[near.size() / 2];
        };
        size_t silentFrom = 0;
        bool silent = false;
        for (size_t i = 0; i < samples_.size(); ++i) {
            const int a = std::abs(int(samples_[i]));
            // The tone: a gap is a stretch below the silent level (a sine at this rate
            // is that low for one sample at most, near its zero crossings).
            if (a < kSilentLevel && !silent) {
                silent = true;
                silentFrom = i;
            } else if (a >= kSilentLevel && silent) {
                silent = false;
                const double ms = double(i - silentFrom) * 1000.0 / rate_;
                const double at = placeUs(silentFrom);
                if (ms > 2.0 && at >= fromUs && at <= toUs)
                    out.gapsMs.push_back(ms);
            }
            if (i < quietUntil || a < threshold)
                continue;
            out.onsets.push_back(placeUs(i));
            quietUntil = i + size_t(rate_ / 10);  // one click per 100 ms at most
        }
        return out;
    }

private:
    struct Report {
        double sampleUs;  // the sample the report is about (its place in the monitor)
        double offsetUs;  // monotonic µs when it was heard, less its place
    };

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
        // The newest sample the server wrote into the monitor stream was taken from the
        // monitor source_usec before the report; the monitor has it as the sink renders
        // it, sink_usec before the sink plays it.
        const pa_sample_spec* sampleFormat = pa_stream_get_sample_spec(stream_);
        const double placeUs = double(pa_bytes_to_usec(uint64_t(i->write_index), sampleFormat));
        const double heardAt = double(askNs_ + (now - askNs_) / 2) / 1000.0 - double(i->source_usec)
                               + double(i->sink_usec);
        std::lock_guard<std::mutex> g(lock_);
        reports_.push_back({placeUs, heardAt - placeUs});
    }

    void onRead()
    {
        const void* data = nullptr;
        size_t n = 0;
        while (pa_stream_readable_size(stream_) > 0) {
            if (pa_stream_peek(stream_, &data, &n) < 0 || n == 0)
                break;
            const pa_sample_spec* sampleFormat = pa_stream_get_sample_spec(stream_);
            const pa_timing_info* ti = pa_stream_get_timing_info(stream_);
            std::lock_guard<std::mutex> g(lock_);
            rate_ = int(sampleFormat->rate);
            const size_t frameBytes = pa_frame_size(sampleFormat);
            const size_t frames = n / frameBytes;
            // Every sample the server wrote before this one must be here already.
            if (ti && !ti->read_index_corrupt && ti->read_index >= 0)
                lostByIndex_ = std::max<long>(lostByIndex_, long(ti->read_index / long(frameBytes)) - long(samples_.size()));
            if (data) {
                const auto* p = static_cast<const int16_t*>(data);
                for (size_t f = 0; f < frames; ++f)
                    samples_.push_back(p[f * sampleFormat->channels]);
            } else {
                holes_ += long(frames);
                samples_.insert(samples_.end(), frames, 0);  // a hole: silence
            }
            pa_stream_drop(stream_);
        }
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* ctx_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_time_event* tick_ = nullptr;
    bool asking_ = false;
    qint64 askNs_ = 0;
    std::mutex lock_;
    std::vector<Report> reports_;
    std::vector<int16_t> samples_;
    long holes_ = 0;
    long lostByIndex_ = 0;
    int rate_ = 44100;
};

struct Figures {
    std::vector<double> handed, meter;  // ms, against heard
    std::vector<double> gapsMs;
    std::vector<double> timerMs;  // position + lead - stamp at each hand-over
    int clicks = 0, matched = 0, clicksNotHanded = 0, unplaced = 0;
    int runs = 0, rejected = 0;
    long records = 0, neverReached = 0, outOfOrder = 0;
    int leadMs = SessionPlayer::kDisplayLeadMs;
};

double Pct(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void Print(const Figures& f)
{
    auto line = [](const char* what, const std::vector<double>& v) {
        std::printf("  %-15s median %+6.1f  p5 %+6.1f  p95 %+6.1f  range %+6.1f .. %+6.1f ms\n", what,
                    Pct(v, 0.5), Pct(v, 0.05), Pct(v, 0.95), Pct(v, 0.0), Pct(v, 1.0));
    };
    std::printf("runs: %d, of which %d rejected (the monitor lost samples)\n", f.runs, f.rejected);
    std::printf("clicks: %d in the sound of the runs kept, %d matched (%d not placed by a timing report, "
                "%d whose record never reached the meter)\n",
                f.clicks, f.matched, f.unplaced, f.clicksNotHanded);
    std::printf("records: %ld due, %ld never reached the meter, %ld out of order\n", f.records, f.neverReached,
                f.outOfOrder);
    int over20 = 0;
    for (double g : f.gapsMs)
        over20 += g > 20 ? 1 : 0;
    std::printf("gaps in the heard sound: %zu over 2 ms, %d over 20 ms, longest %.1f ms\n", f.gapsMs.size(), over20,
                f.gapsMs.empty() ? 0.0 : *std::max_element(f.gapsMs.begin(), f.gapsMs.end()));
    std::printf("display lead at the end (measured repaint + the screen's frame): %d ms\n", f.leadMs);
    line("late by position", f.timerMs);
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
void Run(const QString& dir, int stallMs, Figures& out)
{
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
    // The meter: a surface that changes at every hand-over and measures the lead as the
    // window does (its paints, and the screen's refresh rate).
    DrawSurface meter;
    meter.resize(200, 200);
    meter.setScale(0, 0, 100, 100);
    meter.show();
    std::vector<int32_t> waitingPaint;
    std::map<int32_t, double> paintedUs;  // record number -> the end of the paint showing it
    QObject::connect(&meter, &DrawSurface::painted, [&] {
        player.Note_Painted();
        const double now = double(MonotonicNs()) / 1000.0;
        for (int32_t n : waitingPaint)
            paintedUs[n] = now;
        waitingPaint.clear();
    });
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->refreshRate() > 1)
        player.Lead.setFrameMs(1000.0 / screen->refreshRate());
    player.Display_Lead_Ms = player.Lead.leadMs();
    QObject::connect(&mm, &SoundControl::PlayClick, [&](bool&) { player.Play_Pressed(); });
    QObject::connect(&mm, &SoundControl::PlayCompleted, [&](int e) { player.Playback_Started(e); });
    QObject::connect(&mm, &SoundControl::StatusUpdate, [&] { player.Status_Update(); });

    std::map<int32_t, double> handedUs;  // record number -> monotonic µs of the hand-over
    int32_t lastHanded = 0;
    long outOfOrder = 0;
    player.fed = [&](int32_t n, const DataRecord& r, int32_t pos) {
        out.leadMs = player.Display_Lead_Ms;
        handedUs[n] = double(MonotonicNs()) / 1000.0;
        out.timerMs.push_back(pos + player.Display_Lead_Ms - r.Rec_Time);
        outOfOrder += n <= lastHanded ? 1 : 0;
        lastHanded = n;
        meter.line(50, 50, 50 + 40 * std::cos(n * 0.1), 50 + 40 * std::sin(n * 0.1));
        waitingPaint.push_back(n);
    };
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
    QTimer watch, stall;
    const qint64 limitMs = Stamp(records) + 5000;
    watch.start(20);
    // The main thread held busy now and then (a dialog, a long redraw).
    QObject::connect(&stall, &QTimer::timeout, [&] {
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < stallMs) {
        }
    });
    if (stallMs > 0)
        stall.start(3000);
    const double startUs = double(MonotonicNs()) / 1000.0;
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
    stall.stop();
    const double endUs = double(MonotonicNs()) / 1000.0;
    WaitMs(600);  // the last of the sound reaches the monitor
    // Gaps are looked for from the sound's first heard moment to its last.
    const Monitor::Heard h = monitor.heard(startUs + 200000, endUs - 100000);
    monitor.stop();
    ++out.runs;
    if (h.lostSamples > 0) {
        std::printf("  run %d rejected: the monitor lost %ld samples\n", out.runs, h.lostSamples);
        ++out.rejected;
        return;
    }
    out.gapsMs.insert(out.gapsMs.end(), h.gapsMs.begin(), h.gapsMs.end());
    out.records += records - 1;
    for (int n = 2; n <= records; ++n)
        out.neverReached += handedUs.count(n) ? 0 : 1;
    out.outOfOrder += outOfOrder;

    // Click k is at record 2 + kClickEvery * k + 5's stamp; the first onset placed
    // places the rest roughly (each looked for within 20 ms of where the stamps put it).
    std::vector<int> clickRecords;
    for (int i = 5; i < records; i += kClickEvery)
        clickRecords.push_back(i);
    out.clicks += int(clickRecords.size());
    std::vector<double> onsets;
    for (double o : h.onsets) {
        if (std::isnan(o))
            ++out.unplaced;
        else
            onsets.push_back(o);
    }
    if (onsets.empty())
        return;
    const double firstUs = onsets.front() - Stamp(clickRecords.front()) * 1000.0;
    for (int i : clickRecords) {
        const double expect = firstUs + Stamp(i) * 1000.0;
        auto it = std::min_element(onsets.begin(), onsets.end(),
                                   [&](double a, double b) { return std::fabs(a - expect) < std::fabs(b - expect); });
        if (std::fabs(*it - expect) > 20000)
            continue;
        const auto hand = handedUs.find(i + 2);
        if (hand == handedUs.end()) {
            ++out.clicksNotHanded;
            continue;
        }
        ++out.matched;
        const double handed = (hand->second - *it) / 1000.0;
        out.handed.push_back(handed);
        // The needle shows it a frame of the screen after the paint that drew it.
        const auto painted = paintedUs.find(i + 2);
        if (painted != paintedUs.end())
            out.meter.push_back((painted->second - *it) / 1000.0 + player.Lead.frameMs());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 20;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const int stallMs = argc > 3 ? std::max(0, atoi(argv[3])) : 0;
    QTemporaryDir dir;
    WavFormat f;  // the template's format: 22050 Hz, mono, 16 bits
    const int n = int(f.sampleRate) * seconds;
    QByteArray pcm(n * 2, '\0');
    auto* samples = reinterpret_cast<int16_t*>(pcm.data());
    for (int k = 0; k < n; ++k)
        samples[k] = int16_t(std::lround(kToneLevel * std::sin(2 * M_PI * 1000.0 * k / f.sampleRate)));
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
    std::printf("Meter against heard sound over %d runs of a %d s pair (a click every %d records, ~%d ms)%s\n",
                runs, seconds, kClickEvery, kClickEvery * 20,
                stallMs > 0 ? qPrintable(QString(", the main thread busy %1 ms every 3 s").arg(stallMs)) : "");
    Figures all;
    for (int r = 0; r < runs; ++r)
        Run(dir.path(), stallMs, all);
    Print(all);
    return 0;
}
