#include "overview/OverviewPainter.h"

#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPolygonF>
#include <QVector>
#include <algorithm>
#include <cmath>

#include "meter/MeterMath.h"
#include "recording/RecordingMath.h"

namespace kv {

using namespace OverviewStyle;

QRect OverviewPlotRect(const QSize& size)
{
    return QRect(kLeft, kTop, std::max(1, size.width() - kLeft - kRight), std::max(1, size.height() - kTop - kBottom));
}

OverviewView FitWholeSession(const SessionSeries& s, int plotWidth)
{
    OverviewView v;
    const double span = std::max(1.0, double(s.maxTimeMs) - s.minTimeMs + 1.0);
    v.msPerColumn = std::max(kMinMsPerColumn, span / std::max(1, plotWidth));
    v.firstColumn = 0;
    return v;
}

double OverviewTimeAt(const SessionSeries& s, const OverviewView& v, double x)
{
    return s.minTimeMs + (v.firstColumn + x) * v.msPerColumn;
}

double OverviewXOf(const SessionSeries& s, const OverviewView& v, double ms)
{
    return (ms - s.minTimeMs) / v.msPerColumn - v.firstColumn;
}

namespace {

// A step of 1, 2 or 5 times a power of ten (times `unit`) at least `least` long.
double NiceStep(double least, const std::initializer_list<double>& steps)
{
    for (double st : steps)
        if (st >= least)
            return st;
    return *(steps.end() - 1) * std::ceil(least / *(steps.end() - 1));
}

}  // namespace

void PaintOverview(QPainter& p, const QRect& rect, const SessionSeries& s, ColumnCache& cache,
                   const OverviewView& v, const OverviewOverlay& o)
{
    p.save();
    p.setClipRect(rect);
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing, false);
    const QSize size = rect.size();
    p.fillRect(QRect(QPoint(0, 0), size), Background());
    const QRect plot = OverviewPlotRect(size);
    const QFontMetrics fm(p.font());

