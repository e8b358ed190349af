#include "overview/ExportBuffer.h"

#include <QIODevice>
#include <charconv>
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

char* PutMagnitude(char* p, uint64_t mag, int minDigits)
{
    char digits[24];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, mag);
    const int len = static_cast<int>(r.ptr - digits);
    for (int i = len; i < minDigits; ++i)
        *p++ = '0';
    std::memcpy(p, digits, size_t(len));
    return p + len;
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
