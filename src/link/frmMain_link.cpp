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
    ports->portOpening = [this] { reader->Discard_Partial_Frame(); };

    InstrumentDetector::Menus dm;
    dm.portItems = mnuSourcePortComm;
    dm.sensorMenu = mnuSourceSensor;
    detector = std::make_shared<InstrumentDetector>(state, sv.Comm1, sv.clock, sv.dialogs, *ports, dm);
    detector->splashInfo = [this](const QString& text) { Set_Splash_Info(text); };

    connect(mnuSourceConnect, &QAction::triggered, this, [this] { mnuSourceConnect_Click(); });
    for (int i = 0; i <= 20; ++i)
        connect(mnuSourcePortComm[i], &QAction::triggered, this, [this, i] { mnuSourcePortComm_Click(i); });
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

bool frmMain::Check_Version(QString& Failed_Reason)
{
    return detector->Check_Version(Failed_Reason);
}

bool frmMain::Search_For_Instrument()
{
    // During start-up a port that cannot be opened does not stop the search.
    return detector->Search_Ports(false);
}

void frmMain::Com_Input()
{
    // While the reconnection's handshake talks to the instrument, its answers are not
    // readings: the pass only waits.
    if (Link_Held_By_Reconnect()) {
        state.Data_Ready = false;
        sv.clock.waitUntil(sv.clock.monotonic() + StreamReader::kCallLimit,
                           [this] { return !Link_Held_By_Reconnect(); });
        return;
    }
    reader->Com_Input();
}

void frmMain::mnuSourceConnect_Click()
{
    // The search shows a splash window of its own while it runs.
    frmRA3Splash* own = nullptr;
    detector->showSplash = [this, &own] {
        if (splash)
            return;
        own = new frmRA3Splash;
        own->setAttribute(Qt::WA_DeleteOnClose);
        own->show();
        splash = own;
    };
    detector->closeSplash = [this, &own] {
        if (own) {
            if (splash == own)
                splash = nullptr;
            own->close();
            own = nullptr;
        }
    };
    reconnector->stop();
    link->setSearching();
    detector->mnuSourceConnect_Click();
    Link_Settled();
    detector->showSplash = nullptr;
    detector->closeSplash = nullptr;
    // Demo mode shows so on the meter; a found instrument takes that note away.
    if (state.Port_Setting == 0)
        Set_Mode_Label(QStringLiteral("demo mode"), state.Digital_Color, true);
    else if (lblMode->text() == QLatin1String("demo mode"))
        lblMode->setVisible(false);
}

void frmMain::mnuSourcePortComm_Click(int index)
{
    reconnector->stop();
    ports->mnuSourcePortComm_Click(index);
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

}  // namespace kv
