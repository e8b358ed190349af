#pragma once
// "Session Overview": a window of its own beside the main window that shows the loaded
// pair, or the take just stopped, as a whole, under the session's name. It follows the
// session the main window has (a new load, a new take, a new name after Save As), the
// sound's position and the state the main window shows. A click moves the position,
// sound and data together (a pair that plays plays on from there; a stopped one only
// moves). Zoomed in, the view follows the play position until the user scrolls away
// from it, and again once the user scrolls back to it, clicks, or shows the whole
// session. The time, clock time and dial value under the pointer show as it moves.
// Keys: Space plays or stops (the main window's Play and Stop), Home and End go to the
// start and the end, Left and Right step (Ctrl: a page), + and - zoom, 0 shows the whole
// session, M adds a marker at the play position, Escape and Ctrl+W close.
// "Compare With..." shows a second session over this one in a colour of its own, aligned
// on the starts or on a marker of each; the pointer's readout then gives both values at
// the aligned time and their difference, and the picture saved shows both. A new
// session in the main window ends the comparison.
// Shift+drag across a span (or Shift+click on two markers' lines) shows the span's
// figures in a panel under the picture (SpanFigures); while comparing, the panel gives
// the compared session's figures over the same span at the aligned times and the
// difference of each (SpanComparison). "Copy" puts them on the clipboard as
// tab-separated text, "Mark Span" asks for a marker at the span's start with the
// figures in its note, lasting as long as the span.
// "Save Picture..." stores what it shows as a PNG at the screen's pixel ratio. A line
// under the picture gives the session's figures: length, readings, dial values, BD
// falls, body-motion holds, link losses, gaps and markers.

#include "overview/SessionDetails.h"
#include "overview/SpanComparison.h"
#include "overview/SpanFigures.h"

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QScrollBar;
class QTimer;

namespace kv {

class Dialogs;
class OverviewWidget;

// What the overview asks of the program.
struct OverviewHooks {
    std::function<QString()> sessionFile;      // the data file to show; empty when none
    std::function<bool()> recording;           // a take is being recorded
    std::function<QString()> sessionName;      // its name as the main window shows it
    std::function<int64_t()> soundPosition;    // the sound's position (ms); negative when none
    std::function<QString()> stateText;        // the state the main window shows
    std::function<void(int64_t ms)> seek;      // move the position, the sound and the data together
    std::function<bool()> playing;             // the sound plays
    std::function<void()> playStop;            // the main window's Play, or its Stop while one runs
    // The live BD COUNT counts (BD Counting on and B-M Detect ticked); without it the
    // counter is taken to count. Counting off, the figures show no count.
    std::function<bool()> bdCounting;
    // The markers (in any order) of another session's data file, for Compare With...
    std::function<std::vector<SessionMarker>(const QString& kvd)> markersOf;
};

class OverviewWindow : public QWidget {
    Q_OBJECT
public:
    OverviewWindow(OverviewHooks hooks, Dialogs& dialogs, QWidget* parent = nullptr);

    // The size it opens at the first time, and where its place is remembered.
    static constexpr QSize kWantedSize{1000, 360};
    static inline const QString kPlaceKey = QStringLiteral("overview/geometry");

    // Looks at the program's session, position and state now (the window also does so
    // on its own timer while it is shown).
    void Refresh();
    void cmdSavePicture_Click();
    // "Compare With...": a session's data file (or sound file) chosen, then what to align
    // the two on (their starts, or a marker of each).
    void cmdCompare_Click();
    // Shows the session of data file `kvd` over this one, aligned on marker `ownMarker`
    // of this session and `otherMarker` of that one (indexes in time order; -1 each for
    // the starts). False with the reason when it cannot be read.
    bool compareWith(const QString& kvd, int ownMarker, int otherMarker, QString& why);
    void stopComparing();
    QString comparedFile() const { return compareFile_; }
    // The comparison shown (an empty data file when none), for the report.
    SessionComparison comparison() const;

