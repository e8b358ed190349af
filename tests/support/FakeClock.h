// The clock for tests: time stands still until a wait or advance() moves it, and the
// calls the program asked for run when the time they were due is passed.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTime>
#include <algorithm>
#include <cmath>

#include "platform/Clock.h"

namespace kv {

// A clock for tests: time stands still until a wait or advance() moves it. The time
// of day wraps at midnight while the monotonic time runs on.
class FakeClock : public Clock {
public:
    explicit FakeClock(double startTimeOfDay = 12 * 3600.0) : tod_(startTimeOfDay) {}

    float timeOfDay() const override { return static_cast<float>(tod_); }
    QTime timeNow() const override;
    double monotonic() const override { return mono_; }
    // Runs the pending window events once (when processQtEvents).
    void yieldEvents();
    // Moves the time on in waitStep steps, running window events, until the deadline
    // or `done`.
    void waitUntil(double deadline, const std::function<bool()>& done = {});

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

inline QTime FakeClock::timeNow() const
{
    return QTime(0, 0).addMSecs(static_cast<int>(std::fmod(tod_, 86400.0) * 1000.0));
}

inline void FakeClock::yieldEvents()
{
    ++yields;
    if (processQtEvents && QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

inline uint64_t FakeClock::callAfter(double seconds, std::function<void()> fn)
{
    const uint64_t id = nextId_++;
    calls_.emplace(mono_ + std::max(0.0, seconds), std::make_pair(id, std::move(fn)));
    return id;
}

inline void FakeClock::cancel(uint64_t id)
{
    for (auto it = calls_.begin(); it != calls_.end(); ++it)
        if (it->second.first == id) {
            calls_.erase(it);
            return;
        }
}

inline void FakeClock::moveTo(double mono)
{
    if (mono <= mono_)
        return;
    const double step = mono - mono_;
    mono_ = mono;
    tod_ += step;
    if (tod_ >= 86400.0)
        tod_ -= 86400.0;
}

inline void FakeClock::advance(double seconds)
{
    const double end = mono_ + seconds;
    // Calls that fall due on the way run at their own moment, earliest first; a call
    // may ask for another, which runs too if it falls due before the end.
    while (!calls_.empty() && calls_.begin()->first <= end) {
        auto it = calls_.begin();
        moveTo(it->first);
        std::function<void()> fn = std::move(it->second.second);
        calls_.erase(it);
        fn();
    }
    moveTo(end);
    if (onAdvance)
        onAdvance();
}

inline bool FakeClock::runUntil(const std::function<bool()>& done, double limit)
{
    const double end = mono_ + limit;
    while (!done()) {
        if (mono_ >= end)
            return false;
        yieldEvents();
        advance(std::min(waitStep, end - mono_));
    }
    return true;
}

inline void FakeClock::waitUntil(double deadline, const std::function<bool()>& done)
{
    while (true) {
        yieldEvents();
        if (done && done())
            return;
        if (mono_ >= deadline)
            return;
        advance(std::min(waitStep, deadline - mono_));
    }
}

}  // namespace kv
