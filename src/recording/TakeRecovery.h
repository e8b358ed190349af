#pragma once
// Recovery of a take the program never saved. While a take is unsaved a mark file lies
// in the program's folder beside the take's working files; saving or discarding the
// take removes it. A mark found at start-up means the last take was never saved (the
// program was killed, the power failed, or it was closed before "Save As"): the
// working files are repaired (the sound file's header rewritten for the sound actually
// on disk, the data file cut to whole records) and the user is offered to save the
// take or discard it.

#include <QString>
#include <cstdint>

namespace kv {

// The mark file: "tmp_take.unsaved" in `appDir`.
QString TakeMarkPath(const QString& appDir);
void MarkTakeUnsaved(const QString& appDir);
void ClearTakeMark(const QString& appDir);
bool TakeMarked(const QString& appDir);

// What making a take's sound reach its last reading did.
struct TakeFit {
    qint64 soundMs = 0;        // length of the sound now
    qint64 paddedMs = 0;       // silence added after the sound
    qint64 missingMs = 0;      // silence that could not be written (0: the sound is whole)
    int32_t droppedRecords = 0;  // readings past the end of the sound, cut from the data file
    QString why;               // why the silence could not be written
};

// Makes a take's sound reach its last reading, so every reading plays with its sound:
// silence is added after the sound where the disk has room; where it has not, the data
// file keeps only the whole records stamped within the sound written. False with `why`
// when the sound file cannot be read.
bool FitTakeToSound(const QString& wav, const QString& kvd, TakeFit& out, QString& why);

// A sentence saying what FitTakeToSound() could not complete (empty when the sound is
// whole): how much sound is missing, why, and how many readings were left out.
QString Describe_Take_Fit(const TakeFit& fit);

struct RecoveredTake {
    qint64 soundMs = 0;        // length of the repaired sound
    qint64 soundOnDiskMs = 0;  // sound that was on disk (the rest is silence)
    int32_t records = 0;      // readings in the data file
    int32_t lastStampMs = 0;  // stamp of the last reading (0 when none)
    TakeFit fit;              // the silence added, or what could not be completed
    // The data file ends before its first record that cannot be a recording's (record 1
    // not empty, a record not a reading's, a stamp StampCheck refuses against the sound
    // on disk); the bytes from there on are kept in `cutFile` beside it.
    int32_t cutAtRecord = 0;   // 0: every record was kept
    qint64 recordsCut = 0;     // whole records from it on
    QString cutReason;
    QString cutFile;
};

// A sentence saying which records a repair cut and where they are kept (empty when it
// cut none).
QString Describe_Take_Cut(const RecoveredTake& take);

// "NAME.kvd.cut": where the records a repair cut from data file `kvd` are kept.
QString TakeCutFile(const QString& kvd);

// Repairs the working sound file `wav` and data file `kvd` of a take in place. False
// with a reason when the sound file is missing or not one of ours. The data file keeps
// its whole records up to the first that cannot be a recording's, so one bad stamp
// never makes silence of more than kStampSlackMs.
bool RepairTake(const QString& wav, const QString& kvd, RecoveredTake& out, QString& why);

}  // namespace kv
