/*
 * A Qt widget that shows one session's overview and lets the user seek, zoom, scroll, drag markers
 * and select a span on it. The full picture comes from PaintOverview and is kept in an image that
 * is redrawn only after invalidate() marks it stale. Each paint then draws three things over that
 * image: the selected span, the play cursor (or the time being dragged) and the pointer's hairline
 * with its readout. Zoom is held as a step count from the whole-session fit, and applyZoom keeps a
 * chosen time under a chosen column. The optional callbacks are invoked only when they are set.
 */
#include "overview/OverviewWidget.h"

#include <QElapsedTimer>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "meter/MeterMath.h"

namespace kv {

namespace {
// Each zoom step multiplies the fitted ms per column by this factor. For example, a fit of 100 ms
// at step 3 gives 100 × 0.512 = 51.2 ms per column.
constexpr double kZoomFactor = 0.8;
// Upper bound on the step count. The floor that applyZoom applies usually stops deeper zooming
// well before this.
constexpr int kMaxZoomSteps = 60;
}  // namespace

OverviewWidget::OverviewWidget(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(240, 120);
    setMouseTracking(true);  // the readout follows the pointer
    setFocusPolicy(Qt::StrongFocus);
    // The cached image is opaque and paintEvent draws it over every rectangle it is asked to
    // paint, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Resets the zoom to fit the whole new session. The column cache is cleared because it holds the
// previous series' columns.
void OverviewWidget::setSeries(SessionSeries series, const QString& title, const QString& emptyText)
{
    emptyText_ = emptyText;
    series_ = std::move(series);
    cache_.clear();
    title_ = title;
    zoomStep_ = 0;
    view_ = FitWholeSession(series_, plotRect().width());
    invalidate();
    if (viewChanged)
        viewChanged();
}

void OverviewWidget::setState(const QString& state)
{
    if (state == state_)
        return;
    state_ = state;
    invalidate();
}

void OverviewWidget::setTitle(const QString& title)
{
    if (title == title_)
        return;
    title_ = title;
    invalidate();
}

// Invalidates no cache, because the cursor is drawn in paintEvent rather than into the cached
// picture. A negative time maps to column -1.
void OverviewWidget::setCursorMs(int64_t ms)
{
    if (ms == cursorMs_)
        return;
    const QRect plot = plotRect();
    auto xOf = [&](int64_t t) { return t < 0 ? -1 : static_cast<int>(std::floor(OverviewXOf(series_, view_, double(t)))); };
    const int before = xOf(cursorMs_);
    cursorMs_ = ms;
    const int after = xOf(cursorMs_);
    // For example, a cursor at column 100 repaints plot columns 98 to 102, which covers the
    // 2-pixel pen around it.
    if (before != after) {
        // Only the two strips the cursor leaves and enters are redrawn.
        for (int x : {before, after})
            if (x >= -2 && x <= plot.width() + 2)
                update(QRect(plot.left() + x - 2, plot.top(), 5, plot.height()));
    }
}

double OverviewWidget::fitMsPerColumn() const
{
    return FitWholeSession(series_, plotRect().width()).msPerColumn;
}

// Sets the zoom to `step` and scrolls so that time `keepTime` lands at plot column `atX`.
void OverviewWidget::applyZoom(int step, double keepTime, double atX)
{
    const double fit = fitMsPerColumn();
    step = std::clamp(step, 0, kMaxZoomSteps);
    // The deepest zoom: kMinMsPerColumn, or what keeps a damaged file's huge span of
    // stamps within the columns a level can have.
    const double least = std::max(kMinMsPerColumn, (double(series_.maxTimeMs) - series_.minTimeMs + 1)
                                                       / ColumnCache::kMaxColumns);
    double mpc = fit * std::pow(kZoomFactor, step);
    // For example, a fit of 100 ms at step 30 gives about 0.12 ms, which is below a floor of 2.
    // The step is then lowered to 18, the first step at or below the floor. As a result, a single
    // zoom out goes straight to step 17 (about 2.25 ms).
    if (mpc < least) {
        mpc = least;
        // No step deeper than the one that reaches the limit.
        while (step > 0 && fit * std::pow(kZoomFactor, step - 1) <= least)
            --step;
    }
    zoomStep_ = step;
    view_.msPerColumn = mpc;
    // For example, with keepTime 5000 ms after the start, 10 ms per column and atX 40.5, this
    // gives 500 − 40.5 = 459.5, rounded to 460. view_.msPerColumn must already be set here,
    // because scrollRange reads it.
    view_.firstColumn = static_cast<int>(std::lround((keepTime - series_.minTimeMs) / mpc - atX));
    view_.firstColumn = std::clamp(view_.firstColumn, 0, scrollRange());
    invalidate();
    if (viewChanged)
        viewChanged();
}

void OverviewWidget::zoomAt(int steps, double plotX)
{
    applyZoom(zoomStep_ + steps, OverviewTimeAt(series_, view_, plotX), plotX);
}

void OverviewWidget::showWholeSession()
{
    // Step 0, with the session's first stamp at the left edge.
    applyZoom(0, series_.minTimeMs, 0);
}

int OverviewWidget::scrollRange() const
{
    // The number of columns the left edge can move at the current zoom. It is 0 when the whole
    // session fits in the plot.
    return std::max(0, cache_.columnsFor(view_.msPerColumn) - plotRect().width());
}

void OverviewWidget::scrollTo(int firstColumn)
{
    firstColumn = std::clamp(firstColumn, 0, scrollRange());
    if (firstColumn == view_.firstColumn)
        return;
    view_.firstColumn = firstColumn;
    invalidate();
    if (viewChanged)
        viewChanged();
}

// The pointer is clamped into the plot and taken at its column's centre. The resulting time is
// clamped to the session's span, never below 0.
int64_t OverviewWidget::timeAt(const QPoint& pos) const
{
    const QRect plot = plotRect();
    const double x = std::clamp(pos.x() - plot.left(), 0, plot.width() - 1) + 0.5;
    const double t = OverviewTimeAt(series_, view_, x);
    return std::clamp<int64_t>(std::llround(t), std::max(0, series_.minTimeMs), std::max(0, series_.maxTimeMs));
}

void OverviewWidget::invalidate()
{
    cacheValid_ = false;
    update();
}

// cursorMs stays at -1 because the window draws the cursor itself in paintEvent.
OverviewOverlay OverviewWidget::overlay() const
{
    OverviewOverlay o;
    o.title = title_;
    o.state = state_;
    o.emptyText = emptyText_;
    o.markers = &markers_;
    o.dragMarker = dragMarker_;
    o.dragMarkerMs = dragMarkerMs_;
    o.start = start_;
    o.legendPlayPosition = true;  // the window draws the play position over the picture
    if (comparing_) {
        o.compare = &compare_;
        o.compareOffsetMs = compareOffsetMs_;
        o.compareName = compareName_;
    }
    return o;
}

void OverviewWidget::renderCache()
{
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels and reallocated only when that size changes. Painting
    // then goes in logical coordinates through the device pixel ratio.
    if (cache_image_.size() != size() * ratio)
        cache_image_ = QImage(size() * ratio, QImage::Format_RGB32);
    cache_image_.setDevicePixelRatio(ratio);
    QElapsedTimer t;
    t.start();
    QPainter p(&cache_image_);
    PaintOverview(p, rect(), series_, cache_, view_, overlay());
    lastPaintMs_ = t.nsecsElapsed() / 1e6;
    cacheValid_ = true;
}

// The current view drawn into a new image, with the cursor included but without the span or the
// pointer readout.
QImage OverviewWidget::picture(qreal pixelRatio)
{
    QImage img(size() * pixelRatio, QImage::Format_RGB32);
    img.setDevicePixelRatio(pixelRatio);
    QPainter p(&img);
    OverviewOverlay o = overlay();
    o.state.clear();  // the picture is of the session, not of the window's moment
    o.cursorMs = cursorMs_;
    PaintOverview(p, rect(), series_, cache_, view_, o);
    return img;
}

void OverviewWidget::setMarkers(std::vector<SessionMarker> markers)
{
    markers_ = std::move(markers);
    // A drag index that no longer names a marker is dropped.
    if (dragMarker_ >= int(markers_.size()))
        dragMarker_ = -1;
    invalidate();
}

void OverviewWidget::setClockStart(const QDateTime& start)
{
    if (start == start_)
        return;
    start_ = start;
    invalidate();
}

namespace {
// The entry stamped nearest `ms`, looked for among the records stamped within a second
// either side; -1 when there is none.
int NearestEntry(const SessionSeries& s, int64_t ms)
{
    // latestSoFar never falls, so lower_bound finds the first entry whose running latest stamp
    // reaches ms − 1000.
    const auto& t = s.latestSoFar;
    const auto from = std::lower_bound(t.begin(), t.end(), int32_t(std::max<int64_t>(INT32_MIN, ms - 1000)));
    int best = -1;
    // Only entries within 1000 ms can win. Because the comparison is strict, the earliest of
    // equally near entries is kept.
    int64_t bestD = 1001;
    for (auto it = from; it != t.end(); ++it) {
        const size_t i = size_t(it - t.begin());
        // earliestFrom never falls either, so once it passes ms + 1000 no later entry can be near
        // enough.
        if (s.earliestFrom[i] > ms + 1000)
            break;
        const int64_t d = std::llabs(int64_t(s.timeMs[i]) - ms);
        if (d < bestD) {
            bestD = d;
            best = int(i);
        }
    }
    return best;
}

// "dial 3.21", "link lost" or "no reading" for the entry found.
QString ValueText(const SessionSeries& s, int entry)
{
    if (entry < 0)
        return QStringLiteral("no reading");
    // A zero reading is written as a link loss. valuesAt likewise gives no value for it.
    if (s.reading[size_t(entry)] == 0)
        return QStringLiteral("link lost");
    return QStringLiteral("dial %1").arg(DialValue(s.reading[size_t(entry)]), 0, 'f', 2);
}
}  // namespace

void OverviewWidget::setComparison(SessionSeries series, const QString& name, int64_t offsetMs)
{
    compare_ = std::move(series);
    compareName_ = name;
    compareOffsetMs_ = offsetMs;
    comparing_ = true;
    invalidate();
}

void OverviewWidget::clearComparison()
{
    if (!comparing_)
        return;
    comparing_ = false;
    compare_ = SessionSeries{};
    compareName_.clear();
    compareOffsetMs_ = 0;
    invalidate();
}

// Fills in the dial value nearest `ms` in the session and, when comparing, the value at ms +
// offset in the compared session. Each value is flagged as absent when there is none.
OverviewWidget::PointerValues OverviewWidget::valuesAt(int64_t ms) const
{
    PointerValues v;
    const int i = NearestEntry(series_, ms);
    if (i >= 0 && series_.reading[size_t(i)] != 0) {
        v.has = true;
        v.dial = DialValue(series_.reading[size_t(i)]);
    }
    if (comparing_) {
        v.compareMs = ms + compareOffsetMs_;
        const int j = NearestEntry(compare_, v.compareMs);
        if (j >= 0 && compare_.reading[size_t(j)] != 0) {
            v.compareHas = true;
            v.compareDial = DialValue(compare_.reading[size_t(j)]);
        }
    }
    return v;
}

// Joins time, clock time, value and comparison with middle dots, for example "1:02.345 · 12:01:02
// · dial 3.21".
QString OverviewWidget::readoutText(int64_t ms) const
{
    if (ms < 0 || series_.empty())
        return QString();
    QStringList parts;
    parts << OverviewTimeText(ms, true);
    if (start_.isValid())
        parts << OverviewClockText(start_, ms, false);
    parts << ValueText(series_, NearestEntry(series_, ms));
    if (comparing_) {
        // The compared session's value at the aligned time (its own time when the two
        // are aligned on markers), and the difference of the two.
        const PointerValues v = valuesAt(ms);
        QString second = compareName_.isEmpty() ? QStringLiteral("compared") : compareName_;
        if (compareOffsetMs_ != 0)
            second += QStringLiteral(" at ") + OverviewTimeText(std::max<int64_t>(0, v.compareMs), true);
        parts << second + QStringLiteral(": ") + ValueText(compare_, NearestEntry(compare_, v.compareMs));
        if (v.has && v.compareHas)
            parts << QStringLiteral("difference %1").arg(v.difference(), 0, 'f', 2);
    }
    return parts.join(QStringLiteral("  \u00B7  "));
}

void OverviewWidget::scrollToShow(int64_t ms)
{
    const double column = (double(ms) - series_.minTimeMs) / view_.msPerColumn;
    // Puts `ms` a tenth of the plot's width from the left edge. For example, column 1000 in a plot
    // 600 wide scrolls to first column 940.
    scrollTo(static_cast<int>(std::lround(column - plotRect().width() * 0.1)));
}

bool OverviewWidget::inView(int64_t ms) const
{
    const double x = OverviewXOf(series_, view_, double(ms));
    return x >= 0 && x < plotRect().width();
}

void OverviewWidget::setPointer(const QPoint& pos)
{
    const QRect plot = plotRect();
    const int64_t before = pointerMs_;
    const QPoint beforePos = pointerPos_;
    pointerPos_ = pos;
    pointerMs_ = !series_.empty() && plot.contains(pos) ? timeAt(pos) : -1;
    // The position still matters when the time is unchanged, because the hairline is drawn at the
    // pointer's own x and several pixels can round to one ms.
    if (pointerMs_ == before && (pointerMs_ < 0 || pos == beforePos))
        return;
    // The hairline and the readout box move: the strip of the plot's top they cover.
    update(QRect(0, plot.top() - 2, width(), plot.height() + 4));
    // The callback receives -1 when the pointer leaves the plot.
    if (pointerMoved)
        pointerMoved(pointerMs_);
}

void OverviewWidget::leaveEvent(QEvent*)
{
    setPointer(QPoint(-1, -1));
}

bool OverviewWidget::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        // A marker's number, time and note.
        auto* help = static_cast<QHelpEvent*>(e);
        const int i = OverviewMarkerAt(series_, view_, markers_, help->pos().x() - plotRect().left(), 3);
        // A marker's tooltip shows only over the plot or over the lane of marks just above it.
        if (i >= 0 && plotRect().adjusted(0, -OverviewStyle::kLane, 0, 0).contains(help->pos())) {
            const SessionMarker& m = markers_[size_t(i)];
            QString text = QStringLiteral("Marker %1 \u00B7 %2").arg(i + 1).arg(OverviewTimeText(m.timeMs, true));
            if (!m.note.isEmpty())
                text += QStringLiteral("\n") + m.note;
            QToolTip::showText(help->globalPos(), text, this);
        } else {
            QToolTip::hideText();
            e->ignore();
        }
        // The event counts as handled either way. Without a marker, the tooltip is hidden and the
        // event is marked ignored.
        return true;
    }
    return QWidget::event(e);
}

