#pragma once
// The main window: its controls, its menus and the handlers named after them. Each
// handler is a few lines that call into the subsystem that owns the behaviour; the
// handlers of a subsystem are defined in that subsystem's folder (frmMain_<name>.cpp).

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

#include "overview/SessionDetails.h"
#include "platform/Clock.h"
#include "platform/Version.h"
#include "state/SessionState.h"

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

namespace kvtest {
struct WindowPeer;
}

namespace kv {

class Clock;
class CommControl;
class Dialogs;
class DrawSurface;
class ClickLabel;
class frmRA3Splash;
// Subsystem objects; each is defined in its own folder.
class PortControl;
class InstrumentDetector;
class StreamReader;
class ReadingProcessor;
class ColourItems;
class Dial;
class GainKnob;
class StripChart;
class SessionClock;
class SoundControl;
class SessionRecorder;
class SessionPlayer;
class StatusLine;
class LinkState;
class Reconnector;
class OverviewWindow;
class RecordingSession;
class PlayPosition;
class SessionMarkers;
class MarkerListWindow;
class SessionIndex;
class SessionsWindow;

// What the main window needs from the platform; tests pass fakes.
struct Services {
    Clock& clock;
    Dialogs& dialogs;
    CommControl& Comm1;
    QString appDir = {};  // the program's folder; empty = where the executable is
    QString templateFile = {};  // the template sound file; empty = beside the session file
    QString windowPrefs = {};  // ini file of the window's own size and place; empty = not remembered
};

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(Services services, QWidget* parent = nullptr);
    ~frmMain() override;

    // The program's state, to read. Each part is written by its owner, which the window
    // wires with the part when it builds it (state/SessionState.h names the owners).
    const SessionState& State() const { return state; }

    // ---- Start-up, loop and exit (shell) ---------------------------------------------
    // Starts the load: the steps up to the instrument search run at once, the search
    // and the splash's hold run on the clock; `loaded` runs when the load has ended.
    void Form_Load();
    bool Load_Done() const { return loadDone_; }
    // Form_Load's first step: the program's folder, its working files and version text
    // (the firmware command line needs no more of the start-up).
    void Find_Program_Files();
    std::function<void()> loaded;
    // Every activation redraws; the first one sets up the main loop, whose passes then
    // run whenever there is work for one, until Quit_Flag is set.
    void Form_Activate();
    // One pass of the main loop (re-layout, read or feed, and process). Never waits.
    void Loop_Pass();
    // Asks for a pass as soon as the event loop is free (several asks make one pass).
    void Request_Pass();
    // Runs the first-activation set-up without starting the loop (tests drive passes).
    void Prepare_Loop();
    // The passes start running on their own (readings arrived, a resize...).
    void Start_Loop();
    // The main loop runs (the first activation's set-up, the offer of an unsaved take
    // included, is done).
    bool Loop_Running() const { return inLoop_; }
    // Passes of the main loop run so far.
    uint64_t Passes_Run() const { return passesRun_; }
    // The program ends: the port closes and `programEnded` runs (once).
    void End_Program();
    std::function<void()> programEnded;
    void cmdExit_Click();
    void mnuExit_Click();
    // The Session menu: each item presses its button, as a click does (a disabled
    // button does nothing); the items show the buttons' enabled states.
    void mnuSessionLoad_Click();
    void mnuSessionSaveAs_Click();
    void mnuSessionRecord_Click();
    void mnuSessionPlay_Click();
    void Sync_Session_Menu();
    bool Session_Button(const QObject* o) const;
    void Form_QueryUnload();
    // The window closes (or Exit): an unsaved take is offered to be saved or discarded,
    // once; never after a termination signal.
    void Ask_About_Unsaved_Take();
    // The exit steps: a note being written in the marker list is kept, and the markers
    // of an unsaved take that its working file could not take are written there now
    // (what cannot be written is said, on standard error after a termination signal).
    void Write_Unwritten_Markers();
    // A termination signal (SIGTERM, SIGINT, SIGHUP): a running recording is stopped and
    // kept as an unsaved take, open dialogs and menus are closed, and the window closes
    // through the Exit steps (both files written, the port closed when the loop ends).
    void Signal_Quit(int signalNumber);
    bool Quit_Requested() const { return quitRequested_; }
    // The dialogs the exit steps use: the user's, or after a termination signal the
    // ones that report on standard error and the status line and wait for nobody.
    Dialogs& Exit_Dialogs();
    // The window's size, place and maximised state from the last run (before it is
    // shown), and saved at exit.
    void Restore_Window_Place();
    void Save_Window_Place();
    // Key handling: true when the key was handled (every plain key is consumed).
    bool Form_KeyDown(int keyCode);
    void Timer2_Timer();
    void Timer3_Timer();
    void Set_Splash_Info(const QString& text);
    // The splash the start-up shows; the load writes its progress there and closes it.
    void Set_Splash(frmRA3Splash* shown) { splash = shown; }
    // The port given on the command line for this run only.
    void Set_Port_Once(int16_t port);
    // A note the status line keeps until it is replaced.
    void Set_Persistent_Note(const QString& text);

