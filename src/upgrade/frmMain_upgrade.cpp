// The main window's Tools and Help handlers. (Stand-in until they are built.)

#include "shell/frmMain.h"

namespace kv {

void frmMain::Wire_Upgrade() {}
void frmMain::mnuToolsUpgrade_Click() {}
void frmMain::mnuhelpAbout_Click() {}

}  // namespace kv
