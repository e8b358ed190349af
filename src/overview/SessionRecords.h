#pragma once
// The records of a data file read one after another, from the file (a few blocks in
// memory at a time, however long the session) or from bytes already in memory, and the
// test of whether a file can be a recording's data file at all.
//
// A data file is 12-byte records: record 1 is empty (twelve zero bytes, a recording
// writes record 2 first), and every record after it holds a reading of 0 to 65535 and
// the type 80. A file that is not one (a sound file given by mistake, anything else) is
// refused by name, so nothing is made of its bytes. The records are read up to the last
// one whose stamp can be a recording's (StampCheck): a record with an impossible stamp
// ends them, and what was left out is told (cutRecord(), recordsLeftOut()).

#include <QString>
#include <cstdint>

#include "recording/DataFile.h"
#include "recording/StampCheck.h"

namespace kv {

// Why a file of `size` bytes cannot be a data file; empty when it can be. A recording
// leaves 0 bytes (no reading came), 12 (the disk was full at the first reading) or two
// records and more; a last record cut short is allowed (its whole records are read).
QString DataFileSizeFault(qint64 size);
// Why record `n` (1-based) cannot be a data file's record; empty when it can be.
QString RecordFault(int64_t n, const DataRecord& r);

class SessionRecords {
public:
    virtual ~SessionRecords() = default;
    // Starts again before record 2 (the first reading). False with a one-line reason when
    // the records cannot be read, or when the file is not a data file.
    virtual bool rewind(QString& error) = 0;
    // The next record (2, 3, ...). False at the end of the whole records, or when a record
    // cannot be read or is not a data file's (then error() says why).
    bool next(DataRecord& r);
    QString error() const { return error_; }
    // Bytes of the data file.
    virtual qint64 size() const = 0;
    // Whole records after record 1.
    int64_t count() const { return size() >= 2 * kRecordLength ? size() / kRecordLength - 1 : 0; }
    // The length of the session's sound (ms) the stamps are checked against; negative
    // (the default) when it is not known. Takes effect at the next rewind().
    void setSoundMs(int64_t ms) { soundMs_ = ms; }
    // The record (2, 3, ...) whose stamp ended the records, 0 when none did; then
    // cutReason() says why and recordsLeftOut() counts it and the records after it.
    int64_t cutRecord() const { return cut_; }
    QString cutReason() const { return cutReason_; }
    int64_t recordsLeftOut() const { return cut_ > 0 ? count() - (cut_ - 2) : 0; }

protected:
    virtual bool read(int64_t n, DataRecord& r) = 0;  // record n, known to lie within the file
    bool start(QString& error);                       // checks the size and record 1, resets to record 2
    QString error_;
    QString name_;  // the file as messages name it

private:
    int64_t n_ = 2;  // the record next() reads
    int64_t count_ = 0;  // count() at the start
    int64_t soundMs_ = -1;
    StampCheck stamps_;
    int64_t cut_ = 0;
    QString cutReason_;
};

// The records of a data file on disk, read in blocks.
class FileRecords : public SessionRecords {
public:
    explicit FileRecords(const QString& path);
    bool rewind(QString& error) override;
    qint64 size() const override { return size_; }

protected:
    bool read(int64_t n, DataRecord& r) override;

private:
    QString path_;
    DataFile file_;
    qint64 size_ = 0;
};

// The records of a data file's bytes in memory (not copied: they must outlive this).
class ByteRecords : public SessionRecords {
public:
    ByteRecords(const char* data, qint64 size, const QString& name);
    bool rewind(QString& error) override { return start(error); }
    qint64 size() const override { return size_; }

protected:
    bool read(int64_t n, DataRecord& r) override;

private:
    const char* data_;
    qint64 size_;
};

}  // namespace kv