// Only schedules a repaint, because the span is drawn over the cache. Negative ends draw no span.
void OverviewWidget::setSpan(int64_t fromMs, int64_t toMs)
{
    spanFrom_ = fromMs;
    spanTo_ = toMs;
    update();
}

void OverviewWidget::paintEvent(QPaintEvent* e)
{
    if (!cacheValid_)
        renderCache();
    QPainter p(this);
    // The source rectangle is scaled by the image's pixel ratio, since the image is held in device
    // pixels.
    p.drawImage(e->rect(), cache_image_, QRectF(QPointF(e->rect().topLeft()) * cache_image_.devicePixelRatio(),
                                               QSizeF(e->rect().size()) * cache_image_.devicePixelRatio()));
    // The span selected: a see-through band over the plot, clipped to it.
    if (spanFrom_ >= 0 && spanTo_ >= 0 && !series_.empty()) {
        const QRect plot = plotRect();
        // Clamping to -1 and the plot width lets a span that runs out of view still reach the
        // plot's edge. The band is at least 1 pixel wide.
        const double x0 = std::clamp(OverviewXOf(series_, view_, double(std::min(spanFrom_, spanTo_))), -1.0,
                                     double(plot.width()));
        const double x1 = std::clamp(OverviewXOf(series_, view_, double(std::max(spanFrom_, spanTo_))), -1.0,
                                     double(plot.width()));
        const QRectF band(plot.left() + x0, plot.top(), std::max(1.0, x1 - x0), plot.height());
        p.fillRect(band, QColor(0x3A, 0x8F, 0x3A, 0x40));
        p.setPen(QPen(QColor(0x2E, 0x7D, 0x32), 1));
        p.drawLine(QLineF(band.left(), plot.top(), band.left(), plot.bottom()));
        p.drawLine(QLineF(band.right(), plot.top(), band.right(), plot.bottom()));
    }
    // During a seek drag, the time being dragged is shown instead of the play position.
    const int64_t shown = dragMs_ >= 0 ? dragMs_ : cursorMs_;
    if (shown >= 0 && !series_.empty()) {
        const QRect plot = plotRect();
        const double x = OverviewXOf(series_, view_, double(shown));
        if (x >= 0 && x < plot.width()) {
            QPen pen(OverviewStyle::Cursor());
            pen.setWidth(2);
            p.setPen(pen);
            p.drawLine(QLineF(plot.left() + x, plot.top(), plot.left() + x, plot.bottom()));
        }
    }
    // The pointer: a thin line and what lies under it.
    if (pointerMs_ >= 0 && !series_.empty()) {
        const QRect plot = plotRect();
        const double x = pointerPos_.x() + 0.5;
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1, Qt::DotLine));
        p.drawLine(QLineF(x, plot.top(), x, plot.bottom()));
        const QString text = readoutText(pointerMs_);
        const QFontMetrics fm(font());
        const int w = fm.horizontalAdvance(text) + 10;
        const int h = fm.height() + 4;
        int left = pointerPos_.x() + 8;
        // The readout moves to the pointer's left when it would pass the plot's right edge. It is
        // then kept from starting left of the plot.
        if (left + w > plot.right())
            left = pointerPos_.x() - 8 - w;
        const QRect box(std::max(plot.left(), left), plot.top() + fm.height() + 4, w, h);
        p.fillRect(box, QColor(0xFF, 0xFF, 0xE8));
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignCenter, text);
    }
}

