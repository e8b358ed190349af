// The overview's per-column minimum and maximum: which records fall in which column,
// what a column keeps of them, and that a zoom level is computed once.

#include <QtTest>

#include "overview/OverviewColumns.h"
#include "overview/OverviewPyramid.h"
#include "overview/OverviewPainter.h"
#include "overview_test_util.h"

using namespace kv;
using namespace kvtest;

using Records = std::vector<std::pair<int32_t, int32_t>>;  // (reading, stamp)
Q_DECLARE_METATYPE(Records)

namespace {

// A column as text: "-" when empty, else "min..max first>last", with " L" when a link
// loss lies in it (a column of link losses only is "L").
QStringList Describe(const std::vector<ColumnRange>& cols)
{
    QStringList out;
    for (const ColumnRange& c : cols) {
        QString t;
        if (c.hasTrace)
            t = QStringLiteral("%1..%2 %3>%4").arg(c.min).arg(c.max).arg(c.first).arg(c.last);
        if (c.marks & LinkLoss)
            t += t.isEmpty() ? QStringLiteral("L") : QStringLiteral(" L");
        out << (t.isEmpty() ? QStringLiteral("-") : t);
    }
    return out;
}

}  // namespace

class OverviewColumnsTest : public QObject {
    Q_OBJECT
private slots:
    void minMaxPerColumn_data();
    void minMaxPerColumn();
    void stretchMatchesWholeDivision_data();
    void stretchMatchesWholeDivision();
    void eachZoomLevelComputedOnce();
    void wholeSessionFitsTheWidth();
    void stampsAcrossTheWholeRange();
    void pyramidMatchesTheRecords_data();
    void pyramidMatchesTheRecords();
};

void OverviewColumnsTest::minMaxPerColumn_data()
{
    QTest::addColumn<Records>("records");
    QTest::addColumn<double>("origin");
    QTest::addColumn<double>("msPerColumn");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one record per column")
        << Records{{100, 0}, {200, 20}, {300, 40}} << 0.0 << 20.0 << 3
        << QStringList{"100..100 100>100", "200..200 200>200", "300..300 300>300"};
    QTest::newRow("many records in one column")
        << Records{{500, 0}, {900, 5}, {100, 10}, {400, 19}} << 0.0 << 20.0 << 1
        << QStringList{"100..900 500>400"};
    QTest::newRow("a stamp on a boundary opens the next column")
        << Records{{1, 19}, {2, 20}} << 0.0 << 20.0 << 2 << QStringList{"1..1 1>1", "2..2 2>2"};
    QTest::newRow("columns without records stay empty")
        << Records{{7, 0}, {8, 65}} << 0.0 << 20.0 << 4 << QStringList{"7..7 7>7", "-", "-", "8..8 8>8"};
    QTest::newRow("a link loss is marked but not in the trace")
        << Records{{3000, 0}, {0, 5}, {3100, 10}, {0, 25}} << 0.0 << 20.0 << 2
        << QStringList{"3000..3100 3000>3100 L", "L"};
    QTest::newRow("a stamp going back lands in its own column")
        << Records{{10, 0}, {20, 45}, {30, 15}, {40, 50}} << 0.0 << 20.0 << 3
        << QStringList{"10..30 10>30", "-", "20..40 20>40"};
    QTest::newRow("stamps outside the columns are left out")
        << Records{{1, -5}, {2, 100}, {3, 140}, {4, 160}} << 100.0 << 20.0 << 3
        << QStringList{"2..2 2>2", "-", "3..3 3>3"};
    QTest::newRow("fractional width")
        << Records{{1, 0}, {2, 2}, {3, 3}, {4, 5}} << 0.0 << 2.5 << 3
        << QStringList{"1..2 1>2", "3..3 3>3", "4..4 4>4"};
    QTest::newRow("extreme readings")
        << Records{{65535, 0}, {1, 1}, {INT32_MAX, 2}, {INT32_MIN, 3}} << 0.0 << 10.0 << 1
        << QStringList{QStringLiteral("%1..%2 65535>%1").arg(INT32_MIN).arg(INT32_MAX)};
}

