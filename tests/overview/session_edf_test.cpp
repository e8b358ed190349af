// The EDF+ export read back through EDFlib: the hand-made session's signal (count, rate,
// every sample against the reading that stood at its time), its header (start, the
// anonymous fields) and every annotation (markers, BD fall, holds, link loss, gap, the
// end); a gap held at the last reading and marked "BAD_"; a session with more
// annotations than seconds can hold; one implausible stamp; the texts of notes; the
// file's access rights.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <cmath>
#include <edflib.h>
#include <sys/stat.h>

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
// one stamped at or before it, across a gap too), the first reading before any came.
double ExpectedAt(const std::vector<std::pair<int32_t, int32_t>>& recs, int64_t ms)
{
    int standing = -1;
    for (size_t i = 0; i < recs.size(); ++i)
        if (recs[i].second <= ms)
            standing = int(i);
    return DialOf(recs[size_t(std::max(standing, 0))].first);
}

}  // namespace

class SessionEdfTest : public QObject {
    Q_OBJECT
private slots:
    void handMadeSession_data();
    void handMadeSession();
    void moreAnnotationsThanDataRecords_data();
    void moreAnnotationsThanDataRecords();
    void gapHoldsTheLastReading_data();
    void gapHoldsTheLastReading();
    void implausibleStampEndsTheSignal_data();
    void implausibleStampEndsTheSignal();
    void accessRightsOfANewFile_data();
    void accessRightsOfANewFile();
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
        {6020, 280, QStringLiteral("BAD_no readings")},  // 42 is stamped 300 ms after 40
        {6620, 880, QStringLiteral("BAD_no readings")},
        {99999, -1, QStringLiteral("after the end")},
    };
    if (endMs % 1000 != 0)
        want.push_back({endMs, 1000 - endMs % 1000, QStringLiteral("BAD_after the recording")});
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
// such signals: a short session with many markers gets the signals it needs, and where
// a second cannot hold them all, shorter data records; none is ever left out.
void SessionEdfTest::moreAnnotationsThanDataRecords_data()
{
    QTest::addColumn<int>("markers");
    QTest::addColumn<int>("recordMs");  // the data records' length that holds them
    QTest::newRow("60 in a one-second file") << 60 << 1000;
    QTest::newRow("62 in a one-second file") << 62 << 1000;
    QTest::newRow("63 in a one-second file") << 63 << 500;
    QTest::newRow("150 in a one-second file") << 150 << 200;
    QTest::newRow("1000 in a one-second file") << 1000 << 40;
    QTest::newRow("3000 in a one-second file") << 3000 << 20;
}

void SessionEdfTest::moreAnnotationsThanDataRecords()
{
    QFETCH(int, markers);
    QFETCH(int, recordMs);
    std::vector<std::pair<int32_t, int32_t>> recs;
    for (int t = 20; t < 980; t += 20)
        recs.emplace_back(31000, t);  // steady from the start, but for the fresh start's hold
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("s.kvd"));
    QVERIFY(writeBytes(kvd, dataFileBytes(recs)));
    SessionExtras extras;
    for (int i = 0; i < markers; ++i)
        extras.markers.push_back({i * 6 % 1000, QStringLiteral("m%1").arg(i)});
    Captured c;
    QCOMPARE(RunExportEdf(kvd, QString(), c.outStream, c.errStream, extras), kExportOk);
    QVERIFY2(c.err.isEmpty(), qPrintable(c.err));
    EdfFile f(dir.filePath(QStringLiteral("s.edf")));
    QVERIFY(f.open);
    QCOMPARE(f.hdr.datarecords_in_file, 1000LL / recordMs);
    QCOMPARE(f.hdr.datarecord_duration, recordMs * 10000LL);
    QCOMPARE(f.hdr.signalparam[0].smp_in_datarecord, recordMs / 20);
    QCOMPARE(f.hdr.file_duration, EDFLIB_TIME_DIMENSION);
    const int others = 2;  // the fresh start's hold and the tail after the recording
    QCOMPARE(f.hdr.annotations_in_file, (long long)(markers + others));
    // Every sample is still the reading's.
    for (const double v : f.samples())
        QVERIFY(std::abs(v - DialOf(31000)) <= 1.0 / 10240);
    // Every marker is read back as written.
    int seen = 0;
    for (const Annotation& a : f.annotations())
        if (a.text.startsWith(QLatin1Char('m'))) {
            QCOMPARE(a.onsetMs, a.text.mid(1).toLongLong() * 6 % 1000);
            ++seen;
        }
    QCOMPARE(seen, markers);
}

