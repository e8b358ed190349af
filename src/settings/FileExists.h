#pragma once
// Whether a file (or folder) matching a path exists; the name part may hold the
// wildcards "*" and "?".

#include <QString>

namespace kv {

struct SettingsFiles;

bool File_Matches_Exist(const QString& path);

// Sets File_Exists from File_Matches_Exist(path); callers read File_Exists.
void Check_File_Exists(SettingsFiles& s, const QString& path);

}  // namespace kv
