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

struct RecoveredTake {
    qint64 soundMs = 0;        // length of the repaired sound
    qint64 soundOnDiskMs = 0;  // sound that was on disk (the rest is silence)
    int32_t records = 0;      // readings in the data file
    int32_t lastStampMs = 0;  // stamp of the last reading (0 when none)
};

// Repairs the working sound file `wav` and data file `kvd` of a take in place. False
// with a reason when the sound file is missing or not one of ours.
bool RepairTake(const QString& wav, const QString& kvd, RecoveredTake& out, QString& why);

}  // namespace kv