// A take whose readings stop for a while (a loaded machine, a stalled link): the signal
// holds the last reading across the stretch, never the value of a lost link, and the
// stretch is annotated "BAD_..." over its whole length, so the mean is the readings'.
void SessionEdfTest::gapHoldsTheLastReading_data()
{
    QTest::addColumn<int>("gapFromMs");  // the last reading before the gap
    QTest::addColumn<int>("gapToMs");    // the first reading after it
    QTest::newRow("a short gap") << 1000 << 1300;
    QTest::newRow("a gap over a data record's end") << 1500 << 4300;
    QTest::newRow("a gap at the start") << -1 << 2000;
}

void SessionEdfTest::gapHoldsTheLastReading()
{
    QFETCH(int, gapFromMs);
    QFETCH(int, gapToMs);
    // 5 s of readings rising and falling around 30000 (dial 3.42), a gap without any.
    std::vector<std::pair<int32_t, int32_t>> recs;
    for (int t = 0; t < 5000; t += 20)
        if (t <= gapFromMs || t >= gapToMs)
            recs.emplace_back(30000 + (t / 20 % 2 == 0 ? 10 : -10), t);
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("s.kvd"));
    QVERIFY(writeBytes(kvd, dataFileBytes(recs)));
    Captured c;
    QCOMPARE(RunExportEdf(kvd, QString(), c.outStream, c.errStream), kExportOk);
    EdfFile f(dir.filePath(QStringLiteral("s.edf")));
    QVERIFY(f.open);
    const std::vector<double> samples = f.samples();
    QCOMPARE(samples.size(), size_t(250));
    double sum = 0;
    for (size_t k = 0; k < samples.size(); ++k) {
        const double want = ExpectedAt(recs, int64_t(k) * 20);
        QVERIFY2(std::abs(samples[k] - want) <= 1.0 / 10240,
                 qPrintable(QStringLiteral("sample %1: %2, not %3").arg(k).arg(samples[k]).arg(want)));
        QVERIFY2(samples[k] > 3.0, qPrintable(QStringLiteral("sample %1 drops to %2").arg(k).arg(samples[k])));
        sum += samples[k];
    }
    QVERIFY(std::abs(sum / double(samples.size()) - DialOf(30000)) < 0.01);
    const int64_t from = gapFromMs < 0 ? 0 : gapFromMs + 20;
    int bad = 0;
    for (const Annotation& a : f.annotations()) {
        if (!a.text.startsWith(QStringLiteral("BAD_")))
            continue;
        ++bad;
        QCOMPARE(a.text, QStringLiteral("BAD_no readings"));
        QCOMPARE(a.onsetMs, from);
        QCOMPARE(a.durationMs, gapToMs - from);
    }
    QCOMPARE(bad, 1);
}

// One bit flipped in a stamp (or a stamp beyond the sound beside the data file) ends
// the signal at the record before it: the file stays as long as the good records, the
// export says what was left out and its status says the file was cut.
void SessionEdfTest::implausibleStampEndsTheSignal_data()
{
    QTest::addColumn<int>("bit");       // flipped in record 51's stamp; -1: none
    QTest::addColumn<int>("soundMs");   // the sound file beside it; 0: none
    QTest::addColumn<int>("seconds");   // the file's length
    QTest::addColumn<int>("status");
    QTest::newRow("no fault") << -1 << 0 << 4 << int(kExportOk);
    QTest::newRow("bit 24: 4.6 hours on") << 24 << 0 << 1 << int(kExportTruncated);
    QTest::newRow("bit 31: long before the start") << 31 << 0 << 1 << int(kExportTruncated);
    QTest::newRow("bit 21: within an hour, beyond the sound") << 21 << 4000 << 1 << int(kExportTruncated);
    QTest::newRow("bit 21 without a sound: kept") << 21 << 0 << 2099 << int(kExportOk);
}

