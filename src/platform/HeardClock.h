#pragma once
// What the listener hears of one playback stream, between the sound server's answers.
//
// The server is asked seldom (a few times a second, and at once when it says the
// stream's timing changed). Each answer says how much of the stream had been heard at a
// moment on the monotonic clock. While the stream plays the heard time runs with that
// clock, so the answers are fitted with a line of slope one: its offset is the median of
// the last few answers' offsets, which a single late or odd answer does not move.
//
// The position handed out follows that line smoothly: it never falls, it runs at most
// kSlew faster than the wall clock to make up for an answer that puts it behind (so a
// correction, a start or a seek never makes it jump ahead of the wall clock), and it
// stands still while an answer puts it ahead.
//
// Not thread-safe: its owner serialises the answers and the questions.

#include <QtGlobal>
#include <array>
#include <limits>

namespace kv {

// Nanoseconds on the monotonic clock (the clock QElapsedTimer and the sound server use).
qint64 MonotonicNs();

class HeardClock {
public:
    // How much faster than the wall clock the position may run to catch up.
    static constexpr double kSlew = 0.1;
    // Answers this far off the line start a new line once two in a row agree.
    static constexpr qint64 kNewCourseUs = 4000;

    // A new stream: nothing heard yet, no answer.
    void reset();
    // An answer: at `atNs` (monotonic) `heardUs` of the stream had been heard; `running`
    // false while the sound stands (not started, held, or run dry).
    void addAnswer(qint64 atNs, qint64 heardUs, bool running);
    // No more than `us` can be heard (what was handed to the server so far).
    void setLimitUs(qint64 us) { limitUs_ = us; }

    bool hasAnswer() const { return answers_ > 0; }
    qint64 lastAnswerNs() const { return lastAtNs_; }
    // The fitted heard time at `nowNs`, without smoothing (0 before any answer).
    qint64 fittedUs(qint64 nowNs) const;
    // The smooth position at `nowNs` (µs from the stream's first byte). Calls must come
    // with `nowNs` that never falls.
    qint64 positionUs(qint64 nowNs);

private:
    static constexpr int kWindow = 5;
    std::array<qint64, kWindow> offsets_{};  // heard µs less the answer's moment in µs
    int count_ = 0;                          // offsets on the current line
    int next_ = 0;
    int answers_ = 0;
    bool running_ = false;
    qint64 standUs_ = 0;        // the heard time while the sound stands
    qint64 lastAtNs_ = 0;
    qint64 oddOffset_ = 0;      // an answer off the line, waiting for a second to agree
    bool haveOdd_ = false;
    qint64 limitUs_ = std::numeric_limits<qint64>::max();
    qint64 posUs_ = 0;
    qint64 posAtNs_ = 0;
    bool posValid_ = false;

    qint64 lineOffset() const;
    void startLine(qint64 offset);
};

}  // namespace kv
