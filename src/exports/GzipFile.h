#pragma once
// Bytes written to a device gzip-compressed (RFC 1952: the form gzip and every reader of
// ".gz" take), through zlib, a block at a time: however long the text, little memory.
// (Qt's own qCompress writes zlib's other wrapper, which gzip readers refuse.)

#include <QByteArray>
#include <memory>

class QIODevice;

namespace kv {

class GzipWriter {
public:
    explicit GzipWriter(QIODevice& out);
    ~GzipWriter();
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    // False once the device refused bytes or zlib failed (then everything after is ignored).
    bool write(const QByteArray& bytes);
    // Ends the stream (the gzip trailer). False when any write failed.
    bool finish();
    bool ok() const { return ok_; }

private:
    bool pump(const char* data, qsizetype size, int flush);

    struct Stream;
    std::unique_ptr<Stream> z_;
    QIODevice& out_;
    bool ok_ = true;
};

// The whole of `bytes` gunzipped; empty with `ok` false when they are not gzip data.
QByteArray Gunzip(const QByteArray& bytes, bool* ok = nullptr);

}  // namespace kv
