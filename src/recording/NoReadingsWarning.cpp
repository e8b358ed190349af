/*
 * Decides four times a second whether the no-readings label should show, and touches the label
 * only when that answer changes.
 */
#include "recording/NoReadingsWarning.h"

#include <QLabel>
#include <algorithm>

#include "platform/Clock.h"
#include "state/SessionState.h"

namespace kv {

bool NoReadingsDue(bool recording, double now, double recordingSince, double lastReadingAt, double limit)
{
    // Example: recording since 10 s, last reading at 5 s, now 12.5 s: the later is 10, 2.5 > 2, so
    // due; exactly 2 s is not.
    return recording && now - std::max(recordingSince, lastReadingAt) > limit;
}

NoReadingsWarning::NoReadingsWarning(SessionState& state, Clock& clock, std::function<double()> lastReadingAt,
                                     QLabel* label, std::function<void()> place, QObject* parent)
    : QObject(parent), s_(state), own_(state), clock_(clock), lastReadingAt_(std::move(lastReadingAt)), label_(label),
      place_(std::move(place))
{
    if (label_)
        label_->setVisible(false);
    poll_.setInterval(250);
    connect(&poll_, &QTimer::timeout, this, &NoReadingsWarning::Update);
    poll_.start();
}

void NoReadingsWarning::Update()
{
    const double now = clock_.monotonic();
    // The recording's start is the time of the first Update that sees it running.
    if (s_.Recording() && !wasRecording_)
        recordingSince_ = now;
    wasRecording_ = s_.Recording();
    // Without a lastReadingAt function the last reading counts as now, so the warning never shows.
    const bool due = NoReadingsDue(s_.Recording(), now, recordingSince_, lastReadingAt_ ? lastReadingAt_() : now,
                                   kLimit);
    if (due == shown_)
        return;
    shown_ = due;
    if (!label_)
        return;
    if (due && place_)
        place_();
    label_->setVisible(due);
    if (due)
        label_->raise();
}

}  // namespace kv