    // ---- Layout (graph folder) ------------------------------------------------------
    void Form_Resize();
    void Wire_Layout();        // fonts and frames of the controls, smallest window size
    QSize Client_Room() const;  // the largest client area the screen's available area leaves
    void Keep_On_Screen();      // moves the window back inside the screen's available area

    // ---- Settings (settings folder) ---------------------------------------------------
    bool Load_Config();
    bool Save_Config();
    void Read_Settings();
    // Hands what the settings file holds (in `stored`) to the values' owners.
    void Take_Stored_Settings(const SessionState& stored);
    void Write_Settings();
    void mnuLoadSettings_Click();
    void mnuSaveSettingsAs_Click();

    // ---- Instrument link (link folder) ------------------------------------------------
    void Init_Ports();
    void Com_Open();
    void Com_Close();
    void Com_Input();
    // A handshake, a search or a firmware upload uses the port: Connect, the Port items
    // and the upgrade are disabled meanwhile.
    bool Port_Busy() const;
    void Sync_Port_Commands();
    void mnuSourceConnect_Click();
    void mnuSourcePortComm_Click(int index);
    // Source > Port > Device…: a device path chosen or typed becomes a port and is chosen.
    void mnuSourcePortDevice_Click();
    void mnuSourceSensorLocal_Click();
    void mnuSourceSensorRemote_Click();
    void mnuTransparentMode_Click();

    // ---- Meter (meter folder) -------------------------------------------------------
    void Process_Reading();
    void Draw_Dial(bool clear);
    void Update_Dial();
    void Init_Knob();
    void Init_Gain_Labels();
    void Go_Up();
    void Go_Down();
    void mnuBodyMotionThreshold_Click(int index);
    void mnuDataLagThreshold_Click(int index);
    void chkBmDetect_Click();
    void lblBdDisplay_Click();
    void cmdResetCounter_Click();

    // ---- Graph and clock (graph folder) -------------------------------------------------
    void Init_Graph();
    void Update_Graph();
    void chkGraphOn_Click();
    void tmrClock_Timer();
    void mnuSettingsClockNone_Click();
    void mnuSettingsClockDigital_Click();
    void mnuSettingsClockAnalogue_Click();

    // ---- Recording and playback (recording folder) ------------------------------------
    void Playback_Reading();
    void cmdLoadKVFile_Click();
    void cmdSaveAs_Click();
    void Close_Files();
    void Enable_Play_Button();  // the sound control's Play button, at the end of start-up
    void Offer_Unsaved_Take();  // a take an earlier run left unsaved: save or discard
    // A take is stopped and not saved yet.
    bool Take_Unsaved() const;
    // The sound control's Record button, pressed (the start-up's "record at once").
    void Press_Record();

    // ---- Status line and the link's state (shell folder) ----------------------------------
    void Refresh_Status();
    void Status_Tick();
    // The port was chosen, searched or given up: the link's state follows the port.
    // lostDevice: the device of an instrument the search found whose port went away
    // before the search ended; it is looked for again like any other lost one.
    void Link_Settled(const QString& lostDevice = {});
    // The reconnection's handshake owns the port: the stream reader keeps off it.
    bool Link_Held_By_Reconnect() const;
    // Height the status line adds below the window's layout (0 before it exists).
    int Status_Line_Height() const;

    // ---- Session overview and export (overview folder) -------------------------------
    void mnuViewOverview_Click();
    void mnuExportSession_Click();
    void mnuExportBids_Click();
    void mnuExportReport_Click();
    QString Overview_Session() const;  // the data file the overview and export show
    void Overview_Seek(int64_t ms);     // moves the position (plays on only if it played)

