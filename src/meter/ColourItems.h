#pragma once
// The "Colours" menu items: each opens the colour picker, stores the chosen colour and
// applies it to the controls that show it; "Set Defaults" restores the standard look.

#include <functional>
#include <optional>

#include "state/SessionState.h"

class QWidget;

namespace kv {

class Dialogs;
class DrawSurface;

// The controls the appearance values are shown on. Any may be null.
struct ColourTargets {
    DrawSurface* picMeterPanel = nullptr;
    int shaCircle = -1;
    QWidget* lblOutput = nullptr;
    QWidget* lblGain = nullptr;
    QWidget* lblTime = nullptr;
    DrawSurface* picTime = nullptr;
    DrawSurface* picKnob = nullptr;
    QWidget* chkBmDetect = nullptr;
};

enum class ColourItem { Background, DialFace, Needle, BmDetect, BaseLine, Text };

class ColourItems {
public:
    ColourItems(SessionState& state, Dialogs& dialogs, ColourTargets targets);

    // Redraw hooks: the knob (Init_Knob) and the scale (Draw_Dial with clear).
    std::function<void()> redrawKnob;
    std::function<void()> redrawDial;

    // One colour item. False when the picker was cancelled (nothing changed or redrawn).
    bool Choose(ColourItem item);
    // "Set Defaults".
    void Set_Defaults();

private:
    VbColor& valueOf(ColourItem item);
    void applyBackground();
    void applyText();
    void followNeedleColour();

    const SessionState& s_;
    MeterValues& own_;  // the part of the state this class writes
    Appearance& look_;  // the part of the state this class writes
    Dialogs& dialogs_;
    ColourTargets t_;
    std::optional<VbColor> lastChosen_;
};

}  // namespace kv
