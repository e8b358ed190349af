#include "link/LinkReceiver.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/CommControl.h"

namespace kv {

LinkReceiver::LinkReceiver(SessionState& state, CommControl& comm, Clock& clock, QObject* parent)
    : QObject(parent), s_(state), comm_(comm), clock_(clock)
{
    watchFrom_ = clock_.monotonic();
    comm_.onArrival = [this] { Receive(); };
    silenceTimer_.setInterval(250);
    connect(&silenceTimer_, &QTimer::timeout, this, &LinkReceiver::Check_Silence);
    silenceTimer_.start();
}

LinkReceiver::~LinkReceiver()
{
    comm_.onArrival = nullptr;
}

void LinkReceiver::Receive()
{
    // A write to the data file never runs an event loop, but a hook might: never re-enter.
    if (receiving_ || comm_.rawHeld() || (portHeld && portHeld()) || comm_.inBufferCount() <= 0)
        return;
    receiving_ = true;
    // Everything waiting now arrived by now: the time base is brought up to this moment
    // and every frame completed here is stamped with it.
    if (refreshTimeBase)
        refreshTimeBase();
    const double now = clock_.monotonic();
    const uint64_t before = Frames_Decoded;
    while (comm_.inBufferCount() > 0) {
        const QByteArray got = comm_.input();
        if (got.isEmpty())
            break;
        for (char ch : got)
            if (decoder_.feed(static_cast<unsigned char>(ch)))
                Decode_Frame(now);
    }
    receiving_ = false;
    if (Frames_Decoded != before) {
        lastReadingAt_ = now;
        if (silent_) {
            silent_ = false;
            emit readingsResumed();
        }
        emit readingArrived();
    }
}

void LinkReceiver::Decode_Frame(double arrivedAt)
{
    // A frame that is not a number stands for the base reading.
    const std::optional<int32_t> raw =
        decoder_.frameOverflowed() ? std::nullopt : ParseHexFrame(decoder_.frame());
    Arrival a;
    a.arrivedAt = arrivedAt;
    a.reading = ScaleReading(raw ? *raw : RoundEven(s_.Base_Reading), s_.Model_Number, s_.Sensor_Remote);

    // 0 means the sensor link is lost: the previous reading stands in for it.
    if (a.reading == 0) {
        a.linkLost = true;
        a.reading = !queue_.empty() ? queue_.back().reading : (lastTakenReading ? lastTakenReading() : 0);
    }

    if (s_.Recording() && writeRecord)
        writeRecord(a.reading, a.arrivedAt);

    if (queue_.size() >= kQueueLimit) {
        queue_.pop_front();
        ++Readings_Dropped;
    }
    queue_.push_back(a);
    ++Frames_Decoded;
}

void LinkReceiver::Take(std::deque<Arrival>& out)
{
    out.clear();
    out.swap(queue_);
}

void LinkReceiver::Restart_Silence_Watch()
{
    watchFrom_ = clock_.monotonic();
    Check_Silence();
}

void LinkReceiver::Check_Silence()
{
    const double since = clock_.monotonic() - std::max(lastReadingAt_, watchFrom_);
    if (!silent_ && since > silenceLimit) {
        silent_ = true;
        emit readingsStopped(since);
    }
}

}  // namespace kv
