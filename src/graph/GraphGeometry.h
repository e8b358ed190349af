#pragma once
// Arithmetic of the scrolling graph: the ring of 250 rows and the horizontal scroll.
// Plain functions so that tables of cases can check them.

#include <cstdint>

namespace kv {

// Slots in the ring and the scale of the graph surface.
constexpr int kGraphSlots = 250;
constexpr float kGraphRight = 65536.0f;     // right edge of the chart's frame
constexpr float kGraphScaleWidth = 65900.0f;
constexpr float kGraphScaleHeight = 251.0f;
constexpr float kGraphCentre = 32000.0f;    // where a re-centred value is drawn
constexpr float kGraphHighLimit = 64536.0f; // newest point beyond this scrolls right
constexpr float kGraphLowLimit = 1000.0f;   // newest point before this scrolls left
constexpr float kGraphScrollStep = 5000.0f;

// The slot after `slot`, wrapping from 249 to 0.
constexpr int16_t GraphNextSlot(int16_t slot)
{
    return static_cast<int16_t>(slot + 1 >= kGraphSlots ? 0 : slot + 1);
}

// The offset after scrolling so that the newest value stays in view: first right in
// steps of 5000 while the value stands beyond 64536, then left while it stands before
// 1000 (the right scroll is not repeated after the left one).
float GraphScroll(float offset, float newestValue);

}  // namespace kv
