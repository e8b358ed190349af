#pragma once
// What is known of a session beyond its data file, as plain values the exports take:
// the markers set while it was recorded (each a time and a note) and the details of the
// recording (when it started, the instrument, the gain, the program). Every field may be
// unknown; an export then leaves it out or falls back on the data file (the start time
// on the data file's own time).

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

namespace kv {

struct SessionMarker {
    int64_t timeMs = 0;  // sound position in ms, as the records' stamps
    QString note;        // the user's note (any text)
    int64_t durationMs = 0;  // how long it lasts from timeMs (ms); 0: a point in time
    int kind = 0;            // 0: a plain marker (M); 1..9: the kind set by keys 1..9
    int64_t endMs() const { return timeMs + durationMs; }
};

struct SessionDetails {
    QDateTime start;           // local date and time of sound position 0; invalid when not known
    QString instrumentModel;   // empty when not known
    QString instrumentSerial;
    QString bootVersion;       // the instrument's boot loader version
    QString firmwareVersion;
    QString gainAtStart;       // the gain factor the knob showed when the recording began ("1" .. "42")
    QString programVersion;    // the version of the program that recorded it
};

// A second session shown beside this one (the overview's Compare With...): its data
// file, and its time at this one's time t being t + offsetMs.
struct SessionComparison {
    QString kvd;        // empty: no comparison
    int64_t offsetMs = 0;
    QString alignment;  // how the two were aligned, in words ("aligned on the starts")
    int64_t markers = 0;  // the compared session's markers (its figures count them)
};

struct SessionExtras {
    SessionDetails details;
    std::vector<SessionMarker> markers;  // in any order
    SessionComparison compare;           // the report shows it too
};

}  // namespace kv
