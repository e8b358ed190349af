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

void FakeClock::advance(double seconds)
{
    mono_ += seconds;
    tod_ += seconds;
    if (tod_ >= 86400.0)
        tod_ -= 86400.0;
    if (onAdvance)
        onAdvance();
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
