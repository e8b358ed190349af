/*
 * Reads and writes the 12-byte records of a recording's data file through one QFile, encoding each
 * field at offsets 0, 4 and 8. writeRecord keeps the file at whole records when bytes are refused,
 * readRecord serves a file opened read-only from a cached block, and closing a writable file first
 * hands its descriptor to the BackgroundSync member.
 */
#include "recording/DataFile.h"

#include <QtEndian>

#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kv {

QByteArray EncodeRecord(const DataRecord& r)
{
    QByteArray out(kRecordLength, '\0');
    auto* p = reinterpret_cast<uchar*>(out.data());
    qToLittleEndian<qint32>(r.Rec_Reading, p);
    qToLittleEndian<qint32>(r.Rec_Time, p + 4);
    qToLittleEndian<qint32>(r.Rec_Type, p + 8);
    return out;
}

DataRecord DecodeRecord(const char* p)
{
    const auto* u = reinterpret_cast<const uchar*>(p);
    DataRecord r;
    r.Rec_Reading = qFromLittleEndian<qint32>(u);
    r.Rec_Time = qFromLittleEndian<qint32>(u + 4);
    r.Rec_Type = qFromLittleEndian<qint32>(u + 8);
    return r;
}

bool DataFile::openReadWrite(const QString& path)
{
    close();
    writeError_.clear();
    file_.setFileName(path);
    return file_.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

bool DataFile::openReadOnly(const QString& path)
{
    close();
    block_.clear();
    file_.setFileName(path);
    return file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void DataFile::close()
{
    block_.clear();
    blockAt_ = 0;
    if (file_.isOpen()) {
        // The syncer works on a duplicate of the descriptor, so the QFile may close its own right
        // after the request.
        if (file_.isWritable())
            syncInBackground();
        file_.close();
    }
}

bool DataFile::writeRecord(int32_t n, const DataRecord& r)
{
    if (!isWritable() || n < 1)
        return false;
    const qint64 at = RecordOffset(n);
    const qint64 size = file_.size();
    // Example: n = 5 gives at = 48; with a 24-byte file, 24 zero bytes are written from byte 24
    // before the record.
    if (at > size) {
        // What lies between the old end and a write beyond it is not defined on every
        // platform: write the zeros ourselves.
        if (!file_.seek(size) || file_.write(QByteArray(at - size, '\0')) != at - size) {
            writeError_ = file_.errorString();
            // A failed gap fill cuts the file back to whole records: a 30-byte file goes back to
            // 24 bytes.
            file_.resize(size - size % kRecordLength);
            return false;
        }
    }
    if (!file_.seek(at))
        return false;
    const QByteArray bytes = EncodeRecord(r);
    qint64 done = 0;
    while (done < kRecordLength) {
        const qint64 n = file_.write(bytes.constData() + done, kRecordLength - done);
        if (n <= 0)
            break;
        done += n;
    }
    if (done == kRecordLength)
        return true;
    // The file system refused the rest (e.g. the disk is full): keep whole records only.
    writeError_ = file_.errorString();
    if (file_.size() > at)
        file_.resize(qMax(at, size));
    return false;
}

bool DataFile::readRecord(int32_t n, DataRecord& r)
{
    const qint64 at = RecordOffset(n);
    // Most reads fall in the block read last (only a file open for reading has one).
    if (n >= 1 && at >= blockAt_ && at + kRecordLength <= blockAt_ + block_.size()) {
        r = DecodeRecord(block_.constData() + (at - blockAt_));
        return true;
    }
    if (!file_.isOpen() || n < 1)
        return false;
    if (!file_.isWritable()) {
        if (at < blockAt_ || at + kRecordLength > blockAt_ + block_.size()) {
            // A refill reads up to 4096 records (49152 bytes) from the requested one on, so the
            // records after it come from the block.
            constexpr qint64 kBlock = qint64(kRecordLength) * 4096;
            if (!file_.seek(at))
                return false;
            block_ = file_.read(kBlock);
            blockAt_ = at;
            // A block ending in a fragment: with 30 bytes read at 0, records at 0 and 12 decode,
            // while the one at 24 refills with 6 bytes and fails.
            if (block_.size() < kRecordLength)
                return false;
        }
        r = DecodeRecord(block_.constData() + (at - blockAt_));
        return true;
    }
    // A writable file has no block; the size check makes a trailing fragment read as missing.
    if (at + kRecordLength > file_.size() || !file_.seek(at))
        return false;
    char buf[kRecordLength];
    if (file_.read(buf, kRecordLength) != kRecordLength)
        return false;
    r = DecodeRecord(buf);
    return true;
}

bool DataFile::sync()
{
    if (!isWritable())
        return false;
    if (!file_.flush())
        return false;
#if defined(Q_OS_WIN)
    return _commit(file_.handle()) == 0;
#else
    return ::fsync(file_.handle()) == 0;
#endif
}

bool DataFile::syncInBackground()
{
    if (!isWritable() || !file_.flush())
        return false;
    return syncer_.request(file_.handle());
}

}  // namespace kv
