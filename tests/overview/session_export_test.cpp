// Session export: the CSV of a hand-made data file byte for byte (in a German locale
// too), the notices about cut-off and empty files, the picture, and both exports run
// from the command line with no screen.

#include <QDir>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <clocale>

#include "overview/OverviewPainter.h"
#include "overview/SessionCsv.h"
#include "overview/SessionExport.h"
#include "overview_test_util.h"

using namespace kv;
using namespace kvtest;

namespace {

// The expected export of the hand-made session, one line per record. The session is
// built from these very lines (record number, stamp, reading), so each line is both a
// record of the table and what the export must make of it:
// - records 2-6: the meter's fresh start (history 0, 0) catches body motion: held;
// - 14: a jump of 200 counts: held until more than 0.5 s after the last detection (18);
// - 23: a fall of 1400 counts; held at first, so the checkpoint at 22 saw none and the
//   one at 32 (ten processed readings later, no hold) counts 1400/256 = 5 steps;
// - 34: the link lost (reading 0), held with the two after it (second difference);
// - 42: a stamp 100 ms behind the one before: the feeder skips it, so the checkpoint
//   after 41 falls on 43;
// and the file ends in 5 bytes of a cut-off record.
const char* const kExpectedLines[] = {
    "2,150,00:00.150,30000,3.42,1,0,0\r\n",
    "3,300,00:00.300,30000,3.42,1,0,0\r\n",
    "4,450,00:00.450,30000,3.42,1,0,0\r\n",
    "5,600,00:00.600,30000,3.42,1,0,0\r\n",
    "6,750,00:00.750,30000,3.42,1,0,0\r\n",
    "7,900,00:00.900,30000,3.42,0,0,0\r\n",
    "8,1050,00:01.050,30000,3.42,0,0,0\r\n",
    "9,1200,00:01.200,30000,3.42,0,0,0\r\n",
    "10,1350,00:01.350,30000,3.42,0,0,0\r\n",
    "11,1500,00:01.500,30000,3.42,0,0,0\r\n",
    "12,1650,00:01.650,30000,3.42,0,0,0\r\n",
    "13,1800,00:01.800,30000,3.42,0,0,0\r\n",
    "14,1950,00:01.950,30200,3.44,1,0,0\r\n",
    "15,2100,00:02.100,30200,3.44,1,0,0\r\n",
    "16,2250,00:02.250,30200,3.44,1,0,0\r\n",
    "17,2400,00:02.400,30200,3.44,1,0,0\r\n",
    "18,2550,00:02.550,30200,3.44,1,0,0\r\n",
    "19,2700,00:02.700,30200,3.44,0,0,0\r\n",
    "20,2850,00:02.850,30200,3.44,0,0,0\r\n",
    "21,3000,00:03.000,30200,3.44,0,0,0\r\n",
    "22,3150,00:03.150,30200,3.44,0,0,0\r\n",
    "23,3300,00:03.300,28800,3.30,1,0,0\r\n",
    "24,3450,00:03.450,28800,3.30,1,0,0\r\n",
    "25,3600,00:03.600,28800,3.30,1,0,0\r\n",
    "26,3750,00:03.750,28800,3.30,1,0,0\r\n",
    "27,3900,00:03.900,28800,3.30,1,0,0\r\n",
    "28,4050,00:04.050,28800,3.30,0,0,0\r\n",
    "29,4200,00:04.200,28800,3.30,0,0,0\r\n",
    "30,4350,00:04.350,28800,3.30,0,0,0\r\n",
    "31,4500,00:04.500,28800,3.30,0,0,0\r\n",
    "32,4650,00:04.650,28800,3.30,0,0,5\r\n",
    "33,4800,00:04.800,28800,3.30,0,0,0\r\n",
    "34,4950,00:04.950,0,0.49,1,1,0\r\n",
    "35,5100,00:05.100,28800,3.30,1,0,0\r\n",
    "36,5250,00:05.250,28800,3.30,1,0,0\r\n",
    "37,5400,00:05.400,28800,3.30,1,0,0\r\n",
    "38,5550,00:05.550,28800,3.30,1,0,0\r\n",
    "39,5700,00:05.700,28800,3.30,1,0,0\r\n",
    "40,5850,00:05.850,28800,3.30,0,0,0\r\n",
    "41,6000,00:06.000,28800,3.30,0,0,0\r\n",
    "42,5900,00:05.900,28800,3.30,0,0,0\r\n",
    "43,6300,00:06.300,28800,3.30,0,0,0\r\n",
    "44,6450,00:06.450,28800,3.30,0,0,0\r\n",
    "45,6600,00:06.600,28800,3.30,0,0,0\r\n",
};

QByteArray ExpectedCsv()
{
    QByteArray csv = "record,time_ms,time,reading,dial,held,link_loss,bd_steps\r\n";
    for (const char* l : kExpectedLines)
        csv += l;
    return csv;
}

// The data file the expected lines describe, with a cut-off tail.
QByteArray HandMadeSession()
{
    std::vector<std::pair<int32_t, int32_t>> recs;
    for (const char* l : kExpectedLines) {
        const QList<QByteArray> f = QByteArray(l).split(',');
        recs.emplace_back(f[3].toInt(), f[1].toInt());
    }
    return dataFileBytes(recs) + QByteArray("\x01\x02\x03\x04\x05", 5);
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
    void unreadableSessions_data();
    void unreadableSessions();
    void neverWritesTheSessionsOwnFiles();
    void timeAndDialTexts_data();
    void timeAndDialTexts();
    void pictureShowsTheTrace();
    void commandLineCsv();
    void commandLinePng();
    void commandLineErrors_data();
    void commandLineErrors();
};

void SessionExportTest::csvOfHandMadeSession_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << QStringLiteral("C");
    QTest::newRow("German") << QStringLiteral("de_DE");
}

