#pragma once
// The measurement stream. Its LinkReceiver reads and decodes frames when their
// characters arrive and, while recording, has each reading stamped and written to the
// data file then. Com_Input, called by the main loop, takes the decoded readings in
// order into Reading (scaled, link loss replaced by the previous reading), keeps the
// three-reading history for body motion and raises the lag warning when several
// readings were waiting at once.
//
// Only whole frames are decoded: the characters of an unfinished frame wait for the
// rest of it, and a call in which no reading is taken changes neither Reading, the
// history nor the lag count.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "link/FrameDecoder.h"
#include "link/LinkReceiver.h"
#include "state/SessionState.h"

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
    ~StreamReader();

    // The lag warning stays up this long after the last lagging call.
    static constexpr double kLagHold = 0.1;

    // Takes every reading decoded since the last call and hands on the last of them,
    // with body motion when any showed it or a link loss. With none there it returns at
    // once with nothing ready (the next pass runs when readings arrive).
    PassReading Com_Input();

    // The receiving side: decoding and recording on arrival, silence signals.
    LinkReceiver& receiver() { return *rx_; }

    // Set by the recording: writes the next record of the data file for a reading that
    // arrived at monotonic time `arrivedAt`; called once per decoded reading while
    // Recording, when the reading arrives.
    std::function<void(int32_t reading, double arrivedAt)> writeRecord;
    // Set by the recording: refreshes its time base (Audio_Pos, Audio_Pos_Time) to the
    // sound position now. Called each time characters arrive, before their frames are
    // stamped. Until it is set, the reader itself returns Last_Audio_Pos to 0 while no
    // recording runs.
    std::function<void()> refreshTimeBase;

    // Forgets the characters of an unfinished frame (the port is about to be reopened).
    void Discard_Partial_Frame() { rx_->Discard_Partial_Frame(); }

    // Readings 1 (oldest) .. 3 (newest); entry 0 unused.
    std::array<int32_t, 4> Reading_History{};
    int32_t Last_Audio_Pos = 0;       // highest sound position seen in this recording
    double Lag_Warn_Time = -1.0e9;    // monotonic time the lag warning was last raised
    int Passes = 0;                   // readings taken by the last call
    uint64_t Frames_Decoded = 0;      // readings taken since the program started

private:
    void Take_Reading(const LinkReceiver::Arrival& a);
    void Refresh_Time_Base();

    const SessionState& s_;
    PassReading pass_;  // what the current call hands on
    Clock& clock_;
    View view_;
    std::unique_ptr<LinkReceiver> rx_;
    std::deque<LinkReceiver::Arrival> taken_;  // the readings of the current pass
};

}  // namespace kv
