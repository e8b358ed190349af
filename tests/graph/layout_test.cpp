// The main window's layout: the square panel's size rule, the height that follows the
// width (menu bar included), the items placed in panel coordinates, the left column kept
// left of the panel, and no layout at all during shutdown. Run at 100% and 200% scale:
// the logical layout is the same at both.

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <QStyle>
#include <cmath>
#include <memory>

#include "support/FakeClock.h"
#include "graph/LayoutGeometry.h"
#include "meter/MeterMath.h"
#include "platform/ClickLabel.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/Dialogs.h"
#include "platform/DrawSurface.h"
#include "shell/StatusLine.h"
#include "shell/frmMain.h"
#include "support/WindowParts.h"

using namespace kv;

namespace {

// Converts twips to pixels at 15 twips per pixel, rounded to nearest: 4600 twips gives 306.67, so
// 307 pixels; 6250 gives 417; 7200 + 850 = 8050 gives 537.
int Px(double twips) { return static_cast<int>(std::lround(twips / 15.0)); }

// Shortest distance from the panel's centre to a rectangle given in panel units
// (left, top, width, height with y up).
double DistanceFromCentre(const QRectF& r)
{
    // The rectangle's top edge is r.top() and its bottom edge lies r.height() below it, because
    // panel y grows upward.
    const double x0 = r.left(), x1 = r.left() + r.width();
    const double y1 = r.top(), y0 = r.top() - r.height();
    // The gap on each axis is zero when the rectangle spans that axis's zero line. Example: the
    // clock square at left 600, top 1000, width 400, height 400 has dx = 600 and dy = 600, so its
    // distance is about 848.5.
    const double dx = (x0 > 0) ? x0 : (x1 < 0 ? -x1 : 0);
    const double dy = (y0 > 0) ? y0 : (y1 < 0 ? -y1 : 0);
    return std::hypot(dx, dy);
}

}  // namespace

// Each test slot runs against a freshly built main window, which init() creates and cleanup()
// destroys.
class LayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<MemoryCommControl> comm;
    // Declared after the services it is built from, so member destruction tears the window down
    // before the fakes it holds references to.
    std::unique_ptr<frmMain> w;

    // Panel width in logical pixels; the panel is square, so this is also its height.
    int panelPx() const { return kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->width(); }
    // The status line's height: it sits below the layout and adds only itself.
    int statusPx() const { return kvtest::Child<kv::StatusLine>(*w, "statusLine")->isHidden() ? 0 : kvtest::Child<kv::StatusLine>(*w, "statusLine")->height(); }
    // The window height outside the central widget: the menu bar plus the status line when it is
    // shown.
    int barsPx() const { return w->menuBar()->height() + statusPx(); }

    // Resizes the window and waits for the layout to settle (the window system may
    // deliver the resize later).
    void resizeTo(int width, int height)
    {
        // A resize may be applied only once its event arrives, so events are pumped first.
        w->resize(width, height);
        QCoreApplication::processEvents();
        // Form_Resize is called directly so the layout runs even when no resize event reached it;
        // the second pump then applies the geometry it set, such as the snapped height.
        w->Form_Resize();
        QCoreApplication::processEvents();
    }

    // Passes the widget's parent-relative geometry and the panel width to WidgetToPanel, giving a
    // rectangle in panel units as left, top, width, height with y up.
    QRectF inPanel(const QWidget* item) const { return WidgetToPanel(item->geometry(), panelPx()); }

