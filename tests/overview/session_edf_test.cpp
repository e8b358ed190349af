// The EDF+ export read back through EDFlib: the hand-made session's signal (count, rate,
// every sample against the reading that stood at its time), its header (start, the
// anonymous fields) and every annotation (markers, BD fall, holds, link loss, gap, the
// end); a session with more annotations than data records; the texts of notes.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <cmath>
#include <edflib.h>

#include "hand_made_session.h"
#include "overview/SessionEdf.h"
#include "overview/SessionExport.h"
#include "overview/SessionScan.h"
#include "overview_test_util.h"

using namespace kv;
using namespace kvtest;

namespace {

struct Annotation {
    int64_t onsetMs;
    int64_t durationMs;  // -1: none
    QString text;
};

// An EDF+ file read back through EDFlib.
struct EdfFile {
    edf_hdr_struct hdr{};
    bool open = false;
    explicit EdfFile(const QString& path)
    {
        open = edfopen_file_readonly(QFile::encodeName(path).constData(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS) == 0;
    }
    ~EdfFile()
    {
        if (open)
            edfclose_file(hdr.handle);
    }
    std::vector<double> samples() const
    {
        std::vector<double> v(static_cast<size_t>(hdr.signalparam[0].smp_in_file));
        const int n = edfread_physical_samples(hdr.handle, 0, int(v.size()), v.data());
        v.resize(n < 0 ? 0 : size_t(n));
        return v;
    }
    std::vector<Annotation> annotations() const
    {
        std::vector<Annotation> a;
        for (long long i = 0; i < hdr.annotations_in_file; ++i) {
            edf_annotation_struct e{};
            if (edf_get_annotation(hdr.handle, int(i), &e) == 0)
                a.push_back({e.onset / 10000, e.duration_l < 0 ? -1 : e.duration_l / 10000,
                             QString::fromUtf8(e.annotation)});
        }
        return a;
    }
};

struct Captured {
    QString out;
    QString err;
    QTextStream outStream{&out};
    QTextStream errStream{&err};
};

// The dial value the signal must hold at `ms`: the reading that stood then (the last
// one stamped at or before it, for one period before a gap of 200 ms or more), else the
// value of reading 0 (no reading).
double ExpectedAt(const std::vector<std::pair<int32_t, int32_t>>& recs, int64_t ms)
{
    int standing = -1;
    int64_t latest = 0;
    for (size_t i = 0; i < recs.size(); ++i)
        if (recs[i].second <= ms) {
            standing = int(i);
            latest = std::max<int64_t>(latest, recs[i].second);
        }
    if (standing < 0)
        return DialOf(0);
    int64_t next = -1;
    for (const auto& r : recs)
        if (r.second > latest && (next < 0 || r.second < next))
            next = r.second;
    const bool gapAfter = next < 0 || next - latest >= 200;
    if (ms >= latest + 20 && gapAfter)
        return DialOf(0);
    return DialOf(recs[size_t(standing)].first);
}

}  // namespace

class SessionEdfTest : public QObject {
    Q_OBJECT
private slots:
    void handMadeSession_data();
    void handMadeSession();
    void moreAnnotationsThanDataRecords_data();
    void moreAnnotationsThanDataRecords();
    void sessionWithoutReadings();
    void unwritableOutput();
    void annotationTexts_data();
    void annotationTexts();
};

void SessionEdfTest::handMadeSession_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("endMs");  // the session's end; the file runs to the next whole second
    QTest::newRow("ends on a whole second") << 48 << 8000;
    QTest::newRow("ends within a second") << 47 << 7820;
}

