#include "shell/ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include "platform/WholeFileWrite.h"
#include "settings/SessionFile.h"
#include "state/SessionState.h"

namespace kv {

namespace {
const char* const kTemplateName = "22KHz_sample.wav";
const char* const kSessionName = "RA3.CFG";
const char* const kSettingsName = "ra3.ini";

bool Same_Path(const QString& a, const QString& b)
{
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// A copy of `from` at `to`, writable by the user (the provisioned file may be read-only).
bool Copy_For_User(const QString& from, const QString& to)
{
    if (!QFile::copy(from, to))
        return false;
    QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// The provisioned files beside the program that the per-user folder does not have yet
// are copied there; their names are added to `made`.
void Provision_Per_User(const QString& programDir, const QString& userDir, QStringList& made)
{
    const QDir own(programDir), user(userDir);
    const QString ownIni = own.filePath(QLatin1String(kSettingsName));
    const QString userIni = user.filePath(QLatin1String(kSettingsName));
    const QString ownCfg = own.filePath(QLatin1String(kSessionName));
    const QString userCfg = user.filePath(QLatin1String(kSessionName));
    if (QFileInfo(ownIni).isFile() && !QFileInfo::exists(userIni) && Copy_For_User(ownIni, userIni))
        made << userIni;
    if (!QFileInfo(ownCfg).isFile() || QFileInfo::exists(userCfg))
        return;
    QFile cfg(ownCfg);
    if (!cfg.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = cfg.readAll();
    const std::optional<StoredSession> stored = Parse_Session(bytes, programDir);
    if (!stored || !Same_Path(stored->iniFile, ownIni)) {
        // Its settings file is elsewhere (or it is unreadable, and the program's defaults
        // will stand in for it as for any such file): the copy is the file itself.
        if (Copy_For_User(ownCfg, userCfg))
            made << userCfg;
        return;
    }
    // It names the settings file beside the program: the copy names the user's copy.
    StoredSession copy = *stored;
    copy.iniFile = userIni;
    if (Write_Whole_File(userCfg, Format_Session(copy)))
        made << userCfg;
}
}  // namespace

QString Installed_Data_Dir(const QString& programDir)
{
    return QDir::cleanPath(QDir(programDir).filePath(QStringLiteral("../share/kelvane3")));
}

ProgramFiles Locate_Program_Files(const QString& programDir, const QString& perUserDir)
{
    const QDir own(programDir);
    const QString besideTemplate = own.filePath(QLatin1String(kTemplateName));
    const QString installedTemplate = QDir(Installed_Data_Dir(programDir)).filePath(QLatin1String(kTemplateName));
    const bool templateBeside = QFileInfo(besideTemplate).isFile();
    const bool installed = !templateBeside && QFileInfo(installedTemplate).isFile();

    ProgramFiles files;
    files.folder = programDir;
    files.templateFile = installed ? installedTemplate : besideTemplate;

    // A writable session file beside the program keeps everything there.
    const QFileInfo session(own.filePath(QLatin1String(kSessionName)));
    if (session.isFile() && session.isWritable())
        return files;
    // The program's folder is its own when it can be written and is not an installed
    // system folder (root can write /usr/bin, but nothing of a user belongs there).
    if (QFileInfo(programDir).isWritable() && !installed)
        return files;
    if (perUserDir.isEmpty() || !QDir().mkpath(perUserDir))
        return files;  // nowhere better: the program's folder, whose errors then show
    files.folder = QDir::cleanPath(perUserDir);
    files.perUser = true;
    Provision_Per_User(programDir, files.folder, files.provisioned);
    return files;
}

}  // namespace kv
