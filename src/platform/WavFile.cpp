/*
 * Reads WAV headers by walking the RIFF chunk list through Source, which serves byte ranges from
 * memory or from a seekable device, and writes PCM files with the canonical 44-byte header through
 * WavWriter. A WavWriter puts each append right after the samples it has counted, stops for good
 * after its first failed write, and rewrites the header sizes when headerEveryMs has passed on a
 * shared monotonic clock. writeWavFile and copyWavSound are built on WavWriter.
 */
#include "platform/WavFile.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QtEndian>

namespace kv {

namespace {

// The largest file the 32-bit RIFF sizes can describe.
constexpr qint64 kMaxRiffData = 0xFFFFFFFFLL - 36;
// Sample rates outside this range are not sound a waveform device plays.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;
constexpr quint16 kFormatPcm = 1;
// Format tags of the fmt chunk: 1 is plain PCM, and 0xFFFE is the extensible form, whose actual
// tag leads its sub-format GUID.
constexpr quint16 kFormatExtensible = 0xFFFE;

quint16 le16(const char* p) { return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(p)); }
quint32 le32(const char* p) { return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(p)); }

qint64 monotonicMs() {
    // Started on the first call and shared by every writer; lastHeaderMs_ values are only compared
    // with readings of this one clock.
    static QElapsedTimer t = [] { QElapsedTimer e; e.start(); return e; }();
    return t.elapsed();
}

// Reads up to `n` bytes at `pos` of a file given either in memory or as a device.
struct Source {
    const QByteArray* bytes = nullptr;
    QIODevice* dev = nullptr;
    qint64 size = 0;

    QByteArray read(qint64 pos, qint64 n) const {
        // A request outside the file or for no bytes gives an empty array, and one running past
        // the end is cut to what is there, so callers must check the length they get.
        if (pos < 0 || n <= 0 || pos >= size) return {};
        n = qMin(n, size - pos);
        if (bytes) return bytes->mid(pos, n);
        if (!dev->seek(pos)) return {};
        return dev->read(n);
    }
};

bool parse(const Source& src, WavInfo& info, QString& error) {
    info = WavInfo{};
    const QByteArray riff = src.read(0, 12);
    if (riff.size() < 12) {
        error = QStringLiteral("The file is too short to be a WAV file (%1 bytes).").arg(src.size);
        return false;
    }
    if (riff.left(4) != "RIFF" || riff.mid(8, 4) != "WAVE") {
        error = QStringLiteral("The file is not a WAV file (no RIFF/WAVE header).");
        return false;
    }
    // The RIFF size may disagree with the file (files cut short or padded); the chunk
    // walk is bounded by the bytes actually present.
    const qint64 end = src.size;
    qint64 pos = 12;
    bool haveFmt = false;
    // Continues only while a whole 8-byte chunk head fits before the end; chunks after the data
    // chunk are never looked at, since finding it returns.
    while (pos + 8 <= end) {
        const QByteArray head = src.read(pos, 8);
        if (head.size() < 8) break;
        const QByteArray id = head.left(4);
        // The unsigned 32-bit size is held in 64 bits, so pos plus 8 plus size cannot overflow
        // when it is compared with the end.
        const qint64 size = le32(head.constData() + 4);
        const qint64 body = pos + 8;
        if (id == "fmt ") {
            if (size < 16) {
                error = QStringLiteral("The WAV format chunk is too short (%1 bytes).").arg(size);
                return false;
            }
            // Up to 40 bytes, enough for the extensible form; the read is bounded by the file, not
            // by the chunk, hence the separate size >= 40 test below.
            const QByteArray f = src.read(body, 40);
            if (f.size() < 16 || body + size > end) {
                error = QStringLiteral("The WAV format chunk is cut short.");
                return false;
            }
            quint16 tag = le16(f.constData());
            const int channels = le16(f.constData() + 2);
            const quint32 rate = le32(f.constData() + 4);
            const int blockAlign = le16(f.constData() + 12);
            const int bits = le16(f.constData() + 14);
            if (tag == kFormatExtensible && size >= 40 && f.size() >= 40) {
                // The sub-format GUID begins with the plain format tag.
                tag = le16(f.constData() + 24);
            }
            if (tag != kFormatPcm) {
                error = QStringLiteral("The WAV file is compressed or not PCM (format tag %1); only PCM is supported.")
                            .arg(tag);
                return false;
            }
            if (channels != 1 && channels != 2) {
                error = QStringLiteral("The WAV file has %1 channels; only mono and stereo are supported.").arg(channels);
                return false;
            }
            if (bits != 8 && bits != 16) {
                error = QStringLiteral("The WAV file has %1-bit samples; only 8 and 16 bits are supported.").arg(bits);
                return false;
            }
            if (rate < quint32(kMinRate) || rate > quint32(kMaxRate)) {
                error = QStringLiteral("The WAV file's sample rate %1 Hz is not supported.").arg(rate);
                return false;
            }
            // The block size must be exactly one frame: 4 for 16-bit stereo, 1 for 8-bit mono.
            if (blockAlign != channels * bits / 8) {
                error = QStringLiteral("The WAV file's block size %1 does not match its format.").arg(blockAlign);
                return false;
            }
            info.format.sampleRate = int(rate);
            info.format.channels = channels;
            info.format.bitsPerSample = bits;
            haveFmt = true;
        } else if (id == "data") {
            if (!haveFmt) {
                error = QStringLiteral("The WAV file has its data before its format chunk.");
                return false;
            }
            if (body + size > end) {
                error = QStringLiteral("The WAV data chunk claims %1 bytes but the file holds only %2.")
                            .arg(size)
                            .arg(qMax<qint64>(0, end - body));
                return false;
            }
            // A trailing partial frame is not counted: 1001 bytes of 16-bit stereo (4-byte frames)
            // give a data size of 1000.
            const int frame = info.format.bytesPerFrame();
            info.dataOffset = body;
            info.dataSize = size - size % frame;
            return true;
        }
        // Chunks are padded to an even length.
        pos = body + size + (size & 1);
    }
    // Reached when the walk runs off the end; a data chunk before fmt has already failed above, so
    // this names fmt if it never came, else data.
    error = haveFmt ? QStringLiteral("The WAV file has no data chunk.")
                    : QStringLiteral("The WAV file has no format chunk.");
    return false;
}

