// The main window's graph and clock handlers: they forward to the strip chart and the
// session clock, created and connected in Wire_Graph.

#include <QAction>
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QTimer>

#include "graph/SessionClock.h"
#include "graph/StripChart.h"
#include "platform/DrawSurface.h"
#include "shell/frmMain.h"

namespace kv {

void frmMain::Wire_Graph()
{
    // The chart is made first because the session clock is handed a reference to it.
    chart = std::make_shared<StripChart>(state, sv.clock, *picGraph);
    sessionClock = std::make_shared<SessionClock>(
        state, sv.clock, *picTime, *lblTime, *chart,
        ClockMenu{mnuSettingsClockNone, mnuSettingsClockDigital, mnuSettingsClockAnalogue});

    connect(tmrClock, &QTimer::timeout, this, [this] { tmrClock_Timer(); });
    connect(mnuSettingsClockNone, &QAction::triggered, this, [this] { mnuSettingsClockNone_Click(); });
    connect(mnuSettingsClockDigital, &QAction::triggered, this, [this] { mnuSettingsClockDigital_Click(); });
    connect(mnuSettingsClockAnalogue, &QAction::triggered, this, [this] { mnuSettingsClockAnalogue_Click(); });
    // Connected to toggled, not clicked, so the chart follows the box however it changes,
    // including through the View menu item, which clicks the box.
    connect(chkGraphOn, &QCheckBox::toggled, this, [this] { chkGraphOn_Click(); });

    Wire_Layout();
}

void frmMain::Init_Graph()
{
    chart->Init_Graph();
}

void frmMain::Update_Graph()
{
    chart->Update_Graph();
}

void frmMain::chkGraphOn_Click()
{
    chart->Enable_Graph(chkGraphOn->isChecked());
}

void frmMain::tmrClock_Timer()
{
    sessionClock->tmrClock_Timer();
    // Each clock tick also redraws the dial without clearing it first (false).
    Draw_Dial(false);
}

void frmMain::mnuSettingsClockNone_Click()
{
    sessionClock->Choose_Clock(0);
}

void frmMain::mnuSettingsClockDigital_Click()
{
    // Choose_Clock's numbers are 0 none, 1 analogue, 2 digital, so Digital passes 2 although it is
    // the menu's middle item.
    sessionClock->Choose_Clock(2);
}

void frmMain::mnuSettingsClockAnalogue_Click()
{
    sessionClock->Choose_Clock(1);
}

}  // namespace kv
