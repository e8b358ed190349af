#pragma once
// The sound control of the main window: a waveform-audio device with its own Play,
// Stop and Record buttons. The program sets its properties and issues commands by
// name ("Open", "Close", "Play", "Stop", "Seek", "Record", "Save"); every command is
// carried out before setCommand() returns. Positions and lengths are milliseconds.
//
// Its own buttons notify in this order (each notification is a Qt signal, connected
// directly so a handler runs before the control goes on):
//   Play:   PlayClick(cancel)   -> the control plays   -> PlayCompleted(error)
//   Stop:   StopClick(cancel)   -> the control stops   -> StopCompleted(error)
//   Record: RecordClick(cancel) -> the control records -> RecordCompleted(error)
// A handler that sets `cancel` to true stops the button's command and its Completed
// notification. StatusUpdate() comes every UpdateInterval ms while a file is open.
//
// Without a sound device (none present, one that fails, or KV_NO_AUDIO=1 in the
// environment) playback runs the file's timeline silently on the monotonic clock and
// recording records silence of the right length.

#include <QString>
#include <QTimer>
#include <QWidget>

#include "platform/WavFile.h"

class QPushButton;

namespace kv {

class SoundPlayer;
class SoundRecorder;

class SoundControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString DeviceType READ deviceType WRITE setDeviceType)
    Q_PROPERTY(QString FileName READ fileName WRITE setFileName)
    Q_PROPERTY(bool Notify READ notify WRITE setNotify)
    Q_PROPERTY(bool Wait READ wait WRITE setWait)
    Q_PROPERTY(bool Shareable READ shareable WRITE setShareable)
    Q_PROPERTY(int RecordMode READ recordMode WRITE setRecordMode)
    Q_PROPERTY(int TimeFormat READ timeFormat WRITE setTimeFormat)
    Q_PROPERTY(qint32 From READ from WRITE setFrom)
    Q_PROPERTY(qint32 To READ to WRITE setTo)
    Q_PROPERTY(qint32 Position READ position)
    Q_PROPERTY(qint32 Length READ length)
    Q_PROPERTY(int Mode READ mode)
    Q_PROPERTY(int UpdateInterval READ updateInterval WRITE setUpdateInterval)
    Q_PROPERTY(bool PlayEnabled READ playEnabled WRITE setPlayEnabled)
    Q_PROPERTY(bool StopEnabled READ stopEnabled WRITE setStopEnabled)
    Q_PROPERTY(bool RecordEnabled READ recordEnabled WRITE setRecordEnabled)

