#include "platform/SoundPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QMediaDevices>

#include "platform/PulseClock.h"

namespace kv {

namespace {
// How far the position may run ahead of the device's last reported figure.
constexpr qint64 kMaxInterpolationMs = 40;
}

// Hands the sound device the bytes of one range of a file, and counts them.
class PcmRangeDevice : public QIODevice {
public:
    PcmRangeDevice(QFile& file, qint64 begin, qint64 end) : file_(file), pos_(begin), end_(end) {}
    // Told of every byte handed on (the server's clock counts them).
    std::function<void(qint64)> onFed;
    qint64 fed() const { return fed_; }
    bool allFed() const { return pos_ >= end_; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return (end_ - pos_) + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return pos_ >= end_; }

protected:
    qint64 readData(char* data, qint64 maxlen) override {
        const qint64 n = qMin(maxlen, end_ - pos_);
        if (n <= 0) return 0;
        if (!file_.seek(pos_)) return -1;
        const qint64 got = file_.read(data, n);
        if (got <= 0) {
            pos_ = end_;  // the file shrank under us: end the sound here
            return got < 0 ? -1 : 0;
        }
        pos_ += got;
        fed_ += got;
        if (onFed)
            onFed(got);
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile& file_;
    qint64 pos_;
    qint64 end_;
    qint64 fed_ = 0;
};

SoundPlayer::SoundPlayer(bool useDevice, QObject* parent) : QObject(parent), useDevice_(useDevice) {
    endTimer_.setSingleShot(true);
    endTimer_.setTimerType(Qt::PreciseTimer);
    connect(&endTimer_, &QTimer::timeout, this, &SoundPlayer::checkEnd);
}

SoundPlayer::~SoundPlayer() { stop(); }

namespace {

// Sound outputs that were stopped wait here, owned by none of the program's objects,
// until the event loop deletes them a while later: by then the sound server has
// answered their stop. The player never waits for them, in its destructor or
// elsewhere. One still waiting when the program ends is left as it is (the parking
// place is never freed, so it is not counted as lost).
QObject* ParkingPlace()
{
    static QObject* place = new QObject;
    return place;
}

constexpr int kParkedMs = 1000;

void ParkStoppedOutput(QAudioSink* sink)
{
    sink->setParent(ParkingPlace());
    QTimer::singleShot(kParkedMs, sink, &QObject::deleteLater);
}

}  // namespace

bool SoundPlayer::start(const QString& path, const WavInfo& info, qint64 startMs, QString& error) {
    stop();
    info_ = info;
    const qint64 length = info.lengthMs();
    startMs = qBound<qint64>(0, startMs, length);
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The sound file \"%1\" cannot be opened: %2").arg(path, file_.errorString());
        return false;
    }
    startMs_ = lastMs_ = startMs;
    playing_ = true;
    playedFor_.start();
    idleSince_.invalidate();
    anchorClock_.invalidate();

    if (useDevice_) {
        const QAudioDevice out = QMediaDevices::defaultAudioOutput();
        QAudioFormat fmt;
        fmt.setSampleRate(info.format.sampleRate);
        fmt.setChannelCount(info.format.channels);
        fmt.setSampleFormat(info.format.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
        if (!out.isNull() && out.isFormatSupported(fmt)) {
            const qint64 begin = info.dataOffset + info.format.bytesForMs(startMs);
            pcm_ = std::make_unique<PcmRangeDevice>(file_, begin, info.dataOffset + info.dataSize);
            // The server's own clock follows the stream from its first byte on. It must
            // count the bytes the output takes, not a read-ahead: the device is then read
            // unbuffered.
            const bool serverClock = PulseClock::enabledByEnvironment();
            pcm_->open(serverClock ? QIODevice::ReadOnly | QIODevice::Unbuffered : QIODevice::ReadOnly);
            if (serverClock) {
                pulse_ = &PulseClock::instance();
                pulseTicket_ = pulse_->follow(qint64(info.format.sampleRate) * info.format.channels
                                              * (info.format.bitsPerSample / 8));
                PulseClock* clock = pulse_;
                const int ticket = pulseTicket_;
                pcm_->onFed = [clock, ticket](qint64 n) { clock->noteFed(ticket, n); };
            }
            // Without a parent: Qt makes the output's own platform object a child of the
            // parent given here, not of the output, and the output deletes that object
            // when it goes. An output kept beyond its player (parked, below) must own it.
            sink_ = new QAudioSink(out, fmt);
            connect(sink_, &QAudioSink::stateChanged, this, &SoundPlayer::onSinkState);
            sink_->start(pcm_.get());
            if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
                // The device refused: run the timeline on the clock instead.
                sink_->disconnect(this);
                ParkStoppedOutput(sink_);
                sink_ = nullptr;
                pcm_.reset();
                stopServerClock();
            }
        }
    }
    if (!sink_) startClock(startMs);
    scheduleEndCheck();
    return true;
}

