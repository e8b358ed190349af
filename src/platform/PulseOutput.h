#pragma once
// Plays one range of a WAV file on the sound server's default output through libpulse
// (PulseAudio, or PipeWire's PulseAudio interface), on a connection of its own. The
// server's thread (libpulse's threaded main loop) reads the file and feeds the stream
// whenever the server asks for more, so a main thread that is busy for a while never
// leaves the output without sound; the stream keeps kBufferMs of sound waiting.
//
// What the listener hears is asked of the server a few times a second (and at once when
// the server says the stream started or ran dry) and followed between the answers on
// the monotonic clock (HeardClock). The main thread never waits for the server except in
// start(), for at most kStartWaitMs while the connection and the stream come up.

#include <QString>
#include <atomic>
#include <mutex>

#include "platform/HeardClock.h"
#include "platform/WavFile.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;
struct pa_mainloop_api;

namespace kv {

class PulseOutput {
public:
    static constexpr int kBufferMs = 400;     // sound waiting in the stream
    static constexpr int kStartWaitMs = 1500; // the longest start() waits for the server
    static constexpr int kAskEveryMs = 250;   // the heard time is asked this often...
    static constexpr int kSettleAskMs = 20;   // ...and this often until the line settles
    static constexpr int kFreshMs = 1000;     // an answer this old still places the sound

    PulseOutput();
    ~PulseOutput();
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    // Plays bytes [begin, end) of the file `path` in `format`. False (with the reason)
    // when no server answers, or it refuses the stream; nothing plays then.
    bool start(const QString& path, qint64 begin, qint64 end, const WavFormat& format, QString& why);
    // Ends the stream and the connection at once.
    void stop();

    // The server went away or the stream failed after the start.
    bool failed() const { return failed_; }
    // Every byte of the range was handed to the server.
    bool allFed() const { return allFed_; }
    // The heard time now (µs from the range's first byte), moving smoothly.
    qint64 heardUs(qint64 nowNs);
    // Whether a recent answer of the server places the sound.
    bool onServerClock(qint64 nowNs) const;

private:
    static void onContextState(pa_context* c, void* self);
    static void onStreamState(pa_stream* s, void* self);
    static void onWrite(pa_stream* s, size_t bytes, void* self);
    static void onStarted(pa_stream* s, void* self);
    static void onUnderflow(pa_stream* s, void* self);
    static void onTick(pa_mainloop_api*, pa_time_event* e, const struct timeval*, void* self);
    static void onTiming(pa_stream* s, int ok, void* self);
    void feed(size_t bytes);
    void ask();
    void askSoon();

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_time_event* tick_ = nullptr;
    int fd_ = -1;
    qint64 pos_ = 0;   // the next byte of the file to hand on (server's thread)
    qint64 end_ = 0;
    qint64 bytesPerSecond_ = 1;
    int frameBytes_ = 1;
    bool asking_ = false;  // a question is on its way (server's thread)
    int settled_ = 0;      // answers while the sound runs since it last stood
    std::atomic<qint64> fed_{0};
    std::atomic<bool> allFed_{false};
    std::atomic<bool> failed_{false};

    mutable std::mutex lock_;  // guards clock_ (answers from the server's thread)
    HeardClock clock_;
};

}  // namespace kv
