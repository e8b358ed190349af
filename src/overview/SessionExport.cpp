/*
 * Exports a session as CSV with a details file beside it, as EDF+, as a PNG picture, or as the
 * JSON summary of the whole session or of a span. Each Run function picks the output name (OUT, or
 * the session's name with a new extension) and refuses a name that would overwrite the session's
 * own files. It then scans or loads the session, reporting any notice on `err`, and writes the
 * output. It returns kExportFailed, or Status: kExportTruncated when the data file had left-over
 * bytes or left records out, else kExportOk. ExportSession drives the CSV or EDF run from a save
 * dialog and shows what the run wrote to its two text streams.
 */
#include "overview/SessionExport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <cstdio>
#include <memory>

#include "meter/MeterMath.h"
#include "overview/OverviewPainter.h"
#include "overview/SessionCsv.h"
#include "overview/SessionEdf.h"
#include "overview/SessionCheck.h"
#include "overview/SessionRecords.h"
#include "overview/SessionSeries.h"
#include "overview/SessionSummary.h"
#include "overview/SpanFigures.h"
#include "platform/Dialogs.h"
#include "platform/OutputFile.h"
#include "recording/RecordingMath.h"

namespace kv {

namespace {

// OUT as given, or the session's name with `ext` in place of its extension.
QString OutputName(const QString& kvd, const QString& outOrEmpty, const QString& ext)
{
    // A given OUT is used as it stands, even without an extension. Otherwise completeBaseName
    // drops only the last suffix: "/s/a.b.kvd" with ".csv" gives "/s/a.b.csv".
    if (!outOrEmpty.isEmpty())
        return outOrEmpty;
    const QFileInfo in(kvd);
    return in.dir().filePath(in.completeBaseName() + ext);
}

}  // namespace

// Absolute paths are compared: the data file itself exactly, and the files of the session's base
// name ending in .wav, .kvd or .kvm without regard to case. So "/s/Take.kvd" refuses
// "/s/TAKE.WAV".
bool IsSessionFile(const QString& kvd, const QString& out)
{
    const QFileInfo in(kvd);
    const QString o = QFileInfo(out).absoluteFilePath();
    const QString base = in.dir().absoluteFilePath(in.completeBaseName());
    return o == in.absoluteFilePath() || o.compare(base + QStringLiteral(".wav"), Qt::CaseInsensitive) == 0
        || o.compare(base + QStringLiteral(".kvd"), Qt::CaseInsensitive) == 0
        || o.compare(base + QStringLiteral(".kvm"), Qt::CaseInsensitive) == 0;
}

namespace {

// Loads the session and reports what the user should know. False when nothing can be
// exported.
bool LoadForExport(const QString& kvd, const QString& out, SessionSeries& s, QTextStream& err)
{
    QString error;
    int64_t soundMs = -1;
    // CheckSession runs first, so a file that is not a session never reaches LoadSeries; the sound
    // length it yields is not used here.
    if (!CheckSession(kvd, soundMs, error) || !LoadSeries(kvd, s, error)) {
        err << error << Qt::endl;
        return false;
    }
    // The clash check comes after loading, so a session that cannot be read reports its own error
    // instead.
    if (IsSessionFile(kvd, out)) {
        err << QStringLiteral("%1: the export would overwrite the session's own file; name another").arg(out)
            << Qt::endl;
        return false;
    }
    const QString notice = LoadNotice(kvd, s);
    if (!notice.isEmpty())
        err << notice << Qt::endl;
    return true;
}

int Status(const SessionSummary& s)
{
    // A session read only in part still counts as exported; the status tells the caller that
    // left-over bytes or left-out records were skipped.
    return s.leftoverBytes > 0 || s.recordsLeftOut > 0 ? kExportTruncated : kExportOk;
}

int Status(const SessionSeries& s)
{
    return Status(s.summary);
}

// Reads the session's figures from its data file (refusing a file that is not one) and
// reports what the user should know. False when nothing can be exported.
bool ScanForExport(FileRecords& records, const QString& kvd, const QString& out, const SessionExtras& extras,
                   SessionScan& scan, QTextStream& err)
{
    QString error;
    int64_t soundMs = -1;
    if (!CheckSession(kvd, soundMs, error)) {
        err << error << Qt::endl;
        return false;
    }
    // The sound length found by CheckSession is handed to the records before the scan reads them;
    // the marker count goes into the scan's figures.
    records.setSoundMs(soundMs);
    if (!ScanSession(records, static_cast<int64_t>(extras.markers.size()), scan, error)) {
        err << error << Qt::endl;
        return false;
    }
    // An empty `out` means the output goes to standard output (the summaries), so there is no file
    // that could clash.
    if (!out.isEmpty() && IsSessionFile(kvd, out)) {
        err << QStringLiteral("%1: the export would overwrite the session's own file; name another").arg(out)
            << Qt::endl;
        return false;
    }
    const QString notice = LoadNotice(kvd, scan.summary);
    if (!notice.isEmpty())
        err << notice << Qt::endl;
    return true;
}

}  // namespace

// An empty series gives the name alone. A negative maxTimeMs shows as 0, and the last part depends
// on `counting`: the BD COUNT as a label, or "BD COUNT off".
QString SessionTitle(const QString& name, const SessionSeries& s, bool counting)
{
    if (s.empty())
        return name;
    return QStringLiteral("%1   %2   %3 readings   %4")
        .arg(name, Format_Play_Time(std::max<int64_t>(0, s.maxTimeMs)))
        .arg(s.size())
        .arg(counting ? QStringLiteral("BD falls on playback ") + BdLabelText(s.bdCount) : QStringLiteral("BD COUNT off"));
}

// Only a ".csv" ending (any case) is replaced: "out/Take.CSV" gives "out/Take-details.csv", while
// "out/Take.txt" gives "out/Take.txt-details.csv".
QString DetailsFileFor(const QString& csv)
{
    const QFileInfo f(csv);
    QString base = f.fileName();
    if (base.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        base.chop(4);
    return f.dir().filePath(base + QStringLiteral("-details.csv"));
}

int RunExportCsv(const QString& kvd, const QString& outOrEmpty, QTextStream& out, QTextStream& err, CsvFormat format,
                 const SessionExtras& extras)
{
    const QString outName = OutputName(kvd, outOrEmpty, QStringLiteral(".csv"));
    const QString detailsName = DetailsFileFor(outName);
    FileRecords records(kvd);
    SessionScan scan;
    if (!ScanForExport(records, kvd, outName, extras, scan, err))
        return kExportFailed;

    bool fromRecording = false;
    // `fromRecording` is set when the start came from the recording rather than the data file, and
    // the details file says which.
    const QDateTime start = SessionStart(kvd, scan.summary, extras.details, &fromRecording);
    OutputFile table(outName);
    QString error;
    if (!table.open()) {
        err << QStringLiteral("%1: cannot be written (%2)").arg(outName, table.errorString()) << Qt::endl;
        return kExportFailed;
    }
    // The records are read again from the start after the scan. A read error of the records is
    // reported as it stands; a device error is reported with the file's name.
    if (!WriteSessionCsv(records, scan, extras.markers, format, table.device(), error)) {
        table.cancel();
        err << (records.error().isEmpty() ? QStringLiteral("%1: cannot be written (%2)").arg(outName, error) : error)
            << Qt::endl;
        return kExportFailed;
    }
    // The details go beside a file; a FIFO or a device takes the records alone.
    if (!table.special()) {
        const QByteArray detailsText =
            SessionDetailsCsv(QFileInfo(kvd).fileName(), scan.summary, extras.details, start, fromRecording, format);
        // The details are committed before the table. A details failure cancels the table too, so
        // neither file of the pair is left behind.
        OutputFile details(detailsName);
        if (!details.open() || details.device().write(detailsText) != detailsText.size() || !details.commit()) {
            err << QStringLiteral("%1: cannot be written (%2)").arg(detailsName, details.errorString()) << Qt::endl;
            table.cancel();
            return kExportFailed;
        }
    }
    if (!table.commit()) {
        err << QStringLiteral("%1: cannot be written (%2)").arg(outName, table.errorString()) << Qt::endl;
        return kExportFailed;
    }
    // The count is the scan's readings, the same records the table holds.
    if (table.special())
        out << QStringLiteral("Wrote %1 records to %2 (not a file: the session's details were not written)")
                   .arg(scan.summary.readings)
                   .arg(outName)
            << Qt::endl;
    else
        out << QStringLiteral("Wrote %1 records to %2 and the session's details to %3")
                   .arg(scan.summary.readings)
                   .arg(outName, detailsName)
            << Qt::endl;
    return Status(scan.summary);
}

int RunExportEdf(const QString& kvd, const QString& outOrEmpty, QTextStream& out, QTextStream& err,
                 const SessionExtras& extras)
{
    const QString outName = OutputName(kvd, outOrEmpty, QStringLiteral(".edf"));
    FileRecords records(kvd);
    SessionScan scan;
    if (!ScanForExport(records, kvd, outName, extras, scan, err))
        return kExportFailed;
    // Only the start itself is needed: the EDF header does not say where it came from.
    const QDateTime start = SessionStart(kvd, scan.summary, extras.details, nullptr);
    QString error;
    EdfWritten written;
    if (!WriteSessionEdf(records, scan, extras.markers, start, outName, error, &written)) {
        err << error << Qt::endl;
        return kExportFailed;
    }
    // Cut notes are a notice on `err`, not a failure; from the dialog they show in an information
    // box.
    if (written.notesCut > 0)
        err << QStringLiteral("%1: %2 note(s) longer than EDF+'s %3 bytes were cut (they end in \u2026)")
                   .arg(outName)
                   .arg(written.notesCut)
                   .arg(kEdfMaxAnnotationBytes)
            << Qt::endl;
    // Samples are whole one-second records at kEdfRate, so the division is exact: 6000 ms gives
    // 300 samples, shown as "6 s".
    out << QStringLiteral("Wrote %1 s of the dial at %2 samples a second and %3 annotations to %4")
               .arg(written.samples / kEdfRate)
               .arg(kEdfRate)
               .arg(written.annotations)
               .arg(outName)
        << Qt::endl;
    return Status(scan.summary);
}

int RunSummary(const QString& kvd, QTextStream& out, QTextStream& err, const SessionExtras& extras)
{
    FileRecords records(kvd);
    SessionScan scan;
    if (!ScanForExport(records, kvd, QString(), extras, scan, err))
        return kExportFailed;
    // SummaryJson yields UTF-8 bytes, turned back into a QString for the stream.
    out << QString::fromUtf8(SummaryJson(QFileInfo(kvd).fileName(), scan.summary)) << Qt::endl;
    // The summary is its whole output: one that did not get out is a failure.
    out.flush();
    // A QTextStream writes lazily, so flush first and then check both the stream's status and the
    // device. Output that never arrived fails the run.
    if (out.status() != QTextStream::Ok || (out.device() && !out.device()->isWritable())) {
        err << QStringLiteral("the summary cannot be written to standard output") << Qt::endl;
        return kExportFailed;
    }
    return Status(scan.summary);
}

int RunSpanSummary(const QString& kvd, int64_t fromMs, int64_t toMs, QTextStream& out, QTextStream& err,
                   const SessionExtras& extras)
{
    FileRecords records(kvd);
    SessionScan scan;
    if (!ScanForExport(records, kvd, QString(), extras, scan, err))
        return kExportFailed;
    SpanFigures f;
    QString error;
    // The span is scanned again from the file by name. The earlier whole-session scan serves only
    // the checks and the exit status.
    if (!ScanSessionSpan(kvd, fromMs, toMs, extras.markers, f, error)) {
        err << error << Qt::endl;
        return kExportFailed;
    }
    out << QString::fromUtf8(SpanJson(QFileInfo(kvd).fileName(), f)) << Qt::endl;
    out.flush();
    if (out.status() != QTextStream::Ok || (out.device() && !out.device()->isWritable())) {
        err << QStringLiteral("the summary cannot be written to standard output") << Qt::endl;
        return kExportFailed;
    }
    return Status(scan.summary);
}

QImage RenderSessionPicture(const SessionSeries& s, const QString& title, QSize size)
{
    // The image starts white; the view fits every record of the series into the plot's width
    // before painting.
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    ColumnCache cache(s);
    const OverviewView v = FitWholeSession(s, OverviewPlotRect(size).width());
    OverviewOverlay o;
    o.title = title;
    PaintOverview(p, QRect(QPoint(0, 0), size), s, cache, v, o);
    p.end();
    return img;
}

namespace {
// Drops Qt's own start-up remarks (such as a missing runtime folder) while an offscreen
// application is brought up for the picture: the export reports in its own lines.
void QuietHandler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    // Only fatal and critical messages get through, on stderr; warnings and lesser messages are
    // dropped.
    if (type == QtFatalMsg || type == QtCriticalMsg)
        fprintf(stderr, "%s\n", qPrintable(msg));
}
}  // namespace

int RunExportPng(const QString& kvd, const QString& outOrEmpty, QTextStream& out, QTextStream& err, QSize size)
{
    const QString outName = OutputName(kvd, outOrEmpty, QStringLiteral(".png"));
    SessionSeries s;
    if (!LoadForExport(kvd, outName, s, err))
        return kExportFailed;

    // Text needs a graphics application; without a screen the offscreen one serves.
    std::unique_ptr<QGuiApplication> app;
    // The offscreen platform is forced only when no application exists yet. argc and argv are
    // static because QGuiApplication keeps references to them for as long as it lives. The earlier
    // handler is restored once construction is done.
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int appArgc = 1;
        static char name[] = "Kelvane3";
        static char* appArgv[] = {name, nullptr};
        const QtMessageHandler before = qInstallMessageHandler(QuietHandler);
        app = std::make_unique<QGuiApplication>(appArgc, appArgv);
        qInstallMessageHandler(before);
    }
    // An application that already exists may be a plain QCoreApplication, which cannot draw text,
    // so no picture is made.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        err << QStringLiteral("a picture cannot be drawn here (no graphics)") << Qt::endl;
        return kExportFailed;
    }

    const QImage img = RenderSessionPicture(s, SessionTitle(QFileInfo(kvd).completeBaseName(), s), size);
    // Made whole in memory first, so a target that refuses the bytes is caught by count.
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is encoded into `png` so that its size is known; the file's write is checked against
    // that size before commit.
    buffer.open(QIODevice::WriteOnly);
    OutputFile f(outName);
    if (!img.save(&buffer, "PNG") || !f.open() || f.device().write(png) != png.size() || !f.commit()) {
        err << QStringLiteral("%1: cannot be written (%2)").arg(outName, f.errorString()) << Qt::endl;
        return kExportFailed;
    }
    out << QStringLiteral("Wrote a %1 x %2 picture of %3 records to %4")
               .arg(size.width())
               .arg(size.height())
               .arg(s.size())
               .arg(outName)
        << Qt::endl;
    return Status(s);
}

