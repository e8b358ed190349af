// Session export: the CSV of a hand-made data file and its details byte for byte in both
// forms (under a German locale too), the summary of a table of sessions, the notices
// about cut-off and empty files, the refusal of files that are not data files, the
// picture, and the exports run from the command line with no screen.

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <clocale>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <functional>

#include "hand_made_session.h"
#include "markers/LabelTrack.h"
#include "markers/MarkersFile.h"
#include "overview/OverviewPainter.h"
#include "overview/SessionCsv.h"
#include "overview/SessionExport.h"
#include "overview/SessionRecords.h"
#include "overview/SessionSummary.h"
#include "overview_test_util.h"

using namespace kv;
using namespace kvtest;

namespace {

const QByteArray kHeader = "record,time_s,time_mm_ss,reading_counts,dial,held,link_loss,bd_fall_dial,bd_count,marker\r\n";

// The expected CSV of the hand-made session in form `f`, with or without its markers:
// the table's numbers with the form's separator and decimal mark.
QByteArray ExpectedCsv(CsvFormat f = CsvFormat{}, bool markers = false)
{
    auto form = [&](QByteArray text) {
        for (char& c : text)
            c = c == ',' ? f.separator : c == '.' ? f.decimal : c;
        return text;
    };
    QByteArray csv = form(kHeader);
    for (const CsvLine& l : HandMadeLines())
        csv += form(l.numbers) + f.separator + (markers ? QByteArray(l.marker) : QByteArray()) + "\r\n";
    return csv;
}

struct Captured {
    QString out;
    QString err;
    QTextStream outStream{&out};
    QTextStream errStream{&err};
};

// The program with no screen at all.
QProcessEnvironment Headless()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run RunProgram(const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(Headless());
    p.start(qEnvironmentVariable("KV_BIN_DIR") + QStringLiteral("/Kelvane3"), args);
    Run r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

}  // namespace

class SessionExportTest : public QObject {
    Q_OBJECT
private slots:
    void csvOfHandMadeSession_data();
    void csvOfHandMadeSession();
    void csvOfEmptySession();
    void csvLongerThanItsBuffer_data();
    void csvLongerThanItsBuffer();
    void unreadableSessions_data();
    void unreadableSessions();
    void neverWritesTheSessionsOwnFiles();
    void timeAndDialTexts_data();
    void timeAndDialTexts();
    void pictureShowsTheTrace();
    void commandLineCsv();
    void commandLineEdfAndSummary();
    void summaryOfSessions_data();
    void summaryOfSessions();
    void summaryLine_data();
    void summaryLine();
    void commandLinePng();
    void commandLineErrors_data();
    void commandLineErrors();
    void everyExportIntoAFifoOrADevice_data();
    void everyExportIntoAFifoOrADevice();
};

void SessionExportTest::csvOfHandMadeSession_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("semicolon");
    QTest::newRow("C, comma") << QStringLiteral("C") << false;
    QTest::newRow("German, comma") << QStringLiteral("de_DE") << false;
    QTest::newRow("C, semicolon") << QStringLiteral("C") << true;
    QTest::newRow("German, semicolon") << QStringLiteral("de_DE") << true;
}

