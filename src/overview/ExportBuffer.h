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
// its locale. Inline, so a line of numbers is formatted without a call: digits go
// straight into place, two at a time from a table.
namespace exportdigits {

inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline int DigitCount(uint64_t v)
{
    int n = 1;
    for (; v >= 10000; v /= 10000)
        n += 4;
    return v >= 1000 ? n + 3 : v >= 100 ? n + 2 : v >= 10 ? n + 1 : n;
}

inline uint64_t Magnitude(int64_t v)
{
    return v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

// `mag` with at least `minDigits` digits (leading zeros).
inline char* PutMagnitude(char* p, uint64_t mag, int minDigits)
{
    const int len = DigitCount(mag);
    for (int i = len; i < minDigits; ++i)
        *p++ = '0';
    char* const end = p + len;
    char* q = end;
    while (mag >= 100) {
        const char* pair = kPairs + 2 * (mag % 100);
        mag /= 100;
        *--q = pair[1];
        *--q = pair[0];
    }
    if (mag >= 10) {
        *--q = kPairs[2 * mag + 1];
        *--q = kPairs[2 * mag];
    } else {
        *--q = static_cast<char>('0' + mag);
    }
    return end;
}

}  // namespace exportdigits

// At most 21 bytes (with the padding to `minDigits` <= 20).
inline char* PutInt(char* p, int64_t v, int minDigits = 1)
{
    if (v < 0)
        *p++ = '-';
    return exportdigits::PutMagnitude(p, exportdigits::Magnitude(v), minDigits);
}

// `units` / 10^decimals with exactly `decimals` (1..9) decimals after `decimal`.
inline char* PutFixed(char* p, int64_t units, int decimals, char decimal)
{
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    if (units < 0)
        *p++ = '-';
    const uint64_t mag = exportdigits::Magnitude(units);
    p = exportdigits::PutMagnitude(p, mag / scale, 1);
    *p++ = decimal;
    return exportdigits::PutMagnitude(p, mag % scale, decimals);
}

}  // namespace kv
