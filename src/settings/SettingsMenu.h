#pragma once
// The File menu's "&Load Settings" and "Save Settings &As": choose a settings file with
// the file dialog, then read it or write the current settings into it.

namespace kv {

struct SessionState;
class Dialogs;

// Open dialog on Ini_File; a chosen file becomes Ini_File and is read. Cancel changes
// nothing. True when a file was read.
bool Load_Settings_Chosen(SessionState& s, Dialogs& dialogs);

// Save dialog with the overwrite prompt; an existing chosen file is deleted first, so it
// holds only the program's keys. Cancel, or a file that cannot be deleted, changes
// nothing. True when the settings were written.
bool Save_Settings_Chosen(SessionState& s, Dialogs& dialogs);

}  // namespace kv
