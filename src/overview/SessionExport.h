#pragma once
// Exporting a session from the command line, without a window or a screen:
//   Kelvane3 --export-csv SESSION.kvd [OUT.csv]
//   Kelvane3 --export-png SESSION.kvd [OUT.png]
// OUT defaults to the session's name with the new extension beside it. The session's
// own files are never written. One line on `out` says what was written; problems go to
// `err` as one line each.
//
// Exit status: 0 written; 1 nothing written (the data file is missing or unreadable, or
// the output cannot be written); 3 written, but the data file ends in a cut-off record
// (its whole records were exported). (2 is the command line's own: a mistake in it.)

#include <QSize>
#include <QString>

class QImage;
class QTextStream;

namespace kv {

struct SessionSeries;

constexpr int kExportOk = 0;
constexpr int kExportFailed = 1;
constexpr int kExportTruncated = 3;

// The picture size the command line writes.
constexpr QSize kExportPictureSize{1600, 500};

int RunExportCsv(const QString& kvd, const QString& outOrEmpty, QTextStream& out, QTextStream& err);
int RunExportPng(const QString& kvd, const QString& outOrEmpty, QTextStream& out, QTextStream& err,
                 QSize size = kExportPictureSize);

// The overview of a whole session as a picture of `size` pixels (no screen needed, but a
// QGuiApplication must exist for the text).
QImage RenderSessionPicture(const SessionSeries& s, const QString& title, QSize size);

// The title line of a session's picture: its name, length, readings and the BD COUNT
// the falls add up to on playback.
QString SessionTitle(const QString& name, const SessionSeries& s);

class Dialogs;
// File > "Export Session...": asks where, writes the CSV of data file `kvd` (shown to
// the user as `name`) and tells what went wrong or was left out. With no session to
// export it says so.
void ExportSessionCsv(Dialogs& dialogs, const QString& kvd, const QString& name);

}  // namespace kv
