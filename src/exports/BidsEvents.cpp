/*
 * Turns a session's markers and the events found on playback into BIDS event rows, the TSV text
 * for them and the JSON sidecar. BidsEventsOf merges markers with falls, holds, link losses and
 * gaps and sorts them all by onset. BidsEventsTsv writes each row with seconds text and an escaped
 * note. BidsEventsJson describes the columns and names only the marker kinds that appear among the
 * events.
 */
#include "exports/BidsEvents.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "markers/LabelTrack.h"
#include "overview/MarkerKinds.h"
#include "meter/MeterMath.h"
#include "overview/SessionCsv.h"

namespace kv {

namespace {
// "n/a" stands for an empty note in both directions: BidsNoteFromField turns it back into an empty
// string.
const QString kNone = QStringLiteral("n/a");
}  // namespace

QString BidsMarkerType(int kind)
{
    // A kind of 0 or below gives "marker"; kind 3 gives "marker_kind_3".
    return kind > 0 ? QStringLiteral("marker_kind_%1").arg(kind) : QStringLiteral("marker");
}

std::vector<BidsEvent> BidsEventsOf(const SessionScan& scan, const std::vector<SessionMarker>& markers)
{
    std::vector<BidsEvent> out;
    const SessionEvents& ev = scan.events;
    out.reserve(markers.size() + ev.falls.size() + ev.holds.size() + ev.linkLosses.size() + ev.gaps.size());
    std::vector<SessionMarker> sorted = markers;
    // A stable sort keeps markers that share a time in the order given.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SessionMarker& a, const SessionMarker& b) { return a.timeMs < b.timeMs; });
    for (const SessionMarker& m : sorted)
        out.push_back({m.timeMs, 0, BidsMarkerType(m.kind), m.note});
    for (const CountedFall& f : ev.falls)
        out.push_back({f.timeMs, 0, QStringLiteral("bd_fall"), QStringLiteral("BD COUNT ") + BdLabelText(f.countAfter)});
    for (const RecordSpan& h : ev.holds)
        out.push_back({h.startMs, h.durationMs(), QStringLiteral("body_motion_hold"), QString()});
    for (const RecordSpan& l : ev.linkLosses)
        out.push_back({l.startMs, l.durationMs(), QStringLiteral("link_loss"), QString()});
    for (const TimeSpan& g : ev.gaps)
        out.push_back({g.startMs, g.durationMs(), QStringLiteral("gap"), QString()});
    // The stable sort keeps insertion order among equal onsets: markers, then falls, holds, link
    // losses and gaps. A marker and a fall both at 4650 ms list the marker first.
    std::stable_sort(out.begin(), out.end(), [](const BidsEvent& a, const BidsEvent& b) { return a.onsetMs < b.onsetMs; });
    return out;
}

QString BidsNoteField(const QString& note)
{
    return note.isEmpty() ? kNone : LabelEscaped(note);
}

QString BidsNoteFromField(const QString& field)
{
    return field == kNone ? QString() : LabelUnescaped(field);
}

QByteArray BidsEventsTsv(const std::vector<BidsEvent>& events)
{
    QByteArray out = "onset\tduration\ttrial_type\tnote\n";
    for (const BidsEvent& e : events) {
        out += CsvSecondsText(e.onsetMs);
        out += '\t';
        // A duration of 0 or less is written as a plain "0" rather than as seconds text, so point
        // events show 0.
        out += e.durationMs > 0 ? CsvSecondsText(e.durationMs) : QByteArray("0");
        out += '\t';
        out += e.type.toUtf8();
        out += '\t';
        out += BidsNoteField(e.note).toUtf8();
        out += '\n';
    }
    return out;
}

QByteArray BidsEventsJson(const std::vector<BidsEvent>& events)
{
    QJsonObject onset{{"Description", "Time of the event from the start of the recording (sound position 0)"},
                      {"Units", "s"}};
    QJsonObject duration{{"Description", "Length of the event; 0 for an event at one instant"}, {"Units", "s"}};
    QJsonObject levels{
        {"marker", "A marker the user set, with its note"},
        {"bd_fall", "A fall of the dial counted into BD COUNT; the note gives BD COUNT after it"},
        {"body_motion_hold", "The needle held still after a jump caught as body motion"},
        {"link_loss", "Readings of 0: the instrument lost its sensor link"},
        {"gap", "A stretch of 0.2 s or more with no reading"},
    };
    const MarkerKinds& kinds = UserMarkerKinds();
    // Only kinds used by some event get a level. With the default empty list, none are added.
    for (int k = 1; k <= kMarkerKindCount; ++k)
        if (std::any_of(events.begin(), events.end(), [&](const BidsEvent& e) { return e.type == BidsMarkerType(k); }))
            levels.insert(BidsMarkerType(k), QStringLiteral("A marker of kind %1 (\"%2\"), with its note").arg(k).arg(kinds.name(k)));
    QJsonObject trialType{{"Description", "What the event is"}, {"Levels", levels}};
    QJsonObject note{{"Description", "The marker's whole note, or BD COUNT after a fall; n/a where there is none. "
                                     "A tab is written \\t, a line feed \\n, a carriage return \\r and a "
                                     "backslash \\\\."}};
    QJsonObject o{{"onset", onset}, {"duration", duration}, {"trial_type", trialType}, {"note", note}};
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

}  // namespace kv
