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

}  // namespace kv
