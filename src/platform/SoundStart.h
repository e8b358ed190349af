#pragma once
// Where a recording's first sound frame lies on the recorder's clock, placed from the
// input's deliveries, and so the sound position at any moment.
//
// A sound input starts taking in sound some tens of milliseconds after it is started,
// then hands the sound over in blocks. Each delivery bounds the start: the sound handed
// over so far was taken in by now, so the first frame was taken in no later than now
// minus its length. The deliveries' own delays only make a bound later, so the earliest
// bound of the last few seconds places the start; it follows an input whose clock runs
// a little fast or slow, and forgets a block handed over early (some inputs hand over
// their first block ahead of the rest).
// The position is the time since the start:
//   - 0 until the first delivery, for at most kFirstSoundWithinNs; past that it runs on
//     the clock from there;
//   - it never falls and never jumps (but at the first delivery, to the sound handed
//     over): when the start moves, the position runs at most 1/kCatchUpShare faster or
//     slower than the clock until it is there;
//   - the start is never placed before the input was started (clock time 0), whatever an
//     input that hands over sound ahead of the clock (a generator) delivers.
// All times are in nanoseconds on the recorder's clock, which starts with the input.

#include <QtGlobal>
#include <deque>
#include <utility>

namespace kv {

class SoundStart {
public:
    static constexpr qint64 kFirstSoundWithinNs = 200000000;
    static constexpr qint64 kCatchUpShare = 10;
    // Deliveries older than this no longer bound the start.
    static constexpr qint64 kWindowNs = 5000000000;

    // The input has handed over `handedNs` of sound in all by clock time `nowNs`.
    void delivered(qint64 nowNs, qint64 handedNs);
    // The first delivery of an input whose position must go on from where it stands:
    // the start is taken as `startNs` (within 0..nowNs) without a step, and then follows
    // the deliveries as above.
    void placed(qint64 nowNs, qint64 handedNs, qint64 startNs);
    // The start of the sound as used at clock time nowNs.
    qint64 startAt(qint64 nowNs) const;
    // The sound position at clock time nowNs (ns, never negative).
    qint64 positionAt(qint64 nowNs) const { return qMax(qint64(0), nowNs - startAt(nowNs)); }
    // True once a delivery came.
    bool started() const { return started_; }

private:
    void moveTo(qint64 nowNs, qint64 target);

    bool started_ = false;       // a delivery came
    qint64 targetNs_ = 0;        // the earliest bound of the window
    qint64 slewFromNs_ = 0;      // the start the position used at slewSinceNs_
    qint64 slewSinceNs_ = 0;
    // (clock time, bound) of the window's deliveries whose bound no later one undercuts:
    // the front holds the earliest bound.
    std::deque<std::pair<qint64, qint64>> bounds_;
};

}  // namespace kv
