#pragma once
// The dial on the meter panel: the scale (Draw_Dial), the two needles and the readout
// (Update_Dial). Needles are drawn without antialiasing and erased by drawing them
// again in the dial face colour, so an erased needle leaves no trace on the face.

#include <QString>

#include "meter/MeterMath.h"
#include "state/SessionState.h"

class QLabel;

namespace kv {

class Clock;
class DrawSurface;

class Dial {
public:
    // `lblOutput` may be null (no readout).
    Dial(SessionState& state, Clock& clock, DrawSurface& panel, QLabel* lblOutput);

    // Draws the scale: 25 ticks and the six labels. With `clear`, the surface is cleared
    // first (pending window events run before and after) and the needles are drawn
    // again as they were, so a redraw while the needles stand still (a body-motion hold,
    // no readings) does not leave the dial without them.
    void Draw_Dial(bool clear);

    // Erases and redraws both needles for the present reading and refreshes the readout.
    void Update_Dial();

    // Needle state as last drawn (for tests and the benchmark).
    const NeedleEnds& baseNeedle() const { return base_; }
    const NeedleEnds& displayNeedle() const { return display_; }

private:
    // A needle as it was last drawn on the surface (width 0: not on it).
    struct Drawn {
        NeedleEnds ends;
        int width = 0;
        VbColor colour = 0;
    };
    // The steps of Update_Dial, in order.
    void Redraw_Base_Needle();
    void Erase_Display_Needle();
    void Rebase_On_New_Gain();
    void Redraw_Display_Needle();
    void Show_Readout();
    void drawNeedle(const NeedleEnds& ends, int width, VbColor colour);
    void redraw(const Drawn& d);

    const SessionState& s_;
    MeterValues& own_;  // the part of the state this class writes
    Clock& clock_;
    DrawSurface& panel_;
    QLabel* lblOutput_;
    NeedleEnds base_;
    NeedleEnds display_;
    float lastGain_ = 0.0f;
    Drawn baseShown_;
    Drawn displayShown_;
};

}  // namespace kv
