// The figures of a span: a table of spans of the hand-made session (holds, a link loss,
// a stamp that goes back, two gaps, a BD fall) against figures worked out here straight
// from the session's table of records; the whole session's span against its summary;
// and the command line's span summary against the same figures.

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>

#include "hand_made_session.h"
#include "overview/SessionRecords.h"
#include "overview/SpanFigures.h"
#include "overview_test_util.h"

using namespace kv;
using namespace kvtest;

namespace {

// One record of the hand-made session as its table gives it: t is the stamp in ms, and held and
// loss are true only when their table field is exactly "1".
struct Row {
    int64_t t;
    int32_t reading;
    bool held;
    bool loss;
    int steps;  // BD fall counted here (40 to a dial unit)
};

// The session's records with what its table says the meter made of each.
std::vector<Row> TableRows()
{
    std::vector<Row> rows;
    for (const CsvLine& l : HandMadeLines()) {
        const QList<QByteArray> f = QByteArray(l.numbers).split(',');
        const QList<QByteArray> s = f[1].split('.');
        // The stamp field is split at its point, so "1.950" becomes 1 * 1000 + 950 = 1950 ms; the
        // BD field is scaled by 40 and rounded, so 0.5 gives 20 steps.
        rows.push_back(Row{s[0].toInt() * 1000 + s[1].toInt(), f[3].toInt(), f[5] == "1", f[6] == "1",
                           int(std::lround(f[7].toDouble() * 40))});
    }
    return rows;
}

// A half-open stretch of time [a, b) in ms.
struct Interval {
    int64_t a, b;
};

// The figures of [from, to) worked out from the rows alone: a reading stands from its
// stamp to the next stamp, or 20 ms when the next comes 200 ms or more after the latest
// one (or none does); a gap runs from there to the next reading.
SpanFigures Expected(int64_t from, int64_t to, const std::vector<SessionMarker>& markers)
{
    const std::vector<Row> rows = TableRows();
    SpanFigures f;
    f.fromMs = from;
    f.toMs = to;
    std::vector<int64_t> ends(rows.size());
    std::vector<Interval> gaps;
    // latest is the largest stamp seen so far, so a stamp that goes back never pulls a later end
    // earlier.
    int64_t latest = rows[0].t;
    // A first reading 200 ms or more after zero leaves a gap from the session's start.
    if (rows[0].t >= 200)
        gaps.push_back({0, rows[0].t});
    for (size_t i = 0; i < rows.size(); ++i) {
        const bool last = i + 1 == rows.size();
        // For the last row next is only a placeholder; it is never compared, because last already
        // takes the first branch.
        const int64_t next = last ? 0 : rows[i + 1].t;
        // Example: latest 1000 and next 1300 differ by 300, so this reading ends at 1020 and a gap
        // [1020, 1300) follows.
        if (last || next - latest >= 200) {
            ends[i] = latest + 20;
            if (!last)
                gaps.push_back({latest + 20, next});
        } else {
            // Example of a stamp going back: latest 1000 and next 990 give an end of 1000, not
            // 990, and latest stays 1000.
            ends[i] = std::max(latest, next);
        }
        if (!last)
            latest = std::max(latest, next);
    }
    // Runs of held rows and of lost rows.
    auto runs = [&](auto flag) {
        std::vector<Interval> out;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!flag(rows[i]))
                continue;
            // A flagged row right after another flagged row stretches the open run to its own end;
            // otherwise a new run starts at the row's stamp.
            if (i > 0 && flag(rows[i - 1]))
                out.back().b = ends[i];
            else
                out.push_back({rows[i].t, ends[i]});
        }
        return out;
    };
    // Each stretch that overlaps [from, to) counts once and adds only its overlapping ms. Example:
    // a hold [1900, 2100) in the span [1949, 1951) adds one hold of 2 ms, while one that only
    // touches an edge gives 0 and is not counted.
    auto clip = [&](const std::vector<Interval>& spans, int64_t& count, int64_t& ms) {
        for (const Interval& s : spans) {
            const int64_t part = std::min(s.b, to) - std::max(s.a, from);
            if (part > 0) {
                ++count;
                ms += part;
            }
        }
    };
    clip(runs([](const Row& r) { return r.held; }), f.holds, f.holdMs);
    clip(runs([](const Row& r) { return r.loss; }), f.linkLosses, f.linkLossMs);
    clip(gaps, f.gaps, f.gapMs);

    // Zero readings still count in readings but are left out of the dial figures, so a span with
    // no dial reading keeps SpanFigures' own defaults for min, max, mean and sd.
    std::vector<double> dial;
    for (const Row& r : rows) {
        // Readings belong to the span by stamp, half-open, so the "no time" row with from == to
        // counts none.
        if (r.t < from || r.t >= to)
            continue;
        ++f.readings;
        // Only a positive step count is a BD fall; bdChange sums the steps in fortieths of a dial
        // unit.
        if (r.steps > 0) {
            ++f.bdFalls;
            f.bdChange += float(r.steps);
        }
        if (r.reading != 0)
            dial.push_back(r.reading);
    }
    f.dialReadings = int64_t(dial.size());
    if (!dial.empty()) {
        f.readingMin = int32_t(*std::min_element(dial.begin(), dial.end()));
        f.readingMax = int32_t(*std::max_element(dial.begin(), dial.end()));
        double sum = 0;
        for (double d : dial)
            sum += d;
        f.readingMean = sum / double(dial.size());
        double sq = 0;
        for (double d : dial)
            sq += (d - f.readingMean) * (d - f.readingMean);
        // The population deviation, divided by n: readings 10 and 14 give mean 12, a squared sum
        // of 8 and an sd of 2.
        f.readingSd = std::sqrt(sq / double(dial.size()));
    }
    for (const SessionMarker& m : markers)
        f.markers += m.timeMs >= from && m.timeMs < to;
    return f;
}