void OverviewWidget::resizeEvent(QResizeEvent*)
{
    // Keep the zoom step and the time at the left edge.
    if (!series_.empty())
        applyZoom(zoomStep_, OverviewTimeAt(series_, view_, 0), 0);
    invalidate();
}

void OverviewWidget::mousePressEvent(QMouseEvent* e)
{
    if (series_.empty())
        return;
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::RightButton) {
        if (markerAddRequested && plotRect().contains(pos))
            markerAddRequested(timeAt(pos));
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    const int marker = OverviewMarkerAt(series_, view_, markers_, pos.x() - plotRect().left(), 3);
    if (e->modifiers() & Qt::ShiftModifier) {
        // Shift: a span, never a seek. On a marker's line: the first or second end; else
        // the start of a drag across the span.
        if (marker >= 0) {
            // The first Shift+click on a marker remembers it, and a second Shift+click on another
            // marker spans the two. Clicking the same marker again leaves it remembered.
            if (spanMarker_ >= 0 && spanMarker_ != marker && size_t(spanMarker_) < markers_.size()) {
                const int64_t a = markers_[size_t(spanMarker_)].timeMs;
                const int64_t b = markers_[size_t(marker)].timeMs;
                spanMarker_ = -1;
                setSpan(std::min(a, b), std::max(a, b));
                if (spanSelected && a != b)
                    spanSelected(spanFrom_, spanTo_);
            } else {
                spanMarker_ = marker;
            }
            return;
        }
        spanMarker_ = -1;
        spanDrag_ = true;
        setSpan(timeAt(pos), timeAt(pos));
        return;
    }
    spanMarker_ = -1;
    // A press on a marker's line takes the marker; anywhere else it seeks.
    if (marker >= 0 && markerMoveRequested) {
        dragMarker_ = marker;
        dragMarkerMs_ = markers_[size_t(marker)].timeMs;
        pressMs_ = timeAt(pos);
        return;
    }
    // A press seeks at once. The release seeks again only if the pointer moved to a different
    // time.
    dragMs_ = pressMs_ = timeAt(pos);
    if (seekRequested)
        seekRequested(dragMs_);
    update();
}

