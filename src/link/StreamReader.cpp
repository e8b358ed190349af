#include "link/StreamReader.h"

#include <cstdlib>

#include "platform/Clock.h"
#include "platform/CommControl.h"

namespace kv {

StreamReader::StreamReader(SessionState& state, CommControl& comm, Clock& clock, View view)
    : s_(state), comm_(comm), clock_(clock), view_(std::move(view))
{
}

void StreamReader::Refresh_Time_Base()
{
    if (refreshTimeBase) {
        refreshTimeBase();
    } else if (!s_.Recording) {
        Last_Audio_Pos = 0;
        s_.Audio_Pos = 0;
    }
}

void StreamReader::Com_Input()
{
    s_.Bm_Detected = false;
    s_.Data_Ready = false;
    Passes = 0;
    const double deadline = clock_.monotonic() + kCallLimit;

    while (true) {
        // Drain every waiting character; each carriage return completes a frame.
        while (true) {
            Refresh_Time_Base();
            if (comm_.inBufferCount() <= 0)
                break;
            const QByteArray got = comm_.input();
            if (got.isEmpty())
                break;
            for (char ch : got) {
                if (decoder_.feed(static_cast<unsigned char>(ch))) {
                    Decode_Frame();
                    ++Passes;
                }
            }
        }
        // Done once a frame came in and nothing more waits, or at the call's limit.
        if (Passes > 0 || clock_.monotonic() >= deadline)
            break;
        // Sleep until characters arrive (window events run meanwhile) or the limit.
        comm_.waitForInput(clock_, deadline);
    }

    s_.Data_Ready = Passes > 0;

    // Needle lag: more frames were waiting than the threshold allows.
    const double now = clock_.monotonic();
    const bool opaque = view_.warningOpaque ? view_.warningOpaque() : false;
    if (Passes > s_.DataLag_Threshold) {
        if (!opaque && view_.setWarningOpaque)
            view_.setWarningOpaque(true);
        Lag_Warn_Time = now;
    } else if (now - Lag_Warn_Time > kLagHold && opaque && view_.setWarningOpaque) {
        view_.setWarningOpaque(false);
    }
}

void StreamReader::Decode_Frame()
{
    // A frame that is not a number stands for the base reading.
    const std::optional<int32_t> raw =
        decoder_.frameOverflowed() ? std::nullopt : ParseHexFrame(decoder_.frame());
    int32_t reading = raw ? *raw : RoundEven(s_.Base_Reading);
    reading = ScaleReading(reading, s_.Model_Number, s_.Sensor_Remote);

    // 0 means the sensor link is lost: repeat the previous reading and say so.
    if (reading == 0) {
        reading = Reading_History[3];
        s_.Bm_Detected = true;
        if (view_.setModeLabel)
            view_.setModeLabel(QStringLiteral("Link"), Palette::Red, true);
    }
    s_.Reading = reading;

    if (s_.Recording) {
        s_.Record_Count += 1;
        if (writeRecord)
            writeRecord();
    }

    // Body motion: a jerk shows as a large second difference of the last three readings.
    Reading_History[1] = Reading_History[2];
    Reading_History[2] = Reading_History[3];
    Reading_History[3] = reading;
    const int64_t d = SecondDifference(Reading_History[1], Reading_History[2], Reading_History[3]);
    if (std::llabs(d) > s_.BodyMotion_Threshold)
        s_.Bm_Detected = true;
    ++Frames_Decoded;
}

}  // namespace kv
