#pragma once
// The overview's trace, one pixel column at a time: for a zoom level (milliseconds per
// column) every column of the whole session gets the minimum and maximum reading of the
// records stamped within it, the first and last of them (to join neighbouring columns),
// and the marks of its records. A redraw then draws at most one short line per column,
// however many records a column holds. Link losses (reading 0) are marked but kept out
// of the trace, which would otherwise drop to 0 at each of them.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "overview/SessionSeries.h"

namespace kv {

struct ColumnRange {
    int32_t min = 0;
    int32_t max = 0;
    int32_t first = 0;  // reading of the first and last record of the column in file order
    int32_t last = 0;
    uint8_t marks = 0;  // RecordFlag bits of any record in the column
    bool hasTrace = false;  // a record other than a link loss lies in the column
};

// Columns of `msPerColumn` ms from `originMs`: column c holds the stamps t with
// originMs + c * msPerColumn <= t < originMs + (c + 1) * msPerColumn. Stamps before
// the first or after the last column are left out.
std::vector<ColumnRange> ColumnMinMax(const SessionSeries& s, double originMs, double msPerColumn, int columns);
// Columns first .. first + count - 1 of the same division, found from the records
// stamped within them only (the series' latestSoFar/earliestFrom narrow the search).
std::vector<ColumnRange> ColumnMinMaxSpan(const SessionSeries& s, double originMs, double msPerColumn, int first,
                                          int count);

class ReadingPyramid;

// Columns of a series at the zoom levels asked for lately, each computed once, from the
// series' min/max pyramid (built at the first need, ReadingPyramid). A level of up to
// kWholeLevel columns is computed for the whole session; a deeper one (a long session
// zoomed in) for a stretch of a few screen widths around what is asked, computed again
// only when the view leaves that stretch. Either costs the columns, not the records.
class ColumnCache {
public:
    explicit ColumnCache(const SessionSeries& series);
    ~ColumnCache();
    // Columns covering the whole session at `msPerColumn` (origin: the earliest stamp).
    const std::vector<ColumnRange>& at(double msPerColumn);
    // Columns first .. first + count - 1 at `msPerColumn` (within the session's columns):
    // a pointer to `first`'s entry.
    const ColumnRange* span(double msPerColumn, int first, int count);
    // Number of columns the whole session takes at `msPerColumn`.
    int columnsFor(double msPerColumn) const;
    void clear();
    int computed() const { return computed_; }  // levels (or stretches) computed so far

    static constexpr int kWholeLevel = 1 << 12;
    static constexpr int kMaxColumns = 1 << 30;  // a level never has more

private:
    struct Level {
        double msPerColumn;
        int first;  // column of columns[0]
        std::vector<ColumnRange> columns;
    };
    const SessionSeries& s_;
    std::list<Level> levels_;  // most recent first
    std::unique_ptr<ReadingPyramid> pyramid_;
    int computed_ = 0;
    static constexpr size_t kKeep = 16;
};

}  // namespace kv
