// The main window's meter handlers. (Stand-in until the meter is built.)

#include "shell/frmMain.h"

namespace kv {

void frmMain::Wire_Meter() {}
void frmMain::Process_Reading() {}
void frmMain::Draw_Dial(bool) {}
void frmMain::Update_Dial() {}
void frmMain::Init_Knob() {}
void frmMain::Init_Gain_Labels() {}
void frmMain::Go_Up() {}
void frmMain::Go_Down() {}
void frmMain::mnuBodyMotionThreshold_Click(int) {}
void frmMain::mnuDataLagThreshold_Click(int) {}
void frmMain::chkBmDetect_Click() {}
void frmMain::lblBdDisplay_Click() {}
void frmMain::cmdResetCounter_Click() {}

}  // namespace kv
