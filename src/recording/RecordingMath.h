#pragma once
// The arithmetic and name rules of recording and playback, as plain functions.

#include <QString>
#include <cstdint>
#include <functional>

namespace kv {

// Sound position (ms) of a reading that arrives at monotonic time `now`: the position of
// the last position step plus the time since it, at most 1000 ms past it.
int32_t RecordStamp(double now, double audioPosTime, int32_t audioPos);

// "mm:ss" of a position: minutes are not reduced modulo 60, and only their last two
// digits show (125 minutes read "25:00").
QString Format_Play_Time(int64_t ms);

// The record last read before the sound position `ms`, at one record per 20 ms.
int32_t SliderRecordCount(int32_t ms);

// The first record (2 or later) whose stamp reaches the sound position `ms`, of a data
// file whose last record is `lastRecord`; lastRecord + 1 when none does. `stampOf(n)`
// gives record n's stamp. A recording's stamps never fall, so the search starts where
// one record per 20 ms would place the position and steps out from there, doubling its
// step, then halves the interval it found: a take with gaps (a reconnection) or readings
// at another rate costs a few reads more, never a read of the whole file.
int32_t FirstRecordReaching(int32_t ms, int32_t lastRecord, const std::function<int32_t(int32_t)>& stampOf);

// A recording pair: the sound file, the data file beside it and the shared base name.
struct FilePair {
    QString folder;  // ends with a separator, or empty
    QString base;
    QString wav;
    QString kvd;
};

// The pair "Save As" writes for the chosen name: ".wav" is appended when the name does
// not end in it (any case), and the data file takes the same name ending ".kvd". Both
// extensions are lower case.
FilePair SaveAsPair(const QString& chosen);

// Names are split at "/" (and, on Windows, at "\\" too); elsewhere a backslash is an
// ordinary character of a file name.

// What "Load" makes of a chosen name: its extension (last three characters, upper case)
// and the pair of its folder and base name (the name less its last four characters).
struct LoadChoice {
    QString ext;
    FilePair pair;
};
LoadChoice ParseLoadChoice(const QString& chosen);

// The file `folder` + `base` + "." + `ext` (ext in lower case). When it does not exist,
// a file of the folder with the same base name whose extension differs only in case
// ("UP.WAV" for "UP.wav"); when there is none either, the lower-case name.
QString FindPartner(const QString& folder, const QString& base, const QString& ext);

}  // namespace kv
