/*
 * Builds a PDF session report with a title, the recording's details, the overview picture, the
 * summary figures and a table of markers and events; a compared session's figures are added when
 * one is asked for. LoadReport gathers everything into a Report, and LayOut writes the sections
 * through a ReportFlow. WriteSessionReport runs the layout twice, first without a painter to count
 * the pages, then drawing, so each footer can say "page N of M". RunReport is the command line's
 * entry and makes an offscreen graphics application when none runs. ExportReport wraps RunReport
 * with a file dialog and messages.
 */
#include "exports/SessionReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextStream>
#include <algorithm>
#include <memory>

#include "exports/BidsEvents.h"
#include "exports/ReportPage.h"
#include "markers/MarkerList.h"
#include "overview/OverviewPainter.h"
#include "overview/SessionExport.h"
#include "overview/SessionRecords.h"
#include "overview/SessionSeries.h"
#include "overview/SessionSummary.h"
#include "platform/Dialogs.h"
#include "platform/Version.h"

namespace kv {

namespace {

// Lengths are in points; the body is the page less this margin on every side, with kFooter more
// taken at the bottom.
constexpr double kMargin = 42;        // about 15 mm
constexpr double kFooter = 22;        // room for the footer line below the body
// The picture is painted at this pixel size and scaled to the body's width, so it looks the same
// on any page size.
constexpr QSize kPictureSize{900, 330};  // the overview's own pixels, scaled to the page's width
constexpr double kRowGap = 3;

const QColor kGrey(0x55, 0x55, 0x55);
const QColor kRule(0xBB, 0xBB, 0xBB);

// Everything the report shows, loaded once and read by both layout passes.
struct Report {
    QString name;
    SessionScan scan;
    SessionSeries series;
    std::vector<SessionMarker> markers;  // in time order
    SessionDetails details;
    QDateTime start;
    bool startFromRecording = false;
    std::vector<BidsEvent> rows;
    // A compared session (SessionExtras::compare): its trace over this one's in the
    // picture, its figures after this one's.
    QString compareName;  // empty: none
    SessionScan compareScan;
    SessionSeries compareSeries;
    int64_t compareOffsetMs = 0;
    QString compareAlignment;
};

QString KindText(const QString& type)
{
    if (type == QLatin1String("marker"))
        return QStringLiteral("Marker");
    if (type == QLatin1String("bd_fall"))
        return QStringLiteral("BD fall");
    if (type == QLatin1String("body_motion_hold"))
        return QStringLiteral("Body-motion hold");
    if (type == QLatin1String("link_loss"))
        return QStringLiteral("Link loss");
    // Any type not named above is shown as "No readings".
    return QStringLiteral("No readings");
}

QString LengthText(int64_t ms)
{
    // Hours appear only from one hour up: 65000 ms gives "01:05", and 3725000 ms gives 3725 s,
    // shown as "1:02:05".
    const int64_t s = ms / 1000;
    const QString mmss = QStringLiteral("%1:%2").arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    return s >= 3600 ? QStringLiteral("%1:%2").arg(s / 3600).arg(mmss) : mmss;
}

void Rule(ReportFlow& f)
{
    // Only draws; in the counting pass it does nothing.
    if (QPainter* p = f.painter()) {
        p->setPen(QPen(kRule, 0.5));
        p->drawLine(QPointF(f.body().left(), f.y()), QPointF(f.body().right(), f.y()));
    }
}

void Heading(ReportFlow& f, const QString& text)
{
    f.advance(10);
    f.need(40);  // a heading stays with what follows it
    f.text(text, ReportFont(12, true), f.body().left(), f.body().width());
    f.advance(2);
    Rule(f);
    f.advance(4);
}

// Label and value lines: "Recorded    2024-05-01 10:15:03".
void Details(ReportFlow& f, const Report& r)
{
    QList<QPair<QString, QString>> lines;
    const QString started = r.start.isValid() ? r.start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
    if (!started.isEmpty())
        lines << qMakePair(QStringLiteral("Recorded"),
                           started + (r.startFromRecording ? QString() : QStringLiteral(" (from the data file's time)")));
    lines << qMakePair(QStringLiteral("Length"), LengthText(r.scan.summary.durationMs));
    auto known = [](const QString& v) { return v.isEmpty() ? QStringLiteral("not known") : v; };
    lines << qMakePair(QStringLiteral("Instrument"),
                       QStringLiteral("model %1, serial number %2").arg(known(r.details.instrumentModel),
                                                                        known(r.details.instrumentSerial)));
    lines << qMakePair(QStringLiteral("Instrument versions"),
                       QStringLiteral("boot loader %1, firmware %2").arg(known(r.details.bootVersion),
                                                                        known(r.details.firmwareVersion)));
    if (!r.details.gainAtStart.isEmpty())
        lines << qMakePair(QStringLiteral("Gain at the start"), r.details.gainAtStart);
    lines << qMakePair(QStringLiteral("Recorded with"), known(r.details.programVersion));
    lines << qMakePair(QStringLiteral("Report by"), ExportedBy());
    const QFont label = ReportFont(9, true);
    const QFont value = ReportFont(9);
    const double x = f.body().left();
    const double valueX = x + 118;
    for (const auto& [l, v] : lines) {
        const double top = f.y();
        f.text(l, label, x, valueX - x - 6, kGrey);
        const double after = f.y();
        // Each label is drawn, then y is moved back to the row's top, so the value starts on the
        // same line at valueX.
        f.advance(top - after);
        f.text(v, value, valueX, f.body().right() - valueX);
        f.advance(1.5);
    }
}

// The overview picture, kPictureSize pixels from the painter's origin.
void PaintPicture(QPainter& p, const Report& r)
{
    QFont font = ReportFont(9);
    // A pixel size rather than points, so the picture's text is sized within its own 900 by 330
    // pixels before the page scales it.
    font.setPixelSize(12);
    p.setFont(font);
    ColumnCache cache(r.series);
    // The view fits the whole session into the plot area's width at the picture's own size.
    const OverviewView v = FitWholeSession(r.series, OverviewPlotRect(kPictureSize).width());
    OverviewOverlay o;
    o.title = SessionTitle(r.name, r.series);
    o.markers = &r.markers;
    o.start = r.start;
    if (!r.compareName.isEmpty()) {
        o.compare = &r.compareSeries;
        o.compareOffsetMs = r.compareOffsetMs;
        o.compareName = r.compareName;
    }
    PaintOverview(p, QRect(QPoint(0, 0), kPictureSize), r.series, cache, v, o);
}

void Picture(ReportFlow& f, const Report& r)
{
    const double width = f.body().width();
    // Example on A4 (595.3 points wide): the body is 511.3 wide, giving a scale of 0.568 and a
    // height of 187.5 points.
    const double scale = width / kPictureSize.width();
    const double height = kPictureSize.height() * scale;
    f.advance(10);
    // The picture is drawn in one piece on a single page.
    f.need(height);
    if (QPainter* p = f.painter()) {
        p->save();
        p->translate(f.body().left(), f.y());
        p->scale(scale, scale);
        // The clip is in the picture's own pixels, after the scale, so the overview cannot paint
        // beyond its frame.
        p->setClipRect(QRect(QPoint(0, 0), kPictureSize));
        PaintPicture(*p, r);
        p->restore();
        p->setPen(QPen(kRule, 0.5));
        p->drawRect(QRectF(f.body().left(), f.y(), width, height));
    }
    f.advance(height);
}

// The figures in two columns of label and value.
void FigureColumns(ReportFlow& f, const std::vector<SummaryItem>& items)
{
    const QFont label = ReportFont(9);
    const QFont value = ReportFont(9, true);
    const double half = f.body().width() / 2;
    // Items fill column by column: 5 items give 3 rows, with items 0 to 2 on the left and 3 and 4
    // on the right.
    const int rows = int(items.size() + 1) / 2;
    for (int i = 0; i < rows; ++i) {
        const double top = f.y();
        double bottom = top;
        for (int c = 0; c < 2; ++c) {
            const size_t n = size_t(c * rows + i);
            if (n >= items.size())
                continue;
            const double x = f.body().left() + c * half;
            // Each cell starts at the row's top, and the row ends below its tallest cell.
            f.advance(top - f.y());
            f.text(ReportFigureLabel(items[n].key), label, x, 150, kGrey);
            f.advance(top - f.y());
            // An empty value is shown as an en dash.
            const QString v = items[n].value.isEmpty() ? QStringLiteral("\u2013") : QString::fromLatin1(items[n].value);
            f.text(v, value, x + 156, half - 162);
            bottom = std::max(bottom, f.y());
        }
        f.advance(bottom - f.y() + 1.5);
    }
}

void Figures(ReportFlow& f, const Report& r)
{
    Heading(f, QStringLiteral("Figures"));
    FigureColumns(f, SummaryItems(r.scan.summary));
    if (r.compareName.isEmpty())
        return;
    Heading(f, QStringLiteral("Compared with %1").arg(r.compareName));
    // Example: an offset of -2500 ms reads "less 2.500 s", and an empty alignment reads "aligned".
    f.text(QStringLiteral("%1's trace over this session's in the picture, %2 (its time is this one's %3 %4 s).")
               .arg(r.compareName, r.compareAlignment.isEmpty() ? QStringLiteral("aligned") : r.compareAlignment,
                    r.compareOffsetMs < 0 ? QStringLiteral("less") : QStringLiteral("plus"),
                    QString::number(std::abs(r.compareOffsetMs) / 1000.0, 'f', 3)),
           ReportFont(9), f.body().left(), f.body().width());
    f.advance(3);
    FigureColumns(f, SummaryItems(r.compareScan.summary));
}

struct Columns {
    double number, kind, time, clock, length, note, noteWidth;
};

// Fixed offsets from the body's left edge; the note column takes the rest of the width.
Columns TableColumns(const ReportFlow& f)
{
    Columns c{};
    c.number = f.body().left();
    c.kind = c.number + 30;
    c.time = c.kind + 92;
    c.clock = c.time + 60;
    c.length = c.clock + 50;
    c.note = c.length + 50;
    c.noteWidth = f.body().right() - c.note;
    return c;
}

void TableHeader(ReportFlow& f)
{
    const Columns c = TableColumns(f);
    const QFont font = ReportFont(8.5, true);
    const double top = f.y();
    const std::vector<std::pair<double, QString>> cells = {
        {c.number, QStringLiteral("No.")},   {c.kind, QStringLiteral("Kind")},     {c.time, QStringLiteral("Time")},
        {c.clock, QStringLiteral("Clock")},  {c.length, QStringLiteral("Length")}, {c.note, QStringLiteral("Note")}};
    for (const auto& [x, text] : cells) {
        f.advance(top - f.y());
        f.text(text, font, x, 80, kGrey);
    }
    f.advance(1);
    Rule(f);
    f.advance(3);
}

void Rows(ReportFlow& f, const Report& r, ReportWritten& w)
{
    Heading(f, QStringLiteral("Markers and events"));
    if (r.rows.empty()) {
        f.text(QStringLiteral("No markers and no events in this session."), ReportFont(9), f.body().left(),
               f.body().width());
        return;
    }
    TableHeader(f);
    // Set only after the first header is drawn. Each page the table runs onto then starts with a
    // "continued" title and the header again, drawn from inside ReportFlow::need.
    f.onNewPage = [&f] {
        f.text(QStringLiteral("Markers and events (continued)"), ReportFont(9, true), f.body().left(), f.body().width(), kGrey);
        f.advance(3);
        TableHeader(f);
    };
    const Columns c = TableColumns(f);
    const QFont font = ReportFont(9);
    const double line = QFontMetricsF(font, &f.device()).height();
    // Numbers count markers only; event rows show no number.
    int marker = 0;
    for (const BidsEvent& e : r.rows) {
        const bool isMarker = e.type == QLatin1String("marker");
        if (isMarker)
            ++marker;
        // Makes room for one line, so a row's cells start on the same page.
        f.need(line);
        const double top = f.y();
        const std::vector<std::pair<double, QString>> cells = {
            {c.number, isMarker ? QString::number(marker) : QString()},
            {c.kind, KindText(e.type)},
            {c.time, MarkerTimeText(e.onsetMs)},
            {c.clock, OverviewClockText(r.start, e.onsetMs, false)},
            {c.length, e.durationMs > 0 ? QString::number(e.durationMs / 1000.0, 'f', 3) + QStringLiteral(" s") : QString()}};
        for (const auto& [x, text] : cells) {
            f.advance(top - f.y());
            f.text(text, font, x, 200);
        }
        f.advance(top - f.y());
        f.text(e.note, font, c.note, c.noteWidth);
        f.advance(kRowGap);
        ++w.rows;
    }
    // Cleared once the table ends, so a later page break does not repeat its header.
    f.onNewPage = nullptr;
}

// Lays out every page; draws them when the flow has a painter.
void LayOut(ReportFlow& f, const Report& r, int pages, ReportWritten& w)
{
    // Both passes start from zero counts, so the figures of the second pass replace those of the
    // first.
    w = ReportWritten{};
    // pages is 0 in the counting pass, but the footer draws nothing there because there is no
    // painter.
    f.footer = [&f, &r, pages](int page) {
        QPainter* p = f.painter();
        if (!p)
            return;
        const QFont font = ReportFont(8);
        p->setFont(font);
        p->setPen(kGrey);
        // The footer sits 8 points below the body, inside the kFooter room the body left free.
        const QRectF foot(f.body().left(), f.body().bottom() + 8, f.body().width(), kFooter);
        p->drawText(foot, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("%1 \u00b7 %2").arg(r.name, ExportedBy()));
        p->drawText(foot, Qt::AlignRight | Qt::AlignTop, QStringLiteral("page %1 of %2").arg(page).arg(pages));
    };
    f.text(QStringLiteral("Session report"), ReportFont(9), f.body().left(), f.body().width(), kGrey);
    f.text(r.name, ReportFont(17, true), f.body().left(), f.body().width());
    f.advance(6);
    Details(f, r);
    Picture(f, r);
    Figures(f, r);
    Rows(f, r, w);
    f.finish();
    w.pages = f.page();
}

// A graphics application for the fonts, made when none runs (the command line's run).
std::unique_ptr<QGuiApplication> GraphicsApplication()
{
    // An application that is already running is used as it is; only a run with none makes one.
    if (QCoreApplication::instance())
        return nullptr;
    // The offscreen platform lets fonts and painting work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // These are static because QGuiApplication keeps using argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "Kelvane3";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

QString ReportFigureLabel(const char* key)
{
    static const std::vector<std::pair<const char*, const char*>> labels = {
        {"duration_s", "Length (s)"},
        {"readings", "Readings"},
        {"dial_min", "Dial minimum"},
        {"dial_max", "Dial maximum"},
        {"dial_mean", "Dial mean"},
        {"bd_falls", "BD falls counted"},
        {"bd_count", "BD COUNT at the end"},
        {"body_motion_holds", "Body-motion holds"},
        {"body_motion_hold_s", "Body-motion hold time (s)"},
        {"link_losses", "Link losses"},
        {"link_loss_s", "Link loss time (s)"},
        {"gaps", "Gaps (no readings)"},
        {"gap_s", "Gap time (s)"},
        {"markers", "Markers"},
        {"left_over_bytes", "Bytes of a cut-off record"},
    };
    // A key with no entry is shown as the key itself.
    for (const auto& [k, label] : labels)
        if (qstrcmp(k, key) == 0)
            return QString::fromLatin1(label);
    return QString::fromLatin1(key);
}

namespace {

bool LoadReport(const QString& kvd, const SessionExtras& extras, Report& r, QString& error, QString& notice)
{
    // The report's name is the session file's base name, used in the title, the footer and the PDF
    // title.
    r.name = QFileInfo(kvd).completeBaseName();
    FileRecords records(kvd);
    if (!ScanSession(records, static_cast<int64_t>(extras.markers.size()), r.scan, error))
        return false;
    if (!LoadSeries(kvd, r.series, error))
        return false;
    notice = LoadNotice(kvd, r.scan.summary);
    r.details = extras.details;
    r.markers = extras.markers;
    // Stable, so markers at the same time keep the order they were given in.
    std::stable_sort(r.markers.begin(), r.markers.end(),
                     [](const SessionMarker& a, const SessionMarker& b) { return a.timeMs < b.timeMs; });
    r.start = SessionStart(kvd, r.scan.summary, r.details, &r.startFromRecording);
    r.rows = BidsEventsOf(r.scan, r.markers);
    if (!extras.compare.kvd.isEmpty()) {
        // The compared session was asked for: a report without it would say less than asked.
        const QString name = QFileInfo(extras.compare.kvd).completeBaseName();
        FileRecords other(extras.compare.kvd);
        QString why;
        // Either failure fails the whole report, with its reason prefixed by the compared
        // session's name.
        if (!ScanSession(other, extras.compare.markers, r.compareScan, why) || !LoadSeries(extras.compare.kvd, r.compareSeries, why)) {
            error = QStringLiteral("the compared session %1: %2").arg(name, why);
            return false;
        }
        r.compareName = name;
        r.compareOffsetMs = extras.compare.offsetMs;
        r.compareAlignment = extras.compare.alignment;
    }
    return true;
}

}  // namespace

QImage SessionReportPicture(const QString& kvd, const SessionExtras& extras, QString& error)
{
    Report r;
    QString notice;
    if (!LoadReport(kvd, extras, r, error, notice))
        return QImage();
    // Painted on white at the picture's own pixel size, without the page's scaling or frame; the
    // load's notice is dropped.
    QImage img(kPictureSize, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    PaintPicture(p, r);
    p.end();
    return img;
}

bool WriteSessionReport(const QString& kvd, const SessionExtras& extras, const QString& path,
                        const QPageSize& pageSize, QString& error, QString& notice, ReportWritten* written)
{
    Report r;
    if (!LoadReport(kvd, extras, r, error, notice))
        return false;

    // QSaveFile writes to a separate file and replaces path only on commit, so a failure before
    // then leaves an existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("%1: cannot be written (%2)").arg(path, file.errorString());
        return false;
    }
    QPdfWriter writer(&file);
    // At 72 dots an inch, one device unit is one point, the unit ReportFlow measures in.
    writer.setResolution(72);
    writer.setPageSize(pageSize);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(QStringLiteral("Session report: %1").arg(r.name));
    writer.setCreator(ExportedBy());
    const QRectF page(QPointF(0, 0), pageSize.size(QPageSize::Point));
    // A4 example: 595.3 by 841.9 points give a body from 42 to 553.3 across and from 42 to 777.9
    // down.
    const QRectF body = page.adjusted(kMargin, kMargin, -kMargin, -kMargin - kFooter);

    ReportWritten w;
    // The first pass has no painter and only finds the page count, which the footers of the
    // drawing pass need.
    ReportFlow count(writer, body, nullptr, nullptr);
    LayOut(count, r, 0, w);
    const int pages = w.pages;
    QPainter painter;
    // If the painter cannot start, commit is never called, so QSaveFile discards what was written.
    if (!painter.begin(&writer)) {
        error = QStringLiteral("%1: cannot be written (the PDF could not be started)").arg(path);
        return false;
    }
    ReportFlow draw(writer, body, &painter, &writer);
    LayOut(draw, r, pages, w);
    painter.end();
    if (!file.commit()) {
        error = QStringLiteral("%1: cannot be written (%2)").arg(path, file.errorString());
        return false;
    }
    // A cut-off last record is passed on so the caller can report a truncated export.
    w.leftoverBytes = r.scan.summary.leftoverBytes;
    if (written)
        *written = w;
    return true;
}

int RunReport(const QString& kvd, const QString& outOrEmpty, QTextStream& out, QTextStream& err,
              const SessionExtras& extras, const QLocale& locale)
{
    QString target = outOrEmpty;
    if (target.isEmpty()) {
        const QFileInfo in(kvd);
        // By default the target is the session's base name with .pdf, in the session's folder.
        target = in.dir().filePath(in.completeBaseName() + QStringLiteral(".pdf"));
    }
    // A target that IsSessionFile matches is refused before anything is loaded.
    if (IsSessionFile(kvd, target)) {
        err << QStringLiteral("%1: the export would overwrite the session's own file; name another").arg(target)
            << Qt::endl;
        return kExportFailed;
    }
    const std::unique_ptr<QGuiApplication> app = GraphicsApplication();
    // Any other kind of application, such as a plain QCoreApplication, has no fonts to draw with,
    // so the report fails.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        err << QStringLiteral("a report cannot be drawn here (no graphics)") << Qt::endl;
        return kExportFailed;
    }
    QString error, notice;
    ReportWritten w;
    const QPageSize size = ReportPageSize(locale);
    if (!WriteSessionReport(kvd, extras, target, size, error, notice, &w)) {
        err << error << Qt::endl;
        return kExportFailed;
    }
    if (!notice.isEmpty())
        err << notice << Qt::endl;
    // The two-value arg fills %2 and %3, giving for example "Wrote a report of 2 pages (A4, 14
    // markers and events listed) to ...".
    out << QStringLiteral("Wrote a report of %1 %2 (%3, %4 markers and events listed) to %5")
               .arg(w.pages)
               .arg(w.pages == 1 ? QStringLiteral("page") : QStringLiteral("pages"), size.name())
               .arg(w.rows)
               .arg(target)
        << Qt::endl;
    // A report of a data file that ends in a cut-off record is still written, but the exit status
    // says so.
    return w.leftoverBytes > 0 ? kExportTruncated : kExportOk;
}

void ExportReport(Dialogs& dialogs, const QString& kvd, const QString& name,
                  const std::function<void(const QString&)>& wrote, const SessionExtras& extras)
{
    const QString title = QStringLiteral("Export Report");
    if (kvd.isEmpty()) {
        dialogs.message(QStringLiteral("There is no session to export: load a pair, or record a take and stop it."),
                        MsgButtons::OK, MsgIcon::Information, title);
        return;
    }
    FileRequest req;
    req.save = true;
    req.title = title;
    req.filter = QStringLiteral("PDF file (*.pdf)|*.pdf");
    req.startName = (name.isEmpty() ? QFileInfo(kvd).completeBaseName() : name) + QStringLiteral(".pdf");
    // The dialog asks before replacing a file, so RunReport is called with that choice already
    // made.
    req.overwritePrompt = true;
    const std::optional<QString> chosen = dialogs.chooseFile(req);
    if (!chosen || chosen->isEmpty())
        return;
    QString target = *chosen;
    // A name typed without the extension gets .pdf added.
    if (!target.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        target += QStringLiteral(".pdf");
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // Only a failure is shown as an error; a truncated export counts as written.
    if (RunReport(kvd, target, out, err, extras) == kExportFailed) {
        dialogs.message(QStringLiteral("The report could not be written:\n") + errText.trimmed(), MsgButtons::OK,
                        MsgIcon::Exclamation, title);
        return;
    }
    if (wrote)
        wrote(QStringLiteral("Exported to %1").arg(target));
    // Notices written to err, such as LoadNotice's, are shown after the summary line, each ended
    // with a full stop.
    if (!errText.isEmpty())
        dialogs.message(outText.trimmed() + QStringLiteral(".\n") + errText.trimmed() + QLatin1Char('.'),
                        MsgButtons::OK, MsgIcon::Information, title);
}

}  // namespace kv
