// The main window: construction of its controls, start-up (load and first activation),
// the main loop, key handling, the gain repeat timers and the exit paths.

#include "shell/frmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "meter/MeterMath.h"
#include "meter/MeterStart.h"
#include "platform/AccessibleWindows.h"
#include "platform/ClickLabel.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/Dialogs.h"
#include "platform/DrawSurface.h"
#include "platform/SoundControl.h"
#include "platform/WidgetColours.h"
#include "shell/frmRA3Splash.h"
#include "markers/MarkerListWindow.h"
#include "shell/ReportedDialogs.h"
#include "shell/StatusLine.h"
#include "link/InstrumentDetector.h"
#include "link/LinkReceiver.h"
#include "link/Reconnector.h"
#include "link/PortControl.h"
#include "link/StreamReader.h"

namespace kv {

frmMain::frmMain(Services services, QWidget* parent)
    : QMainWindow(parent), sv(services), splashHold_(services.clock)
{
    setObjectName(QStringLiteral("frmMain"));
    // The program's own windows (the overview, the markers list) as windows to screen readers.
    Install_Accessible_Windows();
    setWindowTitle(QStringLiteral("Kelvane 3"));
    Build_Menus();
    Build_Controls();
    Connect_Shell();
    Wire_Settings();
    Wire_Link();
    Wire_Meter();
    Wire_Graph();
    Wire_Recording();
    Wire_Upgrade();
    Wire_Status();
    Wire_Overview();
    Wire_Session_Menu();
    Wire_Keyboard();
    Wire_Markers();
    Wire_Sessions();
    qApp->installEventFilter(this);
}

frmMain::~frmMain()
{
    qApp->removeEventFilter(this);
    // The port control outlives the window, and the children deleted after this body
    // still run queued events (the sound output does while it closes), a lost port's
    // among them: the port control's hook into this window goes first.
    sv.Comm1.portLost = nullptr;
    // The sound output runs queued events and timers while it closes (the window's own
    // timers among them). Closed here, while every part of the window still exists,
    // not among the children deleted after this body, when the window's members are gone.
    delete MMControl1;
    MMControl1 = nullptr;
    // The marker list window shows the markers, a member gone after this body; a note
    // being written in it is kept as it closes.
    delete frmMarkers;
    frmMarkers = nullptr;
}

void frmMain::Build_Controls()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    setCentralWidget(central);

    // ---- Left column: recording and playback, graph, BD COUNT, Exit ----
    fraRecord = new QGroupBox(QStringLiteral("Record / Playback"), central);
    fraRecord->setObjectName(QStringLiteral("fraRecord"));
    cmdLoadKVFile = new QPushButton(QStringLiteral("Load"), fraRecord);
    cmdLoadKVFile->setObjectName(QStringLiteral("cmdLoadKVFile"));
    cmdSaveAs = new QPushButton(QStringLiteral("Save As"), fraRecord);
    cmdSaveAs->setObjectName(QStringLiteral("cmdSaveAs"));
    cmdSaveAs->setEnabled(false);
    chkRepeat = new QCheckBox(QStringLiteral("Repeat"), fraRecord);
    chkRepeat->setObjectName(QStringLiteral("chkRepeat"));
    lblLoadedFile = new QLabel(QStringLiteral("No file loaded"), fraRecord);
    lblLoadedFile->setObjectName(QStringLiteral("lblLoadedFile"));
    lblWAVTime = new QLabel(QStringLiteral("00:00"), fraRecord);
    lblWAVTime->setObjectName(QStringLiteral("lblWAVTime"));
    hscFilePos = new QProgressBar(fraRecord);
    hscFilePos->setObjectName(QStringLiteral("hscFilePos"));
    hscFilePos->setTextVisible(false);
    hscFilePos->setRange(0, 1);
    hscFilePos->setValue(0);
    Slider1 = new QSlider(Qt::Horizontal, fraRecord);
    Slider1->setObjectName(QStringLiteral("Slider1"));
    fraSound = new QWidget(fraRecord);
    fraSound->setObjectName(QStringLiteral("fraSound"));

