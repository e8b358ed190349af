#pragma once
// Where the program's other windows open (the session overview, the User Guide, the
// firmware upgrade): wholly inside the screen's available area (the screen less its
// panels), beside the main window where there is room, and moved and shrunk into the
// area where there is not, at every scale of the screen. A window whose size and place
// are remembered opens there again, brought back inside the area if the screen is
// smaller now.
//
// The placing is a pure function of the screen's available area, the main window's
// frame, the size the window wants and the screen's scale, so it is tested as a table.

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace kv {

// Space left between the main window's frame and the new window's.
constexpr int kWindowGap = 8;

// The frame of a window that wants `wanted` device-independent pixels (its frame's
// size at 100%) on a screen scaled by `scale`, next to the main window's frame
// `mainFrame`, within `available`. `available`, `mainFrame` and the result are in the
// screen's device pixels. Tried in turn: right of the main window, left of it, below,
// above, each sliding along the main window's side to stay inside; where no side has
// room, the side with the most room, overlapping the main window as little as the
// area allows. The size is shrunk to the area where it is larger.
QRect PlaceBeside(const QRect& available, const QRect& mainFrame, const QSize& wanted, double scale);

// `frame` moved (and shrunk if need be) so that it lies wholly inside `available`.
QRect FitFrameInside(const QRect& available, const QRect& frame);

// Where a window's client area goes (device-independent pixels) so that its frame, the
// client area grown by `frame` (the window system's borders and title bar), lies wholly
// inside `available`: at `remembered` (a frame's top left and a client area's size) when
// that is valid, else beside `mainFrame` with a client area of `wantedClient`. `scale`
// is the screen's device pixel ratio; the frame's edges fall on whole device pixels.
QRect ClientPlace(const QRect& available, const QRect& mainFrame, const QSize& wantedClient, const QMargins& frame,
                  double scale, const QRect& remembered = QRect());

// Opens `window` (not yet shown, or shown before) at its remembered place from
// `prefsFile` under `key`, or beside `mainWindow` with a client area of
// `wantedClient`; both kept inside the available area of the main window's screen.
// The frame is taken to be the main window's until the window system has framed this
// window: once it has, the window is brought inside again by its own frame (a dialog's
// or a tool window's frame can differ from the main window's).
void PlaceWindow(QWidget* window, QWidget* mainWindow, const QSize& wantedClient, const QString& prefsFile,
                 const QString& key);
// Remembers `window`'s place and size in `prefsFile` under `key` (nothing when the
// file name is empty).
void RememberWindowPlace(QWidget* window, const QString& prefsFile, const QString& key);

}  // namespace kv
