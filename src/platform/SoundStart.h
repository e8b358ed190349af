#pragma once
// Where a recording's first sound frame lies on the recorder's clock, placed from the
// input's deliveries, and so the sound position at any moment.
//
// A sound input starts taking in sound some tens of milliseconds after it is started,
// then hands the sound over in blocks. Each delivery bounds the start: the sound handed
// over so far was taken in by now, so the first frame was taken in no later than now
// minus its length. The earliest bound seen places the start (the deliveries' own delay
// only makes a bound later), and it follows an input whose clock runs a little fast.
// The position is the time since the start:
//   - 0 until the first delivery, for at most kFirstSoundWithinNs; past that it runs on
//     the clock from there;
//   - it never falls and never jumps: when the start is found to lie earlier, the
//     position catches up running at most 1/kCatchUpShare faster than the clock;
//   - the start is never placed before the input was started (clock time 0), whatever an
//     input that hands over sound ahead of the clock (a generator) delivers.
// All times are in nanoseconds on the recorder's clock, which starts with the input.

#include <QtGlobal>

namespace kv {

class SoundStart {
public:
    static constexpr qint64 kFirstSoundWithinNs = 200000000;
    static constexpr qint64 kCatchUpShare = 10;

    // The input has handed over `handedNs` of sound in all by clock time `nowNs`.
    void delivered(qint64 nowNs, qint64 handedNs);
    // The start of the sound as used at clock time nowNs.
    qint64 startAt(qint64 nowNs) const;
    // The sound position at clock time nowNs (ns, never negative).
    qint64 positionAt(qint64 nowNs) const { return qMax(qint64(0), nowNs - startAt(nowNs)); }

private:
    static constexpr qint64 kNotYet = -1;
    qint64 startNs_ = kNotYet;  // the earliest bound seen
    qint64 slewFromNs_ = 0;     // the start the position used at slewSinceNs_
    qint64 slewSinceNs_ = 0;
};

}  // namespace kv
