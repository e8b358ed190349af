#include "overview/OverviewPainter.h"

#include <array>

#include "overview/MarkerKinds.h"

#include <QFont>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPolygonF>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <cmath>

#include "meter/MeterMath.h"
#include "recording/RecordingMath.h"
#include <QDateTime>
#include <cstdlib>

namespace kv {

using namespace OverviewStyle;

QStringList OverviewLegendTexts(bool markers, bool playPosition, const QString& compared)
{
    QStringList entries{QStringLiteral("held (body motion)"), QStringLiteral("hold start"),
                        QStringLiteral("BD fall counted"), QStringLiteral("link lost")};
    if (markers)
        entries << QStringLiteral("marker");
    if (playPosition)
        entries << QStringLiteral("play position");
    if (!compared.isEmpty())
        entries << QStringLiteral("compared: ") + compared;
    return entries;
}

namespace {

// Each legend entry: a symbol (kLegendSymbol wide) and its text, kLegendGap between entries.
constexpr int kLegendSymbol = 14;
constexpr int kLegendGap = 18;

// The legend's entries' text rectangles, from the plot's left edge, wrapped onto as many
// rows as the width needs (each row `fm.height()` high, the first at `top`).
std::vector<QRectF> LegendPlaces(const QStringList& texts, int width, const QFontMetrics& fm, double top)
{
    std::vector<QRectF> out;
    const double right = width - 2;
    double x = kLeft + kLegendSymbol;
    double y = top;
    for (const QString& text : texts) {
        const int w = fm.horizontalAdvance(text);
        if (x + w > right && x > kLeft + kLegendSymbol) {
            x = kLeft + kLegendSymbol;
            y += fm.height();
        }
        out.push_back(QRectF(x, y, w, fm.height()));
        x += w + kLegendGap + kLegendSymbol;
    }
    return out;
}

int LegendRows(int width, const QFontMetrics& fm)
{
    const std::vector<QRectF> places = LegendPlaces(OverviewLegendTexts(true, true), width, fm, 0);
    return places.empty() ? 1 : int(std::lround(places.back().top() / fm.height())) + 1;
}

}  // namespace

QRect OverviewPlotRect(const QSize& size, const QFontMetrics& fm)
{
    const int h = fm.height();
    // Title and state, then the "dial" caption over the lane of marks.
    const int top = std::max(kTop, 3 * h - kLane + 2);
    // The time labels, the clock times, the legend's rows.
    const int bottom = std::max(kBottom, 3 + 2 * h + 4 + LegendRows(size.width(), fm) * h + 2);
    return QRect(kLeft, top, std::max(1, size.width() - kLeft - kRight), std::max(1, size.height() - top - bottom));
}

QRect OverviewPlotRect(const QSize& size)
{
    return OverviewPlotRect(size, QFontMetrics(QFont()));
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

// The geometry of one overview picture: its size, the plot's rectangle, the font's
// metrics, the vertical scale in dial units and the session times at the plot's edges.
struct OverviewFrame {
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

    double yOfDial(double d) const { return plot.bottom() + 0.5 - (d - dialLo) * perDial; }
    double yOf(int32_t reading) const { return yOfDial(DialValue(reading)); }
};

// What the steps of drawing one picture share: the geometry, the painter and the
// columns in view.
struct OverviewPicture : OverviewFrame {
    OverviewPicture(QPainter& painter, const OverviewFrame& frame) : OverviewFrame(frame), p(painter) {}
    QPainter& p;
    ColumnsInView cols;
};

// A session without readings: its frame in an empty plot (its text is a caption).
void PaintEmptySession(OverviewPicture& g)
{
    g.p.setPen(Grid());
    g.p.drawRect(g.plot.adjusted(0, 0, -1, -1));
}

// Vertical scale in dial units, fitted to the whole session so it stays put while
// zooming and scrolling.
void FitDialScale(OverviewFrame& g, const SessionSeries* compare)
{
    const SessionSeries& s = g.s;
    const bool anyTrace = s.traceMax > 0 || s.traceMin != 0;
    double lo = anyTrace ? DialValue(s.traceMin) : 0.5;
    double hi = anyTrace ? DialValue(s.traceMax) : 6.5;
    // A compared session's trace fits too.
    if (compare && (compare->traceMax > 0 || compare->traceMin != 0)) {
        lo = anyTrace ? std::min(lo, DialValue(compare->traceMin)) : DialValue(compare->traceMin);
        hi = anyTrace ? std::max(hi, DialValue(compare->traceMax)) : DialValue(compare->traceMax);
    }
    const double pad = std::max(0.02, (hi - lo) * 0.06);
    lo -= pad;
    hi += pad;
    g.dialLo = lo;
    g.dialHi = hi;
    g.perDial = g.plot.height() / (hi - lo);
}

// The session times at the plot's left and right edges.
void FitTimeRange(OverviewFrame& g)
{
    g.t0 = OverviewTimeAt(g.s, g.v, 0);
    g.t1 = OverviewTimeAt(g.s, g.v, g.plot.width());
}

OverviewFrame FrameOf(const QSize& size, const QFontMetrics& fm, const SessionSeries& s, const OverviewView& v,
                      const SessionSeries* compare = nullptr)
{
    OverviewFrame g{s, v, size, OverviewPlotRect(size, fm), fm};
    if (!s.empty()) {
        FitDialScale(g, compare);
        FitTimeRange(g);
    }
    return g;
}

// The dial values' grid step.
double DialStep(const OverviewFrame& g)
{
    return NiceStep((g.fm.height() * 1.6) / g.perDial, {0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 1.0, 2.0});
}

// Whether the time axis counts hours.
bool TimeAxisInHours(const SessionSeries& s) { return s.maxTimeMs >= 3600000; }

// The time grid's step and whether its labels show tenths of a second.
double TimeStep(const OverviewFrame& g)
{
    const QString widest = TimeAxisInHours(g.s) ? QStringLiteral("00:00:00.0") : QStringLiteral("00:00.0");
    return NiceStep(g.v.msPerColumn * (g.fm.horizontalAdvance(widest) + 30),
                    {100, 200, 500, 1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000, 300000, 600000, 900000,
                     1800000, 3600000});
}

// Dial-value gridlines.
void PaintDialGrid(OverviewPicture& g)
{
    const double dialStep = DialStep(g);
    g.p.setPen(Grid());
    for (double d = std::ceil(g.dialLo / dialStep) * dialStep; d <= g.dialHi; d += dialStep) {
        const double y = g.yOfDial(d);
        g.p.drawLine(QLineF(g.plot.left(), y, g.plot.right(), y));
    }
}

// Time gridlines.
void PaintTimeGrid(OverviewPicture& g)
{
    const double msStep = TimeStep(g);
    g.p.setPen(Grid());
    for (double t = std::ceil(g.t0 / msStep) * msStep; t <= g.t1; t += msStep) {
        const double x = g.plot.left() + OverviewXOf(g.s, g.v, t);
        g.p.drawLine(QLineF(x, g.plot.top(), x, g.plot.bottom()));
    }
}

// The captions' layout. Each caption's rectangle is its text's own extent; one that
// would overlap a caption already placed is moved aside where it may be, else left out.
class CaptionLayout {
public:
    explicit CaptionLayout(const OverviewFrame& g) : g_(g) {}

    std::vector<OverviewCaption> lay(const OverviewOverlay& o)
    {
        titleAndState(o);
        if (g_.s.empty()) {
            const int w = g_.fm.horizontalAdvance(o.emptyText);
            add(OverviewCaption::Empty, o.emptyText,
                QRectF(g_.plot.center().x() + 0.5 - w / 2.0, g_.plot.center().y() + 0.5 - g_.fm.height() / 2.0, w,
                       g_.fm.height()));
            return std::move(out_);
        }
        units(o);
        dialLabels();
        timeLabels(o);
        legend(o);
        return std::move(out_);
    }

private:
    // Right of the captions left of the plot: the time labels keep clear of it.
    static constexpr double kGap = 4;

    bool clear(const QRectF& r) const
    {
        for (const OverviewCaption& c : out_)
            if (c.rect.intersects(r))
                return false;
        return true;
    }
    void add(OverviewCaption::Kind kind, const QString& text, const QRectF& r) { out_.push_back({kind, text, r}); }
    // Right-aligned at `right` (never left of the picture's edge).
    QRectF rightAligned(const QString& text, double right, double top) const
    {
        const int w = g_.fm.horizontalAdvance(text);
        return QRectF(std::max(0.0, right - w), top, w, g_.fm.height());
    }

    // The title at the left, the state at the right; the title shortened to leave the
    // state room.
    void titleAndState(const OverviewOverlay& o)
    {
        const int h = g_.fm.height();
        const double top = (kTop - kLane - h) / 2.0;
        const int room = g_.size.width() - 16;
        int stateW = 0;
        if (!o.state.isEmpty()) {
            const QString state = g_.fm.elidedText(o.state, Qt::ElideRight, std::max(0, room / 2));
            stateW = g_.fm.horizontalAdvance(state);
            add(OverviewCaption::State, state, QRectF(g_.size.width() - 8 - stateW, top, stateW, h));
        }
        const int titleRoom = room - (stateW > 0 ? stateW + 12 : 0);
        const QString title = g_.fm.elidedText(o.title, Qt::ElideMiddle, std::max(0, titleRoom));
        if (!title.isEmpty())
            add(OverviewCaption::Title, title, QRectF(8, top, g_.fm.horizontalAdvance(title), h));
    }

    // "dial" above the dial values, "m:s" (or "h:m:s") and "clock" left of the time labels.
    void units(const OverviewOverlay& o)
    {
        const double right = kLeft - 6;
        const int h = g_.fm.height();
        const QRectF dial = rightAligned(QStringLiteral("dial"), right, g_.plot.top() - h);
        if (clear(dial))
            add(OverviewCaption::DialUnit, QStringLiteral("dial"), dial);
        const QString timeUnit = TimeAxisInHours(g_.s) ? QStringLiteral("h:m:s") : QStringLiteral("m:s");
        add(OverviewCaption::TimeUnit, timeUnit, rightAligned(timeUnit, right, g_.plot.bottom() + 3));
        if (o.start.isValid())
            add(OverviewCaption::ClockUnit, QStringLiteral("clock"),
                rightAligned(QStringLiteral("clock"), right, g_.plot.bottom() + 3 + h));
    }

    // The dial values left of the plot, centred on their gridlines.
    void dialLabels()
    {
        const double dialStep = DialStep(g_);
        const int decimals = dialStep < 0.1 ? 2 : (dialStep < 1 ? 1 : 0);
        for (double d = std::ceil(g_.dialLo / dialStep) * dialStep; d <= g_.dialHi; d += dialStep) {
            const QString text = QString::number(d, 'f', decimals);
            const QRectF r = rightAligned(text, kLeft - 6, g_.yOfDial(d) - g_.fm.height() / 2.0);
            if (clear(r))
                add(OverviewCaption::DialLabel, text, r);
        }
    }

    // The session's time under each time gridline and, when the recording's start is
    // known, the clock time under it: centred on the line, kept clear of the units at the
    // left and inside the picture at the right.
    void timeLabels(const OverviewOverlay& o)
    {
        const int h = g_.fm.height();
        double unitsRight = g_.plot.left();
        for (const OverviewCaption& c : out_)
            if (c.kind == OverviewCaption::TimeUnit || c.kind == OverviewCaption::ClockUnit)
                unitsRight = std::max(unitsRight, c.rect.right() + kGap);
        const double msStep = TimeStep(g_);
        const bool subSecond = msStep < 1000;
        const bool clock = o.start.isValid();
        const double top = g_.plot.bottom() + 3;
        auto placed = [&](const QString& text, double x, double y) {
            const int w = g_.fm.horizontalAdvance(text);
            const double left = std::clamp(x - w / 2.0, unitsRight, std::max(unitsRight, g_.size.width() - 2.0 - w));
            return QRectF(left, y, w, h);
        };
        for (double t = std::ceil(g_.t0 / msStep) * msStep; t <= g_.t1; t += msStep) {
            if (t < 0)
                continue;
            const double x = g_.plot.left() + OverviewXOf(g_.s, g_.v, t);
            QString text = OverviewTimeText(static_cast<int64_t>(t), false);
            if (subSecond)
                text = OverviewTimeText(static_cast<int64_t>(t), true).chopped(2);  // tenths
            const QRectF r = placed(text, x, top);
            QString clockText;
            QRectF clockRect;
            if (clock) {
                clockText = OverviewClockText(o.start, int64_t(t), subSecond).left(subSecond ? 10 : 8);
                clockRect = placed(clockText, x, top + h);
            }
            // A label and its clock time go together, or not at all.
            if (!clear(r.adjusted(-kGap, 0, kGap, 0)) || (clock && !clear(clockRect.adjusted(-kGap, 0, kGap, 0))))
                continue;
            add(OverviewCaption::TimeLabel, text, r);
            if (clock)
                add(OverviewCaption::ClockLabel, clockText, clockRect);
        }
    }

    // The legend along the bottom, on as many rows as the width needs: a symbol and a
    // text each.
    void legend(const OverviewOverlay& o)
    {
        const QStringList texts =
            OverviewLegendTexts(o.markers && !o.markers->empty(), o.cursorMs >= 0 || o.legendPlayPosition,
                                o.compare ? (o.compareName.isEmpty() ? QStringLiteral("second session") : o.compareName)
                                          : QString());
        const double top = g_.plot.bottom() + 1 + 3 + 2 * g_.fm.height() + 4;
        const std::vector<QRectF> places = LegendPlaces(texts, g_.size.width(), g_.fm, top);
        for (int i = 0; i < texts.size(); ++i)
            if (clear(places[size_t(i)].adjusted(-kLegendSymbol, 0, 0, 0)))
                add(OverviewCaption::Legend, texts.at(i), places[size_t(i)]);
    }

    const OverviewFrame& g_;
    std::vector<OverviewCaption> out_;
};

// Writes the captions and draws the legend's symbols left of its texts.
void PaintCaptions(OverviewPicture& g, const std::vector<OverviewCaption>& captions)
{
    QPainter& p = g.p;
    for (const OverviewCaption& c : captions) {
        switch (c.kind) {
        case OverviewCaption::Title:
        case OverviewCaption::State:
            p.setPen(Qt::black);
            break;
        case OverviewCaption::ClockLabel:
            p.setPen(QColor(0x70, 0x70, 0x70));
            break;
        case OverviewCaption::Empty:
            p.setPen(QColor(0x60, 0x60, 0x60));
            break;
        default:
            p.setPen(QColor(0x40, 0x40, 0x40));
            break;
        }
        p.drawText(c.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, c.text);
        if (c.kind != OverviewCaption::Legend)
            continue;
        const QRect r(int(c.rect.left()) - kLegendSymbol, int(c.rect.top()) + 2, 10, g.fm.height() - 4);
        if (c.text.startsWith(QLatin1String("held"))) {
            p.fillRect(r, HoldBand());
        } else if (c.text == QLatin1String("hold start")) {
            p.fillRect(r.adjusted(4, 0, -4, 0), HoldMark());
        } else if (c.text.startsWith(QLatin1String("BD"))) {
            p.setPen(Qt::NoPen);
            p.setBrush(BdMark());
            p.drawPolygon(QPolygonF({QPointF(r.left(), r.top()), QPointF(r.right() + 1, r.top()),
                                     QPointF(r.center().x() + 0.5, r.bottom() + 1)}));
            p.setBrush(Qt::NoBrush);
        } else if (c.text == QLatin1String("link lost")) {
            p.fillRect(r.adjusted(4, 0, -4, 0), LinkMark());
        } else if (c.text.startsWith(QLatin1String("compared: "))) {
            p.fillRect(QRect(r.left(), r.center().y() - 1, r.width(), 3), CompareTrace());
        } else if (c.text == QLatin1String("marker")) {
            p.fillRect(r.adjusted(4, 0, -5, 0), Marker());
        } else if (c.text == QLatin1String("play position")) {
            p.fillRect(r.adjusted(4, -2, -4, 2), Cursor());
        }
    }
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

// A compared session's trace, its columns found at its own times aligned with the
// first's (one short line per column, joined as the first trace's are).
void PaintCompareTrace(OverviewPicture& g, const OverviewOverlay& o)
{
    if (!o.compare || o.compare->empty())
        return;
    const int width = g.plot.width();
    const double origin = OverviewTimeAt(g.s, g.v, 0) + double(o.compareOffsetMs);
    const std::vector<ColumnRange> cols = ColumnMinMaxSpan(*o.compare, origin, g.v.msPerColumn, 0, width);
    QVector<QLineF> lines;
    int prevX = -1;
    int32_t prevLast = 0;
    const int joinColumns = std::max(1, static_cast<int>(1000.0 / g.v.msPerColumn) + 1);
    for (int x = 0; x < width; ++x) {
        const ColumnRange& c = cols[size_t(x)];
        if (!c.hasTrace)
            continue;
        const double px = g.plot.left() + x + 0.5;
        if (prevX != -1 && x - prevX <= joinColumns)
            lines.append(QLineF(g.plot.left() + prevX + 0.5, g.yOf(prevLast), px, g.yOf(c.first)));
        lines.append(QLineF(px, g.yOf(c.max), px, g.yOf(c.min) + (c.min == c.max ? 0.01 : 0.0)));
        prevX = x;
        prevLast = c.last;
    }
    g.p.save();
    g.p.setClipRect(g.plot);
    QPen pen(CompareTrace());
    pen.setWidth(1);
    pen.setCapStyle(Qt::SquareCap);
    g.p.setPen(pen);
    g.p.drawLines(lines);
    g.p.restore();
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
    // A line and a number in the colour of the marker's kind.
    const MarkerKinds& kinds = UserMarkerKinds();
    std::array<QVector<QLineF>, kMarkerKindCount + 1> lines;
    struct Label {
        double x;
        int number;
        int kind;
    };
    QVector<Label> labels;
    double lastX = -1e9;
    double labelRight = -1e9;
    auto add = [&](int index, int64_t ms) {
        const double x = std::floor(OverviewXOf(g.s, g.v, double(ms))) + 0.5;
        if (x < 0 || x >= plot.width())
            return;
        const int kind = std::clamp(m[size_t(index)].kind, 0, kMarkerKindCount);
        if (x != lastX)
            lines[size_t(kind)].append(QLineF(plot.left() + x, plot.top(), plot.left() + x, plot.bottom()));
        lastX = x;
        // Only a number that has room is measured: thousands of markers in view cost
        // a comparison each.
        if (plot.left() + x + 2 > labelRight) {
            labels.append(Label{plot.left() + x, index + 1, kind});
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
    // A marker that lasts: a see-through band in its colour from its time to its end
    // (one that begins before the view still reaches into it).
    for (size_t i = 0; i < m.size(); ++i) {
        if (m[i].durationMs <= 0 || m[i].endMs() < g.t0 || m[i].timeMs > g.t1)
            continue;
        QColor band = kinds.color(m[i].kind);
        band.setAlpha(0x30);
        const int64_t start = int(i) == o.dragMarker ? o.dragMarkerMs : m[i].timeMs;
        const double x0 = std::max(-1.0, OverviewXOf(g.s, g.v, double(start)));
        const double x1 = std::min(double(plot.width() + 1), OverviewXOf(g.s, g.v, double(start + m[i].durationMs)));
        if (x1 > x0)
            p.fillRect(QRectF(plot.left() + x0, plot.top(), std::max(1.0, x1 - x0), plot.height()), band);
    }
    for (int k = 0; k <= kMarkerKindCount; ++k) {
        if (lines[size_t(k)].isEmpty())
            continue;
        QPen markerPen(kinds.color(k));
        markerPen.setWidth(1);
        p.setPen(markerPen);
        p.drawLines(lines[size_t(k)]);
    }
    for (const Label& l : labels) {
        const QString text = QString::number(l.number);
        const QRectF box(l.x + 1, plot.top() + 1, fm.horizontalAdvance(text) + 6, fm.height());
        p.fillRect(box, kinds.color(l.kind));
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

std::vector<OverviewCaption> OverviewCaptions(const QSize& size, const QFontMetrics& fm, const SessionSeries& s,
                                              const OverviewView& v, const OverviewOverlay& o)
{
    const OverviewFrame g = FrameOf(size, fm, s, v, o.compare);
    return CaptionLayout(g).lay(o);
}

void PaintOverview(QPainter& p, const QRect& rect, const SessionSeries& s, ColumnCache& cache,
                   const OverviewView& v, const OverviewOverlay& o)
{
    p.save();
    p.setClipRect(rect);
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing, false);
    const QSize size = rect.size();
    p.fillRect(QRect(QPoint(0, 0), size), Background());
    const QFontMetrics fm(p.font());
    OverviewPicture g(p, FrameOf(size, fm, s, v, o.compare));
    const std::vector<OverviewCaption> captions = CaptionLayout(g).lay(o);
    if (s.empty()) {
        PaintEmptySession(g);
        PaintCaptions(g, captions);
        p.restore();
        return;
    }
    PaintDialGrid(g);
    PaintTimeGrid(g);
    g.cols = FindColumnsInView(cache, v, g.plot.width());
    PaintHoldBands(g);
    PaintTrace(g);
    PaintCompareTrace(g, o);
    PaintMarkLane(g);
    PaintCaptions(g, captions);
    PaintMarkers(g, o);
    PaintSoundPosition(g, o);
    PaintPlotFrame(g);
    p.restore();
}

}  // namespace kv
