/*
 * Keeps the overview picture in step with the player by polling the hooks every 50 ms while the
 * window is shown: the session file, recording state, name, play position and state text. The
 * series is read again only when the file's key changes. The picture's callbacks come back here as
 * seeks, scroll-bar updates, marker requests and span selections. following_ decides whether the
 * view turns pages as the position plays. A comparison loads a second data file, aligns it by an
 * offset taken from the start or a chosen marker of each session, and adds that session's figures
 * to the span panel.
 */
#include "overview/OverviewWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <algorithm>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "overview/OverviewWidget.h"
#include "overview/SessionExport.h"
#include "overview/SessionSummary.h"
#include "platform/Dialogs.h"

namespace kv {

namespace {

// "3  0:12.340  door closed": a marker as an alignment choice.
QString MarkerChoice(int n, const SessionMarker& m)
{
    // simplified() folds newlines and runs of spaces into single spaces so the note fits one combo
    // entry; a note over 40 characters keeps 39 and gains an ellipsis, so a 50-character note
    // shows as 39 plus "…".
    QString note = m.note.simplified();
    if (note.size() > 40)
        note = note.left(39) + QChar(0x2026);
    // n counts from 1, the same numbers compareWith later writes into the alignment note.
    return QStringLiteral("marker %1  %2  %3").arg(n).arg(OverviewTimeText(m.timeMs, true), note);
}

// Asks what the two sessions are aligned on: the start or a marker of each.
bool ChooseAlignment(QWidget* parent, const QString& otherName, const std::vector<SessionMarker>& own,
                     const std::vector<SessionMarker>& other, int& ownMarker, int& otherMarker)
{
    QDialog d(parent);
    d.setObjectName(QStringLiteral("dlgCompareAlign"));
    d.setWindowTitle(QStringLiteral("Compare With"));
    auto* ownBox = new QComboBox(&d);
    ownBox->setObjectName(QStringLiteral("cboAlignOwn"));
    auto* otherBox = new QComboBox(&d);
    otherBox->setObjectName(QStringLiteral("cboAlignOther"));
    // Item 0 of each box is the start, so a box's index minus one is a marker index, with -1
    // standing for the start.
    ownBox->addItem(QStringLiteral("the start"));
    otherBox->addItem(QStringLiteral("the start"));
    for (size_t i = 0; i < own.size(); ++i)
        ownBox->addItem(MarkerChoice(int(i) + 1, own[i]));
    for (size_t i = 0; i < other.size(); ++i)
        otherBox->addItem(MarkerChoice(int(i) + 1, other[i]));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Align &this session's"), ownBox);
    form->addRow(QStringLiteral("with %1's").arg(otherName), otherBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    auto* layout = new QVBoxLayout(&d);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // On Cancel ownMarker and otherMarker are left as the caller set them.
    if (d.exec() != QDialog::Accepted)
        return false;
    // Picking "marker 2" selects item 2, stored as index 1 into the list as passed, so callers
    // must pass markers in the same time order they use for the lookup afterwards.
    ownMarker = ownBox->currentIndex() - 1;
    otherMarker = otherBox->currentIndex() - 1;
    return true;
}

constexpr int kRefreshMs = 50;  // cursor and state follow at 20 per second

// The session's figures with its markers counted.
QString SummaryWithMarkers(SessionSummary s, size_t markers, bool counting)
{
    // The summary comes in by value, so setting the marker count here leaves the series' own
    // summary untouched.
    s.markers = static_cast<int64_t>(markers);
    return SummaryText(s, counting);
}
}

OverviewWindow::OverviewWindow(OverviewHooks hooks, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), hooks_(std::move(hooks)), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("frmOverview"));
    setWindowTitle(QStringLiteral("Session Overview"));
    resize(kWantedSize);