void SessionExportTest::csvOfHandMadeSession()
{
    QFETCH(QString, locale);
    QFETCH(bool, semicolon);
    const CsvFormat form = semicolon ? CsvFormat::Semicolon() : CsvFormat{};
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    // The C library too, where the machine has the locale.
    const QByteArray cName = locale == QLatin1String("C") ? QByteArray("C") : locale.toLatin1() + ".UTF-8";
    std::setlocale(LC_ALL, cName.constData());

    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("session.kvd"));
    QVERIFY(writeBytes(kvd, HandMadeSession()));
    Captured c;
    const int status = RunExportCsv(kvd, QString(), c.outStream, c.errStream, form, HandMadeExtras());

    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(before);

    QCOMPARE(status, kExportTruncated);
    const QByteArray csv = readAll(dir.filePath(QStringLiteral("session.csv")));
    QCOMPARE(csv, ExpectedCsv(form, true));
    // One line written out in full: the fall, in the form's own numbers.
    QVERIFY(csv.contains(semicolon ? "\r\n31;4,650;00:04,650;28800;3,30;0;0;0,125;0,1;\r\n"
                                   : "\r\n31,4.650,00:04.650,28800,3.30,0,0,0.125,0.1,\r\n"));
    QCOMPARE(c.err, QStringLiteral("session.kvd ends in a cut-off record: 5 byte(s) at its end were left over\n"));
    QVERIFY2(c.out.startsWith(QStringLiteral("Wrote 48 records to ")), qPrintable(c.out));

    // The details: item and value, numbers in the form's own way, texts quoted only
    // where the form's separator (or a quote) is in them.
    struct Row {
        const char* item;
        const char* comma;
        const char* semicolon;
    };
    const Row rows[] = {
        {"item", "value", "value"},
        {"session", "session.kvd", "session.kvd"},
        {"start", "2024-05-01 10:15:03", "2024-05-01 10:15:03"},
        {"start_from", "recording", "recording"},
        {"duration_s", "8.000", "8,000"},
        {"readings", "48", "48"},
        {"dial_min", "3.30", "3,30"},
        {"dial_max", "3.44", "3,44"},
        {"dial_mean", "3.356", "3,356"},  // 1380600 / 47 readings other than the link loss
        {"bd_falls", "1", "1"},
        {"bd_count", "0.1", "0,1"},
        {"body_motion_holds", "4", "4"},
        {"body_motion_hold_s", "3.150", "3,150"},  // 0.75 + 0.75 + 0.75 + 0.9
        {"link_losses", "1", "1"},
        {"link_loss_s", "0.150", "0,150"},
        {"gaps", "2", "2"},
        {"gap_s", "1.160", "1,160"},  // 0.28 + 0.88
        {"markers", "5", "5"},
        {"left_over_bytes", "5", "5"},
        {"records_left_out", "0", "0"},
        {"instrument_model", "\"KV3, rev. B\"", "KV3, rev. B"},
        {"instrument_serial", "004711", "004711"},
        {"boot_version", "1.2", "1.2"},
        {"firmware_version", "3.07", "3.07"},
        {"gain_at_start", "12", "12"},
        {"recorded_with", "2.0.3", "2.0.3"},
        {"exported_by", "Kelvane 3 2.0.4", "Kelvane 3 2.0.4"},
    };
    QByteArray want;
    for (const Row& r : rows)
        want += QByteArray(r.item) + form.separator + (semicolon ? r.semicolon : r.comma) + "\r\n";
    QCOMPARE(readAll(dir.filePath(QStringLiteral("session-details.csv"))), want);
}

// A data file without readings (0 bytes, or only its empty first record) is nothing to
// export: refused, nothing written.
void SessionExportTest::csvOfEmptySession()
{
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("empty.kvd"));
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    for (const QByteArray& bytes : {QByteArray(), QByteArray(12, '\0')}) {
        QVERIFY(writeBytes(kvd, bytes));
        Captured c;
        QCOMPARE(RunExportCsv(kvd, csv, c.outStream, c.errStream), kExportFailed);
        QCOMPARE(c.err, kvd + (bytes.isEmpty() ? QStringLiteral(": an empty file, not a session's data file\n")
                                                : QStringLiteral(": holds no readings; there is nothing to export\n")));
        QVERIFY(!QFileInfo::exists(csv));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out-details.csv"))));
    }
}

// Every export refuses what cannot be a session's data file, names why in one line and
// writes nothing.
// A session whose lines go out in many writes, with a note far longer than the export's
// write buffer: every line as a plain formatter writes it, the long note whole.
void SessionExportTest::csvLongerThanItsBuffer_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("noteBytes");
    QTest::newRow("many writes") << 9000 << 10;
    QTest::newRow("a note longer than the buffer") << 3000 << 200000;
}

