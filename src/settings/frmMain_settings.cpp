// The main window's settings handlers. (Stand-in until the settings files are built.)

#include "shell/frmMain.h"

namespace kv {

void frmMain::Wire_Settings() {}
bool frmMain::Load_Config() { return true; }
bool frmMain::Save_Config() { return true; }
void frmMain::Read_Settings() {}
void frmMain::Write_Settings() {}
void frmMain::mnuLoadSettings_Click() {}
void frmMain::mnuSaveSettingsAs_Click() {}

}  // namespace kv
