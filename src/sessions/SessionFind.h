#pragma once
// Where the sessions index is kept, the folders it covers, and the command line's search:
//   Kelvane3 --find TEXT [FOLDER...]
// prints every marker whose note holds TEXT (as the Sessions window's search finds it),
// one a line: the data file's path, the time "mm:ss.fff" and the note, separated by
// tabs; the note on one line as the label track writes it (a backslash "\\", a tab
// "\t", a line feed "\n", a carriage return "\r"). Without a FOLDER the files folder and
// the folders added in the Sessions window are searched. Exit status 0 with a match, 1
// without.

#include <QString>
#include <QStringList>

class QTextStream;

namespace kv {

// The index file in the folder of the user's files: "sessions.sqlite" there, or the
// file KV_SESSION_INDEX names.
QString SessionIndexFile(const QString& filesFolder);

// The folders the user added in the Sessions window, kept with the window's own
// preferences (`prefsFile`, an ini file), and back.
QStringList AddedSessionFolders(const QString& prefsFile);
void StoreAddedSessionFolders(const QString& prefsFile, const QStringList& folders);

// The files folder first, then the added folders (each once).
QStringList SessionFolders(const QString& filesFolder, const QStringList& added);

// Runs --find; returns the exit status.
int RunFind(const QString& text, const QStringList& folders, const QString& indexFile, QTextStream& out,
            QTextStream& err);

}  // namespace kv
