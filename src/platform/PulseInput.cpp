/*
 * Records sound from a PulseAudio server on libpulse's threaded main loop and passes it to the
 * object's thread. start() builds the loop and the context, and once the context is ready its
 * state callback creates and connects the record stream. onRead copies each fragment into pending_
 * under mutex_ and queues one readyRead, which readAll() rearms when it takes the bytes. Failures
 * of the context or stream go through fail(), which queues one failed signal per start(). close()
 * detaches the callbacks under the loop lock before stopping and freeing the loop.
 */
#include "platform/PulseInput.h"

#include <QMutexLocker>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

namespace kv {

PulseInput::PulseInput(QObject* parent) : QObject(parent) {}

PulseInput::~PulseInput() { close(); }

bool PulseInput::start(const WavFormat& format, int blockMs) {
    // A second start() first releases the previous loop, context and stream.
    close();
    format_ = format;
    blockMs_ = blockMs;
    // Reset so the new session can report one failure of its own.
    failed_ = false;
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return false;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Kelvane 3");
    if (!context_) {
        close();
        return false;
    }
    // The callbacks hold `this`; the destructor's close() detaches them before the object goes
    // away.
    pa_context_set_state_callback(context_, &PulseInput::onContextState, this);
    // No server started on our behalf: a missing server is a lost input.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
        // close() copes with partial setup: the loop exists and the context may be half connected.
        close();
        return false;
    }
    return true;
}

void PulseInput::onContextState(pa_context* c, void* self) {
    auto* in = static_cast<PulseInput*>(self);
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
        in->connectStream();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // A context failure that follows a stream failure is swallowed by fail(), so only one
        // reason reaches the user.
        in->fail(QStringLiteral("the sound server went away (%1)")
                     .arg(QString::fromLocal8Bit(pa_strerror(pa_context_errno(c)))));
        break;
    default:
        break;
    }
}

// Runs on libpulse's thread, with its lock held.
void PulseInput::connectStream() {
    pa_sample_spec sampleFormat;
    // Only unsigned 8-bit or signed 16-bit little-endian; any other bitsPerSample is requested as
    // 16-bit.
    sampleFormat.format = format_.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    sampleFormat.rate = uint32_t(format_.sampleRate);
    sampleFormat.channels = uint8_t(format_.channels);
    // Rejects, for example, a rate or channel count of 0.
    if (!pa_sample_spec_valid(&sampleFormat)) {
        fail(QStringLiteral("the recording's sound format is not one the server takes"));
        return;
    }
    stream_ = pa_stream_new(context_, "Kelvane 3 recording", &sampleFormat, nullptr);
    if (!stream_) {
        fail(QStringLiteral("the sound server refused the recording"));
        return;
    }
    pa_stream_set_state_callback(stream_, &PulseInput::onStreamState, this);
    pa_stream_set_read_callback(stream_, &PulseInput::onRead, this);
    pa_buffer_attr attr;
    // uint32_t(-1) leaves each value to the server; only fragsize is set to the block length.
    attr.maxlength = uint32_t(-1);
    attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
    // Example: 16-bit stereo at 44100 Hz with 20 ms blocks gives 44100 * 4 * 0.02 = 3528 bytes per
    // fragment.
    attr.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(blockMs_) * 1000, &sampleFormat));
    if (pa_stream_connect_record(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY) < 0)
        fail(QStringLiteral("the sound input could not be opened"));
}

void PulseInput::onStreamState(pa_stream* s, void* self) {
    auto* in = static_cast<PulseInput*>(self);
    switch (pa_stream_get_state(s)) {
    case PA_STREAM_FAILED:
        in->fail(QStringLiteral("the sound input failed (%1)")
                     .arg(QString::fromLocal8Bit(pa_strerror(pa_context_errno(pa_stream_get_context(s))))));
        break;
    case PA_STREAM_TERMINATED:
        // A close by the program does not land here, because close() clears this callback before
        // disconnecting.
        in->fail(QStringLiteral("the sound input was closed"));
        break;
    default:
        break;
    }
}

void PulseInput::onRead(pa_stream* s, size_t, void* self) {
    auto* in = static_cast<PulseInput*>(self);
    bool notify = false;
    const void* data = nullptr;
    size_t n = 0;
    // Drains every fragment available, not just one, so a single callback can deliver several
    // blocks.
    while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &n) == 0 && n > 0) {
        {
            QMutexLocker lock(&in->mutex_);
            // A hole in the sound (the server lost some) is kept as silence.
            if (data) in->pending_.append(static_cast<const char*>(data), qsizetype(n));
            else in->pending_.append(QByteArray(qsizetype(n), in->format_.bitsPerSample == 8 ? '\x80' : '\0'));
            // Only the first append since the last readAll() queues a signal, so readyRead is not
            // queued once per fragment.
            if (!in->notified_) in->notified_ = notify = true;
        }
        // Each successful peek must be matched by a drop, done outside mutex_ to keep the lock
        // short.
        pa_stream_drop(s);
    }
    if (notify)
        QMetaObject::invokeMethod(in, [in] { emit in->readyRead(); }, Qt::QueuedConnection);
}

QByteArray PulseInput::readAll() {
    QMutexLocker lock(&mutex_);
    notified_ = false;
    QByteArray out;
    // Swapping hands over the buffer and leaves pending_ empty for the next fragments.
    out.swap(pending_);
    return out;
}

void PulseInput::fail(const QString& reason) {
    // exchange returns the old flag, so only the first failure after start() queues a signal.
    if (failed_.exchange(true)) return;
    QMetaObject::invokeMethod(this, [this, reason] { emit failed(reason); }, Qt::QueuedConnection);
}

void PulseInput::close() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
        // Callbacks are cleared before the disconnect, so the state changes it causes do not call
        // fail() or onRead while closing.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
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
    // Unlocked before the stop, which waits for the loop thread to end.
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

}  // namespace kv
