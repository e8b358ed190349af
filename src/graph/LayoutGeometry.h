#pragma once
// Measures of the main window. Window measures are in twips (15 per logical pixel, so
// the layout is the same at every screen scale); items inside the meter panel are in
// the panel's own coordinates: x -1000..1000 left to right, y 1000..-1000 top to bottom.

#include <QRect>
#include <QRectF>

namespace kv {

constexpr int kTwipsPerPixel = 15;
constexpr int kPanelLeftTwips = 4600;
constexpr int kPanelMinTwips = 6250;
constexpr int kPanelMinWindowTwips = 11050;  // window width up to which the panel stays minimal
constexpr int kPanelRightMarginTwips = 4800 - kPanelLeftTwips;
constexpr int kBelowPanelTwips = 850;         // window height = panel height + this

// Whole logical pixels of a twip measure, and back.
int TwipsToPx(double twips);
constexpr int PxToTwips(int px) { return px * kTwipsPerPixel; }

// Panel width (and height) for a window width.
constexpr int PanelTwips(int windowWidthTwips)
{
    return windowWidthTwips <= kPanelMinWindowTwips ? kPanelMinTwips : windowWidthTwips - 4800;
}
// Window height (client area including the menu bar) for a panel height.
constexpr int WindowHeightTwips(int panelTwips) { return panelTwips + kBelowPanelTwips; }

// An item given by its top-left corner and its size in panel coordinates, as a widget
// rectangle on a panel of `panelPx` logical pixels square; and the reverse.
QRect PanelToWidget(double left, double top, double width, double height, int panelPx);
QRectF WidgetToPanel(const QRect& r, int panelPx);
// A widget size in pixels as panel units.
double PxToPanelUnits(int px, int panelPx);

}  // namespace kv
