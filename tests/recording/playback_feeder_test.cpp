// The playback feeder with the sound control on its own clock (no sound device): the
// readings follow the file in step with the sound, the slider seeks by the records'
// stamps, "Repeat" restarts, the end of the data stops feeding, and catching up shows
// the lag block. The feeder never waits: passes run when its timer asks for them, as
// the window's main loop runs them.

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SoundControl.h"
#include "recording/SessionPlayer.h"
#include "recording/SessionRecorder.h"
#include "recording_test_util.h"
#include "shell/SessionState.h"

using namespace kv;

namespace {

struct Fed {
    int32_t firstRead;  // the first record the call read (it may have caught up past it)
    int32_t number;
    DataRecord rec;
    int32_t position;
};

template <class ClockT>
struct Player {
    QTemporaryDir dir;
    SessionState s;
    ClockT clock;
    ScriptedDialogs dialogs;
    SoundControl mm{nullptr, false};
    QLabel loaded, wavTime;
    QPushButton saveAs;
    QCheckBox repeat;
    QProgressBar progress;
    QSlider slider;
    bool warning = false;
    QString modeText;
    std::unique_ptr<SessionRecorder> rec;
    std::unique_ptr<SessionPlayer> player;
    std::vector<Fed> fed;
    int restarts = 0;
    int passes = 0;        // passes the feeder asked for
    int emptyPasses = 0;   // of which handed nothing on

    Player(int soundMs, const std::vector<DataRecord>& records)
    {
        RecordingView v{&mm, &loaded, &wavTime, &saveAs, &repeat, &progress, &slider,
                        [this](const QString& c, VbColor, bool) {
                            if (c == "repeat" && modeText != "repeat")
                                ++restarts;
                            modeText = c;
                        },
                        [this](bool on) { warning = on; }, [this] { return warning; }};
        rec = std::make_unique<SessionRecorder>(s, clock, dialogs, v);
        player = std::make_unique<SessionPlayer>(s, clock, dialogs, v, *rec);
        player->fed = [this](int32_t n, const DataRecord& r, int32_t pos) { fed.push_back({n - player->Consumed + 1, n, r, pos}); };
        // The main loop's playback pass, run when the feeder's record falls due.
        player->recordDue = [this] {
            if (!s.Playback_Mode)
                return;
            ++passes;
            const size_t before = fed.size();
            player->Playback_Reading();
            QCOMPARE(s.Data_Ready, fed.size() == before + 1);
            if (!s.Data_Ready)
                ++emptyPasses;
        };
        QObject::connect(&mm, &SoundControl::PlayClick, [this](bool&) { player->Play_Pressed(); });
        QObject::connect(&mm, &SoundControl::PlayCompleted, [this](int e) { player->Playback_Started(e); });
        QObject::connect(&mm, &SoundControl::StopClick, [this](bool&) { player->Stop_Pressed(); });
        QObject::connect(&mm, &SoundControl::StopCompleted, [this](int) { player->Stopped(); });
        QObject::connect(&mm, &SoundControl::StatusUpdate, [this] { player->Status_Update(); });
        kvtest::writeSilence(dir.filePath("p.wav"), soundMs);
        kvtest::writeDataFile(dir.filePath("p.kvd"), records);
        dialogs.fileAnswers.push_back(dir.filePath("p.kvd"));
        player->cmdLoadKVFile_Click();
    }

    // Lets the event loop run until `until` holds or `seconds` pass.
    bool run(double seconds, const std::function<bool()>& until)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < seconds * 1000) {
            if (until())
                return true;
            QTest::qWait(2);
        }
        return until();
    }
};

// A take of 12 s with a 5 s gap (a reconnection): records every 20 ms from 0 to 4980
// ms and from 10000 to 11980 ms, the reading being the stamp.
std::vector<DataRecord> GapRecords()
{
    std::vector<DataRecord> out;
    for (int t = 0; t < 5000; t += 20)
        out.push_back({t, t, kRecordType});
    for (int t = 10000; t < 12000; t += 20)
        out.push_back({t, t, kRecordType});
    return out;
}

}  // namespace

class PlaybackFeederTest : public QObject {
    Q_OBJECT
private slots:
    void readingsFollowTheFileInStep();
    void sliderSeekContinuesFromRecordAtPosition();
    void seekLandsOnFirstRecordReachingPosition_data();
    void seekLandsOnFirstRecordReachingPosition();
    void passesOnlyWhenRecordsFallDue();
    void repeatRestartsUntilStop();
    void dataWithOnlyRecordOneStopsAtOnce_data();
    void dataWithOnlyRecordOneStopsAtOnce();
    void catchUpShowsLagBlock();
};

