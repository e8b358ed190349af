// The scrolling graph: the ring of 250 rows, re-centring on a gain change, scrolling in
// steps of 5000, the switch that hides the contents, and the one-second marks.

#include <QtTest>
#include <memory>

#include "support/FakeClock.h"
#include "state/SessionState.h"
#include "graph/GraphGeometry.h"
#include "graph/StripChart.h"
#include "graph_test_util.h"
#include "platform/Clock.h"
#include "platform/DrawSurface.h"

using namespace kv;
using kvtest::ColourNear;

namespace {
constexpr VbColor kWhite = 0xFFFFFF;
}

class StripChartTest : public QObject {
    Q_OBJECT

    SessionState s;
    FakeClock clock;
    std::unique_ptr<DrawSurface> pic;
    std::unique_ptr<StripChart> chart;

    // One pixel per 100 units across and four per row down.
    QImage image() const { return pic->composed(); }
    bool black(const QImage& img, double x, double row) { return ColourNear(*pic, img, x, row, Palette::Black); }
    bool grey(const QImage& img, double x, double row) { return ColourNear(*pic, img, x, row, Palette::LightGrey, 0); }

    void feed(int32_t reading, int times = 1)
    {
        s.Reading = reading;
        for (int i = 0; i < times; ++i)
            chart->Update_Graph();
    }

private slots:
    void init()
    {
        s = SessionState{};
        kvtest::FillGainLabels(s);
        for (int i = 1; i <= 6; ++i)
            s.Grid_Levels[i] = static_cast<float>(i * 65536.0 / 7.0);
        s.GraphEnable = 1;
        clock.processQtEvents = false;
        pic = std::make_unique<DrawSurface>();
        pic->resize(659, 1004);
        pic->setBackColor(kWhite);
        chart = std::make_unique<StripChart>(s, clock, *pic);
        chart->Init_Graph();
    }

    void ringWrapsAndDrawsOldestToNewest()
    {
        // Gain factor 1 and no re-centring, so values are drawn where they are.
        s.Gain = 1;
        chart->Graph_Last_Gain = 1;
        chart->Graph_Offset = 0;
        chart->Graph_X.fill(10000);
        chart->Graph_Newest = 248;
        feed(10000);
        QCOMPARE(chart->Graph_Newest, int16_t(249));
        QCOMPARE(chart->Graph_Oldest, int16_t(0));

        // Slot 1 will be the oldest (top rows) and slot 0 the newest (bottom row).
        chart->Graph_X[1] = 50000;
        chart->Graph_X[2] = 50000;
        chart->Graph_X[249] = 20000;
        chart->Graph_X[248] = 10000;
        const int yieldsBefore = clock.yields;
        feed(20000);
        QCOMPARE(chart->Graph_Newest, int16_t(0));
        QCOMPARE(chart->Graph_Oldest, int16_t(1));
        QCOMPARE(chart->Graph_X[0], 20000.0f);
        QCOMPARE(clock.yields, yieldsBefore);  // no window events run inside the drawing

        const QImage img = image();
        QVERIFY(black(img, 50000, 0.5));   // oldest pair on rows 0 and 1
        QVERIFY(!black(img, 50000, 1.6));
        QVERIFY(!black(img, 50000, 100));
        QVERIFY(black(img, 10000, 100));   // the middle of the history
        QVERIFY(black(img, 20000, 248.5)); // slot 249 then slot 0 on rows 248 and 249
        QVERIFY(!black(img, 20000, 247));
        QVERIFY(black(img, 10000, 247));
        QVERIFY(!black(img, 20000, 100));
        QVERIFY(!black(img, 50000, 248.5));
    }

    void gainChangeRecentres_data()
    {
        QTest::addColumn<float>("gain");
        QTest::addColumn<int>("reading");
        QTest::addColumn<float>("lastGain");
        QTest::addColumn<float>("offsetBefore");
        QTest::addColumn<float>("expectedX");
        // First call after start (last gain 0): centred.
        QTest::newRow("start, factor 5") << 10.0f << 30000 << 0.0f << 0.0f << 32000.0f;
        QTest::newRow("up to factor 12") << 15.0f << 30000 << 10.0f << 118000.0f << 32000.0f;
        QTest::newRow("fraction 2.6 rounds to 3 (1.5)") << 2.6f << 41000 << 3.0f << 0.0f << 32000.0f;
        QTest::newRow("low reading, factor 42") << 23.0f << 100 << 22.0f << 0.0f << 32000.0f;
        // Same gain: no re-centring, the point is drawn where the old offset puts it.
        QTest::newRow("unchanged gain") << 10.0f << 31000 << 10.0f << 118000.0f << 37000.0f;
    }

