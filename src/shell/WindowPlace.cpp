#include "shell/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>

namespace kv {

namespace {

// `frame` slid along one axis into [lo, hi] (its size already fits).
int SlideInto(int pos, int size, int lo, int hi)
{
    return std::clamp(pos, lo, std::max(lo, hi - size + 1));
}

int FrameOverlapArea(const QRect& a, const QRect& b)
{
    const QRect i = a.intersected(b);
    return i.isValid() ? i.width() * i.height() : 0;
}

}  // namespace

QRect FitFrameInside(const QRect& available, const QRect& frame)
{
    if (available.isEmpty())
        return frame;
    const QSize size = frame.size().boundedTo(available.size());
    return QRect(SlideInto(frame.x(), size.width(), available.left(), available.right()),
                 SlideInto(frame.y(), size.height(), available.top(), available.bottom()), size.width(), size.height());
}

QRect PlaceBeside(const QRect& available, const QRect& mainFrame, const QSize& wanted, double scale)
{
    scale = scale > 0 ? scale : 1.0;
    QSize size(static_cast<int>(std::ceil(wanted.width() * scale)), static_cast<int>(std::ceil(wanted.height() * scale)));
    if (available.isEmpty())
        return QRect(mainFrame.topLeft(), size);
    size = size.boundedTo(available.size());
    const int gap = static_cast<int>(std::lround(kWindowGap * scale));
    const int w = size.width();
    const int h = size.height();
    const int top = SlideInto(mainFrame.top(), h, available.top(), available.bottom());
    const int left = SlideInto(mainFrame.left(), w, available.left(), available.right());
    // Right, left, below, above; the room each side leaves.
    const std::array<QRect, 4> sides{
        QRect(mainFrame.right() + 1 + gap, top, w, h),
        QRect(mainFrame.left() - gap - w, top, w, h),
        QRect(left, mainFrame.bottom() + 1 + gap, w, h),
        QRect(left, mainFrame.top() - gap - h, w, h),
    };
    for (const QRect& r : sides)
        if (available.contains(r))
            return r;
    // No side has room: each brought inside, the one that covers least of the main window.
    QRect best;
    int bestOverlap = -1;
    for (const QRect& r : sides) {
        const QRect inside = FitFrameInside(available, r);
        const int overlap = FrameOverlapArea(inside, mainFrame);
        if (bestOverlap < 0 || overlap < bestOverlap) {
            best = inside;
            bestOverlap = overlap;
        }
    }
    return best;
}

namespace {

QRect ToDevicePixels(const QRect& r, double s)
{
    return QRect(static_cast<int>(std::lround(r.x() * s)), static_cast<int>(std::lround(r.y() * s)),
                 static_cast<int>(std::lround(r.width() * s)), static_cast<int>(std::lround(r.height() * s)));
}

QRect FromDevicePixels(const QRect& r, double s)
{
    // Inward rounding keeps a frame that was inside the area inside it.
    const int x = static_cast<int>(std::ceil(r.x() / s));
    const int y = static_cast<int>(std::ceil(r.y() / s));
    const int right = static_cast<int>(std::floor((r.x() + r.width()) / s));
    const int bottom = static_cast<int>(std::floor((r.y() + r.height()) / s));
    return QRect(x, y, std::max(1, right - x), std::max(1, bottom - y));
}

}  // namespace

void PlaceWindow(QWidget* window, QWidget* mainWindow, const QSize& wantedClient, const QString& prefsFile,
                 const QString& key)
{
    if (!window)
        return;
    const QScreen* screen = mainWindow && mainWindow->screen() ? mainWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();  // device-independent pixels
    // The window system's frame: the main window's, until this one has its own.
    QMargins frame;
    if (mainWindow && mainWindow->isVisible())
        frame = QMargins(mainWindow->geometry().left() - mainWindow->frameGeometry().left(),
                         mainWindow->geometry().top() - mainWindow->frameGeometry().top(),
                         mainWindow->frameGeometry().right() - mainWindow->geometry().right(),
                         mainWindow->frameGeometry().bottom() - mainWindow->geometry().bottom());
    QRect place;  // the frame, device-independent
    QRect remembered;
    if (!prefsFile.isEmpty())
        remembered = QSettings(prefsFile, QSettings::IniFormat).value(key).toRect();
    if (remembered.isValid() && !remembered.isEmpty()) {
        // Remembered: where its frame was, and its client area's size.
        place = FitFrameInside(available, QRect(remembered.topLeft(), remembered.size().grownBy(frame)));
    } else {
        const double scale = screen->devicePixelRatio();
        const QRect mainFrame = mainWindow ? mainWindow->frameGeometry() : QRect(available.topLeft(), QSize(0, 0));
        const QSize wantedFrame = (wantedClient.isValid() ? wantedClient : window->size()).grownBy(frame);
        place = FromDevicePixels(PlaceBeside(ToDevicePixels(available, scale), ToDevicePixels(mainFrame, scale), wantedFrame, scale),
                           scale);
        place = FitFrameInside(available, place);
    }
    const QRect client = place.marginsRemoved(frame);
    window->resize(client.size().expandedTo(QSize(1, 1)).boundedTo(window->maximumSize()));
    window->move(place.topLeft());  // move() places the frame
}

void RememberWindowPlace(QWidget* window, const QString& prefsFile, const QString& key)
{
    if (!window || prefsFile.isEmpty())
        return;
    QSettings prefs(prefsFile, QSettings::IniFormat);
    // Where its frame is and the size of its client area (the frame is the window system's).
    prefs.setValue(key, QRect(window->frameGeometry().topLeft(), window->size()));
    prefs.sync();
}

}  // namespace kv
