/*
 * Plays a byte range of a file through a libpulse stream that libpulse's own thread fills from the
 * file with pread whenever the server asks for room, so the main thread only reads atomics and the
 * mutex-guarded clock. start() connects, waits under the loop's lock for the context and then the
 * corked stream to come up, places the clock's start, uncorks and arms a repeating timer; stop()
 * takes it all down under the same lock. Timing questions sent by ask() come back in onTiming as
 * heard-time answers for clock_, which heardUs() reads capped at what was fed.
 */
#include "platform/PulseOutput.h"

#include <fcntl.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>

namespace kv {

PulseOutput::PulseOutput() = default;

PulseOutput::~PulseOutput() { stop(); }

bool PulseOutput::start(const QString& path, qint64 begin, qint64 end, const WavFormat& format, QString& why)
{
    // A second start() first drops any earlier stream, connection and file, so each call begins
    // from nothing.
    stop();
    pa_sample_spec sampleFormat;
    // Any bitsPerSample other than 8 is given to the server as signed 16-bit little-endian.
    sampleFormat.format = format.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    sampleFormat.rate = uint32_t(format.sampleRate);
    sampleFormat.channels = uint8_t(format.channels);
    // Rates or channel counts libpulse cannot take (zero channels, say) are turned away before a
    // file or connection is opened.
    if (!pa_sample_spec_valid(&sampleFormat)) {
        why = QStringLiteral("the sound's format is not one the server plays");
        return false;
    }
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        why = QStringLiteral("the sound file cannot be opened");
        return false;
    }
    frameBytes_ = int(pa_frame_size(&sampleFormat));
    bytesPerSecond_ = qint64(pa_bytes_per_second(&sampleFormat));
    pos_ = begin;
    // An end before begin becomes an empty range; allFed_ is then true from the start.
    end_ = std::max(begin, end);
    fed_ = 0;
    allFed_ = pos_ >= end_;
    failed_ = false;
    asking_ = false;
    settled_ = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        clock_.reset();
    }

    // When the loop cannot be made, context_ stays null and the check below reports it.
    loop_ = pa_threaded_mainloop_new();
    if (loop_)
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Kelvane 3");
    if (!context_) {
        why = QStringLiteral("no connection to the sound server can be made");
        stop();
        return false;
    }
    pa_context_set_state_callback(context_, &PulseOutput::onContextState, this);
    // No server started on our behalf: without one the sound runs on the program's clock.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
        || pa_threaded_mainloop_start(loop_) < 0) {
        why = QStringLiteral("no sound server answers");
        stop();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Waits, with the loop's lock, until `done` says so or the time is up; the state
    // callbacks wake it, and a short tick wakes it in case nothing else does.
    auto waitFor = [&](auto done) {
        // The lock is let go for each 1 ms sleep so libpulse's thread, whose callbacks need it,
        // can move the states on. `waited` starts once, so the context and stream waits together
        // take at most kStartWaitMs.
        while (!done() && waited.elapsed() < kStartWaitMs) {
            pa_threaded_mainloop_unlock(loop_);
            usleep(1000);
            pa_threaded_mainloop_lock(loop_);
        }
        return done();
    };
    pa_threaded_mainloop_lock(loop_);
    // Ends the wait on READY or on any failed or terminated state; only READY counts as ready, so
    // a refusal stops the wait early without passing.
    const bool ready = waitFor([&] {
        const pa_context_state_t s = pa_context_get_state(context_);
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    }) && pa_context_get_state(context_) == PA_CONTEXT_READY;
    if (ready) {
        stream_ = pa_stream_new(context_, "Kelvane 3 playback", &sampleFormat, nullptr);
        if (stream_) {
            pa_stream_set_state_callback(stream_, &PulseOutput::onStreamState, this);
            pa_stream_set_write_callback(stream_, &PulseOutput::onWrite, this);
            pa_stream_set_started_callback(stream_, &PulseOutput::onStarted, this);
            pa_stream_set_underflow_callback(stream_, &PulseOutput::onUnderflow, this);
            pa_buffer_attr attr;
            attr.maxlength = uint32_t(-1);
            // At 44100 Hz 16-bit stereo (176400 bytes/s) this target is 70560 bytes, and the 20 ms
            // minreq below is 3528 bytes; the uint32_t(-1) fields leave the choice to the server.
            attr.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(kBufferMs) * 1000, &sampleFormat));
            attr.prebuf = uint32_t(-1);
            attr.minreq = uint32_t(pa_usec_to_bytes(20000, &sampleFormat));
            attr.fragsize = uint32_t(-1);
            // Held until the wait below is over: the sound starts as start() returns, not
            // while the main thread may still be waiting for its turn on a busy machine.
            if (pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_START_CORKED, nullptr, nullptr) < 0) {
                pa_stream_unref(stream_);
                stream_ = nullptr;
            }
        }
    }
    // With no stream the short-circuit gives false at once, without a second wait.
    const bool playing = stream_ && waitFor([&] {
        const pa_stream_state_t s = pa_stream_get_state(stream_);
        return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
    }) && pa_stream_get_state(stream_) == PA_STREAM_READY;
    if (playing) {
        {
            // The position starts here, before the sound can be heard.
            std::lock_guard<std::mutex> g(lock_);
            clock_.positionUs(MonotonicNs());
        }
        if (pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr))
            pa_operation_unref(op);
        // feed() triggers only when allFed_ turns true, which for an empty range happened before
        // any write, so the trigger is sent here.
        if (allFed_) {
            if (pa_operation* op = pa_stream_trigger(stream_, nullptr, nullptr))
                pa_operation_unref(op);
        }
        // The timer first fires after kSettleAskMs; onTick rearms it itself, so it repeats until
        // stop() frees it.
        tick_ = pa_context_rttime_new(context_, pa_rtclock_now() + pa_usec_t(kSettleAskMs) * 1000,
                                      &PulseOutput::onTick, this);
        ask();
    }
    pa_threaded_mainloop_unlock(loop_);
    // stop() calls pa_threaded_mainloop_stop, which libpulse forbids with the loop's lock held, so
    // failure is handled only after the unlock.
    if (!playing) {
        why = !ready ? QStringLiteral("no sound server answers")
                     : QStringLiteral("the sound server refused the playback");
        stop();
        return false;
    }
    return true;
}