void putLe16(char* p, quint16 v) { qToLittleEndian(v, reinterpret_cast<uchar*>(p)); }
void putLe32(char* p, quint32 v) { qToLittleEndian(v, reinterpret_cast<uchar*>(p)); }

}  // namespace

qint64 WavFormat::bytesForMs(qint64 ms) const {
    if (ms <= 0) return 0;
    return (ms * sampleRate / 1000) * bytesPerFrame();
}

// A zero rate or frame size makes perSecond zero, so the divisions below only run with both
// nonzero; 44101 bytes of 16-bit mono at 22050 Hz are 22050 frames, 1000 ms.
qint64 WavFormat::msForBytes(qint64 bytes) const {
    const qint64 perSecond = bytesPerSecond();
    if (bytes <= 0 || perSecond <= 0) return 0;
    return bytes / bytesPerFrame() * 1000 / sampleRate;
}

bool readWavInfo(QIODevice& dev, WavInfo& info, QString& error) {
    Source src;
    src.dev = &dev;
    src.size = dev.size();
    return parse(src, info, error);
}

bool parseWavInfo(const QByteArray& bytes, qint64 fileSize, WavInfo& info, QString& error) {
    Source src;
    src.bytes = &bytes;
    src.size = qMin<qint64>(fileSize, bytes.size());
    return parse(src, info, error);
}

bool readWavFile(const QString& path, WavInfo& info, QString& error) {
    QFile f(path);
    if (!f.exists()) {
        error = QStringLiteral("The file \"%1\" was not found.").arg(path);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The file \"%1\" cannot be opened: %2").arg(path, f.errorString());
        return false;
    }
    return readWavInfo(f, info, error);
}

QByteArray makeWavHeader(const WavFormat& format, quint32 dataSize) {
    QByteArray h(44, '\0');
    char* p = h.data();
    memcpy(p, "RIFF", 4);
    // The RIFF size is the data plus the 36 header bytes after the size field, capped at the
    // 32-bit maximum so a data size near the top does not wrap.
    putLe32(p + 4, quint32(qMin<qint64>(36 + qint64(dataSize), 0xFFFFFFFFLL)));
    memcpy(p + 8, "WAVEfmt ", 8);
    // fmt chunk length 16, plain PCM with no extension: the layout repairWavFile checks for.
    putLe32(p + 16, 16);
    putLe16(p + 20, kFormatPcm);
    putLe16(p + 22, quint16(format.channels));
    putLe32(p + 24, quint32(format.sampleRate));
    putLe32(p + 28, quint32(format.bytesPerSecond()));
    putLe16(p + 32, quint16(format.bytesPerFrame()));
    putLe16(p + 34, quint16(format.bitsPerSample));
    memcpy(p + 36, "data", 4);
    putLe32(p + 40, dataSize);
    return h;
}

