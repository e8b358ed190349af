#pragma once
// Replacing a small file (the session file, the settings file) only by complete contents.
//
// The new bytes go to a temporary file beside the target, which is flushed and its size
// checked before it takes the target's place; a write, flush or rename that fails keeps
// the old file untouched. (A bare QSaveFile::commit() is not enough: its final flush can
// fail with "No space left on device" and still report success, leaving an empty file.)
//
// When the folder refuses the temporary file (a read-only program folder holding writable
// files), the target is rewritten in place instead: its old bytes are read first, the new
// bytes are written over them without truncating, and only when every byte is written and
// flushed is the file cut to its new length; on any failure the old bytes are written back.

#include <QByteArray>
#include <QString>

namespace kv {

// Writes `bytes` as the whole new contents of `path`. Returns false, with the system's
// reason in `reason` when given, when the file could not be replaced; the old contents
// are then kept.
bool Write_Whole_File(const QString& path, const QByteArray& bytes, QString* reason = nullptr);

}  // namespace kv
