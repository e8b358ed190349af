// The main window's layout: the left column of ordinary controls and the square meter
// panel on the right, whose size follows the window's width and whose height the
// window's height follows. Window measures are twips (15 per logical pixel); items in
// the panel are placed in the panel's own centred coordinates.

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <algorithm>

#include "graph/LayoutGeometry.h"
#include "platform/ClickLabel.h"
#include "platform/DrawSurface.h"
#include "platform/SoundControl.h"
#include "shell/frmMain.h"

namespace kv {

namespace {

// The left column, in logical pixels (x 8..298, all left of the panel at 4600 twips).
constexpr int kColLeft = 8;
constexpr int kColWidth = 290;
constexpr int kGap = 6;
constexpr int kRecordTop = 6;
constexpr int kRecordHeight = 176;
constexpr int kBottomRow = 30;      // BD COUNT, Zero and Exit
constexpr int kGraphMinHeight = 150;

// Places a widget by its panel coordinates on a panel of panelPx pixels.
void PlaceInPanel(QWidget* w, double left, double top, double width, double height, int panelPx)
{
    if (w)
        w->setGeometry(PanelToWidget(left, top, width, height, panelPx));
}

QFont Bold(const QFont& base, int pixelSize)
{
    QFont f(base);
    f.setBold(true);
    f.setPixelSize(std::max(8, pixelSize));
    return f;
}

}  // namespace

QSize frmMain::Client_Room() const
{
    const QScreen* sc = screen();
    if (!sc)
        return {};
    // The frame (title bar and borders) is known once the window is shown.
    const QRect frame = frameGeometry();
    const QSize decoration = isVisible() ? frame.size() - size() : QSize(0, 0);
    return sc->availableGeometry().size() - decoration;
}

void frmMain::Keep_On_Screen()
{
    const QScreen* sc = screen();
    if (!sc || !isVisible())
        return;
    const QSize decoration = frameGeometry().size() - geometry().size();
    // The frame as it will be once a pending resize is done.
    const QRect frame(frameGeometry().topLeft(), size() + decoration);
    const QRect inside = KeepInside(frame, sc->availableGeometry());
    if (inside.topLeft() != frame.topLeft())
        move(inside.topLeft());
}

// Fonts and frames of the controls and the smallest window; called once from Wire_Graph.
void frmMain::Wire_Layout()
{
    setMinimumSize(kPanelMinWindowTwips / kTwipsPerPixel, TwipsToPx(WindowHeightTwips(kPanelMinTwips)));

    lblBdCaption->setFont(Bold(font(), 13));
    lblBdCaption->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    lblBdDisplay->setFont(Bold(font(), 17));
    lblBdDisplay->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    lblBdDisplay->setToolTip(QStringLiteral("Click to start or stop counting"));
    lblLoadedFile->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    lblLoadedFile->setIndent(4);
    lblWAVTime->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    picGraphBox->setTitle(QString());
    lblOutput->setAlignment(Qt::AlignCenter);
    lblTime->setAlignment(Qt::AlignCenter);
    lblGain->setAlignment(Qt::AlignCenter);
    lblMode->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    cmdUp->setToolTip(QStringLiteral("Gain up"));
    cmdDown->setToolTip(QStringLiteral("Gain down"));
}

void frmMain::Form_Resize()
{
    if (state.Quit_Flag)
        return;
    // Setting the height below can call back in here from the window system; that run
    // would compute the same sizes, so it is skipped.
    if (Layout_Busy)
        return;
    Layout_Busy = true;

    const Window_Fit fit = Fit_Panel_And_Window();
    // The panel's centred coordinates.
    picMeterPanel->setScale(-1000, 1000, 2000, -2000);
    picMeterPanel->setDrawWidth(1);
    Set_Panel_Fonts(fit.panelPx);
    Place_Dial_And_Clock(fit.panelPx);
    Draw_Dial(true);
    Init_Graph();
    Place_Knob(fit.panelPx);
    Init_Knob();
    Place_Knob_Controls(fit.panelPx);
    Place_Readouts(fit.panelPx);
    Place_Left_Column(std::max(height() - fit.barPx - fit.statusPx, fit.panelPx));

    state.Resized = true;
    Layout_Busy = false;
}

frmMain::Window_Fit frmMain::Fit_Panel_And_Window()
{
    // The square panel at 4600 twips from the left, as wide as the window's width
    // asks and the screen's room allows; the window's height (menu bar included)
    // follows the panel, unless the window system decides the size (minimised,
    // maximised, full screen).
    const QWidget* bar = menuWidget();
    const int barPx = (bar && !bar->isHidden())
        ? std::max(bar->heightForWidth(width()), bar->sizeHint().height()) : 0;
    // The status line sits below all of it and adds its own height.
    const int statusPx = Status_Line_Height();
    const bool systemSized = windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    const QSize room = Client_Room();
    const PanelFit fit = FitPanel(PxToTwips(width()), PxToTwips(height() - statusPx), PxToTwips(room.width()),
                                  PxToTwips(room.height() - statusPx), systemSized);
    const int panelTw = fit.panelTwips;
    const int panelPx = TwipsToPx(panelTw);
    const int panelLeftPx = TwipsToPx(kPanelLeftTwips);
    picMeterPanel->setGeometry(panelLeftPx, 0, panelPx, panelPx);
    if (!systemSized) {
        const int w = fit.windowWidthTwips ? TwipsToPx(fit.windowWidthTwips) : width();
        const int h = fit.windowHeightTwips ? TwipsToPx(fit.windowHeightTwips) + statusPx : height();
        if (w != width() || h != height())
            resize(w, h);
        Keep_On_Screen();
    }
    return {panelPx, barPx, statusPx};
}

void frmMain::Set_Panel_Fonts(int panelPx)
{
    // Fonts of the panel's texts grow with the panel.
    lblOutput->setFont(Bold(font(), qRound(panelPx * 0.066)));
    lblTime->setFont(Bold(font(), qRound(panelPx * 0.046)));
    lblGain->setFont(Bold(font(), qRound(panelPx * 0.04)));
    lblMode->setFont(Bold(font(), qRound(panelPx * 0.034)));
    {
        QFont f = font();
        f.setPixelSize(std::max(QFontInfo(font()).pixelSize(), qRound(panelPx * 0.031)));
        chkBmDetect->setFont(f);
        f.setPixelSize(qRound(panelPx * 0.034));
        cmdUp->setFont(f);
        cmdDown->setFont(f);
    }
}

void frmMain::Place_Dial_And_Clock(int panelPx)
{
    picMeterPanel->setShapeGeometry(shaCentre, -100, 100, 200, 200);
    picMeterPanel->setShapeGeometry(shaCircle, -750, 750, 1500, 1500);
    PlaceInPanel(picTime, 600, 1000, 400, 400, panelPx);
    {
        const QFontMetrics fm(lblTime->font());
        lblTime->resize(fm.horizontalAdvance(QStringLiteral("00:00")) + 8, fm.height() + 4);
        lblTime->move(PanelToWidget(550, 925, 0, 0, panelPx).topLeft());
    }
}

void frmMain::Place_Knob(int panelPx)
{
    // The knob, and its gain text centred above it.
    PlaceInPanel(picKnob, -1000, -600, 400, 400, panelPx);
    {
        const QFontMetrics fm(lblGain->font());
        // As wide as the widest gain text: a width left from a larger panel would
        // push it past the panel's left edge.
        lblGain->resize(fm.horizontalAdvance(QStringLiteral("1.75")) + 10,
                        fm.height() + 2);
        const double half = PxToPanelUnits(lblGain->width(), panelPx) / 2.0;
        lblGain->move(PanelToWidget(-800 - half, -500, 0, 0, panelPx).topLeft());
    }
}

void frmMain::Place_Knob_Controls(int panelPx)
{
    // The body-motion check box and the gain buttons.
    // The box is 500 units wide and
    // centred, or as wide as its text needs in a large font, still centred.
    {
        const int h = std::max(chkBmDetect->sizeHint().height(), qRound(panelPx * 0.05));
        const QRect r = PanelToWidget(-250, -850, 500, 0, panelPx);
        const QStyle* st = chkBmDetect->style();
        const int needed = st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, chkBmDetect)
                         + st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, chkBmDetect)
                         + QFontMetrics(chkBmDetect->font()).horizontalAdvance(chkBmDetect->text()) + 4;
        const int w = std::max(r.width(), needed);
        chkBmDetect->setGeometry(r.x() - (w - r.width()) / 2, r.y(), w, h);
    }
    PlaceInPanel(cmdUp, 800, -600, 150, 150, panelPx);
    PlaceInPanel(cmdDown, 800, -800, 150, 150, panelPx);
}

