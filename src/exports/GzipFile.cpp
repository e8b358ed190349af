/*
 * Wraps zlib's deflate with the gzip header and trailer and streams the compressed bytes to a
 * QIODevice in 64 KiB blocks; Gunzip inflates a whole gzip buffer back. A GzipWriter is fed by
 * write calls and must end with finish, which writes the trailer. Any failed step clears ok_, and
 * after that every write and finish returns false.
 */
#include "exports/GzipFile.h"

#include <QIODevice>
#include <zlib.h>

namespace kv {

namespace {
constexpr int kGzipWindow = 15 + 16;  // the largest window, with the gzip header and trailer
constexpr int kChunk = 64 * 1024;
}  // namespace

// Keeps zlib's types out of the header; open records that deflateEnd is still owed.
struct GzipWriter::Stream {
    z_stream s{};
    bool open = false;
};

GzipWriter::GzipWriter(QIODevice& out) : z_(std::make_unique<Stream>()), out_(out)
{
    z_->open = deflateInit2(&z_->s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    ok_ = z_->open;
}

GzipWriter::~GzipWriter()
{
    if (z_->open)
        deflateEnd(&z_->s);
}

bool GzipWriter::pump(const char* data, qsizetype size, int flush)
{
    z_->s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z_->s.avail_in = static_cast<uInt>(size);
    char buffer[kChunk];
    do {
        z_->s.next_out = reinterpret_cast<Bytef*>(buffer);
        z_->s.avail_out = kChunk;
        const int r = deflate(&z_->s, flush);
        if (r == Z_STREAM_ERROR)
            return ok_ = false;
        const qint64 have = kChunk - z_->s.avail_out;
        if (have > 0 && out_.write(buffer, have) != have)
            return ok_ = false;
    } while (z_->s.avail_out == 0 || (flush == Z_FINISH && z_->s.avail_in > 0));
    return true;
}

bool GzipWriter::write(const QByteArray& bytes)
{
    if (!ok_)
        return false;
    // zlib counts in unsigned ints: a very large array goes in pieces.
    for (qsizetype at = 0; at < bytes.size(); at += kChunk)
        if (!pump(bytes.constData() + at, std::min<qsizetype>(kChunk, bytes.size() - at), Z_NO_FLUSH))
            return false;
    return true;
}

bool GzipWriter::finish()
{
    if (!ok_)
        return false;
    // With no more input, each Z_FINISH call drains pending output until Z_STREAM_END; Z_BUF_ERROR
    // only means no progress was made this round.
    z_->s.next_in = nullptr;
    z_->s.avail_in = 0;
    char buffer[kChunk];
    for (;;) {
        z_->s.next_out = reinterpret_cast<Bytef*>(buffer);
        z_->s.avail_out = kChunk;
        const int r = deflate(&z_->s, Z_FINISH);
        const qint64 have = kChunk - z_->s.avail_out;
        if (have > 0 && out_.write(buffer, have) != have)
            return ok_ = false;
        if (r == Z_STREAM_END)
            break;
        if (r != Z_OK && r != Z_BUF_ERROR)
            return ok_ = false;
    }
    deflateEnd(&z_->s);
    // Marks the stream closed so the destructor does not end it a second time.
    z_->open = false;
    return true;
}

QByteArray Gunzip(const QByteArray& bytes, bool* ok)
{
    if (ok)
        *ok = false;
    z_stream s{};
    if (inflateInit2(&s, kGzipWindow) != Z_OK)
        return {};
    QByteArray out;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    s.avail_in = static_cast<uInt>(bytes.size());
    char buffer[kChunk];
    int r = Z_OK;
    while (r == Z_OK) {
        s.next_out = reinterpret_cast<Bytef*>(buffer);
        s.avail_out = kChunk;
        r = inflate(&s, Z_NO_FLUSH);
        out.append(buffer, kChunk - s.avail_out);
        // If the input runs out before the gzip trailer, the data is cut off; r stays Z_BUF_ERROR,
        // so the result is refused.
        if (r == Z_BUF_ERROR && s.avail_in == 0)
            break;
    }
    inflateEnd(&s);
    if (r != Z_STREAM_END)
        return {};
    if (ok)
        *ok = true;
    return out;
}

}  // namespace kv
