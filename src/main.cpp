// Kelvane 3: the desktop program for the Kelvane 3 instrument.

#include <QApplication>

#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/QtCommControl.h"
#include "platform/Dialogs.h"
#include "platform/QuitSignals.h"
#include "overview/SessionExport.h"
#include "shell/Startup.h"
#include "shell/frmMain.h"
#include "shell/frmRA3Splash.h"

int main(int argc, char** argv)
{
    // The exports need no window and no screen: they run before any application exists.
    if (kv::FindExportRequest(argc, argv))
        return kv::RunExportFromArguments(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvane 3"));
    QApplication::setApplicationVersion(kv::Version_Number());

    kv::SystemClock clock;
    kv::QtDialogs dialogs;
    kv::QtCommControl comm(QCoreApplication::applicationDirPath());
    kv::frmMain main(kv::Services{clock, dialogs, comm});
    dialogs.setParent(&main);
    // SIGTERM, SIGINT and SIGHUP end the program as Exit does.
    kv::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &kv::QuitSignals::quitRequested, &main, [&main](int sig) { main.Signal_Quit(sig); });
    auto* splash = new kv::frmRA3Splash;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    return kv::Run_Program(main, *splash);
}
