#include "link/Reconnector.h"

#include <QFileInfo>
#include <algorithm>

#include "link/FrameDecoder.h"
#include "link/LinkState.h"
#include "platform/CommControl.h"

namespace kv {

namespace {
Handshake::Menus SensorOnly(QMenu* sensorMenu)
{
    Handshake::Menus m;
    m.sensorMenu = sensorMenu;
    return m;
}
}  // namespace

Reconnector::Reconnector(SessionState& state, CommControl& comm, Clock& clock, LinkState& link, QMenu* sensorMenu,
                         QObject* parent)
    : QObject(parent), s_(state), own_(state), comm_(comm), link_(link), handshake_(state, comm, clock, SensorOnly(sensorMenu)),
      look_(clock)
{
    // The same device, or nothing: a port number that now names another device is
    // not ours.
    handshake_.openPort = [this] {
        if (comm_.isOpen())
            comm_.close();
        if (portOpening)
            portOpening();
        comm_.CommPort = port_;
        comm_.Settings = QStringLiteral("9600,n,8,1");
        comm_.InBufferSize = 100;
        comm_.Handshaking = 0;
        comm_.InputLen = 1;
        if (!comm_.reopen())
            return;
        if (!path_.isEmpty() && comm_.devicePath() != path_) {
            comm_.close();
            return;
        }
        comm_.setDTREnable(true);
        comm_.setRTSEnable(true);
    };
}

Reconnector::~Reconnector()
{
    handshake_.cancel();
}

void Reconnector::begin(int port, const QString& devicePath)
{
    if (port < 1 || port > 20)
        return;
    stop();
    port_ = port;
    path_ = devicePath;
    attempts_ = 0;
    backoff_ = 0;
    active_ = true;
    link_.setDisconnected();
    look_.start(kLookEvery, [this] { Look(); });
}

void Reconnector::stop()
{
    const bool was = handshake_.running();
    handshake_.cancel();
    look_.stop();
    active_ = false;
    if (was && busyChanged)
        busyChanged(false);
}

void Reconnector::Look()
{
    if (!active_)
        return;
    if (!path_.isEmpty() && !QFileInfo::exists(path_)) {
        // Gone: its return is tried at once.
        backoff_ = 0;
        look_.start(kLookEvery, [this] { Look(); });
        return;
    }
    Attempt();
}

void Reconnector::Attempt()
{
    ++attempts_;
    own_.Comm_Port = static_cast<int16_t>(port_);
    link_.setReconnecting();
    handshake_.start([this](bool found, const QString&) { Answered(found); });
    if (busyChanged)
        busyChanged(true);
}

void Reconnector::Answered(bool found)
{
    if (busyChanged)
        busyChanged(false);
    if (!found) {
        link_.setDisconnected();
        // 2, 4, 8, then every 10 s while the device is there and does not answer.
        backoff_ = std::min(kLongestRetry, backoff_ > 0 ? backoff_ * 2 : 2.0);
        look_.start(backoff_, [this] { Look(); });
        return;
    }
    if (handshake_.lostAtEnd()) {
        // Identified, and gone again before the stream started: looked for again at the
        // pace of a device that went away.
        link_.setDisconnected();
        backoff_ = 0;
        look_.start(kLookEvery, [this] { Look(); });
        return;
    }
    // Identified and streaming: the gain and the sensor as the user left them.
    if (s_.Port_Exists[port_])
        comm_.output(Gain_Command(s_.Gain));
    if (s_.Model_Number == 3 && s_.Sensor_Remote)
        comm_.output(QByteArrayLiteral("SR\r"));
    active_ = false;
    if (portOpening)
        portOpening();
    link_.setConnected(port_, comm_.devicePath(), s_.Serial_Number);
}

}  // namespace kv
