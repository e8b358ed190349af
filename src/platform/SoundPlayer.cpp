#include "platform/SoundPlayer.h"

#include <QFileInfo>

#include "platform/HeardClock.h"
#include "platform/PulseOutput.h"

namespace kv {

SoundPlayer::SoundPlayer(bool useDevice, QObject* parent) : QObject(parent), useDevice_(useDevice) {
    endTimer_.setSingleShot(true);
    endTimer_.setTimerType(Qt::PreciseTimer);
    connect(&endTimer_, &QTimer::timeout, this, &SoundPlayer::checkEnd);
}

SoundPlayer::~SoundPlayer() { stop(); }

bool SoundPlayer::start(const QString& path, const WavInfo& info, qint64 startMs, QString& error) {
    stop();
    info_ = info;
    const qint64 length = info.lengthMs();
    startMs = qBound<qint64>(0, startMs, length);
    if (!QFileInfo(path).isReadable()) {
        error = QStringLiteral("The sound file \"%1\" cannot be opened.").arg(path);
        return false;
    }
    startMs_ = lastMs_ = startMs;
    playing_ = true;
    playedFor_.start();

    if (useDevice_) {
        output_ = std::make_unique<PulseOutput>();
        const qint64 begin = info.dataOffset + info.format.bytesForMs(startMs);
        QString why;
        if (!output_->start(path, begin, info.dataOffset + info.dataSize, info.format, why))
            output_.reset();  // no server, or it refused: the timeline runs on the clock
    }
    if (!output_) startClock(startMs);
    scheduleEndCheck();
    return true;
}

void SoundPlayer::startClock(qint64 fromMs) {
    startMs_ = fromMs;
    clock_.start();
}

void SoundPlayer::leaveDevice() {
    if (output_) output_->stop();
    output_.reset();
}

void SoundPlayer::stop() {
    if (playing_) lastMs_ = qMax(lastMs_, rawPositionMs());
    playing_ = false;
    endTimer_.stop();
    leaveDevice();
}

bool SoundPlayer::onDevice() const {
    return output_ && !output_->failed();
}

bool SoundPlayer::onServerClock() const {
    return playing_ && output_ && !output_->failed() && output_->onServerClock(MonotonicNs());
}

qint64 SoundPlayer::rawPositionMs() {
    qint64 ms;
    if (output_ && output_->failed()) {
        // The server went away mid-sound: carry on silently from where it was.
        const qint64 at = qMax(lastMs_, startMs_ + output_->heardUs(MonotonicNs()) / 1000);
        leaveDevice();
        startClock(at);
    }
    if (output_)
        ms = startMs_ + output_->heardUs(MonotonicNs()) / 1000;
    else
        ms = startMs_ + clock_.elapsed();
    return qMin(ms, info_.lengthMs());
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
    // An output that has had every byte but whose heard time stops short of the end:
    // the sound has ended once the time it needs has passed, with a margin for the
    // output's latency.
    const bool drained = output_ && output_->allFed() && playedFor_.isValid()
                         && playedFor_.elapsed() > info_.lengthMs() - startMs_ + kEndGraceMs;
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

}  // namespace kv