void PulseOutput::stop()
{
    if (loop_) {
        // The callbacks are cleared under the lock before disconnecting, so none can reach this
        // object during or after the teardown.
        pa_threaded_mainloop_lock(loop_);
        if (tick_) {
            pa_threaded_mainloop_get_api(loop_)->time_free(tick_);
            tick_ = nullptr;
        }
        if (stream_) {
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_set_started_callback(stream_, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        pa_threaded_mainloop_unlock(loop_);
        // The loop's thread is stopped only after the unlock, then freed.
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    } else if (context_) {
        pa_context_unref(context_);
        context_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

qint64 PulseOutput::heardUs(qint64 nowNs)
{
    std::lock_guard<std::mutex> g(lock_);
    // With 176400 bytes/s and 88200 bytes fed, no position past 500000 µs is given;
    // bytesPerSecond_ starts at 1, so a call before start() divides by nothing zero.
    clock_.setLimitUs(fed_ * 1000000 / bytesPerSecond_);
    return clock_.positionUs(nowNs);
}

bool PulseOutput::onServerClock(qint64 nowNs) const
{
    std::lock_guard<std::mutex> g(lock_);
    // With the last answer at t, a call at t + 1.2 s gives false.
    return clock_.hasAnswer() && nowNs - clock_.lastAnswerNs() < qint64(kFreshMs) * 1000000;
}

// The callbacks below run on the server's thread, with the loop's lock held.

void PulseOutput::onContextState(pa_context* c, void* self)
{
    auto* out = static_cast<PulseOutput*>(self);
    const pa_context_state_t s = pa_context_get_state(c);
    // Only once a stream exists: during start() a failed context is seen by the wait instead.
    if (out->stream_ && !PA_CONTEXT_IS_GOOD(s))
        out->failed_ = true;
    pa_threaded_mainloop_signal(out->loop_, 0);
}

void PulseOutput::onStreamState(pa_stream* s, void* self)
{
    auto* out = static_cast<PulseOutput*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
        out->failed_ = true;
    pa_threaded_mainloop_signal(out->loop_, 0);
}

void PulseOutput::onWrite(pa_stream*, size_t bytes, void* self)
{
    static_cast<PulseOutput*>(self)->feed(bytes);
}

void PulseOutput::feed(size_t bytes)
{
    size_t want = bytes;
    // Fills up to the bytes the server asked for, in as many writes as begin_write's buffer
    // allows, and never past end_.
    while (want > 0 && pos_ < end_) {
        size_t n = size_t(std::min<qint64>(qint64(want), end_ - pos_));
        void* buf = nullptr;
        size_t room = n;
        if (pa_stream_begin_write(stream_, &buf, &room) < 0 || !buf)
            break;
        n = std::min(n, room);
        // Whole frames only: with 4-byte frames and 1027 bytes of room, 1024 are read, so no frame
        // is split between writes.
        n -= n % size_t(frameBytes_);
        // pread at the absolute offset pos_ needs no seek and leaves the descriptor's offset
        // alone.
        ssize_t got = n > 0 ? ::pread(fd_, buf, n, pos_) : 0;
        if (got > 0)
            got -= got % frameBytes_;
        // A read shorter than one frame also lands here, once rounded down to zero.
        if (got <= 0) {
            // The file ended early (it shrank under us): the sound ends here.
            pa_stream_cancel_write(stream_);
            pos_ = end_;
            break;
        }
        // Handing back the buffer begin_write gave completes the write without another copy.
        pa_stream_write(stream_, buf, size_t(got), nullptr, 0, PA_SEEK_RELATIVE);
        pos_ += got;
        // fed_ is what heardUs() caps the clock at on the main thread.
        fed_ += got;
        want -= size_t(got);
    }
    if (pos_ >= end_ && !allFed_) {
        allFed_ = true;
        // A sound shorter than the stream's buffer starts without waiting to fill it.
        if (pa_operation* op = pa_stream_trigger(stream_, nullptr, nullptr))
            pa_operation_unref(op);
    }
}

void PulseOutput::onStarted(pa_stream*, void* self)
{
    static_cast<PulseOutput*>(self)->ask();
}

void PulseOutput::onUnderflow(pa_stream*, void* self)
{
    static_cast<PulseOutput*>(self)->ask();
}

void PulseOutput::onTick(pa_mainloop_api*, pa_time_event* e, const struct timeval*, void* self)
{
    auto* out = static_cast<PulseOutput*>(self);
    // The first four answers with the sound running, after a start or a stall, come 20 ms apart,
    // later ones 250 ms apart.
    const int every = out->settled_ < 4 ? kSettleAskMs : kAskEveryMs;
    pa_context_rttime_restart(out->context_, e, pa_rtclock_now() + pa_usec_t(every) * 1000);
    out->ask();
}

void PulseOutput::ask()
{
    // One question at a time: asking_ stays set until onTiming clears it, so ticks, starts and
    // underflows meanwhile add none; if no operation is made, asking_ stays false and the next
    // tick tries again.
    if (asking_ || !stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY)
        return;
    if (pa_operation* op = pa_stream_update_timing_info(stream_, &PulseOutput::onTiming, this)) {
        asking_ = true;
        pa_operation_unref(op);
    }
}

void PulseOutput::onTiming(pa_stream* s, int ok, void* self)
{
    auto* out = static_cast<PulseOutput*>(self);
    out->asking_ = false;
    const pa_timing_info* ti = ok ? pa_stream_get_timing_info(s) : nullptr;
    // A failed answer or one with no read position is dropped; the clock keeps its earlier
    // answers.
    if (!ti || ti->read_index < 0)
        return;
    // Heard then: the bytes the server took from the stream less what waits in the sink
    // (as libpulse reckons a stream's time, but negative before the first byte is heard,
    // so an answer of that time places the start too).
    qint64 heard = qint64(pa_bytes_to_usec(uint64_t(ti->read_index), pa_stream_get_sample_spec(s)));
    if (!ti->read_index_corrupt)
        heard += qint64(ti->transport_usec);
    heard -= qint64(ti->sink_usec);
    // The moment the figures held, on the monotonic clock: the server's own when the two
    // clocks agree (one machine), else libpulse's estimate from the question's travel.
    timeval now{};
    pa_gettimeofday(&now);
    const qint64 monoNow = MonotonicNs();
    const qint64 ageUs = qint64(pa_timeval_load(&now)) - qint64(pa_timeval_load(&ti->timestamp));
    // A negative age (the wall clock stepped back) counts as zero, so the answer is never placed
    // in the future.
    const qint64 atNs = monoNow - std::max<qint64>(0, ageUs) * 1000;
    const bool running = ti->playing != 0 && !ti->read_index_corrupt;
    // Any answer with the stream standing puts settled_ back to zero, so the fast asking starts
    // again.
    out->settled_ = running ? out->settled_ + 1 : 0;
    std::lock_guard<std::mutex> g(out->lock_);
    out->clock_.addAnswer(atNs, heard, running);
}

}  // namespace kv
