#pragma once
// The session clock: each second it shows the time of day as an analogue face on
// picTime, as "hh:mm" text in lblTime, or not at all (ClockType 1, 2, 0), and marks the
// scrolling graph's newest row. The Clock menu items choose the display.

#include <cstdint>

#include "state/SessionState.h"

class QAction;
class QLabel;

namespace kv {

class Clock;
class DrawSurface;
class StripChart;

struct ClockMenu {
    QAction* None = nullptr;
    QAction* Digital = nullptr;
    QAction* Analogue = nullptr;
};

class SessionClock {
public:
    SessionClock(SessionState& state, Clock& clock, DrawSurface& picTime, QLabel& lblTime,
                 StripChart& chart, ClockMenu menu = {});

    // One tick: the chosen display, then the graph's second mark. (The window redraws
    // the dial scale after it.)
    void tmrClock_Timer();
    void DrawTimeClock(int16_t hr, int16_t min, int16_t sec);
    void PrintTimeClock(int16_t hr, int16_t min, int16_t sec);

    // The Clock menu: 0 none, 1 analogue, 2 digital; sets ClockType and the check marks.
    // The display follows at the next tick.
    void Choose_Clock(int16_t type);
    // The clock type and the graph switch as the settings file keeps them.
    void Take_Stored(const GraphChoices& stored) { own_ = stored; }

private:
    // The steps of DrawTimeClock.
    void Draw_Clock_Face();
    void Draw_Clock_Hands(int16_t hr, int16_t min, int16_t sec);
    const SessionState& s_;
    GraphChoices& own_;  // the part of the state this class writes
    Clock& clock_;
    DrawSurface& picTime_;
    QLabel& lblTime_;
    StripChart& chart_;
    ClockMenu menu_;
};

}  // namespace kv
