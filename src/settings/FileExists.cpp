// File search for Check_File_Exists.

#include "settings/FileExists.h"

#include <QDir>
#include <QFileInfo>

#include "state/SessionState.h"

namespace kv {

bool File_Matches_Exist(const QString& path)
{
    // An empty path matches nothing.
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Without wildcards only the exact path is checked. With them, the folder is listed for any
    // entry matching the name pattern, hidden and system entries included.
    if (!name.contains('*') && !name.contains('?'))
        return info.exists();
    const QDir dir = info.dir();
    return !dir.entryList({name}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty();
}

void Check_File_Exists(SettingsFiles& s, const QString& path)
{
    s.File_Exists = File_Matches_Exist(path);
}

}  // namespace kv
