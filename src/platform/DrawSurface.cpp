#include "platform/DrawSurface.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>
#include <cmath>

namespace kv {

namespace {
constexpr double kRadToSixteenthDeg = 180.0 / M_PI * 16.0;
}

// The painter of the drawing batch in progress, or one of its own for a single call.
class DrawSurface::PaintOn {
public:
    explicit PaintOn(DrawSurface& s)
    {
        if (s.batch_) {
            p_ = s.batch_.get();
        } else {
            own_.emplace(&s.image_);
            p_ = &*own_;
        }
    }
    QPainter* operator->() { return p_; }
    QPainter& painter() { return *p_; }

private:
    std::optional<QPainter> own_;
    QPainter* p_ = nullptr;
};

DrawSurface::Batch::Batch(DrawSurface& s) : s_(s)
{
    if (!s_.batch_) {
        s_.ensureImage();
        s_.batch_ = std::make_unique<QPainter>(&s_.image_);
        owner_ = true;
    }
}

DrawSurface::Batch::~Batch()
{
    if (owner_)
        s_.batch_.reset();
}

QColor ToQColor(VbColor c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

VbColor FromQColor(const QColor& c)
{
    return static_cast<VbColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

DrawSurface::DrawSurface(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Drawing calls only collect the area they changed; the screen is refreshed from the
    // image at most once a frame, however many readings arrive in between.
    repaintTimer_.setSingleShot(true);
    repaintTimer_.setInterval(kRepaintDelayMs);
    connect(&repaintTimer_, &QTimer::timeout, this, [this] {
        update(dirty_);
        dirty_ = QRegion();
    });
    textFont_ = font();
    ensureImage();
}

void DrawSurface::setScale(double left, double top, double width, double height)
{
    left_ = left;
    top_ = top;
    width_ = width == 0 ? 1 : width;
    height_ = height == 0 ? 1 : height;
    userScale_ = true;
}

void DrawSurface::refreshRatio()
{
    dpr_ = devicePixelRatioF();
    if (dpr_ <= 0)
        dpr_ = 1;
}

void DrawSurface::ensureImage()
{
    // The screen's pixel ratio is looked up when the surface is resized, shown, moved to
    // another screen or cleared, not at every drawing call (the lookup is costly).
    if (dpr_ <= 0)
        refreshRatio();
    const qreal dpr = dpr_;
    const QSize logical = size().expandedTo(QSize(1, 1));
    const QSize device(qCeil(logical.width() * dpr), qCeil(logical.height() * dpr));
    if (image_.size() == device && qFuzzyCompare(image_.devicePixelRatio(), dpr))
        return;
    QImage next(device, QImage::Format_ARGB32_Premultiplied);
    next.fill(Qt::transparent);
    next.setDevicePixelRatio(dpr);
    if (!image_.isNull() && qFuzzyCompare(image_.devicePixelRatio(), dpr)) {
        QPainter p(&next);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPointF(0, 0), image_);
    }
    image_ = next;
}

void DrawSurface::resizeEvent(QResizeEvent* e)
{
    refreshRatio();
    ensureImage();
    QWidget::resizeEvent(e);
}

void DrawSurface::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::ScreenChangeInternal) {
        refreshRatio();
        ensureImage();
    }
    QWidget::changeEvent(e);
}

QPointF DrawSurface::toWidget(double x, double y) const
{
    if (!userScale_)
        return QPointF(x, y);
    return QPointF((x - left_) / width_ * width(), (y - top_) / height_ * height());
}

QPointF DrawSurface::toUser(const QPointF& w) const
{
    if (!userScale_)
        return w;
    return QPointF(left_ + w.x() / qMax(1, width()) * width_, top_ + w.y() / qMax(1, height()) * height_);
}

void DrawSurface::markDirty(const QRectF& area)
{
    const int margin = drawWidth_ + 2;
    const QRect r = area.toAlignedRect().adjusted(-margin, -margin, margin, margin).intersected(rect());
    // An area inside the one rectangle already waiting changes nothing (after a clear the
    // whole surface waits, and every line of the chart drawn next lies inside it).
    if (dirty_.rectCount() == 1 && dirty_.boundingRect().contains(r)) {
        if (!repaintTimer_.isActive())
            repaintTimer_.start();
        return;
    }
    dirty_ += r;
    // Many small areas (a whole chart) are cheaper to repaint as one rectangle.
    if (dirty_.rectCount() > 8)
        dirty_ = dirty_.boundingRect();
    if (!repaintTimer_.isActive())
        repaintTimer_.start();
}

