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

namespace {

// The pixel columns of the view and the one left of it (to join the trace to the edge),
// as the column cache holds them.
struct ColumnsInView {
    const ColumnRange* base = nullptr;  // column spanFirst of the zoom
    int firstColumn = 0;                // the view's first column
    int spanFirst = 0;
    int xFrom = 0;  // plot columns [xFrom, xTo) have data
    int xTo = 0;
    const ColumnRange& at(int x) const { return base[firstColumn + x - spanFirst]; }
};

// What the steps of one overview picture share: the painter, the picture's size, the
// plot's rectangle, the font's metrics, the vertical scale in dial units, the session
// times at the plot's edges and the columns in view.
struct OverviewPicture {
    QPainter& p;
    const SessionSeries& s;
    const OverviewView& v;
    QSize size;
    QRect plot;
    QFontMetrics fm;
    double dialLo = 0;   // dial value at the plot's bottom
    double dialHi = 0;   // and at its top
    double perDial = 0;  // pixels per dial unit
    double t0 = 0;       // session time at the plot's left edge
    double t1 = 0;       // and at its right edge
    ColumnsInView cols;

    double yOfDial(double d) const { return plot.bottom() + 0.5 - (d - dialLo) * perDial; }
    double yOf(int32_t reading) const { return yOfDial(DialValue(reading)); }
};

// The title and the state line above the lane of marks.
void PaintTitle(OverviewPicture& g, const OverviewOverlay& o)
{
    g.p.setPen(Qt::black);
    const QRect top(8, 0, g.size.width() - 16, kTop - kLane);
    g.p.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, o.title);
    g.p.drawText(top, Qt::AlignRight | Qt::AlignVCenter, o.state);
}

// A session without readings: its text in a framed, empty plot.
void PaintEmptySession(OverviewPicture& g, const OverviewOverlay& o)
{
    g.p.setPen(QColor(0x60, 0x60, 0x60));
    g.p.drawText(g.plot, Qt::AlignCenter, o.emptyText);
    g.p.setPen(Grid());
    g.p.drawRect(g.plot.adjusted(0, 0, -1, -1));
}

// Vertical scale in dial units, fitted to the whole session so it stays put while
// zooming and scrolling.
void FitDialScale(OverviewPicture& g)
{
    const SessionSeries& s = g.s;
    const bool anyTrace = s.traceMax > 0 || s.traceMin != 0;
    double lo = anyTrace ? DialValue(s.traceMin) : 0.5;
    double hi = anyTrace ? DialValue(s.traceMax) : 6.5;
    const double pad = std::max(0.02, (hi - lo) * 0.06);
    lo -= pad;
    hi += pad;
    g.dialLo = lo;
    g.dialHi = hi;
    g.perDial = g.plot.height() / (hi - lo);
}

// The session times at the plot's left and right edges.
void FitTimeRange(OverviewPicture& g)
{
    g.t0 = OverviewTimeAt(g.s, g.v, 0);
    g.t1 = OverviewTimeAt(g.s, g.v, g.plot.width());
}

