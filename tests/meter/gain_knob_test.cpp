// The gain knob: the pointer on a grabbed image, the factor label, the gain command on
// the wire (and none without an open port), the ends of the range, and the drag.

#include <QMouseEvent>
#include <QtTest>

#include "MeterFixture.h"
#include "meter/KnobMouseFilter.h"

using namespace kv;
using namespace kvtest;

namespace {
// Degrees-to-radians factor: expected angles are written in degrees and compared in radians, and
// `seen / kDeg` turns a measured angle back into degrees for the failure message.
constexpr double kDeg = M_PI / 180.0;

// Fixture with port 1 both open on the in-memory link and marked existing in the session state, so
// every test sends commands by default; a test removes one of these conditions to check that
// nothing goes out. Init_Gain_Labels runs in the constructor because the label tests expect the
// factor texts such as "7" to be filled already.
struct Knob {
    SessionState state;
    MemoryCommControl comm;
    DrawSurface surface;
    QLabel lblGain;
    std::unique_ptr<GainKnob> knob;

    Knob()
    {
        surface.resize(200, 200);
        comm.CommPort = 1;
        comm.open();
        state.Comm_Port = 1;
        state.Port_Exists[1] = true;
        knob = std::make_unique<GainKnob>(state, comm, surface, &lblGain);
        knob->Init_Gain_Labels();
    }

    // Angle (anticlockwise from +x) of the text-coloured pixels on the circle of radius r.
    double pointerAngle(double r = 0.55)
    {
        const QImage img = surface.composed();
        double sx = 0, sy = 0;
        int n = 0;
        // Samples 3600 points, one every tenth of a degree, and sums the unit vectors of the
        // matching points instead of their angles, so a pointer across ±180 degrees still averages
        // correctly: hits at 179 and -179 degrees give sx ≈ -2 and sy = 0, and atan2 returns 180
        // degrees, not 0.
        for (int i = 0; i < 3600; ++i) {
            const double t = 2 * M_PI * i / 3600;
            if (SameColour(surface.pixelAt(r * std::cos(t), r * std::sin(t)), state.Digital_Color)) {
                sx += std::cos(t);
                sy += std::sin(t);
                ++n;
            }
        }
        // NaN means no pixel on the circle had the text colour, which a test reads as "no pointer
        // drawn".
        return n == 0 ? std::nan("") : std::atan2(sy, sx);
    }

    // Sends an event at surface coordinates converted by toWidget. For a move, the event's button
    // is NoButton and `buttons` carries the held buttons; for a press, `buttons` is also cast into
    // the single button field.
    void press(double x, double y, Qt::MouseButtons buttons = Qt::LeftButton,
               QEvent::Type type = QEvent::MouseButtonPress)
    {
        const QPointF at = surface.toWidget(x, y);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButton(int(buttons));
        QMouseEvent e(type, at, surface.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&surface, &e);
    }
};
}  // namespace

class GainKnobTest : public QObject {
    Q_OBJECT
private slots:
    // Pointer angle is 213.3 - (gain - 1) * 270/23 degrees, e.g. gain 12 gives 213.3 - 129.1 =
    // 84.2. It uses the unrounded gain (11.5 gives about 90 degrees), while the label uses the
    // position rounded half to even: 11.5 gives 12 ("7") and 10.5 gives 10 ("5").
    void pointerFollowsTheGain_data()
    {
        QTest::addColumn<float>("gain");
        QTest::addColumn<double>("degrees");
        QTest::addColumn<QString>("label");
        QTest::newRow("position 1: lower left") << 1.0f << 213.3 << "1";
        QTest::newRow("position 12") << 12.0f << 213.3 - 11 * 270.0 / 23 << "7";
        QTest::newRow("position 23: lower right") << 23.0f << -45.0 << "42";
        QTest::newRow("fractional 11.5 unrounded, label of 12") << 11.5f << 90.0 << "7";
        QTest::newRow("fractional 10.5, label of 10") << 10.5f << 213.3 - 9.5 * 270.0 / 23 << "5";
    }
    void pointerFollowsTheGain()
    {
        QFETCH(float, gain);
        QFETCH(double, degrees);
        QFETCH(QString, label);
        Knob k;
        k.state.Gain = gain;
        k.knob->Init_Knob();
        const double seen = k.pointerAngle();
        // The pointer must lie within 1.5 degrees of the expected angle.
        QVERIFY2(std::abs(AngleDiff(seen, degrees * kDeg)) < 1.5 * kDeg,
                 qPrintable(QStringLiteral("pointer at %1 degrees").arg(seen / kDeg)));
        QCOMPARE(k.lblGain.text(), label);
        // The scale arc is open at the bottom and closed at the top.
        QVERIFY(SameColour(k.surface.pixelAt(0, 0.9), k.state.Digital_Color)
                || SameColour(k.surface.pixelAt(0, 0.91), k.state.Digital_Color)
                || SameColour(k.surface.pixelAt(0, 0.89), k.state.Digital_Color));
        // The bottom of the scale is checked at about eleven heights, 0.01 apart, for the absence
        // of any scale pixel.
        for (double y = -0.95; y <= -0.85; y += 0.01)
            QVERIFY(!SameColour(k.surface.pixelAt(0, y), k.state.Digital_Color));
    }

