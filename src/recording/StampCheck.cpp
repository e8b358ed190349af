/*
 * Turns each stamp into a yes or no (accept) or a sentence (why) by three tests: at most
 * kStampSlackMs before position 0, at most kStampSlackMs past a known sound length, and at most
 * kStampJumpMs past the highest stamp accepted so far, which only accept() raises.
 */
#include "recording/StampCheck.h"

#include <algorithm>

namespace kv {

namespace {
// "h:mm:ss.fff" (or "mm:ss.fff" under an hour) of a stamp that may be negative.
QString StampText(int64_t ms)
{
    const bool negative = ms < 0;
    // Negating in unsigned arithmetic gives the magnitude even for the most negative int64_t; e.g.
    // -3723004 becomes 3723004, printed as "-1:02:03.004".
    const uint64_t a = negative ? uint64_t(0) - uint64_t(ms) : uint64_t(ms);
    const uint64_t h = a / 3600000, m = a / 60000 % 60, s = a / 1000 % 60, f = a % 1000;
    QString t = h > 0 ? QStringLiteral("%1:%2:%3.%4")
                            .arg(h)
                            .arg(m, 2, 10, QLatin1Char('0'))
                            .arg(s, 2, 10, QLatin1Char('0'))
                            .arg(f, 3, 10, QLatin1Char('0'))
                      : QStringLiteral("%1:%2.%3")
                            .arg(m, 2, 10, QLatin1Char('0'))
                            .arg(s, 2, 10, QLatin1Char('0'))
                            .arg(f, 3, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + t : t;
}
}  // namespace

QString StampCheck::why(int64_t t) const
{
    if (t < -kStampSlackMs)
        return QStringLiteral("stamped %1, before the sound's start").arg(StampText(t));
    if (soundMs_ >= 0 && t > soundMs_ + kStampSlackMs)
        return QStringLiteral("stamped %1, beyond the sound's end at %2").arg(StampText(t), StampText(soundMs_));
    if (t > latest_ + kStampJumpMs)
        return QStringLiteral("stamped %1, more than an hour after the stamp before it (%2)")
            .arg(StampText(t), StampText(latest_));
    return QString();
}

bool StampCheck::accept(int64_t t)
{
    // The tests of why(), without making its text: this runs for every record read.
    if (t < -kStampSlackMs || (soundMs_ >= 0 && t > soundMs_ + kStampSlackMs) || t > latest_ + kStampJumpMs)
        return false;
    // A stamp that steps back is accepted without lowering latest_, so the next jump is still
    // measured from the highest.
    latest_ = std::max(latest_, t);
    return true;
}

}  // namespace kv
