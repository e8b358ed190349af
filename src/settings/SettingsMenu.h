#pragma once
// The File menu's "&Load Settings" and "Save Settings &As": choose a settings file with
// the file dialog, then read it or write the current settings into it.

#include <optional>

#include "state/SessionState.h"

namespace kv {

class Dialogs;

// Open dialog on Ini_File; a chosen file becomes Ini_File and is read: the state `now`
// with the file's values, for their owners to take. Cancel changes nothing (nothing
// returned).
std::optional<SessionState> Load_Settings_Chosen(SettingsFiles& own, const SessionState& now, Dialogs& dialogs);

// Save dialog with the overwrite prompt; a file of the chosen name is replaced as a
// whole, so it holds only the program's keys, and becomes Ini_File. Cancel, or a file
// that cannot be written, changes nothing. True when the settings were written.
bool Save_Settings_Chosen(SettingsFiles& own, const SessionState& s, Dialogs& dialogs);

}  // namespace kv
