#pragma once
// The overview's drawing: the painted session with the sound's cursor and the markers.
// A click or a drag asks to seek to the time under the pointer; a drag that starts on a
// marker's line moves that marker instead (asked for when let go); a right click asks
// for a marker under the pointer; Shift+drag selects a span of time without seeking,
// and Shift+click on one marker's line and then another's selects the span between them; the mouse wheel zooms in time around the pointer; the
// view scrolls by whole columns. The time, clock time and dial value under the pointer
// show beside it as it moves, and a marker's note on hover. What is painted is kept as a
// picture, so a moving cursor or pointer costs one copy and a few lines.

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
    void setTitle(const QString& title);
    const QString& title() const { return title_; }
    void setCursorMs(int64_t ms);  // negative: no cursor
    int64_t cursorMs() const { return cursorMs_; }
    // The session's markers in time order, and the clock time of sound position 0
    // (invalid when not known).
    void setMarkers(std::vector<SessionMarker> markers);
    const std::vector<SessionMarker>& markers() const { return markers_; }
    void setClockStart(const QDateTime& start);
    // Time under the pointer (ms), negative when the pointer is not over the plot; and
    // the readout shown for it ("time · clock time · dial value").
    int64_t pointerMs() const { return pointerMs_; }
    QString readoutText(int64_t ms) const;
    // A second session shown over this one in a colour of its own, its time at this
    // one's time t being t + offsetMs (OverviewOverlay::compare); `name` in the legend.
    void setComparison(SessionSeries series, const QString& name, int64_t offsetMs);
    void clearComparison();
    bool comparing() const { return comparing_; }
    const SessionSeries& compared() const { return compare_; }
    int64_t compareOffsetMs() const { return compareOffsetMs_; }
    // The values under the pointer at this session's time `ms`: this session's dial
    // value and, when comparing, the compared one's at its aligned time. A value is
    // that of the reading stamped nearest the time within a second (none when there is
    // none, or it is a link loss).
    struct PointerValues {
        bool has = false;
        double dial = 0;
        bool compareHas = false;
        double compareDial = 0;
        int64_t compareMs = 0;  // the compared session's own time
        double difference() const { return dial - compareDial; }  // when both are there
    };
    PointerValues valuesAt(int64_t ms) const;
    // Scrolls (at the present zoom) so that `ms` stands a tenth of the way in from the left.
    void scrollToShow(int64_t ms);
    // Whether `ms` lies within the columns in view.
    bool inView(int64_t ms) const;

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
    // The user scrolled the view sideways (wheel or touchpad).
    std::function<void()> userScrolled;
    // A right click asks for a marker at its time; a marker's line dragged and let go asks
    // for the marker (index in time order) to move there.
    std::function<void(int64_t ms)> markerAddRequested;
    std::function<void(int index, int64_t ms)> markerMoveRequested;
    // The user selected a span (from < to, ms) by Shift+drag or Shift+click on two markers.
    std::function<void(int64_t fromMs, int64_t toMs)> spanSelected;
    // The span drawn as a band over the plot; negative values: none.
    void setSpan(int64_t fromMs, int64_t toMs);
    int64_t spanFromMs() const { return spanFrom_; }
    int64_t spanToMs() const { return spanTo_; }
    // The marker a first Shift+click took (-1: none): a second one on another marker
    // selects the span between them.
    int spanMarker() const { return spanMarker_; }
    // The pointer moved over the plot (or left it: -1).
    std::function<void(int64_t ms)> pointerMoved;

    // Time of one redraw of the painted picture (ms), for the benchmark.
    double lastPaintMs() const { return lastPaintMs_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent*) override;

private:
    double fitMsPerColumn() const;
    void applyZoom(int step, double keepTime, double atX);
    void invalidate();
    void renderCache();
    OverviewOverlay overlay() const;
    void setPointer(const QPoint& pos);

    SessionSeries series_;
    ColumnCache cache_{series_};
    bool comparing_ = false;
    SessionSeries compare_;
    QString compareName_;
    int64_t compareOffsetMs_ = 0;
    QString title_;
    QString state_;
    QString emptyText_;
    OverviewView view_;
    int zoomStep_ = 0;
    int64_t cursorMs_ = -1;
    int64_t dragMs_ = -1;   // where a drag would seek to, while the button is down
    int64_t pressMs_ = -1;  // where the press sought
    std::vector<SessionMarker> markers_;
    QDateTime start_;
    int64_t spanFrom_ = -1;  // the span shown (ms); -1: none
    int64_t spanTo_ = -1;
    bool spanDrag_ = false;  // a Shift+drag is selecting it
    int spanMarker_ = -1;    // the marker of a first Shift+click
    int dragMarker_ = -1;   // the marker whose line is dragged
    int64_t dragMarkerMs_ = 0;
    int64_t pointerMs_ = -1;
    QPoint pointerPos_;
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
