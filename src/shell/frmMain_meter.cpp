// The main window's meter handlers: each forwards to the dial, the gain knob, the
// reading processor or the colour items.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "meter/AlertMenus.h"
#include "meter/ColourItems.h"
#include "meter/Dial.h"
#include "meter/GainKnob.h"
#include "meter/KnobMouseFilter.h"
#include "meter/ReadingProcessor.h"
#include "platform/ClickLabel.h"
#include "platform/DrawSurface.h"
#include "shell/frmMain.h"

namespace kv {

// Creates the dial, knob, reading processor and colour items, then connects menu actions and
// buttons to them. It needs Build_Menus to have run first. The order inside also matters: the dial
// exists before the processor that takes *dial.
void frmMain::Wire_Meter()
{
    dial = std::make_shared<Dial>(state, sv.clock, *picMeterPanel, lblOutput);
    knob = std::make_shared<GainKnob>(state, sv.Comm1, *picKnob, lblGain, Timer2, Timer3);
    processor = std::make_shared<ReadingProcessor>(
        state, sv.clock, *dial, ReadingWidgets{lblBdDisplay, lblMode, chkBmDetect, picMeterPanel});
    // The processor asks for graph updates through this callback, which goes back into the window.
    processor->updateGraph = [this] { Update_Graph(); };
    new KnobMouseFilter(*picKnob, *knob, this);

    colours = std::make_shared<ColourItems>(state, sv.dialogs,
                                            ColourTargets{picMeterPanel, shaCircle, lblOutput, lblGain, lblTime,
                                                          picTime, picKnob, chkBmDetect});
    // The colour items redraw the knob and dial through the window's own forwarders, which reach
    // knob and dial. Both are created above.
    colours->redrawKnob = [this] { Init_Knob(); };
    colours->redrawDial = [this] { Draw_Dial(true); };
    // Whatever changed the look (an item, "Set Defaults", "Load Settings"), the window's
    // controls show its colours.
    connect(colours.get(), &ColourItems::appearanceChanged, this, [this] { Paint_Stored_Colours(); });
    // The lambdas capture this raw pointer, not the shared_ptr, so they add no reference and
    // depend on the colours member keeping the object alive.
    ColourItems* owner = colours.get();
    const std::pair<QAction*, ColourItem> items[] = {
        {mnuSettingsColoursBackground, ColourItem::Background}, {mnuSettingsColoursDial, ColourItem::DialFace},
        {mnuSettingsColoursNeedle, ColourItem::Needle},         {mnuSettingsColoursBm, ColourItem::BmDetect},
        {mnuSettingsColoursBase, ColourItem::BaseLine},         {mnuSettingsColoursDigital, ColourItem::Text}};
    for (const auto& [action, item] : items) {
        // Copies the binding, because structured bindings cannot be captured by a lambda before
        // C++20.
        const ColourItem which = item;
        connect(action, &QAction::triggered, this, [owner, which] { owner->Choose(which); });
    }
    connect(mnuSettingsColoursDefault, &QAction::triggered, this, [owner] { owner->Set_Defaults(); });

    // Uses the same five widths as Build_Menus, and the null checks skip any slot that was not
    // filled.
    for (int w : {0, 1, 3, 5, 7}) {
        if (QAction* a = mnuSettingsNeedleBaseItem[w])
            connect(a, &QAction::triggered, this, [owner, w] { owner->Set_Base_Width(w); });
        if (QAction* a = mnuSettingsNeedleDisplayItem[w])
            connect(a, &QAction::triggered, this, [owner, w] { owner->Set_Display_Width(w); });
    }
    // The index ranges, 1 to 3 and 1 to 6, match the slots Build_Menus fills.
    for (int i = 1; i <= 3; ++i)
        if (QAction* a = mnuBodyMotionThreshold[i])
            connect(a, &QAction::triggered, this, [this, i] { mnuBodyMotionThreshold_Click(i); });
    for (int i = 1; i <= 6; ++i)
        if (QAction* a = mnuDataLagThreshold[i])
            connect(a, &QAction::triggered, this, [this, i] { mnuDataLagThreshold_Click(i); });

    connect(chkBmDetect, &QCheckBox::toggled, this, [this] { chkBmDetect_Click(); });
    connect(lblBdDisplay, &ClickLabel::clicked, this, [this] { lblBdDisplay_Click(); });
    connect(cmdResetCounter, &QPushButton::clicked, this, [this] { cmdResetCounter_Click(); });
    // Pressing either button starts its own knob handler, but releasing either one goes to the
    // shared cmd_MouseUp.
    connect(cmdUp, &QPushButton::pressed, this, [this] { knob->cmdUp_MouseDown(); });
    connect(cmdDown, &QPushButton::pressed, this, [this] { knob->cmdDown_MouseDown(); });
    connect(cmdUp, &QPushButton::released, this, [this] { knob->cmd_MouseUp(); });
    connect(cmdDown, &QPushButton::released, this, [this] { knob->cmd_MouseUp(); });
}

// These forwarders keep the window's method names while the work is done in the dial, knob and
// processor. They may be called only after Wire_Meter has created those objects.
void frmMain::Process_Reading() { processor->Process_Reading(); }
void frmMain::Draw_Dial(bool clear) { dial->Draw_Dial(clear); }
void frmMain::Update_Dial() { dial->Update_Dial(); }
void frmMain::Init_Knob() { knob->Init_Knob(); }
void frmMain::Init_Gain_Labels() { knob->Init_Gain_Labels(); }
void frmMain::Go_Up() { knob->Go_Up(); }
void frmMain::Go_Down() { knob->Go_Down(); }

void frmMain::mnuBodyMotionThreshold_Click(int index)
{
    // Passes the whole item array together with the chosen index, which is 1 to 3 as wired above.
    Select_Body_Motion(state, mnuBodyMotionThreshold, index);
}

void frmMain::mnuDataLagThreshold_Click(int index)
{
    // Passes the whole item array together with the chosen index, which is 1 to 6 as wired above.
    Select_Data_Lag(state, mnuDataLagThreshold, index);
}

void frmMain::chkBmDetect_Click() { processor->chkBmDetect_Click(); }
void frmMain::lblBdDisplay_Click() { processor->lblBdDisplay_Click(); }
void frmMain::cmdResetCounter_Click() { processor->cmdResetCounter_Click(); }

}  // namespace kv
