// The main window's instrument-link handlers.
// (Stand-in until the link is built: no ports, demo mode, an idle reader that waits.)

#include "platform/Clock.h"
#include "shell/frmMain.h"

namespace kv {

void frmMain::Wire_Link() {}
void frmMain::Init_Ports() { state.Port_Exists.fill(false); }
void frmMain::Com_Open() {}
void frmMain::Com_Close() {}
bool frmMain::Check_Version(QString& Failed_Reason)
{
    Failed_Reason = QStringLiteral("Hardware not detected.");
    return false;
}
void frmMain::Com_Input()
{
    state.Data_Ready = false;
    sv.clock.waitUntil(sv.clock.monotonic() + 0.2);
}
void frmMain::mnuSourceConnect_Click() {}
void frmMain::mnuSourcePortComm_Click(int) {}
void frmMain::mnuSourceSensorLocal_Click() {}
void frmMain::mnuSourceSensorRemote_Click() {}
void frmMain::mnuTransparentMode_Click() {}

}  // namespace kv
