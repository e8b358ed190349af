// The playback feeder with the sound control on its own clock (no sound device): the
// readings follow the file in step with the sound, the slider seeks by the records'
// stamps, "Repeat" restarts, the end of the data stops feeding, and catching up hands
// on every record in order and shows the lag block. The feeder never waits: passes run
// when its timer asks for them, as the window's main loop runs them.

#include <QCheckBox>
#include <QtTest>

#include "support/FakeClock.h"
#include "player_fixture.h"

using namespace kv;
using kvtest::Fed;
using kvtest::GapRecords;
using kvtest::Player;

class PlaybackFeederTest : public QObject {
    Q_OBJECT
private slots:
    void readingsFollowTheFileInStep();
    void sliderSeekContinuesFromRecordAtPosition();
    void seekLandsOnFirstRecordReachingPosition_data();
    void seekLandsOnFirstRecordReachingPosition();
    void passesOnlyWhenRecordsFallDue();
    void seekOnStoppedPairPlaysFromThere();
    void repeatRestartsUntilStop();
    void dataWithOnlyRecordOneStopsAtOnce_data();
    void dataWithOnlyRecordOneStopsAtOnce();
    void catchUpShowsLagBlock();
    void recordsFarBehindThePositionArePassedOver();
};

void PlaybackFeederTest::readingsFollowTheFileInStep()
{
    const auto records = kvtest::evenRecords(1500);
    Player<SystemClock> p(1600, records);
    p.mm.pressPlay();
    QVERIFY(p.s.Playback_Mode());
    QVERIFY(p.run(5, [&] { return !p.s.Playback_Mode() && p.mm.mode() == SoundControl::ModeStopped; }));

    // Every record is read in file order; one the sound has passed by 10 ms or more is
    // caught up on within the call, so a loaded machine hands on fewer, never others.
    QVERIFY(p.fed.size() >= records.size() / 2);
    int32_t last = 1;
    for (const Fed& f : p.fed) {
        QCOMPARE(f.firstRead, last + 1);
        QVERIFY(f.number >= f.firstRead);
        last = f.number;
        QCOMPARE(f.rec, records[size_t(f.number - 2)]);
        QVERIFY2(f.position + SessionPlayer::kDisplayLeadMs >= f.rec.Rec_Time,
                 "handed on before the sound, with the display's delay, reached it");
        QVERIFY(f.position - f.rec.Rec_Time < SessionPlayer::kCatchUpMs);
    }
    QCOMPARE(p.fed.back().number, int32_t(records.size() + 1));
    p.run(0.3, [] { return false; });
    QCOMPARE(p.s.Play_Record, 1);  // rewound after the end
}

void PlaybackFeederTest::sliderSeekContinuesFromRecordAtPosition()
{
    const auto records = kvtest::evenRecords(12000);
    Player<SystemClock> p(12000, records);
    p.mm.pressPlay();
    QVERIFY(p.run(2, [&] { return p.fed.size() >= 5; }));
    p.player->Slider1_Change(10000);
    // Record 502 is stamped 10000 ms: the feeder goes on from it.
    QCOMPARE(p.s.Play_Record, 501);
    const size_t before = p.fed.size();
    QVERIFY(p.run(2, [&] { return p.fed.size() > before + 3; }));
    QCOMPARE(p.fed[before].firstRead, 502);
    QVERIFY(p.fed[before].number >= 502);
    QVERIFY(p.mm.position() >= 10000);
    QVERIFY(p.s.Playback_Mode());
    p.mm.pressStop();
}

// A seek lands on the first record stamped at or after the position, whatever the
// records' rate or gaps, and that record is handed on when the sound reaches it: the
// meter holds its reading until then and takes none of the records before it.
void PlaybackFeederTest::seekLandsOnFirstRecordReachingPosition_data()
{
    QTest::addColumn<int>("seekMs");
    QTest::addColumn<int>("expectedStamp");
    QTest::newRow("into the gap") << 7000 << 10000;
    QTest::newRow("at the gap's start") << 4990 << 10000;
    QTest::newRow("on the first record after the gap") << 10000 << 10000;
    QTest::newRow("just after it") << 10001 << 10020;
    QTest::newRow("before the gap") << 3000 << 3000;
    QTest::newRow("between two records") << 2990 << 3000;
}

