// Repeat: how soon the meter follows each restart of the sound. A short pair (300 ms of
// sound, one record per 20 ms) plays with Repeat for a number of restarts; for each one
// the bench notes the delay from the restart of the sound to the first record handed
// on, and whether that record was record 2 (the data starting again with the sound).
// The feeder's passes run when its timer asks for them, as in the window. Run once on
// the sound device (under tests/platform/with_pulse.sh for a private PulseAudio null
// sink) and once on the control's own clock without a device.
//
// Usage: repeat_restart_bench [restarts]   (200 when not given)

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SoundControl.h"
#include "platform/WavFile.h"
#include "recording/DataFile.h"
#include "recording/SessionPlayer.h"
#include "recording/SessionRecorder.h"
#include "state/SessionState.h"

using namespace kv;

namespace {

constexpr int kSoundMs = 300;

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}

void Run(const QString& dir, int restartsWanted, bool useDevice)
{
    SessionState s;
    SystemClock clock;
    ScriptedDialogs dialogs;
    SoundControl mm(nullptr, useDevice);
    QLabel loaded, wavTime;
    QPushButton saveAs;
    QCheckBox repeat;
    QProgressBar progress;
    QSlider slider;
    QElapsedTimer wall;
    wall.start();

    // Each restart: its moment, then the first record handed on after it.
    std::vector<double> delays;
    int restarts = 0;
    int notFromStart = 0;
    int withoutRecord = 0;
    double restartAt = -1;
    QString mode;
    RecordingView v{&mm, &loaded, &wavTime, &saveAs, &repeat, &progress, &slider,
                    [&](const QString& c, VbColor, bool) {
                        if (c == "repeat" && mode != "repeat") {
                            if (restartAt >= 0)
                                ++withoutRecord;
                            ++restarts;
                            restartAt = wall.nsecsElapsed() / 1e6;
                        }
                        mode = c;
                    },
                    {}, {}};
    SessionRecorder rec(s, clock, dialogs, v);
    SessionPlayer player(s, clock, dialogs, v, rec);
    QObject::connect(&mm, &SoundControl::PlayClick, [&](bool&) { player.Play_Pressed(); });
    QObject::connect(&mm, &SoundControl::PlayCompleted, [&](int e) { player.Playback_Started(e); });
    QObject::connect(&mm, &SoundControl::StatusUpdate, [&] { player.Status_Update(); });
    player.fed = [&](int32_t n, const DataRecord&, int32_t) {
        if (restartAt < 0)
            return;
        delays.push_back(wall.nsecsElapsed() / 1e6 - restartAt);
        if (n - player.Consumed + 1 != 2)
            ++notFromStart;
        restartAt = -1;
    };
    player.recordDue = [&] {
        if (s.Playback_Mode())
            player.Playback_Reading();
    };

    dialogs.fileAnswers.push_back(QDir(dir).filePath("loop.kvd"));
    player.cmdLoadKVFile_Click();
    repeat.setChecked(true);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (restarts > restartsWanted || wall.elapsed() > restartsWanted * 5000LL)
            QCoreApplication::exit(0);
    });
    poll.start(50);
    mm.pressPlay();
    const bool device = mm.onDevice();
    QCoreApplication::exec();
    mm.pressStop();
    const double loops = wall.elapsed() / 1000.0;
    std::printf("%-22s restarts %4d  data from record 2: %4d (other record %d, none %d)  "
                "restart to first record ms: median %5.1f  p99 %5.1f  worst %5.1f  (%.0f s)\n",
                useDevice ? (device ? "sound device" : "device (none found)") : "no device (own clock)", restarts,
                int(delays.size()) - notFromStart, notFromStart, withoutRecord, Percentile(delays, 0.5),
                Percentile(delays, 0.99), Percentile(delays, 1.0), loops);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int restarts = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    QTemporaryDir dir;
    WavFormat f;
    QString err;
    if (!writeWavFile(dir.filePath("loop.wav"), f, QByteArray(int(f.bytesForMs(kSoundMs)), '\0'), err)) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    DataFile df;
    df.openReadWrite(dir.filePath("loop.kvd"));
    for (int i = 0; i * 20 < kSoundMs; ++i)
        df.writeRecord(i + 2, {30000 + i, i * 20, kRecordType});
    df.close();
    std::printf("Repeat over a %d ms pair (one record per 20 ms), %d restarts\n", kSoundMs, restarts);
    if (!SoundControl::audioDisabledByEnvironment())
        Run(dir.path(), restarts, true);
    Run(dir.path(), restarts, false);
    return 0;
}
