// The main window's menu bar: every caption, access key, separator, hidden or disabled
// state and check mark, created once when the window is built.

#include <QCoreApplication>
#include <QKeySequence>
#include <QMenuBar>

#include "link/PortControl.h"
#include "shell/UserGuide.h"
#include "shell/frmMain.h"

namespace kv {

namespace {
// Appends an action to the end of the menu, so items appear in the order of the calls. The object
// name gives each action an identifier that does not depend on its caption. Checkable items start
// unchecked.
QAction* Item(QMenu* menu, const QString& caption, const QString& name, bool checkable = false)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    a->setCheckable(checkable);
    return a;
}
// Appends a submenu and gives the same object name to both the popup and its menuAction(). The
// menuAction() is the entry in the parent menu that opens the popup, and hiding or disabling that
// entry goes through it.
QMenu* Sub(QMenu* parent, const QString& caption, const QString& name)
{
    QMenu* m = parent->addMenu(caption);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    return m;
}
}  // namespace

// Fills the menu bar from left to right and each menu from top to bottom, since every addMenu,
// addAction and addSeparator appends. Each action is kept in a member that Wire_Meter and the
// other wiring connect later, so this has to run before them, or they would connect null senders.
void frmMain::Build_Menus()
{
    QMenuBar* bar = menuBar();

    // The character after "&" is the access key, here Alt+F; a caption's "&" is not shown on
    // screen.
    mnuFile = bar->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    // The ellipsis marks items that open a dialog before they act.
    mnuLoadSettings = Item(mnuFile, QStringLiteral("&Load Settings\u2026"), QStringLiteral("mnuLoadSettings"));
    mnuSaveSettingsAs = Item(mnuFile, QStringLiteral("Save Settings &As\u2026"), QStringLiteral("mnuSaveSettingsAs"));
    mnuFile->addSeparator();
    mnuFileSessions = Item(mnuFile, QStringLiteral("&Sessions"), QStringLiteral("mnuFileSessions"));
    mnuExportSessionMenu = Sub(mnuFile, QStringLiteral("&Export Session"), QStringLiteral("mnuExportSessionMenu"));
    mnuExportSession = Item(mnuExportSessionMenu, QStringLiteral("&CSV or EDF+\u2026"), QStringLiteral("mnuExportSession"));
    mnuExportBids = Item(mnuExportSessionMenu, QStringLiteral("&BIDS Dataset\u2026"), QStringLiteral("mnuExportBids"));
    mnuExportReport = Item(mnuExportSessionMenu, QStringLiteral("&Report (PDF)\u2026"), QStringLiteral("mnuExportReport"));
    mnuFile->addSeparator();
    mnuExit = Item(mnuFile, QStringLiteral("E&xit"), QStringLiteral("mnuExit"));
    // Ctrl+Q belongs to Exit only; the settings items above have no shortcut.
    mnuExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    // The recording and playback buttons as menu items, for the keyboard.
    mnuSession = bar->addMenu(QStringLiteral("Sess&ion"));
    mnuSession->setObjectName(QStringLiteral("mnuSession"));
    mnuSessionLoad = Item(mnuSession, QStringLiteral("&Load\u2026"), QStringLiteral("mnuSessionLoad"));
    // Ctrl+O and Ctrl+S load and save sessions, not the File menu's settings.
    mnuSessionLoad->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuSessionSaveAs = Item(mnuSession, QStringLiteral("Save &As\u2026"), QStringLiteral("mnuSessionSaveAs"));
    mnuSessionSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuSession->addSeparator();
    mnuSessionRecord = Item(mnuSession, QStringLiteral("&Record"), QStringLiteral("mnuSessionRecord"));
    mnuSessionRecord->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    mnuSessionPlay = Item(mnuSession, QStringLiteral("&Play/Stop"), QStringLiteral("mnuSessionPlay"));
    mnuSessionPlay->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));

    mnuSettings = bar->addMenu(QStringLiteral("&Settings"));
    mnuSettings->setObjectName(QStringLiteral("mnuSettings"));
    mnuSettingsColours = Sub(mnuSettings, QStringLiteral("&Colours"), QStringLiteral("mnuSettingsColours"));
    mnuSettingsColoursBackground = Item(mnuSettingsColours, QStringLiteral("&Background\u2026"), QStringLiteral("mnuSettingsColoursBackground"));
    mnuSettingsColoursDial = Item(mnuSettingsColours, QStringLiteral("&Dial Face\u2026"), QStringLiteral("mnuSettingsColoursDial"));
    mnuSettingsColoursNeedle = Item(mnuSettingsColours, QStringLiteral("&Needle\u2026"), QStringLiteral("mnuSettingsColoursNeedle"));
    // The "&" comes before M, so the access key is M and not B.
    mnuSettingsColoursBm = Item(mnuSettingsColours, QStringLiteral("B-&M Detect\u2026"), QStringLiteral("mnuSettingsColoursBm"));
    mnuSettingsColoursBase = Item(mnuSettingsColours, QStringLiteral("Base &Line\u2026"), QStringLiteral("mnuSettingsColoursBase"));
    mnuSettingsColoursDigital = Item(mnuSettingsColours, QStringLiteral("&Text\u2026"), QStringLiteral("mnuSettingsColoursDigital"));
    mnuSettingsColours->addSeparator();
    mnuSettingsColoursDefault = Item(mnuSettingsColours, QStringLiteral("&Set Defaults"), QStringLiteral("mnuSettingsColoursDefault"));
    mnuSettings->addSeparator();

    mnuSettingsNeedle = Sub(mnuSettings, QStringLiteral("Needle &Widths"), QStringLiteral("mnuSettingsNeedle"));
    mnuSettingsNeedleBase = Sub(mnuSettingsNeedle, QStringLiteral("&Base Line"), QStringLiteral("mnuSettingsNeedleBase"));
    mnuSettingsNeedleDisplay = Sub(mnuSettingsNeedle, QStringLiteral("&Display Needle"), QStringLiteral("mnuSettingsNeedleDisplay"));
    // Each pair is a needle width in pixels and its caption, with width 0 meaning off. The base
    // line and display needle submenus share these five entries.
    const std::array<std::pair<int, const char*>, 5> widths{
        {{0, "&off"}, {1, "&1 Pixel"}, {3, "&3 Pixels"}, {5, "&5 Pixels"}, {7, "&7 Pixels"}}};
    for (const auto& [w, caption] : widths) {
        // The item arrays are indexed by the width itself, so only slots 0, 1, 3, 5 and 7 are
        // filled. For example, width 3 gives the action "mnuSettingsNeedleBase3" in slot 3.
        // Wire_Meter loops over the same five widths.
        mnuSettingsNeedleBaseItem[w] = Item(mnuSettingsNeedleBase, QString::fromLatin1(caption),
                                            QStringLiteral("mnuSettingsNeedleBase%1").arg(w));
        mnuSettingsNeedleDisplayItem[w] = Item(mnuSettingsNeedleDisplay, QString::fromLatin1(caption),
                                               QStringLiteral("mnuSettingsNeedleDisplay%1").arg(w));
    }
    mnuSettings->addSeparator();

    mnuSettingsClock = Sub(mnuSettings, QStringLiteral("Cl&ock"), QStringLiteral("mnuSettingsClock"));
    // The three clock items are checkable but are not put in an action group here, so this code
    // does not make checking one uncheck the others.
    mnuSettingsClockNone = Item(mnuSettingsClock, QStringLiteral("&None"), QStringLiteral("mnuSettingsClockNone"), true);
    mnuSettingsClockDigital = Item(mnuSettingsClock, QStringLiteral("&Digital"), QStringLiteral("mnuSettingsClockDigital"), true);
    mnuSettingsClockAnalogue = Item(mnuSettingsClock, QStringLiteral("&Analogue"), QStringLiteral("mnuSettingsClockAnalogue"), true);

    mnuSettingsAlerts = Sub(mnuSettings, QStringLiteral("&Alerts"), QStringLiteral("mnuSettingsAlerts"));
    mnuSettingsAlertsLag = Sub(mnuSettingsAlerts, QStringLiteral("Needle &Lag"), QStringLiteral("mnuSettingsAlertsLag"));
    // Slot 0 only lines the captions up with threshold numbers 1 to 6. The loop never reads it.
    const std::array<const char*, 7> lag{"", "&1/50 sec", "1/&25 sec", "&3/50 sec", "&4/50 sec", "1/1&0 sec", "1/&5 sec"};
    // Fills slots 1 to 6 of mnuDataLagThreshold, with names such as "mnuDataLagThreshold4"; slot 0
    // is not set here.
    for (int i = 1; i <= 6; ++i)
        mnuDataLagThreshold[i] = Item(mnuSettingsAlertsLag, QString::fromLatin1(lag[i]),
                                      QStringLiteral("mnuDataLagThreshold%1").arg(i), true);
    mnuSettingsAlertsBm = Sub(mnuSettingsAlerts, QStringLiteral("&Body Motion"), QStringLiteral("mnuSettingsAlertsBm"));
    const std::array<const char*, 4> bm{"", "&Fine", "&Medium", "&Coarse"};
    // Body-motion items fill slots 1 to 3 in the same way, and slot 0 is left unset.
    for (int i = 1; i <= 3; ++i)
        mnuBodyMotionThreshold[i] = Item(mnuSettingsAlertsBm, QString::fromLatin1(bm[i]),
                                         QStringLiteral("mnuBodyMotionThreshold%1").arg(i), true);

    mnuView = bar->addMenu(QStringLiteral("&View"));
    mnuView->setObjectName(QStringLiteral("mnuView"));
    mnuViewOverview = Item(mnuView, QStringLiteral("Session &Overview"), QStringLiteral("mnuViewOverview"));

    mnuSource = bar->addMenu(QStringLiteral("So&urce"));
    mnuSource->setObjectName(QStringLiteral("mnuSource"));
    mnuSourceConnect = Item(mnuSource, QStringLiteral("&Connect"), QStringLiteral("mnuSourceConnect"));
    mnuSourceSensor = Sub(mnuSource, QStringLiteral("&Sensor"), QStringLiteral("mnuSourceSensor"));
    mnuSourceSensorLocal = Item(mnuSourceSensor, QStringLiteral("&Local"), QStringLiteral("mnuSourceSensorLocal"), true);
    mnuSourceSensorRemote = Item(mnuSourceSensor, QStringLiteral("&Remote"), QStringLiteral("mnuSourceSensorRemote"), true);
    mnuSourcePort = Sub(mnuSource, QStringLiteral("&Port"), QStringLiteral("mnuSourcePort"));
    // The port array uses slot 0 for "None" and slots 1 to 20 for numbered ports. Their captions
    // come from PortControl::Port_Item_Caption.
    mnuSourcePortComm[0] = Item(mnuSourcePort, QStringLiteral("&None"), QStringLiteral("mnuSourcePortComm0"), true);
    for (int i = 1; i <= 20; ++i)
        mnuSourcePortComm[i] = Item(mnuSourcePort, PortControl::Port_Item_Caption(i), QStringLiteral("mnuSourcePortComm%1").arg(i), true);
    // As the window is created: "None" hidden, "Comm1:" shown, the rest hidden and disabled.
    mnuSourcePortComm[0]->setVisible(false);
    // Starting at 2 leaves slot 1 visible and enabled. Slot 0 is only hidden, not disabled.
    for (int i = 2; i <= 20; ++i) {
        mnuSourcePortComm[i]->setVisible(false);
        mnuSourcePortComm[i]->setEnabled(false);
    }
    // Any serial device or pseudo-terminal, by its path: it becomes a port of its own.
    mnuSourcePort->addSeparator();
    // Comes after the separator, below all twenty numbered port items, whether they are shown or
    // not.
    mnuSourcePortDevice = Item(mnuSourcePort, QStringLiteral("&Device\u2026"), QStringLiteral("mnuSourcePortDevice"));

    mnuTools = bar->addMenu(QStringLiteral("&Tools"));
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    // Named like Sub names its submenus, because the menu bar entry that gets hidden and disabled
    // below is this menuAction().
    mnuTools->menuAction()->setObjectName(QStringLiteral("mnuTools"));
    mnuTransparentMode = Item(mnuTools, QStringLiteral("Transparent &Mode"), QStringLiteral("mnuTransparentMode"), true);
    mnuToolsUpgrade = Item(mnuTools, QStringLiteral("&Upgrade Firmware\u2026"), QStringLiteral("mnuToolsUpgrade"));
    // The Tools menu and Transparent Mode are created hidden and disabled; nothing shows them.
    mnuTools->menuAction()->setVisible(false);
    mnuTools->menuAction()->setEnabled(false);
    mnuTransparentMode->setVisible(false);
    mnuTransparentMode->setEnabled(false);

    mnuHelp = bar->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    // F1 opens the manual installed with the program; About has no shortcut.
    mnuHelpHelp = Item(mnuHelp, QStringLiteral("&User Guide"), QStringLiteral("mnuHelpHelp"));
    mnuHelpHelp->setShortcut(QKeySequence(Qt::Key_F1));
    // The window is the connection's context, so the connection goes when the window is destroyed.
    // The executable's directory is looked up each time the item is triggered, not stored.
    connect(mnuHelpHelp, &QAction::triggered, this,
            [this] { Open_User_Guide(QCoreApplication::applicationDirPath(), sv.dialogs, this); });
    mnuHelp->addSeparator();
    mnuhelpAbout = Item(mnuHelp, QStringLiteral("&About\u2026"), QStringLiteral("mnuhelpAbout"));
}

}  // namespace kv
