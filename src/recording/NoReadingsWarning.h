#pragma once
// The warning a recording shows when the instrument's readings stop (unplugged, silent
// line): once a recording has received no reading for more than kLimit seconds, a red
// "No readings" label shows in the window while the sound goes on recording; it goes as
// soon as readings come back or the recording ends. The silence counts from the later
// of the last reading's arrival and the start of the recording.

#include <QObject>
#include <QTimer>
#include <functional>

#include "state/SessionState.h"

class QLabel;

namespace kv {

class Clock;

// Whether the warning is due: a recording runs and has had no reading for more than
// `limit` seconds.
bool NoReadingsDue(bool recording, double now, double recordingSince, double lastReadingAt, double limit);

class NoReadingsWarning : public QObject {
    Q_OBJECT
public:
    static constexpr double kLimit = 2.0;

    // `lastReadingAt` gives the monotonic arrival time of the last reading; `place`
    // puts the label where it shows (called before each showing).
    NoReadingsWarning(SessionState& state, Clock& clock, std::function<double()> lastReadingAt, QLabel* label,
                      std::function<void()> place = {}, QObject* parent = nullptr);

    // Shows or hides the label as the state is now (a timer calls it four times a
    // second, and every arriving reading while it shows).
    void Update();
    bool shown() const { return shown_; }

private:
    const SessionState& s_;
    RecordValues& own_;  // the part of the state this class writes
    Clock& clock_;
    std::function<double()> lastReadingAt_;
    QLabel* label_;
    std::function<void()> place_;
    QTimer poll_;
    bool wasRecording_ = false;
    double recordingSince_ = 0;
    bool shown_ = false;
};

}  // namespace kv
