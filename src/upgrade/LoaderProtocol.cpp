#include "upgrade/LoaderProtocol.h"

#include <QIODevice>

#include "platform/Clock.h"
#include "platform/CommControl.h"

namespace kv {

QByteArray QuietCommand()
{
    return QByteArrayLiteral("H\r");
}

QByteArray LoaderEntryBytes()
{
    return QByteArray("\xC2\xD4\x3A", 3);
}

QString ClassifyAnswer(const QByteArray& answer)
{
    if (answer.contains("PASS"))
        return QStringLiteral("PASS");
    if (answer.contains("FAIL"))
        return QStringLiteral("FAIL");
    return QString::fromLatin1(answer);
}

QByteArray ReadAnswer(CommControl& comm, Clock& clock, double limitSeconds)
{
    QByteArray text;
    const double deadline = clock.monotonic() + limitSeconds;
    while (true) {
        if (comm.inBufferCount() > 0) {
            const QByteArray got = comm.input();
            text += got;
            // The port reads one character at a time; should it hand over more, the
            // answer still ends at its carriage return.
            if (got.contains('\r'))
                return text;
        }
        if (clock.monotonic() >= deadline)
            return text;
        if (comm.inBufferCount() == 0 && !comm.waitForInput(clock, deadline))
            return text;
    }
}

QString Acknowlege(CommControl& comm, Clock& clock)
{
    return ClassifyAnswer(ReadAnswer(comm, clock));
}

void DrainInput(CommControl& comm, Clock& clock, double seconds)
{
    const double deadline = clock.monotonic() + seconds;
    while (clock.monotonic() < deadline) {
        while (comm.inBufferCount() > 0)
            comm.input();
        if (!comm.waitForInput(clock, deadline))
            break;
    }
    while (comm.inBufferCount() > 0)
        comm.input();
}

FirmwareLineReader::FirmwareLineReader(QIODevice& device, int chunkSize)
    : device_(device), chunkSize_(chunkSize > 0 ? chunkSize : 1)
{
}

bool FirmwareLineReader::fill()
{
    if (atEnd_ || failed_)
        return false;
    if (pos_ > 0) {
        buf_.remove(0, pos_);
        pos_ = 0;
    }
    const int had = buf_.size();
    buf_.resize(had + chunkSize_);
    const qint64 got = device_.read(buf_.data() + had, chunkSize_);
    buf_.resize(had + static_cast<int>(got > 0 ? got : 0));
    if (got < 0)
        failed_ = true;  // the file could not be read: what follows is lost
    if (got <= 0) {
        atEnd_ = true;
        return false;
    }
    return true;
}

bool FirmwareLineReader::next(QByteArray& line)
{
    line.clear();
    if (failed_)
        return false;
    if (skipLf_) {
        if (pos_ >= buf_.size())
            fill();
        if (pos_ < buf_.size() && buf_[pos_] == '\n')
            ++pos_;
        skipLf_ = false;
    }
    int scanFrom = pos_;
    while (true) {
        for (int i = scanFrom; i < buf_.size(); ++i) {
            const char c = buf_[i];
            if (c == '\r' || c == '\n') {
                line = buf_.mid(pos_, i - pos_);
                pos_ = i + 1;
                skipLf_ = (c == '\r');
                return true;
            }
        }
        const int scanned = buf_.size() - pos_;
        if (!fill())
            break;
        scanFrom = pos_ + scanned;
    }
    if (failed_)
        return false;
    if (pos_ < buf_.size()) {
        line = buf_.mid(pos_);
        pos_ = buf_.size();
        return true;
    }
    return false;
}

}  // namespace kv