    void gainCommandOnTheWire_data()
    {
        QTest::addColumn<float>("gain");
        QTest::addColumn<QByteArray>("bytes");
        // The command is "G", the position as two digits with a leading zero, and a carriage
        // return.
        QTest::newRow("7") << 7.0f << QByteArray("G07\r");
        QTest::newRow("23") << 23.0f << QByteArray("G23\r");
    }
    void gainCommandOnTheWire()
    {
        QFETCH(float, gain);
        QFETCH(QByteArray, bytes);
        Knob k;
        k.state.Gain = gain;
        k.knob->Init_Knob();
        // Each Init_Knob here must send exactly one command.
        QCOMPARE(k.comm.writes, std::vector<QByteArray>{bytes});
    }

    // Each row removes a single condition for sending: port number 0, a port not marked as
    // existing, or a closed link.
    void nothingSentWithoutAnOpenPort_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("open");
        QTest::newRow("demo mode, port 0") << 0 << false << true;
        QTest::newRow("port does not exist") << 1 << false << true;
        QTest::newRow("port closed") << 1 << true << false;
    }
    void nothingSentWithoutAnOpenPort()
    {
        QFETCH(int, port);
        QFETCH(bool, exists);
        QFETCH(bool, open);
        Knob k;
        k.state.Comm_Port = int16_t(port);
        k.state.Port_Exists[1] = exists;
        if (!open)
            k.comm.close();
        k.state.Gain = 7;
        k.knob->Init_Knob();
        QVERIFY(k.comm.written.isEmpty());
        // The knob is still drawn and labelled.
        QVERIFY(!std::isnan(k.pointerAngle()));
        // With no command sent, gain 7 still gets its factor label.
        QCOMPARE(k.lblGain.text(), QStringLiteral("3.0"));
    }

    void endsStayPutButResend_data()
    {
        QTest::addColumn<float>("gain");
        QTest::addColumn<bool>("up");
        QTest::addColumn<float>("after");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("up at 23") << 23.0f << true << 23.0f << QByteArray("G23\r");
        QTest::newRow("down at 1") << 1.0f << false << 1.0f << QByteArray("G01\r");
        // 22.5 stepped up passes 23, so the gain is clamped to 23 and G23 is sent.
        QTest::newRow("up at 22.5 clamps") << 22.5f << true << 23.0f << QByteArray("G23\r");
        QTest::newRow("up from 10") << 10.0f << true << 11.0f << QByteArray("G11\r");
        QTest::newRow("down from 10") << 10.0f << false << 9.0f << QByteArray("G09\r");
    }
    void endsStayPutButResend()
    {
        QFETCH(float, gain);
        QFETCH(bool, up);
        QFETCH(float, after);
        QFETCH(QByteArray, bytes);
        Knob k;
        k.state.Gain = gain;
        k.state.Repeat_Dir = up ? 1 : -1;
        up ? k.knob->Go_Up() : k.knob->Go_Down();
        QCOMPARE(k.state.Gain, after);
        QCOMPARE(k.comm.writes, std::vector<QByteArray>{bytes});
        // The end of the range is reached when stepping up above 22 or down below 2; the test then
        // expects Repeat_Dir to be cleared to 0 so held-button repeats stop, and otherwise the
        // direction is kept.
        const bool atEnd = (up && gain > 22) || (!up && gain < 2);
        QCOMPARE(k.state.Repeat_Dir, int16_t(atEnd ? 0 : (up ? 1 : -1)));
    }

    void dragOnTheKnob()
    {
        Knob k;
        KnobMouseFilter filter(k.surface, *k.knob);
        k.state.Gain = 5;

        // Just right of straight up: 11.5 and a little, position 12.
        k.press(0.01, 0.8);
        QVERIFY(k.state.Gain > 11.5f && k.state.Gain < 11.6f);
        QCOMPARE(k.lblGain.text(), QStringLiteral("7"));
        QCOMPARE(k.comm.writes.back(), QByteArray("G12\r"));

        // Dragging with the left button held moves it on.
        k.press(-0.5, 0.0, Qt::LeftButton, QEvent::MouseMove);
        QVERIFY(std::abs(k.state.Gain - 3.8333f) < 0.05f);
        QCOMPARE(k.comm.writes.back(), QByteArray("G04\r"));

        // In the gap at the bottom the gain stays, but the knob is redrawn and resent.
        const size_t sent = k.comm.writes.size();
        const float before = k.state.Gain;
        // (0.2, -0.8) is about -76 degrees, below the -45 degree end of the scale and so in the
        // gap.
        k.press(0.2, -0.8);
        QCOMPARE(k.state.Gain, before);
        QCOMPARE(k.comm.writes.size(), sent + 1);

        // Other buttons, plain moves and presses on the centre line do nothing.
        k.press(0.5, 0.5, Qt::RightButton);
        k.press(0.5, 0.5, Qt::LeftButton | Qt::RightButton);
        k.press(0.5, 0.5, Qt::NoButton, QEvent::MouseMove);
        k.press(0.0, 0.5);
        QCOMPARE(k.state.Gain, before);
        QCOMPARE(k.comm.writes.size(), sent + 1);
    }
};

QTEST_MAIN(GainKnobTest)
#include "gain_knob_test.moc"
