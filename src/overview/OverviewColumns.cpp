#include "overview/OverviewColumns.h"

#include <algorithm>
#include <cmath>

namespace kv {

std::vector<ColumnRange> ColumnMinMax(const SessionSeries& s, double originMs, double msPerColumn, int columns)
{
    std::vector<ColumnRange> out(static_cast<size_t>(std::max(columns, 0)));
    if (columns <= 0 || msPerColumn <= 0)
        return out;
    const double perMs = 1.0 / msPerColumn;
    const int n = s.size();
    for (int i = 0; i < n; ++i) {
        const double c = std::floor((s.timeMs[static_cast<size_t>(i)] - originMs) * perMs);
        if (c < 0 || c >= columns)
            continue;
        ColumnRange& col = out[static_cast<size_t>(c)];
        const uint8_t f = s.flags[static_cast<size_t>(i)];
        col.marks |= f;
        if (f & LinkLoss)
            continue;
        const int32_t r = s.reading[static_cast<size_t>(i)];
        if (!col.hasTrace) {
            col.min = col.max = col.first = r;
            col.hasTrace = true;
        } else {
            col.min = std::min(col.min, r);
            col.max = std::max(col.max, r);
        }
        col.last = r;
    }
    return out;
}

int ColumnCache::columnsFor(double msPerColumn) const
{
    if (s_.empty() || msPerColumn <= 0)
        return 0;
    return static_cast<int>(std::floor((double(s_.maxTimeMs) - s_.minTimeMs) / msPerColumn)) + 1;
}

const std::vector<ColumnRange>& ColumnCache::at(double msPerColumn)
{
    for (auto it = levels_.begin(); it != levels_.end(); ++it) {
        if (it->msPerColumn == msPerColumn) {
            levels_.splice(levels_.begin(), levels_, it);
            return levels_.front().columns;
        }
    }
    levels_.push_front(Level{msPerColumn, ColumnMinMax(s_, s_.minTimeMs, msPerColumn, columnsFor(msPerColumn))});
    ++computed_;
    if (levels_.size() > kKeep)
        levels_.pop_back();
    return levels_.front().columns;
}

}  // namespace kv
