#pragma once
// The figures of one span in two compared sessions: the span of the first session and
// the same span in the second, shifted by the comparison's alignment (the second's time
// at the first's time t being t + offsetMs), side by side with their difference (the
// first's figure less the second's), as the overview's span panel shows them.

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

#include "overview/SpanFigures.h"

namespace kv {

// The second session's span for the first's [fromMs, toMs): shifted by offsetMs, its
// ends no earlier than the second session's start (a span that lies wholly before that
// start is empty there).
std::pair<int64_t, int64_t> AlignedSpan(int64_t fromMs, int64_t toMs, int64_t offsetMs);

struct SpanComparisonRow {
    const char* key;     // as SpanItems names it
    QString first;       // the figure in each session, as SpanItems writes it; "" for none
    QString second;
    QString difference;  // first less second; "" where it means nothing (the span's ends,
                         // a dial figure that either lacks)
};

// The rows in SpanItems' order.
std::vector<SpanComparisonRow> CompareSpans(const SpanFigures& first, const SpanFigures& second);

// For a spreadsheet: a header line ("session" then the items' names) and one line each
// for the first, the second and the difference, separated by tabs.
QString SpanComparisonTabText(const QString& firstName, const QString& secondName, const SpanFigures& first,
                              const SpanFigures& second);

}  // namespace kv
