/*
 * Turns a session's records into per-pixel-column summaries for the overview. Accumulate is the
 * one pass that bins records into columns. ColumnMinMax scans every record, and ColumnMinMaxSpan
 * first narrows the scan to the records that can fall in the span. ColumnCache keeps recently used
 * zoom levels in a most-recent-first list and computes a missing one from a lazily built
 * ReadingPyramid.
 */
#include "overview/OverviewColumns.h"

#include "overview/OverviewPyramid.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Adds records from..to-1 to columns first .. first + out.size() - 1.
void Accumulate(const SessionSeries& s, double originMs, double msPerColumn, int first, int from, int to,
                std::vector<ColumnRange>& out)
{
    const int columns = static_cast<int>(out.size());
    const double perMs = 1.0 / msPerColumn;
    for (int i = from; i < to; ++i) {
        // Column relative to `first`. Example: origin 1000, 10 ms per column, first 5, stamp 1073
        // gives floor(7.3) - 5 = 2.
        const double c = std::floor((s.timeMs[static_cast<size_t>(i)] - originMs) * perMs) - first;
        if (c < 0 || c >= columns)
            continue;
        ColumnRange& col = out[static_cast<size_t>(c)];
        const uint8_t f = s.flags[static_cast<size_t>(i)];
        // Flags are merged before the link-loss skip, so a loss still marks its column while
        // staying out of min/max.
        col.marks |= f;
        if (f & LinkLoss)
            continue;
        const int32_t r = s.reading[static_cast<size_t>(i)];
        if (!col.hasTrace) {
            // `first` is set only by the column's first traced record, while `last` is overwritten
            // each time, so both follow file order.
            col.min = col.max = col.first = r;
            col.hasTrace = true;
        } else {
            col.min = std::min(col.min, r);
            col.max = std::max(col.max, r);
        }
        col.last = r;
    }
}

}  // namespace

std::vector<ColumnRange> ColumnMinMax(const SessionSeries& s, double originMs, double msPerColumn, int columns)
{
    // A negative column count yields an empty vector.
    std::vector<ColumnRange> out(static_cast<size_t>(std::max(columns, 0)));
    if (columns > 0 && msPerColumn > 0)
        Accumulate(s, originMs, msPerColumn, 0, 0, s.size(), out);
    return out;
}

std::vector<ColumnRange> ColumnMinMaxSpan(const SessionSeries& s, double originMs, double msPerColumn, int first,
                                          int count)
{
    std::vector<ColumnRange> out(static_cast<size_t>(std::max(count, 0)));
    if (count <= 0 || msPerColumn <= 0 || s.empty())
        return out;
    const double from = originMs + first * msPerColumn;
    const double to = originMs + (double(first) + count) * msPerColumn;
    // Every entry before `lo` is stamped before `from`; every entry from `hi` on at or
    // after `to`.
    const auto lo = std::lower_bound(s.latestSoFar.begin(), s.latestSoFar.end(), std::floor(from),
                                     [](int32_t t, double v) { return t < v; });
    const auto hi = std::lower_bound(s.earliestFrom.begin(), s.earliestFrom.end(), std::ceil(to),
                                     [](int32_t t, double v) { return t < v; });
    Accumulate(s, originMs, msPerColumn, first, static_cast<int>(lo - s.latestSoFar.begin()),
               static_cast<int>(hi - s.earliestFrom.begin()), out);
    return out;
}

ColumnCache::ColumnCache(const SessionSeries& series) : s_(series), pyramid_(std::make_unique<ReadingPyramid>()) {}

ColumnCache::~ColumnCache() = default;

void ColumnCache::clear()
{
    levels_.clear();
    pyramid_->clear();
}

int ColumnCache::columnsFor(double msPerColumn) const
{
    if (s_.empty() || msPerColumn <= 0)
        return 0;
    // Stamps may span the whole 32-bit range (a damaged file): the count stays an int.
    const double n = std::floor((double(s_.maxTimeMs) - s_.minTimeMs) / msPerColumn) + 1;
    return static_cast<int>(std::min(n, double(kMaxColumns)));
}

const std::vector<ColumnRange>& ColumnCache::at(double msPerColumn)
{
    // span always leaves the level it used at the front, which is what this returns.
    span(msPerColumn, 0, columnsFor(msPerColumn));
    return levels_.front().columns;
}

const ColumnRange* ColumnCache::span(double msPerColumn, int first, int count)
{
    const int total = columnsFor(msPerColumn);
    // With no columns, both `first` and `count` end at 0.
    first = std::clamp(first, 0, std::max(0, total - 1));
    count = std::clamp(count, 0, total - first);
    for (auto it = levels_.begin(); it != levels_.end(); ++it) {
        // A hit needs exactly the same msPerColumn double; splice moves the node to the front
        // without copying its columns.
        if (it->msPerColumn == msPerColumn && first >= it->first
            && first + count <= it->first + static_cast<int>(it->columns.size())) {
            levels_.splice(levels_.begin(), levels_, it);
            return levels_.front().columns.data() + (first - levels_.front().first);
        }
    }
    // Built once, on the first miss; clear() empties it again.
    if (!pyramid_->built())
        pyramid_->build(s_);
    Level level{msPerColumn, 0, {}};
    if (total <= kWholeLevel) {
        level.columns = ColumnMinMaxPyramid(s_, *pyramid_, s_.minTimeMs, msPerColumn, 0, total);
    } else {
        // A stretch of three times what is asked (at least a few screens), centred on it.
        const int width = std::max(3 * count, kWholeLevel);
        // Example: first 10000, count 1000 gives width max(3000, 4096) = 4096 and start 10000 +
        // 500 - 2048 = 8452, so columns 8452..12547 hold the request.
        level.first = std::clamp(first + count / 2 - width / 2, 0, std::max(0, total - width));
        level.columns = ColumnMinMaxPyramid(s_, *pyramid_, s_.minTimeMs, msPerColumn, level.first, std::min(width, total));
    }
    levels_.push_front(std::move(level));
    ++computed_;
    // Drops the least recently used level once more than kKeep are held.
    if (levels_.size() > kKeep)
        levels_.pop_back();
    return levels_.front().columns.data() + (first - levels_.front().first);
}

}  // namespace kv