    picOverview = new OverviewWidget(this);
    picOverview->setObjectName(QStringLiteral("picOverview"));
    hscOverview = new QScrollBar(Qt::Horizontal, this);
    hscOverview->setObjectName(QStringLiteral("hscOverview"));
    hscOverview->setAccessibleName(QStringLiteral("Time in view"));
    hscOverview->setAccessibleDescription(QStringLiteral("Scrolls the zoomed-in overview along the session"));
    cmdWholeSession = new QPushButton(QStringLiteral("&Whole Session"), this);
    cmdWholeSession->setObjectName(QStringLiteral("cmdWholeSession"));
    cmdSavePicture = new QPushButton(QStringLiteral("Save &Picture\u2026"), this);
    cmdSavePicture->setObjectName(QStringLiteral("cmdSavePicture"));
    cmdCompare = new QPushButton(QStringLiteral("&Compare With\u2026"), this);
    cmdCompare->setObjectName(QStringLiteral("cmdCompare"));
    cmdCompare->setToolTip(QStringLiteral("Another session over this one, aligned on the starts or on a marker of each"));
    cmdStopCompare = new QPushButton(QStringLiteral("&End Comparison"), this);
    cmdStopCompare->setObjectName(QStringLiteral("cmdStopCompare"));
    // Shown only after compareWith succeeds, and hidden again by stopComparing.
    cmdStopCompare->hide();
    cmdAddMarker = new QPushButton(QStringLiteral("Add &Marker"), this);
    cmdAddMarker->setObjectName(QStringLiteral("cmdAddMarker"));
    cmdAddMarker->setToolTip(QStringLiteral("A marker at the play position (M); right click in the overview for one "
                                            "under the pointer"));
    lblPointer = new QLabel(this);
    lblPointer->setObjectName(QStringLiteral("lblPointer"));
    lblPointer->setAccessibleName(QStringLiteral("Under the pointer"));
    // The keys are the overview's: the picture keeps the focus, the buttons answer to
    // their access keys.
    for (QWidget* w : std::initializer_list<QWidget*>{cmdWholeSession, cmdSavePicture, cmdAddMarker, cmdCompare,
                                                      cmdStopCompare})
        w->setFocusPolicy(Qt::NoFocus);
    hscOverview->setFocusPolicy(Qt::NoFocus);
    // Focus given to the window goes to the picture, since all the buttons and the scroll bar
    // refuse focus.
    setFocusProxy(picOverview);
    lblOverviewNote = new QLabel(this);
    lblOverviewNote->setObjectName(QStringLiteral("lblOverviewNote"));
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* hint = new QLabel(QStringLiteral("Click: position \u00B7 wheel, +/\u2212: zoom \u00B7 right click: marker"
                                           " \u00B7 Shift+drag, Shift+click two markers: a span's figures"), this);
    // Disabled only so the hint shows greyed; it takes no input.
    hint->setEnabled(false);
    // The texts give way before the window leaves a small screen: they are cut, the
    // buttons stay whole.
    for (QLabel* l : {lblOverviewNote, lblPointer}) {
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->setMinimumWidth(0);
    }
    // The session's figures and the hint wrap onto further lines rather than being cut.
    for (QLabel* l : {lblSummary, hint}) {
        l->setWordWrap(true);
        l->setMinimumWidth(0);
    }

