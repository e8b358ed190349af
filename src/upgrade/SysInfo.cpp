/*
 * Finds and starts the platform's system-information viewer. FindSysInfoTool picks a program for
 * each operating system, and SysInfoLauncher::System pairs that lookup with a detached start.
 * StartSysInfo runs whatever find and start a launcher holds, and shows a message box when either
 * one fails. On Windows the lookup reads two registry values through GetKeyValue, in order.
 */
#include "upgrade/SysInfo.h"

#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include "platform/Dialogs.h"

namespace kv {

#ifdef Q_OS_WIN
bool GetKeyValue(const QString& rootKey, const QString& keyName, const QString& valueName, QString& value)
{
    value.clear();
    QSettings key(rootKey + QLatin1Char('\\') + keyName, QSettings::NativeFormat);
    if (key.status() != QSettings::NoError || !key.contains(valueName))
        return false;
    QString text = key.value(valueName).toString();
    // A registry string may end with its terminating NUL character, and dropping it keeps the path
    // usable as a file name.
    if (text.endsWith(QChar(0)))
        text.chop(1);
    value = text;
    return true;
}
#endif

std::optional<SysInfoCommand> FindSysInfoTool()
{
#ifdef Q_OS_WIN
    const QString root = QStringLiteral("HKEY_LOCAL_MACHINE");
    QString path;
    // This first value names the executable itself, so it is returned without checking that the
    // file exists.
    if (GetKeyValue(root, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"), QStringLiteral("PATH"), path) &&
        !path.isEmpty())
        return SysInfoCommand{path, {}};
    // This second value names only a folder, so the executable's name is appended, and the result
    // is used only if that file exists.
    if (GetKeyValue(root, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"), QStringLiteral("MSINFO"),
                    path) &&
        !path.isEmpty()) {
        const QString exe = path + QStringLiteral("\\MSINFO32.EXE");
        if (QFileInfo::exists(exe))
            return SysInfoCommand{exe, {}};
    }
    return std::nullopt;
#elif defined(Q_OS_MACOS)
    const QString open = QStandardPaths::findExecutable(QStringLiteral("open"));
    if (!open.isEmpty() && QFileInfo::exists(QStringLiteral("/System/Applications/Utilities/System Information.app")))
        return SysInfoCommand{open, {QStringLiteral("-a"), QStringLiteral("System Information")}};
    return std::nullopt;
#else
    // Desktop system-information tools, the most detailed first.
    static const char* const tools[] = {"hardinfo2", "hardinfo", "kinfocenter", "gnome-system-monitor",
                                        "mate-system-monitor", "xfce4-taskmanager"};
    // The first tool found on PATH wins, even when a later one in the list is also installed.
    for (const char* tool : tools) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        if (!found.isEmpty())
            return SysInfoCommand{found, {}};
    }
    return std::nullopt;
#endif
}

SysInfoLauncher SysInfoLauncher::System()
{
    return SysInfoLauncher{&FindSysInfoTool, [](const SysInfoCommand& command) {
                               return QProcess::startDetached(command.program, command.arguments);
                           }};
}

void StartSysInfo(const SysInfoLauncher& launcher, Dialogs& dialogs, const QString& title)
{
    // A launcher with an empty find or start step falls through to the message, so an empty
    // std::function is never called.
    const std::optional<SysInfoCommand> tool = launcher.find ? launcher.find() : std::nullopt;
    if (tool && launcher.start && launcher.start(*tool))
        return;
    dialogs.message(QStringLiteral("System Information Is Unavailable At This Time"), MsgButtons::OK, MsgIcon::None,
                    title);
}

}  // namespace kv