    // Title and state line.
    p.setPen(Qt::black);
    const QRect top(8, 0, size.width() - 16, kTop - kLane);
    p.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, o.title);
    p.drawText(top, Qt::AlignRight | Qt::AlignVCenter, o.state);

    if (s.empty()) {
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.drawText(plot, Qt::AlignCenter, o.emptyText);
        p.setPen(Grid());
        p.drawRect(plot.adjusted(0, 0, -1, -1));
        p.restore();
        return;
    }

    // Vertical scale in dial units, fitted to the whole session so it stays put while
    // zooming and scrolling.
    const bool anyTrace = s.traceMax > 0 || s.traceMin != 0;
    double lo = anyTrace ? DialValue(s.traceMin) : 0.5;
    double hi = anyTrace ? DialValue(s.traceMax) : 6.5;
    const double pad = std::max(0.02, (hi - lo) * 0.06);
    lo -= pad;
    hi += pad;
    const double perDial = plot.height() / (hi - lo);
    auto yOfDial = [&](double d) { return plot.bottom() + 0.5 - (d - lo) * perDial; };
    auto yOf = [&](int32_t reading) { return yOfDial(DialValue(reading)); };

    // Dial-value grid and labels.
    const double dialStep = NiceStep((fm.height() * 1.6) / perDial, {0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 1.0, 2.0});
    p.setPen(Grid());
    for (double d = std::ceil(lo / dialStep) * dialStep; d <= hi; d += dialStep) {
        const double y = yOfDial(d);
        p.setPen(Grid());
        p.drawLine(QLineF(plot.left(), y, plot.right(), y));
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.drawText(QRectF(0, y - fm.height() / 2.0, kLeft - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(d, 'f', dialStep < 0.1 ? 2 : (dialStep < 1 ? 1 : 0)));
    }

    // Time grid and labels (minutes:seconds of the sound).
    const double msStep = NiceStep(v.msPerColumn * (fm.horizontalAdvance(QStringLiteral("00:00")) + 40),
                                   {1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000, 300000, 600000,
                                    900000, 1800000, 3600000});
    const double t0 = OverviewTimeAt(s, v, 0);
    const double t1 = OverviewTimeAt(s, v, plot.width());
    for (double t = std::ceil(t0 / msStep) * msStep; t <= t1; t += msStep) {
        const double x = plot.left() + OverviewXOf(s, v, t);
        p.setPen(Grid());
        p.drawLine(QLineF(x, plot.top(), x, plot.bottom()));
        if (t >= 0) {
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.drawText(QRectF(x - 40, plot.bottom() + 3, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                       Format_Play_Time(static_cast<int64_t>(t)));
        }
    }

    // The columns in view and the one left of it (to join the trace to the edge).
    const int total = cache.columnsFor(v.msPerColumn);
    const int spanFirst = std::max(0, v.firstColumn - 1);
    const int spanEnd = std::min(total, v.firstColumn + plot.width());
    const ColumnRange* base = spanEnd > spanFirst ? cache.span(v.msPerColumn, spanFirst, spanEnd - spanFirst) : nullptr;
    auto col = [&](int x) -> const ColumnRange& { return base[v.firstColumn + x - spanFirst]; };
    const int xFrom = std::max(0, -v.firstColumn);
    const int xTo = std::min(plot.width(), total - v.firstColumn);

    // Hold bands, drawn as runs of columns.
    for (int x = xFrom; x < xTo;) {
        if (!(col(x).marks & Held)) {
            ++x;
            continue;
        }
        int end = x;
        while (end < xTo && (col(end).marks & Held))
            ++end;
        p.fillRect(QRect(plot.left() + x, plot.top(), end - x, plot.height()), HoldBand());
        x = end;
    }

    // The trace: each column from its minimum to its maximum, joined to the column before
    // unless no reading came for more than a second between them.
    QVector<QLineF> lines;
    lines.reserve(2 * (xTo - xFrom + 1));
    int prevX = -1;
    int32_t prevLast = 0;
    const int joinColumns = std::max(1, static_cast<int>(1000.0 / v.msPerColumn) + 1);
    // The column just left of the view joins the trace to the edge.
    for (int x = std::max(xFrom - 1, spanFirst - v.firstColumn); x < xTo; ++x) {
        const ColumnRange& c = col(x);
        if (!c.hasTrace)
            continue;
        const double px = plot.left() + x + 0.5;
        if (prevX != -1 && x - prevX <= joinColumns)
            lines.append(QLineF(plot.left() + prevX + 0.5, yOf(prevLast), px, yOf(c.first)));
        if (x >= xFrom)
            lines.append(QLineF(px, yOf(c.max), px, yOf(c.min) + (c.min == c.max ? 0.01 : 0.0)));
        prevX = x;
        prevLast = c.last;
    }
    p.save();
    p.setClipRect(plot);
    QPen tracePen(Trace());
    tracePen.setWidth(1);
    tracePen.setCapStyle(Qt::SquareCap);
    p.setPen(tracePen);
    p.drawLines(lines);
    p.restore();

    // Marks in the lane above the plot: hold starts (orange), counted BD falls (purple
    // triangles), link losses (red).
    const double laneTop = plot.top() - kLane;
    QVector<QLineF> holdMarks;
    QVector<QLineF> linkMarks;
    QVector<QPolygonF> bdMarks;
    for (int x = xFrom; x < xTo; ++x) {
        const uint8_t m = col(x).marks;
        const double px = plot.left() + x + 0.5;
        if (m & HoldStart)
            holdMarks.append(QLineF(px, laneTop + 1, px, plot.top() - 2));
        if (m & LinkLoss)
            linkMarks.append(QLineF(px, laneTop + 1, px, plot.top() - 2));
        if (m & BdFall)
            bdMarks.append(QPolygonF({QPointF(px - 4, laneTop + 2), QPointF(px + 4, laneTop + 2),
                                      QPointF(px, plot.top() - 3)}));
    }
    QPen markPen(HoldMark());
    markPen.setWidth(2);
    p.setPen(markPen);
    p.drawLines(holdMarks);
    p.setPen(Qt::NoPen);
    p.setBrush(BdMark());
    for (const QPolygonF& tri : bdMarks)
        p.drawPolygon(tri);
    p.setBrush(Qt::NoBrush);
    markPen.setColor(LinkMark());
    p.setPen(markPen);
    p.drawLines(linkMarks);

    // The legend under the time labels.
    {
        const int y = size.height() - fm.height() - 2;
        int x = plot.left();
        auto entry = [&](const QString& text, auto drawSymbol) {
            drawSymbol(QRect(x, y + 2, 10, fm.height() - 4));
            x += 14;
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.drawText(QRect(x, y, fm.horizontalAdvance(text) + 2, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
            x += fm.horizontalAdvance(text) + 18;
        };
        entry(QStringLiteral("held (body motion)"), [&](const QRect& r) { p.fillRect(r, HoldBand()); });
        entry(QStringLiteral("hold start"), [&](const QRect& r) { p.fillRect(r.adjusted(4, 0, -4, 0), HoldMark()); });
        entry(QStringLiteral("BD fall counted"), [&](const QRect& r) {
            p.setPen(Qt::NoPen);
            p.setBrush(BdMark());
            p.drawPolygon(QPolygonF({QPointF(r.left(), r.top()), QPointF(r.right() + 1, r.top()),
                                     QPointF(r.center().x() + 0.5, r.bottom() + 1)}));
            p.setBrush(Qt::NoBrush);
        });
        entry(QStringLiteral("link lost"), [&](const QRect& r) { p.fillRect(r.adjusted(4, 0, -4, 0), LinkMark()); });
    }

    // The sound's position.
    if (o.cursorMs >= 0) {
        const double x = OverviewXOf(s, v, static_cast<double>(o.cursorMs));
        if (x >= 0 && x < plot.width()) {
            QPen cursorPen(Cursor());
            cursorPen.setWidth(2);
            p.setPen(cursorPen);
            p.drawLine(QLineF(plot.left() + x, plot.top(), plot.left() + x, plot.bottom()));
        }
    }

    p.setPen(QColor(0x90, 0x90, 0x90));
    p.drawRect(plot.adjusted(0, 0, -1, -1));
    p.restore();
}

}  // namespace kv