    fraSpan = new QWidget(this);
    fraSpan->setObjectName(QStringLiteral("fraSpan"));
    fraSpan->setAccessibleName(QStringLiteral("Figures of the span"));
    lblSpan = new QLabel(fraSpan);
    lblSpan->setObjectName(QStringLiteral("lblSpan"));
    lblSpan->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblSpan->setTextFormat(Qt::RichText);
    cmdCopySpan = new QPushButton(QStringLiteral("&Copy"), fraSpan);
    cmdCopySpan->setObjectName(QStringLiteral("cmdCopySpan"));
    cmdCopySpan->setToolTip(QStringLiteral("The span's figures on the clipboard, separated by tabs"));
    cmdMarkSpan = new QPushButton(QStringLiteral("Mark &Span"), fraSpan);
    cmdMarkSpan->setObjectName(QStringLiteral("cmdMarkSpan"));
    cmdMarkSpan->setToolTip(QStringLiteral("A marker at the span's start with its figures in the note"));
    cmdCloseSpan = new QPushButton(QStringLiteral("Close"), fraSpan);
    cmdCloseSpan->setObjectName(QStringLiteral("cmdCloseSpan"));
    for (QWidget* w : std::initializer_list<QWidget*>{cmdCopySpan, cmdMarkSpan, cmdCloseSpan})
        w->setFocusPolicy(Qt::NoFocus);
    auto* spanLayout = new QHBoxLayout(fraSpan);
    spanLayout->setContentsMargins(0, 2, 0, 2);
    spanLayout->addWidget(lblSpan, 1);
    auto* spanButtons = new QVBoxLayout;
    spanButtons->addWidget(cmdCopySpan);
    spanButtons->addWidget(cmdMarkSpan);
    spanButtons->addWidget(cmdCloseSpan);
    spanButtons->addStretch(1);
    spanLayout->addLayout(spanButtons);
    // Stays hidden until showSpan shows it; closeSpan hides it again.
    fraSpan->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblOverviewNote, 1);
    buttons->addWidget(cmdAddMarker);
    buttons->addWidget(cmdCompare);
    buttons->addWidget(cmdStopCompare);
    buttons->addWidget(cmdWholeSession);
    buttons->addWidget(cmdSavePicture);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(picOverview, 1);
    layout->addWidget(hscOverview);
    layout->addWidget(lblPointer);
    layout->addWidget(lblSummary);
    layout->addWidget(fraSpan);
    layout->addWidget(hint);
    layout->addLayout(buttons);

    // The picture's requests come back through these callbacks, so seeks, zooms and marker edits
    // all pass through this window's handling.
    picOverview->seekRequested = [this](int64_t ms) { moveTo(ms); };
    picOverview->viewChanged = [this] { followView(); };
    picOverview->userScrolled = [this] { following_ = picOverview->inView(picOverview->cursorMs()); };
    picOverview->markerAddRequested = [this](int64_t ms) { emit markerAddRequested(ms); };
    picOverview->markerMoveRequested = [this](int index, int64_t ms) { emit markerMoveRequested(index, ms); };
    picOverview->pointerMoved = [this](int64_t ms) { lblPointer->setText(picOverview->readoutText(ms)); };
    // Programmatic updates in followView are blocked, so this handler only runs for changes not
    // made by followView.
    connect(hscOverview, &QScrollBar::valueChanged, this, [this](int v) { picOverview->scrollTo(v); });
    // The user's own scrolling stops the view following the play position while it is
    // out of view, and brings it back once it shows the position again.
    connect(hscOverview, &QScrollBar::actionTriggered, this, [this](int) {
        // actionTriggered fires before the value changes, so the slider position is the one the
        // action is about to set.
        picOverview->scrollTo(hscOverview->sliderPosition());
        following_ = picOverview->inView(picOverview->cursorMs());
    });
    connect(cmdWholeSession, &QPushButton::clicked, this, [this] {
        picOverview->showWholeSession();
        following_ = true;
    });
    connect(cmdSavePicture, &QPushButton::clicked, this, [this] { cmdSavePicture_Click(); });
    connect(cmdAddMarker, &QPushButton::clicked, this, [this] { cmdAddMarker_Click(); });
    connect(cmdCompare, &QPushButton::clicked, this, [this] { cmdCompare_Click(); });
    connect(cmdStopCompare, &QPushButton::clicked, this, [this] { stopComparing(); });
    picOverview->spanSelected = [this](int64_t from, int64_t to) { showSpan(from, to); };
    connect(cmdCopySpan, &QPushButton::clicked, this, [this] { cmdCopySpan_Click(); });
    connect(cmdMarkSpan, &QPushButton::clicked, this, [this] { cmdMarkSpan_Click(); });
    connect(cmdCloseSpan, &QPushButton::clicked, this, [this] { closeSpan(); });

    timer_ = new QTimer(this);
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, [this] { Refresh(); });
    // Sets the scroll bar's range and value to match the fresh view before any session is shown.
    followView();
}

void OverviewWindow::showEvent(QShowEvent*)
{
    // Refreshes at once so showing does not wait a full tick; the timer runs only while the window
    // is shown.
    Refresh();
    timer_->start();
}

void OverviewWindow::hideEvent(QHideEvent*)
{
    timer_->stop();
    emit hidden();
}

void OverviewWindow::followView()
{
    // Without the blocker, setValue would emit valueChanged and call scrollTo back into the
    // picture while it is reporting its own view.
    const QSignalBlocker block(hscOverview);
    hscOverview->setRange(0, picOverview->scrollRange());
    // The page step is the plot's width and a single step a twentieth of it, each at least 1; a
    // plot 800 wide pages by 800 and steps by 40.
    hscOverview->setPageStep(std::max(1, picOverview->plotRect().width()));
    hscOverview->setSingleStep(std::max(1, picOverview->plotRect().width() / 20));
    hscOverview->setValue(picOverview->view().firstColumn);
}