void SessionEdfTest::handMadeSession()
{
    QFETCH(int, records);
    QFETCH(int, endMs);
    const auto recs = HandMadeRecords(records);
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("session.kvd"));
    const QString edf = dir.filePath(QStringLiteral("Sitzung \u00fc.edf"));
    QVERIFY(writeBytes(kvd, dataFileBytes(recs)));
    Captured c;
    QCOMPARE(RunExportEdf(kvd, edf, c.outStream, c.errStream, HandMadeExtras()), kExportOk);
    QVERIFY2(c.err.isEmpty(), qPrintable(c.err));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary left

    EdfFile f(edf);
    QVERIFY(f.open);
    QCOMPARE(f.hdr.filetype, EDFLIB_FILETYPE_EDFPLUS);
    QCOMPARE(f.hdr.edfsignals, 1);
    const edf_param_struct& sig = f.hdr.signalparam[0];
    QCOMPARE(QByteArray(sig.label).trimmed(), QByteArray("Dial"));
    QCOMPARE(QByteArray(sig.physdimension).trimmed(), QByteArray("dial"));
    QCOMPARE(f.hdr.datarecord_duration, EDFLIB_TIME_DIMENSION);
    QCOMPARE(sig.smp_in_datarecord, 50);  // 50 samples a second
    const int wholeSeconds = (endMs + 999) / 1000;
    QCOMPARE(sig.smp_in_file, (long long)wholeSeconds * 50);
    QCOMPARE(f.hdr.file_duration, wholeSeconds * EDFLIB_TIME_DIMENSION);
    // Every reading from 0 to 65535 within the range: nothing is clipped, and one digital
    // step is one count.
    const double step = 1.0 / 10240;
    QCOMPARE(sig.dig_min, -32768);
    QCOMPARE(sig.dig_max, 32767);
    QVERIFY(std::abs(sig.phys_min - DialOf(0)) < step);
    QVERIFY(std::abs(sig.phys_max - DialOf(65535)) < step);
    QVERIFY(std::abs((sig.phys_max - sig.phys_min) / (sig.dig_max - sig.dig_min) - step) < step * 1e-4);

    // The start is the recording's; patient and recording fields are anonymous.
    QCOMPARE(f.hdr.startdate_year, 2024);
    QCOMPARE(f.hdr.startdate_month, 5);
    QCOMPARE(f.hdr.startdate_day, 1);
    QCOMPARE(f.hdr.starttime_hour, 10);
    QCOMPARE(f.hdr.starttime_minute, 15);
    QCOMPARE(f.hdr.starttime_second, 3);
    QCOMPARE(f.hdr.starttime_subsecond, 2500000LL);  // 0.25 s in units of 100 ns
    const QByteArray head = readAll(edf).left(256);
    QCOMPARE(head.mid(8, 80).trimmed(), QByteArray("X X X X"));
    QCOMPARE(head.mid(88, 80).trimmed(), QByteArray("Startdate 01-MAY-2024 X X X"));

    // Every sample within a digital step of the reading that stood at its time.
    const std::vector<double> samples = f.samples();
    QCOMPARE(static_cast<long long>(samples.size()), sig.smp_in_file);
    for (size_t k = 0; k < samples.size(); ++k) {
        const double want = ExpectedAt(recs, int64_t(k) * 20);
        QVERIFY2(std::abs(samples[k] - want) <= step,
                 qPrintable(QStringLiteral("sample %1: %2, not %3").arg(k).arg(samples[k]).arg(want)));
    }

    // Every annotation, onset within a sample (20 ms), duration and text.
    std::vector<Annotation> want = {
        {10, -1, QStringLiteral("start")},
        {150, 750, QStringLiteral("Body-motion hold")},  // records 1-5, until record 6
        {1000, -1, QStringLiteral("Atem angehalten; \"tief\", \u00fc")},
        {1020, -1, QStringLiteral("second")},
        {1950, 750, QStringLiteral("Body-motion hold")},
        {3000, -1, QStringLiteral("=SUM(A1)")},
        {3300, 750, QStringLiteral("Body-motion hold")},
        {4650, -1, QStringLiteral("BD fall (BD COUNT 0.1)")},
        {4950, 900, QStringLiteral("Body-motion hold")},
        {4950, 150, QStringLiteral("Link lost")},
        {6020, 280, QStringLiteral("No readings")},  // 42 is stamped 300 ms after 40
        {6620, 880, QStringLiteral("No readings")},
        {99999, -1, QStringLiteral("after the end")},
    };
    if (endMs % 1000 != 0)
        want.push_back({endMs, -1, QStringLiteral("Recording ends")});
    std::vector<Annotation> got = f.annotations();
    QCOMPARE(got.size(), want.size());
    for (const Annotation& w : want) {
        const auto match = std::find_if(got.begin(), got.end(), [&](const Annotation& g) {
            return g.text == w.text && std::abs(g.onsetMs - w.onsetMs) <= 20 && g.durationMs == w.durationMs;
        });
        QVERIFY2(match != got.end(), qPrintable(QStringLiteral("%1 at %2 ms").arg(w.text).arg(w.onsetMs)));
        got.erase(match);
    }
}

// Each data record holds one annotation per annotation signal, and a file has up to 64
// such signals: a short session with many markers gets the signals it needs, and what
// still does not fit is said.
void SessionEdfTest::moreAnnotationsThanDataRecords_data()
{
    QTest::addColumn<int>("markers");
    QTest::newRow("60 in a one-second file") << 60;
    QTest::newRow("62 in a one-second file") << 62;
    QTest::newRow("150 in a one-second file") << 150;
}

