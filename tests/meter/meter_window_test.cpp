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
        kvtest::WindowPeer::state(*w).Comm_Port = 1;
        kvtest::WindowPeer::state(*w).Port_Exists[1] = true;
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
        kvtest::Child<QTimer>(w, "Timer2")->setInterval(500);
        kvtest::Child<QTimer>(w, "Timer3")->setInterval(50);
        kvtest::WindowPeer::state(w).Gain = 10;
        QElapsedTimer held;
        held.start();
        emit kvtest::Child<QPushButton>(w, "cmdUp")->pressed();
        QCOMPARE(w.State().Gain, 11.0f);  // one step at once
        QVERIFY(kvtest::Child<QTimer>(w, "Timer2")->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(w.State().Gain, 23.0f, 10000);
        const qint64 ms = held.elapsed();
        // The repeat waits half a second, then steps every 50 ms: at least ~1.1 s in all.
        QVERIFY2(ms >= 1000, qPrintable(QString::number(ms)));
        QTRY_COMPARE_WITH_TIMEOUT(w.State().Repeat_Dir, int16_t(0), 2000);
        QTest::qWait(200);  // the repeat idles at the end
        QCOMPARE(w.State().Gain, 23.0f);

        std::vector<QByteArray> expected;
        for (int g = 11; g <= 23; ++g)
            expected.push_back(QByteArray("G") + QByteArray::number(g).rightJustified(2, '0') + "\r");
        expected.push_back("G23\r");  // the step that found the end redraws and resends
        QCOMPARE(t.comm.writes, expected);

        emit kvtest::Child<QPushButton>(w, "cmdUp")->released();
        QVERIFY(!kvtest::Child<QTimer>(w, "Timer2")->isActive());
        QVERIFY(!kvtest::Child<QTimer>(w, "Timer3")->isActive());
    }

    void releaseBeforeTheDelayStepsOnce()
    {
        Window t;
        frmMain& w = *t.w;
        kvtest::WindowPeer::state(w).Gain = 10;
        emit kvtest::Child<QPushButton>(w, "cmdDown")->pressed();
        emit kvtest::Child<QPushButton>(w, "cmdDown")->released();
        QCOMPARE(w.State().Gain, 9.0f);
        QVERIFY(!kvtest::Child<QTimer>(w, "Timer2")->isActive() && !kvtest::Child<QTimer>(w, "Timer3")->isActive());
        QCOMPARE(w.State().Repeat_Dir, int16_t(-1));
    }

    void menusReachTheirHandlers()
    {
        Window t;
        frmMain& w = *t.w;
        kvtest::Child<QAction>(w, "mnuBodyMotionThreshold", 1)->trigger();
        QCOMPARE(w.State().BodyMotion_Threshold, int16_t(30));
        QVERIFY(kvtest::Child<QAction>(w, "mnuBodyMotionThreshold", 1)->isChecked());
        kvtest::Child<QAction>(w, "mnuDataLagThreshold", 6)->trigger();
        QCOMPARE(w.State().DataLag_Threshold, int16_t(10));
        QVERIFY(kvtest::Child<QAction>(w, "mnuDataLagThreshold", 6)->isChecked());
        QVERIFY(!kvtest::Child<QAction>(w, "mnuDataLagThreshold", 2)->isChecked());

        kvtest::Child<QAction>(w, "mnuSettingsNeedleDisplay", 0)->trigger();
        QCOMPARE(w.State().GainNeedle_Width, int16_t(0));
        kvtest::Child<QAction>(w, "mnuSettingsNeedleBase", 7)->trigger();
        QCOMPARE(w.State().BaseNeedle_Width, int16_t(7));

        t.dialogs.colourAnswers.push_back(VbColor(0x00FF00));
        kvtest::Child<QAction>(w, "mnuSettingsColoursDial")->trigger();
        QCOMPARE(w.State().Dial_Color, VbColor(0x00FF00));
        QCOMPARE(FromQColor(kvtest::Child<kv::DrawSurface>(w, "picMeterPanel")->pixelAt(300, 300)), VbColor(0x00FF00));
        kvtest::Child<QAction>(w, "mnuSettingsColoursBackground")->trigger();  // cancelled
        QCOMPARE(w.State().Back_Color, Defaults::Back_Color);
        kvtest::Child<QAction>(w, "mnuSettingsColoursDefault")->trigger();
        QCOMPARE(w.State().Dial_Color, Defaults::Dial_Color);
        QCOMPARE(w.State().GainNeedle_Width, Defaults::GainNeedle_Width);
    }

    void controlsReachTheirHandlers()
    {
        Window t;
        frmMain& w = *t.w;
        kvtest::WindowPeer::state(w).Bm_Enabled = true;
        emit kvtest::Child<kv::ClickLabel>(w, "lblBdDisplay")->clicked();
        QVERIFY(w.State().Bd_Counting);
        kvtest::WindowPeer::state(w).Bd_Count = 12;
        kvtest::Child<QPushButton>(w, "cmdResetCounter")->click();
        QCOMPARE(w.State().Bd_Count, 0.0f);
        kvtest::Child<QCheckBox>(w, "chkBmDetect")->click();
        QVERIFY(!w.State().Bm_Enabled);
        kvtest::Child<QCheckBox>(w, "chkBmDetect")->click();
        QVERIFY(w.State().Bm_Enabled);

        // A press on the knob surface sets the gain from where it landed.
        kvtest::WindowPeer::state(w).Gain = 5;
        const QPointF at = kvtest::Child<kv::DrawSurface>(w, "picKnob")->toWidget(-0.5, 0.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, kvtest::Child<kv::DrawSurface>(w, "picKnob")->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(kvtest::Child<kv::DrawSurface>(w, "picKnob"), &press);
        QVERIFY(std::abs(w.State().Gain - 3.83f) < 0.1f);
        QCOMPARE(t.comm.writes.back(), QByteArray("G04\r"));
    }

    void processReadingMovesTheNeedles()
    {
        Window t;
        frmMain& w = *t.w;
        w.Draw_Dial(true);
        kvtest::WindowPeer::state(w).Needle_Color = w.State().GainNeedle_Color;
        kvtest::WindowPeer::state(w).Reading = 15485;
        w.Process_Reading();
        QCOMPARE(kvtest::Child<QLabel>(w, "lblOutput")->text(), QStringLiteral("2.0"));
        QCOMPARE(w.State().Needle_Angle, 0.0f);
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
        kvtest::WindowPeer::state(w).Bm_Color = 0x00FF00;  // apart from the scale's colour
        w.Draw_Dial(true);
        kvtest::WindowPeer::state(w).Reading = 20000;
        kvtest::WindowPeer::state(w).Bm_Detected = true;  // what the reader sets on a lost link
        w.Process_Reading();
        QVERIFY(w.State().Bm_Active);
        auto count = [&w](VbColor c) {
            const QImage img = kvtest::Child<kv::DrawSurface>(w, "picMeterPanel")->composed().convertToFormat(QImage::Format_RGB32);
            const QRgb want = ToQColor(c).rgb();
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += reinterpret_cast<const QRgb*>(img.constScanLine(y))[x] == want;
            return n;
        };
        const int frozen = count(w.State().Bm_Color);
        const int base = count(w.State().BaseNeedle_Color);
        QVERIFY(frozen > 100 && base > 100);
        w.Form_Activate();  // a later activation: redraws, sets the needle colour back
        QCOMPARE(count(w.State().Bm_Color), frozen);
        QCOMPARE(count(w.State().BaseNeedle_Color), base);
        // Still held: more lost-link readings draw nothing, and the needles stay.
        kvtest::WindowPeer::state(w).Bm_Detected = true;
        w.Process_Reading();
        QCOMPARE(count(w.State().Bm_Color), frozen);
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
        QCOMPARE(kvtest::Child<QLabel>(w, "lblOutput")->text(), QStringLiteral("\u2013"));
        kvtest::WindowPeer::state(w).Reading = 15485;
        w.Process_Reading();
        QCOMPARE(kvtest::Child<QLabel>(w, "lblOutput")->text(), QStringLiteral("2.0"));
    }
};

QTEST_MAIN(MeterWindowTest)
#include "meter_window_test.moc"
#include "support/WindowParts.h"
