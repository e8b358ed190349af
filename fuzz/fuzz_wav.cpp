// libFuzzer target: the WAV header reader on arbitrary bytes, both from memory and
// through a QIODevice. Any input must give a result or a clear error, never a crash,
// and an accepted header must describe samples that lie inside the input.
#include <QBuffer>
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "platform/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    kv::WavInfo info;
    QString error;
    const bool ok = kv::parseWavInfo(bytes, bytes.size(), info, error);
    if (ok) {
        if (info.dataOffset < 0 || info.dataSize < 0 || info.dataOffset + info.dataSize > bytes.size()) abort();
        if (info.dataSize % info.format.bytesPerFrame() != 0) abort();
        (void)info.lengthMs();
    } else if (error.isEmpty()) {
        abort();
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    kv::WavInfo viaDevice;
    QString error2;
    if (kv::readWavInfo(buffer, viaDevice, error2) != ok) abort();
    if (ok && (viaDevice.dataOffset != info.dataOffset || viaDevice.dataSize != info.dataSize)) abort();
    return 0;
}
