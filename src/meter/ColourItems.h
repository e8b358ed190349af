#pragma once
// The meter's look (Appearance) and the items that change it. The "Colours" menu items
// each open the colour picker, store the chosen colour and apply it to the controls that
// show it; "Set Defaults" restores the standard look; the "Needle Widths" items set the
// widths (drawn at the next reading); the start-up and "Load Settings" hand over the look
// the settings file keeps. This class alone writes the look, and says so once per change
// (appearanceChanged()).

#include <QObject>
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

class ColourItems : public QObject {
    Q_OBJECT
public:
    ColourItems(SessionState& state, Dialogs& dialogs, ColourTargets targets, QObject* parent = nullptr);

    // Redraw hooks: the knob (Init_Knob) and the scale (Draw_Dial with clear).
    std::function<void()> redrawKnob;
    std::function<void()> redrawDial;

    // One colour item. False when the picker was cancelled (nothing changed or redrawn).
    bool Choose(ColourItem item);
    // "Set Defaults".
    void Set_Defaults();
    // The needle-width items: take effect at the next Update_Dial.
    void Set_Base_Width(int width);
    void Set_Display_Width(int width);
    // The look the settings file keeps (start-up, "Load Settings"): stored as it is.
    void Take_Stored(const Appearance& stored);

signals:
    // The look changed: emitted once per item, width, "Set Defaults" or stored look that
    // made any of its values differ (not when everything stayed as it was).
    void appearanceChanged();

private:
    // Stores a whole new look; appearanceChanged() when it differs from the one before.
    void store(const Appearance& look);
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