void SoundPlayer::startClock(qint64 fromMs) {
    startMs_ = fromMs;
    clock_.start();
}

void SoundPlayer::stop() {
    if (playing_) lastMs_ = qMax(lastMs_, rawPositionMs());
    playing_ = false;
    endTimer_.stop();
    if (sink_) {
        QAudioSink* sink = sink_;
        sink_ = nullptr;
        sink->disconnect(this);
        sink->stop();
        ParkStoppedOutput(sink);
    }
    pcm_.reset();
    stopServerClock();
    file_.close();
}

bool SoundPlayer::onServerClock() const {
    qint64 us = 0;
    return playing_ && sink_ && pulse_ && pulse_->heardUs(pulseTicket_, MonotonicNs(), us);
}

void SoundPlayer::stopServerClock() {
    if (pulse_) pulse_->stopFollowing(pulseTicket_);
    pulse_ = nullptr;
}

qint64 SoundPlayer::rawPositionMs() const {
    const qint64 length = info_.lengthMs();
    qint64 ms;
    qint64 serverUs = 0;
    if (sink_ && pcm_ && pulse_ && pulse_->heardUs(pulseTicket_, MonotonicNs(), serverUs)) {
        // The sound server's own answer: the bytes handed on less what still waits in
        // its buffer and its sink, at the moment it answered, run on since then.
        ms = startMs_ + serverUs / 1000;
    } else if (sink_ && pcm_) {
        // The listener cannot have heard bytes still waiting in the device's buffer,
        // nor more than the device reports as processed (which on a sound server
        // also counts the output's own latency): the smaller of the two is heard.
        const qint64 buffered = qMax<qint64>(0, sink_->bufferSize() - sink_->bytesFree());
        const qint64 heard = qMax<qint64>(0, pcm_->fed() - buffered);
        const qint64 processedMs = sink_->processedUSecs() / 1000;
        const qint64 delivered = startMs_ + info_.format.msForBytes(heard);
        const qint64 device = qMin(delivered, startMs_ + processedMs);
        // The device's figures move in steps of its transfers; between steps the
        // position runs on with the monotonic clock, by less than one step at most.
        if (device != anchorMs_ || !anchorClock_.isValid()) {
            anchorMs_ = device;
            anchorClock_.start();
        }
        ms = qMin(delivered, device + qMin<qint64>(anchorClock_.elapsed(), kMaxInterpolationMs));
    } else {
        ms = startMs_ + clock_.elapsed();
    }
    return qMin(ms, length);
}

qint64 SoundPlayer::positionMs() {
    if (playing_) {
        lastMs_ = qMax(lastMs_, rawPositionMs());
        if (lastMs_ >= info_.lengthMs()) checkEnd();
    }
    return lastMs_;
}

void SoundPlayer::checkEnd() {
    if (!playing_) return;
    lastMs_ = qMax(lastMs_, rawPositionMs());
    // A device that has had every byte and stays idle well past the time the rest
    // needs has played everything, even if its clock stopped a little short.
    bool drained = false;
    if (sink_ && pcm_ && pcm_->allFed() && sink_->state() == QAudio::IdleState) {
        if (!idleSince_.isValid()) {
            idleSince_.start();
            idleLeftMs_ = info_.lengthMs() - lastMs_;
        }
        drained = idleSince_.elapsed() > idleLeftMs_ + 300;
    }
    // A device that has had every byte but neither goes idle nor reports the last of them
    // as played (seen on a sound server): the sound has ended once the time it needs
    // has passed, with a margin for the output's latency.
    if (sink_ && pcm_ && pcm_->allFed() && playedFor_.isValid()
            && playedFor_.elapsed() > info_.lengthMs() - startMs_ + kEndGraceMs)
        drained = true;
    if (lastMs_ < info_.lengthMs() && !drained) {
        scheduleEndCheck();
        return;
    }
    stop();
    lastMs_ = info_.lengthMs();
    emit finished();
}

void SoundPlayer::scheduleEndCheck() {
    // Wake up when the end is due (at least every second, to follow a slow device).
    const qint64 left = info_.lengthMs() - lastMs_;
    endTimer_.start(int(qBound<qint64>(qint64(10), left, qint64(1000))));
}

void SoundPlayer::onSinkState() {
    if (!sink_ || !playing_) return;
    if (sink_->state() == QAudio::IdleState && pcm_ && pcm_->allFed()) {
        checkEnd();
    } else if (sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError) {
        // The device went away mid-sound: carry on silently from where it was.
        const qint64 at = qMax(lastMs_, rawPositionMs());
        sink_->disconnect(this);
        ParkStoppedOutput(sink_);
        sink_ = nullptr;
        pcm_.reset();
        stopServerClock();
        startClock(at);
        scheduleEndCheck();
    }
}

}  // namespace kv
