// The meter's controls and menus on the main window: the up button held down with the
// real repeat timers, and each menu item and control reaching its handler.

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

#include "support/LoopDriver.h"
#include "platform/ClickLabel.h"
#include "platform/DrawSurface.h"
#include "support/WindowFixture.h"

using namespace kv;

namespace {
// The window with port 1 open, as after the instrument was found there.
struct Window : kvtest::WindowFixture {
    Window() : kvtest::WindowFixture({1})
    {
        w->Form_Resize();
        w->Init_Gain_Labels();
        comm.CommPort = 1;
        comm.open();
        w->state.Comm_Port = 1;
        w->state.Port_Exists[1] = true;
    }
};
}  // namespace

class MeterWindowTest : public QObject {
    Q_OBJECT
private slots:
    void holdingUpFromTenReachesTwentyThreeAndStops()
    {
        Window t;
        frmMain& w = *t.w;
        w.Timer2->setInterval(500);
        w.Timer3->setInterval(50);
        w.state.Gain = 10;
        QElapsedTimer held;
        held.start();
        emit w.cmdUp->pressed();
        QCOMPARE(w.state.Gain, 11.0f);  // one step at once
        QVERIFY(w.Timer2->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(w.state.Gain, 23.0f, 10000);
        const qint64 ms = held.elapsed();
        // The repeat waits half a second, then steps every 50 ms: at least ~1.1 s in all.
        QVERIFY2(ms >= 1000, qPrintable(QString::number(ms)));
        QTRY_COMPARE_WITH_TIMEOUT(w.state.Repeat_Dir, int16_t(0), 2000);
        QTest::qWait(200);  // the repeat idles at the end
        QCOMPARE(w.state.Gain, 23.0f);

        std::vector<QByteArray> expected;
        for (int g = 11; g <= 23; ++g)
            expected.push_back(QByteArray("G") + QByteArray::number(g).rightJustified(2, '0') + "\r");
        expected.push_back("G23\r");  // the step that found the end redraws and resends
        QCOMPARE(t.comm.writes, expected);

        emit w.cmdUp->released();
        QVERIFY(!w.Timer2->isActive());
        QVERIFY(!w.Timer3->isActive());
    }

    void releaseBeforeTheDelayStepsOnce()
    {
        Window t;
        frmMain& w = *t.w;
        w.state.Gain = 10;
        emit w.cmdDown->pressed();
        emit w.cmdDown->released();
        QCOMPARE(w.state.Gain, 9.0f);
        QVERIFY(!w.Timer2->isActive() && !w.Timer3->isActive());
        QCOMPARE(w.state.Repeat_Dir, int16_t(-1));
    }

    void menusReachTheirHandlers()
    {
        Window t;
        frmMain& w = *t.w;
        w.mnuBodyMotionThreshold[1]->trigger();
        QCOMPARE(w.state.BodyMotion_Threshold, int16_t(30));
        QVERIFY(w.mnuBodyMotionThreshold[1]->isChecked());
        w.mnuDataLagThreshold[6]->trigger();
        QCOMPARE(w.state.DataLag_Threshold, int16_t(10));
        QVERIFY(w.mnuDataLagThreshold[6]->isChecked());
        QVERIFY(!w.mnuDataLagThreshold[2]->isChecked());

        w.mnuSettingsNeedleDisplayItem[0]->trigger();
        QCOMPARE(w.state.GainNeedle_Width, int16_t(0));
        w.mnuSettingsNeedleBaseItem[7]->trigger();
        QCOMPARE(w.state.BaseNeedle_Width, int16_t(7));

        t.dialogs.colourAnswers.push_back(VbColor(0x00FF00));
        w.mnuSettingsColoursDial->trigger();
        QCOMPARE(w.state.Dial_Color, VbColor(0x00FF00));
        QCOMPARE(FromQColor(w.picMeterPanel->pixelAt(300, 300)), VbColor(0x00FF00));
        w.mnuSettingsColoursBackground->trigger();  // cancelled
        QCOMPARE(w.state.Back_Color, Defaults::Back_Color);
        w.mnuSettingsColoursDefault->trigger();
        QCOMPARE(w.state.Dial_Color, Defaults::Dial_Color);
        QCOMPARE(w.state.GainNeedle_Width, Defaults::GainNeedle_Width);
    }

    void controlsReachTheirHandlers()
    {
        Window t;
        frmMain& w = *t.w;
        w.state.Bm_Enabled = true;
        emit w.lblBdDisplay->clicked();
        QVERIFY(w.state.Bd_Counting);
        w.state.Bd_Count = 12;
        w.cmdResetCounter->click();
        QCOMPARE(w.state.Bd_Count, 0.0f);
        w.chkBmDetect->click();
        QVERIFY(!w.state.Bm_Enabled);
        w.chkBmDetect->click();
        QVERIFY(w.state.Bm_Enabled);

        // A press on the knob surface sets the gain from where it landed.
        w.state.Gain = 5;
        const QPointF at = w.picKnob->toWidget(-0.5, 0.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, w.picKnob->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.picKnob, &press);
        QVERIFY(std::abs(w.state.Gain - 3.83f) < 0.1f);
        QCOMPARE(t.comm.writes.back(), QByteArray("G04\r"));
    }

    void processReadingMovesTheNeedles()
    {
        Window t;
        frmMain& w = *t.w;
        w.Draw_Dial(true);
        w.state.Needle_Color = w.state.GainNeedle_Color;
        w.state.Reading = 15485;
        w.Process_Reading();
        QCOMPARE(w.lblOutput->text(), QStringLiteral("2.0"));
        QCOMPARE(w.state.Needle_Angle, 0.0f);
    }

    // With the sensor link lost from the start, a body-motion hold is in force and no
    // needle moves; the window system's own activation redraws the dial, and the frozen
    // needles are drawn again where they stood, in the colours they had.
    void activationDuringAHoldKeepsTheNeedles()
    {
        Window t;
        frmMain& w = *t.w;
        kvtest::Load(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Prepare_Loop();
        w.state.Bm_Color = 0x00FF00;  // apart from the scale's colour
        w.Draw_Dial(true);
        w.state.Reading = 20000;
        w.state.Bm_Detected = true;  // what the reader sets on a lost link
        w.Process_Reading();
        QVERIFY(w.state.Bm_Active);
        auto count = [&w](VbColor c) {
            const QImage img = w.picMeterPanel->composed().convertToFormat(QImage::Format_RGB32);
            const QRgb want = ToQColor(c).rgb();
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += reinterpret_cast<const QRgb*>(img.constScanLine(y))[x] == want;
            return n;
        };
        const int frozen = count(w.state.Bm_Color);
        const int base = count(w.state.BaseNeedle_Color);
        QVERIFY(frozen > 100 && base > 100);
        w.Form_Activate();  // a later activation: redraws, sets the needle colour back
        QCOMPARE(count(w.state.Bm_Color), frozen);
        QCOMPARE(count(w.state.BaseNeedle_Color), base);
        // Still held: more lost-link readings draw nothing, and the needles stay.
        w.state.Bm_Detected = true;
        w.Process_Reading();
        QCOMPARE(count(w.state.Bm_Color), frozen);
    }

    // Before any reading (demo mode) the readout shows a dash, not a value below the
    // scale; the first reading shows its value.
    void readoutIsADashUntilAReading()
    {
        Window t;
        frmMain& w = *t.w;
        kvtest::Load(w);
        w.Prepare_Loop();
        w.Form_Activate();
        QCOMPARE(w.lblOutput->text(), QStringLiteral("\u2013"));
        w.state.Reading = 15485;
        w.Process_Reading();
        QCOMPARE(w.lblOutput->text(), QStringLiteral("2.0"));
    }
};

QTEST_MAIN(MeterWindowTest)
#include "meter_window_test.moc"
