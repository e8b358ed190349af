// Arbitrary bytes as a ".kvd" data file, loaded with its sound file and fed through the
// playback feeder until the feeding stops: it must end cleanly, never crash or hang.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "support/FakeClock.h"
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

struct World {
    QTemporaryDir dir;
    World()
    {
        WavFormat f;
        QString err;
        writeWavFile(dir.filePath("f.wav"), f, QByteArray(int(f.bytesForMs(2000)), '\0'), err);
    }
};

World& TheWorld()
{
    static int argc = 1;
    static char name[] = "fuzz_datafile";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
    static World w;
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = TheWorld();
    const QString kvd = w.dir.filePath("f.kvd");
    {
        QFile f(kvd);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    SessionState s;
    FakeClock clock;  // the sound is never played: no waits, only the data's own order
    ScriptedDialogs dialogs;
    SoundControl mm(nullptr, false);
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
    dialogs.fileAnswers.push_back(kvd);
    player.cmdLoadKVFile_Click();
    if (!dialogs.messages.empty())
        abort();  // the pair exists: loading it must not complain
    // Sound stopped part-way in, so records behind it are caught up on in one call.
    mm.setTo(1000);
    mm.setCommand("Seek");
    s.Play_Record = 1;
    s.Feeding_Records = true;  // the player feeds the loop from the file
    const int32_t records = int32_t(size / kRecordLength);
    int calls = 0;
    while (s.Playback_Mode()) {
        player.Playback_Reading();
        if (++calls > records + 2)
            abort();  // every call reads at least one record, so it must have ended
    }
    return 0;
}
