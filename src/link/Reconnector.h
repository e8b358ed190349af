#pragma once
// Automatic reconnection after the open port failed (its device vanished or a read
// failed). Once a second the reconnector looks whether the device is there again (a
// look at its path: no bytes are sent and DTR is not touched); as soon as it is, it
// opens the same device again and runs the handshake of Connect on it (the same
// Handshake, with the same waits), then sends the gain and, for a model 3 set to its
// remote sensor, the sensor command. A device that is there but does not answer is
// tried again after 2, 4, 8 and then every 10 s.
//
// A port that is open but silent is not the reconnector's business: the instrument
// may only have paused, and it is left alone.
//
// While the handshake holds the port (handshaking() is true) the stream reader leaves
// the characters to it.

#include <QObject>
#include <QString>
#include <functional>

#include "link/Handshake.h"
#include "platform/Clock.h"
#include "state/SessionState.h"

class QMenu;

namespace kv {

class CommControl;
class LinkState;

class Reconnector : public QObject {
    Q_OBJECT
public:
    Reconnector(SessionState& state, CommControl& comm, Clock& clock, LinkState& link, QMenu* sensorMenu,
                QObject* parent = nullptr);
    ~Reconnector() override;

    // Called before the port is opened again (the reader forgets an unfinished frame).
    std::function<void()> portOpening;
    // The handshake started or ended (the commands that would start another are
    // disabled meanwhile).
    std::function<void(bool busy)> busyChanged;

    // Starts watching for the device of port `port` at `devicePath` (the port failed
    // and is closed; the link shows disconnected meanwhile).
    void begin(int port, const QString& devicePath);
    // Stops; a running handshake is given up and its port closed.
    void stop();

    bool active() const { return active_; }
    bool handshaking() const { return handshake_.running(); }
    int attempts() const { return attempts_; }

    // Pace, in seconds.
    static constexpr double kLookEvery = 1.0;     // a look at the device path
    static constexpr double kLongestRetry = 10.0;  // between handshakes on a mute device

private:
    void Look();
    void Attempt();
    void Answered(bool found);

    const SessionState& s_;
    LinkValues& own_;  // the part of the state this class writes
    CommControl& comm_;
    LinkState& link_;
    Handshake handshake_;
    ClockTimer look_;
    bool active_ = false;
    int port_ = 0;
    QString path_;
    int attempts_ = 0;
    double backoff_ = 0;  // seconds between handshakes on a device that does not answer
};

}  // namespace kv