// Dial-value grid and labels.
void PaintDialGrid(OverviewPicture& g)
{
    QPainter& p = g.p;
    const QRect& plot = g.plot;
    const QFontMetrics& fm = g.fm;
    const double dialStep =
        NiceStep((fm.height() * 1.6) / g.perDial, {0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 1.0, 2.0});
    p.setPen(Grid());
    for (double d = std::ceil(g.dialLo / dialStep) * dialStep; d <= g.dialHi; d += dialStep) {
        const double y = g.yOfDial(d);
        p.setPen(Grid());
        p.drawLine(QLineF(plot.left(), y, plot.right(), y));
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.drawText(QRectF(0, y - fm.height() / 2.0, kLeft - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(d, 'f', dialStep < 0.1 ? 2 : (dialStep < 1 ? 1 : 0)));
    }
}

// Whether the time axis counts hours.
bool TimeAxisInHours(const SessionSeries& s) { return s.maxTimeMs >= 3600000; }

// Time grid and labels: the session's time (from the sound's start) and, when the
// recording's start is known, the clock time of day under it.
void PaintTimeGrid(OverviewPicture& g, const OverviewOverlay& o)
{
    QPainter& p = g.p;
    const QRect& plot = g.plot;
    const QFontMetrics& fm = g.fm;
    const bool hours = TimeAxisInHours(g.s);
    const QString widest = hours ? QStringLiteral("00:00:00.0") : QStringLiteral("00:00.0");
    const double msStep = NiceStep(g.v.msPerColumn * (fm.horizontalAdvance(widest) + 30),
                                   {100, 200, 500, 1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000, 300000,
                                    600000, 900000, 1800000, 3600000});
    const bool subSecond = msStep < 1000;
    const bool clock = o.start.isValid();
    for (double t = std::ceil(g.t0 / msStep) * msStep; t <= g.t1; t += msStep) {
        const double x = plot.left() + OverviewXOf(g.s, g.v, t);
        p.setPen(Grid());
        p.drawLine(QLineF(x, plot.top(), x, plot.bottom()));
        if (t >= 0) {
            p.setPen(QColor(0x40, 0x40, 0x40));
            QString text = OverviewTimeText(static_cast<int64_t>(t), false);
            if (subSecond)
                text = OverviewTimeText(static_cast<int64_t>(t), true).chopped(2);  // tenths
            // Centred under the line, moved in at the picture's right edge.
            const double cx = std::min(x, g.size.width() - 52.0);
            p.drawText(QRectF(cx - 50, plot.bottom() + 3, 100, fm.height()), Qt::AlignHCenter | Qt::AlignTop, text);
            if (clock) {
                p.setPen(QColor(0x70, 0x70, 0x70));
                p.drawText(QRectF(cx - 50, plot.bottom() + 3 + fm.height(), 100, fm.height()),
                           Qt::AlignHCenter | Qt::AlignTop,
                           OverviewClockText(o.start, int64_t(t), subSecond).left(subSecond ? 10 : 8));
            }
        }
    }
}

// The axes' units: the time axis under the dial labels, the dial values above them.
void PaintAxisUnits(OverviewPicture& g, const OverviewOverlay& o)
{
    QPainter& p = g.p;
    const QRect& plot = g.plot;
    const QFontMetrics& fm = g.fm;
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawText(QRectF(0, plot.bottom() + 3, kLeft - 6, fm.height()), Qt::AlignRight | Qt::AlignTop,
               TimeAxisInHours(g.s) ? QStringLiteral("h:m:s") : QStringLiteral("m:s"));
    if (o.start.isValid())
        p.drawText(QRectF(0, plot.bottom() + 3 + fm.height(), kLeft - 6, fm.height()), Qt::AlignRight | Qt::AlignTop,
                   QStringLiteral("clock"));
    p.drawText(QRectF(0, plot.top() - kLane - 2, kLeft - 6, kLane + 2), Qt::AlignRight | Qt::AlignBottom,
               QStringLiteral("dial"));
}

// The columns in view and the one left of it (to join the trace to the edge).
ColumnsInView FindColumnsInView(ColumnCache& cache, const OverviewView& v, int plotWidth)
{
    ColumnsInView c;
    const int total = cache.columnsFor(v.msPerColumn);
    c.firstColumn = v.firstColumn;
    c.spanFirst = std::max(0, v.firstColumn - 1);
    const int spanEnd = std::min(total, v.firstColumn + plotWidth);
    c.base = spanEnd > c.spanFirst ? cache.span(v.msPerColumn, c.spanFirst, spanEnd - c.spanFirst) : nullptr;
    c.xFrom = std::max(0, -v.firstColumn);
    c.xTo = std::min(plotWidth, total - v.firstColumn);
    return c;
}

// Hold bands, drawn as runs of columns.
void PaintHoldBands(OverviewPicture& g)
{
    const ColumnsInView& cols = g.cols;
    for (int x = cols.xFrom; x < cols.xTo;) {
        if (!(cols.at(x).marks & Held)) {
            ++x;
            continue;
        }
        int end = x;
        while (end < cols.xTo && (cols.at(end).marks & Held))
            ++end;
        g.p.fillRect(QRect(g.plot.left() + x, g.plot.top(), end - x, g.plot.height()), HoldBand());
        x = end;
    }
}

// The trace: each column from its minimum to its maximum, joined to the column before
// unless no reading came for more than a second between them.
void PaintTrace(OverviewPicture& g)
{
    QPainter& p = g.p;
    const QRect& plot = g.plot;
    const ColumnsInView& cols = g.cols;
    QVector<QLineF> lines;
    lines.reserve(2 * (cols.xTo - cols.xFrom + 1));
    int prevX = -1;
    int32_t prevLast = 0;
    const int joinColumns = std::max(1, static_cast<int>(1000.0 / g.v.msPerColumn) + 1);
    // The column just left of the view joins the trace to the edge.
    for (int x = std::max(cols.xFrom - 1, cols.spanFirst - cols.firstColumn); x < cols.xTo; ++x) {
        const ColumnRange& c = cols.at(x);
        if (!c.hasTrace)
            continue;
        const double px = plot.left() + x + 0.5;
        if (prevX != -1 && x - prevX <= joinColumns)
            lines.append(QLineF(plot.left() + prevX + 0.5, g.yOf(prevLast), px, g.yOf(c.first)));
        if (x >= cols.xFrom)
            lines.append(QLineF(px, g.yOf(c.max), px, g.yOf(c.min) + (c.min == c.max ? 0.01 : 0.0)));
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
}

// Marks in the lane above the plot: hold starts (orange), counted BD falls (purple
// triangles), link losses (red).
void PaintMarkLane(OverviewPicture& g)
{
    QPainter& p = g.p;
    const QRect& plot = g.plot;
    const ColumnsInView& cols = g.cols;
    const double laneTop = plot.top() - kLane;
    QVector<QLineF> holdMarks;
    QVector<QLineF> linkMarks;
    QVector<QPolygonF> bdMarks;
    for (int x = cols.xFrom; x < cols.xTo; ++x) {
        const uint8_t m = cols.at(x).marks;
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
}

// Whether the overlay has markers to draw.
bool HasMarkers(const OverviewOverlay& o) { return o.markers && !o.markers->empty(); }

// The legend under the time labels.
void PaintLegend(OverviewPicture& g, const OverviewOverlay& o)
{
    QPainter& p = g.p;
    const QFontMetrics& fm = g.fm;
    const int y = g.size.height() - fm.height() - 2;
    int x = g.plot.left();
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
    if (HasMarkers(o))
        entry(QStringLiteral("marker"), [&](const QRect& r) { p.fillRect(r.adjusted(4, 0, -5, 0), Marker()); });
}

// The markers: a line each across the plot and its number at the top, one line per
// column and a number only where the one before leaves room.
void PaintMarkers(OverviewPicture& g, const OverviewOverlay& o)
{
    if (!HasMarkers(o))
        return;
    QPainter& p = g.p;
    const QRect& plot = g.plot;
    const QFontMetrics& fm = g.fm;
    const std::vector<SessionMarker>& m = *o.markers;
    const auto [lo, hi] = MarkersWithin(m, g.t0 - g.v.msPerColumn, g.t1 + g.v.msPerColumn);
    QVector<QLineF> lines;
    struct Label {
        double x;
        int number;
    };
    QVector<Label> labels;
    double lastX = -1e9;
    double labelRight = -1e9;
    auto add = [&](int index, int64_t ms) {
        const double x = std::floor(OverviewXOf(g.s, g.v, double(ms))) + 0.5;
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

// The sound's position: a line across the plot where the sound is, when in view.
void PaintSoundPosition(OverviewPicture& g, const OverviewOverlay& o)
{
    if (o.cursorMs < 0)
        return;
    const double x = OverviewXOf(g.s, g.v, static_cast<double>(o.cursorMs));
    if (x >= 0 && x < g.plot.width()) {
        QPen cursorPen(Cursor());
        cursorPen.setWidth(2);
        g.p.setPen(cursorPen);
        g.p.drawLine(QLineF(g.plot.left() + x, g.plot.top(), g.plot.left() + x, g.plot.bottom()));
    }
}

// The frame around the plot.
void PaintPlotFrame(OverviewPicture& g)
{
    g.p.setPen(QColor(0x90, 0x90, 0x90));
    g.p.drawRect(g.plot.adjusted(0, 0, -1, -1));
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
    OverviewPicture g{p, s, v, size, OverviewPlotRect(size), QFontMetrics(p.font())};

    PaintTitle(g, o);
    if (s.empty()) {
        PaintEmptySession(g, o);
        p.restore();
        return;
    }
    FitDialScale(g);
    FitTimeRange(g);
    PaintDialGrid(g);
    PaintTimeGrid(g, o);
    PaintAxisUnits(g, o);
    g.cols = FindColumnsInView(cache, v, g.plot.width());
    PaintHoldBands(g);
    PaintTrace(g);
    PaintMarkLane(g);
    PaintLegend(g, o);
    PaintMarkers(g, o);
    PaintSoundPosition(g, o);
    PaintPlotFrame(g);
    p.restore();
}

}  // namespace kv
