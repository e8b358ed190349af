#pragma once
// The overview's min/max pyramid: the records of a session taken kBase at a time, then
// in pairs of those blocks, and so on, each block holding what a pixel column needs of
// its records (lowest and highest reading, first and last reading in file order, the
// marks of any record) and the span of its stamps. A column's figures then come from a
// few whole blocks that lie within its time and the odd records at its edges, however
// many records the column holds: a new zoom level costs the columns in view, not a pass
// over the whole session.

#include <cstdint>
#include <vector>

#include "overview/OverviewColumns.h"
#include "overview/SessionSeries.h"

namespace kv {

class ReadingPyramid {
public:
    static constexpr int kBase = 16;  // records per block of the lowest level

    // Builds the pyramid of `s` (one pass over its records).
    void build(const SessionSeries& s);
    void clear() { levels_.clear(); built_ = false; }
    bool built() const { return built_; }
    // Blocks held (all levels), for the benchmark.
    size_t blocks() const;

    // Adds to `col`, in file order, the records from..to-1 of `s` that fall in column
    // `column` of the division (column of stamp t: floor((t - originMs) * perMs)), as
    // ColumnMinMax counts them (a link loss adds its mark only).
    void accumulate(const SessionSeries& s, int from, int to, double originMs, double perMs, double column,
                    ColumnRange& col) const;

private:
    struct Block {
        int32_t min = 0;
        int32_t max = 0;
        int32_t first = 0;
        int32_t last = 0;
        int32_t tMin = 0;
        int32_t tMax = 0;
        uint8_t marks = 0;
        bool hasTrace = false;
    };
    static void merge(const Block& b, ColumnRange& col);
    static Block join(const Block& a, const Block& b);

    std::vector<std::vector<Block>> levels_;  // levels_[k]: blocks of kBase << k records
    bool built_ = false;
};

// Columns first .. first + count - 1 of the division ColumnMinMax makes, from the pyramid
// of `s` (built already).
std::vector<ColumnRange> ColumnMinMaxPyramid(const SessionSeries& s, const ReadingPyramid& pyramid, double originMs,
                                             double msPerColumn, int first, int count);

}  // namespace kv
