// The main window's instrument-link handlers: each forwards to the port control, the
// detector or the stream reader.

#include <QAction>
#include <QLabel>
#include <QMenu>

#include "link/InstrumentDetector.h"
#include "link/LinkState.h"
#include "link/Reconnector.h"
#include "link/PortControl.h"
#include "link/StreamReader.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "shell/PassReading.h"
#include "shell/frmMain.h"
#include "shell/frmRA3Splash.h"

namespace kv {

void frmMain::Wire_Link()
{
    PortControl::Menus pm;
    pm.portItems = mnuSourcePortComm;
    pm.sensorLocal = mnuSourceSensorLocal;
    pm.sensorRemote = mnuSourceSensorRemote;
    pm.transparentMode = mnuTransparentMode;
    ports = std::make_shared<PortControl>(state, sv.Comm1, sv.dialogs, pm);

    StreamReader::View view;
    view.setModeLabel = [this](const QString& c, VbColor col, bool vis) { Set_Mode_Label(c, col, vis); };
    view.setWarningOpaque = [this](bool on) { Set_Warning_Opaque(on); };
    view.warningOpaque = [this] { return Warning_Opaque(); };
    reader = std::make_shared<StreamReader>(state, sv.Comm1, sv.clock, view);
    // A reconnection's handshake reads the instrument's answers itself.
    reader->receiver().portHeld = [this] { return Link_Held_By_Reconnect(); };

    ports->quitProgram = [this] { cmdExit_Click(); };
    ports->markQuit = [this] { state.Quit_Flag = true; };
    ports->portOpening = [this] { reader->Discard_Partial_Frame(); };

    InstrumentDetector::Menus dm;
    dm.portItems = mnuSourcePortComm;
    dm.sensorMenu = mnuSourceSensor;
    detector = std::make_shared<InstrumentDetector>(state, sv.Comm1, sv.clock, sv.dialogs, *ports, dm);
    detector->splashInfo = [this](const QString& text) { Set_Splash_Info(text); };
    detector->busyChanged = [this](bool) { Sync_Port_Commands(); };
    // The Connect search shows a splash window of its own while it runs (none while the
    // start-up splash still shows).
    detector->showSplash = [this] {
        if (splash)
            return;
        connectSplash_ = new frmRA3Splash;
        connectSplash_->setAttribute(Qt::WA_DeleteOnClose);
        connectSplash_->show();
        splash = connectSplash_;
    };
    detector->closeSplash = [this] {
        if (!connectSplash_)
            return;
        if (splash == connectSplash_)
            splash = nullptr;
        connectSplash_->close();
        connectSplash_ = nullptr;
    };

    connect(mnuSourceConnect, &QAction::triggered, this, [this] { mnuSourceConnect_Click(); });
    for (int i = 0; i <= 20; ++i)
        connect(mnuSourcePortComm[i], &QAction::triggered, this, [this, i] { mnuSourcePortComm_Click(i); });
    connect(mnuSourcePortDevice, &QAction::triggered, this, [this] { mnuSourcePortDevice_Click(); });
    connect(mnuSourceSensorLocal, &QAction::triggered, this, [this] { mnuSourceSensorLocal_Click(); });
    connect(mnuSourceSensorRemote, &QAction::triggered, this, [this] { mnuSourceSensorRemote_Click(); });
    connect(mnuTransparentMode, &QAction::triggered, this, [this] { mnuTransparentMode_Click(); });
}

void frmMain::Init_Ports()
{
    ports->Init_Ports();
}

void frmMain::Com_Open()
{
    ports->Com_Open();
}

void frmMain::Com_Close()
{
    ports->Com_Close();
}

void frmMain::Com_Input()
{
    // While the reconnection's handshake talks to the instrument, its answers are not
    // readings: the pass takes none.
    if (Link_Held_By_Reconnect()) {
        state.Data_Ready = false;
        return;
    }
    Take_Pass_Reading(state, reader->Com_Input());
}

void frmMain::mnuSourceConnect_Click()
{
    // One search at a time: the item is disabled while one runs, and a second request
    // (a shortcut, a test) is ignored.
    if (Port_Busy() || state.Quit_Flag)
        return;
    reconnector->stop();
    link->setSearching();
    detector->mnuSourceConnect_Click([this](bool) {
        Link_Settled(detector->Lost_Device());
        // Demo mode shows so on the meter; a found instrument takes that note away.
        if (state.Port_Setting == 0)
            Set_Mode_Label(QStringLiteral("demo mode"), state.Digital_Color, true);
        else if (lblMode->text() == QLatin1String("demo mode"))
            lblMode->setVisible(false);
    });
}

bool frmMain::Port_Busy() const
{
    return detector->busy() || (reconnector && reconnector->handshaking()) || upgradeBusy_;
}

void frmMain::Sync_Port_Commands()
{
    const bool free = !Port_Busy();
    mnuSourceConnect->setEnabled(free);
    for (QAction* item : mnuSourcePortComm)
        if (item)
            item->setEnabled(free);
    if (mnuSourcePortDevice)
        mnuSourcePortDevice->setEnabled(free);
    if (mnuToolsUpgrade)
        mnuToolsUpgrade->setEnabled(free);
}

void frmMain::mnuSourcePortComm_Click(int index)
{
    if (Port_Busy())
        return;
    reconnector->stop();
    ports->mnuSourcePortComm_Click(index);
    Link_Settled();
}

void frmMain::mnuSourcePortDevice_Click()
{
    if (Port_Busy() || state.Quit_Flag)
        return;
    reconnector->stop();
    ports->mnuSourcePortDevice_Click();
    Link_Settled();
}

void frmMain::mnuSourceSensorLocal_Click()
{
    ports->mnuSourceSensorLocal_Click();
}

void frmMain::mnuSourceSensorRemote_Click()
{
    ports->mnuSourceSensorRemote_Click();
}

void frmMain::mnuTransparentMode_Click()
{
    ports->mnuTransparentMode_Click();
}

void frmMain::Set_Port_Once(int16_t port)
{
    ports->Set_Port_Once(port);
}

}  // namespace kv
