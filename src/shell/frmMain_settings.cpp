// The main window's settings handlers: the session file, the settings file and the two
// File menu items. The work is done in this folder's plain functions.

#include <QAction>
#include <QDebug>

#include "graph/SessionClock.h"
#include "link/PortControl.h"
#include "meter/ColourItems.h"
#include "meter/MeterStart.h"
#include "settings/IniSettings.h"
#include "settings/SessionFile.h"
#include "settings/SettingsMenu.h"
#include "shell/StatusLine.h"
#include "shell/frmMain.h"

namespace kv {

void frmMain::Wire_Settings()
{
    connect(mnuLoadSettings, &QAction::triggered, this, [this] { mnuLoadSettings_Click(); });
    connect(mnuSaveSettingsAs, &QAction::triggered, this, [this] { mnuSaveSettingsAs_Click(); });
}

bool frmMain::Load_Config()
{
    bool ok = false;
    const StoredSession stored = kv::Load_Config(state.App_Dir, &ok);
    Use_Settings_File(state, stored.iniFile);
    ports->Restore(stored.port, stored.sensorRemote);
    Take_Stored_Gain(state, stored.gain);
    return ok;
}

bool frmMain::Save_Config() { return kv::Save_Config(state, Exit_Dialogs()); }

void frmMain::Read_Settings() { Take_Stored_Settings(kv::Read_Settings(state)); }

void frmMain::Take_Stored_Settings(const SessionState& stored)
{
    colours->Take_Stored(stored);
    Take_Stored_Alerts(state, stored);
    sessionClock->Take_Stored(stored);
}

void frmMain::Write_Settings()
{
    QString reason;
    if (kv::Save_Settings(state, &reason) != SettingsSaved::Failed)
        return;
    // Said once, on standard error and in the status line; the exit goes on.
    const QString line = Settings_Save_Error_Line(state.Ini_File, reason);
    if (line == settingsFailureSaid_)
        return;
    settingsFailureSaid_ = line;
    qWarning().noquote() << line;
    if (statusLine)
        statusLine->setPersistentNote(line);
}

void frmMain::mnuLoadSettings_Click()
{
    if (const auto stored = Load_Settings_Chosen(state, state, sv.dialogs))
        Take_Stored_Settings(*stored);
}

void frmMain::mnuSaveSettingsAs_Click() { Save_Settings_Chosen(state, state, sv.dialogs); }

}  // namespace kv
