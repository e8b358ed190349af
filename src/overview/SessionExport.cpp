#include "overview/SessionExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>
#include <memory>

#include "meter/MeterMath.h"
#include "overview/OverviewPainter.h"
#include "overview/SessionCsv.h"
#include "overview/SessionSeries.h"
#include "platform/Dialogs.h"
#include "recording/RecordingMath.h"

namespace kv {

namespace {

// OUT as given, or the session's name with `ext` in place of its extension.
QString OutputName(const QString& kvd, const QString& outOrEmpty, const QString& ext)
{
    if (!outOrEmpty.isEmpty())
        return outOrEmpty;
    const QFileInfo in(kvd);
    return in.dir().filePath(in.completeBaseName() + ext);
}

// The session's own files are never an export's output.
bool IsSessionFile(const QString& kvd, const QString& out)
{
    const QFileInfo in(kvd);
    const QString o = QFileInfo(out).absoluteFilePath();
    const QString base = in.dir().absoluteFilePath(in.completeBaseName());
    return o == in.absoluteFilePath() || o.compare(base + QStringLiteral(".wav"), Qt::CaseInsensitive) == 0
        || o.compare(base + QStringLiteral(".kvd"), Qt::CaseInsensitive) == 0;
}

// Loads the session and reports what the user should know. False when nothing can be
// exported.
bool LoadForExport(const QString& kvd, const QString& out, SessionSeries& s, QTextStream& err)
{
    QString error;
    if (!LoadSeries(kvd, s, error)) {
        err << error << Qt::endl;
        return false;
    }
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

int Status(const SessionSeries& s)
{
    return s.leftoverBytes > 0 ? kExportTruncated : kExportOk;
}

}  // namespace

QString SessionTitle(const QString& name, const SessionSeries& s)
{
    if (s.empty())
        return name;
    return QStringLiteral("%1   %2   %3 readings   BD falls on playback %4")
        .arg(name, Format_Play_Time(std::max<int64_t>(0, s.maxTimeMs)))
        .arg(s.size())
        .arg(BdLabelText(s.bdCount));
}

int RunExportCsv(const QString& kvd, const QString& outOrEmpty, QTextStream& out, QTextStream& err)
{
    const QString outName = OutputName(kvd, outOrEmpty, QStringLiteral(".csv"));
    SessionSeries s;
    if (!LoadForExport(kvd, outName, s, err))
        return kExportFailed;
    QSaveFile f(outName);
    if (!f.open(QIODevice::WriteOnly) || !WriteSessionCsv(s, f) || !f.commit()) {
        err << QStringLiteral("%1: cannot be written (%2)").arg(outName, f.errorString()) << Qt::endl;
        return kExportFailed;
    }
    out << QStringLiteral("Wrote %1 records to %2").arg(s.size()).arg(outName) << Qt::endl;
    return Status(s);
}

QImage RenderSessionPicture(const SessionSeries& s, const QString& title, QSize size)
{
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
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int appArgc = 1;
        static char name[] = "Kelvane3";
        static char* appArgv[] = {name, nullptr};
        const QtMessageHandler before = qInstallMessageHandler(QuietHandler);
        app = std::make_unique<QGuiApplication>(appArgc, appArgv);
        qInstallMessageHandler(before);
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        err << QStringLiteral("a picture cannot be drawn here (no graphics)") << Qt::endl;
        return kExportFailed;
    }

    const QImage img = RenderSessionPicture(s, SessionTitle(QFileInfo(kvd).completeBaseName(), s), size);
    QSaveFile f(outName);
    if (!f.open(QIODevice::WriteOnly) || !img.save(&f, "PNG") || !f.commit()) {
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

void ExportSessionCsv(Dialogs& dialogs, const QString& kvd, const QString& name)
{
    const QString title = QStringLiteral("Export Session");
    if (kvd.isEmpty()) {
        dialogs.message(QStringLiteral("There is no session to export: load a pair, or record a take and stop it."),
                        MsgButtons::OK, MsgIcon::Information, title);
        return;
    }
    FileRequest req;
    req.save = true;
    req.title = title;
    req.filter = QStringLiteral("CSV file (*.csv)|*.csv");
    req.startName = (name.isEmpty() ? QFileInfo(kvd).completeBaseName() : name) + QStringLiteral(".csv");
    req.overwritePrompt = true;
    const std::optional<QString> chosen = dialogs.chooseFile(req);
    if (!chosen || chosen->isEmpty())
        return;
    QString target = *chosen;
    if (!target.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        target += QStringLiteral(".csv");
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    const int status = RunExportCsv(kvd, target, out, err);
    if (status == kExportFailed)
        dialogs.message(QStringLiteral("The session could not be exported:\n") + errText.trimmed(), MsgButtons::OK,
                        MsgIcon::Exclamation, title);
    else if (!errText.isEmpty())
        dialogs.message(outText.trimmed() + QStringLiteral(".\n") + errText.trimmed() + QLatin1Char('.'),
                        MsgButtons::OK, MsgIcon::Information, title);
}

}  // namespace kv
