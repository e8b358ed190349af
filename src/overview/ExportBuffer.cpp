#include "overview/ExportBuffer.h"

#include <QIODevice>
#include <cstring>

namespace kv {

void ExportBuffer::append(const char* bytes, size_t n)
{
    while (n > 0) {
        if (used_ == kSize && !flush())
            return;
        const size_t take = std::min(n, kSize - used_);
        std::memcpy(data_ + used_, bytes, take);
        used_ += take;
        bytes += take;
        n -= take;
    }
}

bool ExportBuffer::flush()
{
    if (!failed_ && used_ > 0 && out_.write(data_, qint64(used_)) != qint64(used_)) {
        failed_ = true;
        error_ = out_.errorString();
    }
    // After a failure the bytes are dropped: nothing more reaches the device.
    used_ = 0;
    return !failed_;
}

namespace {

// Digits written straight into place, two at a time from a table: no call into the
// library for the few bytes of a number.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int DigitCount(uint64_t v)
{
    int n = 1;
    for (; v >= 10000; v /= 10000)
        n += 4;
    return v >= 1000 ? n + 3 : v >= 100 ? n + 2 : v >= 10 ? n + 1 : n;
}

char* PutMagnitude(char* p, uint64_t mag, int minDigits)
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

uint64_t Magnitude(int64_t v)
{
    return v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

}  // namespace

char* PutInt(char* p, int64_t v, int minDigits)
{
    if (v < 0)
        *p++ = '-';
    return PutMagnitude(p, Magnitude(v), minDigits);
}

char* PutFixed(char* p, int64_t units, int decimals, char decimal)
{
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    if (units < 0)
        *p++ = '-';
    const uint64_t mag = Magnitude(units);
    p = PutMagnitude(p, mag / scale, 1);
    *p++ = decimal;
    return PutMagnitude(p, mag % scale, decimals);
}

}  // namespace kv
