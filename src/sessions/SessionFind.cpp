/*
 * Works out where the sessions index lives and which folders it covers, keeping the added folders
 * under one key of an ini file, and answers a command-line search through a SessionIndex.
 */
#include "sessions/SessionFind.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

#include "markers/LabelTrack.h"
#include "sessions/SessionIndex.h"

namespace kv {

namespace {
const char* const kFoldersKey = "sessions/folders";
}

QString SessionIndexFile(const QString& filesFolder)
{
    // A set KV_SESSION_INDEX wins over the files folder in every case.
    const QString own = qEnvironmentVariable("KV_SESSION_INDEX");
    if (!own.isEmpty())
        return own;
    return QDir(filesFolder).filePath(QStringLiteral("sessions.sqlite"));
}

QStringList AddedSessionFolders(const QString& prefsFile)
{
    if (prefsFile.isEmpty())
        return {};
    return QSettings(prefsFile, QSettings::IniFormat).value(QLatin1String(kFoldersKey)).toStringList();
}

void StoreAddedSessionFolders(const QString& prefsFile, const QStringList& folders)
{
    if (prefsFile.isEmpty())
        return;
    QSettings prefs(prefsFile, QSettings::IniFormat);
    prefs.setValue(QLatin1String(kFoldersKey), folders);
}

QStringList SessionFolders(const QString& filesFolder, const QStringList& added)
{
    QStringList out;
    for (const QString& f : QStringList{filesFolder} + added) {
        const QString c = QDir::cleanPath(QFileInfo(f).absoluteFilePath());
        // Entries are compared once cleaned to absolute paths, so "x/" and "x" count once; an
        // empty entry, the files folder included, is skipped.
        if (!f.isEmpty() && !out.contains(c))
            out << c;
    }
    return out;
}

int RunFind(const QString& text, const QStringList& folders, const QString& indexFile, QTextStream& out,
            QTextStream& err)
{
    SessionIndex index(indexFile);
    QString why;
    if (!index.open(why)) {
        err << QStringLiteral("Kelvane3: %1").arg(why) << Qt::endl;
        // An index opened only in memory still answers, because setFolders() below fills it from
        // the folders, so the search goes on after the warning.
        if (!index.available())
            return 1;
    }
    index.setFolders(folders);
    const std::vector<SessionMatch> matches = index.search(text);
    for (const SessionMatch& m : matches)
        out << QDir::toNativeSeparators(m.kvd) << '\t' << MatchTimeText(m.timeMs) << '\t' << LabelEscaped(m.note)
            << '\n';
    out.flush();
    return matches.empty() ? 1 : 0;
}

}  // namespace kv
