// Every command of the main window's controls as a menu item, for the keyboard: the
// window keeps every plain key for itself (Space, Up, Down), so no control takes focus,
// and the menus (Alt and the access keys) reach what the mouse reaches. Items with a
// state carry it as a check mark; each item works its control exactly as a click does.
// The controls, the knob, the dial and the overview are named for screen readers.

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include "platform/ClickLabel.h"
#include "platform/Dialogs.h"
#include "platform/DrawSurface.h"
#include "overview/OverviewWidget.h"
#include "overview/OverviewWindow.h"
#include "platform/SoundControl.h"
#include "recording/RecordingSession.h"
#include "recording/RecordingView.h"
#include "shell/StatusTexts.h"
#include "shell/frmMain.h"

namespace kv {

namespace {

QAction* Menu_Item(QMenu* menu, const QString& caption, const QString& name, bool checkable = false)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    a->setCheckable(checkable);
    return a;
}

// A checkable item that works a check box: choosing it clicks the box, and its mark
// follows the box whoever changes it.
void Mirror_Check_Box(QAction* item, QCheckBox* box, QObject* context)
{
    item->setChecked(box->isChecked());
    QObject::connect(item, &QAction::triggered, context, [item, box] {
        box->click();
        item->setChecked(box->isChecked());
    });
    QObject::connect(box, &QCheckBox::toggled, item, &QAction::setChecked);
}

}  // namespace

void frmMain::Wire_Keyboard()
{
    // Session: Repeat and the position.
    mnuSession->addSeparator();
    mnuSessionRepeat = Menu_Item(mnuSession, QStringLiteral("R&epeat"), QStringLiteral("mnuSessionRepeat"), true);
    Mirror_Check_Box(mnuSessionRepeat, chkRepeat, this);
    mnuSessionGoTo = Menu_Item(mnuSession, QStringLiteral("&Go to Time\u2026"), QStringLiteral("mnuSessionGoTo"));
    mnuSessionGoTo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(mnuSessionGoTo, &QAction::triggered, this, [this] { mnuSessionGoTo_Click(); });
    connect(mnuSession, &QMenu::aboutToShow, this, [this] { Sync_Keyboard_Menus(); });

    // Meter: the gain buttons, the body-motion check box and the BD counter.
    mnuMeter = new QMenu(QStringLiteral("&Meter"), this);
    mnuMeter->setObjectName(QStringLiteral("mnuMeter"));
    menuBar()->insertMenu(mnuSettings->menuAction(), mnuMeter);
    mnuMeterGainUp = Menu_Item(mnuMeter, QStringLiteral("Gain &Up"), QStringLiteral("mnuMeterGainUp"));
    connect(mnuMeterGainUp, &QAction::triggered, this, [this] { Go_Up(); });
    mnuMeterGainDown = Menu_Item(mnuMeter, QStringLiteral("Gain &Down"), QStringLiteral("mnuMeterGainDown"));
    connect(mnuMeterGainDown, &QAction::triggered, this, [this] { Go_Down(); });
    mnuMeter->addSeparator();
    mnuMeterBmDetect = Menu_Item(mnuMeter, QStringLiteral("&B-M Detect"), QStringLiteral("mnuMeterBmDetect"), true);
    Mirror_Check_Box(mnuMeterBmDetect, chkBmDetect, this);
    mnuMeterBdCounting = Menu_Item(mnuMeter, QStringLiteral("BD &Counting"), QStringLiteral("mnuMeterBdCounting"), true);
    connect(mnuMeterBdCounting, &QAction::triggered, this, [this] {
        lblBdDisplay_Click();
        Sync_Keyboard_Menus();
    });
    mnuMeterZero = Menu_Item(mnuMeter, QStringLiteral("&Zero BD COUNT"), QStringLiteral("mnuMeterZero"));
    connect(mnuMeterZero, &QAction::triggered, this, [this] { cmdResetCounter->click(); });
    connect(mnuMeter, &QMenu::aboutToShow, this, [this] { Sync_Keyboard_Menus(); });

    // View: the graph's check box.
    mnuViewGraph = Menu_Item(mnuView, QStringLiteral("Show Scrolling &Graph"), QStringLiteral("mnuViewGraph"), true);
    Mirror_Check_Box(mnuViewGraph, chkGraphOn, this);
    // The overview, once open, is named and described at once (and then as it changes).
    connect(mnuViewOverview, &QAction::triggered, this, [this] { Describe_Controls(); });

    // Go to Time follows the slider: it has a range when there is something to play.
    connect(Slider1, &QSlider::rangeChanged, this, [this] { Sync_Keyboard_Menus(); });
    if (session)
        connect(session, &RecordingSession::changed, this, [this] { Sync_Keyboard_Menus(); });
    Name_Controls();
    Sync_Keyboard_Menus();
}

void frmMain::Sync_Keyboard_Menus()
{
    mnuSessionRepeat->setEnabled(chkRepeat->isEnabled());
    mnuSessionGoTo->setEnabled(!state.Recording() && Slider1->maximum() > 0);
    mnuMeterBmDetect->setEnabled(chkBmDetect->isEnabled());
    mnuMeterBdCounting->setChecked(state.Bd_Counting);
    mnuMeterZero->setEnabled(cmdResetCounter->isEnabled());
}