void SessionEdfTest::implausibleStampEndsTheSignal()
{
    QFETCH(int, bit);
    QFETCH(int, soundMs);
    QFETCH(int, seconds);
    QFETCH(int, status);
    std::vector<std::pair<int32_t, int32_t>> recs;
    for (int t = 20; t < 4000; t += 20)
        recs.emplace_back(30000, t);
    if (bit >= 0)
        recs[49].second = int32_t(uint32_t(recs[49].second) ^ (1u << bit));  // record 51
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("s.kvd"));
    QVERIFY(writeBytes(kvd, dataFileBytes(recs)));
    if (soundMs > 0) {
        // A sound file of the template's format: 22050 Hz, 16 bits, one channel.
        const QByteArray pcm(int(22050LL * 2 * soundMs / 1000), '\0');
        QByteArray wav("RIFF");
        auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
        wav += le32(36 + pcm.size()) + "WAVEfmt " + le32(16) + QByteArray("\x01\x00\x01\x00", 4) + le32(22050)
            + le32(44100) + QByteArray("\x02\x00\x10\x00", 4) + "data" + le32(pcm.size()) + pcm;
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("s.wav")), wav));
    }
    Captured c;
    QCOMPARE(RunExportEdf(kvd, QString(), c.outStream, c.errStream), status);
    const QString edf = dir.filePath(QStringLiteral("s.edf"));
    QVERIFY(QFileInfo(edf).size() < 64 * 1024 + seconds * 1000LL);
    EdfFile f(edf);
    QVERIFY(f.open);
    QCOMPARE(f.hdr.datarecords_in_file, (long long)seconds);
    if (status == kExportTruncated)
        QVERIFY2(c.err.startsWith(QStringLiteral("s.kvd: record 51 is stamped ")) && c.err.contains(QStringLiteral("it and the 149 record(s) after it were left out")),
                 qPrintable(c.err));
}

// An EDF+ file gets the access rights of every other new file (0644 under the mask 022),
// and a file it replaces keeps its own.
void SessionEdfTest::accessRightsOfANewFile_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("earlier");  // rights of an earlier file of the name; -1: none
    QTest::addColumn<int>("rights");
    QTest::newRow("new, mask 022") << 022 << -1 << 0644;
    QTest::newRow("new, mask 077") << 077 << -1 << 0600;
    QTest::newRow("new, mask 002") << 002 << -1 << 0664;
    QTest::newRow("replaces a 0640 file") << 022 << 0640 << 0640;
}

void SessionEdfTest::accessRightsOfANewFile()
{
    QFETCH(int, mask);
    QFETCH(int, earlier);
    QFETCH(int, rights);
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("s.kvd"));
    const QString edf = dir.filePath(QStringLiteral("s.edf"));
    QVERIFY(writeBytes(kvd, dataFileBytes({{30000, 20}, {30010, 40}})));
    if (earlier >= 0) {
        QVERIFY(writeBytes(edf, "earlier"));
        QVERIFY(::chmod(QFile::encodeName(edf).constData(), mode_t(earlier)) == 0);
    }
    const mode_t before = ::umask(mode_t(mask));
    Captured c;
    const int status = RunExportEdf(kvd, QString(), c.outStream, c.errStream);
    ::umask(before);
    QCOMPARE(status, kExportOk);
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(edf).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), rights);
}

