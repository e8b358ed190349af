#pragma once
// The gain knob: its drawing (Init_Knob), the factor labels, one-step changes, the
// up/down buttons with their delayed auto-repeat, and the drag on the knob. Every change
// redraws the knob, shows the factor and sends the gain to the instrument.

#include <QPointF>

#include "state/SessionState.h"

class QLabel;
class QTimer;

namespace kv {

class CommControl;
class DrawSurface;

class GainKnob {
public:
    // `lblGain`, `timer2` (500 ms delay) and `timer3` (50 ms repeat) may be null.
    GainKnob(SessionState& state, CommControl& comm, DrawSurface& picKnob, QLabel* lblGain,
             QTimer* timer2 = nullptr, QTimer* timer3 = nullptr);

    void Init_Gain_Labels();
    // Redraws the knob, shows the factor and sends the gain (when the port is open).
    void Init_Knob();
    void Go_Up();
    void Go_Down();

    // The up/down buttons: a press steps once and starts the repeat delay; a release
    // stops the repeat.
    void cmdUp_MouseDown();
    void cmdDown_MouseDown();
    void cmd_MouseUp();

    // A press or move on the knob at a point in its user scale, with the buttons held.
    void picKnob_Mouse(Qt::MouseButtons buttons, QPointF user);

private:
    // The steps of Init_Knob, in order.
    void Draw_Knob_Face();
    void Draw_Knob_Pointer();
    void Show_Gain_Factor();
    void Send_Gain_To_Instrument();
    const SessionState& s_;
    MeterValues& own_;  // the part of the state this class writes
    Appearance& look_;  // the part of the state this class writes
    CommControl& comm_;
    DrawSurface& knob_;
    QLabel* lblGain_;
    QTimer* timer2_;
    QTimer* timer3_;
};

}  // namespace kv
