// Playback timing: how far the sound position is past each record's stamp when the
// feeder hands the record on to the meter (0 = exactly on time), over a 20 s recording
// of one reading per 20 ms. Run once on the sound device (start it under
// tests/platform/with_pulse.sh for a private PulseAudio null sink) and once on the
// control's own clock without a device. Also prints the CPU share of the playback.
//
// Usage: playback_timing_bench [seconds]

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

#include "BenchSupport.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SoundControl.h"
#include "platform/WavFile.h"
#include "recording/DataFile.h"
#include "recording/SessionPlayer.h"
#include "recording/SessionRecorder.h"
#include "state/SessionState.h"

using namespace kv;
using kvbench::CpuSeconds;

namespace {

double Percentile(std::vector<int> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}

void Run(const QString& dir, int seconds, bool useDevice)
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
    bool warning = false;
    RecordingView v{&mm, &loaded, &wavTime, &saveAs, &repeat, &progress, &slider, {},
                    [&](bool on) { warning = on; }, [&] { return warning; }};
    SessionRecorder rec(s, clock, dialogs, v);
    SessionPlayer player(s, clock, dialogs, v, rec);
    QObject::connect(&mm, &SoundControl::PlayClick, [&](bool&) { player.Play_Pressed(); });
    QObject::connect(&mm, &SoundControl::PlayCompleted, [&](int e) { player.Playback_Started(e); });
    QObject::connect(&mm, &SoundControl::StatusUpdate, [&] { player.Status_Update(); });

    std::vector<int> late;
    int records = 0;
    player.fed = [&](int32_t, const DataRecord& r, int32_t pos) { late.push_back(pos - r.Rec_Time); };

    dialogs.fileAnswers.push_back(QDir(dir).filePath("bench.kvd"));
    player.cmdLoadKVFile_Click();
    records = int(QFileInfo(QDir(dir).filePath("bench.kvd")).size() / kRecordLength) - 1;

    // The feeder's passes run when its timer asks for them, as in the window; the
    // event loop ends when the sound has ended (or at the time limit).
    player.recordDue = [&] {
        if (s.Playback_Mode())
            player.Playback_Reading();
    };
    QTimer watch;
    QElapsedTimer wall;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if ((!s.Playback_Mode() && mm.mode() != SoundControl::ModePlaying) || wall.elapsed() > (seconds + 3) * 1000)
            QCoreApplication::exit(0);
    });
    watch.start(20);
    const double cpu0 = CpuSeconds();
    wall.start();
    mm.pressPlay();
    const bool device = mm.onDevice();
    QCoreApplication::exec();
    const double cpu = CpuSeconds() - cpu0;
    const double elapsed = wall.elapsed() / 1000.0;
    std::printf("%-22s records %5d handed on %5zu  lateness ms: median %4.0f  p99 %4.0f  max %4.0f  "
                "CPU %.1f%% of one core\n",
                useDevice ? (device ? "sound device" : "device (none found)") : "no device (own clock)",
                records, late.size(), Percentile(late, 0.5), Percentile(late, 0.99), Percentile(late, 1.0),
                100.0 * cpu / elapsed);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    QTemporaryDir dir;
    WavFormat f;
    QString err;
    if (!writeWavFile(dir.filePath("bench.wav"), f, QByteArray(int(f.bytesForMs(seconds * 1000)), '\0'), err)) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    DataFile df;
    df.openReadWrite(dir.filePath("bench.kvd"));
    for (int i = 0; i * 20 < seconds * 1000; ++i)
        df.writeRecord(i + 2, {30000 + i % 1000, i * 20, kRecordType});
    df.close();
    std::printf("Playback timing over a %d s recording (one record per 20 ms)\n", seconds);
    if (!SoundControl::audioDisabledByEnvironment())
        Run(dir.path(), seconds, true);
    Run(dir.path(), seconds, false);
    return 0;
}
