/*
 * Draws the meter's scale and two needles on the panel and remembers each needle's ends, width and
 * colour. Update_Dial erases each needle with the width it was last drawn with and redraws it for
 * the present reading, rebasing first when the gain changed. The remembered state lets the next
 * update erase exactly what was drawn, and lets Draw_Dial(true) repaint the needles after
 * clearing.
 */
#include "meter/Dial.h"

#include <QFont>
#include <QLabel>

#include "platform/Clock.h"
#include "platform/DrawSurface.h"

namespace kv {

namespace {
// Ends equal to default ones mean this needle has not been drawn yet, so there is nothing to
// erase.
bool NeverDrawn(const NeedleEnds& e)
{
    return e == NeedleEnds{};
}
}  // namespace

Dial::Dial(SessionState& state, Clock& clock, DrawSurface& panel, QLabel* lblOutput)
    : s_(state), own_(state), clock_(clock), panel_(panel), lblOutput_(lblOutput)
{
}

void Dial::Draw_Dial(bool clear)
{
    if (clear)
        panel_.Cls();
    // Labels in a bold font sized to the panel, so they stay readable at any size.
    QFont f = panel_.font();
    f.setBold(true);
    // A 500-pixel panel gives 15 pixels, and any panel under 300 pixels gets the 9-pixel floor.
    f.setPixelSize(std::max(9, panel_.height() * 3 / 100));
    panel_.setTextFont(f);

    panel_.setForeColor(s_.Digital_Color);
    for (int i = 0; i < kDialTicks; ++i) {
        const float v = DialTickValue(i);
        const float a = DialTickAngle(v);
        // Whole values get a thick tick and a label, the rest a thin tick, and every tick runs
        // from radius 750 to 800.
        if (DialTickIsWhole(v)) {
            panel_.setDrawWidth(3);
            const int whole = static_cast<int>(v);
            const UserPoint at = DialLabelPoint(whole);
            panel_.CurrentX = at.x;
            panel_.CurrentY = at.y;
            panel_.print(DialLabelText(whole));
        } else {
            panel_.setDrawWidth(1);
        }
        const NeedleEnds tick = NeedleEndPoints(a, 750.0f, 800.0f);
        panel_.line(tick.inner.x, tick.inner.y, tick.outer.x, tick.outer.y);
    }
    panel_.setForeColor(Palette::Black);
    // The needles are repainted only after a clear, from what the last update recorded.
    if (clear) {
        redraw(baseShown_);
        redraw(displayShown_);
    }
}

void Dial::redraw(const Drawn& d)
{
    if (d.width > 0)
        drawNeedle(d.ends, d.width, d.colour);
}

void Dial::drawNeedle(const NeedleEnds& e, int width, VbColor colour)
{
    panel_.setDrawWidth(width);
    panel_.line(e.inner.x, e.inner.y, e.outer.x, e.outer.y, colour);
}

void Dial::Update_Dial()
{
    Redraw_Base_Needle();
    Erase_Display_Needle();
    Rebase_On_New_Gain();
    Redraw_Display_Needle();
    Show_Readout();
}

void Dial::Redraw_Base_Needle()
{
    // Erased with the width it was drawn with, then drawn anew at the reading's angle.
    if (!NeverDrawn(base_))
        drawNeedle(base_, s_.BaseNeedle_LastWidth, s_.Dial_Color);
    const int wb = s_.BaseNeedle_Width;
    base_ = BaseNeedleEnds(BaseLineAngle(s_.Reading, s_.Pi_Per_HalfCount), wb);
    // Reset first, so with width 0 the needle counts as not shown and a clearing Draw_Dial leaves
    // it off.
    baseShown_ = {};
    if (wb > 0) {
        drawNeedle(base_, wb, s_.BaseNeedle_Color);
        own_.BaseNeedle_LastWidth = static_cast<int16_t>(wb);
        baseShown_ = {base_, wb, s_.BaseNeedle_Color};
    }
}

void Dial::Erase_Display_Needle()
{
    if (!NeverDrawn(display_))
        drawNeedle(display_, s_.GainNeedle_LastWidth, s_.Dial_Color);
}

void Dial::Rebase_On_New_Gain()
{
    // A new gain moves the base reading so that the display needle keeps its angle.
    if (s_.Gain != lastGain_) {
        own_.Base_Reading = RebasedReading(s_.Reading, s_.Needle_Angle, GainFactor(s_.Gain_Labels, s_.Gain),
                                         s_.TwoPi_Per_Count);
        // Recording the gain makes the rebase happen once per change, not on each update.
        lastGain_ = s_.Gain;
    }
}

void Dial::Redraw_Display_Needle()
{
    const float g = GainFactor(s_.Gain_Labels, s_.Gain);
    // Stored even when the width is 0, since a later rebase reads Needle_Angle.
    own_.Needle_Angle = DisplayNeedleAngle(s_.Reading, s_.Base_Reading, g, s_.TwoPi_Per_Count);
    const int wd = s_.GainNeedle_Width;
    display_ = DisplayNeedleEnds(s_.Needle_Angle, wd);
    displayShown_ = {};
    if (wd > 0) {
        drawNeedle(display_, wd, s_.Needle_Color);
        own_.GainNeedle_LastWidth = static_cast<int16_t>(wd);
        displayShown_ = {display_, wd, s_.Needle_Color};
    }
}

void Dial::Show_Readout()
{
    if (lblOutput_)
        lblOutput_->setText(ReadoutText(s_.Reading));
}

}  // namespace kv
