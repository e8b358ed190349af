#pragma once
// Plays the samples of a WAV file from a start position to the end, either on the
// default sound output (QAudioSink) or, when there is none or it fails, silently on
// the monotonic clock so the file's timeline still runs in real time.

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/WavFile.h"

class QAudioSink;

namespace kv {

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
    bool onDevice() const { return sink_ != nullptr; }
    // True while the position comes from the sound server's own clock (a recent answer
    // about the stream that plays); false: the output's own figures or the clock.
    bool onServerClock() const;
    // What the listener hears now, in ms from the file's start. Never goes backwards
    // during one playback. Reaching the end stops the player and emits finished().
    qint64 positionMs();

signals:
    // The last sample has been heard; the player has stopped at the end.
    void finished();

private:
    qint64 rawPositionMs() const;
    void checkEnd();
    void startClock(qint64 fromMs);
    void scheduleEndCheck();
    void onSinkState();
    void stopServerClock();

    bool useDevice_;
    bool playing_ = false;
    WavInfo info_;
    QFile file_;
    std::unique_ptr<class PcmRangeDevice> pcm_;
    QAudioSink* sink_ = nullptr;
    class PulseClock* pulse_ = nullptr;  // the sound server's clock, while it follows the sound
    int pulseTicket_ = 0;
    QElapsedTimer clock_;
    qint64 startMs_ = 0;
    qint64 lastMs_ = 0;
    QTimer endTimer_;
    mutable QElapsedTimer anchorClock_;  // since the device's figure last changed
    mutable qint64 anchorMs_ = 0;        // that figure (ms)
    QElapsedTimer idleSince_;  // since the device went idle with every byte fed
    qint64 idleLeftMs_ = 0;    // sound left to hear at that moment
    QElapsedTimer playedFor_;  // wall time since the sound started
    static constexpr qint64 kEndGraceMs = 500;  // output latency allowed past the sound's end
};

}  // namespace kv
