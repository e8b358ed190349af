#pragma once
// Kinds of marker: a plain marker (kind 0, key M) and kinds 1 to 9 (keys 1 to 9), each
// with a name and a colour the user chooses (Session > "Marker Kinds..."), kept per user
// in the program's window preferences. The exports write a kind as its name in brackets
// before the note ("[Blink] eyes shut"), so another tool shows it and the label track
// reads it back.

#include <QColor>
#include <QString>
#include <array>

#include "overview/SessionDetails.h"

namespace kv {

constexpr int kMarkerKindCount = 9;  // kinds 1..9; 0 is the plain marker

struct MarkerKinds {
    std::array<QString, kMarkerKindCount + 1> names;  // [0] unused
    std::array<QColor, kMarkerKindCount + 1> colors;  // [0] the plain marker's colour

    MarkerKinds();  // the defaults: "Kind 1".."Kind 9", nine distinct colours
    // The name of `kind` ("Plain" for 0; out of range: "Kind N").
    QString name(int kind) const;
    QColor color(int kind) const;
    // The kind whose name is `name` (case kept), or -1.
    int kindNamed(const QString& name) const;
};

QString DefaultMarkerKindName(int kind);
QColor DefaultMarkerKindColor(int kind);

// The user's kinds, read from and written to the window preferences file (INI). A
// missing or bad entry keeps its default; a blank name is the default name.
MarkerKinds ReadMarkerKinds(const QString& prefsFile);
void WriteMarkerKinds(const QString& prefsFile, const MarkerKinds& kinds);

// The kinds the exports and the windows name: the user's, set once they are read
// (the defaults until then). One table for the whole program.
const MarkerKinds& UserMarkerKinds();
void SetUserMarkerKinds(const MarkerKinds& kinds);

// "[Name] note" for a marker of a kind, the note alone for a plain one.
QString MarkerKindNoted(const SessionMarker& m, const MarkerKinds& kinds = UserMarkerKinds());
// Takes a leading "[Name] " of a known kind off `text` (or "[Kind N] "): the kind, or 0
// with `text` unchanged.
int TakeMarkerKindPrefix(QString& text, const MarkerKinds& kinds = UserMarkerKinds());

}  // namespace kv
