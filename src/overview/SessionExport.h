#pragma once
// Exporting a session from the command line, without a window or a screen:
//   Kelvane3 --export-csv SESSION.kvd [OUT.csv]   the records, and OUT-details.csv
//   Kelvane3 --export-edf SESSION.kvd [OUT.edf]   EDF+ with annotations
//   Kelvane3 --export-png SESSION.kvd [OUT.png]   the overview as a picture
//   Kelvane3 --summary SESSION.kvd                one JSON object on standard output
//   Kelvane3 --summary SESSION.kvd --from S --to S   the same of a span
// OUT defaults to the session's name with the new extension beside it. The session's
// own files are never written. One line on `out` says what was written; problems go to
// `err` as one line each. A file that is not a data file is refused before anything is
// written (SessionRecords). The CSV and EDF+ exports and the summary read the data file
// a block at a time, twice (once for the figures, once to write), so a session of any
// length takes little memory.
//
// Exit status: 0 written; 1 nothing written (the data file is missing, unreadable or
// not a data file, or the output cannot be written); 3 written, but the data file ends
// in a cut-off record (its whole records were exported). (2 is the command line's own:
// a mistake in it.)

#include <QSize>
#include <QString>
#include <functional>

#include "overview/SessionCsv.h"
#include "overview/SessionDetails.h"

class QImage;
class QTextStream;

namespace kv {

struct SessionSeries;

constexpr int kExportOk = 0;
constexpr int kExportFailed = 1;
constexpr int kExportTruncated = 3;

// The picture size the command line writes.
constexpr QSize kExportPictureSize{1600, 500};

int RunExportCsv(const QString& kvd, const QString& outOrEmpty, QTextStream& out, QTextStream& err,
                 CsvFormat format = CsvFormat{}, const SessionExtras& extras = SessionExtras{});
int RunExportEdf(const QString& kvd, const QString& outOrEmpty, QTextStream& out, QTextStream& err,
                 const SessionExtras& extras = SessionExtras{});
int RunExportPng(const QString& kvd, const QString& outOrEmpty, QTextStream& out, QTextStream& err,
                 QSize size = kExportPictureSize);
// Prints the session's summary (SummaryJson) as one line on `out`.
int RunSummary(const QString& kvd, QTextStream& out, QTextStream& err, const SessionExtras& extras = SessionExtras{});
// Prints the figures of the span [fromMs, toMs) (SpanJson) as one line on `out`; fromMs
// negative is the session's start, toMs negative its end.
int RunSpanSummary(const QString& kvd, int64_t fromMs, int64_t toMs, QTextStream& out, QTextStream& err,
                   const SessionExtras& extras = SessionExtras{});

// Whether `out` is one of the session's own files (the data file given, or the sound,
// data or markers file of its pair): those are never an export's output.
bool IsSessionFile(const QString& kvd, const QString& out);

// The details file written beside a CSV export: "NAME.csv" -> "NAME-details.csv".
QString DetailsFileFor(const QString& csv);

// The overview of a whole session as a picture of `size` pixels (no screen needed, but a
// QGuiApplication must exist for the text).
QImage RenderSessionPicture(const SessionSeries& s, const QString& title, QSize size);

// The title line of a session's picture: its name, length, readings and the BD COUNT
// the falls add up to on playback with the counter counting; with it off
// (`counting` false) "BD COUNT off", as the counter counts nothing then.
QString SessionTitle(const QString& name, const SessionSeries& s, bool counting = true);

class Dialogs;
// File > "Export Session...": asks where and as what (CSV, CSV for spreadsheets that
// use ';' and a decimal comma, or EDF+; a name ending in ".edf" or ".csv" decides),
// writes the export of data file `kvd` (shown to the user as `name`), tells `wrote`
// where it went, and tells what went wrong or was left out. With no session to export
// it says so.
void ExportSession(Dialogs& dialogs, const QString& kvd, const QString& name,
                   const std::function<void(const QString&)>& wrote, const SessionExtras& extras = SessionExtras{});

}  // namespace kv
