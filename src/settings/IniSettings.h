#pragma once
// The settings file (ini): colours, needle widths, clock type, graph switch and the alert
// menu selections, in three sections "Colors", "Format" and "Settings". Each value is
// written as a decimal integer with one leading space when it is not negative, e.g.
// "Dial_Color= 12632256".

#include <QString>

namespace kv {

struct SessionState;
class Dialogs;

// The value text as written: " 123" for values that are not negative, "-5" otherwise.
QString Ini_Number_Text(long long value);

// Converts a settings value read from the file: blanks around it are ignored, and it must
// be a decimal integer within [min, max]. Returns false (value untouched) when it is not.
bool Parse_Ini_Integer(const QString& text, long long min, long long max, long long& value);

// The state `now` with every key read from its Ini_File (a missing or unusable value
// takes its default). The owners of the values take them from it: the meter its look
// and alert choices, the clock and graph theirs.
SessionState Read_Settings(const SessionState& now);

// Writes every key to Ini_File, in the table's order, replacing the file once with the
// complete result. False (with the reason when asked) when it failed; the file is then
// as it was.
bool Write_Settings(const SessionState& s, QString* reason = nullptr);

// Writes a new settings file `file` that holds only the table's keys (any file of that
// name is replaced as a whole, and only once the new one is complete).
bool Write_Settings_New(const SessionState& s, const QString& file, QString* reason = nullptr);

// The message shown when the settings file could not be written.
QString Settings_Save_Error_Text(const QString& file, const QString& reason);

// The settings file at exit. A settings file that is read-only on purpose (its owner or
// an administrator took away the write permission) is left as it is, without a word; any
// other failure (a full disk) gives its reason.
enum class SettingsSaved { Saved, LeftReadOnly, Failed };
SettingsSaved Save_Settings(const SessionState& s, QString* reason = nullptr);

// One line saying that the settings file could not be written, and why.
QString Settings_Save_Error_Line(const QString& file, const QString& reason);

}  // namespace kv
