#include "link/Reconnector.h"

#include <QFileInfo>

#include "link/FrameDecoder.h"
#include "link/InstrumentDetector.h"
#include "link/LinkState.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"

namespace kv {

Reconnector::Reconnector(SessionState& state, CommControl& comm, Clock& clock, LinkState& link, QMenu* sensorMenu,
                         QObject* parent)
    : QObject(parent), s_(state), comm_(comm), clock_(clock), link_(link), sensorMenu_(sensorMenu)
{
    step_.setSingleShot(true);
    connect(&step_, &QTimer::timeout, this, [this] {
        if (next_)
            (this->*next_)();
    });
}

void Reconnector::begin(int port, const QString& devicePath, bool lost)
{
    if (port < 1 || port > 20)
        return;
    port_ = port;
    path_ = devicePath;
    silentStart_ = !lost;
    attempts_ = 0;
    if (lost)
        link_.setDisconnected();
    else
        link_.setSilent();
    phase_ = Phase::Waiting;
    step_.stop();
    lastAttempt_ = clock_.monotonic();
}

void Reconnector::poll()
{
    // A tick of 500 ms may come a little early: 0.9 s counts as a second.
    if (phase_ == Phase::Waiting && (clock_.monotonic() - lastAttempt_) * 1000.0 >= kRetryMs * 0.9) {
        lastAttempt_ = clock_.monotonic();
        attempt();
    }
}

void Reconnector::stop()
{
    if (handshaking() && comm_.isOpen())
        comm_.close();
    phase_ = Phase::Idle;
    step_.stop();
    next_ = nullptr;
}

void Reconnector::after(int ms, void (Reconnector::*step)())
{
    next_ = step;
    step_.start(ms);
}

void Reconnector::attempt()
{
    if (phase_ != Phase::Waiting)
        return;
    // The same device, or nothing: a port number that now names another device is
    // not ours. Looking at the path first keeps a missing device to one cheap check.
    if (!path_.isEmpty() && !QFileInfo::exists(path_))
        return;
    if (comm_.isOpen())
        comm_.close();
    ++attempts_;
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
    link_.setReconnecting();
    phase_ = Phase::Settle;
    phaseStart_ = clock_.monotonic();
    after(kSettleMs, &Reconnector::quietStep);
}

void Reconnector::quietStep()
{
    if (!comm_.isOpen())
        return fail();
    phase_ = Phase::Quieting;
    // Quiet the instrument: ask it to stop until nothing more arrives.
    if (comm_.inBufferCount() > 0) {
        while (comm_.inBufferCount() > 0)
            comm_.input();
        if ((clock_.monotonic() - phaseStart_) * 1000.0 > kQuietLimitMs + kSettleMs)
            return fail();
        comm_.output(QByteArrayLiteral("H\r"));
        return after(kQuietStepMs, &Reconnector::quietStep);
    }
    // Quiet: ask for the version line.
    line_.clear();
    comm_.output(QByteArrayLiteral("V\r"));
    phase_ = Phase::Version;
    phaseStart_ = clock_.monotonic();
    after(kPollMs, &Reconnector::versionStep);
}

void Reconnector::versionStep()
{
    if (!comm_.isOpen())
        return fail();
    bool ended = false;
    while (!ended && comm_.inBufferCount() > 0) {
        for (char ch : comm_.input()) {
            const auto c = static_cast<unsigned char>(ch);
            if (c == static_cast<unsigned char>(kCR)) {
                ended = true;
                break;
            }
            if (IsCollected(c))
                line_.append(ch);
        }
    }
    if (!ended) {
        if ((clock_.monotonic() - phaseStart_) * 1000.0 > kVersionLimitMs)
            return fail();
        return after(kPollMs, &Reconnector::versionStep);
    }
    if (!InstrumentDetector::Apply_Version_Line(s_, line_, sensorMenu_))
        return fail();
    // Identified: stream, then the gain and the sensor as the user left them.
    comm_.output(QByteArrayLiteral("R\r"));
    if (s_.Port_Exists[port_])
        comm_.output(Gain_Command(s_.Gain));
    if (s_.Model_Number == 3 && s_.Sensor_Remote)
        comm_.output(QByteArrayLiteral("SR\r"));
    phase_ = Phase::Idle;
    next_ = nullptr;
    if (portOpening)
        portOpening();
    link_.setConnected(port_, comm_.devicePath(), s_.Serial_Number);
}

void Reconnector::fail()
{
    if (comm_.isOpen())
        comm_.close();
    phase_ = Phase::Waiting;
    next_ = nullptr;
    step_.stop();
    if (silentStart_)
        link_.setSilent();
    else
        link_.setDisconnected();
    lastAttempt_ = clock_.monotonic();
}

}  // namespace kv
