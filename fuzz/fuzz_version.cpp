// Arbitrary received bytes as the instrument's version line.
#include <cstddef>
#include <cstdint>

#include "link/FrameDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // The parser sees the collected line, not the raw bytes, and the prefix check tests that same
    // line.
    const QByteArray line = kv::CollectVersionLine(raw);
    const kv::VersionInfo v = kv::ParseVersionLine(line);
    if (v.valid && !line.startsWith("V,KV"))
        __builtin_trap();
    if (v.model < 0 || v.model > 9)
        __builtin_trap();
    // An invalid parse must leave serial, boot and firmware at their empty defaults.
    if (!v.valid && (v.serial || v.boot || !v.firmware.isEmpty()))
        __builtin_trap();
    return 0;
}