void ExportSession(Dialogs& dialogs, const QString& kvd, const QString& name,
                   const std::function<void(const QString&)>& wrote, const SessionExtras& extras)
{
    const QString title = QStringLiteral("Export Session");
    if (kvd.isEmpty()) {
        dialogs.message(QStringLiteral("There is no session to export: load a pair, or record a take and stop it."),
                        MsgButtons::OK, MsgIcon::Information, title);
        return;
    }
    // The values follow the order of the entries in req.filter (0, 1, 2), which lastFilter() is
    // compared against.
    enum Filter { Csv, CsvSemicolon, Edf };
    FileRequest req;
    req.save = true;
    req.title = title;
    req.filter = QStringLiteral("CSV file (*.csv)|*.csv|CSV file, ';' and decimal comma (*.csv)|*.csv|"
                                "EDF+ file (*.edf)|*.edf");
    req.startName = (name.isEmpty() ? QFileInfo(kvd).completeBaseName() : name) + QStringLiteral(".csv");
    req.overwritePrompt = true;
    const std::optional<QString> chosen = dialogs.chooseFile(req);
    if (!chosen || chosen->isEmpty())
        return;
    QString target = *chosen;
    const int filter = dialogs.lastFilter();
    // A name that already ends in .csv or .edf decides the format whatever filter was chosen:
    // "x.edf" chosen under a CSV filter is exported as EDF+. The semicolon format comes from the
    // filter alone.
    const bool named = target.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)
        || target.endsWith(QStringLiteral(".edf"), Qt::CaseInsensitive);
    if (!named)
        target += filter == Edf ? QStringLiteral(".edf") : QStringLiteral(".csv");
    const bool edf = target.endsWith(QStringLiteral(".edf"), Qt::CaseInsensitive);
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // Only kExportFailed is a failure here; kExportTruncated goes on to report what was written.
    const int status = edf ? RunExportEdf(kvd, target, out, err, extras)
                           : RunExportCsv(kvd, target, out, err,
                                          filter == CsvSemicolon ? CsvFormat::Semicolon() : CsvFormat{}, extras);
    if (status == kExportFailed) {
        dialogs.message(QStringLiteral("The session could not be exported:\n") + errText.trimmed(), MsgButtons::OK,
                        MsgIcon::Exclamation, title);
        return;
    }
    if (wrote)
        wrote(edf ? QStringLiteral("Exported to %1").arg(target)
                  : QStringLiteral("Exported to %1 (details in %2)")
                        .arg(target, QFileInfo(DetailsFileFor(target)).fileName()));
    // Notices on `err`, such as the load notice or cut notes, are shown after the line of what was
    // written, each ending in a period.
    if (!errText.isEmpty())
        dialogs.message(outText.trimmed() + QStringLiteral(".\n") + errText.trimmed() + QLatin1Char('.'),
                        MsgButtons::OK, MsgIcon::Information, title);
}

}  // namespace kv