    picGraphBox = new QGroupBox(central);
    picGraphBox->setObjectName(QStringLiteral("picGraphBox"));
    picGraph = new DrawSurface(picGraphBox);
    picGraph->setObjectName(QStringLiteral("picGraph"));
    picGraph->setBackColor(0xFFFFFF);
    chkGraphOn = new QCheckBox(QStringLiteral("Show Scrolling Graph"), picGraphBox);
    chkGraphOn->setObjectName(QStringLiteral("chkGraphOn"));

    lblBdCaption = new QLabel(QStringLiteral("BD COUNT"), central);
    lblBdCaption->setObjectName(QStringLiteral("lblBdCaption"));
    lblBdDisplay = new ClickLabel(QStringLiteral("0.0"), central);
    lblBdDisplay->setObjectName(QStringLiteral("lblBdDisplay"));
    cmdResetCounter = new QPushButton(QStringLiteral("Zero"), central);
    cmdResetCounter->setObjectName(QStringLiteral("cmdResetCounter"));
    cmdExit = new QPushButton(QStringLiteral("Exit"), central);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setToolTip(QStringLiteral("Quit RA3"));

    // ---- Meter panel ----
    picMeterPanel = new DrawSurface(central);
    picMeterPanel->setObjectName(QStringLiteral("picMeterPanel"));
    picMeterPanel->setFocusPolicy(Qt::StrongFocus);
    shaCircle = picMeterPanel->addShape(state.Dial_Color);
    shaCentre = picMeterPanel->addShape(Palette::Black);
    picTime = new DrawSurface(picMeterPanel);
    picTime->setObjectName(QStringLiteral("picTime"));
    lblTime = new QLabel(QStringLiteral("00:00"), picMeterPanel);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    picKnob = new DrawSurface(picMeterPanel);
    picKnob->setObjectName(QStringLiteral("picKnob"));
    lblGain = new QLabel(picMeterPanel);
    lblGain->setObjectName(QStringLiteral("lblGain"));
    lblGain->setAlignment(Qt::AlignCenter);
    chkBmDetect = new QCheckBox(QStringLiteral("B-M Detect"), picMeterPanel);
    chkBmDetect->setObjectName(QStringLiteral("chkBmDetect"));
    chkBmDetect->setChecked(true);
    cmdUp = new QPushButton(QStringLiteral("\u25B2"), picMeterPanel);
    cmdUp->setObjectName(QStringLiteral("cmdUp"));
    cmdDown = new QPushButton(QStringLiteral("\u25BC"), picMeterPanel);
    cmdDown->setObjectName(QStringLiteral("cmdDown"));
    lblOutput = new QLabel(NoReadingText(), picMeterPanel);
    lblOutput->setObjectName(QStringLiteral("lblOutput"));
    lblOutput->setAlignment(Qt::AlignCenter);
    lblWarning = new QLabel(picMeterPanel);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblMode = new QLabel(picMeterPanel);
    lblMode->setObjectName(QStringLiteral("lblMode"));
    lblMode->setVisible(false);

    // ---- Timers ----
    tmrClock = new QTimer(this);
    tmrClock->setObjectName(QStringLiteral("tmrClock"));
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    // The main loop's passes: one as soon as the event loop is free after an ask.
    passTimer_ = new QTimer(this);
    passTimer_->setObjectName(QStringLiteral("tmrPass"));
    passTimer_->setSingleShot(true);
    passTimer_->setInterval(0);
}

void frmMain::Connect_Shell()
{
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    connect(mnuExit, &QAction::triggered, this, [this] { mnuExit_Click(); });
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2_Timer(); });
    connect(Timer3, &QTimer::timeout, this, [this] { Timer3_Timer(); });
    connect(passTimer_, &QTimer::timeout, this, [this] { Loop_Pass(); });
}

void frmMain::Set_Splash_Info(const QString& text)
{
    if (splash && splash->lblInfo)
        splash->lblInfo->setText(text);
}

void frmMain::Set_Warning_Opaque(bool opaque)
{
    warningOpaque_ = opaque;
    SetBackOpaque(lblWarning, opaque);
    lblWarning->update();
}

void frmMain::Set_Mode_Label(const QString& caption, VbColor colour, bool visible)
{
    lblMode->setText(caption);
    SetForeColour(lblMode, colour);
    lblMode->setVisible(visible);
}

// ---- Start-up -------------------------------------------------------------------------

