#include "graph/GraphGeometry.h"

namespace kv {

float GraphScroll(float offset, float newestValue)
{
    // Each loop stops if a step no longer changes the offset (a value far beyond what
    // the readings and gain factors can give), so it can never hang.
    while (newestValue - offset > kGraphHighLimit) {
        const float next = offset + kGraphScrollStep;
        if (next == offset)
            break;
        offset = next;
    }
    while (newestValue - offset < kGraphLowLimit) {
        const float next = offset - kGraphScrollStep;
        if (next == offset)
            break;
        offset = next;
    }
    return offset;
}

}  // namespace kv