    void gainChangeRecentres()
    {
        QFETCH(float, gain);
        QFETCH(int, reading);
        QFETCH(float, lastGain);
        QFETCH(float, offsetBefore);
        QFETCH(float, expectedX);
        s.Gain = gain;
        chart->Graph_Last_Gain = lastGain;
        chart->Graph_Offset = offsetBefore;
        feed(reading);
        const float drawnAt = chart->Graph_X[chart->Graph_Newest] - chart->Graph_Offset;
        QCOMPARE(drawnAt, expectedX);
        QCOMPARE(chart->Graph_Last_Gain, gain);
        QCOMPARE(chart->Graph_X[chart->Graph_Newest], reading * chart->Gain_Factor(gain));
        // The newest point shows on the bottom row at that place.
        QVERIFY(black(image(), expectedX, 249));
    }

    void scrollMovesInSteps_data()
    {
        QTest::addColumn<float>("offset");
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("expected");
        QTest::newRow("in view") << 0.0f << 30000.0f << 0.0f;
        QTest::newRow("right edge stays") << 0.0f << 64536.0f << 0.0f;
        QTest::newRow("left edge stays") << 0.0f << 1000.0f << 0.0f;
        QTest::newRow("70000 above: two steps right") << 100000.0f << 170000.0f << 110000.0f;
        QTest::newRow("just past right edge: one step") << 0.0f << 64537.0f << 5000.0f;
        QTest::newRow("far right: 28 steps") << 0.0f << 200000.0f << 140000.0f;
        QTest::newRow("500 above: one step left") << 100000.0f << 100500.0f << 95000.0f;
        QTest::newRow("just before left edge") << 0.0f << 999.0f << -5000.0f;
        QTest::newRow("far left: many steps") << 200000.0f << 0.0f << -5000.0f;
    }

    void scrollMovesInSteps()
    {
        QFETCH(float, offset);
        QFETCH(float, value);
        QFETCH(float, expected);
        const float got = GraphScroll(offset, value);
        QCOMPARE(got, expected);
        QVERIFY(value - got <= kGraphHighLimit);
        QVERIFY(value - got >= kGraphLowLimit);
    }

    void readingsScrollTheChart()
    {
        // Factor 1: the first reading centres at 32000 (offset 0); a rise past the right
        // edge scrolls right by 5000, a fall near 0 scrolls left in 5000 steps.
        s.Gain = 1;
        feed(32000);
        QCOMPARE(chart->Graph_Offset, 0.0f);
        feed(65000);
        QCOMPARE(chart->Graph_Offset, 5000.0f);
        QVERIFY(black(image(), 60000, 249));
        feed(500);
        QCOMPARE(chart->Graph_Offset, -5000.0f);
        QVERIFY(black(image(), 5500, 249));
    }

    void clearedBoxDrawsOnlyTheFrame()
    {
        s.Gain = 10;
        s.GraphEnable = 0;
        feed(30000, 5);
        chart->Mark_Newest();
        feed(31000, 3);
        const int16_t marked = chart->Graph_Newest - 3;
        QVERIFY(chart->Graph_Mark[marked]);
        QCOMPARE(chart->Graph_X[chart->Graph_Newest], 31000.0f * 5);

        // Inside the frame everything is background; the frame itself is drawn.
        const QImage img = image();
        const QRect inner = QRectF(pic->toWidget(0, 0), pic->toWidget(65536, 250)).toRect()
                                .adjusted(2, 2, -2, -2);
        int marks = 0;
        for (int y = inner.top(); y <= inner.bottom(); ++y)
            for (int x = inner.left(); x <= inner.right(); ++x)
                marks += FromQColor(img.pixelColor(x, y)) != kWhite;
        QCOMPARE(marks, 0);
        QVERIFY(black(img, 30000, 0));
        QVERIFY(black(img, 30000, 250));
        QVERIFY(black(img, 0, 100));
        QVERIFY(black(img, 65536, 100));

        // Ticking the box again shows the whole recent history at once, mark included.
        s.GraphEnable = 1;
        feed(31000);
        const QImage shown = image();
        QVERIFY(grey(shown, 4000, 249 - 4));
        QVERIFY(grey(shown, s.Grid_Levels[3], 100));
        QVERIFY(black(shown, 31000.0 * 5 - chart->Graph_Offset, 249));
    }

    void markTravelsUpAndLeaves()
    {
        s.Gain = 1;
        feed(32000);
        chart->Mark_Newest();
        const int16_t slot = chart->Graph_Newest;
        // After m more points the marked slot sits on row 249 - m.
        feed(32000);
        QVERIFY(grey(image(), 4000, 248));
        feed(32000, 99);
        QVERIFY(grey(image(), 4000, 149));
        QVERIFY(!grey(image(), 4000, 248));
        feed(32000, 148);
        QVERIFY(chart->Graph_Mark[slot]);
        QVERIFY(grey(image(), 4000, 1));
        // Its slot becomes the oldest: the mark is dropped and drawn no more.
        feed(32000);
        QCOMPARE(chart->Graph_Oldest, slot);
        QVERIFY(!chart->Graph_Mark[slot]);
        const QImage img = image();
        for (int row = 1; row <= 249; ++row)
            QVERIFY2(!grey(img, 4000, row), qPrintable(QStringLiteral("row %1").arg(row)));
    }
};

QTEST_MAIN(StripChartTest)
#include "strip_chart_test.moc"