    // ---- Sessions (sessions folder) --------------------------------------------------------
    void mnuFileSessions_Click();
    // Loads the pair of data file `kvd` as Load does and cues its sound at `ms`.
    void Sessions_Open(const QString& kvd, int64_t ms);
    SessionsWindow* Sessions_Window() const { return frmSessions; }
    // ---- Markers (markers folder) ---------------------------------------------------------
    // Adds a marker now (M, Session > "Add Marker", the overview): the take's time base
    // while recording, else the sound's position. False when no session is shown.
    bool Add_Marker(int kind = 0);
    // Keys 1..9: a marker of that kind, while recording or playing only.
    bool Add_Kind_Marker(int kind);
    // Session > "Marker Kinds...": the kinds' names and colours, kept per user.
    void mnuSessionMarkerKinds_Click();
    // Goes to marker `index` (0-based), or the next (+1) or previous (-1) from the
    // sound's position, seeking as the slider does.
    void Go_To_Marker(int index);
    void Step_Marker(int step);
    void mnuSessionMarkers_Click();
    void mnuExportLabels_Click();
    // M pressed while a message box of the program is open during a recording.
    bool Marker_Key(QObject* watched, QEvent* event);
    // "Marker 3 · 01:02.340 · note" for the last marker at or before `ms`; empty when none.
    QString Marker_Passed_Text(int64_t ms) const;
    // The details and markers of the session shown, for the exports.
    SessionExtras Markers_Extras() const;

    // ---- Upgrade and About (upgrade folder) ---------------------------------------------
    void mnuToolsUpgrade_Click();
    void mnuhelpAbout_Click();

    // ---- Keyboard and screen readers (shell folder) ------------------------------------
    void mnuSessionGoTo_Click();
    void Sync_Keyboard_Menus();
    // Accessible names and descriptions of the controls; Describe_Controls refreshes
    // the ones that carry a value (the dial's reading, the gain, the BD COUNT).
    void Name_Controls();
    void Describe_Controls();

    // Lag warning shown: the label's background is opaque red.
    void Set_Warning_Opaque(bool opaque);
    bool Warning_Opaque() const { return warningOpaque_; }
    // lblMode caption, colour and visibility in one call.
    void Set_Mode_Label(const QString& caption, VbColor colour, bool visible);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The command-line firmware upgrade runs the window's start steps without showing it.
    friend class UpgradeCommand;
    // Tests reach the subsystem objects through one peer of their own (tests/support).
    friend struct ::kvtest::WindowPeer;

