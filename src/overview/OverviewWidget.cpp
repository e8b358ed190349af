#include "overview/OverviewWidget.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {
constexpr double kZoomFactor = 0.8;
constexpr int kMaxZoomSteps = 60;
}  // namespace

OverviewWidget::OverviewWidget(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(240, 120);
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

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

void OverviewWidget::setCursorMs(int64_t ms)
{
    if (ms == cursorMs_)
        return;
    const QRect plot = plotRect();
    auto xOf = [&](int64_t t) { return t < 0 ? -1 : static_cast<int>(std::floor(OverviewXOf(series_, view_, double(t)))); };
    const int before = xOf(cursorMs_);
    cursorMs_ = ms;
    const int after = xOf(cursorMs_);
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

void OverviewWidget::applyZoom(int step, double keepTime, double atX)
{
    const double fit = fitMsPerColumn();
    step = std::clamp(step, 0, kMaxZoomSteps);
    // The deepest zoom: kMinMsPerColumn, or what keeps a damaged file's huge span of
    // stamps within the columns a level can have.
    const double least = std::max(kMinMsPerColumn, (double(series_.maxTimeMs) - series_.minTimeMs + 1)
                                                       / ColumnCache::kMaxColumns);
    double mpc = fit * std::pow(kZoomFactor, step);
    if (mpc < least) {
        mpc = least;
        // No step deeper than the one that reaches the limit.
        while (step > 0 && fit * std::pow(kZoomFactor, step - 1) <= least)
            --step;
    }
    zoomStep_ = step;
    view_.msPerColumn = mpc;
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
    applyZoom(0, series_.minTimeMs, 0);
}

int OverviewWidget::scrollRange() const
{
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

void OverviewWidget::renderCache()
{
    const qreal ratio = devicePixelRatioF();
    if (cache_image_.size() != size() * ratio)
        cache_image_ = QImage(size() * ratio, QImage::Format_RGB32);
    cache_image_.setDevicePixelRatio(ratio);
    QElapsedTimer t;
    t.start();
    QPainter p(&cache_image_);
    OverviewOverlay o;
    o.title = title_;
    o.state = state_;
    o.emptyText = emptyText_;
    PaintOverview(p, rect(), series_, cache_, view_, o);
    lastPaintMs_ = t.nsecsElapsed() / 1e6;
    cacheValid_ = true;
}

QImage OverviewWidget::picture(qreal pixelRatio)
{
    QImage img(size() * pixelRatio, QImage::Format_RGB32);
    img.setDevicePixelRatio(pixelRatio);
    QPainter p(&img);
    OverviewOverlay o;
    o.title = title_;
    o.state = state_;
    o.emptyText = emptyText_;
    o.cursorMs = cursorMs_;
    PaintOverview(p, rect(), series_, cache_, view_, o);
    return img;
}

void OverviewWidget::paintEvent(QPaintEvent* e)
{
    if (!cacheValid_)
        renderCache();
    QPainter p(this);
    p.drawImage(e->rect(), cache_image_, QRectF(QPointF(e->rect().topLeft()) * cache_image_.devicePixelRatio(),
                                               QSizeF(e->rect().size()) * cache_image_.devicePixelRatio()));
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
    if (e->button() != Qt::LeftButton || series_.empty())
        return;
    dragMs_ = pressMs_ = timeAt(e->position().toPoint());
    if (seekRequested)
        seekRequested(dragMs_);
    update();
}

void OverviewWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton) || dragMs_ < 0)
        return;
    dragMs_ = timeAt(e->position().toPoint());
    update();
}

void OverviewWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || dragMs_ < 0)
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
    wheelRest_ += e->angleDelta().y();
    const int steps = wheelRest_ / 120;
    wheelRest_ -= steps * 120;
    if (steps != 0) {
        const double x = e->position().x() - plotRect().left() + 0.5;
        if (x != anchorX_ || view_.msPerColumn != anchorView_.msPerColumn
            || view_.firstColumn != anchorView_.firstColumn) {
            anchorX_ = x;
            anchorTime_ = OverviewTimeAt(series_, view_, x);
        }
        applyZoom(zoomStep_ + steps, anchorTime_, x);
        anchorView_ = view_;
    }
    // Sideways wheels and touchpads scroll.
    if (e->angleDelta().x() != 0)
        scrollTo(view_.firstColumn - e->angleDelta().x() / 4);
    e->accept();
}

}  // namespace kv
