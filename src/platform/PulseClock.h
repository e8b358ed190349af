#pragma once
// What the listener hears, on a PulseAudio server's own clock (PipeWire's PulseAudio
// interface answers the same). One connection of the program's own, on libpulse's
// threaded main loop, asks the server every 10 ms while a sound plays how long the
// newest playback stream of this process still has to wait before it is heard: the
// stream's buffer and the sink's latency, reported together at one moment. The bytes
// handed to the stream until then, less that wait, have been heard at that moment;
// between answers the position runs on with the monotonic clock.
//
// The main thread never waits for the server: it counts the bytes it hands on in
// atomics and reads the last answer, published under a lock held for a copy. Without a
// server (none running, refused, or lost) there is simply no answer, and the caller uses
// the sound output's own figures. The connection never starts a server, and tries
// again once a second while a sound plays and the server is away.

#include <QtGlobal>

namespace kv {

// Nanoseconds on the monotonic clock (the clock QElapsedTimer and the server use).
qint64 MonotonicNs();

class PulseClock {
public:
    // The program's one connection, made on first use and kept until the program ends.
    static PulseClock& instance();
    // False when KV_PULSE_CLOCK=0 is set: the sound output's own figures are used.
    static bool enabledByEnvironment();

    // A new playback stream starts, fed from its first byte on; answers about earlier
    // streams are no longer taken. `bytesPerSecond` is the stream's rate. Returns the
    // ticket the other calls name the stream by.
    int follow(qint64 bytesPerSecond);
    // The stream is gone: the server is not asked about it any more.
    void stopFollowing(int ticket);
    // The main thread hands `bytes` more to the stream followed.
    void noteFed(int ticket, qint64 bytes);

    // The time heard now (µs from the stream's first byte) when a recent answer about
    // the stream is there; false otherwise.
    bool heardUs(int ticket, qint64 nowNs, qint64& us) const;

    // Whether the connection to the server is up.
    bool connected() const;

    struct Answer;
    struct Shared;

private:
    PulseClock();
    Shared* d_;  // kept until the program ends: the server's thread may still use it
};

}  // namespace kv
