#pragma once
// Clock and waits. Every time limit and hold of the program measures elapsed time on
// the monotonic clock, so midnight never stretches or cuts one; the time of day is
// read only where the program shows it or stamps it.

#include <QTime>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

class QTimer;

namespace kv {

class Clock {
public:
    virtual ~Clock() = default;

    // Time of day in seconds since midnight, as a 32-bit float.
    virtual float timeOfDay() const = 0;
    // Current hour (0..23), minute and second.
    virtual QTime timeNow() const = 0;
    // Seconds on a clock that never jumps; only differences are meaningful.
    virtual double monotonic() const = 0;

    // Runs the pending window events once and returns (the yield of the main loop).
    virtual void yieldEvents() = 0;

    // Blocks until the monotonic deadline has passed or `done` returns true, running
    // window events (timers, input, serial notifications) meanwhile. Never spins:
    // it sleeps until an event arrives or the deadline comes.
    virtual void waitUntil(double deadline, const std::function<bool()>& done = {}) = 0;

    // Waits n ticks of 0.054 s and n*18 ticks, yielding while it waits.
    void Wait_Ticks(double n);
    void Wait_Seconds(int16_t n);

    // Runs `fn` once, about `seconds` from now, from the event loop (never from inside
    // this call). Returns a number that cancel() takes; 0 is never returned.
    virtual uint64_t callAfter(double seconds, std::function<void()> fn) = 0;
    // A call not yet made is dropped; a made or unknown one is ignored.
    virtual void cancel(uint64_t id) = 0;

    // The program's waits, in the units the instrument's handshake counts in.
    static constexpr double kTick = 0.054;
    static double Ticks(double n) { return n * kTick; }
    static double Seconds(int16_t n) { return Ticks(n * 18.0); }
};

// One pending call on a clock at a time: start() replaces what was pending, and the
// call is dropped when the timer goes, so nothing runs into an object that is gone.
class ClockTimer {
public:
    explicit ClockTimer(Clock& clock) : clock_(clock) {}
    ~ClockTimer() { stop(); }
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

    void start(double seconds, std::function<void()> fn);
    void stop();
    bool isActive() const { return id_ != 0; }

private:
    Clock& clock_;
    uint64_t id_ = 0;
};

// The real clock, on the system time and the Qt event dispatcher.
class SystemClock : public Clock {
public:
    float timeOfDay() const override;
    QTime timeNow() const override;
    double monotonic() const override;
    void yieldEvents() override;
    void waitUntil(double deadline, const std::function<bool()>& done = {}) override;
    uint64_t callAfter(double seconds, std::function<void()> fn) override;
    void cancel(uint64_t id) override;
    ~SystemClock() override;

private:
    uint64_t nextId_ = 1;
    std::map<uint64_t, QTimer*> timers_;
};

// A clock for tests: time stands still until a wait or advance() moves it. The time
// of day wraps at midnight while the monotonic time runs on.
class FakeClock : public Clock {
public:
    explicit FakeClock(double startTimeOfDay = 12 * 3600.0) : tod_(startTimeOfDay) {}

    float timeOfDay() const override { return static_cast<float>(tod_); }
    QTime timeNow() const override;
    double monotonic() const override { return mono_; }
    void yieldEvents() override;
    void waitUntil(double deadline, const std::function<bool()>& done = {}) override;

    uint64_t callAfter(double seconds, std::function<void()> fn) override;
    void cancel(uint64_t id) override;
    // Calls still waiting for their time.
    size_t pendingCalls() const { return calls_.size(); }

    // Moves the time on; every call that falls due meanwhile runs at its own moment,
    // in order of time.
    void advance(double seconds);
    // Moves the time on in waitStep steps until `done` or the time limit (seconds);
    // true when `done`.
    bool runUntil(const std::function<bool()>& done, double limit = 60.0);
    void setTimeOfDay(double seconds) { tod_ = seconds; }

    // Step of time that each wait moves the clock by while `done` is false (so tests can
    // let simulated input arrive part-way through a wait), and a hook run after every step.
    double waitStep = 0.01;
    std::function<void()> onAdvance;
    // Whether yieldEvents() runs the real Qt event queue (tests with widgets need it).
    bool processQtEvents = true;
    int yields = 0;

private:
    void moveTo(double mono);

    double tod_;
    double mono_ = 1000.0;
    uint64_t nextId_ = 1;
    std::multimap<double, std::pair<uint64_t, std::function<void()>>> calls_;
};

}  // namespace kv