void frmMain::mnuSessionGoTo_Click()
{
    const qint64 length = MMControl1 ? MMControl1->length() : 0;
    if (state.Recording() || length <= 0)
        return;
    TextRequest ask;
    ask.title = QStringLiteral("Go to Time");
    ask.label = QStringLiteral("Position (minutes:seconds, 00:00 to %1):").arg(Clock_Text(length));
    ask.initial = Clock_Text(MMControl1->position());
    const std::optional<QString> typed = sv.dialogs.askText(ask);
    if (!typed)
        return;
    const std::optional<qint64> ms = Parse_Clock_Text(*typed);
    if (!ms || *ms > length) {
        sv.dialogs.message(QStringLiteral("\"%1\" is not a time in this recording: type minutes and seconds "
                                          "from 00:00 to %2, for instance 01:30.")
                               .arg(typed->trimmed(), Clock_Text(length)),
                           MsgButtons::OK, MsgIcon::Exclamation, AppTitle());
        return;
    }
    // As the slider seeks.
    Overview_Seek(*ms);
}

void frmMain::Name_Controls()
{
    auto name = [](QWidget* w, const QString& n, const QString& description) {
        if (!w)
            return;
        w->setAccessibleName(n);
        w->setAccessibleDescription(description);
    };
    name(cmdLoadKVFile, QStringLiteral("Load"), QStringLiteral("Load a recording (Session menu, Ctrl+O)"));
    name(cmdSaveAs, QStringLiteral("Save As"), QStringLiteral("Save the last recording (Session menu, Ctrl+S)"));
    name(chkRepeat, QStringLiteral("Repeat"), QStringLiteral("Play the recording again from the start when it ends"));
    name(hscFilePos, QStringLiteral("Playback progress"), QStringLiteral("How far the recording has played"));
    name(Slider1, QStringLiteral("Position"),
         QStringLiteral("The playing position in ms; Session > Go to Time (Ctrl+T) moves it from the keyboard"));
    name(chkGraphOn, QStringLiteral("Show Scrolling Graph"), QStringLiteral("Show the graph of the recent readings"));
    name(picGraph, QStringLiteral("Scrolling graph"), QStringLiteral("The recent readings, newest on the right"));
    // Labels that show a value are read by their text; they say what they show.
    lblLoadedFile->setAccessibleDescription(QStringLiteral("The recording loaded or recorded"));
    lblWAVTime->setAccessibleDescription(QStringLiteral("The playing position, minutes and seconds"));
    lblOutput->setAccessibleDescription(QStringLiteral("The dial value"));
    lblGain->setAccessibleDescription(QStringLiteral("The gain factor"));
    lblTime->setAccessibleDescription(QStringLiteral("The time of day"));
    lblMode->setAccessibleDescription(QStringLiteral("The mode the program runs in"));
    lblBdDisplay->setAccessibleDescription(
        QStringLiteral("Click, or Meter > BD Counting, to start or stop counting"));
    name(cmdResetCounter, QStringLiteral("Zero BD COUNT"), QStringLiteral("Set the BD COUNT to 0 (Meter menu)"));
    name(cmdExit, QStringLiteral("Exit"), QStringLiteral("Quit the program (Ctrl+Q)"));
    name(picMeterPanel, QStringLiteral("Dial"), QString());
    name(picTime, QStringLiteral("Clock"), QString());
    name(picKnob, QStringLiteral("Gain knob"), QString());
    name(chkBmDetect, QStringLiteral("B-M Detect"),
         QStringLiteral("Hold the display needle when the body moves (Meter menu)"));
    name(cmdUp, QStringLiteral("Gain up"), QStringLiteral("One gain step up (Up arrow key)"));
    name(cmdDown, QStringLiteral("Gain down"), QStringLiteral("One gain step down (Down arrow key)"));
    name(lblWarning, QStringLiteral("Needle lag warning"), QStringLiteral("Red while the needle falls behind the readings"));
    if (MMControl1) {
        name(MMControl1->playButton(), QStringLiteral("Play"), QStringLiteral("Play the recording (Ctrl+P)"));
        name(MMControl1->stopButton(), QStringLiteral("Stop"), QStringLiteral("Stop recording or playing (Ctrl+P)"));
        name(MMControl1->recordButton(), QStringLiteral("Record"), QStringLiteral("Record a new take (Ctrl+R)"));
    }
    Describe_Controls();
}

void frmMain::Describe_Controls()
{
    // The values that change: the dial's reading, the gain, the BD COUNT. Set only when
    // they change, so a screen reader hears a change and nothing else.
    auto describe = [](QWidget* w, const QString& text) {
        if (w && w->accessibleDescription() != text)
            w->setAccessibleDescription(text);
    };
    const QString value = lblOutput->text().trimmed();
    describe(picMeterPanel, value.isEmpty() ? QStringLiteral("No reading") : QStringLiteral("Value %1").arg(value));
    const QString count = QStringLiteral("BD COUNT %1").arg(lblBdDisplay->text().trimmed());
    if (lblBdDisplay->accessibleName() != count)
        lblBdDisplay->setAccessibleName(count);
    describe(picKnob, QStringLiteral("Gain factor %1; Up and Down arrow keys, or Meter > Gain Up and Gain Down")
                          .arg(lblGain->text().trimmed()));
    describe(picTime, lblTime->isVisible() ? lblTime->text() : QStringLiteral("Time of day"));
    // The overview: the session it shows and the position.
    if (frmOverview && frmOverview->picOverview) {
        QWidget* o = frmOverview->picOverview;
        if (o->accessibleName().isEmpty())
            o->setAccessibleName(QStringLiteral("Session overview"));
        const QString session = Overview_Session().isEmpty() ? QString() : lblLoadedFile->text().trimmed();
        const qint64 length = MMControl1 ? MMControl1->length() : 0;
        describe(o, session.isEmpty() ? QStringLiteral("No session")
                                      : QStringLiteral("%1, position %2 of %3")
                                            .arg(session, Clock_Text(MMControl1 ? MMControl1->position() : 0),
                                                 Clock_Text(length)));
    }
}

}  // namespace kv