void SessionEdfTest::sessionWithoutReadings()
{
    // Nothing to export: refused, and nothing written.
    QTemporaryDir dir;
    for (const QByteArray& bytes : {QByteArray(), QByteArray(12, '\0')}) {
        const QString kvd = dir.filePath(QStringLiteral("empty.kvd"));
        QVERIFY(writeBytes(kvd, bytes));
        Captured c;
        QCOMPARE(RunExportEdf(kvd, QString(), c.outStream, c.errStream), kExportFailed);
        QVERIFY2(c.err.startsWith(kvd + QStringLiteral(": ")), qPrintable(c.err));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("empty.edf"))));
    }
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
    QTest::addColumn<bool>("cut");
    const QString a36(36, QLatin1Char('a'));
    const QString a37(37, QLatin1Char('a'));
    const QString a38(38, QLatin1Char('a'));
    const QString a39(39, QLatin1Char('a'));
    const QByteArray ellipsis("\xe2\x80\xa6");
    QTest::newRow("plain") << QStringLiteral("Pfeife") << QByteArray("Pfeife") << false;
    QTest::newRow("umlaut") << QStringLiteral("\u00fcber") << QByteArray("\xc3\xbc" "ber") << false;
    QTest::newRow("control characters") << QStringLiteral("a\tb\nc\x14") << QByteArray("a b c") << false;
    QTest::newRow("40 bytes: whole") << QString(40, QLatin1Char('x')) << QByteArray(40, 'x') << false;
    QTest::newRow("two bytes ending at 40: whole") << a38 + QStringLiteral("\u00fc") << (a38 + QStringLiteral("\u00fc")).toUtf8() << false;
    // A longer note ends in the ellipsis within the 40 bytes; a character that would not
    // fit whole before it is left out, never cut in two.
    QTest::newRow("long") << QString(50, QLatin1Char('x')) << QByteArray(37, 'x') + ellipsis << true;
    QTest::newRow("two bytes at the limit") << a39 + QStringLiteral("\u00fc") << a37.toUtf8() + ellipsis << true;
    QTest::newRow("four bytes at the limit") << a37 + QStringLiteral("\U0001F600") << a37.toUtf8() + ellipsis << true;
    QTest::newRow("three bytes across the cut") << a36 + QStringLiteral("\u20ac\u20ac") << a36.toUtf8() + ellipsis << true;
    QTest::newRow("space before the cut") << a36 + QStringLiteral(" bbbbbbbb") << a36.toUtf8() + ellipsis << true;
    QTest::newRow("empty") << QString() << QByteArray("Marker") << false;
    QTest::newRow("spaces") << QStringLiteral("   ") << QByteArray("Marker") << false;
}

void SessionEdfTest::annotationTexts()
{
    QFETCH(QString, note);
    QFETCH(QByteArray, text);
    QFETCH(bool, cut);
    bool wasCut = !cut;
    QCOMPARE(EdfAnnotationText(note, &wasCut), text);
    QCOMPARE(wasCut, cut);
    QVERIFY(text.size() <= kEdfMaxAnnotationBytes);
    QVERIFY(QString::fromUtf8(text).toUtf8() == text);  // whole characters only

    // Through the file: the note reads back as cut, and the export says how many were.
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("s.kvd"));
    QVERIFY(writeBytes(kvd, dataFileBytes({{30000, 20}, {30000, 40}})));
    SessionExtras extras;
    extras.markers = {{20, note}, {30, note}};
    Captured c;
    QCOMPARE(RunExportEdf(kvd, QString(), c.outStream, c.errStream, extras), kExportOk);
    QCOMPARE(c.err, cut ? QStringLiteral("%1: 2 note(s) longer than EDF+'s 40 bytes were cut (they end in \u2026)\n")
                              .arg(dir.filePath(QStringLiteral("s.edf")))
                        : QString());
    EdfFile f(dir.filePath(QStringLiteral("s.edf")));
    QVERIFY(f.open);
    int found = 0;
    for (const Annotation& a : f.annotations())
        found += a.text.toUtf8() == text ? 1 : 0;
    QCOMPARE(found, 2);
}

QTEST_MAIN(SessionEdfTest)
#include "session_edf_test.moc"
