// The main window's recording and playback handlers: each forwards to the recorder,
// the player or the sound control MMControl1.

#include <QAbstractSlider>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "link/StreamReader.h"
#include "platform/Clock.h"
#include "platform/DrawSurface.h"
#include "platform/Dialogs.h"
#include "platform/SoundControl.h"
#include "platform/WidgetColours.h"
#include "recording/NoReadingsWarning.h"
#include "recording/PairReplace.h"
#include "recording/PlayPosition.h"
#include "recording/RecordingSession.h"
#include "recording/SessionPlayer.h"
#include "recording/SessionRecorder.h"
#include "recording/TakeRecovery.h"
#include "shell/StatusLine.h"
#include "shell/PassReading.h"
#include "shell/frmMain.h"

namespace kv {

void frmMain::Wire_Recording()
{
    MMControl1 = new SoundControl(fraSound);
    MMControl1->setObjectName(QStringLiteral("MMControl1"));
    auto* holder = new QVBoxLayout(fraSound);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(MMControl1);

    RecordingView view;
    view.sound = MMControl1;
    view.lblLoadedFile = lblLoadedFile;
    view.lblWAVTime = lblWAVTime;
    view.cmdSaveAs = cmdSaveAs;
    view.chkRepeat = chkRepeat;
    view.hscFilePos = hscFilePos;
    view.Slider1 = Slider1;
    view.setModeLabel = [this](const QString& c, VbColor col, bool vis) { Set_Mode_Label(c, col, vis); };
    view.setWarningOpaque = [this](bool on) { Set_Warning_Opaque(on); };
    view.warningOpaque = [this] { return Warning_Opaque(); };
    recorder = std::make_shared<SessionRecorder>(state, sv.clock, sv.dialogs, view);
    player = std::make_shared<SessionPlayer>(state, sv.clock, sv.dialogs, view, *recorder);
    session = &recorder->session();
    // The playback feeder asks for a pass when its next record falls due.
    player->recordDue = [this] { Loop_Pass(); };
    // The display's lead: the meter's paints measure the repaint's share, the screen's
    // refresh rate gives the frame's.
    connect(picMeterPanel, &DrawSurface::painted, this, [this] { player->Note_Painted(); });
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->refreshRate() > 1)
        player->Lead.setFrameMs(1000.0 / screen->refreshRate());
    player->Display_Lead_Ms = player->Lead.leadMs();
    // A stopped pair moved by the user shows the reading where it now rests.
    player->showReading = [this](int32_t reading) {
        state.Reading = reading;  // the reading a pass works on is the window's
        Update_Dial();
    };
    // Stopping a recording from code runs the Stop button's own handlers.
    session->pressStop = [this] {
        player->Stop_Pressed();
        MMControl1->setCommand(QStringLiteral("Stop"));
        player->Stopped();
    };

    // The stream reader writes through the recorder and lets it follow the sound.
    if (reader) {
        reader->writeRecord = [this](int32_t reading, double arrivedAt) {
            recorder->Write_Reading_Record(reading, arrivedAt);
        };
        reader->refreshTimeBase = [this] { recorder->Refresh_Time_Base(); };
    }

    // A recording that receives no readings says so, below the mode text ("record").
    if (reader) {
        auto* lblNoReadings = new QLabel(QStringLiteral("No readings"), picMeterPanel);
        lblNoReadings->setObjectName(QStringLiteral("lblNoReadings"));
        lblNoReadings->setToolTip(
            QStringLiteral("No readings have come from the instrument for more than 2 seconds; "
                           "the sound goes on recording."));
        lblNoReadings->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        SetForeColour(lblNoReadings, Palette::Red);
        auto place = [this, lblNoReadings] {
            lblNoReadings->setFont(lblMode->font());
            const int w = QFontMetrics(lblNoReadings->font()).horizontalAdvance(lblNoReadings->text()) + 12;
            lblNoReadings->setGeometry(lblMode->x(), lblMode->y() + lblMode->height(), w, lblMode->height());
        };
        LinkReceiver* rx = &reader->receiver();
        auto* warning = new NoReadingsWarning(
            state, sv.clock, [rx] { return rx->lastReadingAt(); }, lblNoReadings, place, this);
        warning->setObjectName(QStringLiteral("noReadingsWarning"));
        connect(rx, &LinkReceiver::readingArrived, warning, [warning] {
            if (warning->shown())
                warning->Update();
        });
        connect(rx, &LinkReceiver::readingsStopped, warning, &NoReadingsWarning::Update);
    }

    // A recording whose sound input went away goes on with silence: the window says so at
    // once, below the mode text and on the status line, until the sound comes back or
    // the recording ends.
    {
        auto* lblSoundLost = new QLabel(Sound_Input_Lost_Text(), picMeterPanel);
        lblSoundLost->setObjectName(QStringLiteral("lblSoundLost"));
        lblSoundLost->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        SetForeColour(lblSoundLost, Palette::Red);
        lblSoundLost->setVisible(false);
        lblSoundLost->resize(lblSoundLost->sizeHint());
        connect(MMControl1, &SoundControl::RecordInputChanged, this,
                [this, lblSoundLost](bool lost, const QString& reason) {
                    if (lost) {
                        lblSoundLost->setFont(lblMode->font());
                        lblSoundLost->setToolTip(
                            QStringLiteral("The recording goes on with silence (%1); the sound comes back to the "
                                           "same take as soon as the sound input is there again.")
                                .arg(reason));
                        const int w = QFontMetrics(lblSoundLost->font()).horizontalAdvance(lblSoundLost->text()) + 12;
                        lblSoundLost->setGeometry(lblMode->x(), lblMode->y() + 2 * lblMode->height(), w,
                                                  lblMode->height());
                        lblSoundLost->raise();
                    }
                    const bool was = lblSoundLost->isVisibleTo(picMeterPanel);
                    lblSoundLost->setVisible(lost);
                    if (!statusLine)
                        return;
                    if (lost) {
                        statusLine->setPersistentNote(Sound_Input_Lost_Text());
                    } else if (was) {
                        statusLine->setPersistentNote(QString());
                        if (!reason.isEmpty())
                            statusLine->showNote(Sound_Input_Back_Text(), 5000);
                    }
                });
    }

