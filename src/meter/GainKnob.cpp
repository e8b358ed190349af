/*
 * Drives the gain knob from the shared Gain value. Each path that changes it (a step, a button
 * press or a press on the knob) writes Gain and then calls Init_Knob. That call clears and redraws
 * the face, draws the pointer at the gain's angle, shows the rounded position's label and sends
 * the gain when the port is usable.
 */
#include "meter/GainKnob.h"

#include <QLabel>
#include <QTimer>
#include <cmath>

#include "link/FrameDecoder.h"
#include "meter/MeterMath.h"
#include "platform/CommControl.h"
#include "platform/DrawSurface.h"

namespace kv {

GainKnob::GainKnob(SessionState& state, CommControl& comm, DrawSurface& picKnob, QLabel* lblGain,
                   QTimer* timer2, QTimer* timer3)
    : s_(state), own_(state), look_(state), comm_(comm), knob_(picKnob), lblGain_(lblGain), timer2_(timer2), timer3_(timer3)
{
}

void GainKnob::Init_Gain_Labels()
{
    const auto& texts = GainLabelTexts();
    // Entries 1 to kGainPositions are filled, and entry 0 is left as it was.
    for (int i = 1; i <= kGainPositions; ++i)
        own_.Gain_Labels[i] = QString::fromLatin1(texts[i]);
}

void GainKnob::Init_Knob()
{
    Draw_Knob_Face();
    Draw_Knob_Pointer();
    Show_Gain_Factor();
    Send_Gain_To_Instrument();
}

void GainKnob::Draw_Knob_Face()
{
    knob_.Cls();
    knob_.setScale(-1.1, 1.1, 2.2, -2.2);
    knob_.setBackColor(s_.Back_Color);
    knob_.setForeColor(s_.Digital_Color);
    knob_.setDrawWidth(1);
    knob_.setFillSolid(false);
    // The scale's arc, 270 degrees open at the bottom; the body; ten ticks.
    knob_.arc(0, 0, 0.9, 21.99113 / 4, 15.70795 / 4);
    knob_.circle(0, 0, 0.4);
    for (int i = 0; i < kKnobTicks; ++i) {
        const float t = KnobTickAngle(i);
        knob_.line(0.9 * std::cos(t), 0.9 * std::sin(t), 0.7 * std::cos(t), 0.7 * std::sin(t));
    }
}

void GainKnob::Draw_Knob_Pointer()
{
    // A filled wedge whose tip is at P, opening back towards the centre.
    const float theta = KnobAngle(s_.Gain);
    const float px = 0.65f * std::cos(theta);
    const float py = 0.65f * std::sin(theta);
    knob_.pset(px, py);
    knob_.setFillSolid(true);
    knob_.arc(px, py, 0.3, -CAng(theta + 21.99113f / 8), -CAng(theta - 21.99113f / 8));
    knob_.setFillSolid(false);
}

void GainKnob::Show_Gain_Factor()
{
    // The factor of the rounded position.
    if (lblGain_) {
        lblGain_->setText(s_.Gain_Labels[GainPosition(s_.Gain)]);
        lblGain_->raise();
    }
}

void GainKnob::Send_Gain_To_Instrument()
{
    const int port = s_.Comm_Port;
    // Sent only when the port index lies within Port_Exists, that port exists and the link is
    // open; otherwise the gain changes only here.
    if (port >= 0 && port < static_cast<int>(s_.Port_Exists.size()) && s_.Port_Exists[port] && comm_.isOpen())
        comm_.output(Gain_Command(s_.Gain));
}

void GainKnob::Go_Up()
{
    // Clamps at 23 and clears Repeat_Dir: 22 steps to 23, and 23 stays 23.
    if (s_.Gain > 22) {
        own_.Gain = 23;
        own_.Repeat_Dir = 0;
    } else {
        own_.Gain += 1;
    }
    Init_Knob();
}

void GainKnob::Go_Down()
{
    // Clamps at 1 the same way: 2 steps to 1, and 1 stays 1.
    if (s_.Gain < 2) {
        own_.Gain = 1;
        own_.Repeat_Dir = 0;
    } else {
        own_.Gain -= 1;
    }
    Init_Knob();
}

void GainKnob::cmdUp_MouseDown()
{
    Go_Up();
    // Set after the step, so a press at a limit still records its direction even though Go_Up
    // cleared it.
    own_.Repeat_Dir = 1;
    if (timer2_)
        timer2_->start();
}

void GainKnob::cmdDown_MouseDown()
{
    Go_Down();
    own_.Repeat_Dir = -1;
    if (timer2_)
        timer2_->start();
}

void GainKnob::cmd_MouseUp()
{
    if (timer2_)
        timer2_->stop();
    if (timer3_)
        timer3_->stop();
}

void GainKnob::picKnob_Mouse(Qt::MouseButtons buttons, QPointF user)
{
    // Only the left button alone counts, and other combinations change nothing.
    if (buttons != Qt::LeftButton)
        return;
    const auto gain = KnobPressGain(static_cast<float>(user.x()), static_cast<float>(user.y()), s_.Gain);
    // When KnobPressGain gives no gain for this point, the knob is left as it was.
    if (!gain)
        return;
    own_.Gain = *gain;
    Init_Knob();
}

}  // namespace kv
