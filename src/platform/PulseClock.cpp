#include "platform/PulseClock.h"

#include <QByteArray>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>
#include <pulse/thread-mainloop.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace kv {

qint64 MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

namespace {

constexpr pa_usec_t kAskEveryUs = 10000;        // a question every 10 ms while a sound plays
constexpr qint64 kReconnectNs = 1000000000;     // a lost server is looked for once a second
constexpr qint64 kLongestAnswerNs = 4000000;    // slower answers are not placed precisely enough
constexpr qint64 kQuietBeforeNs = 2000000;      // bytes handed on this soon before a question may be
                                                // in the server's count or not
constexpr qint64 kSlackUs = 2000;               // answers this far off the last one's course are refused
constexpr int kRefusedBeforeNewCourse = 5;      // ...unless so many in a row are
constexpr qint64 kOldestAnswerNs = 150000000;   // older answers are not extrapolated

}  // namespace

struct PulseClock::Answer {
    bool valid = false;
    int ticket = 0;
    qint64 atNs = 0;      // the moment the server's figures held (the question's middle)
    qint64 heardUs = 0;   // heard then, from the stream's first byte (negative: the first
                          // byte is heard that much later)
    bool running = false; // the heard time moved on since the answer before
};

struct PulseClock::Shared {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* ctx = nullptr;
    pa_time_event* tick = nullptr;
    std::atomic<bool> ready{false};

    // Written by the main thread.
    std::atomic<int> ticket{0};
    std::atomic<bool> following{false};
    std::atomic<qint64> fed{0};
    std::atomic<qint64> fedBefore{0};  // the count before the last bytes handed on
    std::atomic<qint64> lastFedNs{0};
    std::atomic<qint64> bytesPerSecond{1};

    // The server's thread only.
    int seenTicket = -1;
    qint64 minIndex = 0;      // sink inputs made before the stream followed are older
    qint64 newestIndex = -1;  // the newest sink input of ours answered about
    qint64 lastConnectNs = 0;
    bool asking = false;
    int askTicket = 0;
    qint64 askNs = 0;
    qint64 askFed = 0;
    qint64 askFedBefore = 0;
    qint64 askLastFedNs = 0;
    bool found = false;
    qint64 foundIndex = -1;
    pa_usec_t foundWaitUs = 0;
    bool foundCorked = false;
    Answer previous;
    int refused = 0;  // answers off the last one's course in a row

    // Published to the main thread.
    mutable std::mutex lock;
    Answer last;

    void connect();
    void ask();
    void onSinkInput(const pa_sink_input_info* info, int eol);
};

namespace {

void OnContextState(pa_context* c, void* userdata)
{
    auto* d = static_cast<PulseClock::Shared*>(userdata);
    d->ready = pa_context_get_state(c) == PA_CONTEXT_READY;
}

void OnTick(pa_mainloop_api*, pa_time_event* e, const struct timeval*, void* userdata)
{
    auto* d = static_cast<PulseClock::Shared*>(userdata);
    if (!d->following)
        return;  // asleep until the next stream is followed
    pa_context_rttime_restart(d->ctx, e, pa_rtclock_now() + kAskEveryUs);
    d->ask();
}

void OnSinkInputInfo(pa_context*, const pa_sink_input_info* info, int eol, void* userdata)
{
    static_cast<PulseClock::Shared*>(userdata)->onSinkInput(info, eol);
}

}  // namespace

void PulseClock::Shared::connect()
{
    if (ctx) {
        pa_context_disconnect(ctx);
        pa_context_unref(ctx);
    }
    ready = false;
    asking = false;
    lastConnectNs = MonotonicNs();
    ctx = pa_context_new(pa_threaded_mainloop_get_api(loop), "Kelvane 3 sound clock");
    if (!ctx)
        return;
    pa_context_set_state_callback(ctx, OnContextState, this);
    pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
}

void PulseClock::Shared::ask()
{
    if (!ctx || !ready) {
        const pa_context_state_t st = ctx ? pa_context_get_state(ctx) : PA_CONTEXT_FAILED;
        if ((st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED)
            && MonotonicNs() - lastConnectNs > kReconnectNs)
            connect();
        return;
    }
    if (asking)
        return;
    const int t = ticket;
    if (t != seenTicket) {
        // A new stream: only sink inputs newer than any answered about so far are it.
        seenTicket = t;
        minIndex = newestIndex + 1;
        previous = Answer{};
        refused = 0;
    }
    askTicket = t;
    askLastFedNs = lastFedNs;
    askFedBefore = fedBefore;
    askFed = fed;
    askNs = MonotonicNs();
    found = false;
    foundIndex = -1;
    pa_operation* op = pa_context_get_sink_input_info_list(ctx, OnSinkInputInfo, this);
    if (op) {
        asking = true;
        pa_operation_unref(op);
    }
}

