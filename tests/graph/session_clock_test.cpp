// The session clock: the analogue face (hand directions read from pixels), the digital
// text, the Clock menu's check marks, and what each tick shows, hides and marks.

#include <QAction>
#include <QLabel>
#include <QtTest>
#include <cmath>
#include <memory>

#include "support/FakeClock.h"
#include "state/SessionState.h"
#include "graph/ClockFace.h"
#include "graph/SessionClock.h"
#include "graph/StripChart.h"
#include "graph_test_util.h"
#include "platform/Clock.h"
#include "platform/DrawSurface.h"

using namespace kv;

namespace {
constexpr VbColor kBack = 0x808080;
constexpr VbColor kFore = 0x000000;
}  // namespace

class SessionClockTest : public QObject {
    Q_OBJECT

    SessionState s;
    FakeClock clock;
    std::unique_ptr<QWidget> panel;
    DrawSurface* picTime = nullptr;
    QLabel* lblTime = nullptr;
    std::unique_ptr<DrawSurface> picGraph;
    std::unique_ptr<StripChart> chart;
    std::unique_ptr<QAction> none, digital, analogue;
    std::unique_ptr<SessionClock> sc;

    // Whether the hand colour shows within a pixel of the point at `radius` along the
    // clock direction `theta` (0 = 12 o'clock, clockwise).
    bool inkAt(const QImage& img, double theta, double radius, int px = 1)
    {
        return kvtest::ColourNear(*picTime, img, radius * std::sin(theta), -radius * std::cos(theta), kFore, px);
    }
    // The hand colour along the whole stretch from r0 to r1 in that direction. The hands
    // are hollow outlines, so only their narrow outer part is checked, within 2 pixels.
    bool handAlong(const QImage& img, double theta, double r0, double r1)
    {
        for (double r = r0; r <= r1; r += 0.05)
            if (!inkAt(img, theta, r, 2))
                return false;
        return true;
    }
    bool clearAlong(const QImage& img, double theta, double r0, double r1)
    {
        for (double r = r0; r <= r1; r += 0.05)
            if (inkAt(img, theta, r, 2))
                return false;
        return true;
    }
    void setTime(int h, int m, int sec) { clock.setTimeOfDay(h * 3600.0 + m * 60.0 + sec); }

private slots:
    void init()
    {
        s = SessionState{};
        s.Back_Color = kBack;
        s.Digital_Color = kFore;
        clock.processQtEvents = false;
        panel = std::make_unique<QWidget>();
        picTime = new DrawSurface(panel.get());
        picTime->resize(200, 200);
        lblTime = new QLabel(panel.get());
        picGraph = std::make_unique<DrawSurface>();
        picGraph->resize(300, 251);
        chart = std::make_unique<StripChart>(s, clock, *picGraph);
        none = std::make_unique<QAction>(QStringLiteral("&None"));
        digital = std::make_unique<QAction>(QStringLiteral("&Digital"));
        analogue = std::make_unique<QAction>(QStringLiteral("&Analogue"));
        for (QAction* a : {none.get(), digital.get(), analogue.get()})
            a->setCheckable(true);
        sc = std::make_unique<SessionClock>(s, clock, *picTime, *lblTime, *chart,
                                            ClockMenu{none.get(), digital.get(), analogue.get()});
    }

    void handsAtHalfPastThree()
    {
        s.ClockType = 1;
        setTime(15, 30, 0);
        sc->tmrClock_Timer();
        QVERIFY(!picTime->isHidden());
        QVERIFY(lblTime->isHidden());
        const QImage img = picTime->composed();
        constexpr double kPi = 3.14159265;

        // Minute hand straight down, nothing straight up.
        QVERIFY(handAlong(img, kPi, 0.6, 0.9));
        QVERIFY(clearAlong(img, 0, 0.2, 0.9));
        // Hour hand halfway between 3 and 4 (105 degrees), short of the dots.
        const double hour = 15.5 / 6.0 * kPi;
        QVERIFY(handAlong(img, hour, 0.45, 0.65));
        QVERIFY(clearAlong(img, hour, 0.8, 0.9));
        QVERIFY(clearAlong(img, kPi / 2, 0.45, 0.9));      // not at 3
        QVERIFY(clearAlong(img, 2 * kPi / 3, 0.45, 0.9));  // not at 4
        // The hour dots on the rim (12 and 3), and a minute dot at one minute past.
        QVERIFY(inkAt(img, 0, 1.0));
        QVERIFY(inkAt(img, kPi / 2, 1.0));
        QVERIFY(inkAt(img, kPi / 30, 1.0));
        QVERIFY(!inkAt(img, kPi / 60, 1.0));
        // The face's colours.
        QCOMPARE(FromQColor(picTime->pixelAt(0.5, -0.5)), kBack);
    }

