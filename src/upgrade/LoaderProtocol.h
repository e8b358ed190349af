#pragma once
// The firmware loader's side of the serial link: the bytes that enter the loader, the
// wait for one answer line, how an answer is judged, and how a firmware file is cut
// into the lines that go to the loader one at a time.

#include <QByteArray>
#include <QString>

class QIODevice;

namespace kv {

class Clock;
class CommControl;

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

// Collects one answer: every character that arrives until one is a carriage return or
// AnswerLimitSeconds of elapsed time have passed. Blocks on the port, never spins.
QByteArray ReadAnswer(CommControl& comm, Clock& clock, double limitSeconds = AnswerLimitSeconds);

// ReadAnswer then ClassifyAnswer: "PASS", "FAIL" or the text that came.
QString Acknowlege(CommControl& comm, Clock& clock);

// Reads and discards whatever arrives for `seconds`, blocking on the port meanwhile.
void DrainInput(CommControl& comm, Clock& clock, double seconds);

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
