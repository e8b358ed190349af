#pragma once
// A session's events as a BIDS events file (`*_events.tsv` and its `*_events.json`): one
// line per marker and per event the program found on playback, in time order:
//
//   onset   duration  trial_type        note
//   0.010   0         marker            start
//   4.650   0         bd_fall           BD COUNT 0.1
//   4.950   0.020     link_loss         n/a
//
// onset and duration in seconds from sound position 0 (the data file's stamps), three
// decimals; a marker and a fall are points (duration 0). trial_type: "marker" (a plain
// marker), "marker_kind_1".."marker_kind_9" (a marker of a kind; events.json names each),
// "bd_fall", "body_motion_hold", "link_loss" or "gap" (a stretch with no reading). note:
// a marker's whole note, however long; a fall's BD COUNT after it; "n/a" where there is
// none. A tab, line break or backslash cannot stand in a field: it is written as "\t",
// "\n", "\r" or "\\" (as the label track writes notes), so every note reads back exactly.

#include <QByteArray>
#include <QString>
#include <vector>

#include "overview/SessionDetails.h"
#include "overview/SessionScan.h"

namespace kv {

struct BidsEvent {
    int64_t onsetMs = 0;
    int64_t durationMs = 0;
    QString type;  // trial_type
    QString note;  // as the user wrote it; empty: none
};

// "marker" for a plain marker, "marker_kind_N" for one of kind N.
QString BidsMarkerType(int kind);

// The markers (in time order, those at one time in the order given) and the scan's
// events, sorted by onset.
std::vector<BidsEvent> BidsEventsOf(const SessionScan& scan, const std::vector<SessionMarker>& markers);

// A note as one field: "n/a" for none, else escaped.
QString BidsNoteField(const QString& note);
// Back from a field (for readers and tests).
QString BidsNoteFromField(const QString& field);

QByteArray BidsEventsTsv(const std::vector<BidsEvent>& events);
// The events' description; the kinds of marker among `events` are named in it.
QByteArray BidsEventsJson(const std::vector<BidsEvent>& events = {});

}  // namespace kv
