#pragma once
// The markers as an audio editor's label track, so the saved ".wav" and its marks open
// together: one line per marker, "start<TAB>end<TAB>text", start and end in seconds with
// six decimals (a point in time has its time as both; a marker that lasts is a
// region from its time to its end), UTF-8, lines ending in "\n".
// The text is the marker's note on one line: a backslash is written "\\", a tab "\t",
// a line feed "\n" and a carriage return "\r", so no note can break a line or a field
// and the notes read back exactly. A marker of a kind has "[Name] " before its note (the
// kind's name); a plain note starting with "[" is written "\[".
//
// From the command line, without a window:
//   Kelvane3 --export-labels SESSION.kvd [OUT.txt]
// reads the markers file beside the session (SESSION.kvm); OUT defaults to the session's
// name with ".txt" beside it. Exit status 0 written (a session without a markers file
// gives an empty track); 1 nothing written (no such session, a file that is not a
// session's data file (SessionCheck), a markers file that cannot be read, an output that
// cannot be written or that is one of the session's own files). A FIFO or a device as
// OUT is written into as it is.

#include <QByteArray>
#include <QString>
#include <vector>

#include "overview/MarkerKinds.h"
#include "overview/SessionDetails.h"

class QTextStream;

namespace kv {

// "61.340000" for 61340 ms.
QByteArray LabelSecondsText(int64_t ms);
QString LabelEscaped(const QString& note);
QString LabelUnescaped(const QString& text);

QByteArray LabelTrackText(const std::vector<SessionMarker>& markers, const MarkerKinds& kinds = UserMarkerKinds());
// False with the line at fault when a line is not "start<TAB>end<TAB>text". A text
// starting "[Name] " with the name of one of `kinds` (or "Kind N") is a marker of that kind.
bool ParseLabelTrack(const QByteArray& text, std::vector<SessionMarker>& out, QString& why,
                     const MarkerKinds& kinds = UserMarkerKinds());

// Writes `markers` to `path` (a file replaced whole, a FIFO or a device written into).
// False with the reason.
bool WriteLabelTrack(const QString& path, const std::vector<SessionMarker>& markers, QString& why);

// The command line's --export-labels.
int RunExportLabels(const QString& kvd, const QString& outOrEmpty, QTextStream& out, QTextStream& err);

}  // namespace kv
