#pragma once
// Automatic reconnection. When the open port fails (its device vanished, a read failed)
// or the instrument has sent nothing for a while, the reconnector tries the same port
// again about once a second: same port number, same device path. The attempts ride on
// a tick the owner already has (poll(), called a few times a second), so waiting for
// the instrument adds no wake-up of its own. Once the port opens it
// runs the handshake of Connect on that port alone, without blocking the window (each
// wait is a timer, not a nested event loop): quiet, version, stream, gain, and the
// remote-sensor command when a model 3 was set to its remote sensor. Then the link is
// connected again and readings flow. A failed handshake closes the port and the next
// attempt follows a second later.
//
// While it holds the port (handshaking() is true) nobody else reads it: the stream
// reader leaves the characters to the handshake.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "shell/SessionState.h"

class QMenu;

namespace kv {

class Clock;
class CommControl;
class LinkState;

class Reconnector : public QObject {
    Q_OBJECT
public:
    Reconnector(SessionState& state, CommControl& comm, Clock& clock, LinkState& link, QMenu* sensorMenu,
                QObject* parent = nullptr);

    // Called before the port is opened again (the reader forgets an unfinished frame).
    std::function<void()> portOpening;

    // Starts trying port `port` at `devicePath`. `lost`: the port failed and is closed
    // (the link shows disconnected); otherwise the line went silent with the port still
    // open (the link shows silent meanwhile).
    void begin(int port, const QString& devicePath, bool lost);
    // Stops trying; the port is left as it is (closed while waiting, and closed when a
    // handshake was running).
    void stop();

    // A few times a second: tries to open the port when the last attempt is about a
    // second ago.
    void poll();

    bool active() const { return phase_ != Phase::Idle; }
    bool handshaking() const { return phase_ != Phase::Idle && phase_ != Phase::Waiting; }
    int attempts() const { return attempts_; }

    // Pace and limits, in milliseconds.
    static constexpr int kRetryMs = 1000;   // between attempts to open the port
    static constexpr int kSettleMs = 250;   // after opening, before quieting
    static constexpr int kQuietStepMs = 270;
    static constexpr int kQuietLimitMs = 2000;
    static constexpr int kVersionLimitMs = 700;
    static constexpr int kPollMs = 20;      // reading the version line

private:
    enum class Phase { Idle, Waiting, Settle, Quieting, Version };
    void attempt();
    void quietStep();
    void versionStep();
    void fail();
    void after(int ms, void (Reconnector::*step)());

    SessionState& s_;
    CommControl& comm_;
    Clock& clock_;
    LinkState& link_;
    QMenu* sensorMenu_;
    QTimer step_;
    double lastAttempt_ = -1.0e9;
    void (Reconnector::*next_)() = nullptr;
    Phase phase_ = Phase::Idle;
    int port_ = 0;
    QString path_;
    bool silentStart_ = false;
    int attempts_ = 0;
    double phaseStart_ = 0;
    QByteArray line_;
};

}  // namespace kv
