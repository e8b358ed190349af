/*
 * Checks whether a file can be a data file and then hands out its records one at a time. The base
 * class's start() checks the size and record 1 and resets the cursor. next() reads each later
 * record through a subclass's read() and stops at the end of the whole records, at an unreadable
 * or foreign record (error() set), or at the first impossible stamp (a cut, with no error).
 * rewind() must come before next(), and again before each further pass.
 */
#include "overview/SessionRecords.h"

#include <QFileInfo>

namespace kv {

QString DataFileSizeFault(qint64 size)
{
    // With 12-byte records, 0, 12 and 24 or more bytes pass (30 bytes is two whole records with 6
    // over); 1 to 11 and 13 to 23 are refused.
    if (size == 0 || size == kRecordLength || size >= 2 * kRecordLength)
        return QString();
    return QStringLiteral("not a data file: %1 bytes cannot be a recording's records").arg(size);
}

QString RecordFault(int64_t n, const DataRecord& r)
{
    if (n == 1) {
        if (r == DataRecord{})
            return QString();
        // A sound file begins with "RIFF": the likeliest mistake, so it is named.
        if (r.Rec_Reading == 0x46464952)
            return QStringLiteral("a sound file, not a data file: give the pair's .kvd file");
        return QStringLiteral("not a data file: a data file begins with an empty record");
    }
    if (r.Rec_Type != kRecordType)
        return QStringLiteral("not a data file: record %1 is not a reading record").arg(n);
    if (r.Rec_Reading < 0 || r.Rec_Reading > 65535)
        return QStringLiteral("not a data file: record %1 holds %2, not a reading (0 to 65535)")
            .arg(n)
            .arg(r.Rec_Reading);
    return QString();
}

bool SessionRecords::start(QString& error)
{
    // Every pass starts afresh at record 2, with the stamp check and cut reset; count_ is fixed
    // here, so next() never goes past the whole records this size held.
    n_ = 2;
    count_ = count();
    error_.clear();
    stamps_ = StampCheck(soundMs_);
    cut_ = 0;
    cutReason_.clear();
    const qint64 bytes = size();
    QString fault = DataFileSizeFault(bytes);
    DataRecord first;
    // Record 1 is read only when the size passes and there is one, so an empty file is accepted
    // with no records.
    if (fault.isEmpty() && bytes >= kRecordLength) {
        if (!read(1, first)) {
            error = error_.isEmpty() ? QStringLiteral("%1: cannot be read").arg(name_) : error_;
            return false;
        }
        fault = RecordFault(1, first);
    }
    if (!fault.isEmpty()) {
        error = QStringLiteral("%1: %2").arg(name_, fault);
        return false;
    }
    return true;
}

bool SessionRecords::next(DataRecord& r)
{
    // Records 2 .. count_ + 1 are the whole ones; after a cut or an error the pass stays ended
    // until the next rewind().
    if (n_ - 1 > count_ || cut_ > 0 || !error_.isEmpty())
        return false;
    if (!read(n_, r)) {
        if (error_.isEmpty())
            error_ = QStringLiteral("%1: cannot be read at record %2").arg(name_).arg(n_);
        return false;
    }
    // A reading record as every record of a data file is goes by without RecordFault's text.
    const bool reading = r.Rec_Type == kRecordType && r.Rec_Reading >= 0 && r.Rec_Reading <= 65535;
    if (!reading) {
        error_ = QStringLiteral("%1: %2").arg(name_, RecordFault(n_, r));
        return false;
    }
    // A foreign record fails the whole read through error_, but an impossible stamp only ends the
    // records: error_ stays empty and the records before it stand.
    if (!stamps_.accept(r.Rec_Time)) {
        cut_ = n_;
        cutReason_ = stamps_.why(r.Rec_Time);
        return false;
    }
    ++n_;
    return true;
}

FileRecords::FileRecords(const QString& path) : path_(path)
{
    name_ = path;
}

bool FileRecords::rewind(QString& error)
{
    const QFileInfo info(path_);
    if (!info.exists()) {
        error = QStringLiteral("%1: no such file").arg(path_);
        return false;
    }
    if (!info.isFile()) {
        error = QStringLiteral("%1: not a data file").arg(path_);
        return false;
    }
    // The file is opened on the first rewind and kept open for later passes; its size is taken
    // anew each time.
    if (!file_.isOpen() && !file_.openReadOnly(path_)) {
        error = QStringLiteral("%1: cannot be read (%2)").arg(path_, file_.errorString());
        return false;
    }
    size_ = file_.size();
    return start(error);
}

bool FileRecords::read(int64_t n, DataRecord& r)
{
    if (file_.readRecord(static_cast<int32_t>(n), r))
        return true;
    error_ = QStringLiteral("%1: cannot be read (%2)").arg(path_, file_.errorString());
    return false;
}

ByteRecords::ByteRecords(const char* data, qint64 size, const QString& name) : data_(data), size_(size)
{
    name_ = name;
}

bool ByteRecords::read(int64_t n, DataRecord& r)
{
    // Decoding straight from the bytes at the record's offset never fails, so a pass here ends
    // only at the count, a foreign record or a cut.
    r = DecodeRecord(data_ + RecordOffset(n));
    return true;
}

}  // namespace kv