void PlaybackFeederTest::readingsFollowTheFileInStep()
{
    const auto records = kvtest::evenRecords(1500);
    Player<SystemClock> p(1600, records);
    p.mm.pressPlay();
    QVERIFY(p.s.Playback_Mode);
    QVERIFY(p.run(5, [&] { return !p.s.Playback_Mode && p.mm.mode() == SoundControl::ModeStopped; }));

    // Every record is read in file order; one the sound has passed by 10 ms or more is
    // caught up on within the call, so a loaded machine hands on fewer, never others.
    QVERIFY(p.fed.size() >= records.size() / 2);
    int32_t last = 1;
    for (const Fed& f : p.fed) {
        QCOMPARE(f.firstRead, last + 1);
        QVERIFY(f.number >= f.firstRead);
        last = f.number;
        QCOMPARE(f.rec, records[size_t(f.number - 2)]);
        QVERIFY2(f.position >= f.rec.Rec_Time, "handed on before the sound reached it");
        QVERIFY(f.position - f.rec.Rec_Time < SessionPlayer::kCatchUpMs);
    }
    QCOMPARE(p.fed.back().number, int32_t(records.size() + 1));
    p.run(0.3, [] { return false; });
    QCOMPARE(p.s.Record_Count, 1);  // rewound after the end
}

void PlaybackFeederTest::sliderSeekContinuesFromRecordAtPosition()
{
    const auto records = kvtest::evenRecords(12000);
    Player<SystemClock> p(12000, records);
    p.mm.pressPlay();
    QVERIFY(p.run(2, [&] { return p.fed.size() >= 5; }));
    p.player->Slider1_Change(10000);
    // Record 502 is stamped 10000 ms: the feeder goes on from it.
    QCOMPARE(p.s.Record_Count, 501);
    const size_t before = p.fed.size();
    QVERIFY(p.run(2, [&] { return p.fed.size() > before + 3; }));
    QCOMPARE(p.fed[before].firstRead, 502);
    QVERIFY(p.fed[before].number >= 502);
    QVERIFY(p.mm.position() >= 10000);
    QVERIFY(p.s.Playback_Mode);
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
    // to hand it on in time catches up past it, by the usual rule), taken once the sound
    // reached it.
    const Fed& f = p.fed[before];
    QCOMPARE(records[size_t(f.firstRead - 2)].Rec_Time, expectedStamp);
    QCOMPARE(f.rec, records[size_t(f.number - 2)]);
    QVERIFY2(f.position >= expectedStamp, qPrintable(QString("handed on at %1 ms").arg(f.position)));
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
    p.mm.pressStop();
    QVERIFY(!p.s.Repeat_Play);
    QVERIFY(!p.s.Playback_Mode);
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
    QVERIFY(p.s.Playback_Mode);
    p.player->Playback_Reading();
    QVERIFY(!p.s.Playback_Mode);
    QCOMPARE(p.s.Reading, 4321);  // the previous reading stays
    QVERIFY(p.fed.empty());
    QCOMPARE(p.mm.mode(), int(SoundControl::ModePlaying));  // the sound plays on
    p.mm.pressStop();
}

// The sound stands 1000 ms in while the data starts behind it: the first call reads
// three records to catch up and raises the block; it comes down at the first call more
// than 0.1 s after.
void PlaybackFeederTest::catchUpShowsLagBlock()
{
    Player<FakeClock> p(2000, {{1, 960, 80}, {2, 980, 80}, {3, 995, 80}, {4, 1020, 80}, {5, 1040, 80}});
    p.mm.setTo(1000);
    p.mm.setCommand("Seek");
    p.s.Record_Count = 1;
    p.s.Playback_Mode = true;

    p.player->Playback_Reading();
    QCOMPARE(p.player->Consumed, 3);
    QCOMPARE(p.s.Reading, 3);
    QVERIFY(p.warning);

    p.clock.advance(0.05);
    p.player->Playback_Reading();
    QCOMPARE(p.player->Consumed, 1);
    QCOMPARE(p.s.Reading, 4);
    QVERIFY(p.warning);  // held for 0.1 s

    p.clock.advance(0.06);
    p.player->Playback_Reading();
    QCOMPARE(p.player->Consumed, 1);
    QVERIFY(!p.warning);
}

QTEST_MAIN(PlaybackFeederTest)
#include "playback_feeder_test.moc"
