/*
 * Runs the clock's delayed calls on single-shot Qt timers kept in a map by id, so cancel() and the
 * destructor can stop any timer that has not fired yet. A fired timer deletes itself later, and
 * its destroyed signal removes its own entry. ClockTimer holds one such id and clears it when the
 * call runs.
 */
#include "platform/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace kv {

void ClockTimer::start(double seconds, std::function<void()> fn)
{
    stop();
    // The id is cleared before fn runs, so fn may call start() again and keep the new id.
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
    // The first call starts the timer, so monotonic time counts from the first reading.
    if (!started) {
        timer.start();
        started = true;
    }
    return timer.nsecsElapsed() / 1e9;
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
    // Negative waits become 0, and milliseconds round up: 0.0505 s waits 51 ms.
    t->start(static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000.0)));
    timers_[id] = t;
    QObject::connect(t, &QObject::destroyed, [this, id] { timers_.erase(id); });
    return id;
}

SystemClock::~SystemClock()
{
    // cancel() erases the entry it is given, so this loop empties the map.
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
    // Disconnecting first means the destroyed handler does not touch the map during delete.
    t->disconnect();
    delete t;
}

}  // namespace kv