void SessionExportTest::csvOfHandMadeSession()
{
    QFETCH(QString, locale);
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    // The C library too, where the machine has the locale.
    const QByteArray cName = locale == QLatin1String("C") ? QByteArray("C") : locale.toLatin1() + ".UTF-8";
    std::setlocale(LC_ALL, cName.constData());

    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("session.kvd"));
    QVERIFY(writeBytes(kvd, HandMadeSession()));
    Captured c;
    const int status = RunExportCsv(kvd, QString(), c.outStream, c.errStream);

    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(before);

    QCOMPARE(status, kExportTruncated);
    const QByteArray csv = readAll(dir.filePath(QStringLiteral("session.csv")));
    QCOMPARE(csv, ExpectedCsv());
    QCOMPARE(c.err, QStringLiteral("session.kvd ends in a cut-off record: 5 byte(s) at its end were left over\n"));
    QVERIFY2(c.out.startsWith(QStringLiteral("Wrote 44 records to ")), qPrintable(c.out));
}

void SessionExportTest::csvOfEmptySession()
{
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("empty.kvd"));
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    QVERIFY(writeBytes(kvd, QByteArray()));
    Captured c;
    QCOMPARE(RunExportCsv(kvd, csv, c.outStream, c.errStream), kExportOk);
    QCOMPARE(readAll(csv), QByteArray("record,time_ms,time,reading,dial,held,link_loss,bd_steps\r\n"));
    QCOMPARE(c.err, QStringLiteral("empty.kvd holds no readings\n"));
}

void SessionExportTest::unreadableSessions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing") << QStringLiteral("missing.kvd") << QStringLiteral("no such file");
    QTest::newRow("a folder") << QStringLiteral("folder.kvd") << QStringLiteral("not a data file");
}

void SessionExportTest::unreadableSessions()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.kvd")));
    const QString kvd = dir.filePath(name);
    Captured c;
    QCOMPARE(RunExportCsv(kvd, QString(), c.outStream, c.errStream), kExportFailed);
    QCOMPARE(c.err, kvd + QStringLiteral(": ") + error + QLatin1Char('\n'));
    QVERIFY(c.out.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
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
    QTest::addColumn<int>("reading");
    QTest::addColumn<QByteArray>("dial");
    QTest::newRow("zero") << 0 << QByteArray("00:00.000") << 0 << QByteArray("0.49");
    QTest::newRow("just under a minute") << 59999 << QByteArray("00:59.999") << 5245 << QByteArray("1.00");
    QTest::newRow("two hours") << 7200020 << QByteArray("120:00.020") << 65535 << QByteArray("6.89");
    QTest::newRow("negative stamp") << -1500 << QByteArray("-00:01.500") << -4995 << QByteArray("0.00");
    // (381 + 4995) * 5 / 512 is exactly 52.5 hundredths: it rounds away from zero.
    QTest::newRow("half rounds up") << 1 << QByteArray("00:00.001") << 381 << QByteArray("0.53");
    QTest::newRow("just below half") << 1 << QByteArray("00:00.001") << 380 << QByteArray("0.52");
}

void SessionExportTest::timeAndDialTexts()
{
    QFETCH(int, ms);
    QFETCH(QByteArray, time);
    QFETCH(int, reading);
    QFETCH(QByteArray, dial);
    QCOMPARE(CsvTimeText(ms), time);
    QCOMPARE(CsvDialText(reading), dial);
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
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(r.err.contains(QStringLiteral("5 byte(s)")), qPrintable(r.err));

    // A whole file exports with status 0.
    const QByteArray whole = HandMadeSession().chopped(5);
    QVERIFY(writeBytes(kvd, whole));
    const Run ok = RunProgram({QStringLiteral("--export-csv"), kvd});
    QCOMPARE(ok.status, kExportOk);
    QVERIFY2(ok.err.isEmpty(), qPrintable(ok.err));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("session.csv"))), ExpectedCsv());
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
    const Run r = RunProgram(args);
    QCOMPARE(r.status, status);
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(r.err.contains(error), qPrintable(r.err));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

QTEST_MAIN(SessionExportTest)
#include "session_export_test.moc"
