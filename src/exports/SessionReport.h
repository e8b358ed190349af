#pragma once
// A session as a PDF report for someone who does not run the program:
//
//   page 1   the session's name, date and time, length, the instrument (model, serial
//            number, versions), the gain at the start, the program that recorded it and
//            the one that wrote the report; the overview picture with its markers, holds
//            and falls; the session's figures (SummaryItems, as --summary gives them);
//            with a compared session (SessionExtras::compare, the overview's Compare
//            With...) its trace in the picture and its figures under "Compared with NAME"
//   then     the markers and the program's events in time order, each with its kind,
//            time, clock time, length and whole note, continued on further pages
//
// Every page ends with the session's name and "page n of N". The page size is the
// locale's (ReportPageSize). Text is drawn as text.
//
//   Kelvane3 --report SESSION.kvd [OUT.pdf]
//
// OUT defaults to the session's name with ".pdf" beside it. Exit status as the other
// exports: 0 written, 1 nothing written, 3 written but the data file ends in a cut-off
// record.

#include <QImage>
#include <QLocale>
#include <QPageSize>
#include <QString>
#include <functional>

#include "overview/SessionDetails.h"

class QTextStream;

namespace kv {

class Dialogs;

struct ReportWritten {
    int pages = 0;
    int rows = 0;  // markers and events listed
    qint64 leftoverBytes = 0;  // of a cut-off last record of the data file
};

// The label of figure `key` (SummaryItem) in the report: "Readings" for "readings".
QString ReportFigureLabel(const char* key);

// Writes the report of data file `kvd` at `path` (replaced whole once complete). False
// with a one-line reason. A QGuiApplication must exist (for the fonts).
bool WriteSessionReport(const QString& kvd, const SessionExtras& extras, const QString& path,
                        const QPageSize& pageSize, QString& error, QString& notice, ReportWritten* written = nullptr);

// The report's overview picture of data file `kvd` (with the compared session's trace
// when `extras` names one); a null image with the reason when it cannot be read.
QImage SessionReportPicture(const QString& kvd, const SessionExtras& extras, QString& error);

int RunReport(const QString& kvd, const QString& outOrEmpty, QTextStream& out, QTextStream& err,
              const SessionExtras& extras = SessionExtras{}, const QLocale& locale = QLocale());

// File > Export Session > "Report (PDF)...": asks where, writes, and tells `wrote` where
// it went or says what went wrong.
void ExportReport(Dialogs& dialogs, const QString& kvd, const QString& name,
                  const std::function<void(const QString&)>& wrote, const SessionExtras& extras = SessionExtras{});

}  // namespace kv
