// The PDF report: its text (read back by pdftotext) holds the session's details, its
// figures as --summary computes them and every marker's whole note; it runs on over
// pages; its paper follows the locale; it never writes over the session's own files.

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "exports/ReportPage.h"
#include "exports/SessionReport.h"
#include "exports_test_util.h"
#include "overview/OverviewPainter.h"
#include "overview/SessionRecords.h"
#include "overview/SessionScan.h"
#include "overview/SessionSummary.h"
#include "platform/Dialogs.h"

using namespace kv;
using kvtest::RunProgram;

namespace {

// 30 markers: the hard notes (but for letters no font here has) and short ones between.
SessionExtras ThirtyMarkers()
{
    // The first eight markers take the hard notes, with note 4 swapped for text the fonts can
    // draw, and the rest are numbered. They sit 1000 ms apart, from 1000 ms, so the list is
    // already in time order.
    SessionExtras e;
    e.details = kvtest::FixtureDetails();
    QStringList notes = kvtest::HardNotes();
    notes[4] = QStringLiteral("Grüße \u2713 und \u00e9t\u00e9");
    for (int i = 0; i < 30; ++i)
        e.markers.push_back({1000 + i * 1000, i < notes.size() ? notes.at(i) : QStringLiteral("marker number %1").arg(i + 1)});
    return e;
}

// Removes all whitespace, so comparisons do not depend on where the PDF's layout breaks or pads
// lines.
QString Squeezed(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s+")));
    return text;
}

// Returns the tool's standard output only when it exits with 0. A non-zero exit, a crash, or a
// tool that cannot run gives a null string.
QString PdfTool(const char* tool, const QStringList& args)
{
    int status = -1;
    const QByteArray out = kvtest::ToolOutput(QString::fromLatin1(tool), args, &status);
    return status == 0 ? QString::fromUtf8(out) : QString();
}

}  // namespace

class SessionReportTest : public QObject {
    Q_OBJECT
private slots:
    // The whole run fails up front when both checks come back null, rather than each test failing
    // on empty text.
    void initTestCase()
    {
        if (PdfTool("pdfinfo", {QStringLiteral("-v")}).isNull() && kvtest::ToolOutput("pdftotext", {"-v"}).isNull())
            QFAIL("pdftotext and pdfinfo (poppler-utils) are missing: scripts/install-deps.sh installs them");
    }

