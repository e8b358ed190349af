/*
 * Carries out the sound control's named commands against one SoundPlayer and one SoundRecorder,
 * which share the state mode_, positionMs_ and the loaded sound (contentPath_, content_).
 * setCommand clears the error and sends the command to one cmd method; most of these call
 * stopActivity first, so at most one of player and recorder is active. Failures are stored by
 * fail() and read back through error(), and through Done when Notify is set. The buttons go
 * through setCommand, between a Click signal that can cancel and a Completed signal. The status
 * timer polls mode(), so the end of playback is noticed and StatusUpdate fires while a file is
 * open.
 */
#include "platform/SoundControl.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>

#include "platform/SoundPlayer.h"
#include "platform/SoundRecorder.h"

namespace kv {

namespace {
// The recording's file name, placed in a folder chosen by workingFile().
constexpr const char* kWorkingName = "tmp_record.wav";
}

bool SoundControl::audioDisabledByEnvironment() {
    const QByteArray v = qgetenv("KV_NO_AUDIO");
    // Any non-empty value other than "0" disables audio: "1" or "yes" do, an unset variable or "0"
    // does not.
    return !v.isEmpty() && v != "0";
}

SoundControl::SoundControl(QWidget* parent, bool useDevices)
    : QWidget(parent), useDevices_(useDevices && !audioDisabledByEnvironment()) {
    player_ = new SoundPlayer(useDevices_, this);
    recorder_ = new SoundRecorder(useDevices_, this);
    connect(player_, &SoundPlayer::finished, this, &SoundControl::onPlaybackFinished);
    connect(recorder_, &SoundRecorder::writeError, this, &SoundControl::RecordWriteFailed);
    connect(recorder_, &SoundRecorder::inputChanged, this, &SoundControl::RecordInputChanged);
    connect(&status_, &QTimer::timeout, this, &SoundControl::onStatusTimer);

    play_ = new QPushButton(tr("Play"), this);
    stop_ = new QPushButton(tr("Stop"), this);
    record_ = new QPushButton(tr("Record"), this);
    play_->setObjectName("btnPlay");
    stop_->setObjectName("btnStop");
    record_->setObjectName("btnRecord");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (QPushButton* b : {play_, stop_, record_}) {
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
    }
    connect(play_, &QPushButton::clicked, this, &SoundControl::onPlayButton);
    connect(stop_, &QPushButton::clicked, this, &SoundControl::onStopButton);
    connect(record_, &QPushButton::clicked, this, &SoundControl::onRecordButton);
}

SoundControl::~SoundControl() {
    emit Closing();
    // Whoever listens may be half gone: the end of a recording here is told to no one.
    recorder_->disconnect(this);
    stopActivity();
}

void SoundControl::setUpdateInterval(int ms) {
    // A negative interval counts as 0, and 0 stops status updates altogether.
    updateInterval_ = qMax(0, ms);
    if (updateInterval_ == 0) {
        status_.stop();
    } else {
        status_.setInterval(updateInterval_);
        // While no file is open the timer stays off; cmdOpen starts it later.
        if (mode_ != ModeNotOpen && !status_.isActive()) status_.start();
    }
}

bool SoundControl::onDevice() const {
    return (player_->isPlaying() && player_->onDevice()) || (recorder_->isRecording() && recorder_->onDevice());
}

bool SoundControl::recordInputLost() const { return recorder_->inputLost(); }
bool SoundControl::onServerClock() const {
    return mode_ == ModePlaying && player_->onServerClock();
}

QString SoundControl::workingFile() const {
    if (!workingFile_.isEmpty()) return workingFile_;
    // Without an explicit working file, the folder comes from the loaded sound, else from
    // FileName: a loaded "/a/b/x.wav" gives "/a/b/tmp_record.wav".
    const QString base = contentPath_.isEmpty() ? fileName_ : contentPath_;
    return QFileInfo(base).absoluteDir().filePath(kWorkingName);
}

qint32 SoundControl::position() {
    // The player may reach the end here: its finished() runs onPlaybackFinished, which sets
    // ModeStopped before this returns.
    if (mode_ == ModePlaying) positionMs_ = player_->positionMs();
    else if (mode_ == ModeRecording) positionMs_ = recorder_->positionMs();
    return qint32(positionMs_);
}

qint32 SoundControl::length() {
    // While recording, the length grows with the recording and equals its position.
    if (mode_ == ModeRecording) return qint32(recorder_->positionMs());
    return mode_ == ModeNotOpen ? 0 : qint32(content_.lengthMs());
}

int SoundControl::mode() {
    // Reading the position notices the end of the sound even between timer ticks.
    if (mode_ == ModePlaying) position();
    return mode_;
}

void SoundControl::fail(Error e, const QString& message) {
    // A later fail() in the same command replaces an earlier one, so a write error from
    // stopActivity can be hidden by the error of the step that follows it.
    error_ = e;
    errorMessage_ = message;
}

void SoundControl::setCommand(const QString& command) {
    lastCommand_ = command;
    // Cleared first, so error() describes only this command.
    error_ = NoError;
    errorMessage_.clear();
    // Matching ignores case and surrounding spaces: " PLAY " runs cmdPlay, while command() keeps
    // the text as given.
    const QString c = command.trimmed().toLower();
    if (c == "open") cmdOpen();
    else if (c == "close") cmdClose();
    else if (c == "play") cmdPlay();
    else if (c == "stop") cmdStop();
    else if (c == "seek") cmdSeek();
    else if (c == "record") cmdRecord();
    else if (c == "save") cmdSave();
    else fail(ErrUnknownCommand, QStringLiteral("Unknown sound command \"%1\".").arg(command));
    if (notify_) emit Done(error_ == NoError ? 1 : 4);
}

void SoundControl::stopActivity() {
    if (mode_ == ModePlaying) {
        positionMs_ = player_->positionMs();
        player_->stop();
        mode_ = ModeStopped;
    } else if (mode_ == ModeRecording) {
        // A stopped recording becomes the loaded sound, with the position at its end; a 3.2 s take
        // leaves position 3200. If the file cannot be read back, the previous sound stays loaded.
        // The write error is reported only after that, so a partly written file still becomes the
        // sound.
        positionMs_ = recorder_->positionMs();
        QString err;
        const bool ok = recorder_->stop(err);
        mode_ = ModeStopped;
        // The recording becomes the control's sound.
        WavInfo info;
        QString parseErr;
        const QString path = workingFile();
        if (readWavFile(path, info, parseErr)) {
            contentPath_ = path;
            content_ = info;
            positionMs_ = info.lengthMs();
        }
        if (!ok) fail(ErrWrite, err);
    }
}

void SoundControl::cmdOpen() {
    stopActivity();
    const QString type = deviceType_.trimmed();
    // An empty DeviceType is accepted.
    if (!type.isEmpty() && type.compare(QLatin1String("WaveAudio"), Qt::CaseInsensitive) != 0) {
        fail(ErrDeviceType, QStringLiteral("The device type \"%1\" is not supported; use \"WaveAudio\".").arg(type));
        return;
    }
    if (!QFileInfo::exists(fileName_)) {
        fail(ErrFileNotFound, QStringLiteral("The sound file \"%1\" was not found.").arg(fileName_));
        return;
    }
    WavInfo info;
    QString err;
    if (!readWavFile(fileName_, info, err)) {
        fail(ErrBadFile, err);
        return;
    }
    // Stored as an absolute path, so that cmdSave can compare files and workingFile can find the
    // folder.
    contentPath_ = QFileInfo(fileName_).absoluteFilePath();
    content_ = info;
    positionMs_ = 0;
    mode_ = ModeStopped;
    if (updateInterval_ > 0) status_.start(updateInterval_);
}

// Needs no open file and never fails.
void SoundControl::cmdClose() {
    stopActivity();
    status_.stop();
    mode_ = ModeNotOpen;
    contentPath_.clear();
    content_ = WavInfo{};
    positionMs_ = 0;
}

void SoundControl::cmdPlay() {
    if (mode_ == ModeNotOpen) {
        fail(ErrNotOpen, QStringLiteral("No sound file is open."));
        return;
    }
    // Play while playing does not restart and does not count again in playCount.
    if (mode_ == ModePlaying) return;
    stopActivity();
    // After playback finishes, the position equals the length, so Play does nothing and reports no
    // error until a Seek moves the position back.
    if (positionMs_ >= content_.lengthMs()) return;  // at the end: nothing to play
    QString err;
    if (!player_->start(contentPath_, content_, positionMs_, err)) {
        fail(ErrBadFile, err);
        return;
    }
    mode_ = ModePlaying;
    ++playCount_;
}

void SoundControl::cmdStop() {
    if (mode_ == ModeNotOpen) {
        fail(ErrNotOpen, QStringLiteral("No sound file is open."));
        return;
    }
    stopActivity();
}

void SoundControl::cmdSeek() {
    if (mode_ == ModeNotOpen) {
        fail(ErrNotOpen, QStringLiteral("No sound file is open."));
        return;
    }
    stopActivity();
    // To is clamped to the sound: -5 gives 0, and 9999 on a 4000 ms sound gives 4000. Seek leaves
    // the control stopped.
    positionMs_ = qBound(qint64(0), qint64(to_), content_.lengthMs());
}

void SoundControl::cmdRecord() {
    if (mode_ == ModeNotOpen) {
        fail(ErrNotOpen, QStringLiteral("No sound file is open."));
        return;
    }
    stopActivity();
    // Overwrite mode replaces the whole sound with the new recording, in the format
    // of the file that was opened.
    const QString path = workingFile();
    QString err;
    if (!recorder_->start(path, content_.format, err)) {
        fail(ErrWrite, err);
        return;
    }
    // The position counts from the start of the new recording.
    positionMs_ = 0;
    mode_ = ModeRecording;
}

void SoundControl::cmdSave() {
    if (mode_ == ModeNotOpen) {
        fail(ErrNotOpen, QStringLiteral("No sound file is open."));
        return;
    }
    if (mode_ == ModeRecording) {
        fail(ErrBusy, QStringLiteral("The sound cannot be saved while recording; stop first."));
        return;
    }
    stopActivity();
    const QString target = QFileInfo(fileName_).absoluteFilePath();
    if (fileName_.isEmpty()) {
        fail(ErrWrite, QStringLiteral("No file name to save the sound to."));
        return;
    }
    // Nothing is copied when FileName is the loaded file itself. After Record, the loaded file is
    // the working file, so Save copies the take to FileName.
    if (QFileInfo(target) == QFileInfo(contentPath_)) return;  // already that file

    QString err;
    if (!copyWavSound(contentPath_, content_, target, QStringLiteral("saved"), err))
        fail(ErrWrite, err);
}

bool SoundControl::playEnabled() const { return play_->isEnabled(); }
void SoundControl::setPlayEnabled(bool v) { play_->setEnabled(v); }
bool SoundControl::stopEnabled() const { return stop_->isEnabled(); }
void SoundControl::setStopEnabled(bool v) { stop_->setEnabled(v); }
bool SoundControl::recordEnabled() const { return record_->isEnabled(); }
void SoundControl::setRecordEnabled(bool v) { record_->setEnabled(v); }

void SoundControl::pressPlay() { play_->click(); }
void SoundControl::pressStop() { stop_->click(); }
void SoundControl::pressRecord() { record_->click(); }

// The handler must run directly so that cancel is read after it returns. setCommand emits Done,
// when Notify is set, before PlayCompleted.
void SoundControl::onPlayButton() {
    bool cancel = false;
    emit PlayClick(cancel);
    if (cancel) return;
    setCommand(QStringLiteral("Play"));
    emit PlayCompleted(error_);
}

void SoundControl::onStopButton() {
    bool cancel = false;
    emit StopClick(cancel);
    if (cancel) return;
    setCommand(QStringLiteral("Stop"));
    emit StopCompleted(error_);
}

void SoundControl::onRecordButton() {
    bool cancel = false;
    emit RecordClick(cancel);
    if (cancel) return;
    setCommand(QStringLiteral("Record"));
    emit RecordCompleted(error_);
}

void SoundControl::onStatusTimer() {
    if (mode_ == ModeNotOpen) {
        // The timer stops itself once the file is closed.
        status_.stop();
        return;
    }
    mode();  // notices the end of the sound
    emit StatusUpdate();
}

void SoundControl::onPlaybackFinished() {
    // A finished() that arrives after a Stop or Seek is ignored, so the position stays where it
    // was.
    if (mode_ != ModePlaying) return;
    positionMs_ = content_.lengthMs();
    mode_ = ModeStopped;
}

}  // namespace kv
