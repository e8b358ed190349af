#pragma once
// Shared helpers of the graph and clock tests: the gain label table and pixel checks.

#include <QImage>
#include <QString>
#include <array>

#include "platform/DrawSurface.h"
#include "state/SessionState.h"

namespace kvtest {

// The gain factor texts of knob positions 1..23, as the gain control fills them.
inline void FillGainLabels(kv::SessionState& s)
{
    static const std::array<const char*, 24> texts{
        "", "1", "1.25", "1.5", "1.75", "2.0", "2.5", "3.0", "3.5", "4", "5", "6", "7",
        "8", "10", "12", "14", "16", "20", "24", "28", "32", "36", "42"};
    for (int i = 1; i <= 23; ++i)
        s.Gain_Labels[i] = QString::fromLatin1(texts[i]);
}

// Whether a pixel of colour `c` lies within `radius` device pixels of the user point.
inline bool ColourNear(const kv::DrawSurface& surface, const QImage& img, double x, double y,
                       kv::VbColor c, int radius = 1)
{
    const QPointF w = surface.toWidget(x, y) * img.devicePixelRatio();
    const int cx = static_cast<int>(std::floor(w.x()));
    const int cy = static_cast<int>(std::floor(w.y()));
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = cx + dx, py = cy + dy;
            if (px < 0 || py < 0 || px >= img.width() || py >= img.height())
                continue;
            if (kv::FromQColor(img.pixelColor(px, py)) == c)
                return true;
        }
    return false;
}

}  // namespace kvtest
