// The "No readings" warning of a recording: when it is due, and the label it shows and
// hides as a recording starts, readings stop and come back, and the recording ends.

#include <QLabel>
#include <QtTest>

#include "support/FakeClock.h"
#include "platform/Clock.h"
#include "recording/NoReadingsWarning.h"
#include "state/SessionState.h"

using namespace kv;

class NoReadingsWarningTest : public QObject {
    Q_OBJECT
private slots:
    void due_data();
    void due();
    void showsWhileRecordingHasNoReadings();
};

void NoReadingsWarningTest::due_data()
{
    QTest::addColumn<bool>("recording");
    QTest::addColumn<double>("recordingSince");  // seconds before now
    QTest::addColumn<double>("lastReading");     // seconds before now
    QTest::addColumn<bool>("due");
    QTest::newRow("readings flowing") << true << 10.0 << 0.02 << false;
    QTest::newRow("silent 2.1 s") << true << 10.0 << 2.1 << true;
    QTest::newRow("silent exactly 2 s") << true << 10.0 << 2.0 << false;
    QTest::newRow("silent line, recording 1 s old") << true << 1.0 << 60.0 << false;
    QTest::newRow("silent line, recording 2.5 s old") << true << 2.5 << 60.0 << true;
    QTest::newRow("never a reading") << true << 3.0 << 1.0e18 << true;
    QTest::newRow("not recording") << false << 10.0 << 30.0 << false;
}

void NoReadingsWarningTest::due()
{
    QFETCH(bool, recording);
    QFETCH(double, recordingSince);
    QFETCH(double, lastReading);
    QFETCH(bool, due);
    const double now = 5000.0;
    QCOMPARE(NoReadingsDue(recording, now, now - recordingSince, now - lastReading, NoReadingsWarning::kLimit), due);
}

void NoReadingsWarningTest::showsWhileRecordingHasNoReadings()
{
    SessionState s;
    FakeClock clock;
    clock.processQtEvents = false;
    QWidget panel;
    QLabel label("No readings", &panel);
    double last = clock.monotonic() - 100;  // the line has been silent for long
    int placed = 0;
    NoReadingsWarning w(s, clock, [&] { return last; }, &label, [&] { ++placed; });
    auto step = [&](double seconds) {
        clock.advance(seconds);
        w.Update();
    };
    step(5.0);
    QVERIFY(label.isHidden());  // no recording: nothing to warn of

    s.Phase = RecordPhase::Recording;
    step(0.25);
    step(1.5);
    QVERIFY(label.isHidden());  // the recording is 1.5 s old
    step(0.75);
    QVERIFY(!label.isHidden());
    QCOMPARE(placed, 1);
    step(0.25);
    QCOMPARE(placed, 1);  // placed once per showing

    // Readings come back: the warning goes at once; they stop again: it comes back.
    last = clock.monotonic();
    w.Update();
    QVERIFY(label.isHidden());
    step(2.0);
    QVERIFY(label.isHidden());
    step(0.25);
    QVERIFY(!label.isHidden());

    // The recording ends.
    s.Phase = RecordPhase::Idle;
    step(0.25);
    QVERIFY(label.isHidden());
    QVERIFY(!w.shown());
}

QTEST_MAIN(NoReadingsWarningTest)
#include "no_readings_warning_test.moc"
