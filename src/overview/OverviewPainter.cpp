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
#include <QDateTime>
#include <cstdlib>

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

QString OverviewTimeText(int64_t ms, bool withMs)
{
    const bool negative = ms < 0;
    ms = std::llabs(ms);
    const int64_t h = ms / 3600000;
    const int64_t m = ms / 60000 % 60;
    const int64_t sec = ms / 1000 % 60;
    QString t = h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(sec, 2, 10, QLatin1Char('0'))
                      : QStringLiteral("%1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
    if (withMs)
        t += QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + t : t;
}

QString OverviewClockText(const QDateTime& start, int64_t ms, bool withMs)
{
    if (!start.isValid())
        return QString();
    return start.addMSecs(ms).time().toString(withMs ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

namespace {

// The markers within times [from, to): their index range in a list in time order.
std::pair<size_t, size_t> MarkersWithin(const std::vector<SessionMarker>& m, double from, double to)
{
    auto less = [](const SessionMarker& a, double t) { return a.timeMs < t; };
    const auto lo = std::lower_bound(m.begin(), m.end(), from, less);
    const auto hi = std::lower_bound(lo, m.end(), to, less);
    return {size_t(lo - m.begin()), size_t(hi - m.begin())};
}

}  // namespace

int OverviewMarkerAt(const SessionSeries& s, const OverviewView& v, const std::vector<SessionMarker>& markers,
                     double x, double slack)
{
    if (markers.empty() || v.msPerColumn <= 0)
        return -1;
    const auto [lo, hi] = MarkersWithin(markers, OverviewTimeAt(s, v, x - slack - 1), OverviewTimeAt(s, v, x + slack + 1));
    int best = -1;
    double bestD = slack + 0.5;
    for (size_t i = lo; i < hi; ++i) {
        const double d = std::abs(std::floor(OverviewXOf(s, v, double(markers[i].timeMs))) + 0.5 - x);
        if (d <= bestD) {
            best = int(i);
            bestD = d;
        }
    }
    return best;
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

    // Time grid and labels: the session's time (from the sound's start) and, when the
    // recording's start is known, the clock time of day under it.
    const bool hours = s.maxTimeMs >= 3600000;
    const QString widest = hours ? QStringLiteral("00:00:00.0") : QStringLiteral("00:00.0");
    const double msStep = NiceStep(v.msPerColumn * (fm.horizontalAdvance(widest) + 30),
                                   {100, 200, 500, 1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000, 300000,
                                    600000, 900000, 1800000, 3600000});
    const bool subSecond = msStep < 1000;
    const bool clock = o.start.isValid();
    const double t0 = OverviewTimeAt(s, v, 0);
    const double t1 = OverviewTimeAt(s, v, plot.width());
    for (double t = std::ceil(t0 / msStep) * msStep; t <= t1; t += msStep) {
        const double x = plot.left() + OverviewXOf(s, v, t);
        p.setPen(Grid());
        p.drawLine(QLineF(x, plot.top(), x, plot.bottom()));
        if (t >= 0) {
            p.setPen(QColor(0x40, 0x40, 0x40));
            QString text = OverviewTimeText(static_cast<int64_t>(t), false);
            if (subSecond)
                text = OverviewTimeText(static_cast<int64_t>(t), true).chopped(2);  // tenths
            // Centred under the line, moved in at the picture's right edge.
            const double cx = std::min(x, size.width() - 52.0);
            p.drawText(QRectF(cx - 50, plot.bottom() + 3, 100, fm.height()), Qt::AlignHCenter | Qt::AlignTop, text);
            if (clock) {
                p.setPen(QColor(0x70, 0x70, 0x70));
                p.drawText(QRectF(cx - 50, plot.bottom() + 3 + fm.height(), 100, fm.height()),
                           Qt::AlignHCenter | Qt::AlignTop,
                           OverviewClockText(o.start, int64_t(t), subSecond).left(subSecond ? 10 : 8));
            }
        }
    }
    // The axes' units: the time axis under the dial labels, the dial values above them.
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawText(QRectF(0, plot.bottom() + 3, kLeft - 6, fm.height()), Qt::AlignRight | Qt::AlignTop,
               hours ? QStringLiteral("h:m:s") : QStringLiteral("m:s"));
    if (clock)
        p.drawText(QRectF(0, plot.bottom() + 3 + fm.height(), kLeft - 6, fm.height()), Qt::AlignRight | Qt::AlignTop,
                   QStringLiteral("clock"));
    p.drawText(QRectF(0, plot.top() - kLane - 2, kLeft - 6, kLane + 2), Qt::AlignRight | Qt::AlignBottom,
               QStringLiteral("dial"));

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
        if (o.markers && !o.markers->empty())
            entry(QStringLiteral("marker"), [&](const QRect& r) { p.fillRect(r.adjusted(4, 0, -5, 0), Marker()); });
    }

    // The markers: a line each across the plot and its number at the top, one line per
    // column and a number only where the one before leaves room.
    if (o.markers && !o.markers->empty()) {
        const std::vector<SessionMarker>& m = *o.markers;
        const auto [lo, hi] = MarkersWithin(m, t0 - v.msPerColumn, t1 + v.msPerColumn);
        QVector<QLineF> lines;
        struct Label {
            double x;
            int number;
        };
        QVector<Label> labels;
        double lastX = -1e9;
        double labelRight = -1e9;
        auto add = [&](int index, int64_t ms) {
            const double x = std::floor(OverviewXOf(s, v, double(ms))) + 0.5;
            if (x < 0 || x >= plot.width())
                return;
            if (x != lastX)
                lines.append(QLineF(plot.left() + x, plot.top(), plot.left() + x, plot.bottom()));
            lastX = x;
            // Only a number that has room is measured: thousands of markers in view cost
            // a comparison each.
            if (plot.left() + x + 2 > labelRight) {
                labels.append(Label{plot.left() + x, index + 1});
                labelRight = plot.left() + x + 2 + fm.horizontalAdvance(QString::number(index + 1)) + 6;
            }
        };
        for (size_t i = lo; i < hi; ++i)
            if (int(i) != o.dragMarker)
                add(int(i), m[i].timeMs);
        if (o.dragMarker >= 0 && size_t(o.dragMarker) < m.size()) {
            lastX = -1e9;
            labelRight = -1e9;
            add(o.dragMarker, o.dragMarkerMs);
        }
        p.save();
        p.setClipRect(plot);
        QPen markerPen(Marker());
        markerPen.setWidth(1);
        p.setPen(markerPen);
        p.drawLines(lines);
        for (const Label& l : labels) {
            const QString text = QString::number(l.number);
            const QRectF box(l.x + 1, plot.top() + 1, fm.horizontalAdvance(text) + 6, fm.height());
            p.fillRect(box, Marker());
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignCenter, text);
        }
        p.restore();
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
