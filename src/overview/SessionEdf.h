#pragma once
// A session as an EDF+ file (the European Data Format with annotations), written through
// EDFlib, for biosignal viewers and analysis packages.
//
// One signal, "Dial", at the instrument's 50 samples a second, in data records of one
// second: the dial value in dial units. Its digital value is the reading less 32768, so
// every reading from 0 to 65535 fits unclipped and one digital step is one count, the
// reading's own resolution (the physical range 0.48779 .. 6.88770 is the dial value of
// 0 .. 65535). Sample k stands for sound position 20k ms and holds the last reading
// stamped at or before it. A stretch of kGapMs or more without a reading holds the last
// reading before it (the time before the first reading holds the first one, the rest of
// the last data record after the session's end the last one) and is annotated over its
// whole length with a text beginning "BAD_", which biosignal tools leave out of an
// analysis: such a stretch is never filled with the value of reading 0, which means a
// lost sensor link.
//
// Annotations (onset and, where it has one, duration): every marker with its note;
// "BD fall (BD COUNT n.n)" at each counted fall; "Body-motion hold" over each hold;
// "Link lost" over each run of readings of 0; "BAD_no readings" over each gap;
// "BAD_after the recording" from the session's end to the end of the last data record.
// A data record holds one annotation per annotation signal and a file up to 64 signals:
// where a second cannot hold all the annotations, the data records are made shorter
// (down to one sample); no annotation is ever left out. A note longer than EDF+'s 40
// bytes is cut at a character's boundary and ends in "…", and the export says how
// many were cut.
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

constexpr const char* kEdfGapText = "BAD_no readings";
constexpr const char* kEdfEndText = "BAD_after the recording";

struct EdfWritten {
    int64_t samples = 0;
    int64_t annotations = 0;
    int64_t notesCut = 0;     // notes cut to kEdfMaxAnnotationBytes
    int64_t recordMs = 1000;  // the data records' length
};

struct EdfAnnotation {
    int64_t onsetMs = 0;
    int64_t durationMs = -1;  // none
    QByteArray text;
};

// The annotations of a file of `fileMs` (whole data records), in the order of their
// onsets; `notesCut` counts the notes cut to kEdfMaxAnnotationBytes.
std::vector<EdfAnnotation> EdfAnnotations(const SessionScan& scan, const std::vector<SessionMarker>& markers,
                                          int64_t fileMs, int64_t& notesCut);

// The data record length (ms) that gives room for `annotations` in a file of `fileMs`:
// each data record holds one annotation per annotation signal, and a file has at most 64
// of them; a second, or shorter records where a second cannot hold them. 0 when even
// records of one sample cannot.
int64_t EdfRecordMsFor(int64_t annotations, int64_t fileMs);

// Writes the EDF+ file of the records (read from the start) at `path`, through a
// temporary file beside it that replaces `path` only once it is complete (with the
// rights of the file it replaces, or those of any new file); a FIFO or a device at
// `path` is written into as it is. `scan` is the
// scan of the same records. False with a one-line reason when the records cannot be read
// or the file cannot be written.
bool WriteSessionEdf(SessionRecords& records, const SessionScan& scan, const std::vector<SessionMarker>& markers,
                     const QDateTime& start, const QString& path, QString& error, EdfWritten* written = nullptr);

// A note as an annotation's text: control characters as spaces, at most
// kEdfMaxAnnotationBytes bytes of UTF-8; a longer note is cut at a character's boundary
// and ends in "…" within the limit (`cut` set); "Marker" when nothing is left.
QByteArray EdfAnnotationText(const QString& note, bool* cut = nullptr);

// Samples of a session of `durationMs`: whole data records of one second, at least one.
int64_t EdfSamplesFor(int64_t durationMs);

}  // namespace kv
