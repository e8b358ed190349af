#include "overview/SessionSeries.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstdlib>

#include "link/FrameDecoder.h"
#include "meter/MeterMath.h"
#include "recording/DataFile.h"
#include "recording/SessionPlayer.h"
#include "shell/SessionState.h"

namespace kv {

void SeriesFromBytes(const char* data, qint64 size, SessionSeries& out)
{
    out = SessionSeries{};
    out.fileBytes = size;
    out.leftoverBytes = size % kRecordLength;
    const qint64 whole = size / kRecordLength;
    const qint64 n = whole > 1 ? whole - 1 : 0;  // record 1 is not a reading
    out.reading.resize(static_cast<size_t>(n));
    out.timeMs.resize(static_cast<size_t>(n));
    for (qint64 i = 0; i < n; ++i) {
        const DataRecord r = DecodeRecord(data + RecordOffset(i + 2));
        out.reading[static_cast<size_t>(i)] = r.Rec_Reading;
        out.timeMs[static_cast<size_t>(i)] = r.Rec_Time;
    }
    if (n > 0) {
        const auto [lo, hi] = std::minmax_element(out.timeMs.begin(), out.timeMs.end());
        out.minTimeMs = *lo;
        out.maxTimeMs = *hi;
    }
    out.latestSoFar.resize(static_cast<size_t>(n));
    out.earliestFrom.resize(static_cast<size_t>(n));
    for (qint64 i = 0; i < n; ++i)
        out.latestSoFar[size_t(i)] = i == 0 ? out.timeMs[0] : std::max(out.latestSoFar[size_t(i - 1)], out.timeMs[size_t(i)]);
    for (qint64 i = n - 1; i >= 0; --i)
        out.earliestFrom[size_t(i)] =
            i == n - 1 ? out.timeMs[size_t(i)] : std::min(out.earliestFrom[size_t(i + 1)], out.timeMs[size_t(i)]);
    bool any = false;
    for (const int32_t r : out.reading) {
        if (r == 0)
            continue;
        out.traceMin = any ? std::min(out.traceMin, r) : r;
        out.traceMax = any ? std::max(out.traceMax, r) : r;
        any = true;
    }
    ReplaySession(out);
}

bool LoadSeries(const QString& path, SessionSeries& out, QString& error)
{
    out = SessionSeries{};
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("%1: no such file").arg(path);
        return false;
    }
    if (!info.isFile()) {
        error = QStringLiteral("%1: not a data file").arg(path);
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot be read (%2)").arg(path, f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError || bytes.size() != f.size()) {
        error = QStringLiteral("%1: cannot be read (%2)").arg(path, f.errorString());
        return false;
    }
    SeriesFromBytes(bytes.constData(), bytes.size(), out);
    return true;
}

void ReplaySession(SessionSeries& s)
{
    const int n = s.size();
    s.flags.assign(static_cast<size_t>(n), 0);
    s.bdFalls.clear();

    // The feeder's memory and the meter's values as they are at a fresh start, with
    // B-M Detect ticked and BD counting switched on.
    const double holdTime = SessionState().Bm_Hold_Time;
    std::array<int32_t, 4> history{};  // 1 oldest .. 3 newest
    bool active = false;
    double startTime = 0;
    int16_t passCount = 0;
    int32_t lastReading = 0;
    float count = 0;
    int64_t position = 0;  // the sound's position (ms): playback starts at 0

    for (int i = 1; i < n; ++i)
        if (s.timeMs[static_cast<size_t>(i)] < s.timeMs[static_cast<size_t>(i - 1)])
            s.flags[static_cast<size_t>(i)] |= TimeBack;
    for (int i = 0; i < n; ++i)
        if (s.reading[static_cast<size_t>(i)] == 0)
            s.flags[static_cast<size_t>(i)] |= LinkLoss;

    int i = 0;
    while (i < n) {
        // One feeder call: reads records until one is not behind the sound.
        const int first = i;
        bool detected = false;
        int handed = i;
        for (;;) {
            const int32_t r = s.reading[static_cast<size_t>(i)];
            history[1] = history[2];
            history[2] = history[3];
            history[3] = r;
            if (std::llabs(SecondDifference(history[1], history[2], history[3])) > SessionPlayer::kBodyMotionThreshold)
                detected = true;
            const int64_t t = s.timeMs[static_cast<size_t>(i)];
            position = std::max(position, t);  // the feeder waits for the sound to reach it
            handed = i++;
            if (position - t < SessionPlayer::kCatchUpMs || i >= n)
                break;
        }
        // Process_Reading of the last record read, at the sound's position.
        const BmHoldChange hold = BmHoldStep(active, startTime, true, detected, position / 1000.0, holdTime);
        const BdPassResult bd =
            BdPass(passCount, lastReading, count, s.reading[static_cast<size_t>(handed)], !active);
        if (hold.started)
            s.flags[static_cast<size_t>(handed)] |= HoldStart;
        if (active)
            for (int k = first; k <= handed; ++k)
                s.flags[static_cast<size_t>(k)] |= Held;
        if (bd.counted) {
            s.flags[static_cast<size_t>(handed)] |= BdFall;
            s.bdFalls.emplace_back(handed, bd.steps);
        }
    }
    s.bdCount = count;
}

QString LoadNotice(const QString& path, const SessionSeries& s)
{
    const QString name = QFileInfo(path).fileName();
    if (s.empty()) {
        if (s.leftoverBytes > 0)
            return QStringLiteral("%1 holds no whole reading; %2 byte(s) at its end were left over")
                .arg(name)
                .arg(s.leftoverBytes);
        return QStringLiteral("%1 holds no readings").arg(name);
    }
    if (s.leftoverBytes > 0)
        return QStringLiteral("%1 ends in a cut-off record: %2 byte(s) at its end were left over")
            .arg(name)
            .arg(s.leftoverBytes);
    return QString();
}

}  // namespace kv