void OverviewWidget::mouseMoveEvent(QMouseEvent* e)
{
    setPointer(e->position().toPoint());
    if (!(e->buttons() & Qt::LeftButton))
        return;
    if (dragMarker_ >= 0) {
        // The marker follows the pointer by as much as the pointer moved since the press.
        const int64_t at = timeAt(e->position().toPoint());
        // The marker moves by the pointer's offset since the press, so grabbing its line
        // off-centre makes no jump. The result stays between 0 and the session's last stamp.
        dragMarkerMs_ = std::clamp<int64_t>(markers_[size_t(dragMarker_)].timeMs + (at - pressMs_), 0,
                                            std::max(0, series_.maxTimeMs));
        // The dragged marker is drawn into the cached picture, so the cache must be redrawn.
        invalidate();
        return;
    }
    if (spanDrag_) {
        spanTo_ = timeAt(e->position().toPoint());
        update();
        return;
    }
    if (dragMs_ < 0)
        return;
    dragMs_ = timeAt(e->position().toPoint());
    update();
}

void OverviewWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (dragMarker_ >= 0) {
        const int index = dragMarker_;
        const int64_t to = dragMarkerMs_;
        // The move is reported only when the time changed. The callback receives the marker's
        // index and its new time.
        const bool moved = to != markers_[size_t(index)].timeMs;
        dragMarker_ = -1;
        invalidate();
        if (moved && markerMoveRequested)
            markerMoveRequested(index, to);
        return;
    }
    if (spanDrag_) {
        spanDrag_ = false;
        const int64_t a = spanFrom_;
        const int64_t b = timeAt(e->position().toPoint());
        setSpan(std::min(a, b), std::max(a, b));
        // Equal ends mean a click without a drag, so the span set just above is cleared.
        if (a == b)
            setSpan(-1, -1);  // a Shift+click off the markers selects nothing
        else if (spanSelected)
            spanSelected(spanFrom_, spanTo_);
        return;
    }
    if (dragMs_ < 0)
        return;
    const int64_t at = timeAt(e->position().toPoint());
    const int64_t pressed = pressMs_;
    dragMs_ = -1;
    // A drag seeks once more where it was let go (the sound restarts there once).
    if (at != pressed && seekRequested)
        seekRequested(at);
    update();
}