void DrawSurface::markDirty()
{
    markDirty(QRectF(rect()));
}

double DrawSurface::pxPerUnitX() const
{
    return userScale_ ? std::abs(width() / width_) : 1.0;
}

void DrawSurface::Cls()
{
    refreshRatio();
    ensureImage();
    const bool batching = batch_ != nullptr;
    batch_.reset();
    image_.fill(Qt::transparent);
    if (batching)
        batch_ = std::make_unique<QPainter>(&image_);
    CurrentX = userScale_ ? left_ : 0;
    CurrentY = userScale_ ? top_ : 0;
    markDirty();
}

void DrawSurface::setBackColor(VbColor c)
{
    back_ = c;
    markDirty();
}

void DrawSurface::setDrawWidth(int pixels)
{
    drawWidth_ = std::max(1, pixels);
}

bool DrawSurface::holdsPen(const QPainter& p, VbColor colour) const
{
    const QPen& held = p.pen();
    const Qt::PenCapStyle cap = drawWidth_ > 1 ? Qt::RoundCap : Qt::SquareCap;
    return held.style() == Qt::SolidLine && held.widthF() == drawWidth_ && !held.isCosmetic()
        && held.capStyle() == cap && held.joinStyle() == Qt::RoundJoin && held.brush().style() == Qt::SolidPattern
        && held.brush().transform().isIdentity() && held.color() == ToQColor(colour);
}

