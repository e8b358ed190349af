#pragma once
// Starting the operating system's system-information tool for the About box.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kv {

class Dialogs;

// A program and its fixed arguments (started directly, never through a shell).
struct SysInfoCommand {
    QString program;
    QStringList arguments;
};

// How the tool is found and started; tests replace either step.
struct SysInfoLauncher {
    std::function<std::optional<SysInfoCommand>()> find;
    std::function<bool(const SysInfoCommand&)> start;

    // The machine's own: the registry entries on Windows, the desktop's tools elsewhere,
    // started detached.
    static SysInfoLauncher System();
};

// Looks the tool up on this machine: on Windows the two registry entries that name
// msinfo; elsewhere the first of the known desktop tools found on PATH.
std::optional<SysInfoCommand> FindSysInfoTool();

// Starts the tool, or shows "System Information Is Unavailable At This Time".
void StartSysInfo(const SysInfoLauncher& launcher, Dialogs& dialogs, const QString& title);

#ifdef Q_OS_WIN
// Reads one text value of the registry; false (and an empty value) when the key or the
// value cannot be read.
bool GetKeyValue(const QString& rootKey, const QString& keyName, const QString& valueName, QString& value);
#endif

}  // namespace kv