void OverviewWindow::Refresh()
{
    // A hook that is not set counts as giving no file.
    const QString path = hooks_.sessionFile ? hooks_.sessionFile() : QString();
    const QFileInfo info(path);
    // The file shown is read again when it is another one or it changed (a new take).
    const bool recording = hooks_.recording && hooks_.recording();
    // The key is the path, size and modification time joined by '|', so a rewritten file with the
    // same path still reloads; with no path it is "recording" or empty, so starting or stopping a
    // recording reloads and swaps the note.
    const QString key = path.isEmpty() ? (recording ? QStringLiteral("recording") : QString())
                                       : path + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|')
                                             + QString::number(info.lastModified().toMSecsSinceEpoch());
    // What the live counter says goes with it: counting off, no count.
    const bool counting = !hooks_.bdCounting || hooks_.bdCounting();
    if (counting != counting_) {
        counting_ = counting;
        // Only when no reload follows: reload rebuilds the summary and title itself with the new
        // counting_, and an empty series has no figures to redo.
        if (key == shownKey_ && !picOverview->series().empty()) {
            lblSummary->setText(SummaryWithMarkers(picOverview->series().summary, markers_.size(), counting_));
            setName(name_);
        }
    }
    if (key != shownKey_) {
        shownKey_ = key;
        reload(path);
    }
    // A new name (Save As) shows at once; the file shown is the same.
    const QString name = hooks_.sessionName ? hooks_.sessionName() : QString();
    // An empty name from the hook never replaces the one shown.
    if (!path.isEmpty() && name != name_ && !name.isEmpty())
        setName(name);
    picOverview->setState(hooks_.stateText ? hooks_.stateText() : QString());
    // With no file the cursor is -1, so no stale position is drawn.
    picOverview->setCursorMs(hooks_.soundPosition && !path.isEmpty() ? hooks_.soundPosition() : -1);
    followPosition();
    // A marker needs both a file and a known position.
    cmdAddMarker->setEnabled(!path.isEmpty() && picOverview->cursorMs() >= 0);
}

void OverviewWindow::followPosition()
{
    // Zoomed in on a pair that plays: the view turns a page when the position nears its
    // right edge or has left it.
    const int64_t at = picOverview->cursorMs();
    // Nothing to turn at zoom step 0, where the whole session shows; the user's own scrolling can
    // also turn following off until the position is back in view.
    if (!following_ || at < 0 || picOverview->zoomStep() == 0 || !(hooks_.playing && hooks_.playing()))
        return;
    const double x = OverviewXOf(picOverview->series(), picOverview->view(), double(at));
    // On a plot 800 wide the page turns once the cursor reaches x 760 or goes off the left, and
    // scrollToShow then sets it 80 in from the left.
    if (x < 0 || x >= picOverview->plotRect().width() * 0.95)
        picOverview->scrollToShow(at);
}

void OverviewWindow::setName(const QString& name)
{
    name_ = name;
    setWindowTitle(name.isEmpty() ? QStringLiteral("Session Overview")
                                  : QStringLiteral("Session Overview \u2013 %1").arg(name));
    picOverview->setTitle(name.isEmpty() ? QString() : SessionTitle(name, picOverview->series(), counting_));
}

void OverviewWindow::moveTo(int64_t ms)
{
    // With no readings only a seek to 0 goes through, so Home still reaches the player.
    if (picOverview->series().empty() && ms != 0)
        return;
    if (hooks_.seek)
        hooks_.seek(std::max<int64_t>(0, ms));
    // Refreshes now so the cursor shows the new position without waiting for the timer, then
    // scrolls it into view if the seek took it outside.
    Refresh();
    // The view goes with the position the user chose.
    following_ = true;
    if (picOverview->cursorMs() >= 0 && !picOverview->inView(picOverview->cursorMs()))
        picOverview->scrollToShow(picOverview->cursorMs());
}

int64_t OverviewWindow::stepMs() const
{
    // A step is a twentieth of the time across the plot and at least 10 ms: 50 ms per column on
    // 800 columns spans 40000 ms, a step of 2000 ms, and Ctrl's twenty steps cover a whole width.
    const double span = picOverview->view().msPerColumn * picOverview->plotRect().width();
    return std::max<int64_t>(10, std::llround(span / 20));
}

void OverviewWindow::zoomBy(int steps)
{
    // Around the play position while it is in view, else around the middle.
    const int64_t at = picOverview->cursorMs();
    // The play position keeps its place on screen while zooming; otherwise the plot's middle does.
    const double x = at >= 0 && picOverview->inView(at)
                         ? OverviewXOf(picOverview->series(), picOverview->view(), double(at))
                         : picOverview->plotRect().width() / 2.0;
    picOverview->zoomAt(steps, x);
}

