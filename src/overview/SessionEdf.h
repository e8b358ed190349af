#pragma once
// A session as an EDF+ file (the European Data Format with annotations), written through
// EDFlib, for biosignal viewers and analysis packages.
//
// One signal, "Dial", at the instrument's 50 samples a second, in data records of one
// second: the dial value in dial units. Its digital value is the reading less 32768, so
// every reading from 0 to 65535 fits unclipped and one digital step is one count, the
// reading's own resolution (the physical range 0.48779 .. 6.88770 is the dial value of
// 0 .. 65535). Sample k stands for sound position 20k ms and holds the last reading
// stamped at or before it. A stretch of kGapMs or more without a reading, the time before
// the first reading and the rest of the last data record after the session's end hold
// the value of reading 0 (what the instrument sends when it has no reading), and are
// annotated rather than filled with made-up data.
//
// Annotations (onset and, where it has one, duration): every marker with its note;
// "BD fall (BD COUNT n.n)" at each counted fall; "Body-motion hold" over each hold;
// "Link lost" over each run of readings of 0; "No readings" over each gap; "Recording
// ends" at the session's end when the last data record goes on past it. EDFlib keeps 40
// bytes of an annotation's text: a longer note is cut at a character's boundary.
//
// The header's start date and time is that of sound position 0 (1 January 1985, the
// anonymous start, where it is not known or lies outside EDF+'s years 1985 to 2084); its
// patient and recording fields are left anonymous ("X").

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

#include "overview/SessionDetails.h"
#include "overview/SessionScan.h"

namespace kv {

class SessionRecords;

constexpr int kEdfRate = 50;  // samples a second: one per reading period
constexpr int kEdfMaxAnnotationBytes = 40;

struct EdfWritten {
    int64_t samples = 0;
    int64_t annotations = 0;
    int64_t annotationsLeftOut = 0;  // more than a file of this length can hold
};

// Writes the EDF+ file of the records (read from the start) at `path`, through a
// temporary file beside it that replaces `path` only once it is complete. `scan` is the
// scan of the same records. False with a one-line reason when the records cannot be read
// or the file cannot be written.
bool WriteSessionEdf(SessionRecords& records, const SessionScan& scan, const std::vector<SessionMarker>& markers,
                     const QDateTime& start, const QString& path, QString& error, EdfWritten* written = nullptr);

// A note as an annotation's text: control characters as spaces, at most
// kEdfMaxAnnotationBytes bytes of UTF-8 cut at a character's boundary; "Marker" when
// nothing is left.
QByteArray EdfAnnotationText(const QString& note);

// Samples of a session of `durationMs`: whole data records of one second, at least one.
int64_t EdfSamplesFor(int64_t durationMs);

}  // namespace kv
