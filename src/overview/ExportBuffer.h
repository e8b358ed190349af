#pragma once
// The exports' own write buffer: text is formatted straight into a fixed block of memory
// that goes to the device in large writes, so writing a line costs no allocation and no
// call into the device. After a failed write nothing more is written and error() says
// why.

#include <QString>
#include <cstddef>
#include <cstdint>

class QIODevice;

namespace kv {

class ExportBuffer {
public:
    static constexpr size_t kSize = 1 << 16;
    static constexpr size_t kMaxRoom = 1024;  // the most room() gives at once

    explicit ExportBuffer(QIODevice& out) : out_(out) {}
    ExportBuffer(const ExportBuffer&) = delete;
    ExportBuffer& operator=(const ExportBuffer&) = delete;

    // Room for at least `n` (<= kMaxRoom) bytes at the returned place; done() takes
    // what was written there.
    char* room(size_t n)
    {
        if (kSize - used_ < n)
            flush();
        return data_ + used_;
    }
    void done(const char* end) { used_ = static_cast<size_t>(end - data_); }
    void append(const char* bytes, size_t n);
    // Writes what is held. False when this or an earlier write failed.
    bool flush();
    bool failed() const { return failed_; }
    const QString& error() const { return error_; }

private:
    QIODevice& out_;
    size_t used_ = 0;
    bool failed_ = false;
    QString error_;
    char data_[kSize];
};

// Text of numbers written at `p`, the end returned; the same on every machine, whatever
// its locale. At most 21 bytes for PutInt (with the padding to `minDigits` <= 20).
char* PutInt(char* p, int64_t v, int minDigits = 1);
// `units` / 10^decimals with exactly `decimals` (1..9) decimals after `decimal`.
char* PutFixed(char* p, int64_t units, int decimals, char decimal);

}  // namespace kv
