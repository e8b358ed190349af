/*
 * Runs the clock display on each timer tick: reads the time from Clock, shows either the picture
 * surface or the label according to ClockType, draws the face and hands through DrawSurface with
 * ClockFace geometry, and marks the chart's newest row. Reads go through the const s_, while
 * Choose_Clock writes through own_, the GraphChoices part of the same state, so a new choice shows
 * at the next tick.
 */
#include "graph/SessionClock.h"

#include <QAction>
#include <QLabel>
#include <cmath>

#include "graph/ClockFace.h"
#include "graph/StripChart.h"
#include "platform/Clock.h"
#include "platform/DrawSurface.h"
#include "state/SessionState.h"

namespace kv {

SessionClock::SessionClock(SessionState& state, Clock& clock, DrawSurface& picTime, QLabel& lblTime,
                           StripChart& chart, ClockMenu menu)
    : s_(state), own_(state), clock_(clock), picTime_(picTime), lblTime_(lblTime), chart_(chart), menu_(menu)
{
}

void SessionClock::tmrClock_Timer()
{
    const QTime now = clock_.timeNow();
    const auto hr = static_cast<int16_t>(now.hour());
    const auto min = static_cast<int16_t>(now.minute());
    const auto sec = static_cast<int16_t>(now.second());
    // Any other ClockType leaves both widgets as they are, but the chart mark below still runs.
    switch (s_.ClockType) {
    case 1:
        picTime_.setVisible(true);
        lblTime_.setVisible(false);
        DrawTimeClock(hr, min, sec);
        break;
    case 2:
        picTime_.setVisible(false);
        lblTime_.setVisible(true);
        PrintTimeClock(hr, min, sec);
        break;
    case 0:
        picTime_.setVisible(false);
        lblTime_.setVisible(false);
        break;
    default:
        break;
    }
    chart_.Mark_Newest();
}

void SessionClock::PrintTimeClock(int16_t hr, int16_t min, int16_t)
{
    lblTime_.setText(ClockText(hr, min));
}

void SessionClock::DrawTimeClock(int16_t hr, int16_t min, int16_t sec)
{
    Draw_Clock_Face();
    Draw_Clock_Hands(hr, min, sec);
}

void SessionClock::Draw_Clock_Face()
{
    // A face of radius 1 around the centre, y growing downwards.
    DrawSurface& p = picTime_;
    // Clearing first removes the previous second's hands.
    p.Cls();
    // From corner (-1.1, -1.1) across 2.2, this leaves a 0.1 margin around the unit face.
    p.setScale(-1.1, -1.1, 2.2, 2.2);
    p.setBackColor(s_.Back_Color);
    p.setForeColor(s_.Digital_Color);

    // Minute dots, then the heavier hour dots (single-precision steps, as the face has
    // always been drawn; a dot that lands twice on 12 is harmless).
    constexpr float kPi = 3.14159f;
    constexpr float kTwoPi = 6.28318f;
    p.setDrawWidth(1);
    for (float a = 0; a <= kTwoPi; a += kPi / 30.0f)
        p.pset(std::sin(a), std::cos(a));
    p.setDrawWidth(3);
    for (float a = 0; a <= kTwoPi; a += kPi / 6.0f)
        p.pset(std::sin(a), std::cos(a));
}

void SessionClock::Draw_Clock_Hands(int16_t hr, int16_t min, int16_t sec)
{
    // The two hands as closed outlines.
    DrawSurface& p = picTime_;
    p.setDrawWidth(1);
    const auto drawHand = [&p](float theta, float length) {
        const auto q = HandOutline(theta, length);
        // Each corner joins the next, and the fourth wraps back to the first to close the outline.
        for (int i = 0; i < 4; ++i) {
            const QPointF& a = q[i];
            const QPointF& b = q[(i + 1) % 4];
            p.line(a.x(), a.y(), b.x(), b.y());
        }
    };
    // The hour hand is 0.7 of the radius, shorter than the minute hand's 0.95.
    drawHand(HourHandAngle(hr, min), 0.7f);
    drawHand(MinuteHandAngle(min, sec), 0.95f);
}

void SessionClock::Choose_Clock(int16_t type)
{
    own_.ClockType = type;
    // Menu actions are optional, and a null one is skipped.
    if (menu_.None)
        menu_.None->setChecked(type == 0);
    if (menu_.Digital)
        menu_.Digital->setChecked(type == 2);
    if (menu_.Analogue)
        menu_.Analogue->setChecked(type == 1);
}

}  // namespace kv