void SessionEdfTest::moreAnnotationsThanDataRecords()
{
    QFETCH(int, markers);
    const int kept = 64;  // one data record, 64 annotation signals
    std::vector<std::pair<int32_t, int32_t>> recs;
    for (int t = 20; t < 980; t += 20)
        recs.emplace_back(31000, t);  // steady from the start, but for the fresh start's hold
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("s.kvd"));
    QVERIFY(writeBytes(kvd, dataFileBytes(recs)));
    SessionExtras extras;
    for (int i = 0; i < markers; ++i)
        extras.markers.push_back({i * 6, QStringLiteral("m%1").arg(i)});
    Captured c;
    QCOMPARE(RunExportEdf(kvd, QString(), c.outStream, c.errStream, extras), kExportOk);
    EdfFile f(dir.filePath(QStringLiteral("s.edf")));
    QVERIFY(f.open);
    QCOMPARE(f.hdr.datarecords_in_file, 1LL);
    const int others = 2;  // the fresh start's hold and "Recording ends"
    QCOMPARE(f.hdr.annotations_in_file, (long long)std::min(markers + others, kept));
    if (markers + others > kept)
        QCOMPARE(c.err, QStringLiteral("%1: %2 annotation(s) did not fit and were left out\n")
                            .arg(dir.filePath(QStringLiteral("s.edf")))
                            .arg(markers + others - kept));
    else
        QVERIFY2(c.err.isEmpty(), qPrintable(c.err));
    // What is kept is read back as written (the earliest first).
    for (const Annotation& a : f.annotations())
        if (a.text.startsWith(QLatin1Char('m')))
            QCOMPARE(a.onsetMs, a.text.mid(1).toLongLong() * 6);
}

void SessionEdfTest::sessionWithoutReadings()
{
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("empty.kvd"));
    QVERIFY(writeBytes(kvd, QByteArray()));
    Captured c;
    QCOMPARE(RunExportEdf(kvd, QString(), c.outStream, c.errStream), kExportOk);
    QCOMPARE(c.err, QStringLiteral("empty.kvd holds no readings\n"));
    EdfFile f(dir.filePath(QStringLiteral("empty.edf")));
    QVERIFY(f.open);
    QCOMPARE(f.hdr.signalparam[0].smp_in_file, 50LL);  // one data record, no reading in it
    for (const double v : f.samples())
        QVERIFY(std::abs(v - DialOf(0)) < 1.0 / 10240);
    const std::vector<Annotation> a = f.annotations();
    QCOMPARE(a.size(), size_t(1));
    QCOMPARE(a[0].text, QStringLiteral("Recording ends"));
    QCOMPARE(a[0].onsetMs, 0);
}

void SessionEdfTest::unwritableOutput()
{
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("s.kvd"));
    QVERIFY(writeBytes(kvd, dataFileBytes({{30000, 20}, {30010, 40}})));
    const QString out = dir.filePath(QStringLiteral("no folder/s.edf"));
    Captured c;
    QCOMPARE(RunExportEdf(kvd, out, c.outStream, c.errStream), kExportFailed);
    QVERIFY2(c.err.startsWith(out + QStringLiteral(": cannot be written")), qPrintable(c.err));
    QCOMPARE(c.err.count(QLatin1Char('\n')), 1);
    QVERIFY(c.out.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("s.kvd")});
}

void SessionEdfTest::annotationTexts_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QByteArray>("text");
    const QString a37(37, QLatin1Char('a'));
    const QString a39(39, QLatin1Char('a'));
    QTest::newRow("plain") << QStringLiteral("Pfeife") << QByteArray("Pfeife");
    QTest::newRow("umlaut") << QStringLiteral("\u00fcber") << QByteArray("\xc3\xbc" "ber");
    QTest::newRow("control characters") << QStringLiteral("a\tb\nc\x14") << QByteArray("a b c");
    QTest::newRow("long") << QString(50, QLatin1Char('x')) << QByteArray(40, 'x');
    // A character that would not fit whole is left out, never cut in two.
    QTest::newRow("two bytes at the limit") << a39 + QStringLiteral("\u00fc") << a39.toUtf8();
    QTest::newRow("four bytes at the limit") << a37 + QStringLiteral("\U0001F600") << a37.toUtf8();
    QTest::newRow("empty") << QString() << QByteArray("Marker");
    QTest::newRow("spaces") << QStringLiteral("   ") << QByteArray("Marker");
}

void SessionEdfTest::annotationTexts()
{
    QFETCH(QString, note);
    QFETCH(QByteArray, text);
    QCOMPARE(EdfAnnotationText(note), text);
}

QTEST_MAIN(SessionEdfTest)
#include "session_edf_test.moc"
