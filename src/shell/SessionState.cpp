#include "shell/SessionState.h"

#include <algorithm>
#include <cmath>

namespace kv {

int32_t RoundEven(double v)
{
    return static_cast<int32_t>(std::nearbyint(v));  // default rounding mode: ties to even
}

int GainPosition(float gain)
{
    return std::clamp(static_cast<int>(RoundEven(gain)), 1, 23);
}

}  // namespace kv
