// Kelvane 3: the desktop program for the Kelvane 3 instrument.

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <functional>
#include <cstdio>

#include "overview/MarkerKinds.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/Dialogs.h"
#include "platform/QtCommControl.h"
#include "platform/QuitSignals.h"
#include "exports/BidsExport.h"
#include "exports/SessionReport.h"
#include "markers/LabelTrack.h"
#include "markers/MarkersFile.h"
#include "overview/SessionExport.h"
#include "platform/SoundDevices.h"
#include "link/PortControl.h"
#include "sessions/SessionFind.h"
#include "shell/CommandLine.h"
#include "shell/FolderLock.h"
#include "shell/ProgramFiles.h"
#include "shell/StatusLine.h"
#include "shell/QuietMessages.h"
#include "shell/RecordAtStart.h"
#include "shell/Startup.h"
#include "shell/frmMain.h"
#include "shell/frmRA3Splash.h"
#include "shell/UpgradeCommand.h"

namespace {

// Runs `work` once, from the event loop, after `shown` was first painted (or after
// `latestMs` if no paint comes, as on a screen that never exposes it).
void After_First_Paint(QWidget& shown, int latestMs, std::function<void()> work)
{
    struct Watch : QObject {
        std::function<void()> work;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                run();
            return false;
        }
        void run()
        {
            if (!work)
                return;
            // Once the paint has returned.
            QTimer::singleShot(0, this, [this, w = std::move(work)] {
                w();
                deleteLater();
            });
            work = nullptr;
        }
    };
    auto* watch = new Watch;
    watch->setParent(QCoreApplication::instance());
    watch->work = std::move(work);
    shown.installEventFilter(watch);
    QTimer::singleShot(latestMs, watch, [watch] { watch->run(); });
}

void Print(FILE* to, const QString& line)
{
    std::fprintf(to, "%s\n", line.toLocal8Bit().constData());
    std::fflush(to);
}

