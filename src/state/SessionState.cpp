#include "state/SessionState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kv {

int32_t RoundEven(double v)
{
    const double r = std::nearbyint(v);  // default rounding mode: ties to even
    if (!(r == r))
        return 0;
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

float BaseReadingOf(double v)
{
    // The largest float below 2^31: a base any reading conversion can take back.
    constexpr float kTop = 2147483520.0f;
    constexpr float kBottom = -2147483648.0f;
    if (!(v == v))
        return 32768.0f;
    if (v >= kTop)
        return kTop;
    if (v <= kBottom)
        return kBottom;
    return static_cast<float>(v);
}

int GainPosition(float gain)
{
    return std::clamp(static_cast<int>(RoundEven(gain)), 1, 23);
}

}  // namespace kv