public:
    // Device states reported by mode().
    enum Mode {
        ModeNotOpen = 524,
        ModeStopped = 525,
        ModePlaying = 526,
        ModeRecording = 527,
        ModeSeeking = 528,
        ModePaused = 529,
        ModeOpen = 530,
    };
    // Error codes of the last command (error()); errorMessage() tells the details.
    enum Error {
        NoError = 0,
        ErrNotOpen = 1,         // the command needs an open file
        ErrFileNotFound = 2,    // "Open": FileName does not exist
        ErrBadFile = 3,         // "Open": not a WAV file we can play
        ErrDeviceType = 4,      // DeviceType other than "WaveAudio"
        ErrWrite = 5,           // "Record"/"Save": the file could not be written
        ErrBusy = 6,            // "Save" while recording
        ErrUnknownCommand = 7,  // a command name this control does not know
    };
    enum RecordModes { RecordInsert = 0, RecordOverwrite = 1 };

    // `useDevices` false keeps the control off the sound system entirely. The
    // environment variable KV_NO_AUDIO=1 has the same effect for every control.
    explicit SoundControl(QWidget* parent = nullptr, bool useDevices = true);
    ~SoundControl() override;

    static bool audioDisabledByEnvironment();

    // Settings.
    QString deviceType() const { return deviceType_; }
    void setDeviceType(const QString& v) { deviceType_ = v; }
    QString fileName() const { return fileName_; }
    void setFileName(const QString& v) { fileName_ = v; }
    bool notify() const { return notify_; }
    void setNotify(bool v) { notify_ = v; }
    bool wait() const { return wait_; }
    void setWait(bool v) { wait_ = v; }
    bool shareable() const { return shareable_; }
    void setShareable(bool v) { shareable_ = v; }
    int recordMode() const { return recordMode_; }
    void setRecordMode(int v) { recordMode_ = v; }
    // Only 0 (milliseconds) is supported; positions are always in ms.
    int timeFormat() const { return timeFormat_; }
    void setTimeFormat(int v) { timeFormat_ = v; }
    qint32 from() const { return from_; }
    void setFrom(qint32 v) { from_ = v; }
    // The seek target used by "Seek".
    qint32 to() const { return to_; }
    void setTo(qint32 v) { to_ = v; }
    int updateInterval() const { return updateInterval_; }
    void setUpdateInterval(int ms);

    // State.
    qint32 position();
    qint32 length();
    int mode();
    int error() const { return error_; }
    QString errorMessage() const { return errorMessage_; }
    // Playbacks started so far ("Play" carried out): a change tells a listener that the
    // sound started again, from wherever it was sought to.
    int playCount() const { return playCount_; }
    // True while a real device plays or records (false: the silent clock).
    bool onDevice() const;
    // True while a recording records silence because its sound input is lost (or could
    // not be opened); a new input is tried every second meanwhile.
    bool recordInputLost() const;
    // True while playback's position comes from the sound server's own clock.
    bool onServerClock() const;
    // The working sound file a recording goes to: "tmp_record.wav" in the folder of
    // the file opened before "Record", unless set here.
    QString workingFile() const;
    void setWorkingFile(const QString& path) { workingFile_ = path; }

    // Runs a command and returns when it is done. Sets error()/errorMessage().
    void setCommand(const QString& command);
    QString command() const { return lastCommand_; }

    // The control's own buttons.
    bool playEnabled() const;
    void setPlayEnabled(bool v);
    bool stopEnabled() const;
    void setStopEnabled(bool v);
    bool recordEnabled() const;
    void setRecordEnabled(bool v);
    QPushButton* playButton() const { return play_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* recordButton() const { return record_; }
    // Press a button from code, exactly as a user's click (a disabled button does nothing).
    void pressPlay();
    void pressStop();
    void pressRecord();

signals:
    void PlayClick(bool& cancel);
    void PlayCompleted(int errorCode);
    void StopClick(bool& cancel);
    void StopCompleted(int errorCode);
    void RecordClick(bool& cancel);
    void RecordCompleted(int errorCode);
    void StatusUpdate();
    // A recording's write to its sound file failed (e.g. the disk is full). The control
    // goes on in record mode until told to stop; the file holds a valid sound of what
    // was written before.
    void RecordWriteFailed(const QString& path, const QString& reason);
    // A recording lost its sound input and goes on with silence of the right length
    // (`lost` true, `reason` says why), or the sound came back to the same take (`lost`
    // false, `reason` says so), or the recording ended while silent (`lost` false, no
    // reason).
    void RecordInputChanged(bool lost, const QString& reason);
    // When Notify is True: after each command, 1 on success, 4 on failure.
    void Done(int notifyCode);
    // The control is being deleted (sent first, while it is whole): whoever follows its
    // sound lets go of it now, since the sound output may run events while it closes.
    void Closing();

private:
    void cmdOpen();
    void cmdClose();
    void cmdPlay();
    void cmdStop();
    void cmdSeek();
    void cmdRecord();
    void cmdSave();
    void stopActivity();
    void fail(Error e, const QString& message);
    void onPlayButton();
    void onStopButton();
    void onRecordButton();
    void onStatusTimer();
    void onPlaybackFinished();

    bool useDevices_;
    QString deviceType_;
    QString fileName_;
    bool notify_ = false;
    bool wait_ = true;
    bool shareable_ = false;
    int recordMode_ = RecordOverwrite;
    int timeFormat_ = 0;
    qint32 from_ = 0;
    qint32 to_ = 0;
    int updateInterval_ = 100;

    int mode_ = ModeNotOpen;
    QString contentPath_;  // the file whose sound is loaded (opened file or recording)
    WavInfo content_;
    qint64 positionMs_ = 0;
    int playCount_ = 0;
    QString workingFile_;
    QString lastCommand_;
    int error_ = NoError;
    QString errorMessage_;

    SoundPlayer* player_;
    SoundRecorder* recorder_;
    QTimer status_;
    QPushButton* play_;
    QPushButton* stop_;
    QPushButton* record_;
};

}  // namespace kv
