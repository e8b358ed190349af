/*
 * Holds the loader's fixed bytes, the verdict on an answer, LoaderLink's timed waits and the
 * firmware line reader. Each wait starts in begin(), which sets the mode, a fresh wait number and
 * a deadline on the monotonic clock, then ends either at once or through arrived() (port arrivals,
 * only while hold() is in force) or checkTime() (the single-shot timer). Both paths end in
 * finish(), which queues the callback tagged with the wait number, so a wait replaced or cancelled
 * before the queued call reports nothing. FirmwareLineReader reads the device in chunks and cuts
 * lines at CR or LF.
 */
#include "upgrade/LoaderProtocol.h"

#include <QIODevice>
#include <cmath>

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
    // PASS is tested first, so an answer holding both PASS and FAIL counts as PASS.
    if (answer.contains("PASS"))
        return QStringLiteral("PASS");
    if (answer.contains("FAIL"))
        return QStringLiteral("FAIL");
    return QString::fromLatin1(answer);
}

void LoaderAnswer::clear()
{
    text_.clear();
    whole_ = false;
}

bool LoaderAnswer::collect(CommControl& comm)
{
    // The port reads one character at a time; should it hand over more, the answer
    // still ends with the read that brought its carriage return.
    while (!whole_ && comm.inBufferCount() > 0) {
        const QByteArray got = comm.input();
        if (got.isEmpty())
            break;
        text_ += got;
        whole_ = got.contains('\r');
    }
    return whole_;
}

void DiscardInput(CommControl& comm)
{
    // An empty read ends the loop even when the count still shows bytes, so the loop cannot keep
    // spinning on them.
    while (comm.inBufferCount() > 0)
        if (comm.input().isEmpty())
            break;
}

LoaderLink::LoaderLink(CommControl& comm, Clock& clock, QObject* parent)
    : QObject(parent), comm_(comm), clock_(clock)
{
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    connect(&wake_, &QTimer::timeout, this, &LoaderLink::checkTime);
}

LoaderLink::~LoaderLink()
{
    release();
}

void LoaderLink::hold()
{
    // A second hold() while held keeps the existing hold instead of registering another callback.
    if (!hold_)
        hold_.emplace(comm_, [this] { arrived(); });
}

void LoaderLink::release()
{
    // cancel() raises the wait number first, so an end already queued is dropped when it runs.
    cancel();
    hold_.reset();
}

void LoaderLink::drain(double seconds, std::function<void()> done)
{
    drained_ = std::move(done);
    begin(Mode::Draining, seconds);
    DiscardInput(comm_);
    armWake();
}

void LoaderLink::acknowledge(std::function<void(const QString&)> done, double limitSeconds)
{
    answered_ = std::move(done);
    begin(Mode::Answering, limitSeconds);
    // What already waits may complete the answer at once; finish() still reports it through the
    // event loop.
    if (answer_.collect(comm_))
        finish();
    else
        armWake();
}

void LoaderLink::begin(Mode mode, double seconds)
{
    mode_ = mode;
    ++waitNumber_;
    deadline_ = clock_.monotonic() + seconds;
    answer_.clear();
}

void LoaderLink::cancel()
{
    mode_ = Mode::Idle;
    ++waitNumber_;
    wake_.stop();
}

void LoaderLink::arrived()
{
    switch (mode_) {
    case Mode::Idle:
        return;  // between waits the characters stay for the next answer
    case Mode::Draining:
        DiscardInput(comm_);
        return;
    case Mode::Answering:
        // Past the limit the answer is what came in time.
        if (clock_.monotonic() >= deadline_ || answer_.collect(comm_))
            finish();
        return;
    }
}

void LoaderLink::checkTime()
{
    if (mode_ == Mode::Idle)
        return;
    // The clock has not reached the deadline yet (an early timer, or a test clock not moved far
    // enough), so the timer is set again for the time left.
    if (clock_.monotonic() < deadline_) {
        armWake();
        return;
    }
    if (mode_ == Mode::Draining)
        DiscardInput(comm_);
    finish();
}

void LoaderLink::armWake()
{
    const double left = deadline_ - clock_.monotonic();
    // Rounding up keeps the timer from firing before the deadline: 0.2004 s left gives 201 ms.
    wake_.start(left > 0 ? static_cast<int>(std::ceil(left * 1000.0)) : 0);
}

void LoaderLink::finish()
{
    wake_.stop();
    const Mode ended = mode_;
    mode_ = Mode::Idle;
    const quint64 number = waitNumber_;
    // Reported from the event loop: the next step may write, show a message or end
    // the hold, none of which belongs inside the port's notification.
    if (ended == Mode::Draining) {
        QMetaObject::invokeMethod(
            this,
            [this, number, done = std::move(drained_)] {
                if (number == waitNumber_ && done)
                    done();
            },
            Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(
            this,
            [this, number, reply = ClassifyAnswer(answer_.text()), done = std::move(answered_)] {
                if (number == waitNumber_ && done)
                    done(reply);
            },
            Qt::QueuedConnection);
    }
    drained_ = nullptr;
    answered_ = nullptr;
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
        // Consumed bytes are dropped from the front before reading, so pos_ becomes 0 and the
        // buffer holds only the unread part.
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
        // The LF after a CR may lie in the next chunk, so one more chunk is read before testing
        // for it.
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
        // fill() moved the unread bytes to the front, so scanning resumes past those already
        // checked: with pos_ 5 and size 12, 7 were scanned and the scan restarts at 7.
        scanFrom = pos_ + scanned;
    }
    // After a read error the partial last line is not delivered.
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