void SessionExportTest::csvLongerThanItsBuffer()
{
    QFETCH(int, records);
    QFETCH(int, noteBytes);
    auto stamp = [](int i) { return 20 * (i + 1) + i % 3; };
    QByteArray bytes(kRecordLength, '\0');
    for (int i = 0; i < records; ++i)
        bytes += EncodeRecord(DataRecord{i % 97 == 5 ? 0 : 30000 + 3 * (i % 5), stamp(i), kRecordType});
    ByteRecords in(bytes.constData(), bytes.size(), QStringLiteral("s.kvd"));
    SessionScan scan;
    QString error;
    QVERIFY(ScanSession(in, 1, scan, error));
    QVERIFY(scan.events.falls.empty());
    const int markerAt = records / 2;
    const QString note = QStringLiteral("a \"long\", note ") + QString(noteBytes, QLatin1Char('x'));
    const std::vector<SessionMarker> markers{SessionMarker{stamp(markerAt) + 1, note}};

    QByteArray wanted = kHeader;
    size_t hold = 0;
    for (int i = 0; i < records; ++i) {
        const int t = stamp(i);
        const int r = i % 97 == 5 ? 0 : 30000 + 3 * (i % 5);
        while (hold < scan.events.holds.size() && scan.events.holds[hold].last < i)
            ++hold;
        const bool held = hold < scan.events.holds.size() && scan.events.holds[hold].first <= i;
        const int hundredths = ((r + 4995) * 200 + 10240) / 20480;  // rounded half up
        wanted += QString::asprintf("%d,%d.%03d,%02d:%02d.%03d,%d,%d.%02d,%d,%d,0.000,0.0,", i + 1, t / 1000, t % 1000,
                                    t / 60000, t / 1000 % 60, t % 1000, r, hundredths / 100, hundredths % 100,
                                    held ? 1 : 0, r == 0 ? 1 : 0)
                      .toLatin1();
        if (i == markerAt)
            wanted += '"' + note.toUtf8().replace("\"", "\"\"") + '"';
        wanted += "\r\n";
    }

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QVERIFY2(WriteSessionCsv(in, scan, markers, CsvFormat{}, out, error), qPrintable(error));
    QCOMPARE(out.data().count('\n'), records + 1);
    QVERIFY(out.data() == wanted);
}

void SessionExportTest::unreadableSessions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");  // the file's bytes; none for a missing file or a folder
    QTest::addColumn<QString>("error");
    // The start of a sound file's header, 24 bytes: "RIFF", its size, "WAVE", the "fmt "
    // chunk's size, then PCM and one channel.
    QByteArray riff("RIFF\x24\x08\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00", 24);
    riff += QByteArray(2048, '\x11');
    QByteArray badFirst = dataFileBytes({{30000, 20}});
    badFirst[0] = 1;
    QTest::newRow("missing") << "missing.kvd" << QByteArray() << "no such file";
    QTest::newRow("a folder") << "folder.kvd" << QByteArray() << "not a data file";
    QTest::newRow("a sound file") << "Session 1.wav" << riff << "a sound file, not a data file: give the pair's .kvd file";
    QTest::newRow("zeros") << "zeros.kvd" << QByteArray(48, '\0') << "not a data file: record 2 is not a reading record";
    QTest::newRow("too short") << "short.kvd" << QByteArray(7, '\0')
                               << "not a data file: 7 bytes cannot be a recording's records";
    QTest::newRow("first record not empty") << "first.kvd" << badFirst
                                            << "not a data file: a data file begins with an empty record";
    QTest::newRow("reading out of range") << "range.kvd" << dataFileBytes({{30000, 20}, {70000, 40}})
                                          << "not a data file: record 3 holds 70000, not a reading (0 to 65535)";
    // Made on the spot by the test (the bytes column cannot say "0 bytes").
    QTest::newRow("a 0-byte data file") << "empty.kvd" << QByteArray() << "an empty file, not a session's data file";
    QTest::newRow("a 0-byte sound file") << "empty.wav" << QByteArray() << "an empty file, not a session's data file";
    QTest::newRow("only the empty first record") << "first.kvd" << QByteArray(12, '\0')
                                                 << "holds no readings; there is nothing to export";
    QTest::newRow("a 0-byte sound file beside") << "pair.kvd" << dataFileBytes({{30000, 20}})
                                                << "the session's sound file is not a sound file";
}