    // The window's state, services, controls, menus, timers and subsystem objects: the
    // window wires each subsystem with what it needs; nothing else reaches them.
    SessionState state;
    Services sv;
    // ---- Start-up, loop and exit (shell) ---------------------------------------------
    frmRA3Splash* splash = nullptr;
    // ---- Layout (graph folder) ------------------------------------------------------
    bool Layout_Busy = false;  // Form_Resize is running (the height step may re-enter it)
    // ---- Instrument link (link folder) ------------------------------------------------
    bool upgradeBusy_ = false;
    std::shared_ptr<PortControl> ports;
    std::shared_ptr<InstrumentDetector> detector;
    std::shared_ptr<StreamReader> reader;
    // ---- Meter (meter folder) -------------------------------------------------------
    std::shared_ptr<ReadingProcessor> processor;
    std::shared_ptr<Dial> dial;
    std::shared_ptr<ColourItems> colours;  // the meter's look: colour and width items
    std::shared_ptr<GainKnob> knob;
    // ---- Graph and clock (graph folder) -------------------------------------------------
    std::shared_ptr<StripChart> chart;
    std::shared_ptr<SessionClock> sessionClock;
    // ---- Recording and playback (recording folder) ------------------------------------
    SoundControl* MMControl1 = nullptr;
    std::shared_ptr<SessionRecorder> recorder;
    std::shared_ptr<SessionPlayer> player;
    // The one recording state (idle, recording, take unsaved, playing), owned by the
    // recorder: its changed() signal, its pairs, stopRecording().
    RecordingSession* session = nullptr;
    // The sound's position, the one the slider, the progress bar and the overview show
    // and move.
    PlayPosition* playPosition = nullptr;
    // ---- Status line and the link's state (shell folder) ----------------------------------
    StatusLine* statusLine = nullptr;
    LinkState* link = nullptr;
    Reconnector* reconnector = nullptr;
    QTimer* tmrStatus = nullptr;
    static constexpr int kStatusTickMs = 500;
    static constexpr double kSilentAfter = 2.0;  // seconds without a reading while streaming
    static constexpr int kSavedNoteMs = 6000;
    // ---- Session overview and export (overview folder) -------------------------------
    OverviewWindow* frmOverview = nullptr;
    // ---- Sessions (sessions folder) --------------------------------------------------------
    SessionIndex* sessionIndex = nullptr;  // made when the Sessions window first opens
    SessionsWindow* frmSessions = nullptr;
    // ---- Markers (markers folder) ---------------------------------------------------------
    std::shared_ptr<SessionMarkers> markers;
    MarkerListWindow* frmMarkers = nullptr;
    QAction* mnuSessionAddMarker = nullptr;
    QAction* mnuSessionMarkerKinds = nullptr;
    QAction* mnuSessionMarkers = nullptr;
    QAction* mnuSessionNextMarker = nullptr;
    QAction* mnuSessionPreviousMarker = nullptr;
    QAction* mnuExportLabels = nullptr;
    // ---- Menus ------------------------------------------------------------------------
    QMenu* mnuFile = nullptr;
    QAction* mnuLoadSettings = nullptr;
    QAction* mnuSaveSettingsAs = nullptr;
    QAction* mnuFileSessions = nullptr;  // "Sessions": the Sessions window
    QMenu* mnuExportSessionMenu = nullptr;  // File > Export Session >
    QAction* mnuExportSession = nullptr;      // "CSV or EDF+..."
    QAction* mnuExportBids = nullptr;
    QAction* mnuExportReport = nullptr;
    QAction* mnuExit = nullptr;
    QMenu* mnuView = nullptr;
    QAction* mnuViewOverview = nullptr;
    QMenu* mnuSession = nullptr;
    QAction* mnuSessionLoad = nullptr;    // the "Load" button
    QAction* mnuSessionSaveAs = nullptr;  // the "Save As" button
    QAction* mnuSessionRecord = nullptr;  // the sound control's Record button
    QAction* mnuSessionPlay = nullptr;    // its Stop button while one is running, else Play
    QAction* mnuSessionRepeat = nullptr;  // the "Repeat" check box
    QAction* mnuSessionGoTo = nullptr;    // "Go to Time…": the position, as the slider sets it
    // The meter's controls as menu items (the keyboard's way to them).
    QMenu* mnuMeter = nullptr;
    QAction* mnuMeterGainUp = nullptr;
    QAction* mnuMeterGainDown = nullptr;
    QAction* mnuMeterBmDetect = nullptr;    // the "B-M Detect" check box
    QAction* mnuMeterBdCounting = nullptr;  // a click on the BD COUNT
    QAction* mnuMeterZero = nullptr;        // the "Zero" button
    QAction* mnuViewGraph = nullptr;        // the "Show Scrolling Graph" check box
    QMenu* mnuSettings = nullptr;
    QMenu* mnuSettingsColours = nullptr;
    QAction* mnuSettingsColoursBackground = nullptr;
    QAction* mnuSettingsColoursDial = nullptr;
    QAction* mnuSettingsColoursNeedle = nullptr;
    QAction* mnuSettingsColoursBm = nullptr;
    QAction* mnuSettingsColoursBase = nullptr;
    QAction* mnuSettingsColoursDigital = nullptr;
    QAction* mnuSettingsColoursDefault = nullptr;
    QMenu* mnuSettingsNeedle = nullptr;
    QMenu* mnuSettingsNeedleBase = nullptr;
    QMenu* mnuSettingsNeedleDisplay = nullptr;
    // Indexed by width: 0, 1, 3, 5, 7 are used.
    std::array<QAction*, 8> mnuSettingsNeedleBaseItem{};
    std::array<QAction*, 8> mnuSettingsNeedleDisplayItem{};
    QMenu* mnuSettingsClock = nullptr;
    QAction* mnuSettingsClockNone = nullptr;
    QAction* mnuSettingsClockDigital = nullptr;
    QAction* mnuSettingsClockAnalogue = nullptr;
    QMenu* mnuSettingsAlerts = nullptr;
    QMenu* mnuSettingsAlertsLag = nullptr;
    QMenu* mnuSettingsAlertsBm = nullptr;
    std::array<QAction*, 7> mnuDataLagThreshold{};     // items 1..6
    std::array<QAction*, 4> mnuBodyMotionThreshold{};  // items 1..3
    QMenu* mnuSource = nullptr;
    QAction* mnuSourceConnect = nullptr;
    QMenu* mnuSourceSensor = nullptr;
    QAction* mnuSourceSensorLocal = nullptr;
    QAction* mnuSourceSensorRemote = nullptr;
    QMenu* mnuSourcePort = nullptr;
    std::array<QAction*, 21> mnuSourcePortComm{};  // items 0..20
    QAction* mnuSourcePortDevice = nullptr;        // "Device…", below them
    QMenu* mnuTools = nullptr;
    QAction* mnuTransparentMode = nullptr;
    QAction* mnuToolsUpgrade = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuhelpAbout = nullptr;
    QAction* mnuHelpHelp = nullptr;
    // ---- Meter panel --------------------------------------------------------------------
    DrawSurface* picMeterPanel = nullptr;
    int shaCircle = -1;  // dial disc shape on picMeterPanel
    int shaCentre = -1;  // hub shape on picMeterPanel
    DrawSurface* picTime = nullptr;
    QLabel* lblTime = nullptr;
    DrawSurface* picKnob = nullptr;
    QLabel* lblGain = nullptr;
    QCheckBox* chkBmDetect = nullptr;
    QPushButton* cmdUp = nullptr;
    QPushButton* cmdDown = nullptr;
    QLabel* lblOutput = nullptr;
    QLabel* lblWarning = nullptr;
    QLabel* lblMode = nullptr;
    QLabel* lblDemoHint = nullptr;  // demo mode, no instrument chosen: how to find one
    // ---- Left column ----------------------------------------------------------------------
    QGroupBox* fraRecord = nullptr;
    QPushButton* cmdLoadKVFile = nullptr;
    QPushButton* cmdSaveAs = nullptr;
    QCheckBox* chkRepeat = nullptr;
    QLabel* lblLoadedFile = nullptr;
    QLabel* lblWAVTime = nullptr;
    QProgressBar* hscFilePos = nullptr;
    QSlider* Slider1 = nullptr;
    QWidget* fraSound = nullptr;  // holds MMControl1
    QGroupBox* picGraphBox = nullptr;
    DrawSurface* picGraph = nullptr;
    QCheckBox* chkGraphOn = nullptr;
    QLabel* lblBdCaption = nullptr;
    ClickLabel* lblBdDisplay = nullptr;
    QPushButton* cmdResetCounter = nullptr;
    QPushButton* cmdExit = nullptr;
    // ---- Timers ------------------------------------------------------------------------
    QTimer* tmrClock = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;