// The figures as the code under test makes them, from the same bytes that wholeSpanIsTheSummary
// and the command-line test use.
SpanFigures Scanned(int64_t from, int64_t to, const std::vector<SessionMarker>& markers)
{
    const QByteArray bytes = HandMadeSession().chopped(5);
    ByteRecords records(bytes.constData(), bytes.size(), QStringLiteral("session.kvd"));
    SpanFigures f;
    QString error;
    // On failure only a warning is printed and f keeps its defaults, so the comparisons that
    // follow report the mismatch.
    if (!ScanSpan(records, from, to, markers, f, error))
        qWarning("%s", qPrintable(error));
    return f;
}

}  // namespace

class SpanFiguresTest : public QObject {
    Q_OBJECT
private slots:
    void spansOfTheHandMadeSession_data();
    void spansOfTheHandMadeSession();
    void wholeSpanIsTheSummary();
    void commandLineSpanSummary();
    void commandLineMistakes_data();
    void commandLineMistakes();
};

void SpanFiguresTest::spansOfTheHandMadeSession_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::newRow("whole session") << qint64(0) << qint64(8000);
    QTest::newRow("the start's hold and a marker") << qint64(0) << qint64(1000);
    QTest::newRow("cuts into the hold after the jump") << qint64(2000) << qint64(2500);
    QTest::newRow("the fall and its BD fall") << qint64(3200) << qint64(4700);
    QTest::newRow("the link loss alone") << qint64(4950) << qint64(5000);
    QTest::newRow("the stamp that goes back and the first gap") << qint64(5800) << qint64(6400);
    QTest::newRow("inside the second gap: no reading") << qint64(6700) << qint64(7400);
    QTest::newRow("across the second gap to the end") << qint64(6500) << qint64(8000);
    QTest::newRow("beyond the end") << qint64(8000) << qint64(9000);
    QTest::newRow("no time") << qint64(3000) << qint64(3000);
    // A 2 ms span, so any hold or gap reaching into it adds 2 ms at most.
    QTest::newRow("of a few ms") << qint64(1949) << qint64(1951);
}

void SpanFiguresTest::spansOfTheHandMadeSession()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    const std::vector<SessionMarker> markers = HandMadeExtras().markers;
    const SpanFigures want = Expected(from, to, markers);
    const SpanFigures got = Scanned(from, to, markers);
    QCOMPARE(got.fromMs, want.fromMs);
    QCOMPARE(got.toMs, want.toMs);
    QCOMPARE(got.readings, want.readings);
    QCOMPARE(got.dialReadings, want.dialReadings);
    QCOMPARE(got.readingMin, want.readingMin);
    QCOMPARE(got.readingMax, want.readingMax);
    // The mean and sd are compared within tolerances rather than exactly, the sd more loosely.
    QVERIFY2(std::abs(got.readingMean - want.readingMean) < 1e-6, qPrintable(QString::number(got.readingMean)));
    QVERIFY2(std::abs(got.readingSd - want.readingSd) < 1e-3, qPrintable(QString::number(got.readingSd)));
    QCOMPARE(got.bdFalls, want.bdFalls);
    QCOMPARE(got.bdChange, want.bdChange);
    QCOMPARE(got.holds, want.holds);
    QCOMPARE(got.holdMs, want.holdMs);
    QCOMPARE(got.linkLosses, want.linkLosses);
    QCOMPARE(got.linkLossMs, want.linkLossMs);
    QCOMPARE(got.gaps, want.gaps);
    QCOMPARE(got.gapMs, want.gapMs);
    QCOMPARE(got.markers, want.markers);
    // A span given backwards is the same span.
    const SpanFigures back = Scanned(to, from, markers);
    QCOMPARE(SpanJson(QStringLiteral("s"), back), SpanJson(QStringLiteral("s"), got));
}

