#include "link/StreamReader.h"

#include <cstdlib>

#include "platform/Clock.h"
#include "platform/CommControl.h"

namespace kv {

StreamReader::StreamReader(SessionState& state, CommControl& comm, Clock& clock, View view)
    : s_(state), clock_(clock), view_(std::move(view)), rx_(std::make_unique<LinkReceiver>(state, comm, clock))
{
    rx_->lastTakenReading = [this] { return Reading_History[3]; };
    rx_->refreshTimeBase = [this] { Refresh_Time_Base(); };
    rx_->writeRecord = [this](int32_t reading, double arrivedAt) {
        if (writeRecord)
            writeRecord(reading, arrivedAt);
    };
}

StreamReader::~StreamReader() = default;

void StreamReader::Refresh_Time_Base()
{
    if (refreshTimeBase) {
        refreshTimeBase();
    } else if (!s_.Recording()) {
        Last_Audio_Pos = 0;
    }
}

PassReading StreamReader::Com_Input()
{
    pass_ = PassReading{};
    Passes = 0;

    // Characters the port holds but has not announced yet are read now. The call never
    // waits: the main loop's pass runs when readings arrive.
    rx_->Receive();

    // Every reading waiting now is taken, in order; the last one stays in Reading.
    rx_->Take(taken_);
    for (const LinkReceiver::Arrival& a : taken_) {
        Take_Reading(a);
        ++Passes;
    }
    pass_.ready = Passes > 0;

    // Needle lag: more readings were waiting than the threshold allows.
    const double now = clock_.monotonic();
    const bool opaque = view_.warningOpaque ? view_.warningOpaque() : false;
    if (Passes > s_.DataLag_Threshold) {
        if (!opaque && view_.setWarningOpaque)
            view_.setWarningOpaque(true);
        Lag_Warn_Time = now;
    } else if (now - Lag_Warn_Time > kLagHold && opaque && view_.setWarningOpaque) {
        view_.setWarningOpaque(false);
    }
    return pass_;
}

void StreamReader::Take_Reading(const LinkReceiver::Arrival& a)
{
    // A lost sensor link was replaced by the previous reading on arrival; say so.
    if (a.linkLost) {
        pass_.bodyMotion = true;
        if (view_.setModeLabel)
            view_.setModeLabel(QStringLiteral("Link"), Palette::Red, true);
    }
    pass_.reading = a.reading;

    // Body motion: a jerk shows as a large second difference of the last three readings.
    Reading_History[1] = Reading_History[2];
    Reading_History[2] = Reading_History[3];
    Reading_History[3] = a.reading;
    const int64_t d = SecondDifference(Reading_History[1], Reading_History[2], Reading_History[3]);
    if (std::llabs(d) > s_.BodyMotion_Threshold)
        pass_.bodyMotion = true;
    ++Frames_Decoded;
}

}  // namespace kv
