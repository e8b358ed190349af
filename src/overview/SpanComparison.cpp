/*
 * Sets two sessions' figures for one span side by side. AlignedSpan carries the first session's
 * span into the second session's time. CompareSpans pairs the SpanItems texts of two SpanFigures
 * row by row and works out each signed difference from the raw figures, not from the rounded
 * texts. SpanComparisonTabText lays those rows out as four tab-separated lines.
 */
#include "overview/SpanComparison.h"

#include <QStringList>
#include <algorithm>

#include "meter/MeterMath.h"
#include "overview/SessionScan.h"

namespace kv {

// Example: span [5000, 2000) with offset -3000 is first put in order as [2000, 5000), then shifted
// to [-1000, 2000), and the start is clamped to 0, giving [0, 2000). Span [1000, 2000) with offset
// -5000 gives from 0 and to max(0, -3000) = 0, an empty span.
std::pair<int64_t, int64_t> AlignedSpan(int64_t fromMs, int64_t toMs, int64_t offsetMs)
{
    const int64_t from = std::max<int64_t>(0, std::min(fromMs, toMs) + offsetMs);
    const int64_t to = std::max<int64_t>(from, std::max(fromMs, toMs) + offsetMs);
    return {from, to};
}

namespace {

QString Signed(const QString& number)
{
    return number.startsWith(QLatin1Char('-')) || number.toDouble() == 0 ? number : QLatin1Char('+') + number;
}

QString CountDifference(int64_t a, int64_t b)
{
    return Signed(QString::number(static_cast<qlonglong>(a - b)));
}

QString SecondsDifference(int64_t aMs, int64_t bMs)
{
    return Signed(QString::number(double(aMs - bMs) / 1000.0, 'f', 3));
}

QString DialDifference(double aReading, double bReading)
{
    return Signed(QString::number(DialOf(aReading) - DialOf(bReading), 'f', 3));
}

}  // namespace

std::vector<SpanComparisonRow> CompareSpans(const SpanFigures& a, const SpanFigures& b)
{
    const std::vector<SummaryItem> ia = SpanItems(a);
    const std::vector<SummaryItem> ib = SpanItems(b);
    const bool dial = a.dialReadings > 0 && b.dialReadings > 0;
    std::vector<SpanComparisonRow> rows;
    // Both item lists come from SpanItems, so index i names the same figure in each. The from_s
    // and to_s rows match no branch and keep an empty difference. The dial rows get a difference
    // only when both spans have dial readings.
    for (size_t i = 0; i < ia.size(); ++i) {
        SpanComparisonRow row{ia[i].key, QString::fromLatin1(ia[i].value), QString::fromLatin1(ib[i].value), {}};
        const QByteArray key(row.key);
        if (key == "duration_s")
            row.difference = SecondsDifference(a.durationMs(), b.durationMs());
        else if (key == "readings")
            row.difference = CountDifference(a.readings, b.readings);
        else if (key == "dial_min" && dial)
            row.difference = DialDifference(a.readingMin, b.readingMin);
        else if (key == "dial_max" && dial)
            row.difference = DialDifference(a.readingMax, b.readingMax);
        else if (key == "dial_mean" && dial)
            row.difference = DialDifference(a.readingMean, b.readingMean);
        else if (key == "dial_sd" && dial)
            row.difference = Signed(QString::number((a.readingSd - b.readingSd) / 10240.0, 'f', 3));
        else if (key == "bd_falls")
            row.difference = CountDifference(a.bdFalls, b.bdFalls);
        else if (key == "bd_count_change")
            row.difference = Signed(BdLabelText(a.bdChange - b.bdChange));
        else if (key == "body_motion_holds")
            row.difference = CountDifference(a.holds, b.holds);
        else if (key == "body_motion_hold_s")
            row.difference = SecondsDifference(a.holdMs, b.holdMs);
        else if (key == "link_losses")
            row.difference = CountDifference(a.linkLosses, b.linkLosses);
        else if (key == "link_loss_s")
            row.difference = SecondsDifference(a.linkLossMs, b.linkLossMs);
        else if (key == "gaps")
            row.difference = CountDifference(a.gaps, b.gaps);
        else if (key == "gap_s")
            row.difference = SecondsDifference(a.gapMs, b.gapMs);
        else if (key == "markers")
            row.difference = CountDifference(a.markers, b.markers);
        rows.push_back(std::move(row));
    }
    return rows;
}

QString SpanComparisonTabText(const QString& firstName, const QString& secondName, const SpanFigures& first,
                              const SpanFigures& second)
{
    // Each list becomes one line: the header starts with "session", and the first column of the
    // other three lines holds the two session names and "difference".
    QStringList names{QStringLiteral("session")}, a{firstName}, b{secondName}, d{QStringLiteral("difference")};
    for (const SpanComparisonRow& row : CompareSpans(first, second)) {
        names << QString::fromLatin1(row.key);
        a << row.first;
        b << row.second;
        d << row.difference;
    }
    QString text;
    for (const QStringList* line : {&names, &a, &b, &d})
        text += line->join(QLatin1Char('\t')) + QLatin1Char('\n');
    return text;
}

}  // namespace kv
