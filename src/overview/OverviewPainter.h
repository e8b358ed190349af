#pragma once
// Draws a session overview with QPainter: the dial value against time, one short line
// per pixel column (its minimum to its maximum, joined to the next column), bands where
// a body-motion hold froze the needle, a mark at each hold start, each counted BD COUNT
// fall and each link loss, a time axis, dial-value gridlines and the play position (the
// sound's cursor, in a colour of its own), with a legend of the marks.
// The same drawing serves the window, "Save Picture..." and the command-line export.

#include <QColor>
#include <QDateTime>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

#include "overview/OverviewColumns.h"
#include "overview/SessionDetails.h"

class QFontMetrics;
class QPainter;

namespace kv {

// What part of the session is in view: the zoom (milliseconds per pixel column) and the
// column (counted from the session's earliest stamp) at the left edge of the plot.
struct OverviewView {
    double msPerColumn = 20;
    int firstColumn = 0;
};

// What is drawn over the trace.
struct OverviewOverlay {
    int64_t cursorMs = -1;  // sound position; no cursor when negative
    QString title;          // top left: the session's name
    QString state;          // top right: the state the main window shows
    QString emptyText = QStringLiteral("No readings in this session");  // a session without readings
    const std::vector<SessionMarker>* markers = nullptr;  // in time order; marker n is [n - 1]
    int dragMarker = -1;      // index of a marker being dragged, drawn at dragMarkerMs instead
    int64_t dragMarkerMs = 0;
    QDateTime start;          // clock time of sound position 0; the axis shows it when valid
    bool legendPlayPosition = false;  // the legend lists the play position even when no cursor is drawn
    // A second session compared with the first: its trace over the first's in a colour
    // of its own, its time at the first's time t being t + compareOffsetMs (the two
    // aligned on their starts, or on a marker of each). The dial scale takes in both.
    const SessionSeries* compare = nullptr;
    int64_t compareOffsetMs = 0;
    QString compareName;  // the legend's "compared: NAME"
};

// A text the overview writes (title, state, axis labels and units, legend), with the
// rectangle its letters take. No two of a picture's captions overlap.
struct OverviewCaption {
    enum Kind { Title, State, DialLabel, DialUnit, TimeLabel, ClockLabel, TimeUnit, ClockUnit, Legend, Empty };
    Kind kind;
    QString text;
    QRectF rect;
};

namespace OverviewStyle {
constexpr int kLeft = 52;    // room for the dial-value labels
constexpr int kRight = 12;
constexpr int kTop = 42;     // title and state line, then the lane of marks
constexpr int kLane = 14;    // height of the lane of marks just above the plot
constexpr int kBottom = 62;  // time labels (session time, clock time), then the legend: at least
inline QColor Background() { return QColor(0xFF, 0xFF, 0xFF); }
inline QColor Grid() { return QColor(0xDD, 0xDD, 0xDD); }
inline QColor Trace() { return QColor(0x1A, 0x4C, 0x9C); }
inline QColor HoldBand() { return QColor(0xFF, 0xE2, 0xB0); }
inline QColor HoldMark() { return QColor(0xE0, 0x80, 0x00); }
inline QColor BdMark() { return QColor(0x7A, 0x1F, 0xA2); }
inline QColor LinkMark() { return QColor(0xD0, 0x10, 0x10); }
inline QColor Cursor() { return QColor(0x00, 0x00, 0x00); }  // the play position
inline QColor Marker() { return QColor(0x0A, 0x8A, 0x3C); }
inline QColor CompareTrace() { return QColor(0xC0, 0x30, 0x90); }  // the compared session
}  // namespace OverviewStyle

// The plot's rectangle within a picture of `size` written in a font of metrics `fm`
// (the room above and below it grows with the font, the legend's rows with a narrow
// picture), and in the program's font.
QRect OverviewPlotRect(const QSize& size, const QFontMetrics& fm);
QRect OverviewPlotRect(const QSize& size);

// The legend's texts, in order; a compared session's entry ("compared: NAME") last.
QStringList OverviewLegendTexts(bool markers, bool playPosition, const QString& compared = QString());

// The view that shows the whole session across a plot `plotWidth` columns wide.
OverviewView FitWholeSession(const SessionSeries& s, int plotWidth);

// The smallest zoom (ms per column) the overview goes to.
constexpr double kMinMsPerColumn = 2.0;

// Stamp (ms) at column x of the plot (x = 0 is its left edge) and back.
double OverviewTimeAt(const SessionSeries& s, const OverviewView& v, double x);
double OverviewXOf(const SessionSeries& s, const OverviewView& v, double ms);

// A session time as the overview writes it: "m:ss" or "h:mm:ss", with ".fff" when
// `withMs`.
QString OverviewTimeText(int64_t ms, bool withMs);
// The clock time of day at session time `ms` ("hh:mm:ss", ".fff" when `withMs`), or ""
// when the start is not known.
QString OverviewClockText(const QDateTime& start, int64_t ms, bool withMs);

// Index of the marker drawn nearest plot column `x` within `slack` columns, or -1.
int OverviewMarkerAt(const SessionSeries& s, const OverviewView& v, const std::vector<SessionMarker>& markers,
                     double x, double slack);

// The captions of a picture of `size` written in a font of metrics `fm`, where
// PaintOverview writes them (relative to the picture's top left).
std::vector<OverviewCaption> OverviewCaptions(const QSize& size, const QFontMetrics& fm, const SessionSeries& s,
                                              const OverviewView& v, const OverviewOverlay& o);

// Draws the whole picture into `rect` (the painter's device coordinates).
void PaintOverview(QPainter& p, const QRect& rect, const SessionSeries& s, ColumnCache& cache,
                   const OverviewView& v, const OverviewOverlay& o);

}  // namespace kv
