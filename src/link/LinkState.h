#pragma once
// The link's state, owned in one place: searching for the instrument, connected and
// streaming, connected but silent, disconnected (the port failed or vanished),
// reconnecting (the port opened again, the handshake runs) or demo mode (no port).
// Every change is announced by changed(); the status line and the recording's
// "no readings" warning listen to it.
//
// The object also keeps what the status line shows of the link: the port number and
// device path, the instrument's serial number, the readings per second of the last
// second and the time of the last reading.

#include <QObject>
#include <QString>
#include <cstdint>

namespace kv {

class LinkState : public QObject {
    Q_OBJECT
public:
    enum class State { Searching, Connected, Silent, Disconnected, Reconnecting, Demo };
    Q_ENUM(State)

    explicit LinkState(QObject* parent = nullptr) : QObject(parent) {}

    State state() const { return state_; }
    int port() const { return port_; }
    const QString& devicePath() const { return path_; }
    const QString& serialNumber() const { return serial_; }
    // Readings per second over the last whole second (0 until one has passed).
    double readingsPerSecond() const { return rate_; }
    // Monotonic seconds of the last reading; negative before the first.
    double lastReadingAt() const { return lastReadingAt_; }
    // Readings have arrived since the port was last connected.
    bool streamed() const { return streamed_; }

    // Transitions. Each announces itself through changed() when the state differs.
    void setSearching();
    void setConnected(int port, const QString& devicePath, const QString& serialNumber);
    void setSilent();
    void setDisconnected();
    void setReconnecting();
    void setDemo();

    // `count` readings arrived at monotonic time `now`. A silent link becomes connected
    // again.
    void readingsArrived(int count, double now);
    // Once a second or so: the rate over the time since the last call.
    void updateRate(double now);

    // True while the port is expected to deliver readings (connected or silent).
    bool portInUse() const { return state_ == State::Connected || state_ == State::Silent; }

signals:
    void changed(kv::LinkState::State now, kv::LinkState::State before);
    // The figures shown (rate, device) changed without a change of state.
    void detailsChanged();

private:
    void moveTo(State next);

    State state_ = State::Searching;
    int port_ = 0;
    QString path_;
    QString serial_;
    double rate_ = 0;
    double lastReadingAt_ = -1;
    bool streamed_ = false;
    uint64_t count_ = 0;
    uint64_t countAtRate_ = 0;
    double rateSince_ = -1;
};

}  // namespace kv