    void handAngles_data()
    {
        QTest::addColumn<int>("hr");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("sec");
        QTest::addColumn<double>("hourDeg");
        QTest::addColumn<double>("minuteDeg");
        QTest::newRow("15:30:00") << 15 << 30 << 0 << 465.0 << 180.0;
        QTest::newRow("00:00:00") << 0 << 0 << 0 << 0.0 << 0.0;
        QTest::newRow("09:45:30") << 9 << 45 << 30 << 292.5 << 273.0;
        QTest::newRow("23:59:59") << 23 << 59 << 59 << 719.5 << 359.9;
    }

    void handAngles()
    {
        QFETCH(int, hr);
        QFETCH(int, min);
        QFETCH(int, sec);
        QFETCH(double, hourDeg);
        QFETCH(double, minuteDeg);
        const double toDeg = 180.0 / 3.14159;
        QVERIFY(std::abs(HourHandAngle(hr, min) * toDeg - hourDeg) < 0.01);
        QVERIFY(std::abs(MinuteHandAngle(min, sec) * toDeg - minuteDeg) < 0.01);
        // The outline: tip at the length along the hand, tail behind the centre.
        const auto q = HandOutline(MinuteHandAngle(min, sec), 0.95f);
        QVERIFY(std::abs(std::hypot(q[0].x(), q[0].y()) - 0.95) < 1e-5);
        QVERIFY(std::abs(std::hypot(q[2].x(), q[2].y()) - 0.1) < 1e-5);
        QVERIFY(std::abs(q[1].x() + q[3].x()) < 1e-6 && std::abs(q[1].y() + q[3].y()) < 1e-6);
    }

    void thirteenAndOneDrawTheSameFace()
    {
        sc->DrawTimeClock(13, 0, 0);
        const QImage afternoon = picTime->composed();
        sc->DrawTimeClock(1, 0, 0);
        const QImage night = picTime->composed();
        QCOMPARE(afternoon, night);
        sc->DrawTimeClock(2, 0, 0);
        QVERIFY(picTime->composed() != night);  // another hour does change the face
    }

    void digitalText_data()
    {
        QTest::addColumn<int>("hr");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("sec");
        QTest::addColumn<QString>("text");
        QTest::newRow("0:07") << 0 << 7 << 0 << QStringLiteral("00:07");
        QTest::newRow("9:05:59 (seconds not shown)") << 9 << 5 << 59 << QStringLiteral("09:05");
        QTest::newRow("23:59") << 23 << 59 << 30 << QStringLiteral("23:59");
        QTest::newRow("12:00") << 12 << 0 << 1 << QStringLiteral("12:00");
    }

    void digitalText()
    {
        QFETCH(int, hr);
        QFETCH(int, min);
        QFETCH(int, sec);
        QFETCH(QString, text);
        s.ClockType = 2;
        setTime(hr, min, sec);
        sc->tmrClock_Timer();
        QCOMPARE(lblTime->text(), text);
        QVERIFY(!lblTime->isHidden());
        QVERIFY(picTime->isHidden());
    }

    void menuChecksAndNoneHidesAtTheNextTick()
    {
        s.ClockType = 1;
        setTime(10, 10, 0);
        sc->tmrClock_Timer();
        QVERIFY(!picTime->isHidden());

        sc->Choose_Clock(2);
        QCOMPARE(s.ClockType, int16_t(2));
        QVERIFY(digital->isChecked() && !analogue->isChecked() && !none->isChecked());
        sc->Choose_Clock(1);
        QCOMPARE(s.ClockType, int16_t(1));
        QVERIFY(analogue->isChecked() && !digital->isChecked() && !none->isChecked());

        sc->Choose_Clock(0);
        QCOMPARE(s.ClockType, int16_t(0));
        QVERIFY(none->isChecked() && !digital->isChecked() && !analogue->isChecked());
        QVERIFY(!picTime->isHidden());  // the display changes at the next tick
        chart->Update_Graph();
        sc->tmrClock_Timer();
        QVERIFY(picTime->isHidden());
        QVERIFY(lblTime->isHidden());
        // The graph's second mark goes on regardless.
        QVERIFY(chart->Graph_Mark[chart->Graph_Newest]);
        chart->Update_Graph();
        QVERIFY(!chart->Graph_Mark[chart->Graph_Newest]);
        sc->tmrClock_Timer();
        QVERIFY(chart->Graph_Mark[chart->Graph_Newest]);
    }
};

QTEST_MAIN(SessionClockTest)
#include "session_clock_test.moc"
