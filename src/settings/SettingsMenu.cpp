// The File menu's settings file items.

#include "settings/SettingsMenu.h"

#include <QFile>

#include "platform/Dialogs.h"
#include "settings/FileExists.h"
#include "settings/IniSettings.h"
#include "shell/SessionState.h"

namespace kv {

namespace {
const QString Ini_Filter = QStringLiteral("ini file (*.ini)|*.ini");
}

bool Load_Settings_Chosen(SessionState& s, Dialogs& dialogs)
{
    FileRequest req;
    req.save = false;
    req.filter = Ini_Filter;
    req.startName = s.Ini_File;
    const auto chosen = dialogs.chooseFile(req);
    if (!chosen || chosen->isEmpty())
        return false;
    s.Ini_File = *chosen;
    Read_Settings(s);
    return true;
}

bool Save_Settings_Chosen(SessionState& s, Dialogs& dialogs)
{
    FileRequest req;
    req.save = true;
    req.filter = Ini_Filter;
    req.startName = s.Ini_File;
    req.overwritePrompt = true;
    const auto chosen = dialogs.chooseFile(req);
    if (!chosen || chosen->isEmpty())
        return false;
    Check_File_Exists(s, *chosen);
    if (s.File_Exists && !QFile::remove(*chosen))
        return false;
    s.Ini_File = *chosen;
    return Write_Settings(s);
}

}  // namespace kv