void OverviewWidget::wheelEvent(QWheelEvent* e)
{
    if (series_.empty())
        return;
    // Partial deltas from touchpads accumulate until they make a notch of 120. For example, deltas
    // of 40, 40 and 50 give one step and keep 10.
    wheelRest_ += e->angleDelta().y();
    const int steps = wheelRest_ / 120;
    wheelRest_ -= steps * 120;
    if (steps != 0) {
        const double x = e->position().x() - plotRect().left() + 0.5;
        // The anchor time is kept while the pointer and the view are as the last wheel zoom left
        // them. This stops successive zooms at one spot from drifting through the rounding of the
        // first column.
        if (x != anchorX_ || view_.msPerColumn != anchorView_.msPerColumn
            || view_.firstColumn != anchorView_.firstColumn) {
            anchorX_ = x;
            anchorTime_ = OverviewTimeAt(series_, view_, x);
        }
        applyZoom(zoomStep_ + steps, anchorTime_, x);
        anchorView_ = view_;
    }
    // Sideways wheels and touchpads scroll.
    if (e->angleDelta().x() != 0) {
        // A quarter column per unit of sideways delta. A negative delta scrolls toward later
        // times.
        scrollTo(view_.firstColumn - e->angleDelta().x() / 4);
        if (userScrolled)
            userScrolled();
    }
    e->accept();
}

}  // namespace kv