// The span of the whole session says what the session's summary says.
void SpanFiguresTest::wholeSpanIsTheSummary()
{
    const QByteArray bytes = HandMadeSession().chopped(5);
    ByteRecords records(bytes.constData(), bytes.size(), QStringLiteral("session.kvd"));
    SessionScan scan;
    QString error;
    QVERIFY2(ScanSession(records, 0, scan, error), qPrintable(error));
    const SessionSummary& s = scan.summary;
    // These checks make sure the fixture has the holds, link losses, both gaps and the BD fall
    // that the table rows are built around.
    QCOMPARE(s.holds, 4);  // the fixture has what the table tests need
    QVERIFY(s.linkLosses > 0 && s.gaps == 2 && s.bdFalls == 1);
    // No markers are passed, so the summary's marker figures are not compared.
    const SpanFigures f = Scanned(0, s.durationMs, {});
    QCOMPARE(f.durationMs(), s.durationMs);
    QCOMPARE(f.readings, s.readings);
    QCOMPARE(f.dialReadings, s.dialReadings);
    QCOMPARE(f.readingMin, s.readingMin);
    QCOMPARE(f.readingMax, s.readingMax);
    // Unlike the table test, the mean must equal the summary's mean exactly.
    QCOMPARE(f.readingMean, s.readingMean);
    QCOMPARE(f.bdFalls, s.bdFalls);
    QCOMPARE(f.bdChange, s.bdCount);
    QCOMPARE(f.holds, s.holds);
    QCOMPARE(f.holdMs, s.holdMs);
    QCOMPARE(f.linkLosses, s.linkLosses);
    QCOMPARE(f.linkLossMs, s.linkLossMs);
    QCOMPARE(f.gaps, s.gaps);
    QCOMPARE(f.gapMs, s.gapMs);
}

namespace {
struct Run {
    int status = -1;
    QByteArray out;
    QString err;
};

// Runs Kelvane3 from the directory in KV_BIN_DIR, with DISPLAY and QT_QPA_PLATFORM removed from
// the child's environment; after 30 s it is killed and status stays -1.
Run RunProgram(const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("KV_BIN_DIR") + QStringLiteral("/Kelvane3"), args);
    Run r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash also gives -1, so only a normal exit can match the codes the tests expect.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}
}  // namespace

void SpanFiguresTest::commandLineSpanSummary()
{
    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("session.kvd"));
    QVERIFY(writeBytes(kvd, HandMadeSession().chopped(5)));
    // Seconds on the command line map to ms: 1.95 to 6.4 must print exactly the JSON of
    // Scanned(1950, 6400) followed by a newline.
    const Run r = RunProgram({QStringLiteral("--summary"), kvd, QStringLiteral("--from"), QStringLiteral("1.95"),
                              QStringLiteral("--to"), QStringLiteral("6.4")});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QCOMPARE(r.out, SpanJson(QStringLiteral("session.kvd"), Scanned(1950, 6400, {})) + '\n');
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(o.value(QStringLiteral("from_s")).toDouble(), 1.95);
    // 6.4 - 1.95 = 4.45 s.
    QCOMPARE(o.value(QStringLiteral("duration_s")).toDouble(), 4.45);
    QCOMPARE(o.value(QStringLiteral("gaps")).toInt(), 1);
    QCOMPARE(o.value(QStringLiteral("bd_falls")).toInt(), 1);

    // Without --to the span runs to the session's end; without --from from its start.
    const Run tail = RunProgram({QStringLiteral("--summary"), kvd, QStringLiteral("--from"), QStringLiteral("7")});
    QCOMPARE(tail.status, 0);
    QCOMPARE(tail.out, SpanJson(QStringLiteral("session.kvd"), Scanned(7000, 8000, {})) + '\n');
    // Only --to 1 is given, so the span must match Scanned(0, 1000); here only the output is
    // checked, not the exit status.
    const Run head = RunProgram({QStringLiteral("--summary"), kvd, QStringLiteral("--to"), QStringLiteral("1")});
    QCOMPARE(head.out, SpanJson(QStringLiteral("session.kvd"), Scanned(0, 1000, {})) + '\n');
}

void SpanFiguresTest::commandLineMistakes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // Every row expects exit status 2, its message somewhere in stderr, and nothing on stdout.
    QTest::newRow("from without the summary") << QStringList{"--from", "1"} << "--from goes with --summary";
    QTest::newRow("not a number") << QStringList{"--summary", "KVD", "--to", "ten"} << "--to wants seconds";
    QTest::newRow("negative") << QStringList{"--summary", "KVD", "--from", "-1"} << "--from wants seconds";
    QTest::newRow("backwards") << QStringList{"--summary", "KVD", "--from", "5", "--to", "2"}
                               << "--to comes after --from";
}

void SpanFiguresTest::commandLineMistakes()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = RunProgram(args);
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

// Runs without a GUI application, since these tests need no window.
QTEST_GUILESS_MAIN(SpanFiguresTest)
#include "span_figures_test.moc"
