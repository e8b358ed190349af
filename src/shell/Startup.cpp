#include "shell/Startup.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>

#include "platform/Clock.h"
#include "shell/frmMain.h"
#include "shell/frmRA3Splash.h"

namespace kv {

int Run_Program(frmMain& main, frmRA3Splash& splash)
{
    // The splash closes itself at the end of the load (it may delete itself then).
    // 1-2. Splash first, with its status line.
    splash.adjustSize();
    if (const QScreen* screen = splash.screen())
        splash.move(screen->availableGeometry().center() - splash.rect().center());
    splash.show();
    splash.lblInfo->setText(QStringLiteral("Loading"));
    main.sv.clock.yieldEvents();
    // 3. Load the main window (the instrument search runs here), show it and enter the
    // loop through its first activation.
    main.splash = &splash;
    main.Form_Load();
    main.Restore_Window_Place();
    main.show();
    main.sv.clock.yieldEvents();
    main.Form_Activate();
    // The loop has ended: every window closes without further events.
    main.hide();
    return 0;
}

}  // namespace kv
