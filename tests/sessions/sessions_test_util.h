#pragma once
// Helpers of the sessions tests: a pair with chosen notes made on the spot.

#include <QDir>
#include <QString>
#include <utility>
#include <vector>

#include "markers/MarkersFile.h"
#include "recording/recording_test_util.h"

namespace kvtest {

// NAME.kvd (`ms` of readings every 20 ms), NAME.wav and, with notes, NAME.kvm holding
// one marker per (time, note) and `details`; returns the data file's path.
inline QString MakePair(const QString& folder, const QString& name,
                        const std::vector<std::pair<int64_t, QString>>& notes, int ms = 10000,
                        const kv::SessionDetails& details = {})
{
    const QString base = QDir(folder).filePath(name);
    if (!writeDataFile(base + QStringLiteral(".kvd"), evenRecords(ms)) || !writeSilence(base + QStringLiteral(".wav"), 100))
        return QString();
    if (!notes.empty() || details.start.isValid()) {
        kv::SessionExtras extras;
        extras.details = details;
        for (const auto& [t, note] : notes)
            extras.markers.push_back({t, note});
        QString why;
        if (!kv::WriteMarkersFile(base + QStringLiteral(".kvm"), extras, why))
            return QString();
    }
    return base + QStringLiteral(".kvd");
}

inline bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace kvtest
