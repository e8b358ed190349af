#pragma once
// Helpers of the recording tests: data files and silent sound files made on the spot.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <vector>

#include "platform/WavFile.h"
#include "recording/DataFile.h"

namespace kvtest {

// A data file as a recording leaves it: twelve zero bytes, then the records.
inline bool writeDataFile(const QString& path, const std::vector<kv::DataRecord>& recs)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray bytes(kv::kRecordLength, '\0');
    for (const kv::DataRecord& r : recs)
        bytes += kv::EncodeRecord(r);
    return f.write(bytes) == bytes.size();
}

// Records every `stepMs` from 0 for `ms` milliseconds, reading 1000 + index.
inline std::vector<kv::DataRecord> evenRecords(int ms, int stepMs = 20)
{
    std::vector<kv::DataRecord> out;
    for (int t = 0, i = 0; t < ms; t += stepMs, ++i)
        out.push_back({1000 + i, t, kv::kRecordType});
    return out;
}

// A silent WAV of `ms` milliseconds in the template's format (22050 Hz, 16-bit, mono).
inline bool writeSilence(const QString& path, int ms)
{
    kv::WavFormat f;
    QString err;
    return kv::writeWavFile(path, f, QByteArray(int(f.bytesForMs(ms)), '\0'), err);
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace kvtest