bool writeWavFile(const QString& path, const WavFormat& format, const QByteArray& pcm, QString& error) {
    WavWriter w;
    if (!w.open(path, format, error)) return false;
    // close runs even when append failed, so the header describes what was written and the file is
    // closed before the failure is reported.
    const bool ok = w.append(pcm.constData(), pcm.size());
    if (!w.close() || !ok) {
        error = QStringLiteral("The file \"%1\" could not be written: %2").arg(path, w.errorString());
        return false;
    }
    return true;
}

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const QString& path, const WavFormat& format, QString& error) {
    // Closes any earlier file with its final header and clears per-file state, so one writer can
    // be opened again.
    close();
    failed_ = false;
    format_ = format;
    dataSize_ = 0;
    file_.setFileName(path);
    writeError_.clear();
    // Unbuffered: every append reaches the file system at once, and a full disk shows at
    // the append that ran into it, with the count of bytes that did fit.
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error = QStringLiteral("The file \"%1\" cannot be created: %2").arg(path, file_.errorString());
        return false;
    }
    // A zero-size header goes out first, so the file is a valid empty WAV from the moment it
    // exists.
    if (file_.write(makeWavHeader(format_, 0)) != 44 || !file_.flush()) {
        error = QStringLiteral("The file \"%1\" cannot be written: %2").arg(path, file_.errorString());
        file_.close();
        return false;
    }
    lastHeaderMs_ = monotonicMs();
    return true;
}

bool WavWriter::append(const char* data, qint64 size) {
    if (!file_.isOpen()) return false;
    // An empty append touches nothing and only reports whether the writer is still good.
    if (size <= 0) return !failed_;
    // Checked before failed_, so reaching the limit itself marks the writer failed; the file keeps
    // what it already holds.
    if (dataSize_ + size > kMaxRiffData) {
        failed_ = true;  // the RIFF sizes cannot describe more
        return false;
    }
    if (failed_)
        return false;  // the file ends where the first failed write left it
    qint64 done = 0;
    // Each write goes right after the counted samples, whatever the file position; a failed seek
    // counts as nothing written.
    if (file_.seek(44 + dataSize_)) {
        // Short writes are retried, so a full disk ends the loop with a zero or negative count and
        // the system's reason.
        while (done < size) {
            const qint64 n = file_.write(data + done, size - done);
            if (n <= 0)
                break;
            done += n;
        }
    }
    if (done < size) {
        // Keep the whole frames that were written, drop a torn one, and let the header
        // say exactly that: the file stays a valid sound of everything taken so far.
        writeError_ = file_.errorString();
        const int frame = qMax(1, format_.bytesPerFrame());
        // Example: with 4-byte frames and 10 bytes written, 8 are kept and the file is truncated
        // to 44 + dataSize_, dropping the torn frame.
        dataSize_ += done - done % frame;
        file_.resize(44 + dataSize_);
        failed_ = true;
        updateHeader();
        return false;
    }
    dataSize_ += size;
    // The header is rewritten only when headerEveryMs has passed, and its result becomes the
    // append's result.
    if (monotonicMs() - lastHeaderMs_ >= headerEveryMs) return updateHeader();
    return !failed_;
}

bool WavWriter::appendSilence(qint64 frames) {
    if (frames <= 0) return !failed_;
    // Unsigned 8-bit silence is 0x80, signed 16-bit silence is 0.
    const char fill = format_.bitsPerSample == 8 ? char(0x80) : char(0);
    // One block of at most 64 KiB is reused: 100000 frames of 16-bit mono are 200000 bytes,
    // written as three 65536-byte blocks and one of 3392.
    const QByteArray block(int(qMin<qint64>(frames * format_.bytesPerFrame(), 1 << 16)), fill);
    qint64 left = frames * format_.bytesPerFrame();
    while (left > 0) {
        const qint64 n = qMin<qint64>(left, block.size());
        if (!append(block.constData(), n)) return false;
        left -= n;
    }
    return true;
}

