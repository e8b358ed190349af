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
#include "platform/HeardClock.h"
#include "platform/SoundControl.h"
#include "platform/WidgetColours.h"
#include "recording/RecordingMath.h"
#include "recording/RecordingSession.h"
#include "recording/SessionRecorder.h"
#include "state/SessionState.h"

namespace kv {

SessionPlayer::SessionPlayer(SessionState& state, Clock& clock, Dialogs& dialogs, RecordingView view,
                             SessionRecorder& recorder)
    : s_(state), own_(state), clock_(clock), dialogs_(dialogs), v_(std::move(view)), rec_(recorder),
      session_(recorder.session()), file_(Play_File)
{
    dueTimer_.setSingleShot(true);
    dueTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&dueTimer_, &QTimer::timeout, [this] {
        if (!recordDue)
            return;
        if (askingPass_) {
            // The pass asked for last is still running (something in it let the event
            // loop run): one pass at a time, so ask again once it is over.
            dueTimer_.start(1);
            return;
        }
        askingPass_ = true;
        recordDue();
        askingPass_ = false;
    });
    // A sound control that goes away plays nothing more: the feeder lets go of it.
    if (v_.sound) {
        QObject::connect(v_.sound, &SoundControl::Closing, &dueTimer_, [this] {
            Stop_Feeding();
            own_.Feeding_Records = false;
            own_.Repeat_Play = false;
            v_.sound = nullptr;
        });
    }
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
    Load_Pair(c.pair);
}

void SessionPlayer::Reload_If_Loaded(const QString& savedKvd)
{
    // A pair saved over the pair that is loaded: what was open is gone from the disk,
    // so the pair is loaded again from what is there now (nothing stays loaded when
    // that fails). The take just saved stays the current sound when it is.
    const FilePair loaded = session_.loadedPair();
    if (loaded.kvd.isEmpty() || savedKvd.isEmpty() || session_.currentPair().kvd != loaded.kvd)
        return;
    if (QFileInfo(loaded.kvd).absoluteFilePath() != QFileInfo(savedKvd).absoluteFilePath())
        return;
    Load_Pair(loaded);
}

void SessionPlayer::Load_Pair(FilePair pair)
{
    // A recording still running is stopped first; its take stays, unsaved. A pair that
    // plays stops as the Stop button stops it (no repeat of it after the load).
    session_.stopRecording();
    SoundControl* mm = v_.sound;
    if (s_.Playback_Mode() || session_.playing()) {
        Stop_Pressed();
        if (mm)
            mm->setCommand(QStringLiteral("Stop"));
        Stopped();
    }
    // The pair loaded so far is closed: from here on a failure leaves nothing loaded.
    file_.close();
    Stop_Feeding();
    if (mm)
        mm->setCommand(QStringLiteral("Close"));

    // Either partner may have its extension in another case ("UP.WAV" with "UP.KVD").
    pair.wav = FindPartner(pair.folder, pair.base, QStringLiteral("wav"));
    pair.kvd = FindPartner(pair.folder, pair.base, QStringLiteral("kvd"));
    if (!QFileInfo(pair.wav).isFile()) {
        Name_Nothing_Loaded();
        Show_Load_Error(QStringLiteral("WAV"), true, 53, QString());
        return;
    }
    if (!QFileInfo(pair.kvd).isFile()) {
        Name_Nothing_Loaded();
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
            const int code = mm->error();
            const QString why = mm->errorMessage();
            Name_Nothing_Loaded();
            Show_Load_Error(QStringLiteral("WAV"), false, code, why);
            return;
        }
    }
    if (!file_.openReadOnly(pair.kvd)) {
        const int code = file_.errorCode();
        const QString why = file_.errorString();
        if (mm)
            mm->setCommand(QStringLiteral("Close"));  // half a pair is not loaded
        Name_Nothing_Loaded();
        Show_Load_Error(QStringLiteral("KVD"), false, code, why);
        return;
    }
    own_.Data_File_Name = pair.kvd;
    cueMs_ = 0;
    if (v_.lblLoadedFile)
        v_.lblLoadedFile->setText(pair.base);
    session_.pairLoaded(pair);
    if (v_.Slider1) {
        v_.Slider1->setMinimum(0);
        v_.Slider1->setMaximum(mm ? mm->length() : 0);
        v_.Slider1->setValue(0);
    }
}