void OverviewColumnsTest::minMaxPerColumn()
{
    QFETCH(Records, records);
    QFETCH(double, origin);
    QFETCH(double, msPerColumn);
    QFETCH(int, columns);
    QFETCH(QStringList, expected);
    const SessionSeries s = series(records);
    QCOMPARE(Describe(ColumnMinMax(s, origin, msPerColumn, columns)), expected);
}

void OverviewColumnsTest::stretchMatchesWholeDivision_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::newRow("start") << 0 << 50;
    QTest::newRow("middle") << 137 << 61;
    QTest::newRow("end") << 450 << 50;
    QTest::newRow("one column") << 300 << 1;
}

void OverviewColumnsTest::stretchMatchesWholeDivision()
{
    // Stamps that go back up to 300 ms now and then, so the records of a stretch of time
    // are not all next to each other in the file.
    QFETCH(int, first);
    QFETCH(int, count);
    Records recs;
    for (int i = 0; i < 1000; ++i)
        recs.emplace_back(20000 + (i * 37) % 500, 20 * i - ((i % 97 == 5) ? 300 : 0));
    const SessionSeries s = series(recs);
    const std::vector<ColumnRange> whole = ColumnMinMax(s, s.minTimeMs, 40.0, 500);
    const std::vector<ColumnRange> part = ColumnMinMaxSpan(s, s.minTimeMs, 40.0, first, count);
    QCOMPARE(Describe(part), Describe({whole.begin() + first, whole.begin() + first + count}));
}

void OverviewColumnsTest::eachZoomLevelComputedOnce()
{
    Records recs;
    for (int t = 0; t < 10000; t += 20)
        recs.emplace_back(30000 + (t / 20) % 50, t);
    const SessionSeries s = series(recs);
    ColumnCache cache(s);
    const std::vector<ColumnRange> first = cache.at(20.0);
    QCOMPARE(int(first.size()), 500);
    cache.at(40.0);
    QCOMPARE(int(cache.at(40.0).size()), 250);
    QCOMPARE(Describe(cache.at(20.0)), Describe(first));
    QCOMPARE(cache.computed(), 2);
    // A coarser level holds the extremes of the finer columns it covers.
    const std::vector<ColumnRange>& coarse = cache.at(100.0);
    for (size_t c = 0; c < coarse.size(); ++c) {
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (size_t k = 5 * c; k < 5 * c + 5; ++k) {
            lo = std::min(lo, first[k].min);
            hi = std::max(hi, first[k].max);
        }
        QCOMPARE(coarse[c].min, lo);
        QCOMPARE(coarse[c].max, hi);
    }
}

void OverviewColumnsTest::wholeSessionFitsTheWidth()
{
    Records recs;
    for (int t = 1000; t <= 121000; t += 20)
        recs.emplace_back(30000, t);
    const SessionSeries s = series(recs);
    ColumnCache cache(s);
    const OverviewView v = FitWholeSession(s, 800);
    QCOMPARE(v.firstColumn, 0);
    QVERIFY(cache.columnsFor(v.msPerColumn) <= 800);
    QVERIFY(cache.columnsFor(v.msPerColumn) >= 799);
    QCOMPARE(OverviewTimeAt(s, v, 0), 1000.0);
    QVERIFY(qAbs(OverviewXOf(s, v, 121000) - 800) <= 1.0);
}

