#pragma once
// The receiving side of the instrument link, driven by arrivals: whenever the serial
// control announces characters (from whatever event loop runs: the main loop's waits,
// an open menu, a modal dialog), Receive() reads them, decodes every frame a carriage
// return completes and queues the reading with the moment it arrived. A reading that
// arrives during a recording is stamped and written to the data file then, through
// writeRecord, so nothing the user does delays or bunches the recorded stamps.
//
// API:
//   Receive()            read and decode what waits now (the arrival notification calls
//                        it; the stream reader calls it too before it takes readings)
//   queued(), Take()     the decoded readings not yet taken by the main loop, in order;
//                        Com_Input takes them all, and their number is the lag measure
//   lastReadingAt()      monotonic time the last frame arrived (kNever before the first)
//   readingArrived()     signal: a frame was decoded
//   readingsStopped(s)   signal: no frame for more than silenceLimit seconds (s = how long)
//   readingsResumed()    signal: frames come again after readingsStopped
//   silent()             readingsStopped was the last of the two signals
//   Restart_Silence_Watch()  the silence is counted from now when no frame came since
//                        (e.g. the port was just opened again)
// Every frame is decoded exactly once, in the order it arrived. Only whole frames are
// decoded: the characters of an unfinished frame wait for the rest of it.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>

#include "link/FrameDecoder.h"
#include "state/SessionState.h"

namespace kv {

class Clock;
class CommControl;

class LinkReceiver : public QObject {
    Q_OBJECT
public:
    // One decoded frame.
    struct Arrival {
        int32_t reading = 0;     // scaled; a link loss is already replaced by the previous reading
        bool linkLost = false;   // the frame read 0: the sensor link is lost
        double arrivedAt = 0;    // monotonic time its carriage return was read
    };

    static constexpr double kNever = -1.0e18;
    // Most readings kept for the main loop while it does not take them (a long playback
    // or a stalled window). The oldest are dropped beyond it; they were recorded already.
    static constexpr size_t kQueueLimit = 1 << 16;

    LinkReceiver(SessionState& state, CommControl& comm, Clock& clock, QObject* parent = nullptr);
    ~LinkReceiver() override;

    void Receive();

    size_t queued() const { return queue_.size(); }
    // Moves the queued readings, oldest first, into `out` (emptied first). The queue goes
    // on in the storage `out` had, so taking at every pass allocates nothing.
    void Take(std::deque<Arrival>& out);

    // Forgets the characters of an unfinished frame (the port is about to be reopened).
    void Discard_Partial_Frame() { decoder_.clear(); }

    double lastReadingAt() const { return lastReadingAt_; }
    bool silent() const { return silent_; }
    void Restart_Silence_Watch();
    // Checks for silence now (a timer calls it a few times a second).
    void Check_Silence();
    double silenceLimit = 2.0;

    uint64_t Frames_Decoded = 0;  // frames decoded since the program started
    uint64_t Readings_Dropped = 0;  // queued readings dropped at kQueueLimit

    // True while someone else reads the port (a reconnection's handshake): arrivals
    // are left to it then, besides those a CommControl::RawHold keeps.
    std::function<bool()> portHeld;
    // Set by the stream reader: the reading before the first queued one (for a link loss).
    std::function<int32_t()> lastTakenReading;
    // Set by the recording: brings the time base up to the sound position now.
    std::function<void()> refreshTimeBase;
    // Set by the recording: writes the next record for a reading that arrived at
    // `arrivedAt`. Called once per decoded reading while Recording.
    std::function<void(int32_t reading, double arrivedAt)> writeRecord;

signals:
    void readingArrived();
    void readingsStopped(double seconds);
    void readingsResumed();

private:
    void Decode_Frame(double arrivedAt);

    const SessionState& s_;
    CommControl& comm_;
    Clock& clock_;
    FrameDecoder decoder_;
    std::deque<Arrival> queue_;
    QTimer silenceTimer_;
    double lastReadingAt_ = kNever;
    double watchFrom_ = 0;
    bool silent_ = false;
    bool receiving_ = false;
};

}  // namespace kv
