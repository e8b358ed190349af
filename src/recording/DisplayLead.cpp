/*
 * Times each hand-over of a reading to the next paint's end and keeps the median of the last 31
 * such times as the repaint's share.
 */
#include "recording/DisplayLead.h"

#include <algorithm>

namespace kv {

void DisplayLead::handedOver(qint64 nowNs)
{
    if (handedNs_ < 0)
        handedNs_ = nowNs;  // the paint shows the oldest reading handed on since the last
}

void DisplayLead::painted(qint64 nowNs)
{
    if (handedNs_ < 0)
        return;
    const qint64 took = nowNs - handedNs_;
    handedNs_ = -1;
    if (took < 0 || took > kLongestRepaintNs)
        return;
    ns_[size_t(next_)] = took;
    next_ = (next_ + 1) % kSamples;
    count_ = std::min(count_ + 1, kSamples);
    std::array<qint64, kSamples> v = ns_;
    // An even count takes the upper middle: four samples give the third smallest.
    std::nth_element(v.begin(), v.begin() + count_ / 2, v.begin() + count_);
    medianMs_ = double(v[size_t(count_ / 2)]) / 1e6;
}

}  // namespace kv