void SessionExportTest::unreadableSessions()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.kvd")));
    const QString kvd = dir.filePath(name);
    if (!bytes.isEmpty() || name.startsWith(QStringLiteral("empty")))
        QVERIFY(writeBytes(kvd, bytes));
    if (name == QStringLiteral("pair.kvd"))
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("pair.wav")), QByteArray()));
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    using Export = std::function<int(Captured&)>;
    const std::pair<const char*, Export> exports[] = {
        {"csv", [&](Captured& c) { return RunExportCsv(kvd, QString(), c.outStream, c.errStream); }},
        {"edf", [&](Captured& c) { return RunExportEdf(kvd, QString(), c.outStream, c.errStream); }},
        {"png", [&](Captured& c) { return RunExportPng(kvd, QString(), c.outStream, c.errStream, QSize(300, 200)); }},
        {"summary", [&](Captured& c) { return RunSummary(kvd, c.outStream, c.errStream); }},
        {"labels", [&](Captured& c) { return RunExportLabels(kvd, QString(), c.outStream, c.errStream); }},
    };
    for (const auto& [what, run] : exports) {
        Captured c;
        QVERIFY2(run(c) == kExportFailed, what);
        if (name == QStringLiteral("pair.kvd"))  // the sound file is named
            QVERIFY2(c.err.startsWith(dir.filePath(QStringLiteral("pair.wav: ") + error)) && c.err.count('\n') == 1,
                     qPrintable(c.err));
        else
            QCOMPARE(c.err, kvd + QStringLiteral(": ") + error + QLatin1Char('\n'));
        QVERIFY2(c.out.isEmpty(), what);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
    }
}

void SessionExportTest::neverWritesTheSessionsOwnFiles()
{
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("take.kvd"));
    const QByteArray bytes = dataFileBytes({{30000, 20}, {30010, 40}});
    QVERIFY(writeBytes(kvd, bytes));
    for (const QString& target : {kvd, dir.filePath(QStringLiteral("take.wav"))}) {
        Captured c;
        QCOMPARE(RunExportCsv(kvd, target, c.outStream, c.errStream), kExportFailed);
        QVERIFY2(c.err.contains(QStringLiteral("own file")), qPrintable(c.err));
    }
    QCOMPARE(readAll(kvd), bytes);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("take.wav"))));
}

void SessionExportTest::timeAndDialTexts_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QByteArray>("time");
    QTest::addColumn<QByteArray>("seconds");
    QTest::addColumn<int>("reading");
    QTest::addColumn<QByteArray>("dial");
    QTest::newRow("zero") << 0 << QByteArray("00:00.000") << QByteArray("0.000") << 0 << QByteArray("0.49");
    QTest::newRow("just under a minute") << 59999 << QByteArray("00:59.999") << QByteArray("59.999") << 5245
                                         << QByteArray("1.00");
    QTest::newRow("two hours") << 7200020 << QByteArray("120:00.020") << QByteArray("7200.020") << 65535
                               << QByteArray("6.89");
    QTest::newRow("negative stamp") << -1500 << QByteArray("-00:01.500") << QByteArray("-1.500") << -4995
                                    << QByteArray("0.00");
    // (381 + 4995) * 5 / 512 is exactly 52.5 hundredths: it rounds away from zero.
    QTest::newRow("half rounds up") << 1 << QByteArray("00:00.001") << QByteArray("0.001") << 381 << QByteArray("0.53");
    QTest::newRow("just below half") << 1 << QByteArray("00:00.001") << QByteArray("0.001") << 380
                                     << QByteArray("0.52");
}

void SessionExportTest::timeAndDialTexts()
{
    QFETCH(int, ms);
    QFETCH(QByteArray, time);
    QFETCH(QByteArray, seconds);
    QFETCH(int, reading);
    QFETCH(QByteArray, dial);
    QCOMPARE(CsvTimeText(ms), time);
    QCOMPARE(CsvSecondsText(ms), seconds);
    QCOMPARE(CsvDialText(reading), dial);
    // The decimal comma takes the place of the point, and nothing else changes.
    QCOMPARE(CsvTimeText(ms, ','), QByteArray(time).replace('.', ','));
    QCOMPARE(CsvSecondsText(ms, ','), QByteArray(seconds).replace('.', ','));
    QCOMPARE(CsvDialText(reading, ','), QByteArray(dial).replace('.', ','));
}