void OverviewColumnsTest::stampsAcrossTheWholeRange()
{
    // A damaged file whose stamps span the whole 32-bit range: the deepest zoom keeps a
    // countable number of columns and a stretch of it holds the records within it.
    const SessionSeries s = series({{100, INT32_MIN}, {200, 0}, {300, 1}, {400, INT32_MAX}});
    ColumnCache cache(s);
    QCOMPARE(cache.columnsFor(kMinMsPerColumn), ColumnCache::kMaxColumns);
    const double mpc = (double(INT32_MAX) - INT32_MIN + 1) / ColumnCache::kMaxColumns;  // 4 ms
    const int middle = static_cast<int>((0.0 - INT32_MIN) / mpc);
    const ColumnRange* c = cache.span(mpc, middle, 3);
    QVERIFY(c);
    QCOMPARE(Describe({c[0], c[1], c[2]}), (QStringList{"200..300 200>300", "-", "-"}));
}

// The pyramid gives every column exactly what a pass over the records gives: extremes,
// first and last in file order, every mark, on a session whose stamps go back now and
// then, with gaps, link losses, holds and BD falls; at zooms from 1 ms to the whole
// session in one column, and on columns whose edges fall on stamps.
void OverviewColumnsTest::pyramidMatchesTheRecords_data()
{
    QTest::addColumn<double>("msPerColumn");
    QTest::addColumn<int>("first");  // the stretch of columns asked for; -1: all of them
    QTest::addColumn<int>("count");
    QTest::newRow("1 ms, all") << 1.0 << -1 << 0;
    QTest::newRow("7.3 ms, all") << 7.3 << -1 << 0;
    QTest::newRow("20 ms (edges on stamps), all") << 20.0 << -1 << 0;
    QTest::newRow("40 ms, a stretch") << 40.0 << 1234 << 300;
    QTest::newRow("333.3 ms, all") << 333.3 << -1 << 0;
    QTest::newRow("5 s, all") << 5000.0 << -1 << 0;
    QTest::newRow("whole session in one column") << 1.0e7 << -1 << 0;
}

void OverviewColumnsTest::pyramidMatchesTheRecords()
{
    QFETCH(double, msPerColumn);
    QFETCH(int, first);
    QFETCH(int, count);
    Records recs;
    int t = 20;
    for (int i = 0; i < 6000; ++i) {
        int reading = 30000 + (i * 7919) % 900 - ((i / 500) % 3) * 4000;
        if (i % 613 == 17)
            reading = 0;  // a link loss
        if (i % 211 == 3)
            reading += 2500;  // a jerk: a hold
        t += (i % 401 == 7) ? -150 : (i % 1500 == 900 ? 7000 : 20 + (i * 13) % 5 - 2);
        recs.emplace_back(reading, t);
    }
    const SessionSeries s = series(recs);
    ReadingPyramid pyramid;
    pyramid.build(s);
    QVERIFY(pyramid.blocks() > 0);
    const int total = static_cast<int>(std::floor((double(s.maxTimeMs) - s.minTimeMs) / msPerColumn)) + 1;
    if (first < 0) {
        first = 0;
        count = total;
    }
    const std::vector<ColumnRange> whole = ColumnMinMax(s, s.minTimeMs, msPerColumn, total);
    const std::vector<ColumnRange> got = ColumnMinMaxPyramid(s, pyramid, s.minTimeMs, msPerColumn, first, count);
    QCOMPARE(int(got.size()), count);
    for (int c = 0; c < count; ++c) {
        const ColumnRange& a = whole[size_t(first + c)];
        const ColumnRange& b = got[size_t(c)];
        const bool same = a.hasTrace == b.hasTrace && a.marks == b.marks
            && (!a.hasTrace || (a.min == b.min && a.max == b.max && a.first == b.first && a.last == b.last));
        QVERIFY2(same, qPrintable(QStringLiteral("column %1: %2 marks %3, pyramid %4 marks %5")
                                      .arg(first + c)
                                      .arg(Describe({a}).first())
                                      .arg(a.marks)
                                      .arg(Describe({b}).first())
                                      .arg(b.marks)));
    }
}

QTEST_MAIN(OverviewColumnsTest)
#include "overview_columns_test.moc"
