/*
 * Converts between twips, logical pixels and panel coordinates, fits the square meter panel into
 * the room the screen leaves, and moves the window back inside the available area. FitPanel builds
 * on the header's PanelTwips and WindowHeightTwips.
 */
#include "graph/LayoutGeometry.h"

#include <algorithm>
#include <cmath>

namespace kv {

int TwipsToPx(double twips)
{
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

QRect PanelToWidget(double left, double top, double width, double height, int panelPx)
{
    // Pixels per panel unit: on a 400 px panel k is 0.2, so left -1000 maps to x 0 and top 1000 to
    // y 0; y flips because panel y grows upwards.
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

PanelFit FitPanel(int widthTwips, int heightTwips, int maxWidthTwips, int maxHeightTwips, bool systemSized)
{
    PanelFit fit;
    int panel = PanelTwips(widthTwips);
    if (systemSized) {
        // A window the system sizes keeps its size, so the panel only shrinks to the height less
        // the strip below it.
        panel = std::min(panel, heightTwips - kBelowPanelTwips);
        fit.panelTwips = std::max(kPanelMinTwips, panel);
        return fit;
    }
    // Height is checked first; when it limits, the window width follows the smaller panel plus its
    // 4800 twips of margins.
    if (maxHeightTwips > 0 && WindowHeightTwips(panel) > maxHeightTwips) {
        panel = std::max(kPanelMinTwips, maxHeightTwips - kBelowPanelTwips);
        fit.windowWidthTwips = std::max(kPanelMinWindowTwips, panel + 4800);
    }
    // Then the width limit is checked, against the width just chosen or else the current one.
    if (maxWidthTwips > 0 && (fit.windowWidthTwips ? fit.windowWidthTwips : widthTwips) > maxWidthTwips) {
        fit.windowWidthTwips = std::max(kPanelMinWindowTwips, maxWidthTwips);
        panel = std::min(panel, PanelTwips(fit.windowWidthTwips));
    }
    fit.panelTwips = panel;
    fit.windowHeightTwips = WindowHeightTwips(panel);
    return fit;
}

QRect KeepInside(const QRect& frame, const QRect& available)
{
    QRect r = frame;
    if (r.right() > available.right())
        r.moveRight(available.right());
    if (r.bottom() > available.bottom())
        r.moveBottom(available.bottom());
    if (r.left() < available.left())
        r.moveLeft(available.left());
    if (r.top() < available.top())
        r.moveTop(available.top());
    return r;
}

double PxToPanelUnits(int px, int panelPx)
{
    return px * 2000.0 / panelPx;
}

}  // namespace kv