    // The session's markers in time order (marker n is markers[n - 1]) and what is known
    // of the recording beyond its data file (its start's clock time, the instrument).
    void setMarkers(std::vector<SessionMarker> markers);
    void setDetails(SessionDetails details);
    const std::vector<SessionMarker>& markers() const { return markers_; }
    const SessionDetails& details() const { return details_; }

signals:
    // The user asks for a marker at a time (the play position, or the pointer's time),
    // or drags marker index (0-based, in time order) to a new time.
    void markerAddRequested(int64_t ms);
    void markerMoveRequested(int index, int64_t ms);
    // Mark Span: a marker from fromMs lasting to toMs with the span's figures in its note.
    void spanMarkRequested(int64_t fromMs, int64_t toMs, const QString& note);
    // The window was hidden (closed): its place is remembered then.
    void hidden();

public:

    OverviewWidget* picOverview = nullptr;
    QScrollBar* hscOverview = nullptr;
    QPushButton* cmdWholeSession = nullptr;
    QPushButton* cmdSavePicture = nullptr;
    QPushButton* cmdAddMarker = nullptr;  // a marker at the play position
    QPushButton* cmdCompare = nullptr;    // "Compare With..."
    QPushButton* cmdStopCompare = nullptr;  // shown while comparing
    QLabel* lblPointer = nullptr;         // time, clock time and dial value under the pointer
    QLabel* lblOverviewNote = nullptr;  // load notices: cut-off tail, no readings, errors
    QLabel* lblSummary = nullptr;       // the session's figures (SummaryText)
    QWidget* fraSpan = nullptr;         // the span's panel: hidden until a span is selected
    QLabel* lblSpan = nullptr;          // the span's figures
    QPushButton* cmdCopySpan = nullptr;
    QPushButton* cmdMarkSpan = nullptr;
    QPushButton* cmdCloseSpan = nullptr;

    // Shows the figures of [fromMs, toMs) of the session shown (as a Shift+drag does);
    // false (and the panel says why) when they cannot be read.
    bool showSpan(int64_t fromMs, int64_t toMs);
    const SpanFigures& spanFigures() const { return span_; }
    // While comparing: the compared session's figures over the aligned span, and whether
    // they could be read (false when not comparing).
    const SpanFigures& comparedSpanFigures() const { return compareSpan_; }
    bool comparedSpanShown() const { return compareSpanOk_; }
    void cmdCopySpan_Click();
    void cmdMarkSpan_Click();
    void closeSpan();

    // The view follows the play position (when zoomed in).
    bool following() const { return following_; }
    // The step of Left and Right (ms): a twentieth of the time in view, at least 10 ms.
    int64_t stepMs() const;
    // The session's name as the window shows it (title, picture, file name offered).
    QString sessionName() const { return name_; }

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void reload(const QString& path);
    void followView();
    void followPosition();
    void moveTo(int64_t ms);
    void zoomBy(int steps);
    void setName(const QString& name);
    void showSpanFigures();  // the panel's text from span_
    void cmdAddMarker_Click();

    OverviewHooks hooks_;
    Dialogs& dialogs_;
    QTimer* timer_ = nullptr;
    std::vector<SessionMarker> markers_;
    SessionDetails details_;
    SpanFigures span_;
    QString shownKey_ = QStringLiteral("?");  // path, size and time of the file shown
    QString shownPath_;
    QString compareFile_;     // the compared session's data file; empty when none
    QString compareAlignment_;  // how the two are aligned, in words
    std::vector<SessionMarker> compareMarkers_;  // its markers, in time order
    SpanFigures compareSpan_;  // its figures over the span shown, at the aligned times
    bool compareSpanOk_ = false;
    QString compareSpanError_;  // why they could not be read
    QString name_;            // the session's name shown
    bool following_ = true;   // the view follows the play position
    bool counting_ = true;    // the live BD COUNT counts: the figures show the count
};

}  // namespace kv
