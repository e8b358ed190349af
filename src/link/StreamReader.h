#pragma once
// The measurement stream: Com_Input drains what the instrument sent, decodes every
// frame ended by a carriage return into Reading (scaled, link loss replaced by the
// previous reading), keeps the three-reading history for body motion, raises the lag
// warning when several frames were waiting at once and, while recording, has each
// reading written to the data file.
//
// Only whole frames are decoded: the characters of an unfinished frame wait for the
// rest of it in a later call, and a call in which no frame completes changes neither
// Reading, the history, the lag count nor the data file.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "link/FrameDecoder.h"
#include "shell/SessionState.h"

namespace kv {

class Clock;
class CommControl;

class StreamReader {
public:
    // What the reader shows on the window.
    struct View {
        std::function<void(const QString&, VbColor, bool)> setModeLabel;  // lblMode
        std::function<void(bool)> setWarningOpaque;                        // lblWarning
        std::function<bool()> warningOpaque;
    };

    StreamReader(SessionState& state, CommControl& comm, Clock& clock, View view);

    // Longest a call waits for a frame to complete.
    static constexpr double kCallLimit = 0.2;
    // The lag warning stays up this long after the last lagging call.
    static constexpr double kLagHold = 0.1;

    void Com_Input();

    // Set by the recording: writes record Record_Count of the data file; called once
    // per decoded reading while Recording, after Record_Count += 1.
    std::function<void()> writeRecord;
    // Set by the recording: refreshes its time base (Last_Audio_Pos, Audio_Pos,
    // Audio_Pos_Time). Called in every step of the collecting loop, before the reader
    // looks for a waiting character. Until it is set, the reader itself returns
    // Last_Audio_Pos and Audio_Pos to 0 while no recording runs.
    std::function<void()> refreshTimeBase;

    // Forgets the characters of an unfinished frame (the port is about to be reopened).
    void Discard_Partial_Frame() { decoder_.clear(); }

    // Readings 1 (oldest) .. 3 (newest); entry 0 unused.
    std::array<int32_t, 4> Reading_History{};
    int32_t Last_Audio_Pos = 0;       // highest sound position seen in this recording
    double Lag_Warn_Time = -1.0e9;    // monotonic time the lag warning was last raised
    int Passes = 0;                   // frames decoded by the last call
    uint64_t Frames_Decoded = 0;      // frames decoded since the program started

private:
    void Decode_Frame();
    void Refresh_Time_Base();

    SessionState& s_;
    CommControl& comm_;
    Clock& clock_;
    View view_;
    FrameDecoder decoder_;
};

}  // namespace kv