    void Build_Menus();
    void Build_Controls();
    void Connect_Shell();
    // Per-subsystem wiring, each defined in the subsystem's folder.
    void Wire_Link();
    void Wire_Meter();
    void Wire_Graph();
    void Wire_Recording();
    void Recording_Write_Failed(const QString& file, const QString& reason);
    void Wire_Settings();
    void Wire_Upgrade();
    void Wire_Status();
    void Wire_Overview();
    void Wire_Session_Menu();
    void Wire_Keyboard();
    void Wire_Markers();
    void Wire_Sessions();

    // The steps of Form_Resize: the panel fitted to the window's width and the screen's
    // room (and the window's height to the panel), then the panel's parts and the left
    // column placed in it.
    struct Window_Fit {
        int panelPx = 0;   // the square panel's side
        int barPx = 0;     // the menu bar's height
        int statusPx = 0;  // the status line's height
    };
    Window_Fit Fit_Panel_And_Window();
    void Set_Panel_Fonts(int panelPx);
    void Place_Dial_And_Clock(int panelPx);
    void Place_Knob(int panelPx);
    void Place_Knob_Controls(int panelPx);
    void Place_Readouts(int panelPx);
    void Place_Left_Column(int clientPx);

    // The steps of Form_Load, in their order (the first is public).
    void Load_Stored_Values();
    void Paint_Stored_Colours();
    void Stop_Timers();
    void Show_Stored_Clock_And_Graph();
    // Then, as the instrument answers: the remembered port, the search of every port,
    // and the splash's end.
    void Load_Remembered_Port();
    void Load_Search();
    void Load_Finish();
    void Close_Splash_And_Arm();

    bool warningOpaque_ = false;
    bool inLoop_ = false;
    bool loadDone_ = false;
    uint64_t passesRun_ = 0;
    std::unique_ptr<Dialogs> reportedDialogs_;
    bool ended_ = false;
    QTimer* passTimer_ = nullptr;
    QPointer<frmRA3Splash> connectSplash_;
    ClockTimer splashHold_;
    bool closing_ = false;
    bool quitRequested_ = false;  // a termination signal arrived
    bool takeAsked_ = false;      // the unsaved take was asked about at the close
    QString pairPath_;       // the pair saved last
    QString shownPairPath_;  // the status line's tool tip now
    uint64_t framesCounted_ = 0;
    QString settingsFailureSaid_;  // the settings file's write failure, once said
    QString portNote_;  // the status line's note of why a port would not open  // frames decoded that the link's state has counted
};

// The key code the key handler knows (32 Space, 38 Up, 40 Down, 77 M, 78 N, 80 P) for a
// Qt key.
int Key_Code(int qtKey);


}  // namespace kv
