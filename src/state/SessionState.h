#pragma once
// The program's shared state: every value that several parts of the program read, under
// one name each, with its start value, in parts that each have one writing folder.

#include <QString>
#include <array>
#include <cstdint>

#include "platform/Colour.h"

namespace kv {

// Defaults of the appearance values (also what "Set Defaults" restores).
namespace Defaults {
constexpr VbColor Back_Color = Palette::Grey;
constexpr VbColor Dial_Color = Palette::LightGrey;
constexpr VbColor GainNeedle_Color = Palette::Yellow;
constexpr VbColor BaseNeedle_Color = Palette::Magenta;
constexpr VbColor Bm_Color = Palette::Black;
constexpr VbColor Digital_Color = Palette::Black;
constexpr int16_t GainNeedle_Width = 5;
constexpr int16_t BaseNeedle_Width = 3;
constexpr int16_t ClockType = 1;
constexpr int16_t GraphEnable = 1;
constexpr int16_t DataLag_Index = 2;
constexpr int16_t BodyMotion_Index = 2;
constexpr int16_t BM_Timeout_Index = 2;
constexpr float Gain = 10.0f;
}  // namespace Defaults

// The shared values in parts. Each part is written from one folder only (named above it,
// as "Written by src/NAME."); everything else reads it. A class of the owning folder
// holds its own part for writing and the whole state read-only; the layering test
// checks the rule over the sources.

// Written by src/link.
struct LinkValues {
    int16_t Port_Setting = 0;            // remembered port; 0 = none (demo mode)
    // A port chosen on the command line for this run only (-1 = none): start-up uses it
    // instead of the remembered port, and the session file keeps the remembered one
    // unless the user picks another port during the run.
    int16_t Port_Once = -1;
    int16_t Port_Remembered = 0;         // the session file's port while Port_Once is in use
    // While the instrument search tries port after port (Port_Setting is the one being
    // tried), the port it started from, which the session file keeps until the search
    // ends with a port found or demo mode chosen; -1 when no search runs.
    int16_t Port_Before_Search = -1;
    int16_t Comm_Port = 0;               // port the serial control is opened on; 0 = none
    std::array<bool, 21> Port_Exists{};  // ports 0..20; entry 0 is always false
    bool Sensor_Remote = false;          // true = remote sensor, false = local
    int16_t Model_Number = 0;            // model digit from the version line
    QString Firmware_Version;
    QString Boot_Version;
    QString Serial_Number;
};

// A reading as the link or the player hands it to a pass of the main loop: whether there
// is one, its value, and whether it (or one taken with it) showed body motion or a lost
// link.
struct PassReading {
    bool ready = false;
    int32_t reading = 0;
    bool bodyMotion = false;
};

// The reading a pass of the main loop works on: the link's latest, or the played record.
// Written by src/shell.
struct PassValues {
    int32_t Reading = 0;      // latest reading, 0..65535 counts
    bool Data_Ready = false;  // this pass has a reading
    bool Bm_Detected = false;  // it showed body motion or a link loss
};

// Written by src/meter.
struct MeterValues {
    float Base_Reading = 32768.0f;  // reading at which the display needle is upright
    float Gain = Defaults::Gain;    // knob position 1..23 (fractional after a drag)
    std::array<QString, 43> Gain_Labels;  // factor text per knob position, 1..23 used
    float TwoPi_Per_Count = 6.28318f / 65536.0f;
    float Pi_Per_HalfCount = 3.14159f / 32768.0f;
    std::array<float, 11> Grid_Levels{};  // 1..6 = i * 65536 / 7
    int16_t Repeat_Dir = 0;               // gain auto-repeat: 1 up, -1 down, 0 none
    float Needle_Angle = 0.0f;            // display needle's dial angle as last drawn
    VbColor Needle_Color = Defaults::GainNeedle_Color;  // colour the display needle is drawn in now
    int16_t GainNeedle_LastWidth = 1;
    int16_t BaseNeedle_LastWidth = 1;