void frmMain::Place_Readouts(int panelPx)
{
    // The readout in the band above the dial, between the mode text and the clock, and
    // the lag block and the mode text in the top-left corner: all clear of the dial face,
    // its ticks (radius 800) and its scale labels, so no needle is ever hidden.
    PlaceInPanel(lblOutput, -340, 990, 680, 175, panelPx);
    PlaceInPanel(lblWarning, -970, 970, 100, 100, panelPx);
    // The demo hint in the lower half of the dial face, below the hub, where no needle goes.
    if (lblDemoHint) {
        QFont f = font();
        f.setPixelSize(std::max(QFontInfo(font()).pixelSize(), qRound(panelPx * 0.032)));
        lblDemoHint->setFont(f);
        PlaceInPanel(lblDemoHint, -560, -180, 1120, 380, panelPx);
    }
    {
        const QFontMetrics fm(lblMode->font());
        const QRect r = PanelToWidget(-840, 970, 0, 100, panelPx);
        lblMode->setGeometry(r.x(), r.y(), fm.horizontalAdvance(QStringLiteral("demo mode")) + 12, r.height());
    }
}

void frmMain::Place_Left_Column(int clientPx)
{
    // The left column, in the client height left below the menu bar.
    // Its rows are as tall, and its buttons as wide, as their texts need in the font in
    // use (the sizes here are the least, for the usual font); Repeat moves below the
    // buttons when the three do not fit side by side.
    int recordHeight = kRecordHeight;
    {
        const int inner = kColWidth - 20;  // 10 px margin on each side
        const QFontMetrics fm(fraRecord->font());
        const int top = std::max(24, fm.height() + 8);
        const int rowH = std::max(28, cmdSaveAs->sizeHint().height());
        const int labelH = std::max(22, fm.height() + 4);
        const int loadW = std::max(82, cmdLoadKVFile->sizeHint().width());
        const int saveW = std::max(82, cmdSaveAs->sizeHint().width());
        const int repeatW = std::max(88, chkRepeat->sizeHint().width());
        int y = top;
        cmdLoadKVFile->setGeometry(10, y, loadW, rowH);
        cmdSaveAs->setGeometry(10 + loadW + 6, y, saveW, rowH);
        if (loadW + 6 + saveW + 12 + repeatW <= inner) {
            chkRepeat->setGeometry(10 + inner - repeatW, y, repeatW, rowH);
        } else {
            y += rowH + 4;
            chkRepeat->setGeometry(10, y, repeatW, rowH);
        }
        y += rowH + 8;
        lblLoadedFile->setGeometry(10, y, inner, labelH);
        y += labelH + 4;
        const int timeW = std::max(56, fm.horizontalAdvance(QStringLiteral("00:00:00")) + 6);
        hscFilePos->setGeometry(10, y + (labelH - 14) / 2, inner - timeW - 4, 14);
        lblWAVTime->setGeometry(10 + inner - timeW, y, timeW, labelH);
        y += labelH + 2;
        Slider1->setGeometry(10, y, inner, 22);
        y += 28;
        const int soundH = std::max(32, MMControl1 ? MMControl1->sizeHint().height() : 0);
        fraSound->setGeometry(10, y, inner, soundH);
        recordHeight = std::max(kRecordHeight, y + soundH + 6);
    }
    fraRecord->setGeometry(kColLeft, kRecordTop, kColWidth, recordHeight);
    const int bottomTop = clientPx - 8 - kBottomRow;
    const int graphTop = kRecordTop + recordHeight + kGap;
    const int graphHeight = std::max(kGraphMinHeight, bottomTop - kGap - graphTop);
    picGraphBox->setGeometry(kColLeft, graphTop, kColWidth, graphHeight);
    {
        const int chkH = std::max(22, chkGraphOn->sizeHint().height());
        chkGraphOn->setGeometry(10, 4, kColWidth - 20, chkH);
        picGraph->setGeometry(10, 4 + chkH + 4, kColWidth - 20, graphHeight - chkH - 18);
    }
    lblBdCaption->setGeometry(kColLeft + 2, bottomTop, 84, kBottomRow);
    lblBdDisplay->setGeometry(kColLeft + 88, bottomTop, 70, kBottomRow);
    cmdResetCounter->setGeometry(kColLeft + 164, bottomTop, 56, kBottomRow);
    cmdExit->setGeometry(kColLeft + kColWidth - 64, bottomTop, 64, kBottomRow);
}

}  // namespace kv
