#pragma once
// Whether a data file's stamps can be a recording's. Every stamp is the sound position
// (ms) at which its reading arrived, so the stamps of a recording rise with the sound
// (a few step back a little when the clock is corrected) and none lies far beyond the
// end of the sound or far ahead of the stamps before it. A stamp that does (a bit
// flipped on the disk, bytes that were never a recording) is not taken as a time: the
// records are read up to the last one before it, so one bad stamp never makes an hour
// of silence or of samples.

#include <QString>
#include <cstdint>

namespace kv {

// How far a stamp may lie beyond the end of the sound (the sound the input had not yet
// handed over when a take ended abruptly) or before sound position 0.
constexpr int64_t kStampSlackMs = 60 * 1000;
// The largest step forward from the latest stamp so far where the sound's length is not
// known: an hour without a reading.
constexpr int64_t kStampJumpMs = 60 * 60 * 1000;

class StampCheck {
public:
    // `soundMs`: the length of the session's sound, or negative when it is not known.
    explicit StampCheck(int64_t soundMs = -1) : soundMs_(soundMs) {}

    // True when a record stamped `t` can follow the records accepted so far; it is then
    // accepted. False leaves the check as it was; why() then says what is wrong with it.
    bool accept(int64_t t);
    // Why a record stamped `t` cannot follow (empty when it can), e.g.
    // "stamped 4:46:20.811, beyond the sound's end at 0:12.000".
    QString why(int64_t t) const;

    int64_t latestMs() const { return latest_; }

private:
    int64_t soundMs_;
    int64_t latest_ = 0;  // latest stamp accepted; playback starts at position 0
};

}  // namespace kv
