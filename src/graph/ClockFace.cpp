/*
 * Turns a time of day into hand angles, the four corners of a hand's outline and "hh:mm" text for
 * the clock face.
 */
#include "graph/ClockFace.h"

#include <cmath>

namespace kv {

namespace {
constexpr float kClockPi = 3.14159f;
}

float HourHandAngle(int16_t hr, int16_t min)
{
    // An hour is π/6, so 3:30 gives 3.5/6·π ≈ 1.83; hours 12 to 23 go past 2π and point the same
    // way as the hour minus 12.
    return ((static_cast<float>(hr) + static_cast<float>(min) / 60.0f) / 6.0f) * kClockPi;
}

float MinuteHandAngle(int16_t min, int16_t sec)
{
    return ((static_cast<float>(min) + static_cast<float>(sec) / 60.0f) / 30.0f) * kClockPi;
}

std::array<QPointF, 4> HandOutline(float theta, float length)
{
    const float dx = std::sin(theta), dy = -std::cos(theta);   // along the hand
    const float px = -std::cos(theta), py = -std::sin(theta);  // across it
    // A thin kite, 0.05 wide on either side, with its tail 0.1 behind the centre.
    return {QPointF(length * dx, length * dy),     // tip
            QPointF(0.05f * px, 0.05f * py),       // side
            QPointF(-0.1f * dx, -0.1f * dy),       // tail
            QPointF(-0.05f * px, -0.05f * py)};    // other side
}

QString ClockText(int16_t hr, int16_t min)
{
    return QStringLiteral("%1:%2").arg(hr, 2, 10, QLatin1Char('0')).arg(min, 2, 10, QLatin1Char('0'));
}

}  // namespace kv
