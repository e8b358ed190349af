// The dial on a grabbed image: the scale, the needles at their angles, the readout,
// erasing that leaves no trace, widths, and the colour items.

#include <QtTest>

#include "MeterFixture.h"
#include "meter/ColourItems.h"
#include "meter/MeterMath.h"
#include "platform/Dialogs.h"

using namespace kv;
using namespace kvtest;

namespace {
// Tolerances below are half a degree, so degrees are converted to radians once here.
constexpr double kDeg = M_PI / 180.0;
}

// Each slot builds its own Panel, so no dial, session state or image carries over from one test to
// the next.
class DialTest : public QObject {
    Q_OBJECT
private slots:
    // Radius 775 lies just outside the 750-unit dial face the fixture draws, on the ring where the
    // scale ticks sit.
    void scaleHas25TicksAndSixLabels()
    {
        Panel p;
        // The image is grabbed once and sampled; pixelAt is used below for single checks against
        // the live surface.
        const QImage img = p.panel.composed();
        // Runs of text-coloured samples around the tick ring.
        int runs = 0;
        // first remembers whether the scan began inside a tick, so a tick cut in two by the start
        // angle can be merged at the end.
        bool inRun = false, first = false;
        // One sample per 0.1 degree around the full circle.
        const int samples = 3600;
        for (int i = 0; i < samples; ++i) {
            const double a = 2 * M_PI * i / samples;
            // With the y axis pointing up after setScale, x = r·sin a and y = r·cos a put a = 0
            // straight up and make angles grow clockwise.
            const QPointF w = p.panel.toWidget(775 * std::sin(a), 775 * std::cos(a));
            // A 2x2 block, so a thin diagonal tick cannot slip between two samples.
            bool on = false;
            for (int dx = 0; dx < 2; ++dx)
                for (int dy = 0; dy < 2; ++dy)
                    on = on || SameColour(img.pixelColor(int(w.x()) + dx, int(w.y()) + dy), p.state.Digital_Color);
            if (i == 0)
                first = on;
            // A run is counted on its rising edge only, so a tick many samples wide still counts
            // once.
            if (on && !inRun)
                ++runs;
            inRun = on;
        }
        if (inRun && first)
            --runs;  // one tick straddles the start of the scan
        // Example: a tick centred at angle 0 is on at i = 0 and again at i = 3599; without the
        // correction above it would count as 26.
        QCOMPARE(runs, 25);
        // No tick in the gap at the bottom.
        QVERIFY(!SameColour(p.panel.pixelAt(0, -775), p.state.Digital_Color));
        // Each label has text pixels near its fixed top-left corner.
        for (int v = 1; v <= 6; ++v) {
            // Labels are drawn down and to the right of this corner, so the box runs 120 units
            // right and 80 units down (y decreasing). Sampling every 5 units gives 24 × 16 = 384
            // points.
            const UserPoint at = DialLabelPoint(v);
            int ink = 0;
            for (int dx = 0; dx < 120; dx += 5)
                for (int dy = 0; dy < 80; dy += 5)
                    ink += SameColour(p.panel.pixelAt(at.x + dx, at.y - dy), p.state.Digital_Color);
            // More than 3 hits is enough to tell drawn text from a stray pixel.
            QVERIFY2(ink > 3, qPrintable(QStringLiteral("label %1").arg(v)));
        }
        // Whole ticks are wider than the others.
        auto width = [&](float v) {
            // The sweep covers ±0.08 rad in steps of 0.002 rad, 81 samples at radius 775. A wider
            // tick gives more text-coloured hits.
            const double a = DialTickAngle(v);
            int n = 0;
            for (int k = -40; k <= 40; ++k) {
                const double b = a + k * 0.002;
                n += SameColour(p.panel.pixelAt(775 * std::sin(b), 775 * std::cos(b)), p.state.Digital_Color);
            }
            return n;
        };
        QVERIFY(width(2.0f) > width(2.25f));
    }

