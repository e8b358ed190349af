// The start of a recording's sound placed from the input's deliveries: the position
// matches the sound the input took in (start-up delay, blocks, a fast input clock), an
// input handing over sound ahead of the clock cannot push it ahead, and whatever the
// deliveries, the position never falls and never runs more than 10% fast.
#include <QtTest>
#include <cmath>

#include "platform/SoundStart.h"

using kv::SoundStart;

namespace {
constexpr qint64 kMs = 1000000;
}

class SoundStartTest : public QObject {
    Q_OBJECT
private slots:
    void followsTheSoundTakenIn_data();
    void followsTheSoundTakenIn();
    void placedGoesOnWithoutAStep_data();
    void placedGoesOnWithoutAStep();
};

void SoundStartTest::followsTheSoundTakenIn_data()
{
    // An input takes in its first frame at startupMs (its clock runs ppm fast) and hands
    // over every blockMs of sound delayMs after the block is complete, aheadMs ahead of
    // what it took in; its first block comes earlyMs early. After 10 s the position is
    // expected at expectMs (within tolMs).
    QTest::addColumn<double>("startupMs");
    QTest::addColumn<double>("blockMs");
    QTest::addColumn<double>("delayMs");
    QTest::addColumn<double>("aheadMs");
    QTest::addColumn<double>("ppm");
    QTest::addColumn<double>("earlyMs");
    QTest::addColumn<double>("expectMs");
    QTest::addColumn<double>("tolMs");
    QTest::newRow("starts after 37 ms, 40 ms blocks") << 37.0 << 40.0 << 1.0 << 0.0 << 0.0 << 0.0 << 9963.0 << 2.0;
    QTest::newRow("starts after 25 ms, 10 ms blocks") << 25.0 << 10.0 << 0.5 << 0.0 << 0.0 << 0.0 << 9975.0 << 1.0;
    QTest::newRow("first block 12 ms early") << 18.0 << 40.0 << 1.0 << 0.0 << 0.0 << 12.0 << 9982.0 << 2.0;
    QTest::newRow("starts after 150 ms, 1 s blocks") << 150.0 << 1000.0 << 5.0 << 0.0 << 0.0 << 0.0 << 9850.0 << 6.0;
    QTest::newRow("input clock 0.1% fast") << 40.0 << 40.0 << 1.0 << 0.0 << 1000.0 << 0.0 << 9970.0 << 3.0;
    // Followed within the few ms it slips in the window of bounds.
    QTest::newRow("input clock 0.1% slow") << 40.0 << 40.0 << 1.0 << 0.0 << -1000.0 << 0.0 << 9950.0 << 6.0;
    QTest::newRow("2 s blocks ahead of the clock") << 0.0 << 2000.0 << 482.0 << 2000.0 << 0.0 << 0.0 << 10000.0 << 1.0;
    QTest::newRow("nothing handed over") << 0.0 << 1e9 << 0.0 << 0.0 << 0.0 << 0.0 << 9800.0 << 1.0;
}

