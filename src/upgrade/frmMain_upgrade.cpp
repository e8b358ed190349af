// The main window's Tools > Upgrade Firmware and Help > About handlers.

#include <QAction>

#include "link/LinkState.h"
#include "link/Reconnector.h"
#include "platform/Dialogs.h"
#include "shell/frmMain.h"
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
    const int port = state.Comm_Port;
    if (port < 0 || port >= static_cast<int>(state.Port_Exists.size()) || !state.Port_Exists[port]) {
        sv.dialogs.message(QStringLiteral("Must select comms port using RA3 option from Source Menu"), MsgButtons::OK,
                           MsgIcon::Information, QStringLiteral("Firmware Upgrade"));
        return;
    }
    // The upload owns the port while its dialog is open: no reconnection meanwhile.
    reconnector->stop();
    link->setSearching();
    frmUpgrade upgrade(sv.Comm1, sv.clock, sv.dialogs, [this] { Com_Open(); }, [this] { Com_Close(); }, this);
    upgrade.exec();
    Link_Settled();
}

void frmMain::mnuhelpAbout_Click()
{
    frmAbout about(state, sv.dialogs, SysInfoLauncher::System(), this);
    about.exec();
}

}  // namespace kv
