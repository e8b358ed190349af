/*
 * Keeps recent delivery bounds in a deque whose front is their minimum, and moves the start in use
 * toward that minimum at a limited rate. moveTo records the current start before changing the
 * target, so the start never jumps.
 */
#include "platform/SoundStart.h"

namespace kv {

qint64 SoundStart::startAt(qint64 nowNs) const
{
    if (!started_)
        return qMin(nowNs, kFirstSoundWithinNs);
    // Example: slewing from 50 ms toward 30 ms, 100 ms later moved is 10 ms, so the start is 40
    // ms; qMax and qMin stop it at the target.
    const qint64 moved = (nowNs - slewSinceNs_) / kCatchUpShare;
    return slewFromNs_ > targetNs_ ? qMax(targetNs_, slewFromNs_ - moved) : qMin(targetNs_, slewFromNs_ + moved);
}

void SoundStart::moveTo(qint64 nowNs, qint64 target)
{
    if (target == targetNs_)
        return;
    slewFromNs_ = startAt(nowNs);
    slewSinceNs_ = nowNs;
    targetNs_ = target;
}

void SoundStart::delivered(qint64 nowNs, qint64 handedNs)
{
    const qint64 bound = qMax(qint64(0), nowNs - handedNs);
    // Drops bounds no earlier than the new one, so bounds rise from front to back and the front
    // stays the window's minimum.
    while (!bounds_.empty() && bounds_.back().second >= bound)
        bounds_.pop_back();
    bounds_.emplace_back(nowNs, bound);
    while (bounds_.front().first < nowNs - kWindowNs)
        bounds_.pop_front();

    if (!started_) {
        started_ = true;
        // Held at 0 until now, the position starts from what was handed over; past
        // kFirstSoundWithinNs it has run on the clock from there.
        slewFromNs_ = targetNs_ = nowNs <= kFirstSoundWithinNs ? bound : kFirstSoundWithinNs;
        slewSinceNs_ = nowNs;
    }
    moveTo(nowNs, bounds_.front().second);
}

void SoundStart::placed(qint64 nowNs, qint64 handedNs, qint64 startNs)
{
    started_ = true;
    bounds_.clear();
    slewFromNs_ = targetNs_ = qBound(qint64(0), startNs, nowNs);
    slewSinceNs_ = nowNs;
    delivered(nowNs, handedNs);
}

}  // namespace kv
