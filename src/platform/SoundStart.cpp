#include "platform/SoundStart.h"

namespace kv {

qint64 SoundStart::startAt(qint64 nowNs) const
{
    if (startNs_ == kNotYet)
        return qMin(nowNs, kFirstSoundWithinNs);
    return qMax(startNs_, slewFromNs_ - (nowNs - slewSinceNs_) / kCatchUpShare);
}

void SoundStart::delivered(qint64 nowNs, qint64 handedNs)
{
    const qint64 bound = qMax(qint64(0), nowNs - handedNs);
    if (startNs_ == kNotYet) {
        if (nowNs <= kFirstSoundWithinNs) {
            // The position was held at 0 until now: it starts from what was handed over.
            startNs_ = slewFromNs_ = bound;
            slewSinceNs_ = nowNs;
            return;
        }
        // The position has run on the clock since kFirstSoundWithinNs.
        startNs_ = slewFromNs_ = kFirstSoundWithinNs;
        slewSinceNs_ = nowNs;
    }
    if (bound < startNs_) {
        slewFromNs_ = startAt(nowNs);
        slewSinceNs_ = nowNs;
        startNs_ = bound;
    }
}

}  // namespace kv