void OverviewWindow::cmdAddMarker_Click()
{
    const int64_t at = hooks_.soundPosition ? hooks_.soundPosition() : -1;
    // Reads the position from the hook rather than the picture's cursor, so it holds even between
    // refreshes.
    if (at >= 0 && !(hooks_.sessionFile ? hooks_.sessionFile() : QString()).isEmpty())
        emit markerAddRequested(at);
}

void OverviewWindow::keyPressEvent(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const int64_t at = picOverview->cursorMs();
    // end is the session's last time, at least 0.
    const int64_t end = std::max(0, picOverview->series().maxTimeMs);
    switch (e->key()) {
    case Qt::Key_Space:
        // Space toggles play except while recording; Refresh shows the new state at once.
        if (hooks_.playStop && !(hooks_.recording && hooks_.recording()))
            hooks_.playStop();
        Refresh();
        break;
    case Qt::Key_Home:
        moveTo(0);
        break;
    case Qt::Key_End:
        moveTo(end);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (at >= 0) {
            const int64_t step = ctrl ? stepMs() * 20 : stepMs();
            moveTo(std::clamp<int64_t>(at + (e->key() == Qt::Key_Left ? -step : step), 0, end));
        }
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(1);
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        zoomBy(-1);
        break;
    case Qt::Key_0:
        picOverview->showWholeSession();
        following_ = true;
        break;
    case Qt::Key_M:
        cmdAddMarker_Click();
        break;
    case Qt::Key_Escape:
        close();
        break;
    // Only Ctrl+W closes; a plain W goes to the base class unaccepted, like any other key.
    case Qt::Key_W:
        if (ctrl) {
            close();
            break;
        }
        QWidget::keyPressEvent(e);
        return;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    // Only keys handled above are accepted; the others returned early to the base class.
    e->accept();
}

namespace {
// The span's figures as the panel names them, beside the items they stand for.
const char* SpanCaption(const char* key)
{
    // Maps span item keys to the captions shown in the panel; a key not listed is returned as its
    // own text.
    static const std::pair<const char*, const char*> captions[] = {
        {"from_s", "From (s)"}, {"to_s", "To (s)"}, {"duration_s", "Duration (s)"}, {"readings", "Readings"},
        {"dial_min", "Dial min"}, {"dial_max", "Dial max"}, {"dial_mean", "Dial mean"},
        {"dial_sd", "Dial std. dev."}, {"bd_falls", "BD falls"}, {"bd_count_change", "BD COUNT change"},
        {"body_motion_holds", "Body-motion holds"}, {"body_motion_hold_s", "Hold time (s)"},
        {"link_losses", "Link losses"}, {"link_loss_s", "Link loss time (s)"}, {"gaps", "Gaps"},
        {"gap_s", "Gap time (s)"}, {"markers", "Markers"}};
    for (const auto& [k, caption] : captions)
        if (qstrcmp(k, key) == 0)
            return caption;
    return key;
}
}  // namespace

bool OverviewWindow::showSpan(int64_t fromMs, int64_t toMs)
{
    // The band is drawn with its ends in order whichever way the user dragged.
    picOverview->setSpan(std::min(fromMs, toMs), std::max(fromMs, toMs));
    QString error;
    span_ = SpanFigures{};
    // span_ is reset first so a failed scan leaves no figures from an earlier span; with no file
    // shown nothing is scanned.
    const bool ok = !shownPath_.isEmpty() && ScanSessionSpan(shownPath_, fromMs, toMs, markers_, span_, error);
    // The compared session over the same span at its aligned times.
    compareSpan_ = SpanFigures{};
    compareSpanOk_ = false;
    compareSpanError_.clear();
    if (ok && !compareFile_.isEmpty()) {
        // Shifts the scanned span by the comparison offset, so the compared session is read over
        // the times lined up with this one.
        const auto [from2, to2] = AlignedSpan(span_.fromMs, span_.toMs, picOverview->compareOffsetMs());
        // A failure here keeps its error for showSpanFigures, which still shows this session's
        // figures.
        compareSpanOk_ = ScanSessionSpan(compareFile_, from2, to2, compareMarkers_, compareSpan_, compareSpanError_);
    }
    if (!ok)
        lblSpan->setText((shownPath_.isEmpty() ? QStringLiteral("No session shown") : error).toHtmlEscaped());
    else
        showSpanFigures();
    // Elsewhere an enabled Copy button on a visible panel is taken to mean a span with figures is
    // shown.
    cmdCopySpan->setEnabled(ok);
    cmdMarkSpan->setEnabled(ok);
    fraSpan->show();
    return ok;
}

void OverviewWindow::showSpanFigures()
{
    if (compareSpanOk_) {
        // A column each for this session, the compared one and their difference, the
        // items in two halves side by side.
        const std::vector<SpanComparisonRow> rows = CompareSpans(span_, compareSpan_);
        const QString compared = QFileInfo(compareFile_).completeBaseName().toHtmlEscaped();
        const QString head = QStringLiteral("<td></td><td align=\"right\"><i>%1</i>&nbsp;</td>"
                                            "<td align=\"right\"><i>%2</i>&nbsp;</td>"
                                            "<td align=\"right\"><i>difference</i>&nbsp;&nbsp;&nbsp;&nbsp;</td>")
                                 .arg(name_.isEmpty() ? QStringLiteral("this") : name_.toHtmlEscaped(), compared);
        // The header appears twice because the rows are laid out as two halves side by side.
        QString html = QStringLiteral("<b>Span</b> compared with %1<table cellspacing=\"0\" cellpadding=\"1\"><tr>%2%2</tr>")
                           .arg(compared, head);
        // Half rounds up: 17 rows give 9, rows 0-8 on the left and 9-16 on the right, with the
        // last line's right side skipped.
        const size_t half = (rows.size() + 1) / 2;
        // An empty value shows as an en dash.
        auto cell = [](const QString& v) { return v.isEmpty() ? QStringLiteral("\u2013") : v; };
        for (size_t i = 0; i < half; ++i) {
            html += QStringLiteral("<tr>");
            for (size_t n : {i, i + half}) {
                if (n >= rows.size())
                    continue;
                const SpanComparisonRow& r = rows[n];
                html += QStringLiteral("<td>%1:&nbsp;</td><td align=\"right\"><b>%2</b>&nbsp;</td>"
                                       "<td align=\"right\"><b>%3</b>&nbsp;</td>"
                                       "<td align=\"right\">%4&nbsp;&nbsp;&nbsp;&nbsp;</td>")
                            .arg(QString::fromLatin1(SpanCaption(r.key)).toHtmlEscaped(), cell(r.first),
                                 cell(r.second), r.difference);
            }
            html += QStringLiteral("</tr>");
        }
        lblSpan->setText(html + QStringLiteral("</table>"));
        return;
    }
    {
        // Four pairs of caption and value to a row.
        QString html = QStringLiteral("<b>Span</b>");
        // A comparison whose span scan failed shows its error in the heading beside this session's
        // figures.
        if (!compareFile_.isEmpty() && !compareSpanError_.isEmpty())
            html += QStringLiteral(" (%1: %2)").arg(QFileInfo(compareFile_).completeBaseName(), compareSpanError_).toHtmlEscaped();
        html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\"><tr>");
        int n = 0;
        for (const SummaryItem& item : SpanItems(span_)) {
            // A new table row starts before every fourth item: items 0-3 on the first row, 4-7 on
            // the second.
            if (n > 0 && n % 4 == 0)
                html += QStringLiteral("</tr><tr>");
            html += QStringLiteral("<td>%1:&nbsp;</td><td align=\"right\"><b>%2</b>&nbsp;&nbsp;&nbsp;</td>")
                        .arg(QString::fromLatin1(SpanCaption(item.key)).toHtmlEscaped(),
                             item.value.isEmpty() ? QStringLiteral("\u2013") : QString::fromLatin1(item.value));
            ++n;
        }
        lblSpan->setText(html + QStringLiteral("</tr></table>"));
    }
}

