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
    uint64_t callAfter(double seconds, std::function<void()> fn) override;
    void cancel(uint64_t id) override;
    ~SystemClock() override;

private:
    uint64_t nextId_ = 1;
    std::map<uint64_t, QTimer*> timers_;
};

}  // namespace kv
