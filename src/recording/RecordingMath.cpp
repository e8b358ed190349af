#include "recording/RecordingMath.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "state/SessionState.h"

namespace kv {

int32_t RecordStamp(double now, double audioPosTime, int32_t audioPos)
{
    // Capped before rounding so a stale time base cannot overflow; 1000 is whole, so
    // the result is the same as rounding first.
    const double e = std::clamp((now - audioPosTime) * 1000.0, -1.0e9, 1000.0);
    return static_cast<int32_t>(static_cast<int64_t>(audioPos) + RoundEven(e));
}

QString Format_Play_Time(int64_t ms)
{
    const int64_t minutes = ms / 60000;
    const int64_t seconds = (ms / 1000) % 60;
    return (QStringLiteral("0") + QString::number(minutes)).right(2) + QLatin1Char(':')
         + (QStringLiteral("0") + QString::number(seconds)).right(2);
}

int32_t SliderRecordCount(int32_t ms)
{
    return RoundEven(ms / 20.0);
}

int32_t FirstRecordReaching(int32_t ms, int32_t lastRecord, const std::function<int32_t(int32_t)>& stampOf)
{
    if (lastRecord < 2)
        return 2;  // no record after the empty first one
    const int64_t end = int64_t(lastRecord) + 1;
    auto reaches = [&](int64_t n) { return stampOf(static_cast<int32_t>(n)) >= ms; };
    const int64_t start = std::clamp<int64_t>(int64_t(SliderRecordCount(ms)) + 1, 2, lastRecord);
    // Bounds: record lo does not reach the position (or lo is 1, before the first),
    // record hi does (or hi is end, past the last).
    int64_t lo = 1;
    int64_t hi = end;
    if (reaches(start)) {
        hi = start;
        for (int64_t step = 1;; step *= 2) {
            lo = std::max<int64_t>(1, hi - step);
            if (lo == 1 || !reaches(lo))
                break;
            hi = lo;
        }
    } else {
        lo = start;
        for (int64_t step = 1;; step *= 2) {
            hi = std::min(end, lo + step);
            if (hi == end || reaches(hi))
                break;
            lo = hi;
        }
    }
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (reaches(mid))
            hi = mid;
        else
            lo = mid;
    }
    return static_cast<int32_t>(hi);
}

static int LastSeparator(const QString& f)
{
    // fromNativeSeparators turns "\\" into "/" only where it separates names.
    return QDir::fromNativeSeparators(f).lastIndexOf(QLatin1Char('/'));
}

FilePair SaveAsPair(const QString& chosen)
{
    FilePair p;
    // The extension is written in lower case so "Load" finds the pair from either
    // file on a file system that tells cases apart.
    const bool hasWav = chosen.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive);
    const QString stem = hasWav ? chosen.left(chosen.size() - 4) : chosen;
    p.wav = stem + QStringLiteral(".wav");
    p.kvd = stem + QStringLiteral(".kvd");
    const int s = LastSeparator(stem);
    p.folder = stem.left(s + 1);
    p.base = stem.mid(s + 1);
    return p;
}

LoadChoice ParseLoadChoice(const QString& chosen)
{
    LoadChoice c;
    c.ext = chosen.right(3).toUpper();
    const int s = LastSeparator(chosen);
    c.pair.folder = chosen.left(s + 1);
    const QString name = chosen.mid(s + 1);
    c.pair.base = name.left(std::max<int>(0, name.size() - 4));
    c.pair.wav = c.pair.folder + c.pair.base + QStringLiteral(".wav");
    c.pair.kvd = c.pair.folder + c.pair.base + QStringLiteral(".kvd");
    return c;
}

QString FindPartner(const QString& folder, const QString& base, const QString& ext)
{
    const QString exact = folder + base + QLatin1Char('.') + ext.toLower();
    if (QFileInfo::exists(exact))
        return exact;
    const QString wanted = base + QLatin1Char('.') + ext;
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (name.size() == wanted.size() && name.startsWith(base) && name.compare(wanted, Qt::CaseInsensitive) == 0)
            return folder + name;
    }
    return exact;
}

}  // namespace kv
