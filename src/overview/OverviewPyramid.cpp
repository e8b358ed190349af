#include "overview/OverviewPyramid.h"

#include <algorithm>
#include <cmath>

namespace kv {

void ReadingPyramid::merge(const Block& b, ColumnRange& col)
{
    col.marks |= b.marks;
    if (!b.hasTrace)
        return;
    if (!col.hasTrace) {
        col.min = b.min;
        col.max = b.max;
        col.first = b.first;
        col.hasTrace = true;
    } else {
        col.min = std::min(col.min, b.min);
        col.max = std::max(col.max, b.max);
    }
    col.last = b.last;
}

ReadingPyramid::Block ReadingPyramid::join(const Block& a, const Block& b)
{
    Block r;
    r.tMin = std::min(a.tMin, b.tMin);
    r.tMax = std::max(a.tMax, b.tMax);
    r.marks = a.marks | b.marks;
    if (a.hasTrace && b.hasTrace) {
        r = Block{std::min(a.min, b.min), std::max(a.max, b.max), a.first, b.last, r.tMin, r.tMax, r.marks, true};
    } else if (a.hasTrace || b.hasTrace) {
        const Block& t = a.hasTrace ? a : b;
        r = Block{t.min, t.max, t.first, t.last, r.tMin, r.tMax, r.marks, true};
    }
    return r;
}

void ReadingPyramid::build(const SessionSeries& s)
{
    levels_.clear();
    const int n = s.size();
    std::vector<Block> level(static_cast<size_t>(n / kBase));
    for (size_t b = 0; b < level.size(); ++b) {
        Block& k = level[b];
        const size_t from = b * kBase;
        k.tMin = k.tMax = s.timeMs[from];
        for (size_t i = from; i < from + kBase; ++i) {
            k.tMin = std::min(k.tMin, s.timeMs[i]);
            k.tMax = std::max(k.tMax, s.timeMs[i]);
            const uint8_t f = s.flags[i];
            k.marks |= f;
            if (f & LinkLoss)
                continue;
            const int32_t r = s.reading[i];
            if (!k.hasTrace) {
                k.min = k.max = k.first = r;
                k.hasTrace = true;
            } else {
                k.min = std::min(k.min, r);
                k.max = std::max(k.max, r);
            }
            k.last = r;
        }
    }
    while (!level.empty()) {
        std::vector<Block> up(level.size() / 2);
        for (size_t b = 0; b < up.size(); ++b)
            up[b] = join(level[2 * b], level[2 * b + 1]);
        levels_.push_back(std::move(level));
        level = std::move(up);
    }
    built_ = true;
}

size_t ReadingPyramid::blocks() const
{
    size_t n = 0;
    for (const auto& l : levels_)
        n += l.size();
    return n;
}

void ReadingPyramid::accumulate(const SessionSeries& s, int from, int to, double originMs, double perMs,
                                double column, ColumnRange& col) const
{
    // The same arithmetic as ColumnMinMax's, so a stamp on a boundary lands alike.
    auto within = [&](double t) { return std::floor((t - originMs) * perMs) == column; };
    auto record = [&](int i) {
        if (!within(s.timeMs[size_t(i)]))
            return;
        Block one;
        const uint8_t f = s.flags[size_t(i)];
        one.marks = f;
        if (!(f & LinkLoss)) {
            const int32_t r = s.reading[size_t(i)];
            one.min = one.max = one.first = one.last = r;
            one.hasTrace = true;
        }
        merge(one, col);
    };
    int i = from;
    while (i < to) {
        if (i % kBase != 0 || i + kBase > to || levels_.empty()) {
            record(i++);
            continue;
        }
        // The largest block starting at i that fits before `to`...
        const int ib = i / kBase;
        int k = 0;
        while (k + 1 < int(levels_.size()) && (ib & ((2 << k) - 1)) == 0 && i + (kBase << (k + 1)) <= to)
            ++k;
        // ...and lies wholly within the time; else smaller ones.
        bool taken = false;
        for (; k >= 0; --k) {
            const Block& b = levels_[size_t(k)][size_t(ib >> k)];
            if (within(b.tMin) && within(b.tMax)) {
                merge(b, col);
                i += kBase << k;
                taken = true;
                break;
            }
        }
        if (!taken)
            for (const int end = i + kBase; i < end; ++i)
                record(i);
    }
}

std::vector<ColumnRange> ColumnMinMaxPyramid(const SessionSeries& s, const ReadingPyramid& pyramid, double originMs,
                                             double msPerColumn, int first, int count)
{
    std::vector<ColumnRange> out(static_cast<size_t>(std::max(count, 0)));
    if (count <= 0 || msPerColumn <= 0 || s.empty())
        return out;
    const double perMs = 1.0 / msPerColumn;
    // The first entry at or after `from` whose value reaches v, in a list that never
    // falls: galloping on from the last column's answer, since the columns' bounds only
    // grow (a binary search over the whole session per column would cost more than the
    // columns themselves).
    auto reaching = [](const std::vector<int32_t>& list, size_t from, double v) {
        size_t step = 1;
        size_t hi = from;
        while (hi < list.size() && list[hi] < v) {
            from = hi + 1;
            hi += step;
            step *= 2;
        }
        hi = std::min(hi, list.size());
        return size_t(std::lower_bound(list.begin() + long(from), list.begin() + long(hi), v,
                                       [](int32_t t, double x) { return t < x; })
                      - list.begin());
    };
    size_t lo = 0;
    size_t hi = 0;
    for (int c = 0; c < count; ++c) {
        // Column c holds about the stamps t0 <= t < t1; a ms either side is looked at too,
        // and the column's own arithmetic decides. Every entry before `lo` is stamped
        // before t0, every entry from `hi` on at or after t1 (the stamps' running latest
        // and earliest never fall).
        const double t0 = originMs + (double(first) + c) * msPerColumn - 1;
        const double t1 = originMs + (double(first) + c + 1) * msPerColumn + 1;
        lo = reaching(s.latestSoFar, lo, std::floor(t0));
        hi = reaching(s.earliestFrom, std::max(hi, lo), std::ceil(t1));
        if (lo < hi)
            pyramid.accumulate(s, int(lo), int(hi), originMs, perMs, double(first) + c, out[size_t(c)]);
    }
    return out;
}

}  // namespace kv