private slots:
    void init()
    {
        // A new temporary directory per test, so nothing the window writes there carries over
        // between tests.
        dir = std::make_unique<QTemporaryDir>();
        clock = std::make_unique<FakeClock>();
        dialogs = std::make_unique<ScriptedDialogs>();
        comm = std::make_unique<MemoryCommControl>();
        w = std::make_unique<frmMain>(Services{*clock, *dialogs, *comm, dir->path()});
        // Grid levels 1..6 at i·65536/7, evenly spaced below 65536: level 1 is about 9362 and
        // level 6 about 56174.
        for (int i = 1; i <= 6; ++i)
            kvtest::WindowPeer::state(*w).Grid_Levels[i] = static_cast<float>(i * 65536.0 / 7.0);
        // Gain labels are filled before the window is shown, so the first layout and paint already
        // see them.
        w->Init_Gain_Labels();
        w->show();
        // Geometry and grabbed pixels are only meaningful once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    // Resetting the window here matters: the next init() replaces the fakes one by one, which
    // would otherwise destroy services a live window still refers to.
    void cleanup() { w.reset(); }

    // Width is in pixels, so twips are width × 15; the rows follow panel = widthTwips − 4800,
    // never below 6250. For 737 pixels, 11055 − 4800 = 6255; for 736, 6240 is raised to 6250.
    void panelFollowsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("panelTwips");
        QTest::addColumn<bool>("clampedToMinimum");
        // 500 pixels is below the window's minimum width, so the window stays at that minimum.
        QTest::newRow("narrower than allowed") << 500 << 6250 << true;
        QTest::newRow("11040 twips") << 736 << 6250 << false;
        QTest::newRow("11055 twips: grows") << 737 << 6255 << false;
        QTest::newRow("12000 twips") << 800 << 7200 << false;
        QTest::newRow("15000 twips") << 1000 << 10200 << false;
    }

    void panelFollowsWidth()
    {
        QFETCH(int, width);
        QFETCH(int, panelTwips);
        QFETCH(bool, clampedToMinimum);
        // The requested height of 900 does not matter, because the window snaps its height to the
        // width.
        resizeTo(width, 900);
        if (clampedToMinimum)
            QCOMPARE(w->width(), w->minimumWidth());
        else
            QCOMPARE(w->width(), width);
        const QRect panel = kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->geometry();
        // Example at width 800: 12000 − 4800 = 7200 twips, which is 480 pixels, and the panel
        // starts at Px(4600) = 307.
        QCOMPARE(panel.width(), Px(panelTwips));
        QCOMPARE(panel.height(), panel.width());
        QCOMPARE(panel.left(), Px(4600));
        QCOMPARE(panel.top(), 0);
        // Client area with the menu bar: panel height + 850 twips, and the status line
        // below it.
        QTRY_COMPARE(w->height(), Px(panelTwips + 850) + statusPx());
        // The central widget, the menu bar and the status line together fill the window with no
        // gap.
        QTRY_COMPARE(w->centralWidget()->height() + barsPx(), w->height());
        QVERIFY(w->State().Resized);
        // The panel's centred coordinates.
        QCOMPARE(kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->scaleLeft(), -1000.0);
        QCOMPARE(kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->scaleTop(), 1000.0);
        QCOMPARE(kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->scaleWidth(), 2000.0);
        QCOMPARE(kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->scaleHeight(), -2000.0);
    }

    // The height follows only the width, so shrinking just the height, even below the panel, is
    // undone.
    void heightOnlyResizeSnapsBack()
    {
        resizeTo(800, 900);
        QTRY_COMPARE(w->height(), Px(7200 + 850) + statusPx());
        w->resize(800, 650);
        QTRY_COMPARE(w->height(), Px(7200 + 850) + statusPx());
        // The panel keeps the 480 pixels that the 800 pixel width gives it.
        QCOMPARE(kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->width(), Px(7200));
        w->resize(800, 300);
        QTRY_COMPARE(w->height(), Px(7200 + 850) + statusPx());
    }

    void nothingChangesDuringShutdown()
    {
        resizeTo(800, 900);
        const QRect panel = kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->geometry();
        const QRect knob = kvtest::Child<kv::DrawSurface>(*w, "picKnob")->geometry();
        // Resized is cleared first, so the check at the end shows that the shutdown-time resize
        // did not set it again.
        kvtest::WindowPeer::state(*w).Resized = false;
        // With Quit_Flag set, neither the resize event nor a direct Form_Resize may move items or
        // snap the height.
        kvtest::WindowPeer::state(*w).Quit_Flag = true;
        w->resize(1000, 620);
        QCoreApplication::processEvents();
        w->Form_Resize();
        QCoreApplication::processEvents();
        QCOMPARE(kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->geometry(), panel);
        QCOMPARE(kvtest::Child<kv::DrawSurface>(*w, "picKnob")->geometry(), knob);
        QCOMPARE(w->height(), 620);  // not snapped to the panel
        QVERIFY(!w->State().Resized);
    }

    void itemsLandAtTheirCoordinates_data()
    {
        QTest::addColumn<int>("width");
        // 736 pixels gives the smallest, 6250 twip panel; 1000 pixels gives a 10200 twip panel.
        QTest::newRow("smallest panel") << 736;
        QTest::newRow("wide window") << 1000;
    }

    void itemsLandAtTheirCoordinates()
    {
        QFETCH(int, width);
        resizeTo(width, 900);
        const int P = panelPx();
        // Example: at P = 417 one pixel is 2000/417, about 4.8 panel units.
        const double tol = 2000.0 / P;  // one pixel in panel units
        struct Item {
            const char* name;
            QWidget* widget;
            double left, top, width, height;  // height < 0: as designed, not checked
        };
        // Left and top give the top-left corner in panel units with y up. The clock square fills
        // the top-right corner, the knob sits 400 units in from the bottom-left, and the two 150
        // unit buttons stack 50 units apart.
        const Item items[] = {
            {"picTime", kvtest::Child<kv::DrawSurface>(*w, "picTime"), 600, 1000, 400, 400},
            {"picKnob", kvtest::Child<kv::DrawSurface>(*w, "picKnob"), -1000, -600, 400, 400},
            {"cmdUp", kvtest::Child<QPushButton>(*w, "cmdUp"), 800, -600, 150, 150},
            {"cmdDown", kvtest::Child<QPushButton>(*w, "cmdDown"), 800, -800, 150, 150},
        };
        // B-M Detect: 500 units wide and centred, or wider round the same centre when its
        // text needs more (as wide as the indicator, the spacing and the text).
        {
            const QRectF r = inPanel(kvtest::Child<QCheckBox>(*w, "chkBmDetect"));
            // The check box's top edge sits at −850 in panel units.
            QVERIFY(std::abs(r.top() + 850) <= tol);
            // Centred means left plus half the width is within 1.5 pixels of x = 0.
            QVERIFY2(std::abs(r.left() + r.width() / 2) <= 1.5 * tol, qPrintable(QString::number(r.left())));
            QVERIFY(r.width() >= 500 - tol);
            const QStyle* st = kvtest::Child<QCheckBox>(*w, "chkBmDetect")->style();
            // The smallest width that shows the check box's whole text: the style's indicator
            // width plus its label spacing plus the text's advance.
            const int needed = st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, kvtest::Child<QCheckBox>(*w, "chkBmDetect"))
                             + st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, kvtest::Child<QCheckBox>(*w, "chkBmDetect"))
                             + QFontMetrics(kvtest::Child<QCheckBox>(*w, "chkBmDetect")->font()).horizontalAdvance(kvtest::Child<QCheckBox>(*w, "chkBmDetect")->text());
            QVERIFY(kvtest::Child<QCheckBox>(*w, "chkBmDetect")->width() >= needed);
            // A check box wider than 500 units may exceed that need by at most 6 pixels.
            if (r.width() > 500 + tol)
                QVERIFY(kvtest::Child<QCheckBox>(*w, "chkBmDetect")->width() <= needed + 6);
        }
        for (const Item& it : items) {
            const QRectF r = inPanel(it.widget);
            const QString what = QString::fromLatin1(it.name);
            QVERIFY2(std::abs(r.left() - it.left) <= tol, qPrintable(what));
            QVERIFY2(std::abs(r.top() - it.top) <= tol, qPrintable(what));
            QVERIFY2(std::abs(r.width() - it.width) <= tol, qPrintable(what));
            // A negative height in the table skips the height check for that item.
            if (it.height >= 0)
                QVERIFY2(std::abs(r.height() - it.height) <= tol, qPrintable(what));
        }
        // The digital clock's corner; the gain text centred over the knob at -500.
        const QRectF time = inPanel(kvtest::Child<QLabel>(*w, "lblTime"));
        // The digital clock's label corner sits at (550, 925), and its right edge must not pass
        // the panel's right edge at 1000.
        QVERIFY(std::abs(time.left() - 550) <= tol && std::abs(time.top() - 925) <= tol);
        QVERIFY(time.left() + time.width() <= 1000 + tol);
        const QRectF gain = inPanel(kvtest::Child<QLabel>(*w, "lblGain"));
        // Centred over the knob, whose span −1000..−600 has its middle at −800.
        QVERIFY(std::abs(gain.left() + gain.width() / 2 - (-800)) <= tol);
        QVERIFY(std::abs(gain.top() - (-500)) <= tol);

        // The dial disc (radius 750) and the hub (radius 100) as filled shapes, read
        // from pixels between the scale's ticks (49 degrees clockwise from the top).
        const double a = 49.0 * M_PI / 180.0;
        // Samples the panel at radius r along the 49 degree direction, clockwise from the top: r =
        // 720 gives roughly (543, 472).
        auto at = [&](double r) { return FromQColor(kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->pixelAt(r * std::sin(a), r * std::cos(a))); };
        const VbColor dial = w->State().Dial_Color;
        const VbColor back = kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->backColor();
        // Inside the disc's radius of 750 the pixel is dial-coloured; at 785 it is outside the
        // disc but inside the tick radius of 800, and being between ticks it shows the background.
        QCOMPARE(at(720), dial);
        QCOMPARE(at(785), back);
        // At radius 80 the point is inside the 100 unit hub, which is black; at 125 it is back on
        // the dial.
        QCOMPARE(at(80), VbColor(Palette::Black));
        QCOMPARE(at(125), dial);

        // The readout, the warning block and the mode text lie outside the dial face and
        // its ticks (radius 800), clear of the scale labels and of each other, inside the
        // panel, and no other item of the panel covers them.
        QFont labelFont = kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->font();
        labelFont.setBold(true);
        // The scale label font is rebuilt here as bold at 3% of the panel width, at least 9
        // pixels: P = 417 gives 12 pixels by integer division.
        labelFont.setPixelSize(std::max(9, P * 3 / 100));
        const QFontMetrics lfm(labelFont);
        QList<QRect> scaleLabels;
        for (int v = 1; v <= 6; ++v) {
            const UserPoint at = DialLabelPoint(v);
            const QPointF tl = kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->toWidget(at.x, at.y);
            // Each scale label's box starts at its dial point mapped to widget pixels and takes
            // the size of its text.
            scaleLabels << QRect(tl.toPoint(), lfm.size(0, DialLabelText(v)));
        }
        // The mode label is given text and shown, so its real extent takes part in the overlap
        // checks.
        kvtest::Child<QLabel>(*w, "lblMode")->setText(QStringLiteral("demo mode"));
        kvtest::Child<QLabel>(*w, "lblMode")->show();
        const QList<QWidget*> labels{kvtest::Child<QLabel>(*w, "lblOutput"), kvtest::Child<QLabel>(*w, "lblWarning"), kvtest::Child<QLabel>(*w, "lblMode")};
        const QList<QWidget*> others{kvtest::Child<kv::DrawSurface>(*w, "picTime"), kvtest::Child<QLabel>(*w, "lblTime"), kvtest::Child<kv::DrawSurface>(*w, "picKnob"), kvtest::Child<QLabel>(*w, "lblGain"), kvtest::Child<QCheckBox>(*w, "chkBmDetect"), kvtest::Child<QPushButton>(*w, "cmdUp"), kvtest::Child<QPushButton>(*w, "cmdDown")};
        for (QWidget* it : labels) {
            const QString what = it->objectName();
            // A distance above 800 puts the whole rectangle beyond the tick circle.
            QVERIFY2(DistanceFromCentre(inPanel(it)) > 800, qPrintable(what));
            // These labels' geometry is compared in the panel's own pixels, so it must lie inside
            // the P × P square.
            QVERIFY2(QRect(0, 0, P, P).contains(it->geometry()), qPrintable(what));
            for (const QRect& l : scaleLabels)
                QVERIFY2(!it->geometry().intersects(l), qPrintable(what));
            // Each label is tested against the other labels and against every other panel item,
            // skipping itself.
            for (QWidget* o : labels + others)
                QVERIFY2(o == it || !it->geometry().intersects(o->geometry()),
                         qPrintable(what + QLatin1Char('/') + o->objectName()));
        }
        // The readout is readable: its widest text fits, in a font of at least 14 pixels.
        kvtest::Child<QLabel>(*w, "lblOutput")->setText(QStringLiteral("6.45"));
        QVERIFY(kvtest::Child<QLabel>(*w, "lblOutput")->sizeHint().width() <= kvtest::Child<QLabel>(*w, "lblOutput")->width());
        QVERIFY(kvtest::Child<QLabel>(*w, "lblOutput")->fontMetrics().height() <= kvtest::Child<QLabel>(*w, "lblOutput")->height());
        QVERIFY(QFontInfo(kvtest::Child<QLabel>(*w, "lblOutput")->font()).pixelSize() >= 14);
    }

    // Both needles swept through the whole circle, at their widest: every needle pixel
    // drawn on the dial shows on the screen, none lies under a label or a control.
    void needlesAreNeverHidden_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("smallest panel") << 736;
        QTest::newRow("wide window") << 1100;
    }

    void needlesAreNeverHidden()
    {
        QFETCH(int, width);
        resizeTo(width, 900);
        SessionState& s = kvtest::WindowPeer::state(*w);
        // Both needles are set to width 7, the widest needles checked.
        s.BaseNeedle_Width = 7;
        s.GainNeedle_Width = 7;
        s.Gain = 1.0f;
        s.Needle_Color = s.GainNeedle_Color;
        kvtest::Child<QLabel>(*w, "lblOutput")->setText(QStringLiteral("6.45"));
        kvtest::Child<QLabel>(*w, "lblMode")->setText(QStringLiteral("demo mode"));
        kvtest::Child<QLabel>(*w, "lblMode")->show();
        // The warning block is set opaque and drawn on the dial, so a needle pixel under it would
        // differ on screen.
        w->Set_Warning_Opaque(true);
        w->Draw_Dial(true);
        s.Reading = 0;
        w->Update_Dial();  // the first call centres the display needle on this reading
        const QRgb base = ToQColor(s.BaseNeedle_Color).rgb();
        const QRgb display = ToQColor(s.GainNeedle_Color).rgb();
        long long shown = 0, drawn = 0;
        int worstStep = -1;
        // 240 steps over the circle are 360/240 = 1.5 degrees apart.
        const int steps = 240;  // 1.5 degrees apart
        for (int i = 0; i < steps; ++i) {
            // Example: step 60 gives a reading of 60 × 65536 / 240 = 16384, a quarter of the full
            // scale of 65536.
            s.Reading = static_cast<int32_t>(i * 65536LL / steps);
            w->Update_Dial();
            // composed() is what was drawn on the surface; grab() is what the screen shows, child
            // widgets included. Both are converted to RGB32 so pixels can be compared as raw
            // values.
            const QImage surface = kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->composed().convertToFormat(QImage::Format_RGB32);
            const QImage screen = kvtest::Child<kv::DrawSurface>(*w, "picMeterPanel")->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(screen.size(), surface.size());
            for (int y = 0; y < surface.height(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(surface.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
                for (int x = 0; x < surface.width(); ++x) {
                    // Only pixels drawn in either needle colour count as needle pixels.
                    if (a[x] != base && a[x] != display)
                        continue;
                    ++drawn;
                    if (b[x] == a[x])
                        ++shown;
                    else
                        worstStep = i;
                }
            }
        }
        qInfo("%lld of %lld needle pixels visible over %d needle positions", shown, drawn, steps);
        // More than 400 pixels per needle per step: 240 × 2 × 400 = 192000.
        QVERIFY(drawn > steps * 2 * 400);  // both needles were drawn at every step
        QVERIFY2(shown == drawn, qPrintable(QStringLiteral("hidden at step %1").arg(worstStep)));
    }

    // The panel's size within the room the screen leaves (twips).
    void panelFitsTheScreen_data()
    {
        // All sizes are in twips. A maximum of 0 means no screen limit is known, and set sizes of
        // 0 mean the window size is left alone.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<int>("maxHeight");
        QTest::addColumn<bool>("systemSized");
        QTest::addColumn<int>("panel");
        QTest::addColumn<int>("setWidth");
        QTest::addColumn<int>("setHeight");
        // Enough room: 15000 − 4800 = 10200, and a height of 10200 + 850 = 11050 fits under 15000.
        QTest::newRow("room enough: the width rule") << 15000 << 9000 << 28800 << 15000 << false << 10200 << 0 << 11050;
        QTest::newRow("no limit known") << 22500 << 9000 << 0 << 0 << false << 17700 << 0 << 18550;
        // 14000 − 850 = 13150 is the largest panel that fits the height, and the width becomes
        // 13150 + 4800 = 17950.
        QTest::newRow("too tall: largest panel that fits, width follows")
            << 22500 << 9000 << 28800 << 14000 << false << 13150 << 17950 << 14000;
        // 18000 − 4800 = 13200, and 13200 + 850 = 14050 is exactly the maximum height.
        QTest::newRow("exactly fits") << 18000 << 9000 << 28800 << 14050 << false << 13200 << 0 << 14050;
        // The width is capped at the screen's 28800, so the panel is 28800 − 4800 = 24000 and the
        // height 24850.
        QTest::newRow("wider than the screen") << 30000 << 9000 << 28800 << 30000 << false << 24000 << 28800 << 24850;
        // The smallest panel of 6250 needs 6250 + 4800 = 11050 by 6250 + 850 = 7100 even though
        // the screen is smaller.
        QTest::newRow("screen below the smallest size")
            << 11050 << 7100 << 7680 << 5760 << false << 6250 << 11050 << 7100;
        // The height allows 15000 − 850 = 14150, less than the width rule's 24000, so the height
        // decides.
        QTest::newRow("maximised wide screen: height decides")
            << 28800 << 15000 << 28800 << 15000 << true << 14150 << 0 << 0;
        QTest::newRow("maximised tall screen: width decides")
            << 15000 << 20000 << 15000 << 20000 << true << 10200 << 0 << 0;
        // 6000 − 850 = 5150 is raised to the minimum panel of 6250.
        QTest::newRow("maximised below the smallest size")
            << 11050 << 6000 << 11050 << 6000 << true << 6250 << 0 << 0;
    }

    void panelFitsTheScreen()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, maxWidth);
        QFETCH(int, maxHeight);
        QFETCH(bool, systemSized);
        QFETCH(int, panel);
        QFETCH(int, setWidth);
        QFETCH(int, setHeight);
        const PanelFit fit = FitPanel(width, height, maxWidth, maxHeight, systemSized);
        QCOMPARE(fit.panelTwips, panel);
        QCOMPARE(fit.windowWidthTwips, setWidth);
        QCOMPARE(fit.windowHeightTwips, setHeight);
    }

    void keepInsideMovesTheWindowBack_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("inside stays") << QRect(10, 10, 800, 600) << QRect(10, 10, 800, 600);
        // The frame is moved up by the amount it overhangs a 740 pixel screen: 400 + 600 − 740 =
        // 260, so its top becomes 140.
        QTest::newRow("below the bottom") << QRect(100, 400, 800, 600) << QRect(100, 140, 800, 600);
        // 1366 − 800 = 566 is the furthest right the frame can start.
        QTest::newRow("past the right") << QRect(900, 10, 800, 600) << QRect(566, 10, 800, 600);
        QTest::newRow("above and left") << QRect(-50, -20, 800, 600) << QRect(0, 0, 800, 600);
        // A frame larger than the screen gets its top-left corner placed at the screen's origin.
        QTest::newRow("larger: corner inside") << QRect(300, 300, 1500, 900) << QRect(0, 0, 1500, 900);
    }

    void keepInsideMovesTheWindowBack()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, expected);
        QCOMPARE(KeepInside(frame, QRect(0, 0, 1366, 740)), expected);
    }

    void leftColumnStaysLeftOfThePanel_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("smallest") << 736;
        QTest::newRow("wide") << 1100;
    }

    void leftColumnStaysLeftOfThePanel()
    {
        QFETCH(int, width);
        resizeTo(width, 900);
        QTRY_COMPARE(w->centralWidget()->height() + barsPx(), w->height());
        const int client = w->centralWidget()->height();
        const QList<QWidget*> column{kvtest::Child<QGroupBox>(*w, "fraRecord"), kvtest::Child<QGroupBox>(*w, "picGraphBox"), kvtest::Child<QLabel>(*w, "lblBdCaption"), kvtest::Child<kv::ClickLabel>(*w, "lblBdDisplay"),
                                     kvtest::Child<QPushButton>(*w, "cmdResetCounter"), kvtest::Child<QPushButton>(*w, "cmdExit")};
        for (int i = 0; i < column.size(); ++i) {
            const QRect g = column[i]->geometry();
            // Each column item lies left of the panel's edge at Px(4600) = 307 pixels and within
            // the client height, and no two items overlap.
            QVERIFY2(g.left() >= 0 && g.right() < Px(4600), qPrintable(column[i]->objectName()));
            QVERIFY2(g.top() >= 0 && g.bottom() < client, qPrintable(column[i]->objectName()));
            for (int j = i + 1; j < column.size(); ++j)
                QVERIFY2(!g.intersects(column[j]->geometry()),
                         qPrintable(column[i]->objectName() + QLatin1Char('/') + column[j]->objectName()));
        }
        // Children of the record group and the graph box stay inside them.
        for (QGroupBox* box : {kvtest::Child<QGroupBox>(*w, "fraRecord"), kvtest::Child<QGroupBox>(*w, "picGraphBox")})
            for (QWidget* c : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                QVERIFY2(QRect(QPoint(0, 0), box->size()).contains(c->geometry()), qPrintable(c->objectName()));
        // The sound control's holder has room for a row of buttons 26 pixels high.
        QVERIFY(kvtest::Child<QWidget>(*w, "fraSound")->height() >= 26 + 4);
        QVERIFY(kvtest::Child<kv::DrawSurface>(*w, "picGraph")->height() >= 100);
    }

    // The status line lies below the whole layout, across the window, and every other
    // item keeps the place it has without it.
    void statusLineAddsOnlyItsHeight_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("smallest") << 736;
        QTest::newRow("wide") << 1100;
    }

    void statusLineAddsOnlyItsHeight()
    {
        QFETCH(int, width);
        // The window without its status line (and without the room the line adds to its
        // smallest size).
        const int lineHint = kvtest::Child<kv::StatusLine>(*w, "statusLine")->sizeHint().height();
        kvtest::Child<kv::StatusLine>(*w, "statusLine")->hide();
        w->setMinimumHeight(w->minimumHeight() - lineHint);
        resizeTo(width, 900);
        // At 736 pixels: PanelTwips(11040) = 6250, and Px(6250 + 850) = 473.
        QTRY_COMPARE(w->height(), Px(PanelTwips(width * 15) + 850));
        QMap<QString, QRect> without;
        const QList<QWidget*> items = w->centralWidget()->findChildren<QWidget*>();
        for (QWidget* c : items)
            without[c->objectName() + QString::number(quintptr(c))] = c->geometry();
        const int heightWithout = w->height();

        kvtest::Child<kv::StatusLine>(*w, "statusLine")->show();
        w->setMinimumHeight(w->minimumHeight() + lineHint);
        resizeTo(width, 900);
        // The status line must really be shown with some height, or the comparison below would
        // prove nothing.
        QVERIFY(statusPx() > 10);
        QTRY_COMPARE(w->height(), heightWithout + statusPx());
        // The status line starts right below the central widget, spans the full width and ends on
        // the window's last pixel row.
        QCOMPARE(kvtest::Child<kv::StatusLine>(*w, "statusLine")->geometry().top(), w->menuBar()->height() + w->centralWidget()->height());
        QCOMPARE(kvtest::Child<kv::StatusLine>(*w, "statusLine")->width(), w->width());
        QCOMPARE(kvtest::Child<kv::StatusLine>(*w, "statusLine")->geometry().bottom(), w->height() - 1);
        // Every central item keeps the geometry it had without the status line.
        for (QWidget* c : items)
            QVERIFY2(without[c->objectName() + QString::number(quintptr(c))] == c->geometry(),
                     qPrintable(c->objectName()));
    }

    void textsAreNotClipped()
    {
        // The texts are checked at the smallest window, with the widest expected texts set.
        resizeTo(736, 900);
        kvtest::Child<QLabel>(*w, "lblMode")->setText(QStringLiteral("demo mode"));
        kvtest::Child<QLabel>(*w, "lblOutput")->setText(QStringLiteral("6.45"));
        kvtest::Child<QLabel>(*w, "lblGain")->setText(QStringLiteral("1.75"));
        kvtest::Child<kv::ClickLabel>(*w, "lblBdDisplay")->setText(QStringLiteral("999.9"));
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            if (b->text().isEmpty() || !b->isVisibleTo(w.get()))
                continue;
            // Push buttons ask for a style minimum wider than their text; what matters is
            // that the text itself fits with a little room.
            const int needed = qobject_cast<QPushButton*>(b)
                ? b->fontMetrics().horizontalAdvance(b->text()) + 8 : b->sizeHint().width();
            // One pixel of slack is allowed on the width.
            QVERIFY2(needed <= b->width() + 1, qPrintable(b->objectName()));
            QVERIFY2(b->fontMetrics().height() <= b->height(), qPrintable(b->objectName()));
        }
        for (QLabel* l : w->findChildren<QLabel*>()) {
            // Labels without a parent or in another top-level window are skipped.
            if (l->text().isEmpty() || l->parentWidget() == nullptr || l->window() != w.get())
                continue;
            // The status line shortens its texts with "…" by design (whole in the tool tip).
            if (l->parentWidget() == kvtest::Child<kv::StatusLine>(*w, "statusLine"))
                continue;
            QVERIFY2(l->sizeHint().width() <= l->width() + 1, qPrintable(l->objectName() + QLatin1Char(' ') + l->text()));
            QVERIFY2(l->fontMetrics().height() <= l->height() + 2, qPrintable(l->objectName()));
        }
    }
};

// QTEST_MAIN builds the application and runs each slot between init() and cleanup().
QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
