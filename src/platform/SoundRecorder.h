#pragma once
// Records from the default sound input (QAudioSource) straight into a WAV file on
// disk, whose header is kept valid as it grows. With no input device, or one that
// fails to start, it records silence of the right length on the monotonic clock.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "platform/SoundStart.h"
#include "platform/WavFile.h"

class QAudioSource;
class QIODevice;

namespace kv {

class SoundRecorder : public QObject {
    Q_OBJECT
public:
    explicit SoundRecorder(bool useDevice, QObject* parent = nullptr);
    ~SoundRecorder() override;

    // Creates (or empties) `path` and records into it in `format`.
    bool start(const QString& path, const WavFormat& format, QString& error);
    // Takes in what is left, finalises the file. Returns false if writing failed.
    bool stop(QString& error);

    bool isRecording() const { return recording_; }
    bool onDevice() const { return source_ != nullptr; }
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

private:
    void noteFailure();
    void drain();
    void tick();
    // Sound handed over by the input so far, in ns of sound.
    qint64 handedOverNs() const;

    bool useDevice_;
    bool recording_ = false;
    bool failed_ = false;
    WavWriter writer_;
    QAudioSource* source_ = nullptr;
    QIODevice* input_ = nullptr;
    QElapsedTimer clock_;     // started when the input was started
    SoundStart soundStart_;   // where the file's first frame lies on clock_
    qint64 silentFrames_ = 0;  // frames of silence written since clock_ started
    qint64 offsetMs_ = 0;      // sound already in the file when clock_ started
    QTimer tick_;
};

}  // namespace kv
