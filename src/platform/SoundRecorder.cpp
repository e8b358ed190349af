#include "platform/SoundRecorder.h"

#include "platform/PulseInput.h"

namespace kv {

namespace {
constexpr qint64 kNsPerMs = 1000000;
}

SoundRecorder::SoundRecorder(bool useDevice, QObject* parent) : QObject(parent), useDevice_(useDevice) {
    connect(&tick_, &QTimer::timeout, this, &SoundRecorder::tick);
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &SoundRecorder::tryInput);
}

SoundRecorder::~SoundRecorder() {
    QString ignored;
    stop(ignored);
}

bool SoundRecorder::start(const QString& path, const WavFormat& format, QString& error) {
    QString ignored;
    stop(ignored);
    failed_ = false;
    lost_ = false;
    resuming_ = false;
    silentSinceNs_ = 0;
    silentFromNs_ = 0;
    writer_.headerEveryMs = headerEveryMs;
    if (!writer_.open(path, format, error)) return false;
    recording_ = true;

    clock_.start();
    if (useDevice_ && !openSource()) {
        // No input now: silence from the start, and the input is looked for again.
        lost_ = true;
        retry_.start();
        // Said once the control has reported the recording started.
        QMetaObject::invokeMethod(this, [this] {
            if (inputLost()) emit inputChanged(true, QStringLiteral("no sound input could be opened"));
        }, Qt::QueuedConnection);
    }
    // On the clock the silence is written every tenth of a second; on a device the
    // tick keeps the header fresh and notices an input that went quiet.
    tick_.start(source_ ? headerEveryMs : 100);
    return true;
}

bool SoundRecorder::openSource() {
    source_ = new PulseInput(this);
    // The input cannot take in sound before it is started.
    inputSinceNs_ = clock_.nsecsElapsed();
    // Small blocks: the input then hands over sound every few hundredths of a second,
    // so the position moves in small steps.
    if (!source_->start(writer_.format(), 40)) {
        closeSource();  // no server
        return false;
    }
    inputBaseBytes_ = writer_.dataSize();
    lastDeliveryNs_ = inputSinceNs_;
    soundStart_ = SoundStart();
    connect(source_, &PulseInput::readyRead, this, &SoundRecorder::drain);
    connect(source_, &PulseInput::failed, this, &SoundRecorder::loseInput);
    return true;
}

void SoundRecorder::closeSource() {
    if (!source_) return;
    source_->disconnect(this);
    source_->stop();
    // It may be reporting its own failure right now: deleted once that has returned.
    source_->deleteLater();
    source_ = nullptr;
}

void SoundRecorder::loseInput(const QString& reason) {
    const qint64 now = clock_.nsecsElapsed();
    const qint64 pos = positionAtNs(now);
    closeSource();
    resuming_ = false;
    silentSinceNs_ = now;
    silentFromNs_ = pos;
    silenceTo(pos);
    tick_.start(100);
    retry_.start();
    if (!lost_) {
        lost_ = true;
        emit inputChanged(true, reason);
    }
}

void SoundRecorder::tryInput() {
    if (!recording_ || source_) {
        retry_.stop();
        return;
    }
    // Everything up to now is silence; the new input's sound follows it.
    const qint64 before = clock_.nsecsElapsed();
    silenceTo(positionAtNs(before));
    if (!openSource()) return;
    retry_.stop();
    resuming_ = true;
    resumeAtNs_ = positionAtNs(inputSinceNs_);
    tick_.start(headerEveryMs);
}

