#include "link/Handshake.h"

#include <QAction>
#include <QMenu>

#include "link/FrameDecoder.h"

namespace kv {

Handshake::Handshake(SessionState& state, CommControl& comm, Clock& clock, Menus menus)
    : s_(state), own_(state), comm_(comm), clock_(clock), m_(menus), step_(clock), limit_(clock)
{
}

Handshake::~Handshake() = default;

void Handshake::start(Done done)
{
    cancel();
    done_ = std::move(done);
    running_ = true;
    if (info)
        info(QStringLiteral("Checking Port %1 for Hardware").arg(s_.Comm_Port));
    // The instrument's answers are read here, not by the measurement stream.
    // Arrivals while the version line is read go to it at once.
    reading_ = false;
    hold_ = std::make_unique<CommControl::RawHold>(comm_, [this] {
        if (reading_)
            Read_Version();
    });
    lostAtEnd_ = false;
    if (openPort) {
        openPort();
    } else {
        if (comm_.isOpen())
            comm_.close();
    }
    device_ = comm_.isOpen() ? comm_.devicePath() : QString();
    step_.start(kSettle, [this] {
        quietFrom_ = clock_.monotonic();
        Quiet_Check();
    });
}

void Handshake::cancel()
{
    if (!running_)
        return;
    step_.stop();
    limit_.stop();
    reading_ = false;
    if (comm_.isOpen())
        comm_.close();
    running_ = false;
    done_ = nullptr;
    hold_.reset();
}

void Handshake::Quiet_Check()
{
    // Quiet the instrument: ask it to stop until nothing more arrives; a silent line
    // goes straight on to the version.
    if (comm_.inBufferCount() == 0)
        return Ask_Version();
    comm_.output(QByteArrayLiteral("H\r"));
    step_.start(kQuietAsk, [this] { Quiet_Drain(); });
}

void Handshake::Quiet_Drain()
{
    while (comm_.inBufferCount() > 0)
        comm_.input();
    step_.start(kQuietGap, [this] { Quiet_Gap_Over(); });
}

void Handshake::Quiet_Gap_Over()
{
    if (clock_.monotonic() - quietFrom_ > kQuietLimit)
        return Finish(false, QStringLiteral("Transmit Error, check hardware connections"));
    Quiet_Check();
}

void Handshake::Ask_Version()
{
    comm_.output(QByteArrayLiteral("V\r"));
    step_.start(kVersionWait + kArrivalAllowance, [this] {
        line_.clear();
        lineEnded_ = false;
        // The line is read as its characters arrive, for at most 0.2 s.
        reading_ = true;
        limit_.start(kVersionLimit, [this] {
            Com_Input_Vers();
            lineEnded_ = true;
            Read_Version();
        });
        Read_Version();
    });
}

bool Handshake::Com_Input_Vers()
{
    while (!lineEnded_ && comm_.inBufferCount() > 0) {
        for (char ch : comm_.input()) {
            const auto c = static_cast<unsigned char>(ch);
            if (c == static_cast<unsigned char>(kCR)) {
                lineEnded_ = true;
                break;
            }
            if (IsCollected(c))
                line_.append(ch);
        }
    }
    return lineEnded_;
}

void Handshake::Read_Version()
{
    if (!running_ || !Com_Input_Vers())
        return;
    limit_.stop();
    reading_ = false;
    if (!Apply_Version_Line(own_, line_, m_.sensorMenu))
        return Finish(false, QStringLiteral("Hardware not detected."));
    if (s_.Port_Setting >= 0 && s_.Port_Setting <= 20 && m_.portItems[s_.Port_Setting])
        m_.portItems[s_.Port_Setting]->setChecked(true);
    comm_.output(QByteArrayLiteral("R\r"));
    step_.start(kRunWait, [this] { Finish(true, QStringLiteral("OK")); });
}

bool Handshake::Apply_Version_Line(LinkValues& s, const QByteArray& line, QMenu* sensorMenu)
{
    const VersionInfo v = ParseVersionLine(line);
    if (!v.valid)
        return false;
    // A model character that is not a digit reads as model 0 (no sensor choice).
    s.Model_Number = static_cast<int16_t>(v.model);
    if (v.serial)
        s.Serial_Number = *v.serial;
    if (v.boot)
        s.Boot_Version = *v.boot;
    s.Firmware_Version = v.firmware;
    if (s.Model_Number == 3 && sensorMenu) {
        sensorMenu->menuAction()->setEnabled(true);
        sensorMenu->menuAction()->setVisible(true);
    }
    return true;
}

void Handshake::Finish(bool found, const QString& reason)
{
    step_.stop();
    limit_.stop();
    reading_ = false;
    if (!found && comm_.isOpen())
        comm_.close();
    // The instrument answered, but its port has closed itself since (its device went
    // away): found, and lost.
    lostAtEnd_ = found && !comm_.isOpen();
    hold_.reset();
    running_ = false;
    Done done = std::move(done_);
    done_ = nullptr;
    if (done)
        done(found, reason);
}

}  // namespace kv