void frmMain::Form_Load()
{
    Find_Program_Files();
    Load_Stored_Values();
    Set_Meter_Start_Values(state);
    Paint_Stored_Colours();
    // The knob's centred coordinate system.
    picKnob->setScale(-1.1, 1.1, 2.2, -2.2);
    Stop_Timers();
    Show_Stored_Clock_And_Graph();
    Form_Resize();
    ports->Forget_Instrument();
    Init_Ports();
    // The rest follows as the instrument answers (or does not).
    Load_Remembered_Port();
}

void frmMain::Find_Program_Files()
{
    SessionState& s = state;
    s.App_Dir = sv.appDir.isEmpty() ? QCoreApplication::applicationDirPath() : sv.appDir;
    while (s.App_Dir.size() > 1 && (s.App_Dir.endsWith('/') || s.App_Dir.endsWith('\\')))
        s.App_Dir.chop(1);
    s.Tmp_File = s.App_Dir + QStringLiteral("/tmp.kvd");
    s.Record_Template =
        sv.templateFile.isEmpty() ? s.App_Dir + QStringLiteral("/22KHz_sample.wav") : sv.templateFile;
    s.Version_Text = Make_Version_Text();
    s.First_Activate = true;
}

void frmMain::Load_Stored_Values()
{
    // The session file is written at once when it is missing or unreadable; then the
    // settings file it names is read. A port given for this run stands in for the
    // remembered one.
    if (!Load_Config())
        Save_Config();
    Read_Settings();
    ports->Use_Port_Once();
}

void frmMain::Paint_Stored_Colours()
{
    const SessionState& s = state;
    picMeterPanel->setShapeFill(shaCircle, s.Dial_Color);
    picMeterPanel->setBackColor(s.Back_Color);
    for (QLabel* l : {lblOutput, lblGain, lblTime}) {
        SetBackColour(l, s.Back_Color);
        SetForeColour(l, s.Digital_Color);
    }
    picTime->setBackColor(s.Back_Color);
    picTime->setForeColor(s.Digital_Color);
    picKnob->setBackColor(s.Back_Color);
    picKnob->setForeColor(s.Digital_Color);
    picKnob->setFillColor(s.Digital_Color);
}

void frmMain::Stop_Timers()
{
    // Configured and left stopped: the clock, the gain repeat's delay and its steps.
    tmrClock->setInterval(1000);
    tmrClock->stop();
    Timer2->setInterval(500);
    Timer2->stop();
    Timer3->setInterval(50);
    Timer3->stop();
}

void frmMain::Show_Stored_Clock_And_Graph()
{
    const SessionState& s = state;
    // A clock type outside 0..2 checks none.
    mnuSettingsClockAnalogue->setChecked(s.ClockType == 1);
    mnuSettingsClockDigital->setChecked(s.ClockType == 2);
    mnuSettingsClockNone->setChecked(s.ClockType == 0);
    // The graph check box; its click handler follows.
    chkGraphOn->setChecked(s.GraphEnable != 0);
    chkGraphOn_Click();
}

void frmMain::Load_Remembered_Port()
{
    const SessionState& s = state;
    if (s.Port_Setting == 0) {
        Set_Splash_Info(QStringLiteral("Running in Demo Mode"));
        ports->Use_Comm_Port(0);
        state.Port_Resolved = true;
        return Load_Search();
    }
    Set_Splash_Info(QStringLiteral("Checking for Hardware"));
    if (!(s.Port_Setting >= 1 && s.Port_Setting <= 20 && s.Port_Exists[s.Port_Setting]))
        return Load_Search();
    ports->Use_Comm_Port(s.Port_Setting);
    detector->Check_Version([this](bool found, const QString&) {
        if (found) {
            state.Port_Resolved = true;
            if (state.Model_Number == 3 && state.Sensor_Remote)
                mnuSourceSensorRemote_Click();
        }
        Load_Search();
    });
}

void frmMain::Load_Search()
{
    const SessionState& s = state;
    // The remembered alert selections.
    mnuBodyMotionThreshold_Click(s.BodyMotion_Index);
    mnuDataLagThreshold_Click(s.DataLag_Index);

    // Every present port is tried until one answers, or the user chooses demo mode.
    // During start-up a port that cannot be opened does not stop the search.
    if (s.Port_Resolved)
        return Load_Finish();
    detector->Search_Ports(false, [this](bool) {
        state.Port_Resolved = true;
        Load_Finish();
    });
}

