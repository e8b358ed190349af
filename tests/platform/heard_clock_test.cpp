// The heard time between the sound server's answers: a made-up sound (what is heard at
// each moment) is answered about as the server would (every 250 ms, some answers late
// or odd), and the position is looked at every 3 ms. It never falls, never moves faster
// than the wall clock by more than the slew allows (a start, a seek or a correction
// never makes it jump ahead), and it comes to the sound's true time and stays there.

#include <QtTest>
#include <functional>

#include "platform/HeardClock.h"

using kv::HeardClock;

namespace {
constexpr qint64 kMs = 1000000;  // ns
}

class HeardClockTest : public QObject {
    Q_OBJECT
private slots:
    void followsTheSound_data();
    void followsTheSound();
    void holdsWhileTheSoundStands();
};

void HeardClockTest::followsTheSound_data()
{
    // truth(ms since start) -> heard µs (negative: not yet heard); `odd` answers (by
    // their number) are placed this many µs off.
    QTest::addColumn<int>("stepAtMs");    // the sound's course changes here...
    QTest::addColumn<int>("stepByMs");    // ...by this much (ahead > 0)
    QTest::addColumn<int>("oddAnswer");   // one answer off by 3 ms (-1: none)
    QTest::newRow("steady") << -1 << 0 << -1;
    QTest::newRow("one late answer") << -1 << 0 << 3;
    QTest::newRow("the server skipped 30 ms ahead") << 1000 << 30 << -1;
    QTest::newRow("the server fell 30 ms back") << 1000 << -30 << -1;
    QTest::newRow("the server skipped 200 ms ahead") << 1000 << 200 << -1;
}

void HeardClockTest::followsTheSound()
{
    QFETCH(int, stepAtMs);
    QFETCH(int, stepByMs);
    QFETCH(int, oddAnswer);
    const qint64 t0 = 1000 * kMs;  // the stream's start on the monotonic clock
    const qint64 latencyMs = 60;   // the first byte is heard this much later
    // What the server says is heard (negative before the first byte is), and what is.
    auto answerUs = [&](qint64 ns) {
        const qint64 ms = (ns - t0) / kMs;
        qint64 us = (ns - t0) / 1000 - latencyMs * 1000;
        if (stepAtMs >= 0 && ms >= stepAtMs)
            us += stepByMs * 1000;
        return us;
    };
    auto truthUs = [&](qint64 ns) { return std::max<qint64>(0, answerUs(ns)); };
    HeardClock c;
    qint64 pos = c.positionUs(t0);
    QCOMPARE(pos, 0);
    qint64 nextAnswer = t0 + 5 * kMs;
    int answer = 0;
    qint64 worstAfterSettle = 0;
    // A change is believed at the second answer that shows it (up to 500 ms later), then
    // made up at the slew's pace (ahead) or by standing still (back).
    const qint64 makeUpUs = stepByMs > 0 ? qint64(stepByMs * 1000 / HeardClock::kSlew) : qint64(-stepByMs) * 1000;
    const qint64 settleUs = 600000 + makeUpUs;
    for (qint64 now = t0 + 3 * kMs; now < t0 + 6000 * kMs; now += 3 * kMs) {
        if (now >= nextAnswer) {
            const qint64 at = nextAnswer;
            const qint64 off = answer == oddAnswer ? 3000 : 0;
            // The stream passes sound on from 10 ms after its start.
            c.addAnswer(at + off * 1000, answerUs(at), at - t0 >= 10 * kMs);
            ++answer;
            nextAnswer += (answer < 5 ? 20 : 250) * kMs;
        }
        const qint64 p = c.positionUs(now);
        QVERIFY2(p >= pos, qPrintable(QString("fell by %1 µs at %2 ms").arg(pos - p).arg((now - t0) / kMs)));
        QVERIFY2(p - pos <= 3000 + 300 + 1,
                 qPrintable(QString("jumped %1 µs in 3 ms at %2 ms").arg(p - pos).arg((now - t0) / kMs)));
        pos = p;
        const qint64 sinceStepUs = stepAtMs >= 0 ? (now - t0) / 1000 - stepAtMs * 1000 : (now - t0) / 1000;
        if ((now - t0) / 1000 > 300000 && (stepAtMs < 0 || sinceStepUs > settleUs))
            worstAfterSettle = std::max(worstAfterSettle, std::abs(p - truthUs(now)));
    }
    QVERIFY2(worstAfterSettle <= 1000, qPrintable(QString("off the sound by %1 µs once settled").arg(worstAfterSettle)));
}

void HeardClockTest::holdsWhileTheSoundStands()
{
    HeardClock c;
    const qint64 t0 = 5000 * kMs;
    c.addAnswer(t0, 0, true);
    c.addAnswer(t0 + 20 * kMs, 20000, true);
    QCOMPARE(c.positionUs(t0 + 100 * kMs), 100000);
    // The sound ran dry at 150 ms: the position stops there and waits.
    c.addAnswer(t0 + 200 * kMs, 150000, false);
    const qint64 held = c.positionUs(t0 + 210 * kMs);
    QVERIFY2(held <= 210000 && held >= 150000, qPrintable(QString::number(held)));
    QCOMPARE(c.positionUs(t0 + 400 * kMs), held);
    // Only what was handed on can be heard.
    c.addAnswer(t0 + 500 * kMs, 150000, true);
    c.setLimitUs(160000);
    QCOMPARE(c.fittedUs(t0 + 900 * kMs), 160000);
}

QTEST_APPLESS_MAIN(HeardClockTest)
#include "heard_clock_test.moc"
