// The playback feeder with the sound control on its own clock (no sound device): the
// readings follow the file in step with the sound, the slider seeks, "Repeat"
// restarts, the end of the data stops feeding, and catching up shows the lag block.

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

    // The main loop's playback branch until `until` holds or `seconds` pass.
    bool run(double seconds, const std::function<bool()>& until)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < seconds * 1000) {
            clock.yieldEvents();
            if (until())
                return true;
            if (s.Playback_Mode)
                player->Playback_Reading();
            else
                clock.waitUntil(clock.monotonic() + 0.01);
        }
        return false;
    }
};

}  // namespace

class PlaybackFeederTest : public QObject {
    Q_OBJECT
private slots:
    void readingsFollowTheFileInStep();
    void sliderSeekContinuesFromRecord501();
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

void PlaybackFeederTest::sliderSeekContinuesFromRecord501()
{
    const auto records = kvtest::evenRecords(12000);
    Player<SystemClock> p(12000, records);
    p.mm.pressPlay();
    QVERIFY(p.run(2, [&] { return p.fed.size() >= 5; }));
    p.player->Slider1_Change(10000);
    QCOMPARE(p.s.Record_Count, 500);
    const size_t before = p.fed.size();
    QVERIFY(p.run(2, [&] { return p.fed.size() > before + 3; }));
    QCOMPARE(p.fed[before].firstRead, 501);
    QVERIFY(p.fed[before].number >= 501);
    QVERIFY(p.mm.position() >= 10000);
    QVERIFY(p.s.Playback_Mode);
    p.mm.pressStop();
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
