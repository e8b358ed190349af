#pragma once
// The texts of the status line, from plain descriptions of the link and the session, so
// that every state's wording can be checked without a window.

#include <QString>
#include <functional>
#include <optional>

#include "link/LinkState.h"

namespace kv {

// What the status line says about the link.
struct LinkStatus {
    LinkState::State state = LinkState::State::Searching;
    int port = 0;
    QString devicePath;
    QString serialNumber;
    double readingsPerSecond = 0;  // 0: not known yet
    double silentSeconds = 0;      // time since the last reading (silent link)
    bool busy = false;             // recording or playing: demo mode says no more
};

// What the status line says about the recording or playback.
struct SessionStatus {
    enum class Kind { Idle, Recording, Playing, Unsaved };
    Kind kind = Kind::Idle;
    qint64 elapsedMs = 0;   // recording: its length so far; playing: the position
    qint64 lengthMs = 0;    // playing: the length of the sound
    qint64 readings = 0;    // recording: readings recorded
    QString name;           // playing: the pair's name
    QString marker;         // playing: the last marker passed ("Marker 3 · 01:02.340 · note")
};

// "01:23" (minutes and seconds), "1:02:03" from one hour on.
QString Clock_Text(qint64 ms);

// The time typed as "mm:ss" (or "m:ss", "h:mm:ss"; seconds and, after hours, minutes
// below 60) in ms; nothing when it is not such a time.
std::optional<qint64> Parse_Clock_Text(const QString& text);

// "Searching…", "Connected: Comm3 (/dev/ttyUSB0) · KV3A12 · 50 readings/s",
// "No readings for 4 s", "Disconnected: Comm3 — waiting for the instrument",
// "Reconnecting: Comm3 (/dev/ttyUSB0)…", "Demo mode: no instrument chosen — Source > Connect looks
// for it".
QString Link_Status_Text(const LinkStatus& link);

// The link's text in `room` (as `width` measures a text): whole when it fits; else with
// the device path shortened from its start, as little as needed ("…/kelvane3-sim"), so
// the sentence around it stays whole. Only when even the shortest path leaves it too
// long is the shortest form returned (its end is then cut where it is shown).
QString Link_Status_Text_Fitted(const LinkStatus& link, int room, const std::function<int(const QString&)>& width);

// "", "Recording 01:23 · 4150 readings", "Playing take 00:41 / 03:10", "Take not saved".
QString Session_Status_Text(const SessionStatus& session);

}  // namespace kv