void PulseClock::Shared::onSinkInput(const pa_sink_input_info* info, int eol)
{
    if (eol == 0 && info) {
        const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        if (pid && std::atoll(pid) == qint64(getpid()) && qint64(info->index) >= minIndex
            && qint64(info->index) > foundIndex) {
            found = true;
            foundIndex = info->index;
            foundWaitUs = info->buffer_usec + info->sink_usec;
            foundCorked = info->corked != 0;
        }
        return;
    }
    // The end of the list (or an error).
    asking = false;
    const qint64 now = MonotonicNs();
    if (eol < 0 || !found || askTicket != ticket || !following)
        return;
    // The server counts the bytes it had when it answered; the count taken here must be
    // the same, so no byte may be handed on during the question. Bytes handed on just
    // before it may or may not have reached the server's count: of the two heard times
    // the one on the course of the last answer is taken (the sound cannot have moved
    // back, nor on faster than the time between), and none when both or neither are.
    if (fed != askFed || now - askNs > kLongestAnswerNs)
        return;
    const qint64 perSecond = std::max<qint64>(1, bytesPerSecond);
    auto heardWith = [&](qint64 bytes) { return bytes * 1000000 / perSecond - qint64(foundWaitUs); };
    const qint64 atNs = askNs + (now - askNs) / 2;
    auto onCourse = [&](qint64 us) {
        if (!previous.valid)
            return true;
        return us >= previous.heardUs - kSlackUs && us <= previous.heardUs + (atNs - previous.atNs) / 1000 + kSlackUs;
    };
    if (refused >= kRefusedBeforeNewCourse) {
        // The sound took another course for good (the server skipped or repeated some):
        // the next answer starts it.
        previous = Answer{};
        refused = 0;
    }
    qint64 heard = heardWith(askFed);
    if (askLastFedNs > askNs - kQuietBeforeNs && askFedBefore != askFed) {
        const qint64 without = heardWith(askFedBefore);
        const bool with = previous.valid && onCourse(heard);
        const bool withoutOk = previous.valid && onCourse(without);
        if (with == withoutOk) {
            ++refused;
            return;
        }
        heard = with ? heard : without;
    } else if (!onCourse(heard)) {
        ++refused;
        return;
    }
    refused = 0;
    newestIndex = std::max(newestIndex, foundIndex);
    Answer a;
    a.valid = true;
    a.ticket = askTicket;
    a.atNs = atNs;
    a.heardUs = heard;
    // The sound moves (it is neither held nor waiting for the server's buffer to fill)
    // when the heard time went on by at least half the time between two answers.
    a.running = !foundCorked && previous.valid
                && (a.heardUs - previous.heardUs) * 2000 >= (a.atNs - previous.atNs);
    previous = a;
    std::lock_guard<std::mutex> g(lock);
    last = a;
}

PulseClock::PulseClock() : d_(new Shared)
{
    d_->loop = pa_threaded_mainloop_new();
    if (!d_->loop)
        return;
    d_->connect();
    d_->tick = pa_context_rttime_new(d_->ctx, PA_USEC_INVALID, OnTick, d_);
    pa_threaded_mainloop_start(d_->loop);
}

PulseClock& PulseClock::instance()
{
    static PulseClock* clock = new PulseClock;  // never freed: its thread runs to the end
    return *clock;
}

bool PulseClock::enabledByEnvironment()
{
    return qgetenv("KV_PULSE_CLOCK") != "0";
}

int PulseClock::follow(qint64 bytesPerSecond)
{
    const int t = d_->ticket + 1;
    d_->bytesPerSecond = std::max<qint64>(1, bytesPerSecond);
    d_->fed = 0;
    d_->fedBefore = 0;
    d_->lastFedNs = MonotonicNs();
    d_->ticket = t;
    d_->following = true;
    if (d_->loop && d_->tick) {
        // Wake the tick at once (it sleeps while nothing plays); the lock is the loop's
        // own, held by its thread only while it runs a callback, never while it waits.
        pa_threaded_mainloop_lock(d_->loop);
        if (d_->ctx)
            pa_context_rttime_restart(d_->ctx, d_->tick, pa_rtclock_now());
        pa_threaded_mainloop_unlock(d_->loop);
    }
    return t;
}

void PulseClock::stopFollowing(int ticket)
{
    if (d_->ticket == ticket)
        d_->following = false;
}

void PulseClock::noteFed(int ticket, qint64 bytes)
{
    if (d_->ticket != ticket || bytes <= 0)
        return;
    d_->fedBefore = d_->fed.load();
    d_->lastFedNs = MonotonicNs();
    d_->fed += bytes;
}

bool PulseClock::heardUs(int ticket, qint64 nowNs, qint64& us) const
{
    Answer a;
    {
        std::lock_guard<std::mutex> g(d_->lock);
        a = d_->last;
    }
    if (!a.valid || a.ticket != ticket || d_->ticket != ticket)
        return false;
    const qint64 age = nowNs - a.atNs;
    if (age > kOldestAnswerNs)
        return false;
    us = a.heardUs + (a.running ? std::max<qint64>(0, age) / 1000 : 0);
    // Nothing is heard before the first byte, nor anything not yet handed on.
    us = std::clamp<qint64>(us, 0, d_->fed * 1000000 / std::max<qint64>(1, d_->bytesPerSecond));
    return true;
}

bool PulseClock::connected() const
{
    return d_->ready;
}

}  // namespace kv