void OverviewWindow::cmdCopySpan_Click()
{
    // With a comparison shown, this session is named by its name or else its file's base name.
    QApplication::clipboard()->setText(
        compareSpanOk_ ? SpanComparisonTabText(name_.isEmpty() ? QFileInfo(shownPath_).completeBaseName() : name_,
                                               QFileInfo(compareFile_).completeBaseName(), span_, compareSpan_)
                       : SpanTabText(span_));
}

void OverviewWindow::cmdMarkSpan_Click()
{
    // Only asks; the receiver adds the marker, and its new list comes back through setMarkers.
    emit spanMarkRequested(span_.fromMs, span_.toMs, QStringLiteral("Span: ") + SpanNote(span_));
}

void OverviewWindow::closeSpan()
{
    fraSpan->hide();
    // -1 for both ends removes the band from the picture.
    picOverview->setSpan(-1, -1);
}

void OverviewWindow::reload(const QString& path)
{
    // Another session: the comparison was aligned on the one shown so far.
    if (path != shownPath_)
        stopComparing();
    shownPath_ = path;
    // Any span shown belongs to the old reading, so it is closed.
    closeSpan();
    SessionSeries s;
    QString note;
    bool loaded = false;
    // Without a file the note says whether a take is being recorded.
    if (path.isEmpty()) {
        note = hooks_.recording && hooks_.recording()
                   ? QStringLiteral("Recording: the take shows here once it is stopped.")
                   : QStringLiteral("No session: load a pair, or record a take and stop it.");
    } else {
        QString error;
        if (!LoadSeries(path, s, error))
            note = error;
        else
            note = LoadNotice(path, s);
        // Counts as loaded only when LoadSeries gave no error; a successful load may still carry a
        // notice.
        loaded = error.isEmpty();
    }
    QString name = hooks_.sessionName ? hooks_.sessionName() : QString();
    if (name.isEmpty())
        name = QFileInfo(path).completeBaseName();
    const QString title = path.isEmpty() ? QString() : SessionTitle(name, s, counting_);
    // The marker count is the current list; setMarkers updates it when a new list arrives.
    lblSummary->setText(loaded ? SummaryWithMarkers(s.summary, markers_.size(), counting_) : QString());
    // Without a file the note fills the empty plot; with one, the empty text is shown only if the
    // session has no readings.
    picOverview->setSeries(std::move(s), title, path.isEmpty() ? note : QStringLiteral("No readings in this session"));
    setName(path.isEmpty() ? QString() : name);
    // A fresh session starts with the view following the play position.
    following_ = true;
    lblOverviewNote->setText(note);
    cmdSavePicture->setEnabled(!path.isEmpty());
    cmdCompare->setEnabled(!path.isEmpty());
}

