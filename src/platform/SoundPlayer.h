#pragma once
// Plays the samples of a WAV file from a start position to the end, either on the
// sound server's default output (PulseOutput, fed by the server's own thread) or, when
// there is none or it fails, silently on the monotonic clock so the file's timeline
// still runs in real time.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>

#include "platform/WavFile.h"

namespace kv {

class PulseOutput;

class SoundPlayer : public QObject {
    Q_OBJECT
public:
    // `useDevice` false: never touch the sound system, always run on the clock.
    explicit SoundPlayer(bool useDevice, QObject* parent = nullptr);
    ~SoundPlayer() override;

    // Starts playing the samples described by `info` in `path` from `startMs`.
    bool start(const QString& path, const WavInfo& info, qint64 startMs, QString& error);
    // Stops at once; positionMs() keeps the position reached.
    void stop();

    bool isPlaying() const { return playing_; }
    // True while a sound device produces the sound (false: silent clock).
    bool onDevice() const;
    // True while a recent answer of the sound server places the sound that plays.
    bool onServerClock() const;
    // What the listener hears now, in ms from the file's start. Never goes backwards
    // during one playback, and never moves on faster than the wall clock but to make up
    // slowly for a correction. Reaching the end stops the player and emits finished().
    qint64 positionMs();

signals:
    // The last sample has been heard; the player has stopped at the end.
    void finished();

private:
    qint64 rawPositionMs();
    void checkEnd();
    void startClock(qint64 fromMs);
    void scheduleEndCheck();
    void leaveDevice();

    bool useDevice_;
    bool playing_ = false;
    WavInfo info_;
    std::unique_ptr<PulseOutput> output_;
    QElapsedTimer clock_;
    qint64 startMs_ = 0;
    qint64 lastMs_ = 0;
    QTimer endTimer_;
    QElapsedTimer playedFor_;  // wall time since the sound started
    static constexpr qint64 kEndGraceMs = 500;  // output latency allowed past the sound's end
};

}  // namespace kv
