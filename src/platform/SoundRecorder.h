#pragma once
// Records from the sound server's default input (PulseInput) straight into a WAV file on
// disk, whose header is kept valid as it grows. With no input device, or one that
// fails to start, it records silence of the right length on the monotonic clock.
//
// An input that goes away during a recording (its sound server ended, the device
// unplugged, or no sound delivered for kInputQuietMs) is let go of at once: the
// recording goes on with silence, the position runs on on the recorder's clock, and a
// new input is tried every kRetryMs. The sound of an input that comes back continues the
// same file where its first delivery began, after the silence of the gap, so the
// position stays continuous and the file stays as long as the time recorded.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "platform/SoundStart.h"
#include "platform/WavFile.h"

namespace kv {

class PulseInput;

class SoundRecorder : public QObject {
    Q_OBJECT
public:
    // How long an input may deliver nothing before it counts as gone (some hand over
    // their sound in blocks of seconds).
    static constexpr int kInputQuietMs = 5000;
    // How often a new input is tried while the recording is silent.
    static constexpr int kRetryMs = 1000;

    explicit SoundRecorder(bool useDevice, QObject* parent = nullptr);
    ~SoundRecorder() override;

    // Creates (or empties) `path` and records into it in `format`.
    bool start(const QString& path, const WavFormat& format, QString& error);
    // Takes in what is left, finalises the file. Returns false if writing failed.
    bool stop(QString& error);

    bool isRecording() const { return recording_; }
    bool onDevice() const { return source_ != nullptr; }
    // True while a recording that should take its sound from an input records silence
    // because none could be had (lost during the recording, or missing at its start).
    bool inputLost() const { return recording_ && lost_; }
    // Sound taken in so far (ms). On a device: the time since the file's first frame was
    // taken in, placed by the input's deliveries; on the clock: the time since the start.
    qint64 positionMs() const;
    // True once a write to the file has failed.
    bool writeFailed() const { return failed_; }

    // Header rewrite period (ms) of the working file; at most a second of sound is
    // missing from the header if the program dies.
    int headerEveryMs = 500;

signals:
    // The first write to the file failed (e.g. the disk is full): nothing more is
    // written, and the file holds a valid sound of what was taken before.
    void writeError(const QString& path, const QString& reason);
    // The recording lost its sound input and records silence (`lost` true, with the
    // reason), or its sound came back (`lost` false, a reason) or the recording ended
    // while silent (`lost` false, no reason).
    void inputChanged(bool lost, const QString& reason);

private:
    bool openSource();
    void closeSource();
    void loseInput(const QString& reason);
    void tryInput();
    void noteFailure();
    void drain();
    void tick();
    // The sound position at clock time `nowNs`, in ns.
    qint64 positionAtNs(qint64 nowNs) const;
    // Brings the file up to `posNs` of sound with silence (never shortens it).
    void silenceTo(qint64 posNs);
    qint64 bytesToNs(qint64 bytes) const;

    bool useDevice_;
    bool recording_ = false;
    bool failed_ = false;
    bool lost_ = false;
    WavWriter writer_;
    PulseInput* source_ = nullptr;
    QElapsedTimer clock_;        // started with the recording, runs through it
    // The input now open: when it was started, the file's length (bytes) where its sound
    // begins, and where its first frame lies on the clock since its start.
    qint64 inputSinceNs_ = 0;
    qint64 inputBaseBytes_ = 0;
    SoundStart soundStart_;
    qint64 lastDeliveryNs_ = 0;
    // An input opened after silence: the position runs on the clock until its first
    // delivery, which places its sound after the silence (written up to resumeAtNs_).
    bool resuming_ = false;
    qint64 resumeAtNs_ = 0;
    // Silence on the clock: since clock time silentSinceNs_, from position silentFromNs_.
    qint64 silentSinceNs_ = 0;
    qint64 silentFromNs_ = 0;
    QTimer tick_;
    QTimer retry_;
};

}  // namespace kv