void SoundStartTest::followsTheSoundTakenIn()
{
    QFETCH(double, startupMs);
    QFETCH(double, blockMs);
    QFETCH(double, delayMs);
    QFETCH(double, aheadMs);
    QFETCH(double, ppm);
    QFETCH(double, earlyMs);
    QFETCH(double, expectMs);
    QFETCH(double, tolMs);
    SoundStart start;
    const double rate = 1.0 + ppm * 1e-6;  // ms of sound per ms of clock
    int handedBlocks = 0;
    qint64 last = 0;
    // Steps of 0.25 ms through 10 s of clock time.
    for (qint64 now = 0; now <= 10000 * kMs; now += kMs / 4) {
        const double nowMs = double(now) / kMs;
        // Blocks complete by now - delay (the first frame was taken in at startupMs).
        const double takenBy = (nowMs - delayMs - startupMs) * rate + aheadMs + (handedBlocks == 0 ? earlyMs : 0.0);
        const int blocks = takenBy > 0 ? int(std::floor(takenBy / blockMs)) : 0;
        bool first = false;
        if (blocks > handedBlocks) {
            first = handedBlocks == 0;
            handedBlocks = blocks;
            start.delivered(now, qint64(blocks * blockMs * kMs));
        }
        const qint64 p = start.positionAt(now);
        QVERIFY2(p >= last, qPrintable(QString("fell from %1 to %2 ns at %3 ms").arg(last).arg(p).arg(nowMs)));
        // Held at 0, the position starts from the sound first handed over; after that it
        // runs at most 10% faster than the clock over a step (plus a ns of rounding).
        if (first && last == 0)
            QVERIFY2(p <= qint64(blockMs * kMs), qPrintable(QString("started at %1 ns").arg(p)));
        else
            QVERIFY2(p - last <= kMs / 4 + kMs / 40 + 1,
                 qPrintable(QString("jumped from %1 to %2 ns at %3 ms").arg(last).arg(p).arg(nowMs)));
        QVERIFY2(p <= now, qPrintable(QString("%1 ns ahead of the clock at %2 ms").arg(p - now).arg(nowMs)));
        if (handedBlocks == 0 && nowMs <= SoundStart::kFirstSoundWithinNs / kMs)
            QCOMPARE(p, qint64(0));
        last = p;
    }
    const double endMs = double(last) / kMs;
    QVERIFY2(std::abs(endMs - expectMs) <= tolMs, qPrintable(QString("position %1 ms").arg(endMs)));
}

void SoundStartTest::placedGoesOnWithoutAStep_data()
{
    // An input opened after a silence: its first delivery (at firstMs, handedMs of sound)
    // places the start at placedMs, where the position was going; then it hands over 40 ms
    // blocks of sound first taken in at trueMs, 1 ms after each is complete.
    QTest::addColumn<double>("firstMs");
    QTest::addColumn<double>("handedMs");
    QTest::addColumn<double>("placedMs");
    QTest::addColumn<double>("trueMs");
    QTest::newRow("placed at its bound, started earlier") << 300.0 << 250.0 << 50.0 << 40.0;
    QTest::newRow("placed at the input's start, started later") << 300.0 << 100.0 << 0.0 << 150.0;
    QTest::newRow("placed where it started") << 500.0 << 60.0 << 440.0 << 440.0;
}

void SoundStartTest::placedGoesOnWithoutAStep()
{
    QFETCH(double, firstMs);
    QFETCH(double, handedMs);
    QFETCH(double, placedMs);
    QFETCH(double, trueMs);
    SoundStart start;
    start.placed(qint64(firstMs * kMs), qint64(handedMs * kMs), qint64(placedMs * kMs));
    QVERIFY(start.started());
    qint64 last = start.positionAt(qint64(firstMs * kMs));
    QCOMPARE(last, qint64((firstMs - placedMs) * kMs));
    int k = int((firstMs - trueMs) / 40) + 1;
    for (qint64 now = qint64(firstMs * kMs) + kMs / 4; now <= 10000 * kMs; now += kMs / 4) {
        if (now >= qint64((trueMs + k * 40 + 1) * kMs)) {
            start.delivered(now, qint64(k * 40 * kMs));
            ++k;
        }
        const qint64 p = start.positionAt(now);
        QVERIFY2(p >= last && p - last <= kMs / 4 + kMs / 40 + 1,
                 qPrintable(QString("from %1 to %2 ns at %3 ms").arg(last).arg(p).arg(double(now) / kMs)));
        last = p;
    }
    QVERIFY2(std::abs(double(last) / kMs - (10000.0 - trueMs)) <= 2.0,
             qPrintable(QString("position %1 ms").arg(double(last) / kMs)));
}

QTEST_APPLESS_MAIN(SoundStartTest)
#include "sound_start_test.moc"