void SessionExportTest::pictureShowsTheTrace()
{
    // Two minutes flat at one level, then flat at a higher one; the trace must run at
    // those two heights and nowhere else.
    std::vector<std::pair<int32_t, int32_t>> recs;
    for (int t = 20; t <= 120000; t += 20)
        recs.emplace_back(t < 60000 ? 20000 : 40000, t);
    const SessionSeries s = series(recs);
    const QSize size(900, 300);
    const QImage img = RenderSessionPicture(s, QStringLiteral("flat"), size);
    QCOMPARE(img.size(), size);

    const QRect plot = OverviewPlotRect(size);
    auto traceRows = [&](int x) {
        QList<int> rows;
        for (int y = plot.top() + 1; y < plot.bottom(); ++y)
            if (img.pixelColor(x, y) == OverviewStyle::Trace())
                rows << y;
        return rows;
    };
    const QList<int> left = traceRows(plot.left() + plot.width() / 4);
    const QList<int> right = traceRows(plot.left() + 3 * plot.width() / 4);
    QCOMPARE(left.size(), 1);
    QCOMPARE(right.size(), 1);
    QVERIFY2(right.first() < left.first() - plot.height() / 2, "the higher reading is drawn higher");
    // The start's body-motion hold shows as a band at the left edge.
    QCOMPARE(img.pixelColor(plot.left() + 2, plot.top() + plot.height() / 2), OverviewStyle::HoldBand());
}

void SessionExportTest::commandLineCsv()
{
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("session.kvd"));
    QVERIFY(writeBytes(kvd, HandMadeSession()));
    const QString csv = dir.filePath(QStringLiteral("chosen name.csv"));
    const Run r = RunProgram({QStringLiteral("--export-csv"), kvd, csv});
    QCOMPARE(r.status, kExportTruncated);
    QCOMPARE(readAll(csv), ExpectedCsv());
    QVERIFY(readAll(dir.filePath(QStringLiteral("chosen name-details.csv"))).contains("\r\nreadings,48\r\n"));
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(r.err.contains(QStringLiteral("5 byte(s)")), qPrintable(r.err));

    // A whole file exports with status 0; the other form on request.
    const QByteArray whole = HandMadeSession().chopped(5);
    QVERIFY(writeBytes(kvd, whole));
    const Run ok = RunProgram({QStringLiteral("--export-csv"), kvd, QStringLiteral("--csv-semicolon")});
    QCOMPARE(ok.status, kExportOk);
    QVERIFY2(ok.err.isEmpty(), qPrintable(ok.err));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("session.csv"))), ExpectedCsv(CsvFormat::Semicolon()));
    QVERIFY(readAll(dir.filePath(QStringLiteral("session-details.csv"))).contains("\r\nduration_s;8,000\r\n"));
}

void SessionExportTest::commandLineEdfAndSummary()
{
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("session.kvd"));
    QVERIFY(writeBytes(kvd, HandMadeSession().chopped(5)));
    const Run edf = RunProgram({QStringLiteral("--export-edf"), kvd});
    QCOMPARE(edf.status, kExportOk);
    QVERIFY2(edf.err.isEmpty(), qPrintable(edf.err));
    QVERIFY2(edf.out.startsWith(QStringLiteral("Wrote 8 s of the dial at 50 samples a second and 8 annotations to ")),
             qPrintable(edf.out));
    QVERIFY(readAll(dir.filePath(QStringLiteral("session.edf"))).startsWith("0       X X X X"));

    // The summary: one JSON object on one line, nothing else.
    const Run sum = RunProgram({QStringLiteral("--summary"), kvd});
    QCOMPARE(sum.status, kExportOk);
    QVERIFY2(sum.err.isEmpty(), qPrintable(sum.err));
    QCOMPARE(sum.out.count(QLatin1Char('\n')), 1);
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(sum.out.toUtf8(), &parse);
    QCOMPARE(parse.error, QJsonParseError::NoError);
    QVERIFY(doc.isObject());
    QCOMPARE(doc.object().value(QStringLiteral("readings")).toInt(), 48);
    QCOMPARE(doc.object().value(QStringLiteral("session")).toString(), QStringLiteral("session.kvd"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"session.edf", "session.kvd"}));
}

