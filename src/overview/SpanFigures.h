#pragma once
// The figures of a span of a session, [fromMs, toMs) in sound positions (ms), found by
// the same replay of the whole session as its summary (SessionScanner), so a figure of a
// span means what the same figure of the whole session means:
// - readings: the records stamped within the span; the dial's minimum, maximum, mean
//   and standard deviation (of the population) are of those that are not link losses;
// - BD falls counted at a record stamped within the span, and the change of BD COUNT
//   they make (the count reached by playback from the start, not from the span's start);
// - body-motion holds, link losses and gaps: those that overlap the span, with the time
//   of each that lies inside it; one that takes no time counts when it lies inside;
// - markers set within the span.
// The replay runs from the start of the session because a hold or a BD COUNT
// checkpoint depends on what came before the span.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "overview/SessionDetails.h"
#include "overview/SessionScan.h"
#include "overview/SessionSummary.h"

namespace kv {

struct SpanFigures {
    int64_t fromMs = 0;
    int64_t toMs = 0;
    int64_t readings = 0;
    int64_t dialReadings = 0;  // readings other than link losses
    int32_t readingMin = 0;
    int32_t readingMax = 0;
    double readingMean = 0;
    double readingSd = 0;      // in reading counts (a dial unit is 10240 of them)
    int64_t bdFalls = 0;
    float bdChange = 0;        // steps (40 to a dial unit) the falls add to BD COUNT
    int64_t holds = 0;
    int64_t holdMs = 0;
    int64_t linkLosses = 0;
    int64_t linkLossMs = 0;
    int64_t gaps = 0;
    int64_t gapMs = 0;
    int64_t markers = 0;
    int64_t durationMs() const { return toMs - fromMs; }
};

// Gathers the readings of a span while the records go by (in file order).
class SpanReadings {
public:
    SpanReadings(int64_t fromMs, int64_t toMs) : from_(fromMs), to_(toMs) {}
    void add(int32_t reading, int32_t timeMs);
    // Fills the reading figures of `f`.
    void fill(SpanFigures& f) const;

private:
    int64_t from_, to_;
    int64_t n_ = 0, dial_ = 0;
    int32_t min_ = 0, max_ = 0;
    double sum_ = 0, sumSq_ = 0;
};

// The figures of [fromMs, toMs) from the session's events (a finished scan), the span's
// readings and the session's markers. A span given backwards is taken forwards.
SpanFigures FiguresOfSpan(const SessionEvents& events, const SpanReadings& readings, int64_t fromMs, int64_t toMs,
                          const std::vector<SessionMarker>& markers);

// The markers set within [fromMs, toMs).
int64_t MarkersInSpan(const std::vector<SessionMarker>& markers, int64_t fromMs, int64_t toMs);

// Reads every record of `records` from the start and gives the figures of
// [fromMs, toMs); fromMs negative is the session's start, toMs negative its end. False
// with a one-line reason when the records cannot be read.
bool ScanSpan(SessionRecords& records, int64_t fromMs, int64_t toMs, const std::vector<SessionMarker>& markers,
              SpanFigures& out, QString& error);

// The same of the session in data file `kvd`, its records read as the exports read them
// (up to the first whose stamp the pair's sound rules out). The window's panel and the
// command line both take the figures from here.
bool ScanSessionSpan(const QString& kvd, int64_t fromMs, int64_t toMs, const std::vector<SessionMarker>& markers,
                     SpanFigures& out, QString& error);

// In this order: from_s, to_s, duration_s, readings, dial_min, dial_max, dial_mean,
// dial_sd, bd_falls, bd_count_change, body_motion_holds, body_motion_hold_s,
// link_losses, link_loss_s, gaps, gap_s, markers. The same forms as the session's
// summary (SummaryItems); a dial figure with no reading to take it from has no value.
std::vector<SummaryItem> SpanItems(const SpanFigures& f);

// {"session":"NAME",...the items...} on one line, as SummaryJson.
QByteArray SpanJson(const QString& sessionName, const SpanFigures& f);

// Two lines, the names and then the values, separated by tabs, for a spreadsheet.
QString SpanTabText(const SpanFigures& f);

// The figures as a short note in words (for a marker that spans them, and the panel).
QString SpanNote(const SpanFigures& f);

}  // namespace kv