    // Record never throws a take away unasked: Save, Discard or Cancel first.
    connect(MMControl1, &SoundControl::RecordClick, this, [this](bool& cancel) {
        if (!recorder->Ask_Before_Record()) {
            cancel = true;
            return;
        }
        recorder->Record_Start();
    });
    connect(MMControl1, &SoundControl::RecordCompleted, this, [this](int e) { recorder->Recording_Started(e); });
    connect(MMControl1, &SoundControl::PlayClick, this, [this](bool&) { player->Play_Pressed(); });
    connect(MMControl1, &SoundControl::PlayCompleted, this, [this](int e) { player->Playback_Started(e); });
    connect(MMControl1, &SoundControl::StopClick, this, [this](bool&) { player->Stop_Pressed(); });
    connect(MMControl1, &SoundControl::StopCompleted, this, [this](int) { player->Stopped(); });
    connect(MMControl1, &SoundControl::StatusUpdate, this, [this] { player->Status_Update(); });
    // A write that fails during a recording (a full disk) ends the recording at once.
    recorder->writeFailed = [this](const QString& f, const QString& why) { Recording_Write_Failed(f, why); };
    connect(MMControl1, &SoundControl::RecordWriteFailed, this,
            [this](const QString& f, const QString& why) { Recording_Write_Failed(f, why); });
    connect(MMControl1, &SoundControl::RecordClick, this, [this](bool& cancel) {
        if (statusLine && !cancel)
            statusLine->setPersistentNote(QString());
    });
    connect(cmdLoadKVFile, &QPushButton::clicked, this, [this] { cmdLoadKVFile_Click(); });
    connect(cmdSaveAs, &QPushButton::clicked, this, [this] { cmdSaveAs_Click(); });

    // Only the user's moves of the slider seek: a drag when it is let go, a click or
    // key step at once. The program's own setValue() raises neither signal.
    Slider1->setRange(0, 0);
    // The status updates (connected above) run first: the position announced is the
    // one the player left.
    playPosition = new PlayPosition(MMControl1, *player, *session, Slider1, this);
    connect(Slider1, &QAbstractSlider::sliderReleased, this, [this] { playPosition->playFrom(Slider1->value()); });
    connect(Slider1, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove || Slider1->isSliderDown())
            return;
        playPosition->playFrom(Slider1->sliderPosition());
    });
}

void frmMain::Playback_Reading()
{
    Take_Pass_Reading(state, player->Playback_Reading());
}

void frmMain::cmdLoadKVFile_Click()
{
    player->cmdLoadKVFile_Click();
}

void frmMain::cmdSaveAs_Click()
{
    recorder->cmdSaveAs_Click();
}

void frmMain::Recording_Write_Failed(const QString& file, const QString& reason)
{
    if (!state.Recording())
        return;  // already ended: one report per recording
    recorder->Refuse_More_Records();
    // The rest runs once the write in progress has returned: Stop as the button does it
    // (the sound file closed with a valid header, the take kept for Save As), then say so.
    QTimer::singleShot(0, this, [this, file, reason] {
        MMControl1->pressStop();
        // The sound written may end before the last readings: silence where the disk
        // still has room, else the readings past its end are left out.
        QString text = Recording_Stopped_Text(file, reason);
        TakeFit fit;
        QString why;
        const FilePair take = session->takePair();
        if (FitTakeToSound(take.wav, take.kvd, fit, why) && fit.missingMs > 0)
            text += QStringLiteral("\n\n") + Describe_Take_Fit(fit);
        Set_Mode_Label(QStringLiteral("recording stopped"), Palette::Red, true);
        if (statusLine)
            statusLine->setPersistentNote(QStringLiteral("Recording stopped: a file could not be written"));
        sv.dialogs.message(text, MsgButtons::OK, MsgIcon::Critical, AppTitle());
    });
}

void frmMain::Close_Files()
{
    recorder->Close_Files();
}

void frmMain::Ask_About_Unsaved_Take()
{
    // Asked once, and never after a termination signal: nobody may be there to answer,
    // and the take stays for the offer at the next start.
    if (takeAsked_ || quitRequested_ || !recorder)
        return;
    takeAsked_ = true;
    recorder->Ask_Before_Close();
}

void frmMain::Enable_Play_Button()
{
    // Play, Stop and Record as the recording state has them.
    session->applyButtons();
}

void frmMain::Offer_Unsaved_Take()
{
    // A Save As that an earlier run was killed in is finished first: the pair it was
    // writing goes in place whole, or the old pair stays whole.
    const QString finished = FinishInterruptedReplace(state.App_Dir);
    if (!finished.isEmpty()) {
        qWarning("Kelvane 3: %s", qUtf8Printable(finished));
        if (statusLine)
            statusLine->showNote(finished, 20000);
    }
    recorder->Offer_Unsaved_Take();
}

bool frmMain::Take_Unsaved() const
{
    return session && session->takeUnsaved();
}

void frmMain::Press_Record()
{
    MMControl1->pressRecord();
}

}  // namespace kv
