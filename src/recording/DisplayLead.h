#pragma once
// How long before a moment of the sound its reading must be handed to the meter for the
// needle to show it when it is heard: the repaint's share, measured on this machine as
// the time from a reading's hand-over to the end of the meter's paint that follows (the
// median of the last kSamples), and the screen's share, one frame at the screen's
// refresh rate.

#include <QtGlobal>
#include <array>

namespace kv {

class DisplayLead {
public:
    static constexpr int kSamples = 31;
    // A paint this long after a hand-over did not follow from it (the needle did not
    // move, or the window was hidden): it is not counted.
    static constexpr qint64 kLongestRepaintNs = 250000000;

    DisplayLead(int assumedRepaintMs, double frameMs) : assumedMs_(assumedRepaintMs), frameMs_(frameMs) {}

    // The screen's frame (1000 / its refresh rate).
    void setFrameMs(double ms) { frameMs_ = ms > 0 ? ms : frameMs_; }
    double frameMs() const { return frameMs_; }
    // A reading went to the meter at `nowNs` (monotonic).
    void handedOver(qint64 nowNs);
    // The meter's paint ended at `nowNs`: the first after a hand-over is a sample.
    void painted(qint64 nowNs);

    int samples() const { return count_; }
    // The repaint's share in ms: the median of the samples, the assumed one before any.
    double repaintMs() const { return count_ ? medianMs_ : double(assumedMs_); }
    // The whole lead, rounded to the ms.
    int leadMs() const { return int(repaintMs() + frameMs_ + 0.5); }

private:
    int assumedMs_;
    double frameMs_;
    qint64 handedNs_ = -1;  // the hand-over not yet painted
    std::array<qint64, kSamples> ns_{};
    int count_ = 0;
    int next_ = 0;
    double medianMs_ = 0;
};

}  // namespace kv
