// The program's start as the Kelvane3 executable does it (real window, serial control,
// sound and dialogs) in the folder given as its argument, pressing Record as soon as the
// main loop runs. It prints "RECORDING <ms since the epoch>" once the recording has
// started, so a test can kill it at a known moment of the recording.

#include <QApplication>
#include <QDateTime>
#include <QTimer>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/QtCommControl.h"
#include "platform/SoundControl.h"
#include "recording/RecordingSession.h"
#include "shell/Startup.h"
#include "shell/frmMain.h"
#include "shell/frmRA3Splash.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: take_child <program folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    kv::SystemClock clock;
    kv::QtDialogs dialogs;
    kv::QtCommControl comm(folder);
    kv::frmMain main(kv::Services{clock, dialogs, comm, folder});
    dialogs.setParent(&main);
    auto* splash = new kv::frmRA3Splash;
    splash->setAttribute(Qt::WA_DeleteOnClose);

    // The moment the device records is announced from the recording state's own signal.
    bool announced = false;
    QObject::connect(main.session, &kv::RecordingSession::changed, [&] {
        if (!announced && main.session->recording()) {
            announced = true;
            std::printf("RECORDING %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stdout);
        }
    });
    bool pressed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!pressed && !main.state.First_Activate && main.state.Port_Resolved) {
            pressed = true;
            main.MMControl1->pressRecord();
        }
    });
    poll.start(20);
    return kv::Run_Program(main, *splash);
}
