#include "shell/WindowPlace.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTimer>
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

QRect ClientPlace(const QRect& available, const QRect& mainFrame, const QSize& wantedClient, const QMargins& frame,
                  double scale, const QRect& remembered)
{
    scale = scale > 0 ? scale : 1.0;
    QRect place;  // the frame, device-independent
    if (remembered.isValid() && !remembered.isEmpty()) {
        // Remembered: where its frame was, and its client area's size.
        place = FitFrameInside(available, QRect(remembered.topLeft(), remembered.size().grownBy(frame)));
    } else {
        const QSize wantedFrame = wantedClient.grownBy(frame);
        place = FromDevicePixels(
            PlaceBeside(ToDevicePixels(available, scale), ToDevicePixels(mainFrame, scale), wantedFrame, scale), scale);
        place = FitFrameInside(available, place);
    }
    return place.marginsRemoved(frame);
}

namespace {

QMargins FrameMargins(const QWidget* w)
{
    const QRect g = w->geometry();
    const QRect f = w->frameGeometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

// Brings a window's frame inside its screen's available area once the window system has
// framed it: for a moment after each show, a move or resize that leaves the frame
// partly outside is answered by moving (and if need be shrinking) the window. Later
// moves are the user's own and stay as they are.
class KeepFrameInside : public QObject {
public:
    static inline const QString kName = QStringLiteral("kvKeepFrameInside");
    explicit KeepFrameInside(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName(kName);
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window_)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            shown_.start();
            QTimer::singleShot(0, this, [this] { fit(); });
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (shown_.isValid() && shown_.elapsed() < kSettleMs)
                QTimer::singleShot(0, this, [this] { fit(); });
            break;
        default:
            break;
        }
        return false;
    }

private:
    static constexpr int kSettleMs = 1500;

    void fit()
    {
        if (fitting_ || !window_->isVisible() || window_->isMaximized() || window_->isFullScreen())
            return;
        const QScreen* screen = window_->screen();
        if (!screen)
            return;
        const QRect frame = window_->frameGeometry();
        const QRect inside = FitFrameInside(screen->availableGeometry(), frame);
        if (inside == frame)
            return;
        fitting_ = true;
        const QSize client = inside.marginsRemoved(FrameMargins(window_)).size();
        if (client != window_->size())
            window_->resize(client.expandedTo(QSize(1, 1)));
        window_->move(inside.topLeft());  // move() places the frame
        fitting_ = false;
    }

    QWidget* window_;
    QElapsedTimer shown_;
    bool fitting_ = false;
};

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
    // The window system's frame: the window's own once it has one, else the main window's.
    QMargins frame;
    if (window->isVisible() && window->frameGeometry() != window->geometry())
        frame = FrameMargins(window);
    else if (mainWindow && mainWindow->isVisible())
        frame = FrameMargins(mainWindow);
    QRect remembered;
    if (!prefsFile.isEmpty())
        remembered = QSettings(prefsFile, QSettings::IniFormat).value(key).toRect();
    const QRect mainFrame = mainWindow ? mainWindow->frameGeometry() : QRect(available.topLeft(), QSize(0, 0));
    const QSize wanted = wantedClient.isValid() ? wantedClient : window->size();
    const QRect client = ClientPlace(available, mainFrame, wanted, frame, screen->devicePixelRatio(), remembered);
    window->resize(client.size().expandedTo(QSize(1, 1)).boundedTo(window->maximumSize()));
    // A window that cannot be as small as the place: its real size brought inside.
    const QRect place = FitFrameInside(available, QRect(client.topLeft(), window->size()).marginsAdded(frame));
    window->move(place.topLeft());  // move() places the frame
    if (!window->findChild<QObject*>(KeepFrameInside::kName, Qt::FindDirectChildrenOnly))
        new KeepFrameInside(window);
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