// The summary of a table of sessions, as --summary prints it.
void SessionExportTest::summaryOfSessions_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("json");
    const QByteArray nothing = ",\"bd_falls\":0,\"bd_count\":0.0";
    // Nothing to sum up: refused.
    QTest::newRow("no readings") << QByteArray() << kExportFailed << QByteArray();
    // Record 4's stamp with bit 24 flipped (4.6 hours on): the records end before it.
    QTest::newRow("one stamp flipped")
        << dataFileBytes({{30000, 20}, {30000, 40}, {30000, 60 | (1 << 24)}, {30000, 80}}) << kExportTruncated
        << QByteArray("{\"session\":\"s.kvd\",\"duration_s\":0.060,\"readings\":2,\"dial_min\":3.42,"
                      "\"dial_max\":3.42,\"dial_mean\":3.417,\"bd_falls\":0,\"bd_count\":0.0,"
                      "\"body_motion_holds\":1,\"body_motion_hold_s\":0.040,\"link_losses\":0,"
                      "\"link_loss_s\":0.000,\"gaps\":0,\"gap_s\":0.000,\"markers\":0,\"left_over_bytes\":0,"
                      "\"records_left_out\":2}");
    // Five readings of 0 from 1 s on: the link lost from the first to the end of the last
    // one's period; before it, a second without readings (a gap from the sound's start).
    QTest::newRow("link lost throughout")
        << dataFileBytes({{0, 1000}, {0, 1020}, {0, 1040}, {0, 1060}, {0, 1080}}) << kExportOk
        << QByteArray("{\"session\":\"s.kvd\",\"duration_s\":1.100,\"readings\":5,"
                      "\"dial_min\":null,\"dial_max\":null,\"dial_mean\":null")
            + nothing
            + ",\"body_motion_holds\":0,\"body_motion_hold_s\":0.000,\"link_losses\":1,\"link_loss_s\":0.100,"
              "\"gaps\":1,\"gap_s\":1.000,\"markers\":0,\"left_over_bytes\":0,\"records_left_out\":0}";
    QTest::newRow("hand-made session, cut off")
        << HandMadeSession() << kExportTruncated
        << QByteArray("{\"session\":\"s.kvd\",\"duration_s\":8.000,\"readings\":48,\"dial_min\":3.30,"
                      "\"dial_max\":3.44,\"dial_mean\":3.356,\"bd_falls\":1,\"bd_count\":0.1,"
                      "\"body_motion_holds\":4,\"body_motion_hold_s\":3.150,\"link_losses\":1,"
                      "\"link_loss_s\":0.150,\"gaps\":2,\"gap_s\":1.160,\"markers\":0,\"left_over_bytes\":5,\"records_left_out\":0}");
    // A steady reading but for three slow falls of 1500 counts (25 a reading, too little
    // for body motion): each is counted once 1152 counts are passed at a checkpoint, 5
    // steps at the tenth checkpoint of its run; 15 steps show as 15 / 40 = 0.375 -> 0.4.
    // The mean: 11427750 counts / 300.
    // The only hold is the fresh start's (0.02 s to 0.56 s).
    std::vector<std::pair<int32_t, int32_t>> falls;
    int level = 40000;
    for (int i = 0; i < 300; ++i) {
        if ((i >= 50 && i < 110) || (i >= 150 && i < 210) || (i >= 230 && i < 290))
            level -= 25;
        falls.emplace_back(level, 20 * (i + 1));
    }
    QTest::newRow("three slow falls")
        << dataFileBytes(falls) << kExportOk
        << QByteArray("{\"session\":\"s.kvd\",\"duration_s\":6.020,\"readings\":300,\"dial_min\":3.95,"
                      "\"dial_max\":4.39,\"dial_mean\":4.208,\"bd_falls\":3,\"bd_count\":0.4,"
                      "\"body_motion_holds\":1,\"body_motion_hold_s\":0.540,\"link_losses\":0,"
                      "\"link_loss_s\":0.000,\"gaps\":0,\"gap_s\":0.000,\"markers\":0,\"left_over_bytes\":0,\"records_left_out\":0}");
}

void SessionExportTest::summaryOfSessions()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QByteArray, json);
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("s.kvd"));
    QVERIFY(writeBytes(kvd, bytes));
    Captured c;
    QCOMPARE(RunSummary(kvd, c.outStream, c.errStream), status);
    QCOMPARE(c.out.toUtf8(), json.isEmpty() ? QByteArray() : json + '\n');
    QCOMPARE(c.err.isEmpty(), status == kExportOk && !bytes.isEmpty());
}

