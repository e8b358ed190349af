/*
 * Builds a session's summary and event lists in one pass over its records. add() takes each
 * record, closes the previous reading's period, tracks link losses, dial figures and gaps, and
 * feeds SessionReplay; each feeder call that replay ends comes back through step() to extend holds
 * and add falls. finish() closes the last call and period and totals the spans. The ends of holds
 * and link losses are unknown when they open and wait for the next record's stamp (endOfPrevious).
 */
#include "overview/SessionScan.h"

#include <algorithm>

#include "overview/SessionRecords.h"

namespace kv {

void SessionScanner::endOfPrevious(int64_t endMs)
{
    if (holdEndPending_) {
        RecordSpan& h = scan_.events.holds.back();
        // The max keeps a span from ending before it starts when a stamp went backwards.
        h.endMs = std::max(h.startMs, endMs);
        holdEndPending_ = false;
    }
    if (lossEndPending_) {
        RecordSpan& l = scan_.events.linkLosses.back();
        l.endMs = std::max(l.startMs, endMs);
        lossEndPending_ = false;
    }
}

void SessionScanner::add(int32_t reading, int32_t timeMs)
{
    const int64_t t = timeMs;
    SessionEvents& ev = scan_.events;
    SessionSummary& sum = scan_.summary;
    if (n_ == 0) {
        // Example: a first stamp of 450 ms makes a gap 0 .. 450; one of 150 ms makes none.
        if (t >= kGapMs)
            ev.gaps.push_back(TimeSpan{0, t});  // from the start of the sound to the first reading
        latestMs_ = t;
    } else {
        // The previous reading stands until this one, or for one period before a gap.
        int64_t end = latestMs_;
        // Example: latest 1000 ms and t = 1300 end the previous reading at 1020 with a gap 1020 ..
        // 1300; t = 1100 ends it at 1100; a stamp at or before 1000 leaves its end at 1000.
        if (t > latestMs_ && t - latestMs_ >= kGapMs) {
            end = latestMs_ + kReadingPeriodMs;
            ev.gaps.push_back(TimeSpan{end, t});
        } else if (t > latestMs_) {
            end = t;
        }
        endOfPrevious(end);
        latestMs_ = std::max(latestMs_, t);
    }

    // Consecutive zeros extend one run, and each following record moves its end on until a
    // non-zero reading closes it.
    if (reading == 0) {
        if (lossOpen_)
            ev.linkLosses.back().last = n_;
        else
            ev.linkLosses.push_back(RecordSpan{n_, n_, t, t});
        lossOpen_ = true;
        lossEndPending_ = true;
    } else {
        lossOpen_ = false;
        sum.readingMin = sum.dialReadings == 0 ? reading : std::min(sum.readingMin, reading);
        sum.readingMax = sum.dialReadings == 0 ? reading : std::max(sum.readingMax, reading);
        readingSum_ += reading;
        ++sum.dialReadings;
    }

    if (!callOpen_) {
        callOpen_ = true;
        callStartMs_ = t;
    }
    lastMs_ = t;
    ++n_;
    FeederStep s;
    if (replay_.add(reading, timeMs, s))
        step(s);
}

void SessionScanner::step(const FeederStep& s)
{
    callOpen_ = false;
    SessionEvents& ev = scan_.events;
    if (s.held) {
        // Consecutive held calls extend one span, which starts at the stamp of the first record of
        // the call that began it.
        if (holdOpen_)
            ev.holds.back().last = s.last;
        else
            ev.holds.push_back(RecordSpan{s.first, s.last, callStartMs_, callStartMs_});
        holdOpen_ = true;
        holdEndPending_ = true;  // the period of the last held record ends with the next record
    } else {
        holdOpen_ = false;
    }
    if (s.bdSteps > 0)
        ev.falls.push_back(CountedFall{s.last, lastMs_, s.bdSteps, s.bdCount});
    if (onStep)
        onStep(s);
}

void SessionScanner::finish()
{
    FeederStep s;
    if (replay_.finish(s))
        step(s);
    // The last reading stands one period past the latest stamp: a latest stamp of 5000 ms ends the
    // session at 5020.
    if (n_ > 0)
        endOfPrevious(latestMs_ + kReadingPeriodMs);
    holdOpen_ = lossOpen_ = false;

    SessionSummary& sum = scan_.summary;
    const SessionEvents& ev = scan_.events;
    sum.readings = n_;
    sum.durationMs = n_ > 0 ? std::max<int64_t>(0, latestMs_ + kReadingPeriodMs) : 0;
    sum.readingMean = sum.dialReadings > 0 ? double(readingSum_) / double(sum.dialReadings) : 0.0;
    sum.bdFalls = static_cast<int64_t>(ev.falls.size());
    sum.bdCount = ev.falls.empty() ? 0.0f : ev.falls.back().countAfter;
    sum.holds = static_cast<int64_t>(ev.holds.size());
    sum.linkLosses = static_cast<int64_t>(ev.linkLosses.size());
    sum.gaps = static_cast<int64_t>(ev.gaps.size());
    sum.holdMs = sum.linkLossMs = sum.gapMs = 0;
    for (const RecordSpan& h : ev.holds)
        sum.holdMs += h.durationMs();
    for (const RecordSpan& l : ev.linkLosses)
        sum.linkLossMs += l.durationMs();
    for (const TimeSpan& g : ev.gaps)
        sum.gapMs += g.durationMs();
}

bool ScanSession(SessionRecords& records, int64_t markers, SessionScan& out, QString& error)
{
    out = SessionScan{};
    if (!records.rewind(error))
        return false;
    SessionScanner scanner;
    DataRecord r;
    while (records.next(r))
        scanner.add(r.Rec_Reading, r.Rec_Time);
    // A cut leaves error() empty, so the scan succeeds with the records before it and reports the
    // cut below.
    if (!records.error().isEmpty()) {
        error = records.error();
        return false;
    }
    scanner.finish();
    out = std::move(scanner.scan());
    out.summary.markers = markers;
    out.summary.fileBytes = records.size();
    out.summary.leftoverBytes = records.size() >= 2 * kRecordLength ? records.size() % kRecordLength : 0;
    out.summary.cutAtRecord = records.cutRecord();
    out.summary.recordsLeftOut = records.recordsLeftOut();
    out.summary.cutReason = records.cutReason();
    return true;
}

}  // namespace kv
