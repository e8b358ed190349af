// Arbitrary received bytes through the frame decoder and the reading of each frame.
#include <cstddef>
#include <cstdint>

#include "link/FrameDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::FrameDecoder d;
    for (size_t i = 0; i < size; ++i) {
        if (d.feed(data[i])) {
            const QByteArray& f = d.frame();
            if (f.size() > kv::FrameDecoder::kMaxText)
                __builtin_trap();
            if (const auto v = kv::ParseHexFrame(f)) {
                if (*v < 0)
                    __builtin_trap();
                (void)kv::ScaleReading(*v, data[0] % 5, (data[i] & 1) != 0);
            }
        }
    }
    return 0;
}
