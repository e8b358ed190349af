/*
 * Holds the link's one state and the figures the status line shows. Every transition goes through
 * moveTo, so changed() fires only on a real change. readingsArrived counts readings and lifts a
 * silent link back to connected, and updateRate turns that count into readings per second, raising
 * detailsChanged when the shown figure moves.
 */
#include "link/LinkState.h"

#include <cmath>

namespace kv {

void LinkState::moveTo(State next)
{
    if (next == state_)
        return;
    const State before = state_;
    state_ = next;
    emit changed(next, before);
}

void LinkState::setSearching()
{
    moveTo(State::Searching);
}

void LinkState::setConnected(int port, const QString& devicePath, const QString& serialNumber)
{
    // Compared before the fields are overwritten, so detailsChanged fires only when a different
    // port, path or serial number is given.
    const bool same = port == port_ && devicePath == path_ && serialNumber == serial_;
    port_ = port;
    path_ = devicePath;
    serial_ = serialNumber;
    streamed_ = false;
    rate_ = 0;
    rateSince_ = -1;
    moveTo(State::Connected);
    if (!same)
        emit detailsChanged();
}

void LinkState::setSilent()
{
    rate_ = 0;
    moveTo(State::Silent);
}

void LinkState::setDisconnected()
{
    rate_ = 0;
    streamed_ = false;
    moveTo(State::Disconnected);
}

void LinkState::setReconnecting()
{
    moveTo(State::Reconnecting);
}

void LinkState::setDemo()
{
    port_ = 0;
    path_.clear();
    rate_ = 0;
    streamed_ = false;
    moveTo(State::Demo);
}

void LinkState::readingsArrived(int count, double now)
{
    if (count <= 0)
        return;
    count_ += static_cast<uint64_t>(count);
    lastReadingAt_ = now;
    if (state_ == State::Connected || state_ == State::Silent) {
        streamed_ = true;
        // The first arrival after a connect opens the rate window, so updateRate's first span
        // counts from it.
        if (rateSince_ < 0) {
            rateSince_ = now;
            countAtRate_ = count_;
        }
        moveTo(State::Connected);
    }
}

void LinkState::updateRate(double now)
{
    if (state_ != State::Connected) {
        rateSince_ = -1;
        return;
    }
    if (rateSince_ < 0) {
        rateSince_ = now;
        countAtRate_ = count_;
        return;
    }
    const double span = now - rateSince_;
    if (span < 0.5)
        return;
    const double rate = static_cast<double>(count_ - countAtRate_) / span;
    rateSince_ = now;
    countAtRate_ = count_;
    // Compared rounded: 49.6 and 50.2 both show as 50, so no signal is sent, yet the stored rate
    // still follows below.
    if (std::lround(rate) != std::lround(rate_)) {
        rate_ = rate;
        emit detailsChanged();
    }
    rate_ = rate;
}

}  // namespace kv
