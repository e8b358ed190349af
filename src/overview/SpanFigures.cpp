/*
 * Works out the figures of one span of a session. ScanSpan reads every record from the start and
 * feeds each one both to a SessionScanner, which replays the whole session, and to a SpanReadings,
 * which keeps only the readings stamped inside the span. Once the scanner is finished,
 * FiguresOfSpan combines its events with the span's readings and the markers. SpanItems turns the
 * resulting SpanFigures into named texts, which SpanJson, SpanTabText and SpanNote give out.
 * ScanSessionSpan opens a data file for this, limited by the soundMs that CheckSession yields.
 */
#include "overview/SpanFigures.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "meter/MeterMath.h"
#include "overview/SessionCsv.h"
#include "overview/SessionCheck.h"
#include "overview/SessionRecords.h"

namespace kv {

void SpanReadings::add(int32_t reading, int32_t timeMs)
{
    // Each record stamped in [from_, to_) counts in n_, link losses included; only nonzero
    // readings enter the minimum, the maximum and the sums. The first dial reading (dial_ == 0)
    // seeds min_ and max_ instead of being compared with their initial 0. Without that, a span
    // whose readings are all above 0 would keep min_ at 0.
    if (timeMs < from_ || timeMs >= to_)
        return;
    ++n_;
    if (reading == 0)
        return;  // a link loss: no dial value
    min_ = dial_ == 0 ? reading : std::min(min_, reading);
    max_ = dial_ == 0 ? reading : std::max(max_, reading);
    sum_ += reading;
    sumSq_ += double(reading) * double(reading);
    ++dial_;
}

void SpanReadings::fill(SpanFigures& f) const
{
    f.readings = n_;
    f.dialReadings = dial_;
    f.readingMin = min_;
    f.readingMax = max_;
    f.readingMean = dial_ > 0 ? sum_ / double(dial_) : 0.0;
    // Population variance is taken as the mean of the squares less the square of the mean. For
    // readings 10 and 30: the mean is 20, the mean of the squares is 500, 500 - 400 = 100, and the
    // sd is 10. Clamping at 0 keeps a rounding error from putting a negative number under the
    // root.
    f.readingSd = dial_ > 0 ? std::sqrt(std::max(0.0, sumSq_ / double(dial_) - f.readingMean * f.readingMean)) : 0.0;
}

namespace {

// The time of [start, end) inside [from, to), and whether it counts as inside at all.
bool SpanInside(int64_t start, int64_t end, int64_t from, int64_t to, int64_t& ms)
{
    // An event with no length counts when its start lies in [from, to); any other event counts
    // only when some of its time is inside. A hold [900, 1200) against the span [1000, 2000) gives
    // 200 ms and counts; a hold ending at exactly 1000 gives 0 and does not.
    ms = std::max<int64_t>(0, std::min(end, to) - std::max(start, from));
    if (end <= start)
        return start >= from && start < to;
    return ms > 0;
}

template <typename Span>
void SpanOverlaps(const std::vector<Span>& spans, int64_t from, int64_t to, int64_t& count, int64_t& ms)
{
    // Both outputs are reset first. Span can be any type with startMs and endMs, such as holds,
    // link losses or gaps.
    count = ms = 0;
    for (const Span& s : spans) {
        int64_t part = 0;
        if (SpanInside(s.startMs, s.endMs, from, to, part)) {
            ++count;
            ms += part;
        }
    }
}

QByteArray SpanCount(int64_t n)
{
    return QByteArray::number(static_cast<qlonglong>(n));
}

}  // namespace

SpanFigures FiguresOfSpan(const SessionEvents& events, const SpanReadings& readings, int64_t fromMs, int64_t toMs,
                          const std::vector<SessionMarker>& markers)
{
    SpanFigures f;
    f.fromMs = std::min(fromMs, toMs);
    f.toMs = std::max(fromMs, toMs);
    readings.fill(f);
    for (const CountedFall& fall : events.falls) {
        // Falls use the same half-open test as the readings, and bdChange adds up their steps, not
        // their number.
        if (fall.timeMs >= f.fromMs && fall.timeMs < f.toMs) {
            ++f.bdFalls;
            f.bdChange += float(fall.steps);
        }
    }
    SpanOverlaps(events.holds, f.fromMs, f.toMs, f.holds, f.holdMs);
    SpanOverlaps(events.linkLosses, f.fromMs, f.toMs, f.linkLosses, f.linkLossMs);
    SpanOverlaps(events.gaps, f.fromMs, f.toMs, f.gaps, f.gapMs);
    f.markers = MarkersInSpan(markers, f.fromMs, f.toMs);
    return f;
}

int64_t MarkersInSpan(const std::vector<SessionMarker>& markers, int64_t fromMs, int64_t toMs)
{
    int64_t n = 0;
    for (const SessionMarker& m : markers)
        n += m.timeMs >= fromMs && m.timeMs < toMs ? 1 : 0;
    return n;
}

bool ScanSpan(SessionRecords& records, int64_t fromMs, int64_t toMs, const std::vector<SessionMarker>& markers,
              SpanFigures& out, QString& error)
{
    // Clearing out first means a failed read leaves empty figures rather than the caller's old
    // ones.
    out = SpanFigures{};
    if (!records.rewind(error))
        return false;
    SessionScanner scanner;
    fromMs = std::max<int64_t>(0, fromMs);
    const bool toEnd = toMs < 0;
    // The span's real end is known only once the whole session has been replayed. Until then
    // SpanReadings gets INT64_MAX as its end, so every record from fromMs on is taken in.
    if (toEnd)
        toMs = INT64_MAX;
    SpanReadings readings(std::min(fromMs, toMs), std::max(fromMs, toMs));
    DataRecord r;
    while (records.next(r)) {
        scanner.add(r.Rec_Reading, r.Rec_Time);
        readings.add(r.Rec_Reading, r.Rec_Time);
    }
    if (!records.error().isEmpty()) {
        error = records.error();
        return false;
    }
    scanner.finish();
    if (toEnd)
        toMs = std::max(fromMs, scanner.scan().summary.durationMs);
    out = FiguresOfSpan(scanner.scan().events, readings, fromMs, toMs, markers);
    return true;
}

bool ScanSessionSpan(const QString& kvd, int64_t fromMs, int64_t toMs, const std::vector<SessionMarker>& markers,
                     SpanFigures& out, QString& error)
{
    // CheckSession sets soundMs, and FileRecords then reads records only up to the first one whose
    // stamp that sound rules out.
    int64_t soundMs = -1;
    if (!CheckSession(kvd, soundMs, error))
        return false;
    FileRecords records(kvd);
    records.setSoundMs(soundMs);
    return ScanSpan(records, fromMs, toMs, markers, out, error);
}

std::vector<SummaryItem> SpanItems(const SpanFigures& f)
{
    const bool dial = f.dialReadings > 0;
    return {
        {"from_s", CsvSecondsText(f.fromMs)},
        {"to_s", CsvSecondsText(f.toMs)},
        {"duration_s", CsvSecondsText(f.durationMs())},
        {"readings", SpanCount(f.readings)},
        {"dial_min", dial ? CsvDialText(f.readingMin) : QByteArray()},
        {"dial_max", dial ? CsvDialText(f.readingMax) : QByteArray()},
        {"dial_mean", dial ? QByteArray::number(DialOf(f.readingMean), 'f', 3) : QByteArray()},
        {"dial_sd", dial ? QByteArray::number(f.readingSd / 10240.0, 'f', 3) : QByteArray()},
        {"bd_falls", SpanCount(f.bdFalls)},
        {"bd_count_change", BdLabelText(f.bdChange).toLatin1()},
        {"body_motion_holds", SpanCount(f.holds)},
        {"body_motion_hold_s", CsvSecondsText(f.holdMs)},
        {"link_losses", SpanCount(f.linkLosses)},
        {"link_loss_s", CsvSecondsText(f.linkLossMs)},
        {"gaps", SpanCount(f.gaps)},
        {"gap_s", CsvSecondsText(f.gapMs)},
        {"markers", SpanCount(f.markers)},
    };
}

QByteArray SpanJson(const QString& sessionName, const SpanFigures& f)
{
    return ItemsJson(sessionName, SpanItems(f));
}

QString SpanTabText(const SpanFigures& f)
{
    QStringList names, values;
    for (const SummaryItem& item : SpanItems(f)) {
        names << QString::fromLatin1(item.key);
        values << QString::fromLatin1(item.value);
    }
    return names.join(QLatin1Char('\t')) + QLatin1Char('\n') + values.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

QString SpanNote(const SpanFigures& f)
{
    QStringList parts;
    for (const SummaryItem& item : SpanItems(f)) {
        // Items with no value are skipped, so with no dial readings the four dial figures drop out
        // of the note.
        if (item.value.isEmpty())
            continue;
        parts << QStringLiteral("%1 %2").arg(QString::fromLatin1(item.key), QString::fromLatin1(item.value));
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace kv
