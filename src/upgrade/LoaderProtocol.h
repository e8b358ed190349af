#pragma once
// The firmware loader's side of the serial link: the bytes that enter the loader, how
// one answer line is collected and judged, the timed waits for the loader (LoaderLink)
// and how a firmware file is cut into the lines that go to the loader one at a time.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "platform/CommControl.h"

class QIODevice;

namespace kv {

class Clock;

// "H" + CR: silences the instrument before the loader is entered.
QByteArray QuietCommand();
// 0xC2 0xD4 0x3A, written in one piece: enters the loader.
QByteArray LoaderEntryBytes();
// The Intel HEX end-of-file record that must close a complete firmware file.
constexpr const char* EndRecord = ":00000001FF";
// Seconds the loader is given for one answer.
constexpr double AnswerLimitSeconds = 10.0;
// Seconds of input discarded after the quiet command.
constexpr double QuietDrainSeconds = 0.2;

// "PASS" when the answer holds PASS anywhere (upper case); otherwise "FAIL" when it
// holds FAIL; otherwise the answer itself (possibly empty).
QString ClassifyAnswer(const QByteArray& answer);

// One answer as it comes in: every character read is kept, and the answer is whole
// once a read brings a carriage return; what follows stays waiting on the port for the
// next answer.
class LoaderAnswer {
public:
    void clear();
    // Reads what waits, one read of the port at a time, until a read brings a carriage
    // return. True once the answer is whole.
    bool collect(CommControl& comm);
    bool whole() const { return whole_; }
    const QByteArray& text() const { return text_; }

private:
    QByteArray text_;
    bool whole_ = false;
};

// Reads and throws away every character waiting on the port.
void DiscardInput(CommControl& comm);

// The loader's two waits, each a timed step that returns at once and reports when it
// ends: drain() throws away what arrives for a while (after the quiet command);
// acknowledge() collects one answer until its carriage return or the answer's time
// limit (Acknowlege). Time is measured on the Clock's monotonic time, so midnight does
// not stretch or cut a wait. Arrivals are learnt from the port's arrival callback while
// the link holds the port (hold()); the end of a wait is reported from the event loop,
// never from inside the port's notification. One wait at a time; a new one replaces
// a running one.
class LoaderLink : public QObject {
    Q_OBJECT
public:
    LoaderLink(CommControl& comm, Clock& clock, QObject* parent = nullptr);
    ~LoaderLink() override;

    // While held, the port's arrivals come here and the measurement stream leaves the
    // characters alone. release() also ends a running wait without reporting it.
    void hold();
    void release();
    bool held() const { return hold_.has_value(); }

    // Throws away what waits and what arrives for `seconds`, then calls `done`.
    void drain(double seconds, std::function<void()> done);
    // Collects one answer (what already waits first) and calls `done` with its verdict
    // (ClassifyAnswer) once a carriage return came or `limitSeconds` passed.
    void acknowledge(std::function<void(const QString& reply)> done, double limitSeconds = AnswerLimitSeconds);
    // Ends a running wait without reporting it.
    void cancel();
    bool waiting() const { return mode_ != Mode::Idle; }
    // The characters of the last answer, as they came.
    const QByteArray& answer() const { return answer_.text(); }

    // Ends the running wait when its time is up on the clock. The wake-up timer calls
    // it; a test whose clock is moved by hand calls it after each move.
    void checkTime();

private:
    enum class Mode { Idle, Draining, Answering };
    void arrived();
    void begin(Mode mode, double seconds);
    void finish();
    void armWake();

    CommControl& comm_;
    Clock& clock_;
    std::optional<CommControl::RawHold> hold_;
    QTimer wake_;
    Mode mode_ = Mode::Idle;
    double deadline_ = 0;
    quint64 waitNumber_ = 0;  // tells a reported end from a wait that was replaced
    LoaderAnswer answer_;
    std::function<void()> drained_;
    std::function<void(const QString&)> answered_;
};

// Cuts a firmware file into lines. A line ends at CR, LF or CR LF; the line end is not
// part of the line; a final line without a line end still counts; a file that ends with
// a line end has no empty line after it. The bytes of a line are passed on unchanged.
class FirmwareLineReader {
public:
    explicit FirmwareLineReader(QIODevice& device, int chunkSize = 4096);

    // The next line; false at the end of the file or after a read error.
    bool next(QByteArray& line);
    // A read of the file failed; lines after the failure are not delivered.
    bool failed() const { return failed_; }

private:
    bool fill();  // reads one more chunk; false at end or on error

    QIODevice& device_;
    int chunkSize_;
    QByteArray buf_;
    int pos_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
    bool skipLf_ = false;  // the last line ended with CR; a following LF belongs to it
};

}  // namespace kv
