#pragma once
// Helpers of the overview tests: hand-made data files and series.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <utility>
#include <vector>

#include "overview/SessionSeries.h"
#include "recording/DataFile.h"

namespace kvtest {

// The bytes of a data file as a recording leaves it: twelve zero bytes (record 1), then
// one record per (reading, stamp).
inline QByteArray dataFileBytes(const std::vector<std::pair<int32_t, int32_t>>& recs)
{
    QByteArray bytes(kv::kRecordLength, '\0');
    for (const auto& [reading, ms] : recs)
        bytes += kv::EncodeRecord(kv::DataRecord{reading, ms, kv::kRecordType});
    return bytes;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A series of the given records, replayed.
inline kv::SessionSeries series(const std::vector<std::pair<int32_t, int32_t>>& recs)
{
    const QByteArray bytes = dataFileBytes(recs);
    kv::SessionSeries s;
    kv::SeriesFromBytes(bytes.constData(), bytes.size(), s);
    return s;
}

}  // namespace kvtest
