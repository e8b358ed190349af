#pragma once
// What playback from the start makes of a session, one record at a time in file order,
// so a session of any length is replayed without being held in memory. The records go
// through the playback feeder's body-motion rule, the meter's hold and its BD COUNT
// checkpoints (B-M Detect ticked, counting on, from a fresh start), with the sound
// running ideally: every record is handed on when the sound reaches its stamp, and a
// record stamped 10 ms or more behind the sound only passes through the body-motion
// rule, as the feeder does when it catches up.

#include <array>
#include <cstdint>

namespace kv {

// One call of the playback feeder: entries `first` .. `last` (entry 0 is record 2) were
// read in that call and the last of them was processed by the meter.
struct FeederStep {
    int64_t first = 0;
    int64_t last = 0;
    bool held = false;         // a body-motion hold was on after it: the needle stayed frozen over first..last
    bool holdStarted = false;  // the hold began at `last`
    int32_t bdSteps = 0;       // steps of a BD COUNT fall counted at `last`; 0 when none was counted
    float bdCount = 0;         // BD COUNT after it
};

class SessionReplay {
public:
    SessionReplay();

    // The next record. True when it ended a feeder call, which `step` then describes.
    bool add(int32_t reading, int32_t timeMs, FeederStep& step);
    // Ends the feeder call still open at the end of the records. True when there was one.
    bool finish(FeederStep& step);

private:
    void process(FeederStep& step);

    double holdTime_;
    std::array<int32_t, 4> history_{};  // 1 oldest .. 3 newest
    bool active_ = false;
    double startTime_ = 0;
    int16_t passCount_ = 0;
    int32_t lastReading_ = 0;
    float count_ = 0;
    int64_t position_ = 0;  // the sound's position (ms): playback starts at 0
    int64_t next_ = 0;      // entry number of the next record
    int64_t first_ = -1;    // first entry of the open feeder call; -1 when none is open
    int32_t handedReading_ = 0;
    bool detected_ = false;
};

}  // namespace kv
