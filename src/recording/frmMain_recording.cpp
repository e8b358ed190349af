// The main window's recording and playback handlers. (Stand-in until they are built.)

#include "shell/frmMain.h"

namespace kv {

void frmMain::Wire_Recording() {}
void frmMain::Playback_Reading() { state.Playback_Mode = false; }
void frmMain::cmdLoadKVFile_Click() {}
void frmMain::cmdSaveAs_Click() {}
void frmMain::Close_Files() {}
void frmMain::Enable_Play_Button() {}

}  // namespace kv
