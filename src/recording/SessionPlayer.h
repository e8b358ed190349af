#pragma once
// Playback: "Load" of a recording pair, the sound control's play/stop notifications
// and status updates, the slider, "Repeat", and the feeder that hands the main loop
// the recorded readings in step with the sound. The data file played is the player's
// own and only ever opened read-only: the loaded pair's, or the take's after a
// recording.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "recording/DataFile.h"
#include "recording/RecordingView.h"

namespace kv {

class Clock;
class Dialogs;
class RecordingSession;
class SessionRecorder;
struct SessionState;

class SessionPlayer {
public:
    SessionPlayer(SessionState& state, Clock& clock, Dialogs& dialogs, RecordingView view, SessionRecorder& recorder);

    // The "Load" button.
    void cmdLoadKVFile_Click();
    // Sound control notifications.
    void Play_Pressed();
    void Playback_Started(int errorCode);
    void Stop_Pressed();
    void Stopped();
    void Status_Update();
    // The user moved the slider to `ms`.
    void Slider1_Change(int ms);
    // The feeder: leaves the next reading to process in Reading.
    void Playback_Reading();

    // The data file played (read-only).
    DataFile Play_File;
    DataRecord Data_Rec;                        // the record last read
    std::array<int32_t, 4> Reading_History{};   // 1 oldest .. 3 newest
    double Lag_Warn_Time = -1.0e9;              // monotonic time of the last catch-up
    int Consumed = 0;                           // records read by the last feeder call

    // Playback body-motion threshold (fixed, whatever the menu says).
    static constexpr int kBodyMotionThreshold = 30;
    // The feeder skips ahead when the sound is this far (ms) past a record.
    static constexpr int kCatchUpMs = 10;
    // The lag block stays up this long after the last catch-up.
    static constexpr double kLagHold = 0.1;
    // One feeder call catches up on at most this many records, so a file whose stamps
    // lie far behind the sound (all 0, say) is caught up on over several passes of the
    // main loop, which keeps the window answering in between.
    static constexpr int kMaxCatchUp = 500;

    // Observation of every record handed on to the meter: its number, the record and
    // the sound position when it was handed on (tests and the timing benchmark).
    std::function<void(int32_t recordNumber, const DataRecord& rec, int32_t position)> fed;

private:
    void Show_Load_Error(const QString& kind, bool missing, int code, const QString& why);
    void Idle_Mode_Label();

    SessionState& s_;
    Clock& clock_;
    Dialogs& dialogs_;
    RecordingView v_;
    SessionRecorder& rec_;
    RecordingSession& session_;
    DataFile& file_;
};

}  // namespace kv