bool WavWriter::updateHeader() {
    if (!file_.isOpen()) return false;
    const qint64 here = file_.pos();
    char sizes[4];
    bool ok = file_.seek(4);
    // append never lets dataSize_ pass kMaxRiffData, so 36 + dataSize_ still fits the 32-bit
    // field.
    putLe32(sizes, quint32(36 + dataSize_));
    ok = ok && file_.write(sizes, 4) == 4 && file_.seek(40);
    putLe32(sizes, quint32(dataSize_));
    ok = ok && file_.write(sizes, 4) == 4 && file_.seek(here) && file_.flush();
    lastHeaderMs_ = monotonicMs();
    if (!ok) {
        // Keeps the reason of the first failure, which errorString then reports.
        if (writeError_.isEmpty())
            writeError_ = file_.errorString();
        failed_ = true;
    }
    return !failed_;
}

bool WavWriter::close() {
    if (!file_.isOpen()) return !failed_;
    updateHeader();
    file_.close();
    // An error left by closing, such as a failed final flush, also marks the writer failed.
    if (file_.error() != QFileDevice::NoError) failed_ = true;
    return !failed_;
}

}  // namespace kv

namespace kv {

bool copyWavFile(const QString& from, const QString& to, QString& error) {
    WavInfo info;
    if (!readWavFile(from, info, error)) return false;
    return copyWavSound(from, info, to, QStringLiteral("copied"), error);
}

bool copyWavSound(const QString& from, const WavInfo& info, const QString& to, const QString& verb,
                  QString& error) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(info.dataOffset)) {
        error = QStringLiteral("The sound cannot be read from \"%1\": %2").arg(from, in.errorString());
        return false;
    }
    WavWriter out;
    if (!out.open(to, info.format, error)) return false;
    // Raised to about twelve days, so append never rewrites the header mid-copy and close writes
    // the only one.
    out.headerEveryMs = 1 << 30;  // one header at the end is enough here
    qint64 left = info.dataSize;
    bool ok = true;
    while (ok && left > 0) {
        const QByteArray block = in.read(qMin<qint64>(left, 1 << 16));
        // An empty block, from a read error or a file shorter than info says, ends the loop as a
        // failure.
        ok = !block.isEmpty() && out.append(block.constData(), block.size());
        left -= block.size();
    }
    // A read error takes precedence as the reason; when every block went in, the writer's string
    // is kept in case close fails.
    const QString why = ok ? out.errorString() : (in.error() != QFile::NoError ? in.errorString() : out.errorString());
    if (!out.close() || !ok) {
        // A failed copy removes the partial target, so no broken file is left behind.
        QFile::remove(to);
        error = QStringLiteral("The sound could not be %1 to \"%2\": %3").arg(verb, to, why);
        return false;
    }
    return true;
}

bool repairWavFile(const QString& path, QString& error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) {
        error = QStringLiteral("The file \"%1\" cannot be opened: %2").arg(path, f.errorString());
        return false;
    }
    const QByteArray h = f.read(44);
    // Canonical means laid out exactly as makeWavHeader writes it: an fmt chunk of length 16 at 12
    // and the data head at 36.
    const bool canonical = h.size() == 44 && h.left(4) == "RIFF" && h.mid(8, 8) == "WAVEfmt " && le32(h.constData() + 16) == 16
        && h.mid(36, 4) == "data";
    if (!canonical) {
        // Not written by us: usable only if it reads as it is.
        f.close();
        WavInfo info;
        return readWavFile(path, info, error);
    }
    // The block size comes from the old header, at least 1, so a zeroed field cannot divide by
    // zero.
    const int frame = qMax(1, int(le16(h.constData() + 32)));
    const qint64 present = f.size() - 44;
    // Whole frames present, capped to the most the RIFF sizes can describe: 1003 bytes after the
    // header with 4-byte frames give 1000.
    qint64 data = qMin(present - present % frame, kMaxRiffData - kMaxRiffData % frame);
    if (data < 0) data = 0;
    // Both sizes already match a file with no torn frame, so nothing is written.
    if (le32(h.constData() + 40) == quint32(data) && le32(h.constData() + 4) == quint32(36 + data)
        && present == data)
        return true;
    // The new header keeps the rate, channels and bits read from the old one at offsets 24, 22 and
    // 34.
    const QByteArray fixed = makeWavHeader(WavFormat{int(le32(h.constData() + 24)), int(le16(h.constData() + 22)),
                                                     int(le16(h.constData() + 34))},
                                           quint32(data));
    bool ok = f.seek(0) && f.write(fixed.left(44)) == 44 && f.flush();
    // A sample cut short by the end of the writer is dropped.
    if (ok && present != data) ok = f.resize(44 + data);
    if (!ok) {
        error = QStringLiteral("The file \"%1\" could not be repaired: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

}  // namespace kv
