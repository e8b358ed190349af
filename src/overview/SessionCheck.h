#pragma once
// Whether a file given to an export is a session, found before anything is read whole
// or written: the data file a regular file that begins as a data file and holds at least
// one reading (a 0-byte file, a sound file or anything else is refused by name), and the
// pair's sound file beside it, where there is one, a sound file with a whole header. The
// sound's length is what the stamps are checked against (StampCheck).

#include <QString>
#include <cstdint>

namespace kv {

// False with a one-line reason when `kvd` is not a session an export can read; else
// `soundMs` is the length of the sound file beside it (negative when there is none).
// Reads the first records and the sound file's header only, or with `everyRecord` every
// record, a block at a time (for an export that reads no records of its own).
bool CheckSession(const QString& kvd, int64_t& soundMs, QString& error, bool everyRecord = false);

// The pair's sound file beside the data file `kvd` (NAME.wav, its extension in any
// case); empty when there is none.
QString SoundFileBeside(const QString& kvd);

}  // namespace kv