void PlaybackFeederTest::seekLandsOnFirstRecordReachingPosition()
{
    QFETCH(int, seekMs);
    QFETCH(int, expectedStamp);
    const auto records = GapRecords();
    Player<SystemClock> p(12000, records);
    p.mm.pressPlay();
    QVERIFY(p.run(2, [&] { return p.fed.size() >= 3; }));
    p.player->Slider1_Change(seekMs);
    const size_t before = p.fed.size();
    QVERIFY(p.run(8, [&] { return p.fed.size() > before; }));
    // The first record taken after the seek is the one stamped there (a machine too busy
    // to hand it on in time catches up past it, by the usual rule), taken once the sound,
    // with the display's delay, reached it.
    const Fed& f = p.fed[before];
    QCOMPARE(records[size_t(f.firstRead - 2)].Rec_Time, expectedStamp);
    QCOMPARE(f.rec, records[size_t(f.number - 2)]);
    QVERIFY2(f.position + SessionPlayer::kDisplayLeadMs >= expectedStamp, qPrintable(QString("handed on at %1 ms").arg(f.position)));
    QVERIFY(f.position - f.rec.Rec_Time < SessionPlayer::kCatchUpMs);
    p.mm.pressStop();
}

// Between records nothing runs: a pass comes when a record falls due (or the timer looks
// again during a long gap), not over and over while the sound plays.
void PlaybackFeederTest::passesOnlyWhenRecordsFallDue()
{
    const auto records = GapRecords();
    Player<SystemClock> p(12000, records);
    p.mm.pressPlay();
    QVERIFY(p.run(2, [&] { return p.fed.size() >= 3; }));
    p.player->Slider1_Change(4000);
    const int passesBefore = p.passes;
    const size_t fedBefore = p.fed.size();
    QVERIFY(p.run(8, [&] { return p.fed.size() > fedBefore + 60; }));
    const int passes = p.passes - passesBefore;
    const int handed = int(p.fed.size() - fedBefore);
    // 1 s of records before the gap, the 5 s gap looked at every 50 ms at most, then
    // records again: about one pass per record plus the gap's looks.
    qInfo("%d passes for %d records handed on across the gap", passes, handed);
    QVERIFY2(passes <= 2 * handed + 5000 / 50 + 20, qPrintable(QString::number(passes)));
    // Each record of the take around the gap, in order, none twice.
    QCOMPARE(p.fed[fedBefore].rec.Rec_Time, 4000);
    for (size_t i = fedBefore + 1; i < p.fed.size(); ++i)
        QCOMPARE(p.fed[i].firstRead, p.fed[i - 1].number + 1);
    QVERIFY(p.player->Due_Timer_Armed());
    p.mm.pressStop();
    QVERIFY(!p.player->Due_Timer_Armed());
}

// A click on the overview of a pair that is not playing plays it from there as Play
// does: Stop is offered, the mode says "playback" and the meter follows the data from
// the record at the position; Stop ends it all.
void PlaybackFeederTest::seekOnStoppedPairPlaysFromThere()
{
    const auto records = GapRecords();
    Player<SystemClock> p(12000, records);
    QVERIFY(!p.s.Playback_Mode());
    p.player->Slider1_Change(3000);
    QCOMPARE(p.mm.mode(), int(SoundControl::ModePlaying));
    QVERIFY(p.s.Playback_Mode());
    QVERIFY(p.rec->session().playing());
    QVERIFY(p.mm.stopEnabled());
    QVERIFY(!p.mm.playEnabled());
    QCOMPARE(p.modeText, QString("playback"));
    QVERIFY(p.run(2, [&] { return p.fed.size() >= 3; }));
    QCOMPARE(records[size_t(p.fed[0].firstRead - 2)].Rec_Time, 3000);
    p.mm.pressStop();
    QVERIFY(!p.s.Playback_Mode());
    QVERIFY(!p.rec->session().playing());
    QVERIFY(!p.player->Due_Timer_Armed());
    const size_t stopped = p.fed.size();
    QTest::qWait(200);
    QCOMPARE(p.fed.size(), stopped);
}

