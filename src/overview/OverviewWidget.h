#pragma once
// The overview's drawing: the painted session with the sound's cursor. A click or a drag
// asks to seek to the time under the pointer; the mouse wheel zooms in time around the
// pointer; the view scrolls by whole columns. What is painted is kept as a picture, so a
// moving cursor costs one copy and one line.

#include <QImage>
#include <QWidget>
#include <functional>

#include "overview/OverviewColumns.h"
#include "overview/OverviewPainter.h"
#include "overview/SessionSeries.h"

namespace kv {

class OverviewWidget : public QWidget {
    Q_OBJECT
public:
    explicit OverviewWidget(QWidget* parent = nullptr);

    // Shows a session (the whole of it); `emptyText` stands in the plot when it has no
    // readings.
    void setSeries(SessionSeries series, const QString& title, const QString& emptyText = QString());
    const SessionSeries& series() const { return series_; }
    void setState(const QString& state);
    void setCursorMs(int64_t ms);  // negative: no cursor
    int64_t cursorMs() const { return cursorMs_; }

    const OverviewView& view() const { return view_; }
    // Zoom step 0 shows the whole session; each step in shows 4/5 of the time before.
    int zoomStep() const { return zoomStep_; }
    void zoomAt(int steps, double plotX);  // positive steps zoom in, keeping plotX's time
    void showWholeSession();
    void scrollTo(int firstColumn);
    int scrollRange() const;  // highest first column
    // The stamp (ms) at a point of the widget, within the session.
    int64_t timeAt(const QPoint& pos) const;
    QRect plotRect() const { return OverviewPlotRect(size()); }

    // The picture as the widget shows it, at `pixelRatio`.
    QImage picture(qreal pixelRatio);

    // The user asked to seek: a press, a drag (when let go) or a key.
    std::function<void(int64_t ms)> seekRequested;
    // The view changed (zoom or scroll): the window follows with its scroll bar.
    std::function<void()> viewChanged;

    // Time of one redraw of the painted picture (ms), for the benchmark.
    double lastPaintMs() const { return lastPaintMs_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    double fitMsPerColumn() const;
    void applyZoom(int step, double keepTime, double atX);
    void invalidate();
    void renderCache();

    SessionSeries series_;
    ColumnCache cache_{series_};
    QString title_;
    QString state_;
    QString emptyText_;
    OverviewView view_;
    int zoomStep_ = 0;
    int64_t cursorMs_ = -1;
    int64_t dragMs_ = -1;   // where a drag would seek to, while the button is down
    int64_t pressMs_ = -1;  // where the press sought
    QImage cache_image_;
    bool cacheValid_ = false;
    double lastPaintMs_ = 0;
    int wheelRest_ = 0;  // wheel movement short of a whole step
    // Steps of the wheel at one place keep the time first found under the pointer, so
    // rounding to whole columns does not make it wander.
    double anchorX_ = -1;
    double anchorTime_ = 0;
    OverviewView anchorView_;
};

}  // namespace kv