QPen DrawSurface::pen(std::optional<VbColor> colour) const
{
    QPen p(ToQColor(colour.value_or(fore_)));
    p.setWidth(drawWidth_);
    p.setCapStyle(drawWidth_ > 1 ? Qt::RoundCap : Qt::SquareCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

void DrawSurface::line(double x1, double y1, double x2, double y2, std::optional<VbColor> colour)
{
    ensureImage();
    PaintOn p(*this);
    // The lines of a chart share a few pens: a pen is only made when the painter holds
    // another one.
    if (!holdsPen(p.painter(), colour.value_or(fore_)))
        p->setPen(pen(colour));
    p->drawLine(toWidget(x1, y1), toWidget(x2, y2));
    CurrentX = x2;
    CurrentY = y2;
    markDirty(QRectF(toWidget(x1, y1), toWidget(x2, y2)).normalized());
}

void DrawSurface::box(double x1, double y1, double x2, double y2, std::optional<VbColor> colour)
{
    ensureImage();
    PaintOn p(*this);
    p->setPen(pen(colour));
    p->setBrush(Qt::NoBrush);
    p->drawRect(QRectF(toWidget(x1, y1), toWidget(x2, y2)).normalized());
    CurrentX = x2;
    CurrentY = y2;
    markDirty(QRectF(toWidget(x1, y1), toWidget(x2, y2)).normalized());
}

void DrawSurface::circle(double x, double y, double r, std::optional<VbColor> colour)
{
    ensureImage();
    PaintOn p(*this);
    p->setPen(pen(colour));
    p->setBrush(fillSolid_ ? QBrush(ToQColor(fill_)) : QBrush(Qt::NoBrush));
    const double rp = r * pxPerUnitX();
    p->drawEllipse(toWidget(x, y), rp, rp);
    CurrentX = x;
    CurrentY = y;
    const QPointF c = toWidget(x, y);
    markDirty(QRectF(c.x() - rp, c.y() - rp, 2 * rp, 2 * rp));
}

void DrawSurface::arc(double x, double y, double r, double start, double end, std::optional<VbColor> colour)
{
    ensureImage();
    const bool lineToStart = start < 0;
    const bool lineToEnd = end < 0;
    const double a0 = std::abs(start);
    double a1 = std::abs(end);
    double span = a1 - a0;
    while (span < 0)
        span += 2 * M_PI;

    const QPointF c = toWidget(x, y);
    const double rp = r * pxPerUnitX();
    const QRectF rect(c.x() - rp, c.y() - rp, 2 * rp, 2 * rp);
    const int a16 = static_cast<int>(std::lround(a0 * kRadToSixteenthDeg));
    const int s16 = static_cast<int>(std::lround(span * kRadToSixteenthDeg));

    PaintOn p(*this);
    p->setPen(pen(colour));
    if (lineToStart && lineToEnd) {
        p->setBrush(fillSolid_ ? QBrush(ToQColor(fill_)) : QBrush(Qt::NoBrush));
        p->drawPie(rect, a16, s16);
    } else {
        p->drawArc(rect, a16, s16);
        // Screen y grows downwards, so an angle anticlockwise from +x has a negative y offset.
        if (lineToStart)
            p->drawLine(c, c + QPointF(rp * std::cos(a0), -rp * std::sin(a0)));
        if (lineToEnd)
            p->drawLine(c, c + QPointF(rp * std::cos(a1), -rp * std::sin(a1)));
    }
    CurrentX = x;
    CurrentY = y;
    markDirty(rect);
}

void DrawSurface::pset(double x, double y, std::optional<VbColor> colour)
{
    ensureImage();
    PaintOn p(*this);
    const QColor col = ToQColor(colour.value_or(fore_));
    const QPointF w = toWidget(x, y);
    if (drawWidth_ <= 1) {
        p->setPen(QPen(col, 1));
        p->drawPoint(w);
    } else {
        p->setPen(Qt::NoPen);
        p->setBrush(col);
        p->drawEllipse(w, drawWidth_ / 2.0, drawWidth_ / 2.0);
    }
    CurrentX = x;
    CurrentY = y;
    markDirty(QRectF(w, w));
}

void DrawSurface::print(const QString& text)
{
    ensureImage();
    PaintOn p(*this);
    p->setPen(ToQColor(fore_));
    p->setFont(textFont_);
    const QPointF w = toWidget(CurrentX, CurrentY);
    const QFontMetricsF fm(textFont_);
    p->drawText(QPointF(w.x(), w.y() + fm.ascent()), text);
    markDirty(QRectF(w.x(), w.y(), fm.horizontalAdvance(text), fm.height()));
    // The next print goes on the following line, at the same left edge.
    const QPointF next = toUser(QPointF(w.x(), w.y() + fm.height()));
    CurrentY = next.y();
}

int DrawSurface::addShape(VbColor fill)
{
    Shape s;
    s.fill = fill;
    shapes_.push_back(s);
    markDirty();
    return static_cast<int>(shapes_.size()) - 1;
}

void DrawSurface::setShapeGeometry(int id, double left, double top, double width, double height)
{
    auto& s = shapes_.at(id);
    s.left = left;
    s.top = top;
    s.width = width;
    s.height = height;
    markDirty();
}

void DrawSurface::setShapeFill(int id, VbColor fill)
{
    shapes_.at(id).fill = fill;
    markDirty();
}

void DrawSurface::setShapeVisible(int id, bool visible)
{
    shapes_.at(id).visible = visible;
    markDirty();
}

void DrawSurface::paintLayers(QPainter& p) const
{
    p.fillRect(QRectF(0, 0, width(), height()), ToQColor(back_));
    p.setPen(Qt::NoPen);
    for (const Shape& s : shapes_) {
        if (!s.visible)
            continue;
        // Shape positions are left/top with sizes that are always positive, in user units:
        // the rectangle spans downwards on screen from (left, top).
        const QPointF tl = toWidget(s.left, s.top);
        const double wpx = s.width * pxPerUnitX();
        const double hpx = userScale_ ? std::abs(s.height / height_ * height()) : s.height;
        p.setBrush(ToQColor(s.fill));
        p.drawEllipse(QRectF(tl.x(), tl.y(), wpx, hpx));
    }
    p.drawImage(QPointF(0, 0), image_);
}

void DrawSurface::showEvent(QShowEvent* e)
{
    refreshRatio();
    ensureImage();
    QWidget::showEvent(e);
}

void DrawSurface::paintEvent(QPaintEvent* e)
{
    // Painted a rectangle of the area at a time: within one rectangle the image is copied
    // onto the screen in one go, while over an uneven area (labels lie on the meter) the
    // painter blends it line by line and hands the lines to worker threads, which costs
    // more than the copy at every refresh.
    QPainter p(this);
    for (const QRect& r : e->region()) {
        p.setClipRect(r);
        paintLayers(p);
    }
    p.end();
    emit painted();
}

QImage DrawSurface::composed() const
{
    QImage out(image_.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(image_.devicePixelRatio());
    QPainter p(&out);
    paintLayers(p);
    return out;
}

QColor DrawSurface::pixelAt(double x, double y) const
{
    const QImage img = composed();
    const QPointF w = toWidget(x, y) * img.devicePixelRatio();
    const int px = std::clamp(static_cast<int>(std::floor(w.x())), 0, img.width() - 1);
    const int py = std::clamp(static_cast<int>(std::floor(w.y())), 0, img.height() - 1);
    return img.pixelColor(px, py);
}

}  // namespace kv
