#include "graph/LayoutGeometry.h"

#include <cmath>

namespace kv {

int TwipsToPx(double twips)
{
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

QRect PanelToWidget(double left, double top, double width, double height, int panelPx)
{
    const double k = panelPx / 2000.0;
    const int x = static_cast<int>(std::lround((left + 1000.0) * k));
    const int y = static_cast<int>(std::lround((1000.0 - top) * k));
    const int w = static_cast<int>(std::lround(width * k));
    const int h = static_cast<int>(std::lround(height * k));
    return QRect(x, y, w, h);
}

QRectF WidgetToPanel(const QRect& r, int panelPx)
{
    const double u = 2000.0 / panelPx;
    return QRectF(r.x() * u - 1000.0, 1000.0 - r.y() * u, r.width() * u, r.height() * u);
}

double PxToPanelUnits(int px, int panelPx)
{
    return px * 2000.0 / panelPx;
}

}  // namespace kv
