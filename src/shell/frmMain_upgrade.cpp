// The main window's Tools > Upgrade Firmware and Help > About handlers.

#include <QAction>
#include <memory>

#include "link/LinkState.h"
#include "link/Reconnector.h"
#include "platform/Dialogs.h"
#include "shell/WindowPlace.h"
#include "shell/frmMain.h"
#include "upgrade/PortCommandsLock.h"
#include "upgrade/frmAbout.h"
#include "upgrade/frmUpgrade.h"

namespace kv {

void frmMain::Wire_Upgrade()
{
    // The Tools menu itself stays hidden and disabled; the handler is still connected
    // so the upgrade can be reached from code.
    connect(mnuToolsUpgrade, &QAction::triggered, this, [this] { mnuToolsUpgrade_Click(); });
    connect(mnuhelpAbout, &QAction::triggered, this, [this] { mnuhelpAbout_Click(); });
}

void frmMain::mnuToolsUpgrade_Click()
{
    // One upgrade at a time: a running one is a dialog of this window. Nor does one
    // start while another part talks to the instrument itself (a search or handshake).
    for (auto* running : findChildren<frmUpgrade*>(QString(), Qt::FindDirectChildrenOnly))
        if (running->isVisible() || running->running())
            return;
    if (sv.Comm1.rawHeld() || Port_Busy())
        return;
    const int port = state.Comm_Port;
    if (port < 0 || port >= static_cast<int>(state.Port_Exists.size()) || !state.Port_Exists[port]) {
        sv.dialogs.message(QStringLiteral("Must select comms port using RA3 option from Source Menu"), MsgButtons::OK,
                           MsgIcon::Information, QStringLiteral("Firmware Upgrade"));
        return;
    }
    // The upload owns the port while its dialog is open: no reconnection meanwhile, and
    // no command that would open, search or write to the port.
    reconnector->stop();
    link->setSearching();
    std::vector<QAction*> portCommands{mnuSourceConnect, mnuSourceSensorLocal, mnuSourceSensorRemote,
                                       mnuTransparentMode, mnuToolsUpgrade};
    portCommands.insert(portCommands.end(), mnuSourcePortComm.begin(), mnuSourcePortComm.end());
    auto lock = std::make_shared<PortCommandsLock>(portCommands);
    upgradeBusy_ = true;

    // Modal as the upgrade has always been, but shown, not run in a loop of its own:
    // this handler returns and the upgrade goes on from the window's event loop.
    auto* upgrade = new frmUpgrade(sv.Comm1, sv.clock, sv.dialogs, [this] { Com_Open(); }, [this] { Com_Close(); },
                                   this);
    upgrade->setWindowModality(Qt::ApplicationModal);
    connect(upgrade, &QDialog::finished, this, [this, upgrade, lock]() mutable {
        lock.reset();
        upgradeBusy_ = false;
        Link_Settled();
        upgrade->deleteLater();
    });
    PlaceWindow(upgrade, this, upgrade->sizeHint(), QString(), QString());
    upgrade->show();
}

void frmMain::mnuhelpAbout_Click()
{
    frmAbout about(state, sv.dialogs, SysInfoLauncher::System(), this);
    about.exec();
}

}  // namespace kv
