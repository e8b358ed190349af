/*
 * Keeps the meter's look in the shared session state and shows it on the panel's controls. Each
 * change copies the current look, alters it and hands it to store, which writes it and signals
 * only when a compared value differs. The apply helpers then push the colours to the non-null
 * targets, and the redraw hooks, when set, repaint the knob and dial.
 */
#include "meter/ColourItems.h"

#include <QWidget>

#include "platform/Dialogs.h"
#include "platform/DrawSurface.h"
#include "platform/WidgetColours.h"

namespace kv {

ColourItems::ColourItems(SessionState& state, Dialogs& dialogs, ColourTargets targets, QObject* parent)
    : QObject(parent), s_(state), own_(state), look_(state), dialogs_(dialogs), t_(targets)
{
}

// Text, and any value the switch does not return for, falls through to Digital_Color, so a valid
// field is always returned.
static VbColor& ColourOf(Appearance& look, ColourItem item)
{
    switch (item) {
    case ColourItem::Background: return look.Back_Color;
    case ColourItem::DialFace: return look.Dial_Color;
    case ColourItem::Needle: return look.GainNeedle_Color;
    case ColourItem::BmDetect: return look.Bm_Color;
    case ColourItem::BaseLine: return look.BaseNeedle_Color;
    case ColourItem::Text: break;
    }
    return look.Digital_Color;
}

// Only the six colours and two widths are compared. A look equal in these counts as unchanged, so
// store neither writes nor signals.
static bool SameLook(const Appearance& a, const Appearance& b)
{
    return a.Back_Color == b.Back_Color && a.Dial_Color == b.Dial_Color && a.GainNeedle_Color == b.GainNeedle_Color
        && a.BaseNeedle_Color == b.BaseNeedle_Color && a.Bm_Color == b.Bm_Color && a.Digital_Color == b.Digital_Color
        && a.GainNeedle_Width == b.GainNeedle_Width && a.BaseNeedle_Width == b.BaseNeedle_Width;
}

VbColor& ColourItems::valueOf(ColourItem item)
{
    return ColourOf(look_, item);
}

void ColourItems::store(const Appearance& look)
{
    if (SameLook(look_, look))
        return;
    look_ = look;
    emit appearanceChanged();
}

bool ColourItems::Choose(ColourItem item)
{
    // The picker opens on the colour last chosen in it (at first: the item's own colour).
    const std::optional<VbColor> chosen = dialogs_.chooseColour(lastChosen_.value_or(valueOf(item)));
    if (!chosen)
        return false;
    lastChosen_ = *chosen;
    // Built from the whole present look, so only the chosen colour can make store signal.
    Appearance look = s_;
    ColourOf(look, item) = *chosen;
    store(look);

    // BaseLine has no control of its own to update, but every item still gets the dial redraw
    // below.
    switch (item) {
    case ColourItem::Background:
        applyBackground();
        if (redrawKnob)
            redrawKnob();
        break;
    case ColourItem::DialFace:
        if (t_.picMeterPanel && t_.shaCircle >= 0)
            t_.picMeterPanel->setShapeFill(t_.shaCircle, s_.Dial_Color);
        break;
    case ColourItem::Needle:
    case ColourItem::BmDetect:
        followNeedleColour();
        break;
    case ColourItem::BaseLine:
        break;
    case ColourItem::Text:
        applyText();
        break;
    }
    if (redrawDial)
        redrawDial();
    // The knob draws its face and pointer in the text colour, so Text also redraws it.
    if (item == ColourItem::Text && redrawKnob)
        redrawKnob();
    return true;
}

void ColourItems::Set_Defaults()
{
    store(Appearance{});  // the defaults are an Appearance's start values
    // Runs after store, so the meter's needle colour follows the restored needle and hold colours.
    followNeedleColour();

    if (t_.picMeterPanel && t_.shaCircle >= 0)
        t_.picMeterPanel->setShapeFill(t_.shaCircle, s_.Dial_Color);
    applyBackground();
    // The restored text colour is shown too, so labels and drawing agree.
    applyText();
    if (redrawKnob)
        redrawKnob();
    if (redrawDial)
        redrawDial();
}

void ColourItems::Set_Base_Width(int width)
{
    Appearance look = s_;
    // Narrowed to int16_t and only stored; nothing is redrawn here.
    look.BaseNeedle_Width = static_cast<int16_t>(width);
    store(look);
}

void ColourItems::Set_Display_Width(int width)
{
    Appearance look = s_;
    look.GainNeedle_Width = static_cast<int16_t>(width);
    store(look);
}

void ColourItems::Take_Stored(const Appearance& stored)
{
    store(stored);
}

void ColourItems::applyBackground()
{
    if (t_.picMeterPanel)
        t_.picMeterPanel->setBackColor(s_.Back_Color);
    // The three labels and the body-motion check box take the panel's background too.
    for (QWidget* w : {t_.lblOutput, t_.lblGain, t_.lblTime, t_.chkBmDetect})
        SetBackColour(w, s_.Back_Color);
    if (t_.picTime)
        t_.picTime->setBackColor(s_.Back_Color);
    if (t_.picKnob)
        t_.picKnob->setBackColor(s_.Back_Color);
}

void ColourItems::applyText()
{
    for (QWidget* w : {t_.lblOutput, t_.lblGain, t_.lblTime})
        SetForeColour(w, s_.Digital_Color);
    if (t_.picTime)
        t_.picTime->setForeColor(s_.Digital_Color);
    if (t_.picKnob) {
        t_.picKnob->setForeColor(s_.Digital_Color);
        // The pointer wedge is drawn filled, so its fill follows the text colour as well.
        t_.picKnob->setFillColor(s_.Digital_Color);
    }
}

// A newly chosen needle colour shows on the display needle at once: the hold colour
// while a body-motion hold is in force, the needle colour otherwise.
void ColourItems::followNeedleColour()
{
    own_.Needle_Color = s_.Bm_Active ? s_.Bm_Color : s_.GainNeedle_Color;
}

}  // namespace kv
