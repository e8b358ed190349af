#include "platform/SoundRecorder.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

namespace kv {

SoundRecorder::SoundRecorder(bool useDevice, QObject* parent) : QObject(parent), useDevice_(useDevice) {
    connect(&tick_, &QTimer::timeout, this, &SoundRecorder::tick);
}

SoundRecorder::~SoundRecorder() {
    QString ignored;
    stop(ignored);
}

bool SoundRecorder::start(const QString& path, const WavFormat& format, QString& error) {
    QString ignored;
    stop(ignored);
    failed_ = false;
    silentFrames_ = 0;
    offsetMs_ = 0;
    writer_.headerEveryMs = headerEveryMs;
    if (!writer_.open(path, format, error)) return false;
    recording_ = true;

    clock_.start();
    soundStart_ = SoundStart();
    if (useDevice_) {
        const QAudioDevice in = QMediaDevices::defaultAudioInput();
        QAudioFormat fmt;
        fmt.setSampleRate(format.sampleRate);
        fmt.setChannelCount(format.channels);
        fmt.setSampleFormat(format.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
        if (!in.isNull() && in.isFormatSupported(fmt)) {
            source_ = new QAudioSource(in, fmt, this);
            // Small fragments: the input then hands over sound every few hundredths of a
            // second, so the position moves in small steps.
            source_->setBufferSize(fmt.bytesForDuration(40000));
            input_ = source_->start();
            if (!input_ || source_->error() != QAudio::NoError || source_->state() == QAudio::StoppedState) {
                delete source_;  // refused: record silence on the clock instead
                source_ = nullptr;
                input_ = nullptr;
            } else {
                connect(input_, &QIODevice::readyRead, this, &SoundRecorder::drain);
            }
        }
    }
    // On the clock the silence is written every tenth of a second; on a device the
    // tick keeps the header fresh when the input delivers nothing.
    tick_.start(source_ ? headerEveryMs : 100);
    return true;
}

void SoundRecorder::drain() {
    if (!input_) return;
    const QByteArray data = input_->readAll();
    if (data.isEmpty()) return;
    if (!writer_.append(data.constData(), data.size())) noteFailure();
    soundStart_.delivered(clock_.nsecsElapsed(), handedOverNs());
}

qint64 SoundRecorder::handedOverNs() const {
    const WavFormat& f = writer_.format();
    const qint64 frames = writer_.dataSize() / qMax(1, f.bytesPerFrame());
    return f.sampleRate > 0 ? frames * 1000000000 / f.sampleRate : 0;
}

void SoundRecorder::noteFailure() {
    if (failed_) return;
    failed_ = true;
    emit writeError(writer_.path(), writer_.errorString());
}

void SoundRecorder::tick() {
    if (!recording_) return;
    if (source_) {
        drain();
        if (source_->state() == QAudio::StoppedState && source_->error() != QAudio::NoError) {
            // The input went away: go on with silence from the length reached.
            silentFrames_ = 0;
            const qint64 done = writer_.format().msForBytes(writer_.dataSize());
            delete source_;
            source_ = nullptr;
            input_ = nullptr;
            clock_.start();
            offsetMs_ = done;
            tick_.start(100);
            return;
        }
        if (!writer_.updateHeader()) noteFailure();
        return;
    }
    const WavFormat& f = writer_.format();
    const qint64 due = clock_.elapsed() * f.sampleRate / 1000;
    if (!writer_.appendSilence(due - silentFrames_)) noteFailure();
    silentFrames_ = due;
}

qint64 SoundRecorder::positionMs() const {
    if (!recording_) return writer_.format().msForBytes(writer_.dataSize());
    // A microphone takes in sound continuously, but the sound system hands it over in
    // blocks (up to seconds long for some inputs), so the bytes received say little about
    // what is being taken in now. The elapsed time since the first frame was taken in
    // does; the file is brought up to that length when the recording stops.
    if (!source_) return offsetMs_ + clock_.elapsed();
    return soundStart_.positionAt(clock_.nsecsElapsed()) / 1000000;
}

bool SoundRecorder::stop(QString& error) {
    if (!recording_) return true;
    if (source_) {
        drain();
        // Stopping the input deletes its reading device.
        input_->disconnect(this);
        input_ = nullptr;
        source_->stop();
        delete source_;
        source_ = nullptr;
        input_ = nullptr;
        // Sound still in the system's buffers when the input stopped is lost: keep the
        // file as long as the time that was recorded, so every reading stamped during
        // the recording lies within the sound.
        const WavFormat& f = writer_.format();
        const qint64 dueFrames = soundStart_.positionAt(clock_.nsecsElapsed()) * f.sampleRate / 1000000000;
        const qint64 haveFrames = writer_.dataSize() / qMax(1, f.bytesPerFrame());
        if (!failed_ && dueFrames > haveFrames && !writer_.appendSilence(dueFrames - haveFrames))
            failed_ = true;
    } else {
        tick();
    }
    tick_.stop();
    recording_ = false;
    const bool closed = writer_.close();
    if (failed_ || !closed) {
        error = QStringLiteral("The recording could not be written to \"%1\": %2")
                    .arg(writer_.path(), writer_.errorString());
        return false;
    }
    return true;
}

}  // namespace kv
