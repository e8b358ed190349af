// The File menu's settings file items.

#include "settings/SettingsMenu.h"

#include <QDir>

#include "platform/Dialogs.h"
#include "settings/FileExists.h"
#include "settings/IniSettings.h"
#include "state/SessionState.h"

namespace kv {

namespace {
const QString Ini_Filter = QStringLiteral("ini file (*.ini)|*.ini");

// The session file keeps the settings path between double quotes, so a path holding
// one could not be read back whole: such a choice is refused and the old file kept.
bool Storable_Path(const QString& path, const SessionState& s, Dialogs& dialogs)
{
    if (!path.contains(QLatin1Char('"')))
        return true;
    dialogs.message(QStringLiteral("A settings file name cannot contain the character \".\r\n"
                                   "The settings stay in %1").arg(QDir::toNativeSeparators(s.Ini_File)),
                    MsgButtons::OK, MsgIcon::Exclamation, QStringLiteral("Kelvane 3"));
    return false;
}
}

std::optional<SessionState> Load_Settings_Chosen(SettingsFiles& own, const SessionState& s, Dialogs& dialogs)
{
    FileRequest req;
    req.save = false;
    req.filter = Ini_Filter;
    req.startName = s.Ini_File;
    const auto chosen = dialogs.chooseFile(req);
    if (!chosen || chosen->isEmpty() || !Storable_Path(*chosen, s, dialogs))
        return std::nullopt;
    own.Ini_File = *chosen;
    return Read_Settings(s);
}

bool Save_Settings_Chosen(SettingsFiles& own, const SessionState& s, Dialogs& dialogs)
{
    FileRequest req;
    req.save = true;
    req.filter = Ini_Filter;
    req.startName = s.Ini_File;
    req.overwritePrompt = true;
    const auto chosen = dialogs.chooseFile(req);
    if (!chosen || chosen->isEmpty() || !Storable_Path(*chosen, s, dialogs))
        return false;
    Check_File_Exists(own, *chosen);
    // The chosen file gets only the settings' keys: a file of that name is replaced as a
    // whole once the new one is complete, never deleted first.
    QString reason;
    if (!Write_Settings_New(s, *chosen, &reason)) {
        dialogs.message(Settings_Save_Error_Text(*chosen, reason), MsgButtons::OK, MsgIcon::Critical,
                        QStringLiteral("Save Parameters"));
        return false;
    }
    own.Ini_File = *chosen;
    return true;
}

}  // namespace kv
