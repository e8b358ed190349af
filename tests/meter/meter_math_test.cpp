// The meter's arithmetic: readout and labels, dial and knob angles, the knob press,
// the gain command, BD steps and the alert thresholds.

#include <QtTest>
#include <cmath>
#include <limits>

#include "link/FrameDecoder.h"
#include "meter/MeterMath.h"
#include "state/SessionState.h"

using namespace kv;

class MeterMathTest : public QObject {
    Q_OBJECT
private slots:
    // Readings and the base line stay within the 32-bit range: converting the base back
    // to a reading (an unreadable frame stands for the base) is always defined.
    void baseLineStaysInTheReadingRange_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<float>("base");
        // BaseReadingOf clamps into the range a float can hold inside int32. 2147483520 is the
        // largest float below 2^31, so RoundEven of the base never overflows. NaN falls back to
        // mid-scale 32768.
        QTest::addColumn<int>("reading");  // RoundEven of the base
        QTest::newRow("mid-scale") << 32768.0 << 32768.0f << 32768;
        QTest::newRow("top reading") << 2147483647.0 << 2147483520.0f << 2147483520;
        QTest::newRow("far above") << 1e12 << 2147483520.0f << 2147483520;
        QTest::newRow("bottom") << -2147483648.0 << -2147483648.0f << INT32_MIN;
        QTest::newRow("far below") << -1e12 << -2147483648.0f << INT32_MIN;
        QTest::newRow("not a number") << std::nan("") << 32768.0f << 32768;
    }

    void baseLineStaysInTheReadingRange()
    {
        QFETCH(double, value);
        QFETCH(float, base);
        QFETCH(int, reading);
        const float b = BaseReadingOf(value);
        QCOMPARE(b, base);
        QCOMPARE(RoundEven(b), reading);
        // Re-basing after a long turn of the needle at the top of the range.
        const float twoPi = 6.28318f / 65536.0f;
        // After re-basing at either end of the 32-bit range with a ±50 offset, the result must
        // still fit in that float-held range.
        QVERIFY(RebasedReading(INT32_MAX, -50.0f, 1.0f, twoPi) <= 2147483520.0f);
        QVERIFY(RebasedReading(INT32_MIN, 50.0f, 1.0f, twoPi) >= -2147483648.0f);
    }

    void roundEvenSaturates_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("expected");
        // RoundEven rounds halves to the even neighbour, saturates outside int32 (2^31 gives
        // INT32_MAX), and maps NaN to 0.
        QTest::newRow("half to even down") << 2.5 << 2;
        QTest::newRow("half to even up") << 3.5 << 4;
        QTest::newRow("2^31") << 2147483648.0 << INT32_MAX;
        QTest::newRow("huge") << 1e300 << INT32_MAX;
        QTest::newRow("below the range") << -2147483649.0 << INT32_MIN;
        QTest::newRow("not a number") << std::nan("") << 0;
    }

    void roundEvenSaturates()
    {
        QFETCH(double, value);
        QFETCH(int, expected);
        QCOMPARE(RoundEven(value), expected);
    }

    void readout_data()
    {
        QTest::addColumn<int>("reading");
        QTest::addColumn<QString>("text");
        // The dial value is (reading + 4995) / 10240, cut down to a multiple of 0.05. Examples:
        // 15485 gives 20480/10240 = 2.0; 0 gives 0.4878, shown as 0.45; 65535 gives 6.888, shown
        // as 6.85; -5000 gives -0.0005, shown as -0.05. A whole tenth shows one decimal and other
        // values show two.
        QTest::newRow("dial value 2 exactly") << 15485 << "2.0";
        QTest::newRow("zero: 0.48779 cut to 0.45") << 0 << "0.45";
        QTest::newRow("one count below 2") << 15484 << "1.95";
        QTest::newRow("3.65 keeps two decimals") << int(3.65 * 10240 - 4995) << "3.65";
        QTest::newRow("3.70 shows one decimal") << int(3.70 * 10240 - 4995 + 1) << "3.7";
        QTest::newRow("top of range") << 65535 << "6.85";
        QTest::newRow("below dial value 0") << -5000 << "-0.05";
    }
    void readout()
    {
        QFETCH(int, reading);
        QFETCH(QString, text);
        QCOMPARE(ReadoutText(reading), text);
    }

    void baseLineAngle_data()
    {
        QTest::addColumn<int>("reading");
        QTest::addColumn<double>("angle");
        // The angle is 2.955 - reading * scale radians, with the scale passed in as π/32768 here.
        // Mid-scale 32768 turns the needle by exactly π.
        QTest::newRow("0: lower right") << 0 << 2.955;
        QTest::newRow("mid-scale") << 32768 << 2.955 - 3.14159;
        QTest::newRow("dial value 2") << 15485 << 2.955 - 15485 * 3.14159 / 32768;
    }
    void baseLineAngle()
    {
        QFETCH(int, reading);
        QFETCH(double, angle);
        QVERIFY(std::abs(BaseLineAngle(reading, 3.14159f / 32768.0f) - angle) < 1e-5);
    }

    // The base-line needle of a reading stands on the tick of its dial value.
    void baseLineMeetsTicks_data()
    {
        QTest::addColumn<float>("value");
        for (float v : {1.0f, 2.0f, 3.5f, 6.0f})
            QTest::newRow(qPrintable(QString::number(v))) << v;
    }
    void baseLineMeetsTicks()
    {
        QFETCH(float, value);
        // The reading for dial value v is lround(v * 10240 - 4995), e.g. 2.0 gives 15485. Its
        // needle must meet the tick within 0.02 degrees.
        const int reading = static_cast<int>(std::lround(value * 10240 - 4995));
        const double diffDeg = (BaseLineAngle(reading, 3.14159f / 32768.0f) - DialTickAngle(value)) * 180 / M_PI;
        QVERIFY2(std::abs(diffDeg) < 0.02, qPrintable(QString::number(diffDeg)));
    }

    void dialTicks()
    {
        // 25 ticks from 0.5 to 6.5; whole values 1..6 carry labels "1.0".."6.0".
        QCOMPARE(DialTickValue(0), 0.5f);
        QCOMPARE(DialTickValue(kDialTicks - 1), 6.5f);
        QStringList labels;
        for (int i = 0; i < kDialTicks; ++i)
            if (DialTickIsWhole(DialTickValue(i)))
                labels << DialLabelText(static_cast<int>(DialTickValue(i)));
        QCOMPARE(labels, QStringList({"1.0", "2.0", "3.0", "4.0", "5.0", "6.0"}));
        // Value 1 at the lower right, rising anticlockwise over the top to 6 at the lower left.
        const double a1 = DialTickAngle(1.0f), a6 = DialTickAngle(6.0f);
        // Value 1 lies where sine is positive and cosine negative, value 6 where both are
        // negative, and tick angles fall as the value rises.
        QVERIFY(std::sin(a1) > 0 && std::cos(a1) < 0);
        QVERIFY(std::sin(a6) < 0 && std::cos(a6) < 0);
        QVERIFY(DialTickAngle(3.0f) > DialTickAngle(4.0f));
    }

    void cang_data()
    {
        QTest::addColumn<float>("in");
        QTest::addColumn<float>("out");
        // CAng wraps by one turn of 6.28318: -1 + 6.28318 = 5.28318 and 7 - 6.28318 = 0.71682. An
        // exact 0 becomes 0.00001.
        QTest::newRow("0 is never 0") << 0.0f << 0.00001f;
        QTest::newRow("-1 gets one turn") << -1.0f << 5.28318f;
        QTest::newRow("7 loses one turn") << 7.0f << 0.71682f;
        QTest::newRow("inside unchanged") << 3.0f << 3.0f;
    }
    void cang()
    {
        QFETCH(float, in);
        QFETCH(float, out);
        QVERIFY(std::abs(CAng(in) - out) < 1e-5f);
    }

    void knobAngle_data()
    {
        QTest::addColumn<float>("gain");
        QTest::addColumn<double>("degrees");
        QTest::newRow("position 1 lower left") << 1.0f << 213.3;
        QTest::newRow("position 23 lower right") << 23.0f << -45.0;
        // Each gain position is 270/23 ≈ 11.74 degrees clockwise of the one before, from 213.3
        // degrees at position 1 down to about -45 degrees at position 23.
        QTest::newRow("one step is 270/23 degrees") << 2.0f << 213.3 - 270.0 / 23;
    }
    void knobAngle()
    {
        QFETCH(float, gain);
        QFETCH(double, degrees);
        QVERIFY(std::abs(KnobAngle(gain) * 180 / M_PI - degrees) < 0.05);
    }

    void knobTicks()
    {
        // Knob ticks sit 30 degrees apart, starting at -45 degrees.
        for (int i = 0; i < kKnobTicks; ++i)
            QVERIFY(std::abs(KnobTickAngle(i) * 180 / M_PI - (-45.0 + 30.0 * i)) < 0.01);
    }

    void knobPress_data()
    {
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::addColumn<float>("before");
        QTest::addColumn<double>("gain");
        QTest::newRow("just right of straight up") << 1e-4f << 0.8f << 5.0f << 11.5;
        QTest::newRow("straight left") << -0.5f << 0.0f << 5.0f << 3.8333;
        // 225 degrees lies past position 1, (213.3 - 225) / 11.74 ≈ -1 step, and gives gain 1.
        // (0.5, -0.49) is -44.4 degrees: 257.7 / 11.74 = 21.95 steps, so the gain is 22.95.
        QTest::newRow("225 degrees end") << -0.5f << -0.5f << 5.0f << 1.0;
        QTest::newRow("just inside the 315 degrees end") << 0.5f << -0.49f << 5.0f << 22.951;
        // Presses in the bottom gap return the gain passed in, on either side of the centre line.
        QTest::newRow("bottom gap keeps the gain") << 0.1f << -0.8f << 7.0f << 7.0;
        QTest::newRow("gap, left side") << -0.1f << -0.8f << 13.0f << 13.0;
    }
    void knobPress()
    {
        QFETCH(float, x);
        QFETCH(float, y);
        QFETCH(float, before);
        QFETCH(double, gain);
        const auto g = KnobPressGain(x, y, before);
        QVERIFY(g.has_value());
        QVERIFY2(std::abs(*g - gain) < 2e-3, qPrintable(QString::number(*g)));
    }

    void knobPressJustRightOfUpRoundsTo12()
    {
        // A gain just above 11.5 rounds to position 12, whose label is "7", and sends G12.
        const auto g = KnobPressGain(1e-4f, 0.8f, 5.0f);
        QVERIFY(*g > 11.5f);
        QCOMPARE(GainPosition(*g), 12);
        QCOMPARE(QString::fromLatin1(GainLabelTexts()[GainPosition(*g)]), QStringLiteral("7"));
        QCOMPARE(Gain_Command(*g), QByteArray("G12\r"));
    }

    void knobPressOnCentreLineIgnored()
    {
        // On x = 0 there is no press angle, so no gain is returned.
        QVERIFY(!KnobPressGain(0.0f, 0.8f, 5.0f).has_value());
    }

    void gainFactor()
    {
        // Only positions 1 to 23 of the 43 slots are filled. GainFactor reads the label of the
        // position rounded half to even, so 12.5 reads position 12, "7".
        std::array<QString, 43> labels;
        for (int i = 1; i <= 23; ++i)
            labels[i] = QString::fromLatin1(GainLabelTexts()[i]);
        QCOMPARE(GainFactor(labels, 1.0f), 1.0f);
        QCOMPARE(GainFactor(labels, 2.0f), 1.25f);
        QCOMPARE(GainFactor(labels, 12.5f), 7.0f);  // ties to even: position 12
        QCOMPARE(GainFactor(labels, 23.0f), 42.0f);
        // Labels not filled yet: the standard factor, never 0.
        QCOMPARE(GainFactor(std::array<QString, 43>{}, 10.0f), 5.0f);
    }

    void bdSteps_data()
    {
        QTest::addColumn<int>("fall");
        QTest::addColumn<int>("steps");
        // Steps are fall / 256 rounded half to even: 1000/256 = 3.91 gives 4, 1152/256 = 4.5 gives
        // 4, 1153/256 = 4.504 gives 5.
        QTest::newRow("1000: 3.9 -> 4") << 1000 << 4;
        QTest::newRow("2000: 7.8 -> 8") << 2000 << 8;
        QTest::newRow("1152: 4.5 -> 4 (even)") << 1152 << 4;
        QTest::newRow("1153 -> 5") << 1153 << 5;
        QTest::newRow("640: 2.5 -> 2 (even)") << 640 << 2;
        QTest::newRow("896: 3.5 -> 4 (even)") << 896 << 4;
    }
    void bdSteps()
    {
        QFETCH(int, fall);
        QFETCH(int, steps);
        QCOMPARE(BdSteps(fall), steps);
    }

    void bdCheckpoint_data()
    {
        QTest::addColumn<int>("reading");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("newLast");
        QTest::addColumn<int>("steps");
        // A rise moves the reference up. A fall of 4 steps or fewer keeps the old reference and
        // counts nothing. A fall of 5 or more steps counts them and moves the reference down to
        // the reading.
        QTest::newRow("rise lifts the reference") << 40000 << 30000 << 40000 << 0;
        QTest::newRow("fall 1000 not counted") << 29000 << 30000 << 30000 << 0;
        QTest::newRow("fall 1152 not counted") << 28848 << 30000 << 30000 << 0;
        QTest::newRow("fall 1153 counted as 5") << 28847 << 30000 << 28847 << 5;
        QTest::newRow("fall 2000 counted as 8") << 28000 << 30000 << 28000 << 8;
        // A fall of 2^32 - 1 is 16777215.996 steps, which rounds to 16777216, so the fall must be
        // taken wider than 32 bits.
        QTest::newRow("fall across the whole 32-bit range")
            << std::numeric_limits<int32_t>::min() << std::numeric_limits<int32_t>::max()
            << std::numeric_limits<int32_t>::min() << 16777216;
    }
    void bdCheckpoint()
    {
        QFETCH(int, reading);
        QFETCH(int, last);
        QFETCH(int, newLast);
        QFETCH(int, steps);
        const BdCheckpointResult r = BdCheckpoint(reading, last);
        QCOMPARE(r.lastReading, newLast);
        QCOMPARE(r.steps, steps);
    }

    void bdLabel_data()
    {
        QTest::addColumn<float>("count");
        QTest::addColumn<QString>("text");
        // The label shows count / 40 to one decimal after the fraction of a step is dropped: 8.9
        // becomes 8, giving 0.2. 2 steps is 0.05, which rounds up to 0.1.
        QTest::newRow("0") << 0.0f << "0.0";
        QTest::newRow("8 steps") << 8.0f << "0.2";
        QTest::newRow("40 steps: one dial unit") << 40.0f << "1.0";
        QTest::newRow("fraction dropped") << 8.9f << "0.2";
        QTest::newRow("half a tenth rounds up") << 2.0f << "0.1";
        QTest::newRow("400 steps") << 400.0f << "10.0";
    }
    void bdLabel()
    {
        QFETCH(float, count);
        QFETCH(QString, text);
        QCOMPARE(BdLabelText(count), text);
    }

    void thresholds()
    {
        // Body-motion menu items 1 to 3 have thresholds, and lag items go up to 6. Indexes outside
        // these ranges give no value.
        QCOMPARE(BodyMotionThresholdFor(1), std::optional<int16_t>(30));
        QCOMPARE(BodyMotionThresholdFor(3), std::optional<int16_t>(100));
        QVERIFY(!BodyMotionThresholdFor(0));
        QVERIFY(!BodyMotionThresholdFor(4));
        QCOMPARE(DataLagThresholdFor(6), std::optional<int16_t>(10));
        QVERIFY(!DataLagThresholdFor(7));
    }
};

// No widget is created here, so the test runs without a GUI.
QTEST_GUILESS_MAIN(MeterMathTest)
#include "meter_math_test.moc"
