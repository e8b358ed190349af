#pragma once
// A whole recording's data file in memory, in a compact form the overview and the
// exports read: one entry per record from record 2 on (record 1 is never written by a
// recording and playback skips it), with what the meter would have made of it when the
// pair is played back from the start: body-motion holds, BD COUNT falls, link losses.

#include <QString>
#include <cstdint>
#include <vector>

#include "overview/SessionScan.h"

namespace kv {

// What the meter did at a record during playback (bits of SessionSeries::flags).
enum RecordFlag : uint8_t {
    LinkLoss = 1,     // the reading is 0: the instrument lost its sensor link
    Held = 2,         // the needle was frozen by a body-motion hold at this record
    HoldStart = 4,    // a hold began at this record (a jump the body-motion rule caught)
    BdFall = 8,       // a BD COUNT checkpoint counted a fall here (steps in bdFalls)
    TimeBack = 16,    // the stamp is earlier than the one before it
};

struct SessionSeries {
    std::vector<int32_t> reading;  // Rec_Reading of records 2, 3, ...
    std::vector<int32_t> timeMs;   // Rec_Time of the same records
    std::vector<uint8_t> flags;    // RecordFlag bits of the same records
    std::vector<std::pair<int32_t, int32_t>> bdFalls;  // (index, steps) of each counted fall
    qint64 fileBytes = 0;
    qint64 leftoverBytes = 0;      // bytes at the end too few for a whole record
    int32_t minTimeMs = 0;         // earliest and latest stamp (0, 0 when empty)
    int32_t maxTimeMs = 0;
    int32_t traceMin = 0;          // lowest and highest reading other than a link loss
    int32_t traceMax = 0;          // (0, 0 when there is none)
    float bdCount = 0;             // BD COUNT at the end of the replay
    SessionSummary summary;        // the session's figures (SessionScan), markers not counted
    // Latest stamp up to each entry and earliest stamp from each entry on: both never
    // fall, so the entries stamped within a span of time are found by binary search
    // even where stamps go back.
    std::vector<int32_t> latestSoFar;
    std::vector<int32_t> earliestFrom;

    int size() const { return static_cast<int>(reading.size()); }
    bool empty() const { return reading.empty(); }
    // Record number of entry i.
    static int32_t RecordNumber(int i) { return i + 2; }
};

// Reads a data file into `out` and replays it. False with a one-line reason in `error`
// when the file is missing, cannot be read or is not a data file (SessionRecords); a
// file that ends in a fragment of a record loads its whole records (leftoverBytes says
// how many bytes were left).
bool LoadSeries(const QString& path, SessionSeries& out, QString& error);

// The same from the bytes of a data file.
void SeriesFromBytes(const char* data, qint64 size, SessionSeries& out);

// Replays the records as playback from the start does (SessionReplay). Sets flags,
// bdFalls, bdCount and summary.
void ReplaySession(SessionSeries& s);

// A message about what was read that the user should know: leftover bytes, no records.
// Empty when the file held whole records only.
QString LoadNotice(const QString& path, const SessionSeries& s);
QString LoadNotice(const QString& path, const SessionSummary& s);

}  // namespace kv
