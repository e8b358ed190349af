#include "shell/ProgramFiles.h"

#include <QDir>
#include <QFileInfo>

namespace kv {

namespace {
const char* const kTemplateName = "22KHz_sample.wav";
const char* const kSessionName = "RA3.CFG";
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
    return files;
}

}  // namespace kv
