#pragma once
// The handshake with the instrument on one port, as one small state machine on the
// clock: open the port, let it settle, quiet the instrument, ask for its version line,
// read model, serial number and versions from it, and start the measurement stream.
// Start-up detection, Source > Connect and the reconnection after a lost port all run
// this one handshake, with the same bytes and the same waits:
//
//   open ── 54 ticks ──> quieting (while characters wait: "H", 5 ticks, drain,
//   10 ticks; more than 2 s: "Transmit Error") ──> "V" ── 0.5 s ──> the version line
//   (up to 0.2 s) ──> "R" ── 10 ticks ──> found
//
// Nothing waits inside a call: every step is a call the clock makes later, so the
// window, the menus and the other timers run between the steps.

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "state/SessionState.h"

class QAction;
class QMenu;

namespace kv {

class Handshake {
public:
    struct Menus {
        std::array<QAction*, 21> portItems{};  // mnuSourcePortComm 0..20
        QMenu* sensorMenu = nullptr;           // mnuSourceSensor
    };
    // found: an instrument answered (the port is open and streaming); reason: "OK",
    // "Hardware not detected." or "Transmit Error, check hardware connections".
    using Done = std::function<void(bool found, const QString& reason)>;

    Handshake(SessionState& state, CommControl& comm, Clock& clock, Menus menus);
    ~Handshake();

    // Opens the port for the handshake (close, then open on Comm_Port); true when open.
    // A port that does not open still runs the handshake to its end, on a closed port.
    std::function<void()> openPort;
    // Status text of the splash window ("Checking Port N for Hardware").
    std::function<void(const QString&)> info;

    // Starts the handshake on Comm_Port; `done` runs once, from the clock, when it ends.
    // A handshake already running is given up first (its `done` does not run).
    void start(Done done);
    // Gives up a running handshake: the port is closed, `done` does not run.
    void cancel();
    bool running() const { return running_; }

    // The device the last handshake opened (empty when its port did not open), kept
    // after the port closed.
    const QString& device() const { return device_; }
    // The last handshake identified the instrument, but its port went away before the
    // handshake ended (a connector that bounced just as the stream was started): the
    // port is closed, and the device is to be looked for like any other lost one.
    bool lostAtEnd() const { return lostAtEnd_; }

    // Takes model, serial number and versions from collected version-line text; false
    // (nothing changed) when it is not a valid line. Model 3 shows the Sensor menu.
    static bool Apply_Version_Line(LinkValues& s, const QByteArray& line, QMenu* sensorMenu);

    // Waits and limits, in seconds.
    static constexpr double kSettle = 54 * Clock::kTick;  // after opening (3 "seconds")
    static constexpr double kQuietAsk = 5 * Clock::kTick;   // after "H", before draining
    static constexpr double kQuietGap = 10 * Clock::kTick;  // after draining
    static constexpr double kQuietLimit = 2.0;
    static constexpr double kVersionWait = 0.5;
    // The instrument takes a command a little after it leaves the port, and the clock
    // counts whole milliseconds: the waits after a command are this much longer, so the
    // instrument itself always has its full time.
    static constexpr double kArrivalAllowance = 0.003;
    static constexpr double kVersionLimit = 0.2;
    static constexpr double kRunWait = 10 * Clock::kTick;   // after "R"

private:
    void Quiet_Check();
    void Quiet_Drain();
    void Quiet_Gap_Over();
    void Ask_Version();
    void Read_Version();
    // Collects the characters of the version line that wait now; true once it ended.
    bool Com_Input_Vers();
    void Finish(bool found, const QString& reason);

    const SessionState& s_;
    LinkValues& own_;  // the part of the state this class writes
    CommControl& comm_;
    Clock& clock_;
    Menus m_;
    ClockTimer step_;
    ClockTimer limit_;
    std::unique_ptr<CommControl::RawHold> hold_;
    Done done_;
    bool running_ = false;
    bool reading_ = false;  // the version line is being read
    double quietFrom_ = 0;
    QByteArray line_;
    bool lineEnded_ = false;
    QString device_;
    bool lostAtEnd_ = false;
};

}  // namespace kv