    // The reading is one whose readout is "2.0", so the base needle has to lie exactly on the 2
    // tick.
    void baseNeedleOnTheTwoTick()
    {
        Panel p;
        p.state.Reading = 15485;
        p.dial->Update_Dial();
        QCOMPARE(p.lblOutput.text(), QStringLiteral("2.0"));
        const QImage img = p.panel.composed();
        const double tick = DialTickAngle(2.0f);
        // The tick is drawn where the scale says, and the needle points along it.
        const double tickSeen = MeasuredDialAngle(img, p.panel, 775, p.state.Digital_Color, tick, 0.05);
        // With the default window (around 0, ±pi) the whole circle at radius 450 is searched for
        // the base needle.
        const double needle = MeasuredDialAngle(img, p.panel, 450, p.state.BaseNeedle_Color);
        // Checking for NaN first separates "nothing drawn" from "drawn at the wrong angle".
        QVERIFY(!std::isnan(tickSeen) && !std::isnan(needle));
        QVERIFY2(std::abs(AngleDiff(tickSeen, tick)) < 0.5 * kDeg, qPrintable(QString::number(tickSeen)));
        // The needle is compared with the tick as drawn, not the computed angle, so scale and
        // needle have to agree on screen.
        QVERIFY2(std::abs(AngleDiff(needle, tickSeen)) < 0.5 * kDeg,
                 qPrintable(QStringLiteral("needle %1 tick %2").arg(needle).arg(tickSeen)));
    }

    void readingZeroBelowTheScale()
    {
        Panel p;
        p.state.Reading = 0;
        p.dial->Update_Dial();
        QCOMPARE(p.lblOutput.text(), QStringLiteral("0.45"));
        const double needle = MeasuredDialAngle(p.panel.composed(), p.panel, 450, p.state.BaseNeedle_Color);
        // 2.955 rad is just short of straight down (pi), so the needle sits clockwise past the end
        // of the scale.
        QVERIFY(std::abs(AngleDiff(needle, 2.955)) < 0.5 * kDeg);
    }

    void firstUpdatePointsStraightUp_data()
    {
        QTest::addColumn<int>("reading");
        QTest::newRow("low") << 1000;
        QTest::newRow("mid") << 32768;
        QTest::newRow("high") << 60000;
    }
    // Whatever the first reading, the display needle starts straight up, and that reading is
    // stored as the base.
    void firstUpdatePointsStraightUp()
    {
        QFETCH(int, reading);
        Panel p;
        p.state.Reading = reading;
        p.dial->Update_Dial();
        // The display needle is measured at radius 620, and the face is searched over the full
        // circle.
        const double needle = MeasuredDialAngle(p.panel.composed(), p.panel, 620, p.state.Needle_Color);
        QVERIFY2(std::abs(AngleDiff(needle, 0)) < 0.5 * kDeg, qPrintable(QString::number(needle)));
        QCOMPARE(p.state.Base_Reading, float(reading));
    }

    void gainChangeKeepsTheNeedle()
    {
        Panel p;
        p.state.Gain = 10;  // factor 5
        p.state.Reading = 32768;
        p.dial->Update_Dial();
        p.state.Reading = 33768;  // 1000 counts up: anticlockwise by 1000*5 counts' worth
        p.dial->Update_Dial();
        const double before = MeasuredDialAngle(p.panel.composed(), p.panel, 620, p.state.Needle_Color);
        // 65536 counts times the gain factor make one full turn. 1000 × 5 × 2pi / 65536 ≈ 0.479
        // rad, taken negative because a rising reading turns the needle anticlockwise.
        QVERIFY(std::abs(AngleDiff(before, -1000 * 5 * 2 * M_PI / 65536)) < 0.5 * kDeg);

        p.state.Gain = 15;  // factor 12
        p.dial->Update_Dial();
        const double after = MeasuredDialAngle(p.panel.composed(), p.panel, 620, p.state.Needle_Color);
        // A change of gain alone must not move the needle. Only the factor used for later changes
        // of the reading is different.
        QVERIFY2(std::abs(AngleDiff(after, before)) < 0.5 * kDeg,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));

