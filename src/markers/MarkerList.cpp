/*
 * Holds the time-ordered markers and turns each user change into an undo command, which runs as
 * soon as it is pushed. The commands call back the insert, take and set-note steps here and emit
 * changed. The lookups are binary searches, which rely on markers_ staying sorted by time.
 */
#include "markers/MarkerList.h"

#include <algorithm>

#include "markers/MarkerCommands.h"

namespace kv {

MarkerList::MarkerList(QObject* parent) : QObject(parent)
{
    // For QUndoStack a limit of 0 means no limit.
    undo_.setUndoLimit(0);  // all the steps of a session
}

int MarkerList::add(int64_t ms, const QString& note, int64_t durationMs, int kind)
{
    auto* step = new AddMarkerCommand(*this, SessionMarker{ms, note, std::max<int64_t>(0, durationMs), kind});
    undo_.push(step);  // runs the step, which the stack keeps
    // Valid here because push has already run the step's redo, which set the index.
    return step->index();
}

bool MarkerList::remove(int index)
{
    if (index < 0 || index >= count())
        return false;
    undo_.push(new DeleteMarkerCommand(*this, index));
    return true;
}

bool MarkerList::editNote(int index, const QString& note)
{
    if (index < 0 || index >= count() || at(index).note == note)
        return false;
    undo_.push(new EditNoteCommand(*this, index, note));
    return true;
}

bool MarkerList::move(int index, int64_t ms)
{
    if (index < 0 || index >= count() || at(index).timeMs == ms)
        return false;
    undo_.push(new MoveMarkerCommand(*this, index, ms));
    return true;
}

void MarkerList::replace(std::vector<SessionMarker> markers)
{
    std::stable_sort(markers.begin(), markers.end(),
                     [](const SessionMarker& a, const SessionMarker& b) { return a.timeMs < b.timeMs; });
    // Cleared because its steps hold indexes into the list being replaced.
    undo_.clear();
    markers_ = std::move(markers);
    emit changed(Change::Replaced, -1);
}

int MarkerList::insertSorted(const SessionMarker& m)
{
    const auto at = std::upper_bound(markers_.begin(), markers_.end(), m.timeMs,
                                     [](int64_t t, const SessionMarker& x) { return t < x.timeMs; });
    // With times 1000, 2000, 2000, 3000, a new marker at 2000 goes to index 3.
    const int index = static_cast<int>(at - markers_.begin());
    markers_.insert(at, m);
    return index;
}

void MarkerList::insertAt(int index, const SessionMarker& m)
{
    markers_.insert(markers_.begin() + index, m);
}

SessionMarker MarkerList::takeAt(int index)
{
    SessionMarker m = markers_[static_cast<size_t>(index)];
    markers_.erase(markers_.begin() + index);
    return m;
}

void MarkerList::setNoteAt(int index, const QString& note)
{
    markers_[static_cast<size_t>(index)].note = note;
}

int MarkerList::nextAfter(int64_t ms) const
{
    const auto it = std::upper_bound(markers_.begin(), markers_.end(), ms,
                                     [](int64_t t, const SessionMarker& x) { return t < x.timeMs; });
    return it == markers_.end() ? -1 : static_cast<int>(it - markers_.begin());
}

int MarkerList::previousBefore(int64_t ms) const
{
    const auto it = std::lower_bound(markers_.begin(), markers_.end(), ms,
                                     [](const SessionMarker& x, int64_t t) { return x.timeMs < t; });
    // lower_bound finds the first marker at or after ms, so one less is the last marker before it.
    // With times 1000, 2000, 2000, 3000 and ms 2000 that gives 0; it gives -1 when none is
    // earlier.
    return static_cast<int>(it - markers_.begin()) - 1;
}

int MarkerList::lastAtOrBefore(int64_t ms) const
{
    const int next = nextAfter(ms);
    // Takes the marker just before the first one strictly later. When none is later it is the last
    // marker, and -1 on an empty list. For ms 2000 with times 1000, 2000, 2000, 3000, nextAfter
    // gives 3, so the result is 2.
    return next < 0 ? count() - 1 : next - 1;
}

QString MarkerTimeText(int64_t ms)
{
    const bool negative = ms < 0;
    const int64_t a = negative ? -ms : ms;
    return QStringLiteral("%1%2:%3.%4")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(a / 60000, 2, 10, QLatin1Char('0'))
        .arg((a / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(a % 1000, 3, 10, QLatin1Char('0'));
}

QString MarkerCaption(int number, const SessionMarker& m)
{
    QString text = QStringLiteral("Marker %1 \u00B7 %2").arg(number).arg(MarkerTimeText(m.timeMs));
    QString note = m.note.simplified();
    // Cut to 79 characters plus an ellipsis, 80 in all; simplified has already turned line breaks
    // into spaces.
    if (note.size() > 80)
        note = note.left(79) + QChar(0x2026);
    if (!note.isEmpty())
        text += QStringLiteral(" \u00B7 ") + note;
    return text;
}

}  // namespace kv
