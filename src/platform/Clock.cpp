#include "platform/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace kv {

void Clock::Wait_Ticks(double n)
{
    waitUntil(monotonic() + n * 0.054);
}

void Clock::Wait_Seconds(int16_t n)
{
    Wait_Ticks(n * 18.0);
}

void ClockTimer::start(double seconds, std::function<void()> fn)
{
    stop();
    id_ = clock_.callAfter(seconds, [this, fn = std::move(fn)] {
        id_ = 0;
        fn();
    });
}

void ClockTimer::stop()
{
    if (id_ != 0)
        clock_.cancel(id_);
    id_ = 0;
}

float SystemClock::timeOfDay() const
{
    return static_cast<float>(QTime::currentTime().msecsSinceStartOfDay() / 1000.0);
}

QTime SystemClock::timeNow() const
{
    return QTime::currentTime();
}

double SystemClock::monotonic() const
{
    static QElapsedTimer timer;
    static bool started = false;
    if (!started) {
        timer.start();
        started = true;
    }
    return timer.nsecsElapsed() / 1e9;
}

void SystemClock::yieldEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void SystemClock::waitUntil(double deadline, const std::function<bool()>& done)
{
    auto* app = QCoreApplication::instance();
    while (true) {
        if (done && done())
            return;
        const double left = deadline - monotonic();
        if (left <= 0)
            return;
        if (!app) {
            QThread::usleep(static_cast<unsigned long>(std::min(left, 0.01) * 1e6));
            continue;
        }
        // A timer at the deadline makes sure the blocking wait below wakes in time;
        // any other event (input, serial data, another timer) wakes it earlier.
        QTimer wake;
        wake.setSingleShot(true);
        wake.setTimerType(Qt::PreciseTimer);
        wake.start(static_cast<int>(std::ceil(left * 1000.0)));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

uint64_t SystemClock::callAfter(double seconds, std::function<void()> fn)
{
    const uint64_t id = nextId_++;
    auto* t = new QTimer;
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
    t->setObjectName(QStringLiteral("kvcall%1").arg(id));
    QObject::connect(t, &QTimer::timeout, t, [t, fn = std::move(fn)] {
        t->deleteLater();
        fn();
    });
    t->start(static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000.0)));
    timers_[id] = t;
    QObject::connect(t, &QObject::destroyed, [this, id] { timers_.erase(id); });
    return id;
}

SystemClock::~SystemClock()
{
    while (!timers_.empty())
        cancel(timers_.begin()->first);
}

void SystemClock::cancel(uint64_t id)
{
    auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    QTimer* t = it->second;
    timers_.erase(it);
    t->stop();
    t->disconnect();
    delete t;
}

QTime FakeClock::timeNow() const
{
    return QTime(0, 0).addMSecs(static_cast<int>(std::fmod(tod_, 86400.0) * 1000.0));
}

void FakeClock::yieldEvents()
{
    ++yields;
    if (processQtEvents && QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

uint64_t FakeClock::callAfter(double seconds, std::function<void()> fn)
{
    const uint64_t id = nextId_++;
    calls_.emplace(mono_ + std::max(0.0, seconds), std::make_pair(id, std::move(fn)));
    return id;
}

void FakeClock::cancel(uint64_t id)
{
    for (auto it = calls_.begin(); it != calls_.end(); ++it)
        if (it->second.first == id) {
            calls_.erase(it);
            return;
        }
}

void FakeClock::moveTo(double mono)
{
    if (mono <= mono_)
        return;
    const double step = mono - mono_;
    mono_ = mono;
    tod_ += step;
    if (tod_ >= 86400.0)
        tod_ -= 86400.0;
}

void FakeClock::advance(double seconds)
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

bool FakeClock::runUntil(const std::function<bool()>& done, double limit)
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

void FakeClock::waitUntil(double deadline, const std::function<bool()>& done)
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
