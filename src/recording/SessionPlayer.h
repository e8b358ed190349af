#pragma once
// Playback: "Load" of a recording pair, the sound control's play/stop notifications
// and status updates, the slider, "Repeat", and the feeder that hands the main loop
// the recorded readings in step with the sound. The data file played is the player's
// own and only ever opened read-only: the loaded pair's, or the take's after a
// recording.
//
// The feeder never waits. Each call hands on the record that is due (the sound, with
// the display's delay added, has reached its stamp), or nothing; the next record, read ahead, waits in the player
// while a timer of its own runs to the moment the sound reaches it, and then asks for
// a main-loop pass (recordDue). Every start of the sound (Play, a seek, Repeat's
// restart) sets the feeder on the record at the sound's new position, whoever started
// it and whenever the end was noticed.

#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>

#include "platform/DrawSurface.h"
#include "recording/DataFile.h"
#include "recording/DisplayLead.h"
#include "recording/RecordingMath.h"
#include "recording/RecordingView.h"
#include "state/SessionState.h"

namespace kv {

class Clock;
class Dialogs;
class RecordingSession;
class SessionRecorder;

class SessionPlayer {
public:
    SessionPlayer(SessionState& state, Clock& clock, Dialogs& dialogs, RecordingView view, SessionRecorder& recorder);

    // The "Load" button.
    void cmdLoadKVFile_Click();
    // Loads the pair `pair` names (its folder and base name), as Load does once a file
    // is chosen.
    void Load_Pair(FilePair pair);
    // After Save As: when the pair saved is the pair loaded (and playable), loads it again.
    void Reload_If_Loaded(const QString& savedKvd);
    // Sound control notifications.
    void Play_Pressed();
    void Playback_Started(int errorCode);
    void Stop_Pressed();
    void Stopped();
    void Status_Update();
    // The user moved the slider to `ms` (or clicked the overview there): the sound plays
    // from there, and the feeder goes on from the first record stamped at or after it.
    void Slider1_Change(int ms);
    // The user moves the position of a pair that is stopped (a click on the overview):
    // only the position moves, the sound's and the data's together. The sound stays
    // stopped and rests there (the status updates keep it there instead of rewinding it
    // to 0), the needle shows the reading stamped there, and Play plays from there. The
    // Stop button, the end of the sound, a start of playback and Load forget it.
    void Cue_At(int ms);
    int Cue_Ms() const { return cueMs_; }
    // The feeder: hands on the record that is due, if any, as the pass's reading.
    // Returns at once.
    PassReading Playback_Reading();

    // The data file played (read-only).
    DataFile Play_File;
    DataRecord Data_Rec;                        // the record last handed on
    std::array<int32_t, 4> Reading_History{};   // 1 oldest .. 3 newest
    double Lag_Warn_Time = -1.0e9;              // monotonic time of the last catch-up
    int Consumed = 0;                           // records taken by the last feeder call

    // Playback body-motion threshold (fixed, whatever the menu says).
    static constexpr int kBodyMotionThreshold = 30;
    // A record handed on this far (ms) or more behind the sound shows the lag block.
    static constexpr int kCatchUpMs = 10;
    // The lag block stays up this long after the last catch-up.
    static constexpr double kLagHold = 0.1;
    // Records the sound left behind while the main loop was held (a busy moment, a
    // dialog) are handed on one per pass, in order, the passes asked for at once, so
    // the meter catches up on each of them. Records further behind than this (stamps
    // far behind the sound, all 0 say) are passed over instead, at most kMaxCatchUp in
    // one call, which keeps the window answering in between.
    static constexpr int kSkipBehindMs = 2000;
    static constexpr int kMaxCatchUp = 500;

    // The needle shows a reading this long after it is handed on: the surface's refresh
    // after a change, then one frame of the screen. A record is handed on this much
    // before the sound reaches its stamp, so the needle moves when it is heard. Assumed
    // (the surface's refresh delay and one 60 Hz frame) until the window measures it:
    // Lead follows each hand-over to the end of the meter's paint (Note_Painted) and
    // the window tells it the screen's refresh rate.
    static constexpr int kDisplayLeadMs = DrawSurface::kRepaintDelayMs + 17;
    int Display_Lead_Ms = kDisplayLeadMs;
    DisplayLead Lead{DrawSurface::kRepaintDelayMs, 1000.0 / 60};
    // The meter's paint ended: the lead follows the measured repaint.
    void Note_Painted();

    // Observation of every record handed on to the meter: its number, the record and
    // the sound position when it was handed on (tests and the timing benchmarks).
    std::function<void(int32_t recordNumber, const DataRecord& rec, int32_t position)> fed;
    // Asked for when the next record falls due (or is due at once after a start of the
    // sound): the owner runs a main-loop pass, which calls Playback_Reading().
    std::function<void()> recordDue;
    // Shows a reading on the needle without playing (the reading where a stopped pair
    // was moved to).
    std::function<void(int32_t reading)> showReading;
    // Whether the feeder's timer runs (a pass is coming).
    bool Due_Timer_Armed() const { return dueTimer_.isActive(); }

private:
    // The record read ahead that waits for the sound to reach it (number Play_Record + 1).
    struct Pending {
        bool held = false;
        DataRecord rec;
        bool bodyMotion = false;  // its reading made the last three jump
    };

    void Show_Load_Error(const QString& kind, bool missing, int code, const QString& why);
    void Name_Nothing_Loaded();
    void Idle_Mode_Label();
    bool Read_Next();
    void Feed_From(int32_t nextRecord);
    void Feed_From_Sound_Position();
    void Arm_Due_Timer();
    void Stop_Feeding();
    int32_t First_Record_Reaching(int32_t ms);

    static constexpr int kRecheckMs = 50;  // the longest the timer runs before looking again

    const SessionState& s_;
    RecordValues& own_;  // the part of the state this class writes
    Clock& clock_;
    Dialogs& dialogs_;
    RecordingView v_;
    SessionRecorder& rec_;
    RecordingSession& session_;
    DataFile& file_;
    Pending pending_;
    QTimer dueTimer_;
    int fedPlay_ = -1;  // the sound control's playCount() the feeder follows
    bool askingPass_ = false;  // recordDue() runs
    int cueMs_ = 0;  // where a stopped pair rests (0: at its start)
};

}  // namespace kv