void frmMain::Load_Finish()
{
    // A port-open failure during the search does not stop the program...
    state.Quit_Flag = false;
    Link_Settled(detector->Lost_Device());
    // ...unless the program was asked to end meanwhile.
    if (quitRequested_ || ended_)
        state.Quit_Flag = true;
    // The splash stays a moment, then closes.
    splashHold_.start(Clock::Ticks(20), [this] { Close_Splash_And_Arm(); });
}

void frmMain::Close_Splash_And_Arm()
{
    if (splash) {
        splash->close();
        splash = nullptr;
    }
    // The Play button, the warning block's colour and the alerts of every start.
    Enable_Play_Button();
    SetBackColour(lblWarning, Palette::Red);
    Set_Warning_Opaque(false);
    Set_Alert_Start_Values(state);
    loadDone_ = true;
    if (ended_)
        return;
    if (loaded)
        loaded();
}

void frmMain::Form_Activate()
{
    const SessionState& s = state;
    // Every activation redraws.
    Init_Gain_Labels();
    Draw_Dial(true);
    Show_Display_Needle_Colour(state, state);
    if (s.Port_Setting == 0)
        Set_Mode_Label(QStringLiteral("demo mode"), s.Digital_Color, true);

    // Only the first activation goes on and starts the loop.
    if (!s.First_Activate)
        return;
    state.First_Activate = false;
    if (s.Quit_Flag) {
        End_Program();
        return;
    }
    Prepare_Loop();
    Start_Loop();
}

void frmMain::Prepare_Loop()
{
    state.First_Activate = false;
    Draw_Dial(true);
    Init_Graph();
    // The knob, the check box and the gain text are placed by the layout.
    state.Resized = true;
    Form_Resize();
    Init_Knob();
    if (!tmrClock->isActive())
        tmrClock->start();
    mnuSourceSensorRemote->setChecked(state.Sensor_Remote);
    mnuSourceSensorLocal->setChecked(!state.Sensor_Remote);
    Start_Counting(state);
    // A take an earlier run never saved is offered now, with the window up.
    Offer_Unsaved_Take();
}

void frmMain::Start_Loop()
{
    if (inLoop_ || ended_)
        return;
    inLoop_ = true;
    // A pass runs whenever there is something for it: readings arrived, the window
    // was resized, the next playback record fell due (the player asks).
    if (reader)
        connect(&reader->receiver(), &LinkReceiver::readingArrived, this, [this] { Request_Pass(); });
    Request_Pass();
    if (state.Quit_Flag)
        End_Program();
}

void frmMain::Request_Pass()
{
    if (inLoop_ && !state.Quit_Flag && !passTimer_->isActive())
        passTimer_->start();
}

void frmMain::Loop_Pass()
{
    SessionState& s = state;
    ++passesRun_;
    if (!tmrClock->isActive())
        tmrClock->start();
    if (s.Quit_Flag)
        return;
    if (s.Resized) {
        // Place the knob, its gain text and the check box again once the window system
        // has settled (the layout places them and redraws the knob), then redraw.
        Init_Graph();
        Form_Resize();
        Draw_Dial(true);
        s.Resized = false;
    }
    if (s.Playback_Mode()) {
        Playback_Reading();
        if (s.Data_Ready)
            Process_Reading();
        return;
    }
    Com_Input();
    if (s.Data_Ready)
        Process_Reading();
}

void frmMain::End_Program()
{
    if (ended_)
        return;
    ended_ = true;
    state.Quit_Flag = true;
    // Whatever still talks to the instrument stops; nothing of it runs later.
    detector->cancel();
    reconnector->stop();
    passTimer_->stop();
    splashHold_.stop();
    if (splash) {
        splash->close();
        splash = nullptr;
    }
    inLoop_ = false;
    // The loop has ended: close the port; the caller ends the program.
    Com_Close();
    if (programEnded)
        programEnded();
}

// ---- Keys ----------------------------------------------------------------------------

