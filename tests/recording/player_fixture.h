#pragma once
// The playback side of the window for the player's tests: the sound control (on a sound
// device, or on its own clock), the controls the player works with, a recorded pair in a
// temporary folder, loaded, and the main loop's playback pass run whenever the feeder's
// timer asks for one. Every record handed on is noted with the moment it was.

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SoundControl.h"
#include "recording/SessionPlayer.h"
#include "recording/SessionRecorder.h"
#include "recording_test_util.h"
#include "state/SessionState.h"
#include "shell/PassReading.h"

namespace kvtest {

struct Fed {
    int32_t firstRead;  // the first record the call read (it may have caught up past it)
    int32_t number;
    kv::DataRecord rec;
    int32_t position;
    qint64 atMs;  // since the fixture was made
};

template <class ClockT>
struct Player {
    QTemporaryDir dir;
    kv::SessionState s;
    ClockT clock;
    kv::ScriptedDialogs dialogs;
    kv::SoundControl mm;
    QLabel loaded, wavTime;
    QPushButton saveAs;
    QCheckBox repeat;
    QProgressBar progress;
    QSlider slider;
    bool warning = false;
    QString modeText;
    std::unique_ptr<kv::SessionRecorder> rec;
    std::unique_ptr<kv::SessionPlayer> player;
    // One playback pass of the main loop: the feeder's answer becomes the pass's reading.
    void pass() { kv::Take_Pass_Reading(s, player->Playback_Reading()); }
    QElapsedTimer since;
    std::vector<Fed> fed;
    int restarts = 0;
    std::vector<qint64> restartAtMs;    // each of Repeat's restarts of the sound
    std::vector<size_t> fedAtRestart;   // fed.size() at that moment
    int passes = 0;       // passes the feeder asked for
    int emptyPasses = 0;  // of which handed nothing on

    Player(int soundMs, const std::vector<kv::DataRecord>& records, bool useDevice = false)
        : mm(nullptr, useDevice)
    {
        since.start();
        kv::RecordingView v{&mm, &loaded, &wavTime, &saveAs, &repeat, &progress, &slider,
                            [this](const QString& c, kv::VbColor, bool) {
                                if (c == "repeat" && modeText != "repeat") {
                                    ++restarts;
                                    restartAtMs.push_back(since.elapsed());
                                    fedAtRestart.push_back(fed.size());
                                }
                                modeText = c;
                            },
                            [this](bool on) { warning = on; }, [this] { return warning; }};
        rec = std::make_unique<kv::SessionRecorder>(s, clock, dialogs, v);
        player = std::make_unique<kv::SessionPlayer>(s, clock, dialogs, v, *rec);
        player->fed = [this](int32_t n, const kv::DataRecord& r, int32_t pos) {
            fed.push_back({n - player->Consumed + 1, n, r, pos, since.elapsed()});
        };
        // The main loop's playback pass, run when the feeder's record falls due.
        player->recordDue = [this] {
            if (!s.Playback_Mode())
                return;
            ++passes;
            const size_t before = fed.size();
            pass();
            QCOMPARE(s.Data_Ready, fed.size() == before + 1);
            if (!s.Data_Ready)
                ++emptyPasses;
        };
        QObject::connect(&mm, &kv::SoundControl::PlayClick, [this](bool&) { player->Play_Pressed(); });
        QObject::connect(&mm, &kv::SoundControl::PlayCompleted, [this](int e) { player->Playback_Started(e); });
        QObject::connect(&mm, &kv::SoundControl::StopClick, [this](bool&) { player->Stop_Pressed(); });
        QObject::connect(&mm, &kv::SoundControl::StopCompleted, [this](int) { player->Stopped(); });
        QObject::connect(&mm, &kv::SoundControl::StatusUpdate, [this] { player->Status_Update(); });
        writeSilence(dir.filePath("p.wav"), soundMs);
        writeDataFile(dir.filePath("p.kvd"), records);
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
inline std::vector<kv::DataRecord> GapRecords()
{
    std::vector<kv::DataRecord> out;
    for (int t = 0; t < 5000; t += 20)
        out.push_back({t, t, kv::kRecordType});
    for (int t = 10000; t < 12000; t += 20)
        out.push_back({t, t, kv::kRecordType});
    return out;
}

}  // namespace kvtest