        // Only a later change of the reading moves it, by the new factor.
        p.state.Reading = 34268;
        p.dial->Update_Dial();
        const double moved = MeasuredDialAngle(p.panel.composed(), p.panel, 620, p.state.Needle_Color);
        // 500 more counts at factor 12 give 6000 × 2pi / 65536 ≈ 0.575 rad further anticlockwise
        // from before.
        QVERIFY(std::abs(AngleDiff(moved, before - 500 * 12 * 2 * M_PI / 65536)) < 0.5 * kDeg);
    }

    void erasingLeavesNoTrace()
    {
        Panel p;
        p.state.Reading = 32768;
        p.dial->Update_Dial();
        p.state.Reading = 30000;  // display needle swings right, base needle moves a little
        p.dial->Update_Dial();
        p.state.Reading = 32768;
        p.dial->Update_Dial();
        // Back where it started: the face away from the two needles is plain dial face.
        const QImage img = p.panel.composed();
        // The reading fell by 2768 counts at factor 5, so 13840 × 2pi / 65536 ≈ 1.327 rad
        // clockwise, where the display needle was drawn in between.
        const double displayAngle = -(30000 - 32768) * 5 * 2 * M_PI / 65536;
        // The samples start at radius 200, clear of the hub (radius 100), and stop at 650, inside
        // the face.
        for (int r = 200; r <= 650; r += 25) {
            const QPointF w = p.panel.toWidget(r * std::sin(displayAngle), r * std::cos(displayAngle));
            // Each sample must be face colour. Any needle pixel left from the middle update means
            // erasing failed.
            QVERIFY2(SameColour(img.pixelColor(int(w.x()), int(w.y())), p.state.Dial_Color),
                     qPrintable(QStringLiteral("trace at radius %1").arg(r)));
        }
    }

    void widthZeroDrawsNoNeedle_data()
    {
        QTest::addColumn<bool>("display");
        QTest::newRow("display needle") << true;
        QTest::newRow("base-line needle") << false;
    }
    void widthZeroDrawsNoNeedle()
    {
        QFETCH(bool, display);
        Panel p;
        // Only the needle whose width is set to 0 is checked; the other one stays drawn.
        const VbColor colour = display ? p.state.Needle_Color : p.state.BaseNeedle_Color;
        p.state.Reading = 20000;
        p.dial->Update_Dial();
        // The angle is taken before the width change, to know where to look afterwards.
        const double angle = MeasuredDialAngle(p.panel.composed(), p.panel, 400, colour);
        // This precondition shows the needle really was drawn before its width goes to 0.
        QVERIFY(CountColour(p.panel.composed(), colour) > 100);

        ScriptedDialogs dialogs;
        // Empty targets mean the items only change the state; the dial picks up the new width
        // itself on its next update.
        ColourItems look(p.state, dialogs, ColourTargets{});
        if (display)
            look.Set_Display_Width(0);
        else
            look.Set_Base_Width(0);
        p.dial->Update_Dial();
        const QImage img = p.panel.composed();
        QCOMPARE(CountColour(img, colour), 0);
        // Where the needle was, the face shows again (away from the hub).
        for (int r = 200; r <= 540; r += 20) {
            const QPointF w = p.panel.toWidget(r * std::sin(angle), r * std::cos(angle));
            const QColor c = img.pixelColor(int(w.x()), int(w.y()));
            // Either needle colour is also allowed here, since the other needle may be drawn
            // across this line.
            QVERIFY2(SameColour(c, p.state.Dial_Color) || SameColour(c, p.state.BaseNeedle_Color)
                         || SameColour(c, p.state.Needle_Color),
                     qPrintable(QStringLiteral("radius %1").arg(r)));
        }

        // A width again: the needle is back at the next reading.
        if (display)
            look.Set_Display_Width(3);
        else
            look.Set_Base_Width(3);
        // A new reading is given before the check, because the width-3 needle is expected at the
        // next reading.
        p.state.Reading = 20100;
        p.dial->Update_Dial();
        // The width-3 needle is narrower than the default, so the threshold is lower than before.
        QVERIFY(CountColour(p.panel.composed(), colour) > 50);
    }

    void widthTakesEffectAtNextUpdate()
    {
        Panel p;
        p.state.Reading = 32768;
        p.dial->Update_Dial();
        const int wide = CountColour(p.panel.composed(), p.state.Needle_Color);
        ScriptedDialogs dialogs;
        ColourItems look(p.state, dialogs, ColourTargets{});
        // Setting the width alone must not redraw anything; the next line checks that the pixel
        // count is unchanged.
        look.Set_Display_Width(1);
        QCOMPARE(CountColour(p.panel.composed(), p.state.Needle_Color), wide);  // nothing redrawn
        p.dial->Update_Dial();
        const int thin = CountColour(p.panel.composed(), p.state.Needle_Color);
        // A width-1 needle has to cover well under a third of the default needle's pixels, and
        // still be visible.
        QVERIFY2(thin > 0 && thin * 3 < wide, qPrintable(QStringLiteral("%1 vs %2").arg(thin).arg(wide)));
    }

    void colourPickerCancelChangesNothing()
    {
        Panel p;
        p.state.Reading = 25000;
        p.dial->Update_Dial();
        ScriptedDialogs dialogs;
        // No colour answers are queued in dialogs, so every Choose below is expected to report a
        // cancel.
        ColourItems items(p.state, dialogs, ColourTargets{&p.panel, p.shaCircle, &p.lblOutput});
        int redraws = 0;
        // The redraw hooks only count calls; a cancelled choice must not trigger either of them.
        items.redrawDial = [&] { ++redraws; p.dial->Draw_Dial(true); };
        items.redrawKnob = [&] { ++redraws; };
        const SessionState before = p.state;
        const QImage img = p.panel.composed();
        for (ColourItem item : {ColourItem::Background, ColourItem::DialFace, ColourItem::Needle,
                                ColourItem::BmDetect, ColourItem::BaseLine, ColourItem::Text})
            QVERIFY(!items.Choose(item));
        QCOMPARE(dialogs.colourRequests, 6);
        QCOMPARE(redraws, 0);
        QCOMPARE(p.state.Back_Color, before.Back_Color);
        QCOMPARE(p.state.Dial_Color, before.Dial_Color);
        QCOMPARE(p.state.GainNeedle_Color, before.GainNeedle_Color);
        QCOMPARE(p.state.Bm_Color, before.Bm_Color);
        QCOMPARE(p.state.BaseNeedle_Color, before.BaseNeedle_Color);
        QCOMPARE(p.state.Digital_Color, before.Digital_Color);
        // The pixel-for-pixel comparison shows nothing was drawn at all, not just that the state
        // kept its values.
        QCOMPARE(p.panel.composed(), img);
    }

    void colourItemsApply()
    {
        Panel p;
        ScriptedDialogs dialogs;
        DrawSurface knob;
        // The knob surface goes in the seventh slot of the targets, so background and text changes
        // reach it too.
        ColourItems items(p.state, dialogs, ColourTargets{&p.panel, p.shaCircle, &p.lblOutput, nullptr, nullptr,
                                                          nullptr, &knob});
        int knobRedraws = 0;
        items.redrawDial = [&] { p.dial->Draw_Dial(true); };
        items.redrawKnob = [&] { ++knobRedraws; };

        // The four answers are used in order by the four Choose calls below.
        dialogs.colourAnswers = {VbColor(0x00FF00), VbColor(0x0000FF), VbColor(0x123456), VbColor(0xFF0000)};
        QVERIFY(items.Choose(ColourItem::DialFace));
        QCOMPARE(p.state.Dial_Color, VbColor(0x00FF00));
        // The point (300,300) is about 424 units from the centre, well inside the 750 face radius.
        QVERIFY(SameColour(p.panel.pixelAt(300, 300), 0x00FF00));  // the face takes it

        QVERIFY(items.Choose(ColourItem::Background));
        QCOMPARE(p.panel.backColor(), VbColor(0x0000FF));
        QCOMPARE(knob.backColor(), VbColor(0x0000FF));
        // The corner (-990,990) lies outside the face, so it shows the background.
        QVERIFY(SameColour(p.panel.pixelAt(-990, 990), 0x0000FF));
        QCOMPARE(knobRedraws, 1);

        QVERIFY(items.Choose(ColourItem::Needle));
        QCOMPARE(p.state.GainNeedle_Color, VbColor(0x123456));
        // The needle colour is copied into the state at once, but it only appears on the dial at
        // the next Update_Dial.
        QCOMPARE(p.state.Needle_Color, VbColor(0x123456));  // shows at the next reading
        p.state.Reading = 32768;
        p.dial->Update_Dial();
        QVERIFY(CountColour(p.panel.composed(), 0x123456) > 100);

        QVERIFY(items.Choose(ColourItem::Text));
        QCOMPARE(knob.foreColor(), VbColor(0xFF0000));
        QCOMPARE(knob.fillColor(), VbColor(0xFF0000));
        QCOMPARE(p.lblOutput.palette().color(QPalette::WindowText), ToQColor(0xFF0000));
        QVERIFY(CountColour(p.panel.composed(), 0xFF0000) > 100);  // scale redrawn in it
        QCOMPARE(knobRedraws, 2);

        // Set_Defaults is expected to redraw the knob once more, as the count of 3 below shows.
        items.Set_Defaults();
        QCOMPARE(p.state.Back_Color, Defaults::Back_Color);
        QCOMPARE(p.state.Dial_Color, Defaults::Dial_Color);
        QCOMPARE(p.state.GainNeedle_Color, Defaults::GainNeedle_Color);
        QCOMPARE(p.state.Digital_Color, Defaults::Digital_Color);
        QCOMPARE(p.state.GainNeedle_Width, Defaults::GainNeedle_Width);
        QCOMPARE(p.state.BaseNeedle_Width, Defaults::BaseNeedle_Width);
        QVERIFY(SameColour(p.panel.pixelAt(300, 300), Defaults::Dial_Color));
        QCOMPARE(p.panel.backColor(), Defaults::Back_Color);
        QCOMPARE(knobRedraws, 3);
    }
    // The look says once that it changed, whatever changed it and however many of its
    // values; a change to what it already was says nothing.
    void appearanceChangedOncePerChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("emitted");
        QTest::newRow("a colour item") << "colour" << 1;
        QTest::newRow("a colour item, the colour it had") << "same colour" << 0;
        QTest::newRow("a colour item, cancelled") << "cancelled" << 0;
        QTest::newRow("display needle width") << "display width" << 1;
        QTest::newRow("base-line needle width as it was") << "same base width" << 0;
        QTest::newRow("Set Defaults after a change") << "defaults" << 1;
        QTest::newRow("Set Defaults on the defaults") << "same defaults" << 0;
        QTest::newRow("a stored look, two values new") << "stored" << 1;
        QTest::newRow("a stored look as it is") << "same stored" << 0;
    }
    // Each row makes one kind of change and checks both the number of signals and the state that
    // results.
    void appearanceChangedOncePerChange()
    {
        QFETCH(QString, change);
        QFETCH(int, emitted);
        Panel p;
        ScriptedDialogs dialogs;
        ColourItems items(p.state, dialogs, ColourTargets{&p.panel, p.shaCircle, &p.lblOutput});
        // This change is made straight to the state, behind the items' back, so that Set_Defaults
        // has something to restore.
        if (change == QLatin1String("defaults"))
            p.state.Back_Color = 0x123456;  // the test's own state, changed behind the items' back
        // expected starts as the current look, and each branch edits only what its change should
        // alter.
        Appearance expected = p.state;
        // The spy is attached only after the setup above, so setting up the rows emits nothing
        // that would be counted.
        QSignalSpy spy(&items, &ColourItems::appearanceChanged);
        if (change == QLatin1String("colour")) {
            dialogs.colourAnswers = {VbColor(0x00FF00)};
            QVERIFY(items.Choose(ColourItem::DialFace));
            expected.Dial_Color = 0x00FF00;
        } else if (change == QLatin1String("same colour")) {
            // The answer is the colour the base needle already has, so the choice succeeds but
            // changes nothing.
            dialogs.colourAnswers = {p.state.BaseNeedle_Color};
            QVERIFY(items.Choose(ColourItem::BaseLine));
        } else if (change == QLatin1String("cancelled")) {
            QVERIFY(!items.Choose(ColourItem::Background));
        } else if (change == QLatin1String("display width")) {
            items.Set_Display_Width(1);
            expected.GainNeedle_Width = 1;
        } else if (change == QLatin1String("same base width")) {
            items.Set_Base_Width(p.state.BaseNeedle_Width);
        } else if (change == QLatin1String("defaults") || change == QLatin1String("same defaults")) {
            items.Set_Defaults();
            // Appearance{} is what the test takes the defaults to be.
            expected = Appearance{};
        } else if (change == QLatin1String("stored")) {
            Appearance stored = p.state;
            stored.Digital_Color = 0x0000FF;
            stored.BaseNeedle_Width = 7;
            items.Take_Stored(stored);
            expected = stored;
        } else {
            // This is the "same stored" row: the current look handed back unchanged.
            items.Take_Stored(p.state);
        }
        QCOMPARE(spy.count(), emitted);
        QCOMPARE(p.state.Back_Color, expected.Back_Color);
        QCOMPARE(p.state.Dial_Color, expected.Dial_Color);
        QCOMPARE(p.state.BaseNeedle_Color, expected.BaseNeedle_Color);
        QCOMPARE(p.state.Digital_Color, expected.Digital_Color);
        QCOMPARE(p.state.GainNeedle_Width, expected.GainNeedle_Width);
        QCOMPARE(p.state.BaseNeedle_Width, expected.BaseNeedle_Width);
    }
};

// QTEST_MAIN supplies main(), which runs every private slot, once per data row where a _data slot
// exists.
QTEST_MAIN(DialTest)
#include "dial_test.moc"
