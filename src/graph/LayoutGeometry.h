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

// The panel's size and the client size the window should take, within the room the
// screen leaves. The width rule above holds while the window it asks for fits; when it
// would make the window taller than the screen allows, the panel takes the largest size
// that fits and the window's width shrinks to match. A window the window system sizes
// (maximised, full screen) keeps its size and the panel takes the largest square that
// fits it. Never below the smallest panel.
struct PanelFit {
    int panelTwips = kPanelMinTwips;
    int windowWidthTwips = 0;   // client width to set; 0 = leave the width as it is
    int windowHeightTwips = 0;  // client height to set; 0 = leave the height as it is
};
// widthTwips, heightTwips: the client area now. maxWidthTwips, maxHeightTwips: the
// largest client area the screen's available area allows (0 = no limit known).
PanelFit FitPanel(int widthTwips, int heightTwips, int maxWidthTwips, int maxHeightTwips, bool systemSized);

// The window's outer rectangle moved (not resized) so that it lies inside the available
// area; where it is larger than the area, its top-left corner stays inside.
QRect KeepInside(const QRect& frame, const QRect& available);

// An item given by its top-left corner and its size in panel coordinates, as a widget
// rectangle on a panel of `panelPx` logical pixels square; and the reverse.
QRect PanelToWidget(double left, double top, double width, double height, int panelPx);
QRectF WidgetToPanel(const QRect& r, int panelPx);
// A widget size in pixels as panel units.
double PxToPanelUnits(int px, int panelPx);

}  // namespace kv