// The overview's line of figures: the length in seconds under a minute, else as
// [h:]mm:ss; counts in words; the dial figures only where there are readings.
void SessionExportTest::summaryLine_data()
{
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<int>("losses");
    QTest::addColumn<QString>("line");
    const QString dot = QStringLiteral("  \u00b7  ");
    QTest::newRow("half a minute") << qint64(30020) << 0
                                   << QStringList{"30.0 s", "2 readings", "dial 3.42 to 3.44, mean 3.43",
                                                  "BD COUNT 0.1 (1 fall)", "1 body-motion hold (0.5 s)",
                                                  "0 link losses", "0 markers"}.join(dot);
    QTest::newRow("a minute and five") << qint64(65000) << 2
                                       << QStringList{"01:05", "2 readings", "dial 3.42 to 3.44, mean 3.43",
                                                      "BD COUNT 0.1 (1 fall)", "1 body-motion hold (0.5 s)",
                                                      "2 link losses (1.3 s)", "0 markers"}.join(dot);
    QTest::newRow("eight hours") << qint64(28800000) << 0
                                 << QStringList{"8:00:00", "2 readings", "dial 3.42 to 3.44, mean 3.43",
                                                "BD COUNT 0.1 (1 fall)", "1 body-motion hold (0.5 s)",
                                                "0 link losses", "0 markers"}.join(dot);
}

void SessionExportTest::summaryLine()
{
    QFETCH(qint64, durationMs);
    QFETCH(int, losses);
    QFETCH(QString, line);
    SessionSummary s;
    s.durationMs = durationMs;
    s.readings = 2;
    s.dialReadings = 2;
    s.readingMin = 30000;
    s.readingMax = 30200;
    s.readingMean = 30100;
    s.bdFalls = 1;
    s.bdCount = 5;
    s.holds = 1;
    s.holdMs = 540;
    s.linkLosses = losses;
    s.linkLossMs = losses * 650;
    QCOMPARE(SummaryText(s), line);
    // With the live counter's counting off it counts nothing: the line says so and
    // gives no count, and the picture's title likewise.
    QString off = line;
    off.replace(QStringLiteral("BD COUNT 0.1 (1 fall)"), QStringLiteral("BD COUNT off"));
    QVERIFY(off != line);
    QCOMPARE(SummaryText(s, false), off);
    const SessionSeries series = kvtest::series({{30000, 20}, {30000, 40}});
    QVERIFY(SessionTitle(QStringLiteral("s"), series, false).endsWith(QStringLiteral("BD COUNT off")));
    QVERIFY(SessionTitle(QStringLiteral("s"), series, true).endsWith(QStringLiteral("BD falls on playback 0.0")));
}

void SessionExportTest::commandLinePng()
{
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("session.kvd"));
    QVERIFY(writeBytes(kvd, HandMadeSession().chopped(5)));
    const Run r = RunProgram({QStringLiteral("--export-png"), kvd});
    QCOMPARE(r.status, kExportOk);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QImage img;
    QVERIFY(img.load(dir.filePath(QStringLiteral("session.png"))));
    QCOMPARE(img.size(), kExportPictureSize);
    int trace = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            trace += img.pixelColor(x, y) == OverviewStyle::Trace();
    QVERIFY2(trace > 500, qPrintable(QString::number(trace)));
}

void SessionExportTest::commandLineErrors_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("status");
    QTest::newRow("csv of a missing file") << "--export-csv" << "nothing.kvd" << "no such file" << kExportFailed;
    QTest::newRow("png of a missing file") << "--export-png" << "nothing.kvd" << "no such file" << kExportFailed;
    QTest::newRow("edf of a missing file") << "--export-edf" << "nothing.kvd" << "no such file" << kExportFailed;
    QTest::newRow("summary of a missing file") << "--summary" << "nothing.kvd" << "no such file" << kExportFailed;
    // A sound file given where its data file is wanted: refused, whatever the export.
    for (const char* option : {"--export-csv", "--export-png", "--export-edf", "--summary"})
        QTest::newRow(qPrintable(QStringLiteral("%1 of a sound file").arg(QLatin1String(option))))
            << option << "Session 1.wav" << "a sound file, not a data file" << kExportFailed;
    // A missing value is a mistake in the command line: status 2, as for every option.
    QTest::newRow("csv without a file") << "--export-csv" << "" << "Missing value after '--export-csv'" << 2;
}

