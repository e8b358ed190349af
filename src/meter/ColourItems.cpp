#include "meter/ColourItems.h"

#include <QWidget>

#include "platform/Dialogs.h"
#include "platform/DrawSurface.h"
#include "platform/WidgetColours.h"

namespace kv {

ColourItems::ColourItems(SessionState& state, Dialogs& dialogs, ColourTargets targets)
    : s_(state), own_(state), look_(state), dialogs_(dialogs), t_(targets)
{
}

VbColor& ColourItems::valueOf(ColourItem item)
{
    switch (item) {
    case ColourItem::Background: return look_.Back_Color;
    case ColourItem::DialFace: return look_.Dial_Color;
    case ColourItem::Needle: return look_.GainNeedle_Color;
    case ColourItem::BmDetect: return look_.Bm_Color;
    case ColourItem::BaseLine: return look_.BaseNeedle_Color;
    case ColourItem::Text: break;
    }
    return look_.Digital_Color;
}

bool ColourItems::Choose(ColourItem item)
{
    // The picker opens on the colour last chosen in it (at first: the item's own colour).
    const std::optional<VbColor> chosen = dialogs_.chooseColour(lastChosen_.value_or(valueOf(item)));
    if (!chosen)
        return false;
    lastChosen_ = *chosen;
    valueOf(item) = *chosen;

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
    if (item == ColourItem::Text && redrawKnob)
        redrawKnob();
    return true;
}

void ColourItems::Set_Defaults()
{
    look_.Back_Color = Defaults::Back_Color;
    look_.Dial_Color = Defaults::Dial_Color;
    look_.GainNeedle_Color = Defaults::GainNeedle_Color;
    look_.Bm_Color = Defaults::Bm_Color;
    look_.BaseNeedle_Color = Defaults::BaseNeedle_Color;
    look_.Digital_Color = Defaults::Digital_Color;
    look_.GainNeedle_Width = Defaults::GainNeedle_Width;
    look_.BaseNeedle_Width = Defaults::BaseNeedle_Width;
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

void ColourItems::applyBackground()
{
    if (t_.picMeterPanel)
        t_.picMeterPanel->setBackColor(s_.Back_Color);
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
