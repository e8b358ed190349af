#pragma once
// A session in one pass over its records, in file order: its summary (length, readings,
// dial values, BD falls, body-motion holds, link losses, stretches without readings) and
// the few events the exports annotate, found as playback from the start finds them
// (SessionReplay). Only the events are kept, never the records, so a session of any
// length takes little memory.
//
// Time: every stamp is the sound position in ms at which its reading arrived. A reading
// stands until the next reading arrives, or for one reading period (kReadingPeriodMs)
// when the next one comes kGapMs or more later, or none does: such a stretch with no
// reading is a gap, from the end of the last reading's period to the next reading. The
// session lasts until the end of its latest reading's period.

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "overview/SessionReplay.h"

namespace kv {

class SessionRecords;

constexpr int kReadingPeriodMs = 20;  // the instrument sends 50 readings a second
constexpr int kGapMs = 200;           // ten reading periods without a reading make a gap

// Entries first .. last (entry 0 is record 2) and the time they cover.
struct RecordSpan {
    int64_t first = 0;
    int64_t last = 0;
    int64_t startMs = 0;
    int64_t endMs = 0;
    int64_t durationMs() const { return endMs - startMs; }
};

struct TimeSpan {
    int64_t startMs = 0;
    int64_t endMs = 0;
    int64_t durationMs() const { return endMs - startMs; }
};

struct CountedFall {
    int64_t entry = 0;
    int64_t timeMs = 0;
    int32_t steps = 0;       // 40 steps are one dial unit
    float countAfter = 0;    // BD COUNT after it
};

struct SessionEvents {
    std::vector<RecordSpan> holds;       // runs of records the needle stayed frozen at
    std::vector<RecordSpan> linkLosses;  // runs of readings of 0 (the sensor link lost)
    std::vector<TimeSpan> gaps;          // stretches with no reading
    std::vector<CountedFall> falls;      // every BD COUNT fall counted
};

struct SessionSummary {
    int64_t readings = 0;        // records after record 1
    int64_t durationMs = 0;      // the end of the latest reading's period (0 with no readings)
    int64_t dialReadings = 0;    // readings other than link losses: the dial's figures are of these
    int32_t readingMin = 0;
    int32_t readingMax = 0;
    double readingMean = 0;
    int64_t bdFalls = 0;         // falls counted
    float bdCount = 0;           // BD COUNT at the end (steps; the meter shows it in dial units)
    int64_t holds = 0;
    int64_t holdMs = 0;
    int64_t linkLosses = 0;
    int64_t linkLossMs = 0;
    int64_t gaps = 0;
    int64_t gapMs = 0;
    int64_t markers = 0;
    qint64 fileBytes = 0;
    qint64 leftoverBytes = 0;    // bytes at the end too few for a whole record
    int64_t cutAtRecord = 0;     // the record whose impossible stamp ended the records (0: none)
    int64_t recordsLeftOut = 0;  // it and the whole records after it
    QString cutReason;           // what is wrong with its stamp
};

struct SessionScan {
    SessionSummary summary;
    SessionEvents events;
};

// Takes the records one at a time and builds the scan.
class SessionScanner {
public:
    // Hears every feeder call of the replay (optional).
    std::function<void(const FeederStep&)> onStep;

    void add(int32_t reading, int32_t timeMs);
    // After the last record: closes what is open. The scan is then complete.
    void finish();
    const SessionScan& scan() const { return scan_; }
    SessionScan& scan() { return scan_; }

private:
    void step(const FeederStep& s);
    void endOfPrevious(int64_t endMs);  // the period of the previous record ends at endMs

    SessionReplay replay_;
    SessionScan scan_;
    int64_t n_ = 0;              // records so far
    int64_t latestMs_ = 0;       // latest stamp so far
    int64_t readingSum_ = 0;
    int64_t lastMs_ = 0;           // stamp of the record added last
    bool callOpen_ = false;        // a feeder call has read records and not ended yet
    int64_t callStartMs_ = 0;      // stamp of the first record of that call
    bool holdOpen_ = false;        // the last hold run may go on
    bool holdEndPending_ = false;  // its end waits for the next record's stamp
    bool lossOpen_ = false;
    bool lossEndPending_ = false;
};

// Reads every record of `records` (from the start) into a scan; `markers` is the count of
// markers known for the session. False with a one-line reason when the file cannot be
// read or is not a data file.
bool ScanSession(SessionRecords& records, int64_t markers, SessionScan& out, QString& error);

// A reading's dial value: (reading + 4995) / 10240.
inline double DialOf(double reading) { return (reading + 4995.0) / 10240.0; }

}  // namespace kv
