#include "shell/Startup.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include "shell/frmMain.h"
#include "shell/frmRA3Splash.h"

namespace kv {

int Run_Program(frmMain& main, frmRA3Splash& splash)
{
    // The splash closes itself at the end of the load (it may delete itself then).
    // The splash first, centred, with its status line.
    splash.adjustSize();
    if (const QScreen* screen = splash.screen())
        splash.move(screen->availableGeometry().center() - splash.rect().center());
    splash.show();
    splash.lblInfo->setText(QStringLiteral("Loading"));
    main.Set_Splash(&splash);
    // Once the loaded window is ready: show it, and its first activation starts the
    // main loop. The program ends when the loop does.
    main.loaded = [&main] {
        main.Restore_Window_Place();
        main.show();
        main.Form_Activate();
    };
    main.programEnded = [] { QCoreApplication::exit(0); };
    // The load (the instrument search runs in it) starts once the splash is on screen.
    QTimer::singleShot(0, &main, [&main] { main.Form_Load(); });
    QApplication::exec();
    // The loop has ended: every window closes without further events.
    main.programEnded = nullptr;
    main.hide();
    return 0;
}

}  // namespace kv
