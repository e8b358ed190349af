#pragma once
// A session's figures in the forms the program gives them: items for the details file,
// one JSON object for scripts (Kelvane3 --summary), a line for the overview window; and
// the session's start time.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

#include "overview/SessionScan.h"

namespace kv {

struct SessionDetails;

// One figure: its name and its value as text, numbers with '.' as the decimal mark; an
// empty number has no value (no reading to take a dial value from).
struct SummaryItem {
    const char* key;
    QByteArray value;
    bool number = true;
};

// In this order: duration_s, readings, dial_min, dial_max, dial_mean, bd_falls (falls
// counted), bd_count (BD COUNT as the meter shows it, in dial units), body_motion_holds,
// body_motion_hold_s, link_losses, link_loss_s, gaps (stretches of kGapMs or more with
// no reading), gap_s, markers, left_over_bytes (of a cut-off last record),
// records_left_out (from the first record whose stamp cannot be a recording's on).
std::vector<SummaryItem> SummaryItems(const SessionSummary& s);

// {"session":"NAME",...the items...} on one line, no line break; a number without a
// value is null.
QByteArray SummaryJson(const QString& sessionName, const SessionSummary& s);
// The same of any items; and a text as a JSON string (quoted, escaped).
QByteArray ItemsJson(const QString& sessionName, const std::vector<SummaryItem>& items);
QByteArray JsonString(const QString& text);

// The figures in a line of words, for the overview window. BD COUNT is what the meter's
// counter shows after playback from the start when it counts; with counting off
// (`counting` false) it counts nothing and the line says "BD COUNT off".
QString SummaryText(const SessionSummary& s, bool counting = true);

// "Kelvane 3 2.0.4": the program that writes an export.
QString ExportedBy();

// The local date and time of sound position 0: the recording's own where it is known
// (`fromRecording` true), else the data file's last change (the time its latest record
// was written) less that record's stamp. Invalid when neither is known.
QDateTime SessionStart(const QString& kvd, const SessionSummary& s, const SessionDetails& d, bool* fromRecording);

}  // namespace kv
