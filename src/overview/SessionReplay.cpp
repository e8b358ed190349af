/*
 * Replays records through the feeder's body-motion rule and the meter's hold and BD COUNT steps.
 * add() gathers records into an open feeder call and ends it with process() unless the record lies
 * behind the sound; finish() closes the last call. Hold, BD pass and reading history carry over
 * from call to call, so one fresh object must take the records in file order.
 */
#include "overview/SessionReplay.h"

#include <cstdlib>

#include "link/FrameDecoder.h"
#include "meter/MeterMath.h"
#include "recording/SessionPlayer.h"
#include "state/SessionState.h"

namespace kv {

SessionReplay::SessionReplay() : holdTime_(SessionState().Bm_Hold_Time) {}

bool SessionReplay::add(int32_t reading, int32_t timeMs, FeederStep& step)
{
    // A new call begins, and body motion is judged afresh over the records of this call alone.
    if (first_ < 0) {
        first_ = next_;
        detected_ = false;
    }
    history_[1] = history_[2];
    history_[2] = history_[3];
    history_[3] = reading;
    if (std::llabs(SecondDifference(history_[1], history_[2], history_[3])) > SessionPlayer::kBodyMotionThreshold)
        detected_ = true;
    const int64_t t = timeMs;
    if (t > position_)
        position_ = t;  // the feeder waits for the sound to reach it
    handedReading_ = reading;
    ++next_;
    // Example: with the sound at 1000 ms, a record stamped 990 joins the call unprocessed, while
    // one at 991 ends it.
    if (position_ - t >= SessionPlayer::kCatchUpMs)
        return false;  // behind the sound: the same call reads on
    process(step);
    return true;
}

bool SessionReplay::finish(FeederStep& step)
{
    if (first_ < 0)
        return false;
    process(step);
    return true;
}

void SessionReplay::process(FeederStep& step)
{
    // Process_Reading of the last record read, at the sound's position.
    const BmHoldChange hold = BmHoldStep(active_, startTime_, true, detected_, position_ / 1000.0, holdTime_);
    const BdPassResult bd = BdPass(passCount_, lastReading_, count_, handedReading_, !active_);
    step.first = first_;
    step.last = next_ - 1;
    step.held = active_;
    step.holdStarted = hold.started;
    step.bdSteps = bd.counted ? bd.steps : 0;
    step.bdCount = count_;
    first_ = -1;
}

}  // namespace kv
