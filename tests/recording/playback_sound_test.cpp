// The playback feeder on a real sound output (a private PulseAudio server, started by
// tests/platform/with_pulse.sh): a seek into a take with a 5 s gap goes on from the
// first record after the gap when the sound gets there, and "Repeat" starts the data
// again from record 2 with every restart of the sound.

#include <QtTest>
#include <algorithm>

#include "player_fixture.h"

using namespace kv;
using kvtest::Fed;
using kvtest::GapRecords;
using kvtest::Player;

class PlaybackSoundTest : public QObject {
    Q_OBJECT
private slots:
    void seekIntoGapWaitsForTheRecordAfterIt();
    void repeatRestartsTheDataWithTheSound();
};

void PlaybackSoundTest::seekIntoGapWaitsForTheRecordAfterIt()
{
    const auto records = GapRecords();
    Player<SystemClock> p(12000, records, true);
    p.mm.pressPlay();
    QVERIFY(p.s.Playback_Mode());
    QVERIFY2(p.mm.onDevice(), "no sound output: run under tests/platform/with_pulse.sh");
    QVERIFY(p.run(3, [&] { return p.fed.size() >= 5; }));

    p.player->Slider1_Change(7000);
    const size_t before = p.fed.size();
    const qint64 seekAt = p.since.elapsed();
    QVERIFY(p.run(8, [&] { return p.fed.size() > before; }));
    const Fed& f = p.fed[before];
    // The first record taken is the first after the gap; the meter held its reading for
    // the 3 s of sound in between, and takes it within 100 ms of the sound reaching it.
    QCOMPARE(records[size_t(f.firstRead - 2)].Rec_Time, 10000);
    QVERIFY2(f.position + SessionPlayer::kDisplayLeadMs >= 10000 && f.position - 10000 < 100, qPrintable(QString::number(f.position)));
    QVERIFY2(f.atMs - seekAt >= 2900, qPrintable(QString::number(f.atMs - seekAt)));
    qInfo("seek to 7000 ms: record stamped %d ms handed on at sound position %d ms, %lld ms after the seek",
          f.rec.Rec_Time, f.position, f.atMs - seekAt);
    // And it goes on from there in step, none skipped.
    QVERIFY(p.run(2, [&] { return p.fed.size() > before + 20; }));
    for (size_t i = before + 1; i < p.fed.size(); ++i) {
        QCOMPARE(p.fed[i].firstRead, p.fed[i - 1].number + 1);
        QVERIFY(p.fed[i].position + SessionPlayer::kDisplayLeadMs >= p.fed[i].rec.Rec_Time);
    }
    p.mm.pressStop();
    QVERIFY(!p.player->Due_Timer_Armed());
}

// A short pair played with Repeat: at each restart of the sound the first record handed
// on is record 2, soon after the restart (a generous bound here; bench/repeat_restart
// prints the figures over hundreds of restarts), and each pass of the data runs in order.
void PlaybackSoundTest::repeatRestartsTheDataWithTheSound()
{
    constexpr int kRestarts = 15;
    const auto records = kvtest::evenRecords(400);
    Player<SystemClock> p(400, records, true);
    p.repeat.setChecked(true);
    p.mm.pressPlay();
    QVERIFY2(p.mm.onDevice(), "no sound output: run under tests/platform/with_pulse.sh");
    QVERIFY(p.run(60, [&] { return p.restarts >= kRestarts + 1; }));
    p.mm.pressStop();
    QVERIFY(!p.s.Playback_Mode());

    qint64 worst = 0;
    for (int i = 0; i < kRestarts; ++i) {
        const size_t from = p.fedAtRestart[size_t(i)];
        const size_t to = p.fedAtRestart[size_t(i) + 1];
        QVERIFY2(to > from, qPrintable(QString("nothing handed on after restart %1").arg(i + 1)));
        const Fed& first = p.fed[from];
        QVERIFY2(first.firstRead == 2, qPrintable(QString("restart %1 went on from record %2").arg(i + 1).arg(first.firstRead)));
        const qint64 delay = first.atMs - p.restartAtMs[size_t(i)];
        worst = std::max(worst, delay);
        QVERIFY2(delay < 500, qPrintable(QString("restart %1: first record %2 ms after").arg(i + 1).arg(delay)));
        for (size_t k = from + 1; k < to; ++k)
            QCOMPARE(p.fed[k].firstRead, p.fed[k - 1].number + 1);
    }
    qInfo("%d restarts: the data started again at record 2 each time, at worst %lld ms after the sound", kRestarts,
          worst);
}

QTEST_MAIN(PlaybackSoundTest)
#include "playback_sound_test.moc"