void SessionPlayer::Name_Nothing_Loaded()
{
    // The pair loaded before was closed: the window and the state say that nothing is.
    file_.close();
    cueMs_ = 0;
    own_.Data_File_Name.clear();
    if (v_.lblLoadedFile)
        v_.lblLoadedFile->setText(QStringLiteral("No file loaded"));
    // No length of the pair that was closed stays in view.
    if (v_.lblWAVTime)
        v_.lblWAVTime->setText(Format_Play_Time(0));
    if (v_.Slider1) {
        v_.Slider1->setValue(0);
        v_.Slider1->setMaximum(0);
    }
    session_.loadFailed();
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
        own_.Repeat_Play = true;
    if (v_.hscFilePos) {
        v_.hscFilePos->setMaximum(std::max(1, mm ? static_cast<int>(mm->length()) : 1));
        v_.hscFilePos->setMinimum(0);
        v_.hscFilePos->setValue(0);
    }
    Stop_Feeding();
    own_.Play_Record = 1;
}

void SessionPlayer::Playback_Started(int errorCode)
{
    if (errorCode != 0)
        return;  // nothing plays: the file is not fed either
    own_.Feeding_Records = true;
    cueMs_ = 0;  // the sound plays on from where it rested
    session_.playingStarted();
    if (v_.setModeLabel)
        v_.setModeLabel(QStringLiteral("playback"), Palette::Black, true);
    Feed_From_Sound_Position();
}

void SessionPlayer::Stop_Pressed()
{
    own_.Repeat_Play = false;
    if (v_.lblWAVTime)
        SetForeColour(v_.lblWAVTime, Palette::Black);
    if (s_.Recording()) {
        session_.recordingEnded();
        rec_.Data_File.syncInBackground();
    }
    own_.Feeding_Records = false;
    Stop_Feeding();
}

