#include "platform/HeardClock.h"

#include <time.h>

#include <algorithm>

namespace kv {

qint64 MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void HeardClock::reset()
{
    *this = HeardClock();
}

qint64 HeardClock::lineOffset() const
{
    std::array<qint64, kWindow> v{};
    const int n = std::min(count_, kWindow);
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = offsets_[size_t((next_ - 1 - i + kWindow) % kWindow)];
    std::sort(v.begin(), v.begin() + n);
    return n % 2 ? v[size_t(n / 2)] : (v[size_t(n / 2 - 1)] + v[size_t(n / 2)]) / 2;
}

void HeardClock::startLine(qint64 offset)
{
    haveOdd_ = false;
    offsets_[0] = offset;
    next_ = 1;
    count_ = 1;
}

void HeardClock::addAnswer(qint64 atNs, qint64 heardUs, bool running)
{
    ++answers_;
    lastAtNs_ = atNs;
    if (!running) {
        // The sound stands where the answer says; a line starts anew once it moves.
        running_ = false;
        standUs_ = heardUs;
        count_ = 0;
        haveOdd_ = false;
        return;
    }
    const qint64 offset = heardUs - atNs / 1000;
    if (!running_ || count_ == 0) {
        running_ = true;
        startLine(offset);
        return;
    }
    const qint64 off = offset - lineOffset();
    if (off > kNewCourseUs || off < -kNewCourseUs) {
        // Off the line: one such answer may be late or odd; two that agree are a new
        // course of the sound (the server skipped or repeated some).
        if (haveOdd_ && std::abs(offset - oddOffset_) <= kNewCourseUs) {
            startLine(offset);
            return;
        }
        haveOdd_ = true;
        oddOffset_ = offset;
        return;
    }
    haveOdd_ = false;
    offsets_[size_t(next_)] = offset;
    next_ = (next_ + 1) % kWindow;
    count_ = std::min(count_ + 1, kWindow);
}

qint64 HeardClock::fittedUs(qint64 nowNs) const
{
    qint64 us = 0;
    if (answers_ == 0)
        us = 0;
    else if (!running_ || count_ == 0)
        us = standUs_;
    else
        us = nowNs / 1000 + lineOffset();
    return std::clamp<qint64>(us, 0, limitUs_);
}

qint64 HeardClock::positionUs(qint64 nowNs)
{
    const qint64 target = fittedUs(nowNs);
    if (!posValid_) {
        // The first look (the player looks as the stream starts): from here on the
        // position only moves as described above.
        posValid_ = true;
        posAtNs_ = nowNs;
        posUs_ = target;
        return posUs_;
    }
    const qint64 dtUs = std::max<qint64>(0, nowNs - posAtNs_) / 1000;
    posAtNs_ += dtUs * 1000;  // whole µs only, so no time is lost to rounding
    const qint64 atPace = posUs_ + dtUs;
    if (target > atPace)
        posUs_ = atPace + std::min<qint64>(target - atPace, qint64(double(dtUs) * kSlew));
    else
        posUs_ = std::max(posUs_, target);
    return posUs_;
}

}  // namespace kv
