#pragma once
// Clock and waits. Every time limit and hold of the program measures elapsed time on
// the monotonic clock, so midnight never stretches or cuts one; the time of day is
// read only where the program shows it or stamps it.

#include <QTime>
#include <functional>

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
};

// The real clock, on the system time and the Qt event dispatcher.
class SystemClock : public Clock {
public:
    float timeOfDay() const override;
    QTime timeNow() const override;
    double monotonic() const override;
    void yieldEvents() override;
    void waitUntil(double deadline, const std::function<bool()>& done = {}) override;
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

    void advance(double seconds);
    void setTimeOfDay(double seconds) { tod_ = seconds; }

    // Step of time that each wait moves the clock by while `done` is false (so tests can
    // let simulated input arrive part-way through a wait), and a hook run after every step.
    double waitStep = 0.01;
    std::function<void()> onAdvance;
    // Whether yieldEvents() runs the real Qt event queue (tests with widgets need it).
    bool processQtEvents = true;
    int yields = 0;

private:
    double tod_;
    double mono_ = 1000.0;
};

}  // namespace kv
