#include "meter/ReadingProcessor.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>

#include "meter/Dial.h"
#include "meter/MeterMath.h"
#include "platform/Clock.h"
#include "platform/DrawSurface.h"
#include "platform/WidgetColours.h"

namespace kv {

ReadingProcessor::ReadingProcessor(SessionState& state, Clock& clock, Dial& dial, ReadingWidgets widgets)
    : s_(state), own_(state), look_(state), clock_(clock), dial_(dial), w_(widgets)
{
    if (w_.lblBdDisplay) {
        // Opaque while counting: the value stands on a field-like background.
        SetBackColour(w_.lblBdDisplay, FromQColor(QApplication::palette().color(QPalette::Base)));
        Apply_Bd_Looks();
    }
}

void ReadingProcessor::Process_Reading()
{
    Start_Or_End_Hold();
    Check_Bd_Count();
    Feed_Graph();
    // A hold keeps the needle where it froze.
    if (!s_.Bm_Active)
        dial_.Update_Dial();
}

void ReadingProcessor::Start_Or_End_Hold()
{
    // A hold freezes the needle in the warning colour at this reading; at its end the
    // needle resumes from the frozen angle and the change of the reading during the hold
    // is dropped.
    const BmHoldChange hold = BmHoldStep(own_.Bm_Active, own_.Bm_Start_Time, s_.Bm_Enabled, s_.Bm_Detected,
                                         clock_.monotonic(), s_.Bm_Hold_Time);
    if (hold.started) {
        own_.Needle_Color = s_.Bm_Color;
        dial_.Update_Dial();
    }
    if (hold.ended) {
        // The hold's end removes "Link" (and "demo mode"); what a recording or a playback
        // shows stays: it runs on after the hold.
        const QString mode = w_.lblMode ? w_.lblMode->text() : QString();
        if (w_.lblMode && mode != QLatin1String("record") && mode != QLatin1String("playback")
                && mode != QLatin1String("repeat")) {
            w_.lblMode->setText(QString());
            w_.lblMode->setVisible(false);
        }
        own_.Needle_Color = s_.GainNeedle_Color;
        own_.Base_Reading = RebasedReading(s_.Reading, s_.Needle_Angle, GainFactor(s_.Gain_Labels, s_.Gain),
                                         s_.TwoPi_Per_Count);
    }
}

void ReadingProcessor::Check_Bd_Count()
{
    // A checkpoint every tenth reading.
    if (BdPass(own_.Bd_Pass_Count, own_.Bd_Last_Reading, own_.Bd_Count, s_.Reading,
               s_.Bm_Enabled && s_.Bd_Counting && !s_.Bm_Active)
            .checkpoint)
        showBdCount();
}

void ReadingProcessor::Feed_Graph()
{
    // The graph gets every second reading, starting with the second.
    if (graphFeed_) {
        if (updateGraph)
            updateGraph();
        graphFeed_ = false;
    } else {
        graphFeed_ = true;
    }
}

void ReadingProcessor::showBdCount()
{
    if (w_.lblBdDisplay)
        w_.lblBdDisplay->setText(BdLabelText(s_.Bd_Count));
}

void ReadingProcessor::applyBdOpacity()
{
    if (w_.lblBdDisplay) {
        SetBackOpaque(w_.lblBdDisplay, s_.Bd_Counting && s_.Bm_Enabled);
        w_.lblBdDisplay->update();
    }
}

void ReadingProcessor::Apply_Bd_Looks()
{
    QLabel* l = w_.lblBdDisplay;
    if (!l)
        return;
    if (s_.Bd_Counting) {
        l->setFrameStyle(QFrame::Panel | QFrame::Raised);
        l->setLineWidth(1);
        SetForeColour(l, s_.Digital_Color);
    } else {
        l->setFrameStyle(QFrame::NoFrame);
        SetForeColour(l, FromQColor(QApplication::palette().color(QPalette::Disabled, QPalette::WindowText)));
    }
    applyBdOpacity();
}

void ReadingProcessor::lblBdDisplay_Click()
{
    if (!s_.Bd_Counting) {
        own_.Bd_Counting = true;
        Apply_Bd_Looks();
        own_.Bd_Last_Reading = s_.Reading;  // counting starts from here
    } else {
        own_.Bd_Counting = false;
        Apply_Bd_Looks();
        showBdCount();
    }
}

void ReadingProcessor::cmdResetCounter_Click()
{
    own_.Bd_Count = 0;
}

void ReadingProcessor::chkBmDetect_Click()
{
    if (w_.chkBmDetect)
        own_.Bm_Enabled = w_.chkBmDetect->isChecked();
    if (w_.picMeterPanel)
        w_.picMeterPanel->setFocus();
    applyBdOpacity();
}

}  // namespace kv