bool frmMain::Form_KeyDown(int keyCode)
{
    switch (keyCode) {
    case 32:
        Set_Base_To_Reading(state, state.Reading);
        break;
    case 38:
        Go_Up();
        break;
    case 40:
        Go_Down();
        break;
    case 77:  // M: a marker now
        Add_Marker();
        break;
    case 49: case 50: case 51: case 52: case 53: case 54: case 55: case 56: case 57:  // 1..9: a marker of a kind
        Add_Kind_Marker(keyCode - 48);
        break;
    case 78:  // N: the next marker, while playing
        if (state.Playback_Mode())
            Step_Marker(+1);
        break;
    case 80:  // P: the previous marker, while playing
        if (state.Playback_Mode())
            Step_Marker(-1);
        break;
    default:
        break;
    }
    return true;  // every key is consumed
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && Session_Button(watched))
        Sync_Session_Menu();
    if (event->type() == QEvent::KeyPress && Marker_Key(watched, event))
        return true;
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys of this window (not of dialogs or open menus), without Alt so that menu
        // access keys still work. Every key-down counts, a held key's repeats included:
        // a held arrow steps the gain on, a held Space keeps setting the base line.
        // Shortcuts (Ctrl+O, F1...) are matched before the key reaches this filter.
        if (w && w->window() == this && !(key->modifiers() & Qt::AltModifier)
                && QApplication::activePopupWidget() == nullptr)
            return Form_KeyDown(Key_Code(key->key()));
    }
    return QMainWindow::eventFilter(watched, event);
}

int Key_Code(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Space:
        return 32;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_M:
        return 77;
    case Qt::Key_1: case Qt::Key_2: case Qt::Key_3: case Qt::Key_4: case Qt::Key_5:
    case Qt::Key_6: case Qt::Key_7: case Qt::Key_8: case Qt::Key_9:
        return 49 + (qtKey - Qt::Key_1);
    case Qt::Key_N:
        return 78;
    case Qt::Key_P:
        return 80;
    default:
        return 0;  // no action (Qt's '&' and '(' carry the values 38 and 40)
    }
}

// ---- Timers of the gain buttons -------------------------------------------------------

void frmMain::Timer2_Timer()
{
    Timer2->stop();
    Timer3->start();
}

void frmMain::Timer3_Timer()
{
    if (state.Repeat_Dir == -1)
        Go_Down();
    else if (state.Repeat_Dir == 1)
        Go_Up();
}

// ---- Exit ------------------------------------------------------------------------------

void frmMain::cmdExit_Click()
{
    if (ended_)
        return;
    // A note being written in the marker list is kept before the take is offered.
    if (frmMarkers)
        frmMarkers->finishNote();
    Ask_About_Unsaved_Take();
    // A termination signal taken while its questions (or the Save As they lead to) were
    // open has ended the program through these same steps: they do not run twice.
    if (ended_)
        return;
    Write_Unwritten_Markers();
    Save_Config();
    Write_Settings();
    Save_Window_Place();
    state.Quit_Flag = true;
    // The pass under way, if any, has finished: the program ends.
    End_Program();
}

void frmMain::mnuExit_Click()
{
    cmdExit_Click();
}

void frmMain::Form_QueryUnload()
{
    if (frmMarkers)
        frmMarkers->finishNote();
    // Before the files close: "Save As" copies them.
    Ask_About_Unsaved_Take();
    Close_Files();
    cmdExit_Click();
}

Dialogs& frmMain::Exit_Dialogs()
{
    if (!quitRequested_)
        return sv.dialogs;
    if (!reportedDialogs_)
        reportedDialogs_ = std::make_unique<ReportedDialogs>([this](const QString& line) {
            if (statusLine && isVisible())
                statusLine->setPersistentNote(line);
        });
    return *reportedDialogs_;
}

void frmMain::Signal_Quit(int signalNumber)
{
    (void)signalNumber;
    if (quitRequested_ || closing_ || state.Quit_Flag)
        return;
    quitRequested_ = true;
    // The recording ends as Stop ends it: its sound and data stay as the take, unsaved.
    if (state.Recording() && MMControl1)
        MMControl1->pressStop();
    // Open menus and dialogs go first, each as if cancelled, so that nothing waits for
    // an answer that will not come.
    while (QWidget* popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible())
            dialog->reject();
    close();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // Closing is never cancelled.
    if (!closing_ && !state.Quit_Flag) {
        closing_ = true;
        Form_QueryUnload();
    }
    event->accept();
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    Form_Resize();
    if (state.Resized)
        Request_Pass();
}

void frmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !state.First_Activate)
        Form_Activate();
}

}  // namespace kv