bool OverviewWindow::compareWith(const QString& kvd, int ownMarker, int otherMarker, QString& why)
{
    SessionSeries s;
    if (!LoadSeries(kvd, s, why))
        return false;
    // Sorted by time with equal times keeping their order, the same sorting cmdCompare_Click
    // applies, so the indices chosen in the dialog pick the same markers.
    std::vector<SessionMarker> other = hooks_.markersOf ? hooks_.markersOf(kvd) : std::vector<SessionMarker>{};
    std::stable_sort(other.begin(), other.end(),
                     [](const SessionMarker& a, const SessionMarker& b) { return a.timeMs < b.timeMs; });
    // A negative index means the start; only an index past the end is refused.
    if (ownMarker >= int(markers_.size()) || otherMarker >= int(other.size())) {
        why = QStringLiteral("no such marker");
        return false;
    }
    const int64_t own = ownMarker < 0 ? 0 : markers_[size_t(ownMarker)].timeMs;
    const int64_t theirs = otherMarker < 0 ? 0 : other[size_t(otherMarker)].timeMs;
    // The offset is their time minus ours: our marker at 10000 ms and theirs at 25000 ms give
    // 15000, so at our time t the compared session is drawn from its t + 15000 and the two markers
    // line up.
    picOverview->setComparison(std::move(s), QFileInfo(kvd).completeBaseName(), theirs - own);
    compareFile_ = kvd;
    compareMarkers_ = std::move(other);
    // A span shown now gives the compared session's figures too.
    if (!fraSpan->isHidden() && cmdCopySpan->isEnabled())
        showSpan(span_.fromMs, span_.toMs);
    cmdStopCompare->show();
    // Marker numbers in the note count from 1, as in the dialog.
    compareAlignment_ = ownMarker < 0 && otherMarker < 0
                            ? QStringLiteral("aligned on the starts")
                            : QStringLiteral("marker %1 here on marker %2 there")
                                  .arg(ownMarker < 0 ? QStringLiteral("start") : QString::number(ownMarker + 1))
                                  .arg(otherMarker < 0 ? QStringLiteral("start") : QString::number(otherMarker + 1));
    lblOverviewNote->setText(
        QStringLiteral("Compared with %1, %2").arg(QFileInfo(kvd).completeBaseName(), compareAlignment_));
    return true;
}

SessionComparison OverviewWindow::comparison() const
{
    SessionComparison c;
    // With no comparison the returned value keeps its defaults.
    if (compareFile_.isEmpty())
        return c;
    c.kvd = compareFile_;
    c.offsetMs = picOverview->compareOffsetMs();
    c.alignment = compareAlignment_;
    c.markers = int64_t(compareMarkers_.size());
    return c;
}