void PlaybackFeederTest::repeatRestartsUntilStop()
{
    const auto records = kvtest::evenRecords(400);
    Player<SystemClock> p(400, records);
    p.repeat.setChecked(true);
    p.mm.pressPlay();
    QVERIFY(p.s.Repeat_Play);
    p.repeat.setChecked(false);  // latched: unchecking does not stop the repeats
    QVERIFY(p.run(5, [&] { return p.restarts >= 2; }));
    // Each repeat feeds the file again from its start.
    const auto starts = std::count_if(p.fed.begin(), p.fed.end(), [](const Fed& f) { return f.number == 2; });
    QVERIFY(starts >= 2);
    for (size_t i = 0; i < p.fedAtRestart.size(); ++i) {
        if (p.fedAtRestart[i] < p.fed.size())
            QCOMPARE(p.fed[p.fedAtRestart[i]].firstRead, 2);
    }
    p.mm.pressStop();
    QVERIFY(!p.s.Repeat_Play);
    QVERIFY(!p.s.Playback_Mode());
    const int restarts = p.restarts;
    p.run(1, [] { return false; });
    QCOMPARE(p.restarts, restarts);
    QCOMPARE(p.mm.mode(), int(SoundControl::ModeStopped));
    QCOMPARE(p.mm.position(), 0);
}

void PlaybackFeederTest::dataWithOnlyRecordOneStopsAtOnce_data()
{
    QTest::addColumn<bool>("empty");
    QTest::newRow("only record 1") << false;
    QTest::newRow("empty file") << true;
}

void PlaybackFeederTest::dataWithOnlyRecordOneStopsAtOnce()
{
    QFETCH(bool, empty);
    Player<SystemClock> p(1000, {});
    if (empty)
        QFile(p.dir.filePath("p.kvd")).resize(0);
    p.s.Reading = 4321;
    p.mm.pressPlay();
    QVERIFY(p.s.Playback_Mode());
    p.pass();
    QVERIFY(!p.s.Playback_Mode());
    QCOMPARE(p.s.Reading, 4321);  // the previous reading stays
    QVERIFY(p.fed.empty());
    QCOMPARE(p.mm.mode(), int(SoundControl::ModePlaying));  // the sound plays on
    p.mm.pressStop();
}

// The sound stands 1000 ms in while the data starts behind it (the main loop was held):
// the records the sound left behind reach the meter one per pass, in order, with their
// values, the next pass asked for at once, and the lag block goes up; it comes down at
// the first call more than 0.1 s after the last record handed on late.
void PlaybackFeederTest::catchUpShowsLagBlock()
{
    Player<FakeClock> p(2000, {{1, 960, 80}, {2, 980, 80}, {3, 995, 80}, {4, 1020, 80}, {5, 1040, 80}});
    p.mm.setTo(1000);
    p.mm.setCommand("Seek");
    p.s.Play_Record = 1;
    p.s.Feeding_Records = true;

    for (int reading : {1, 2, 3}) {
        p.pass();
        QCOMPARE(p.player->Consumed, 1);
        QCOMPARE(p.s.Reading, reading);
        QVERIFY(p.s.Data_Ready);
        QVERIFY(p.warning);
    }
    QVERIFY(p.player->Due_Timer_Armed());

    p.clock.advance(0.05);
    p.pass();
    QCOMPARE(p.player->Consumed, 1);
    QCOMPARE(p.s.Reading, 4);
    QVERIFY(p.warning);  // held for 0.1 s

    p.clock.advance(0.06);
    p.pass();
    QVERIFY(!p.warning);
}

// Records far behind the sound (stamps that lag it by seconds, as in a file stamped 0)
// are passed over in one call; the ones near the sound reach the meter one by one.
void PlaybackFeederTest::recordsFarBehindThePositionArePassedOver()
{
    Player<FakeClock> p(8000, {{1, 0, 80}, {2, 0, 80}, {3, 0, 80}, {4, 4000, 80}, {5, 4990, 80}, {6, 7000, 80}});
    p.mm.setTo(5000);
    p.mm.setCommand("Seek");
    p.s.Play_Record = 1;
    p.s.Feeding_Records = true;

    p.pass();
    QCOMPARE(p.player->Consumed, 4);
    QCOMPARE(p.s.Reading, 4);
    p.pass();
    QCOMPARE(p.player->Consumed, 1);
    QCOMPARE(p.s.Reading, 5);
}

QTEST_MAIN(PlaybackFeederTest)
#include "playback_feeder_test.moc"
