// The main window's settings handlers: the session file, the settings file and the two
// File menu items. The work is done in this folder's plain functions.

#include <QAction>

#include "settings/IniSettings.h"
#include "settings/SessionFile.h"
#include "settings/SettingsMenu.h"
#include "shell/frmMain.h"

namespace kv {

void frmMain::Wire_Settings()
{
    connect(mnuLoadSettings, &QAction::triggered, this, [this] { mnuLoadSettings_Click(); });
    connect(mnuSaveSettingsAs, &QAction::triggered, this, [this] { mnuSaveSettingsAs_Click(); });
}

bool frmMain::Load_Config() { return kv::Load_Config(state); }

bool frmMain::Save_Config() { return kv::Save_Config(state, Exit_Dialogs()); }

void frmMain::Read_Settings() { kv::Read_Settings(state); }

void frmMain::Write_Settings() { kv::Save_Settings(state, Exit_Dialogs()); }

void frmMain::mnuLoadSettings_Click() { Load_Settings_Chosen(state, sv.dialogs); }

void frmMain::mnuSaveSettingsAs_Click() { Save_Settings_Chosen(state, sv.dialogs); }

}  // namespace kv
