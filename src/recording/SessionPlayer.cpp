#include "recording/SessionPlayer.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <cstdlib>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SoundControl.h"
#include "platform/WidgetColours.h"
#include "recording/RecordingMath.h"
#include "recording/RecordingSession.h"
#include "recording/SessionRecorder.h"
#include "shell/SessionState.h"

namespace kv {

SessionPlayer::SessionPlayer(SessionState& state, Clock& clock, Dialogs& dialogs, RecordingView view,
                             SessionRecorder& recorder)
    : s_(state), clock_(clock), dialogs_(dialogs), v_(std::move(view)), rec_(recorder),
      session_(recorder.session()), file_(Play_File)
{
}

void SessionPlayer::Show_Load_Error(const QString& kind, bool missing, int code, const QString& why)
{
    if (missing) {
        dialogs_.message(QStringLiteral("The ") + kind
                             + QStringLiteral(" file is missing. The KVD and WAV files must reside in the same "
                                              "folder.  Please check and try again."),
                         MsgButtons::OK, MsgIcon::Exclamation, QStringLiteral("File No Found"));
    } else {
        dialogs_.message(QStringLiteral("The ") + kind
                             + QStringLiteral(" file could not be loaded for the following reason(s): \n")
                             + QString::number(code) + QStringLiteral(": '") + why + QStringLiteral("'"),
                         MsgButtons::OK, MsgIcon::None, AppTitle());
    }
}

void SessionPlayer::cmdLoadKVFile_Click()
{
    FileRequest req;
    req.title = QStringLiteral("Load Kelvane File");
    req.filter = QStringLiteral("WAV file (*.wav*)|*.wav");
    const QString f = dialogs_.chooseFile(req).value_or(QString());
    if (f.size() <= 5)
        return;  // nothing chosen
    const LoadChoice c = ParseLoadChoice(f);
    if (c.ext != QLatin1String("KVD") && c.ext != QLatin1String("WAV")) {
        dialogs_.message(QStringLiteral("You must select a .KVD or .WAV file."), MsgButtons::OK,
                         MsgIcon::Information, QStringLiteral("File selection"));
        return;
    }
    // A recording still running is stopped first; its take stays, unsaved.
    session_.stopRecording();
    file_.close();
    SoundControl* mm = v_.sound;
    if (mm)
        mm->setCommand(QStringLiteral("Close"));

    // Either partner may have its extension in another case ("UP.WAV" with "UP.KVD").
    FilePair pair = c.pair;
    pair.wav = FindPartner(pair.folder, pair.base, QStringLiteral("wav"));
    pair.kvd = FindPartner(pair.folder, pair.base, QStringLiteral("kvd"));
    if (!QFileInfo(pair.wav).isFile()) {
        session_.loadFailed();
        Show_Load_Error(QStringLiteral("WAV"), true, 53, QString());
        return;
    }
    if (!QFileInfo(pair.kvd).isFile()) {
        session_.loadFailed();
        Show_Load_Error(QStringLiteral("KVD"), true, 53, QString());
        return;
    }
    if (mm) {
        mm->setNotify(false);
        mm->setWait(true);
        mm->setShareable(false);
        mm->setDeviceType(QStringLiteral("WaveAudio"));
        mm->setRecordMode(SoundControl::RecordOverwrite);
        mm->setTimeFormat(0);
        mm->setFileName(pair.wav);
        mm->setCommand(QStringLiteral("Open"));
        if (mm->error() != SoundControl::NoError) {
            // The sound file itself is at fault, so the message names it.
            session_.loadFailed();
            Show_Load_Error(QStringLiteral("WAV"), false, mm->error(), mm->errorMessage());
            return;
        }
    }
    s_.Data_File_Name = pair.kvd;
    if (!file_.openReadOnly(pair.kvd)) {
        session_.loadFailed();
        Show_Load_Error(QStringLiteral("KVD"), false, file_.errorCode(), file_.errorString());
        return;
    }
    if (v_.lblLoadedFile)
        v_.lblLoadedFile->setText(pair.base);
    session_.pairLoaded(pair);
    if (v_.Slider1) {
        v_.Slider1->setMinimum(0);
        v_.Slider1->setMaximum(mm ? mm->length() : 0);
        v_.Slider1->setValue(0);
    }
}

void SessionPlayer::Idle_Mode_Label()
{
    if (v_.setModeLabel) {
        if (s_.Port_Setting != 0)
            v_.setModeLabel(QString(), s_.Digital_Color, true);
        else
            v_.setModeLabel(QStringLiteral("demo mode"), s_.Digital_Color, true);
    }
}

void SessionPlayer::Play_Pressed()
{
    SoundControl* mm = v_.sound;
    // The data that goes with the sound the control holds, read-only: the loaded
    // pair's, or the take's after a recording (its working file is new each take).
    const FilePair pair = session_.currentPair();
    if (!pair.kvd.isEmpty() && (!file_.isOpen() || file_.path() != pair.kvd || pair.kvd == s_.Tmp_File))
        file_.openReadOnly(pair.kvd);
    if (v_.chkRepeat && v_.chkRepeat->isChecked())
        s_.Repeat_Play = true;
    if (v_.hscFilePos) {
        v_.hscFilePos->setMaximum(std::max(1, mm ? static_cast<int>(mm->length()) : 1));
        v_.hscFilePos->setMinimum(0);
        v_.hscFilePos->setValue(0);
    }
    s_.Record_Count = 1;
}

void SessionPlayer::Playback_Started(int errorCode)
{
    if (errorCode != 0)
        return;  // nothing plays: the file is not fed either
    s_.Playback_Mode = true;
    session_.playingStarted();
    if (v_.setModeLabel)
        v_.setModeLabel(QStringLiteral("playback"), Palette::Black, true);
}

void SessionPlayer::Stop_Pressed()
{
    s_.Repeat_Play = false;
    if (v_.lblWAVTime)
        SetForeColour(v_.lblWAVTime, Palette::Black);
    if (s_.Recording) {
        s_.Recording = false;
        rec_.Data_File.syncInBackground();
    }
    s_.Playback_Mode = false;
}

void SessionPlayer::Stopped()
{
    SoundControl* mm = v_.sound;
    if (mm) {
        mm->setTo(0);
        mm->setCommand(QStringLiteral("Seek"));
    }
    s_.Record_Count = 1;
    // The buttons, "Save As" among them, follow from the state.
    session_.soundStopped();
    if (v_.hscFilePos)
        v_.hscFilePos->setValue(0);
    if (v_.Slider1)
        v_.Slider1->setValue(0);  // the program's own setting: no seek
    Idle_Mode_Label();
}

void SessionPlayer::Status_Update()
{
    SoundControl* mm = v_.sound;
    if (!mm)
        return;
    const int mode = mm->mode();
    if (mode == SoundControl::ModeStopped) {
        s_.Playback_Mode = false;
        if (v_.lblWAVTime)
            v_.lblWAVTime->setText(Format_Play_Time(mm->length()));
        session_.playbackEnded();
        mm->setTo(0);
        mm->setCommand(QStringLiteral("Seek"));
        if (v_.hscFilePos)
            v_.hscFilePos->setValue(0);
        s_.Record_Count = 1;
        Idle_Mode_Label();
        if (s_.Repeat_Play) {
            mm->setCommand(QStringLiteral("Play"));
            s_.Playback_Mode = true;
            session_.playingStarted();
            if (v_.setModeLabel)
                v_.setModeLabel(QStringLiteral("repeat"), Palette::Black, true);
        }
    } else if (mode == SoundControl::ModePlaying) {
        const int pos = mm->position();
        if (v_.lblWAVTime)
            v_.lblWAVTime->setText(Format_Play_Time(pos));
        if (v_.hscFilePos)
            v_.hscFilePos->setValue(std::clamp(pos, v_.hscFilePos->minimum(), v_.hscFilePos->maximum()));
    } else if (v_.lblWAVTime) {
        v_.lblWAVTime->setText(Format_Play_Time(mm->position()));
    }
}

void SessionPlayer::Slider1_Change(int ms)
{
    if (SoundControl* mm = v_.sound) {
        mm->setCommand(QStringLiteral("Stop"));
        mm->setTo(ms);
        mm->setCommand(QStringLiteral("Seek"));
        mm->setCommand(QStringLiteral("Play"));
    }
    s_.Record_Count = SliderRecordCount(ms);
    Data_Rec.Rec_Time = 0;
}

void SessionPlayer::Playback_Reading()
{
    SoundControl* mm = v_.sound;
    auto position = [mm] { return mm ? static_cast<int64_t>(mm->position()) : 0; };
    auto playing = [mm] { return mm && mm->mode() == SoundControl::ModePlaying; };

    s_.Bm_Detected = false;
    int consumed = 0;
    int32_t handedOn = 0;
    int64_t posAtHand = 0;
    for (;;) {
        s_.Record_Count += 1;
        if (!file_.readRecord(s_.Record_Count, Data_Rec)) {
            s_.Playback_Mode = false;  // end of the data: the sound plays on alone
            break;
        }
        Reading_History[1] = Reading_History[2];
        Reading_History[2] = Reading_History[3];
        Reading_History[3] = Data_Rec.Rec_Reading;
        const int64_t d = int64_t(Reading_History[3]) - 2 * int64_t(Reading_History[2]) + Reading_History[1];
        if (std::llabs(d) > kBodyMotionThreshold)
            s_.Bm_Detected = true;

        // Wait for the sound to reach the record. The wait sleeps until a window event
        // or the moment the record falls due, and ends early when the sound stops or
        // the slider moves (which sets Rec_Time to 0).
        auto due = [&] { return s_.Quit_Flag || Data_Rec.Rec_Time <= position() || !playing(); };
        while (!due()) {
            const double left = std::clamp((Data_Rec.Rec_Time - position()) / 1000.0, 0.001, 0.05);
            clock_.waitUntil(clock_.monotonic() + left, due);
        }
        ++consumed;
        handedOn = s_.Record_Count;
        posAtHand = position();
        if (posAtHand - Data_Rec.Rec_Time < kCatchUpMs || consumed >= kMaxCatchUp)
            break;
    }
    Consumed = consumed;

    const double now = clock_.monotonic();
    if (consumed > 1 && v_.setWarningOpaque) {
        if (v_.warningOpaque && !v_.warningOpaque())
            v_.setWarningOpaque(true);
        Lag_Warn_Time = now;
    }
    if (v_.warningOpaque && v_.warningOpaque() && Lag_Warn_Time + kLagHold < now)
        v_.setWarningOpaque(false);

    if (consumed > 0) {
        s_.Reading = Data_Rec.Rec_Reading;
        if (fed)
            fed(handedOn, Data_Rec, static_cast<int32_t>(posAtHand));
    }
}

}  // namespace kv