void SoundRecorder::drain() {
    if (!source_) return;
    const QByteArray data = source_->readAll();
    if (data.isEmpty()) return;
    const qint64 now = clock_.nsecsElapsed();
    const bool first = resuming_;
    qint64 startNs = 0;
    if (first) {
        // The first sound after a silence began `data`'s length ago at the latest (but
        // not before the input was started): the silence reaches that moment and the
        // input's sound follows it. Its start on the clock is placed so the position
        // goes on without a step; later deliveries refine it as at a recording's start.
        const qint64 silentNow = positionAtNs(now);
        silenceTo(qMax(resumeAtNs_, silentNow - bytesToNs(data.size())));
        inputBaseBytes_ = writer_.dataSize();
        startNs = (now - inputSinceNs_) - (silentNow - bytesToNs(inputBaseBytes_));
        resuming_ = false;
    }
    if (!writer_.append(data.constData(), data.size())) noteFailure();
    lastDeliveryNs_ = now;
    const qint64 handed = bytesToNs(writer_.dataSize() - inputBaseBytes_);
    if (first) {
        soundStart_.placed(now - inputSinceNs_, handed, startNs);
        if (lost_) {
            lost_ = false;
            emit inputChanged(false, QStringLiteral("the sound input is back"));
        }
    } else {
        soundStart_.delivered(now - inputSinceNs_, handed);
    }
}

qint64 SoundRecorder::bytesToNs(qint64 bytes) const {
    const WavFormat& f = writer_.format();
    const qint64 frames = bytes / qMax(1, f.bytesPerFrame());
    return f.sampleRate > 0 ? frames * 1000000000 / f.sampleRate : 0;
}

void SoundRecorder::silenceTo(qint64 posNs) {
    if (failed_) return;
    const WavFormat& f = writer_.format();
    const qint64 due = posNs * f.sampleRate / 1000000000;
    const qint64 have = writer_.dataSize() / qMax(1, f.bytesPerFrame());
    if (due > have && !writer_.appendSilence(due - have)) noteFailure();
}

void SoundRecorder::noteFailure() {
    if (failed_) return;
    failed_ = true;
    emit writeError(writer_.path(), writer_.errorString());
}

void SoundRecorder::tick() {
    if (!recording_) return;
    const qint64 now = clock_.nsecsElapsed();
    if (source_) {
        drain();
        if (!source_) return;
        if (source_->hasFailed()) return;  // said by its failed() on its way
        if (now - lastDeliveryNs_ > kInputQuietMs * kNsPerMs) {
            loseInput(QStringLiteral("the sound input delivers nothing"));
            return;
        }
        // Waiting for a new input's first sound: the silence runs up to its start.
        if (resuming_) silenceTo(resumeAtNs_);
        if (!writer_.updateHeader()) noteFailure();
        return;
    }
    silenceTo(positionAtNs(now));
}

qint64 SoundRecorder::positionAtNs(qint64 nowNs) const {
    // A microphone takes in sound continuously, but the sound system hands it over in
    // blocks (up to seconds long for some inputs), so the bytes received say little about
    // what is being taken in now. The elapsed time since the first frame was taken in
    // does; the file is brought up to that length when the recording stops.
    if (source_ && !resuming_)
        return bytesToNs(inputBaseBytes_) + soundStart_.positionAt(nowNs - inputSinceNs_);
    return silentFromNs_ + (nowNs - silentSinceNs_);
}

qint64 SoundRecorder::positionMs() const {
    if (!recording_) return writer_.format().msForBytes(writer_.dataSize());
    return positionAtNs(clock_.nsecsElapsed()) / kNsPerMs;
}

bool SoundRecorder::stop(QString& error) {
    if (!recording_) return true;
    drain();
    // Sound still in the system's buffers when the input stopped is lost: keep the file
    // as long as the time that was recorded, so every reading stamped during the
    // recording lies within the sound.
    const qint64 end = positionAtNs(clock_.nsecsElapsed());
    closeSource();
    resuming_ = false;
    silenceTo(end);
    tick_.stop();
    retry_.stop();
    recording_ = false;
    if (lost_) {
        lost_ = false;
        emit inputChanged(false, QString());
    }
    const bool closed = writer_.close();
    if (failed_ || !closed) {
        error = QStringLiteral("The recording could not be written to \"%1\": %2")
                    .arg(writer_.path(), writer_.errorString());
        return false;
    }
    return true;
}

}  // namespace kv