bool Has_Screen()
{
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

// The window's own preferences (size and place, the Sessions window's added folders) in
// the desktop's usual place.
QString Window_Prefs_File()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvane"), QStringLiteral("Kelvane 3"))
        .fileName();
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const kv::CommandLine cl = kv::Parse_Command_Line(arguments);
    switch (cl.action) {
    case kv::CommandLine::Action::Help:
    case kv::CommandLine::Action::Version:
        std::fputs(cl.text.toLocal8Bit().constData(), stdout);
        if (!cl.text.endsWith(QLatin1Char('\n')))
            std::fputs("\n", stdout);
        return cl.exitStatus;
    case kv::CommandLine::Action::Error:
        Print(stderr, cl.text);
        return cl.exitStatus;
    case kv::CommandLine::Action::Run:
        break;
    }

    kv::Install_Quiet_Messages();
    // The exports need no window and no screen: they run before any application exists.
    if (cl.exporting()) {
        // The exports name the user's kinds of marker as the window does.
        kv::SetUserMarkerKinds(kv::ReadMarkerKinds(Window_Prefs_File()));
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (!cl.exportLabels.isEmpty())
            return kv::RunExportLabels(cl.exportLabels, cl.exportOut, out, err);
        // The markers and details in the markers file beside the session go with it; one
        // that cannot be read is said so and the export goes on without it.
        auto extrasOf = [&err](const QString& kvd) {
            kv::SessionExtras extras;
            QString why;
            const QString kvm = kv::MarkersFileFor(kvd);
            if (kv::ReadMarkersFile(kvm, extras, why) == kv::MarkersRead::Bad) {
                err << QStringLiteral("%1: the markers file cannot be read (%2); exported without markers")
                           .arg(kvm, why)
                    << Qt::endl;
                extras = kv::SessionExtras{};
            }
            return extras;
        };
        if (!cl.summary.isEmpty())
            return cl.span() ? kv::RunSpanSummary(cl.summary, cl.spanFromMs, cl.spanToMs, out, err, extrasOf(cl.summary))
                             : kv::RunSummary(cl.summary, out, err, extrasOf(cl.summary));
        if (!cl.exportBids.isEmpty()) {
            kv::BidsRequest bids;
            bids.root = cl.exportOut;
            bids.subject = cl.bidsSubject;
            bids.session = cl.bidsSession;
            bids.task = cl.bidsTask;
            return kv::RunExportBids(cl.exportBids, bids, out, err, extrasOf(cl.exportBids));
        }
        if (!cl.report.isEmpty())
            return kv::RunReport(cl.report, cl.exportOut, out, err, extrasOf(cl.report));
        if (!cl.exportEdf.isEmpty())
            return kv::RunExportEdf(cl.exportEdf, cl.exportOut, out, err, extrasOf(cl.exportEdf));
        if (!cl.exportCsv.isEmpty())
            return kv::RunExportCsv(cl.exportCsv, cl.exportOut, out, err,
                                    cl.csvSemicolon ? kv::CsvFormat::Semicolon() : kv::CsvFormat{},
                                    extrasOf(cl.exportCsv));
        return kv::RunExportPng(cl.exportPng, cl.exportOut, out, err);
    }
    // --find reads the index and the folders only; Qt's SQL driver is a plugin, which an
    // application object finds.
    if (!cl.find.isEmpty()) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Kelvane 3"));
        const kv::ProgramFiles files = kv::Locate_Program_Files(
            QCoreApplication::applicationDirPath(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        const QStringList folders =
            cl.findFolders.isEmpty() ? kv::SessionFolders(files.folder, kv::AddedSessionFolders(Window_Prefs_File()))
                                     : cl.findFolders;
        QTextStream out(stdout);
        QTextStream err(stderr);
        return kv::RunFind(cl.find, folders, kv::SessionIndexFile(files.folder), out, err);
    }
    if (cl.noAudio)
        qputenv("KV_NO_AUDIO", "1");
    // A run without a window needs no screen.
    if (cl.windowless() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!Has_Screen()) {
        Print(stderr, QStringLiteral("Kelvane3: no screen to show the window on (DISPLAY is not set)"));
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvane 3"));
    QApplication::setApplicationVersion(kv::Version_Number());
    QApplication::setDesktopFileName(QStringLiteral("com.kelvane.Kelvane3"));

    const QString programDir = QCoreApplication::applicationDirPath();
    const kv::ProgramFiles files = kv::Locate_Program_Files(
        programDir, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("kelvane3"), QIcon(QDir(programDir).filePath(QStringLiteral("../icons/kelvane3-256.png")))));

    kv::SystemClock clock;
    kv::QtCommControl comm(files.folder);
    if (!cl.device.isEmpty())
        comm.setDeviceForPort(cl.port >= 1 ? cl.port : 1, cl.device);
    const int16_t portOnce = cl.demo ? 0 : !cl.device.isEmpty() ? (cl.port >= 1 ? cl.port : 1) : cl.port;

    if (!cl.upgradeFile.isEmpty()) {
        kv::CommandLineDialogs dialogs(cl.upgradeFile, [](const QString& line) { Print(stdout, line); });
        kv::frmMain main(kv::Services{clock, dialogs, comm, files.folder, files.templateFile});
        main.Set_Port_Once(portOnce);
        kv::UpgradeCommand command(main, [](const QString& line) { Print(stderr, line); });
        if (!command.start())
            return command.exitStatus();
        // The upload runs from the event loop; its end ends the loop with its status.
        QObject::connect(&command, &kv::UpgradeCommand::finished, &app,
                         [](int status) { QCoreApplication::exit(status); });
        return app.exec();
    }

    // One copy of the program per files folder: a second one would take the first one's
    // recording for a crash's leftovers, or record over it.
    kv::FolderLock folderLock(files.folder);
    const bool folderOurs = folderLock.acquire();
    if (!folderLock.reason().isEmpty())
        Print(stderr, folderLock.reason());
    if (!folderOurs)
        return 1;

    kv::QtDialogs dialogs;
    // The window's own preferences (size and place) in the desktop's usual place.
    const QString windowPrefs = Window_Prefs_File();
    kv::frmMain main(kv::Services{clock, dialogs, comm, files.folder, files.templateFile, windowPrefs});
    auto* splash = new kv::frmRA3Splash;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    // Said once, on the terminal and in the window's status line, where it stays. The
    // sound system is asked only once the splash shows: setting it up takes a few
    // tenths of a second, which the first window need not wait for.
    After_First_Paint(*splash, 1000, [&main] {
        if (!kv::Sound_Input_Available()) {
            const QString silent = QStringLiteral("no sound device: recordings will have silent sound");
            Print(stderr, silent);
            main.Set_Persistent_Note(silent);
        }
    });
    main.Set_Port_Once(portOnce);
    dialogs.setParent(&main);
    // SIGTERM, SIGINT and SIGHUP end the program as Exit does.
    kv::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &kv::QuitSignals::quitRequested, &main, [&main](int sig) { main.Signal_Quit(sig); });
    if (cl.record)
        kv::Record_When_Running(main, [](const QString& line) { Print(stderr, line); });
    return kv::Run_Program(main, *splash);
}
