#pragma once
// The data file of a recording (".kvd"): a headerless file of 12-byte records, each
// three little-endian signed 32-bit fields (reading, sound position in ms, type 80).
// Record n (1-based) lies at bytes (n - 1) * 12 .. (n - 1) * 12 + 11. A recording
// writes record 2 first, so record 1 reads as twelve zero bytes.
//
// A file opened for reading only is read ahead in blocks of records.
//
// The file is written unbuffered: every record reaches the operating system at once,
// so a program crash loses nothing written; sync() pushes it on to the disk, and
// syncInBackground() has a thread of its own do that without waiting for the disk.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

#include "recording/BackgroundSync.h"

namespace kv {

constexpr int kRecordLength = 12;
constexpr int32_t kRecordType = 80;  // the character code of "P"

struct DataRecord {
    int32_t Rec_Reading = 0;
    int32_t Rec_Time = 0;  // sound position in ms at which the reading arrived
    int32_t Rec_Type = 0;
    bool operator==(const DataRecord& o) const {
        return Rec_Reading == o.Rec_Reading && Rec_Time == o.Rec_Time && Rec_Type == o.Rec_Type;
    }
};

// The 12 bytes of a record, little-endian whatever the host.
QByteArray EncodeRecord(const DataRecord& r);
// A record from 12 bytes at `p`.
DataRecord DecodeRecord(const char* p);
// Byte offset of record n (n >= 1).
inline qint64 RecordOffset(qint64 n) { return (n - 1) * kRecordLength; }

class DataFile {
public:
    DataFile() = default;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    // Opens for reading and writing, creating an empty file when there is none
    // (an existing file keeps its records).
    bool openReadWrite(const QString& path);
    bool openReadOnly(const QString& path);
    void close();
    bool isOpen() const { return file_.isOpen(); }
    bool isWritable() const { return file_.isOpen() && file_.isWritable(); }
    QString path() const { return file_.fileName(); }
    QString errorString() const { return file_.errorString(); }
    int errorCode() const { return static_cast<int>(file_.error()); }

    // Writes record n (n >= 1); a gap before it is filled with zero bytes. A write the
    // file system refuses (a full disk) leaves the file holding whole records only and
    // returns false; lastWriteError() then says why.
    bool writeRecord(int32_t n, const DataRecord& r);
    QString lastWriteError() const { return writeError_; }
    // Reads record n into `r`. False (and `r` untouched) when the file does not hold
    // the whole record: n < 1, past the end, or a trailing fragment of a record.
    bool readRecord(int32_t n, DataRecord& r);
    // Pushes what was written on to the disk, and waits for the disk.
    bool sync();
    // Has what was written so far pushed on to the disk by another thread; returns at
    // once. Closing the file does this too.
    bool syncInBackground();
    // Waits for the background syncs asked for so far.
    void waitForBackgroundSync() { syncer_.wait(); }
    qint64 size() const { return file_.isOpen() ? file_.size() : 0; }

private:
    QFile file_;
    // A file opened read-only is read in blocks: playback reads record after record,
    // and catching up may read many in one go.
    QByteArray block_;
    qint64 blockAt_ = 0;
    QString writeError_;
    BackgroundSync syncer_;
};

}  // namespace kv