    // Letter paper for the United States and both locales of Canada; A4 for the other locales
    // listed.
    void pageSizeFollowsTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("size");
        QTest::newRow("United States") << "en_US" << int(QPageSize::Letter);
        QTest::newRow("Canada, English") << "en_CA" << int(QPageSize::Letter);
        QTest::newRow("Canada, French") << "fr_CA" << int(QPageSize::Letter);
        QTest::newRow("Germany") << "de_DE" << int(QPageSize::A4);
        QTest::newRow("United Kingdom") << "en_GB" << int(QPageSize::A4);
        QTest::newRow("Japan") << "ja_JP" << int(QPageSize::A4);
    }
    void pageSizeFollowsTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(int, size);
        QCOMPARE(int(ReportPageSize(QLocale(locale)).id()), size);
    }

    // A session of 30 markers: the text the PDF holds, page by page.
    void reportOfThirtyMarkers()
    {
        // The program runs under a German locale. Its stdout has to name A4 as the paper it chose.
        QTemporaryDir dir;
        const SessionExtras extras = ThirtyMarkers();
        const QString kvd = kvtest::WritePair(dir.path(), QStringLiteral("Visit 3"), extras);
        QVERIFY(!kvd.isEmpty());
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        const kvtest::Run run = RunProgram({"--report", kvd, pdf}, {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QStringLiteral("A4")), qPrintable(run.out));

        const QString info = PdfTool("pdfinfo", {pdf});
        // Reads the page count from pdfinfo's "Pages:" line; a missing line gives 0 and fails the
        // check below.
        const int pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
        QVERIFY2(pages >= 2, qPrintable(info));  // the list goes on to further pages
        QVERIFY2(info.contains(QStringLiteral("(A4)")), qPrintable(info));

        const QString text = PdfTool("pdftotext", {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        // Empty text means the pages hold no text layer.
        QVERIFY2(!text.trimmed().isEmpty(), "the report holds no text: it was drawn as a picture");
        // Each page carries its own "page p of n" line.
        for (int p = 1; p <= pages; ++p)
            QVERIFY2(text.contains(QStringLiteral("page %1 of %2").arg(p).arg(pages)), qPrintable(QString::number(p)));
        // The start time is shown to the second, and boot loader and firmware share one line.
        for (const QString& detail : {QStringLiteral("Visit 3"), QStringLiteral("2024-05-01 10:15:03"),
                                      extras.details.instrumentModel, extras.details.instrumentSerial,
                                      QStringLiteral("boot loader 1.2, firmware 3.07"), extras.details.programVersion,
                                      ExportedBy()})
            QVERIFY2(text.contains(detail), qPrintable(detail));

        // Every figure, as the session's scan gives it, beside its label.
        FileRecords records(kvd);
        // The figures are computed afresh with the markers count, as --summary computes them, to
        // compare against the report.
        SessionScan scan;
        QString error;
        QVERIFY(ScanSession(records, int64_t(extras.markers.size()), scan, error));
        // The fixture has to make falls, gaps and link losses non-zero, so those figures are
        // really tested.
        QVERIFY(scan.summary.bdFalls > 0 && scan.summary.gaps > 0 && scan.summary.linkLosses > 0);
        for (const SummaryItem& item : SummaryItems(scan.summary)) {
            // An empty figure is shown as an en dash.
            const QString value = item.value.isEmpty() ? QStringLiteral("\u2013") : QString::fromLatin1(item.value);
            // A label has to be followed by whitespace, its value, then whitespace or the end of
            // the line, so a value of 12 does not match 120.
            const QRegularExpression pair(QRegularExpression::escape(ReportFigureLabel(item.key)) + QStringLiteral("\\s+")
                                          + QRegularExpression::escape(value) + QStringLiteral("(\\s|$)"));
            QVERIFY2(pair.match(text).hasMatch(), qPrintable(QStringLiteral("%1 = %2").arg(item.key, value)));
        }

        // Every note whole, in time order, once the lines each page repeats are left out.
        QStringList body;
        // The footer, the table header and the "continued" heading repeat on each page. They are
        // dropped so a note split across pages joins up again.
        static const QRegularExpression repeated(
            QStringLiteral("page \\d+ of \\d+|^\\s*No\\.\\s+Kind\\s+Time|Markers and events \\(continued\\)"));
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (!repeated.match(line).hasMatch())
                body << line;
        const QString flat = Squeezed(body.join(QString()));
        qsizetype from = 0;
        // Each note has to be found at or after the previous match, which proves time order. from
        // is not advanced past the match, so the empty note is found at the same place.
        for (const SessionMarker& m : extras.markers) {
            const qsizetype at = flat.indexOf(Squeezed(m.note), from);
            QVERIFY2(at >= 0, qPrintable(m.note.left(60)));
            from = at;
        }
        // Exactly 30 whole words "Marker": one per marker row, since the numbered notes are
        // written in lower case.
        QCOMPARE(text.count(QRegularExpression(QStringLiteral("\\bMarker\\b"))), 30);
    }

    void letterPaperInTheUnitedStates()
    {
        QTemporaryDir dir;
        const QString kvd = kvtest::WritePair(dir.path(), QStringLiteral("s"), ThirtyMarkers());
        // With no output path given, the report is written beside the session as s.pdf.
        const kvtest::Run run = RunProgram({"--report", kvd}, {"LC_ALL=en_US.UTF-8", "LANG=en_US.UTF-8"});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const QString info = PdfTool("pdfinfo", {dir.filePath(QStringLiteral("s.pdf"))});
        // Under the US locale, pdfinfo has to report Letter paper of 612 by 792 points.
        QVERIFY2(info.contains(QStringLiteral("612 x 792 pts (letter)")), qPrintable(info));
    }

    // The session's own files are never the report; a file that is not a data file
    // gives no report.
    void refusals_data()
    {
        // Each row is a session file and an output name. S.KVM differs from the markers file only
        // in letter case and is refused as well.
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("out");
        QTest::newRow("over the sound file") << "s.kvd" << "s.wav";
        QTest::newRow("over the markers file") << "s.kvd" << "S.KVM";
        QTest::newRow("sound file as the session") << "s.wav" << "r.pdf";
        QTest::newRow("no such session") << "none.kvd" << "r.pdf";
    }
    void refusals()
    {
        QFETCH(QString, session);
        QFETCH(QString, out);
        QTemporaryDir dir;
        QVERIFY(!kvtest::WritePair(dir.path(), QStringLiteral("s"), ThirtyMarkers()).isEmpty());
        const QByteArray wav = kvtest::readAll(dir.filePath("s.wav"));
        const QByteArray kvm = kvtest::readAll(dir.filePath("s.kvm"));
        // Every case fails with status 1 and an error message, leaves the sound and markers files
        // byte for byte, and creates no r.pdf.
        const kvtest::Run run = RunProgram({"--report", dir.filePath(session), dir.filePath(out)});
        QCOMPARE(run.status, 1);
        QVERIFY(!run.err.isEmpty());
        QCOMPARE(kvtest::readAll(dir.filePath("s.wav")), wav);
        QCOMPARE(kvtest::readAll(dir.filePath("s.kvm")), kvm);
        QVERIFY(!QFileInfo::exists(dir.filePath("r.pdf")));
    }

    // The window's export: a name without ".pdf" gets it; where it went is told.
    // A comparison shown in the overview: the report names the compared session, gives
    // its figures, and its picture draws the second trace; one that cannot be read is
    // said, not left out quietly.
    void reportOfAComparison()
    {
        // The compared session has a name with spaces and letters beyond ASCII, and no markers.
        QTemporaryDir dir;
        SessionExtras extras = ThirtyMarkers();
        const QString kvd = kvtest::WritePair(dir.path(), QStringLiteral("Visit 3"), extras);
        const QString other = kvtest::WritePair(dir.path(), QStringLiteral("Visit 4 été"), SessionExtras{});
        QVERIFY(!kvd.isEmpty() && !other.isEmpty());
        // Counts pixels drawn exactly in the compare-trace colour.
        auto comparePixels = [](const QImage& img) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += QColor(img.pixel(x, y)) == OverviewStyle::CompareTrace();
            return n;
        };
        QString error;
        const QImage alone = SessionReportPicture(kvd, extras, error);
        QVERIFY2(!alone.isNull(), qPrintable(error));
        // Without a comparison, none of those pixels appears.
        QCOMPARE(comparePixels(alone), 0);

        // The 1500 shows in the text as "plus 1.500 s" and the 4 as the compared session's Markers
        // figure.
        extras.compare = SessionComparison{other, 1500, QStringLiteral("marker 2 here on marker 1 there"), 4};
        const QImage both = SessionReportPicture(kvd, extras, error);
        QVERIFY2(!both.isNull(), qPrintable(error));
        // With the comparison, more than 500 pixels of the second trace are drawn.
        QVERIFY2(comparePixels(both) > 500, qPrintable(QString::number(comparePixels(both))));

        const QString pdf = dir.filePath(QStringLiteral("compared.pdf"));
        QString notice;
        // Called in-process with A4 paper given directly, not through the command line.
        QVERIFY2(WriteSessionReport(kvd, extras, pdf, QPageSize(QPageSize::A4), error, notice), qPrintable(error));
        const QString text = PdfTool("pdftotext", {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        for (const QString& s : {QStringLiteral("Compared with Visit 4 été"), QStringLiteral("marker 2 here on marker 1 there"),
                                 QStringLiteral("plus 1.500 s")})
            QVERIFY2(Squeezed(text).contains(Squeezed(s)), qPrintable(s + QStringLiteral(" not in:\n") + text.left(3000)));
        // The compared session's figures follow its heading: its marker count among them.
        const QString after = text.mid(text.indexOf(QStringLiteral("Compared with")));
        QVERIFY2(QRegularExpression(QStringLiteral("Markers\\s+4(\\s|$)")).match(after).hasMatch(), qPrintable(after.left(2000)));

        // A compared file that cannot be read makes the whole report fail; the error names it and
        // no x.pdf is written.
        extras.compare.kvd = dir.filePath(QStringLiteral("gone.kvd"));
        QVERIFY(!WriteSessionReport(kvd, extras, dir.filePath(QStringLiteral("x.pdf")), QPageSize(QPageSize::A4), error, notice));
        QVERIFY2(error.contains(QStringLiteral("compared session gone")), qPrintable(error));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.pdf"))));
    }

    void windowWritesTheChosenFile()
    {
        QTemporaryDir dir;
        const SessionExtras extras = ThirtyMarkers();
        const QString kvd = kvtest::WritePair(dir.path(), QStringLiteral("s"), extras);
        ScriptedDialogs d;
        // The chosen name has no ".pdf", so the export adds it.
        d.fileAnswers.push_back(dir.filePath(QStringLiteral("for the supervisor")));
        QStringList wrote;
        ExportReport(d, kvd, QStringLiteral("s"), [&wrote](const QString& n) { wrote << n; }, extras);
        QCOMPARE(d.files.size(), size_t(1));
        // The save dialog offers s.pdf from the session's name and asks before overwriting.
        QVERIFY(d.files.front().overwritePrompt);
        QCOMPARE(d.files.front().startName, QStringLiteral("s.pdf"));
        const QString pdf = dir.filePath(QStringLiteral("for the supervisor.pdf"));
        QVERIFY(kvtest::readAll(pdf).startsWith("%PDF-"));
        // The note callback receives the final path, with ".pdf" added.
        QCOMPARE(wrote, QStringList{QStringLiteral("Exported to %1").arg(pdf)});
        QVERIFY(d.messages.empty());

        // Without a session path, one message saying there is no session is shown. A null note
        // callback is passed here.
        ExportReport(d, QString(), QString(), nullptr, extras);  // no session
        QCOMPARE(d.messages.size(), size_t(1));
        QVERIFY(d.messages.front().text.contains(QStringLiteral("no session")));
    }
};

QTEST_MAIN(SessionReportTest)
#include "session_report_test.moc"
