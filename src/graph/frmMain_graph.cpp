// The main window's graph and clock handlers. (Stand-in until they are built.)

#include "shell/frmMain.h"

namespace kv {

void frmMain::Wire_Graph() {}
void frmMain::Init_Graph() {}
void frmMain::Update_Graph() {}
void frmMain::chkGraphOn_Click() {}
void frmMain::tmrClock_Timer() {}
void frmMain::mnuSettingsClockNone_Click() {}
void frmMain::mnuSettingsClockDigital_Click() {}
void frmMain::mnuSettingsClockAnalogue_Click() {}

}  // namespace kv
