#pragma once
// Geometry of the analogue clock face: hand angles and the four corners of a hand's
// outline, on a face of radius 1 centred at (0, 0) with y growing downwards.

#include <array>
#include <cstdint>

#include <QPointF>
#include <QString>

namespace kv {

// Hand angles in radians, 0 pointing up to 12 and growing clockwise.
float HourHandAngle(int16_t hr, int16_t min);
float MinuteHandAngle(int16_t min, int16_t sec);

// Tip, side, tail and other side of a hand of length `length` at angle `theta`; the
// outline runs through them in that order and back to the tip.
std::array<QPointF, 4> HandOutline(float theta, float length);

// "hh:mm" for the digital clock (seconds are never shown).
QString ClockText(int16_t hr, int16_t min);

}  // namespace kv