void SessionPlayer::Stopped()
{
    SoundControl* mm = v_.sound;
    cueMs_ = 0;
    if (mm) {
        mm->setTo(0);
        mm->setCommand(QStringLiteral("Seek"));
    }
    Stop_Feeding();
    own_.Play_Record = 1;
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
        own_.Feeding_Records = false;
        // A stopped sound is kept rewound to its start, or where the user moved it.
        if (s_.Repeat_Play)
            cueMs_ = 0;
        const int rest = std::clamp(cueMs_, 0, std::max(0, static_cast<int>(mm->length())));
        if (v_.lblWAVTime)
            v_.lblWAVTime->setText(Format_Play_Time(rest > 0 ? rest : mm->length()));
        session_.playbackEnded();
        if (mm->position() != rest) {
            mm->setTo(rest);
            mm->setCommand(QStringLiteral("Seek"));
        }
        if (v_.hscFilePos)
            v_.hscFilePos->setValue(std::clamp(rest, v_.hscFilePos->minimum(), v_.hscFilePos->maximum()));
        Stop_Feeding();
        own_.Play_Record = rest > 0 ? First_Record_Reaching(rest) - 1 : 1;
        Idle_Mode_Label();
        if (s_.Repeat_Play) {
            mm->setCommand(QStringLiteral("Play"));
            own_.Feeding_Records = true;
            session_.playingStarted();
            if (v_.setModeLabel)
                v_.setModeLabel(QStringLiteral("repeat"), Palette::Black, true);
            // The data starts again with the sound, from its first record.
            Feed_From(2);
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

int32_t SessionPlayer::First_Record_Reaching(int32_t ms)
{
    const int32_t last = static_cast<int32_t>(file_.size() / kRecordLength);
    return FirstRecordReaching(ms, last, [this](int32_t n) {
        DataRecord r;
        return file_.readRecord(n, r) ? r.Rec_Time : INT32_MAX;
    });
}

void SessionPlayer::Cue_At(int ms)
{
    SoundControl* mm = v_.sound;
    if (s_.Recording() || !mm || mm->mode() == SoundControl::ModeNotOpen)
        return;
    if (session_.playing() || mm->mode() == SoundControl::ModePlaying) {
        Slider1_Change(ms);  // a pair that plays plays on from there
        return;
    }
    // The data that goes with the sound the control holds, as Play opens it.
    const FilePair pair = session_.currentPair();
    if (!pair.kvd.isEmpty() && (!file_.isOpen() || file_.path() != pair.kvd || pair.kvd == s_.Tmp_File))
        file_.openReadOnly(pair.kvd);
    Stop_Feeding();
    cueMs_ = std::clamp(ms, 0, std::max(0, static_cast<int>(mm->length())));
    mm->setTo(cueMs_);
    mm->setCommand(QStringLiteral("Seek"));
    own_.Play_Record = First_Record_Reaching(cueMs_) - 1;
    if (v_.lblWAVTime)
        v_.lblWAVTime->setText(Format_Play_Time(cueMs_));
    if (v_.hscFilePos) {
        v_.hscFilePos->setRange(0, std::max(1, static_cast<int>(mm->length())));
        v_.hscFilePos->setValue(cueMs_);
    }
    if (v_.Slider1)
        v_.Slider1->setValue(cueMs_);  // the program's own setting: no seek
    // The needle shows the reading there (the first one stamped at or after it).
    DataRecord r;
    if (showReading && file_.readRecord(s_.Play_Record + 1, r))
        showReading(r.Rec_Reading);
}

void SessionPlayer::Slider1_Change(int ms)
{
    Stop_Feeding();  // no pass for the old position while the sound moves
    cueMs_ = 0;
    const bool wasPlaying = session_.playing();
    if (SoundControl* mm = v_.sound) {
        mm->setCommand(QStringLiteral("Stop"));
        mm->setTo(ms);
        mm->setCommand(QStringLiteral("Seek"));
        mm->setCommand(QStringLiteral("Play"));
        // A seek on a pair that was not playing (a click on the overview) plays it from
        // there as Play does: the buttons, the mode text and the meter follow the sound.
        if (!wasPlaying && !s_.Recording() && mm->mode() == SoundControl::ModePlaying) {
            if (v_.hscFilePos) {
                v_.hscFilePos->setMaximum(std::max(1, static_cast<int>(mm->length())));
                v_.hscFilePos->setMinimum(0);
            }
            own_.Feeding_Records = true;
            session_.playingStarted();
            if (v_.setModeLabel)
                v_.setModeLabel(QStringLiteral("playback"), Palette::Black, true);
        }
    }
    const int32_t last = static_cast<int32_t>(file_.size() / kRecordLength);
    Feed_From(FirstRecordReaching(ms, last, [this](int32_t n) {
        DataRecord r;
        return file_.readRecord(n, r) ? r.Rec_Time : INT32_MAX;
    }));
}

void SessionPlayer::Note_Painted()
{
    Lead.painted(MonotonicNs());
    Display_Lead_Ms = Lead.leadMs();
}

void SessionPlayer::Feed_From(int32_t nextRecord)
{
    pending_.held = false;
    own_.Play_Record = nextRecord - 1;
    fedPlay_ = v_.sound ? v_.sound->playCount() : -1;
    Arm_Due_Timer();
}

void SessionPlayer::Feed_From_Sound_Position()
{
    SoundControl* mm = v_.sound;
    const int32_t pos = mm ? mm->position() : 0;
    if (pos <= 0) {
        Feed_From(2);
        return;
    }
    const int32_t last = static_cast<int32_t>(file_.size() / kRecordLength);
    Feed_From(FirstRecordReaching(pos, last, [this](int32_t n) {
        DataRecord r;
        return file_.readRecord(n, r) ? r.Rec_Time : INT32_MAX;
    }));
}

void SessionPlayer::Stop_Feeding()
{
    pending_.held = false;
    dueTimer_.stop();
}

bool SessionPlayer::Read_Next()
{
    DataRecord r;
    if (!file_.readRecord(s_.Play_Record + 1, r))
        return false;
    Reading_History[1] = Reading_History[2];
    Reading_History[2] = Reading_History[3];
    Reading_History[3] = r.Rec_Reading;
    const int64_t d = int64_t(Reading_History[3]) - 2 * int64_t(Reading_History[2]) + Reading_History[1];
    pending_.held = true;
    pending_.rec = r;
    pending_.bodyMotion = std::llabs(d) > kBodyMotionThreshold;
    return true;
}

void SessionPlayer::Arm_Due_Timer()
{
    if (!s_.Playback_Mode()) {
        dueTimer_.stop();
        return;
    }
    // Nothing read ahead yet (a start of the sound) or a record due already: a pass at
    // once. Otherwise at the moment the sound reaches the record, looked at again at
    // least every kRecheckMs since the sound's position may run a little fast or slow.
    int wait = 0;
    SoundControl* mm = v_.sound;
    if (pending_.held && mm) {
        const int64_t pos = mm->position() + Display_Lead_Ms;
        if (mm->mode() == SoundControl::ModePlaying)
            wait = static_cast<int>(std::clamp<int64_t>(pending_.rec.Rec_Time - pos, 0, kRecheckMs));
    }
    dueTimer_.start(wait);
}

PassReading SessionPlayer::Playback_Reading()
{
    PassReading out;
    SoundControl* mm = v_.sound;
    auto position = [mm] { return mm ? static_cast<int64_t>(mm->position()) : 0; };
    auto playing = [mm] { return mm && mm->mode() == SoundControl::ModePlaying; };

    dueTimer_.stop();
    // The sound started again without passing through here (a restart noticed late, a
    // seek from elsewhere): the data follows it from its new position.
    if (mm && mm->playCount() != fedPlay_ && playing())
        Feed_From_Sound_Position();

    int consumed = 0;
    bool bodyMotion = false;
    int32_t handedOn = 0;
    int64_t posAtHand = 0;
    int64_t behindMs = 0;
    for (;;) {
        if (!pending_.held && !Read_Next()) {
            own_.Feeding_Records = false;  // end of the data: the sound plays on alone
            break;
        }
        // A record is due once the sound, with the display's delay added, has reached
        // its stamp (position read before mode), or at once when the sound no longer plays.
        const int64_t pos = position();
        if (playing() && pending_.rec.Rec_Time > pos + Display_Lead_Ms)
            break;  // not yet: it waits, read, for the timer
        pending_.held = false;
        own_.Play_Record += 1;
        Data_Rec = pending_.rec;
        bodyMotion = bodyMotion || pending_.bodyMotion;
        ++consumed;
        handedOn = s_.Play_Record;
        posAtHand = pos;
        behindMs = pos - Data_Rec.Rec_Time;
        if (behindMs < kSkipBehindMs || consumed >= kMaxCatchUp) {
            // Read the next one now, so the timer can be set for it (at once when it is
            // due already: the meter catches up one record per pass).
            if (!Read_Next())
                own_.Feeding_Records = false;
            break;
        }
    }
    Consumed = consumed;
    out.bodyMotion = bodyMotion;

    const double now = clock_.monotonic();
    if (consumed > 0 && behindMs >= kCatchUpMs && v_.setWarningOpaque) {
        if (v_.warningOpaque && !v_.warningOpaque())
            v_.setWarningOpaque(true);
        Lag_Warn_Time = now;
    }
    if (v_.warningOpaque && v_.warningOpaque() && Lag_Warn_Time + kLagHold < now)
        v_.setWarningOpaque(false);

    if (consumed > 0) {
        out.reading = Data_Rec.Rec_Reading;
        out.ready = true;
        Lead.handedOver(MonotonicNs());
        if (fed)
            fed(handedOn, Data_Rec, static_cast<int32_t>(posAtHand));
    }
    Arm_Due_Timer();
    return out;
}

}  // namespace kv
