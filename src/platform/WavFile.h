#pragma once
// Reading and writing of RIFF/WAVE sound files: PCM, 8 or 16 bits, mono or stereo, any
// sample rate. The reader walks the chunk list with every size checked against the
// bytes actually present, so a damaged or foreign file gets a clear error text.
// The writer keeps the RIFF and data sizes in the header up to date while a file grows.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

class QIODevice;

namespace kv {

struct WavFormat {
    int sampleRate = 22050;
    int channels = 1;
    int bitsPerSample = 16;

    int bytesPerFrame() const { return channels * (bitsPerSample / 8); }
    int bytesPerSecond() const { return sampleRate * bytesPerFrame(); }
    // Byte count of whole frames covering `ms` milliseconds (rounded down).
    qint64 bytesForMs(qint64 ms) const;
    // Milliseconds of sound in `bytes` bytes (rounded down).
    qint64 msForBytes(qint64 bytes) const;
    bool operator==(const WavFormat& o) const {
        return sampleRate == o.sampleRate && channels == o.channels && bitsPerSample == o.bitsPerSample;
    }
};

// What the header of a WAV file says: the format and where the samples lie.
struct WavInfo {
    WavFormat format;
    qint64 dataOffset = 0;  // byte offset of the first sample in the file
    qint64 dataSize = 0;    // bytes of samples, whole frames only

    qint64 lengthMs() const { return format.msForBytes(dataSize); }
};

// Parses the header of the WAV file on `dev` (read from its start, which must be
// seekable or hold the whole file). Returns false with a readable reason in `error`.
bool readWavInfo(QIODevice& dev, WavInfo& info, QString& error);
// The same on bytes in memory (the whole file, or at least its header and a size).
bool parseWavInfo(const QByteArray& bytes, qint64 fileSize, WavInfo& info, QString& error);
// Opens and parses the file at `path`.
bool readWavFile(const QString& path, WavInfo& info, QString& error);

// The canonical 44-byte header for `dataSize` bytes of PCM in `format`.
QByteArray makeWavHeader(const WavFormat& format, quint32 dataSize);

// Writes a complete WAV file in one go. Returns false with a reason on failure.
bool writeWavFile(const QString& path, const WavFormat& format, const QByteArray& pcm, QString& error);

// Copies the sound of the WAV file `from` into a new WAV file `to` (canonical header,
// same format and samples). Returns false with a reason; a failed copy leaves no `to`.
bool copyWavFile(const QString& from, const QString& to, QString& error);
// The same for a file already parsed into `info`; `verb` names what the copy is for in
// the failure message ("copied", "saved").
bool copyWavSound(const QString& from, const WavInfo& info, const QString& to, const QString& verb,
                  QString& error);

// Makes the header of a WAV file written by WavWriter match the samples on disk after
// the writer died: the RIFF and data sizes are set to the whole frames present. A file
// whose header is already right is left as it is. False with a reason when the file is
// not a WAV file with the canonical 44-byte header and cannot be read either.
bool repairWavFile(const QString& path, QString& error);

// A WAV file that grows as samples arrive. The header's sizes are rewritten by
// updateHeader() (and by append() when `headerEveryMs` has passed since the last
// update), so the file on disk is always a valid WAV of nearly all samples taken.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates (or empties) `path` with a header for no samples.
    bool open(const QString& path, const WavFormat& format, QString& error);
    bool append(const char* data, qint64 size);
    bool appendSilence(qint64 frames);
    // Rewrites the sizes in the header and flushes to disk.
    bool updateHeader();
    // Final header update and close. Returns false if any write failed.
    bool close();

    bool isOpen() const { return file_.isOpen(); }
    qint64 dataSize() const { return dataSize_; }
    const WavFormat& format() const { return format_; }
    QString path() const { return file_.fileName(); }
    // Why the first write failed (e.g. "No space left on device"), else the file's error.
    QString errorString() const { return writeError_.isEmpty() ? file_.errorString() : writeError_; }
    // True once a write failed: nothing more is appended, and the header describes the
    // whole frames written before the failure.
    bool failed() const { return failed_; }

    // Minimum time between header rewrites done by append().
    int headerEveryMs = 500;

private:
    QFile file_;
    WavFormat format_;
    qint64 dataSize_ = 0;
    qint64 lastHeaderMs_ = 0;
    bool failed_ = false;
    QString writeError_;
};

}  // namespace kv