    // Alerts and counters.
    int16_t DataLag_Threshold = 1;
    int16_t BodyMotion_Threshold = 50;
    int16_t DataLag_Index = Defaults::DataLag_Index;        // checked Needle Lag item 1..6
    int16_t BodyMotion_Index = Defaults::BodyMotion_Index;  // checked Body Motion item 1..3
    int16_t BM_Timeout_Index = Defaults::BM_Timeout_Index;  // stored in the settings only
    bool Bm_Enabled = false;   // "B-M Detect" ticked
    bool Bm_Active = false;    // a body-motion hold is in force
    double Bm_Start_Time = 0;  // monotonic seconds of the latest detection
    float Bm_Hold_Time = 0.5f;
    float Bd_Count = 0.0f;
    int32_t Bd_Last_Reading = 0;
    bool Bd_Counting = false;
    int16_t Bd_Pass_Count = 0;
};

// The meter's look, as the settings file keeps it.
// Written by src/meter.
struct Appearance {
    VbColor Back_Color = Defaults::Back_Color;
    VbColor Dial_Color = Defaults::Dial_Color;
    VbColor GainNeedle_Color = Defaults::GainNeedle_Color;
    VbColor BaseNeedle_Color = Defaults::BaseNeedle_Color;
    VbColor Bm_Color = Defaults::Bm_Color;
    VbColor Digital_Color = Defaults::Digital_Color;
    int16_t GainNeedle_Width = Defaults::GainNeedle_Width;
    int16_t BaseNeedle_Width = Defaults::BaseNeedle_Width;
};

// The clock and the graph, as the settings file keeps them.
// Written by src/graph.
struct GraphChoices {
    int16_t ClockType = Defaults::ClockType;  // 0 none, 1 analogue, 2 digital
    int16_t GraphEnable = Defaults::GraphEnable;
};

// Written by src/settings.
struct SettingsFiles {
    QString Ini_File;  // full path of the settings file
    bool File_Exists = false;
};

// The program's own files and the flow of its start and end.
// Written by src/shell.
struct ProgramValues {
    bool Quit_Flag = false;
    bool First_Activate = true;
    bool Port_Resolved = false;
    bool Resized = false;
    QString App_Dir;          // the program's folder, no trailing separator
    QString Tmp_File;         // working data file of a recording
    QString Record_Template;  // template sound file a recording is opened on
    QString Version_Text;     // "Version 2.0.4"
};

// Where the recording state stands (kept by recording/RecordingSession, which alone sets it):
//   Idle         nothing recorded in this run (or the take was saved or discarded), nothing plays
//   Recording    the sound control records; each reading is written to the take
//   TakeUnsaved  a take is stopped and not saved, and nothing plays
//   Playing      the sound control plays a pair (a loaded one, or the take itself)
enum class RecordPhase { Idle, Recording, TakeUnsaved, Playing };

// Written by src/recording.
struct RecordValues {
    QString Data_File_Name;     // data file open now
    int32_t Record_Count = 0;   // records written to the take so far
    int32_t Play_Record = 0;    // record the player read last (its cursor in the data file)
    RecordPhase Phase = RecordPhase::Idle;  // set by RecordingSession only
    bool Recording_Made = false;
    // The player hands the played file's records to the main loop, which then takes its
    // readings from them instead of the port. Set by SessionPlayer only: on when a pair
    // starts playing, off at Stop and at the end of the data (the sound may play on).
    bool Feeding_Records = false;
    bool Repeat_Play = false;
    double Audio_Pos_Time = 0;  // monotonic seconds of the last time-base refresh
    int32_t Audio_Pos = 0;      // sound position (ms) at the last refresh

    // A recording runs: each reading decoded is written to the take.
    bool Recording() const { return Phase == RecordPhase::Recording; }
    // The main loop takes its readings from the played file, not from the port.
    bool Playback_Mode() const { return Feeding_Records; }
};

// The whole state: one instance lives in the main window; tests build their own.
struct SessionState : LinkValues, PassValues, MeterValues, Appearance, GraphChoices, SettingsFiles, ProgramValues,
                      RecordValues {};

// Rounds to the nearest whole number, halves to even (the program's rounding everywhere).
// Saturates at the 32-bit range (NaN gives 0).
int32_t RoundEven(double v);

// A value for Base_Reading, kept within the 32-bit reading range as a float holds it
// (at most 2147483520), so converting the base back to a reading is always defined.
float BaseReadingOf(double v);

// The whole knob position nearest to a (possibly fractional) gain, clamped to 1..23.
int GainPosition(float gain);

}  // namespace kv