void SessionExportTest::commandLineErrors()
{
    QFETCH(QString, option);
    QFETCH(QString, file);
    QFETCH(QString, error);
    QFETCH(int, status);
    QTemporaryDir dir;
    QStringList args{option};
    if (!file.isEmpty())
        args << dir.filePath(file);
    QStringList files;
    if (file.endsWith(QLatin1String(".wav"))) {
        QVERIFY(writeBytes(dir.filePath(file), QByteArray("RIFF\x24\x08\x00\x00WAVE", 12) + QByteArray(100, '\x7f')));
        files << file;
    }
    const Run r = RunProgram(args);
    QCOMPARE(r.status, status);
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(r.err.contains(error), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), files);
}

// Every export given a FIFO writes into it the bytes it writes to a file; given a
// device it writes into it (/dev/null takes them, a full device refuses them with a
// non-zero status) and the device stays a device. The summary's output is standard
// output. The devices are made in the test's own folder (where the test may make device
// nodes), so a fault cannot replace the machine's /dev/null or /dev/full.
void SessionExportTest::everyExportIntoAFifoOrADevice_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("target");  // "fifo", "null" or "full"
    for (const char* option : {"--export-csv", "--export-edf", "--export-png", "--export-labels", "--summary"})
        for (const char* target : {"fifo", "null", "full"})
            QTest::addRow("%s into %s", option, target) << option << target;
}

void SessionExportTest::everyExportIntoAFifoOrADevice()
{
    QFETCH(QString, option);
    QFETCH(QString, target);
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("s.kvd"));
    QVERIFY(writeBytes(kvd, HandMadeSession().chopped(5)));
    QString why;
    QVERIFY(WriteMarkersFile(MarkersFileFor(kvd), HandMadeExtras(), why));
    const bool summary = option == QStringLiteral("--summary");

    // What the export writes to a file, to compare with.
    const QString file = dir.filePath(QStringLiteral("file.out"));
    const Run plain = RunProgram(summary ? QStringList{option, kvd} : QStringList{option, kvd, file});
    QCOMPARE(plain.status, 0);
    const QByteArray wanted = summary ? plain.out.toUtf8() : readAll(file);
    QVERIFY(!wanted.isEmpty());

    QString path;
    if (target == QStringLiteral("fifo")) {
        path = dir.filePath(QStringLiteral("pipe"));
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else {
        // The null device (1, 3) or the full one (1, 7).
        path = dir.filePath(target);
        const dev_t device = makedev(1, target == QStringLiteral("null") ? 3 : 7);
        if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, device) != 0)
            QSKIP("device nodes cannot be made here (not root)");
    }
    // A reader on the FIFO, as a shell pipe would have.
    QProcess reader;
    const QString got = dir.filePath(QStringLiteral("got"));
    if (target == QStringLiteral("fifo")) {
        reader.setStandardOutputFile(got);
        reader.start(QStringLiteral("cat"), {path});
        QVERIFY(reader.waitForStarted());
    }
    QProcess p;
    p.setProcessEnvironment(Headless());
    if (summary)
        p.setStandardOutputFile(path);
    p.start(qEnvironmentVariable("KV_BIN_DIR") + QStringLiteral("/Kelvane3"),
            summary ? QStringList{option, kvd} : QStringList{option, kvd, path});
    QVERIFY(p.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    if (target == QStringLiteral("fifo")) {
        QVERIFY(reader.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(readAll(got), wanted);
    } else if (target == QStringLiteral("null")) {
        QCOMPARE(p.exitCode(), 0);
    } else {
        QCOMPARE(p.exitCode(), int(kExportFailed));
        QVERIFY2(err.contains(QStringLiteral("No space left on device")) || err.contains(QStringLiteral("cannot be written")), qPrintable(err));
    }
    // Still what it was, and nothing written beside it.
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    QVERIFY(target == QStringLiteral("fifo") ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode));
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-details.csv")));
}

QTEST_MAIN(SessionExportTest)
#include "session_export_test.moc"