void OverviewWindow::stopComparing()
{
    // Leaves the note alone when nothing is being compared.
    if (compareFile_.isEmpty())
        return;
    compareFile_.clear();
    compareMarkers_.clear();
    picOverview->clearComparison();
    cmdStopCompare->hide();
    lblOverviewNote->clear();
    // A span already showing figures is scanned again without the compared session.
    if (!fraSpan->isHidden() && cmdCopySpan->isEnabled())
        showSpan(span_.fromMs, span_.toMs);
}

void OverviewWindow::cmdCompare_Click()
{
    FileRequest req;
    req.title = QStringLiteral("Compare With");
    req.filter = QStringLiteral("Kelvane session (*.wav;*.kvd)|*.wav;*.kvd");
    const std::optional<QString> chosen = dialogs_.chooseFile(req);
    if (!chosen || chosen->isEmpty())
        return;
    // The data file of the pair chosen by either of its files.
    const QFileInfo f(*chosen);
    QString kvd = *chosen;
    // A chosen sound file leads to the data file of the same base name: "take1.wav" gives
    // "take1.kvd", or "take1.KVD" when only that exists; if neither exists, the .KVD path goes on
    // to fail in LoadSeries.
    if (f.suffix().compare(QLatin1String("kvd"), Qt::CaseInsensitive) != 0) {
        kvd = f.dir().filePath(f.completeBaseName() + QStringLiteral(".kvd"));
        if (!QFileInfo(kvd).isFile())
            kvd = f.dir().filePath(f.completeBaseName() + QStringLiteral(".KVD"));
    }
    std::vector<SessionMarker> other = hooks_.markersOf ? hooks_.markersOf(kvd) : std::vector<SessionMarker>{};
    std::stable_sort(other.begin(), other.end(),
                     [](const SessionMarker& a, const SessionMarker& b) { return a.timeMs < b.timeMs; });
    int own = -1;
    int theirs = -1;
    // The alignment is asked only when either side has markers; otherwise both are aligned on
    // their starts.
    if (!markers_.empty() || !other.empty()) {
        if (!ChooseAlignment(this, QFileInfo(kvd).completeBaseName(), markers_, other, own, theirs))
            return;
    }
    QString why;
    if (!compareWith(kvd, own, theirs, why))
        dialogs_.message(QStringLiteral("%1 cannot be compared: %2").arg(QDir::toNativeSeparators(kvd), why),
                         MsgButtons::OK, MsgIcon::Exclamation, QStringLiteral("Compare With"));
}

void OverviewWindow::cmdSavePicture_Click()
{
    FileRequest req;
    req.save = true;
    req.title = QStringLiteral("Save Picture");
    req.filter = QStringLiteral("PNG picture (*.png)|*.png");
    req.startName = (name_.isEmpty() ? QStringLiteral("overview") : name_) + QStringLiteral(".png");
    req.overwritePrompt = true;
    const std::optional<QString> chosen = dialogs_.chooseFile(req);
    if (!chosen || chosen->isEmpty())
        return;
    QString target = *chosen;
    // Adds the extension if the name chosen lacks it.
    if (!target.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        target += QStringLiteral(".png");
    // Drawn at the screen's pixel ratio so the saved picture matches what the window shows.
    const QImage img = picOverview->picture(devicePixelRatioF());
    QSaveFile f(target);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so an existing
    // picture survives a failed save.
    if (!f.open(QIODevice::WriteOnly) || !img.save(&f, "PNG") || !f.commit())
        dialogs_.message(QStringLiteral("The picture could not be saved: ") + f.errorString(), MsgButtons::OK,
                         MsgIcon::Exclamation, QStringLiteral("Save Picture"));
}

void OverviewWindow::setMarkers(std::vector<SessionMarker> markers)
{
    markers_ = std::move(markers);
    picOverview->setMarkers(markers_);
    // The span shown counts the markers in it as they are now.
    if (!fraSpan->isHidden() && cmdCopySpan->isEnabled()) {
        // The marker count is redone from the list alone; the file is not scanned again.
        span_.markers = MarkersInSpan(markers_, span_.fromMs, span_.toMs);
        showSpanFigures();
    }
    // With no series there are no figures to put the count beside.
    if (!picOverview->series().empty())
        lblSummary->setText(SummaryWithMarkers(picOverview->series().summary, markers_.size(), counting_));
}

void OverviewWindow::setDetails(SessionDetails details)
{
    details_ = std::move(details);
    // The clock start lets the picture show clock times in its readout.
    picOverview->setClockStart(details_.start);
}

}  // namespace kv
