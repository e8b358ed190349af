/*
 * Turns readings, gain settings and mouse points into the meter's dial and knob angles, needle end
 * points, readout and BD COUNT texts, and alert thresholds. The functions keep no state beyond
 * their constant tables. BdPass and BmHoldStep instead update counters the caller owns through
 * references, so they suit being run once per processed reading. Dial angles go through DialPoint,
 * where angle 0 gives the point straight up and a positive angle turns toward +x.
 */
#include "meter/MeterMath.h"

#include <algorithm>
#include <cmath>

#include "state/SessionState.h"

namespace kv {

namespace {
// kPi sets KnobTickAngle's start; kTwoPi is the single turn CAng adds or removes.
constexpr float kPi = 3.14159f;
constexpr float kTwoPi = 6.28318f;

// Floor division for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    // Integer division truncates toward zero, so a negative quotient with a remainder is one too
    // high: -1005 / 512 gives -1, lowered here to the floor -2.
    if ((a % b != 0) && (a < 0))
        --q;
    return q;
}
}  // namespace

// ---- Dial ----------------------------------------------------------------------------

UserPoint DialPoint(float angle, float radius)
{
    // x takes the sine and y the cosine, so angle 0 gives (0, radius).
    return UserPoint{radius * std::sin(angle), radius * std::cos(angle)};
}

NeedleEnds NeedleEndPoints(float angle, float r1, float r2)
{
    return NeedleEnds{DialPoint(angle, r1), DialPoint(angle, r2)};
}

float BaseLineAngle(int32_t reading, float piPerHalfCount)
{
    return 2.955f - piPerHalfCount * static_cast<float>(reading);
}

NeedleEnds BaseNeedleEnds(float angle, int width)
{
    return NeedleEndPoints(angle, static_cast<float>(width + 105), 550.0f);
}

NeedleEnds DisplayNeedleEnds(float angle, int width)
{
    return NeedleEndPoints(angle, static_cast<float>(2 * width + 105), static_cast<float>(730 - 2 * width));
}

float DisplayNeedleAngle(int32_t reading, float baseReading, float gainFactor, float twoPiPerCount)
{
    // A reading equal to the base gives angle 0, the upright needle; each count away from the base
    // turns the needle by G times TwoPi_Per_Count, with the sign reversed.
    return -(static_cast<float>(reading) - baseReading) * gainFactor * twoPiPerCount;
}

float RebasedReading(int32_t reading, float needleAngle, float gainFactor, float twoPiPerCount)
{
    // Solves DisplayNeedleAngle for the base: from angle = -(reading - base) * G * k follows base
    // = reading + angle / (G * k), so the needle keeps its angle under the new base.
    return BaseReadingOf(static_cast<double>(reading) + needleAngle / (twoPiPerCount * gainFactor));
}

double DialValue(int32_t reading)
{
    return (static_cast<double>(reading) + 4995.0) / 10240.0;
}

QString ReadoutText(int32_t reading)
{
    // floor(d * 20) with d = (reading + 4995) / 10240, in whole numbers: exact.
    const int64_t twentieths = FloorDiv(static_cast<int64_t>(reading) + 4995, 512);
    // Trace: reading 5245 gives 10240 / 512 = 20 twentieths, 100 hundredths, whole 1, frac 0, text
    // "1.0"; reading -6000 gives FloorDiv(-1005, 512) = -2, hundredths -10, text "-0.1".
    const int64_t hundredths = twentieths * 5;
    const bool negative = hundredths < 0;
    const int64_t mag = negative ? -hundredths : hundredths;
    const int64_t whole = mag / 100;
    const int64_t frac = mag % 100;
    QString text = QString::number(whole) + QLatin1Char('.');
    // frac is always a multiple of 5: a frac of 0, 10 .. 90 prints one decimal (50 gives "5"), any
    // other prints two with the leading zero kept (5 gives "05").
    if (frac % 10 == 0)
        text += QString::number(frac / 10);
    else
        text += QStringLiteral("%1").arg(frac, 2, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

float DialTickValue(int index)
{
    return 0.5f + static_cast<float>(index) * 0.25f;
}

float DialTickAngle(float v)
{
    // Inverts DialValue to find the reading of scale value v: v = 0.5 gives 5120 - 4995 = 125.
    const float raw = v * 10240.0f - 4995.0f;
    const double degrees = 169.3 - static_cast<double>(raw) * 360.0 / 65535.0;
    return static_cast<float>(degrees * 3.14159 / 180.0);
}

bool DialTickIsWhole(float v)
{
    return std::floor(v) == v;
}

UserPoint DialLabelPoint(int v)
{
    static const UserPoint points[7] = {
        {0, 0}, {450, -620}, {820, 125}, {360, 795}, {-490, 795}, {-930, 125}, {-550, -620}};
    // Entry 0 is never returned; a value outside 1..6 gets the origin.
    if (v < 1 || v > 6)
        return {};
    return points[v];
}

QString DialLabelText(int v)
{
    return QString::number(v) + QStringLiteral(".0");
}

float CAng(float angle)
{
    // Zero becomes a tiny positive angle; a negative angle, or one past a full turn, is shifted by
    // a single turn only.
    if (angle == 0.0f)
        return 0.00001f;
    if (angle < 0.0f)
        return angle + kTwoPi;
    if (angle > kTwoPi)
        return angle - kTwoPi;
    return angle;
}

// ---- Gain knob ------------------------------------------------------------------------

const std::array<const char*, kGainPositions + 1>& GainLabelTexts()
{
    static const std::array<const char*, kGainPositions + 1> texts = {
        "", "1", "1.25", "1.5", "1.75", "2.0", "2.5", "3.0", "3.5", "4", "5", "6", "7",
        "8", "10", "12", "14", "16", "20", "24", "28", "32", "36", "42"};
    return texts;
}

float GainFactor(const std::array<QString, 43>& labels, float gain)
{
    const int pos = GainPosition(gain);
    bool ok = false;
    // A label text that is not a number above 0 falls back to the built-in factor text for the
    // same position.
    const float g = labels[pos].toFloat(&ok);
    if (ok && g > 0)
        return g;
    return QString::fromLatin1(GainLabelTexts()[pos]).toFloat();
}

float KnobAngle(float gain)
{
    // Gain 0 points at 3.926987 (225 degrees) and each gain step turns clockwise by 0.2048863, so
    // gain 23 lands at -0.785 (-45 degrees).
    return 3.926987f - gain * 0.2048863f;
}

float KnobTickAngle(int index)
{
    const float start = -kPi / 4.0f;
    const float end = 15.70795f / 4.0f;
    // Nine equal steps of about 0.524 from -0.785 reach 3.927 at index 9.
    const float step = (end - start) / 9.0f;
    return start + static_cast<float>(index) * step;
}

std::optional<float> KnobPressGain(float x, float y, float currentGain)
{
    if (x == 0.0f)
        return std::nullopt;
    // atan covers only half a turn; adding Pi for x < 0 and a full turn for x > 0 with y < 0 puts
    // a in 0..2 Pi, anticlockwise from +x.
    double a = std::atan(static_cast<double>(y) / static_cast<double>(x));
    if (x < 0)
        a += 3.14159;
    else if (y < 0)
        a += 6.28318;
    // b measures clockwise from the gain-0 pointer angle: a press at (1, 1) gives a = 0.785, b =
    // 3.142 and gain 3.142 * 23 / 4.712 = 15.3.
    double b = 3.92699 - a;
    if (b < 0)
        b += 6.28318;
    const float span = 9.42477f / 2.0f;  // 270 degrees: 4.712385
    float gain = currentGain;
    // A b beyond the span lies in the bottom gap, where the current gain stays.
    if (b >= 0 && b <= span)
        gain = static_cast<float>(b * 23.0 / span);
    return std::clamp(gain, 1.0f, 23.0f);
}

// ---- BD COUNT ---------------------------------------------------------------------------

int32_t BdSteps(int64_t fall)
{
    return RoundEven(static_cast<double>(fall) / 256.0);
}

BdCheckpointResult BdCheckpoint(int32_t reading, int32_t lastReading)
{
    BdCheckpointResult r;
    // A rise lifts the reference; without a counted fall it stays at the highest reading so far.
    r.lastReading = reading > lastReading ? reading : lastReading;
    // Readings of a loaded data file may span the whole 32-bit range: the fall needs 33 bits.
    const int32_t steps = BdSteps(int64_t(r.lastReading) - reading);
    // From 2000 down to 500 the fall is 1500 counts, or 5.86 steps of 256, above 4, so it counts
    // and the reference drops to 500.
    if (steps > 4) {
        r.steps = steps;
        r.lastReading = reading;
    }
    return r;
}

BdPassResult BdPass(int16_t& passCount, int32_t& lastReading, float& count, int32_t reading, bool countAllowed)
{
    BdPassResult r;
    // passCount is reset to 0 and then raised to 1 in the same call, so after one checkpoint the
    // next falls on the tenth call.
    if (passCount >= 10) {
        const BdCheckpointResult c = BdCheckpoint(reading, lastReading);
        r.checkpoint = true;
        r.steps = c.steps;
        if (c.steps > 0 && countAllowed) {
            count += static_cast<float>(c.steps);
            r.counted = true;
        }
        // The reference moves even when counting is not allowed, so a fall seen then is never
        // counted later.
        lastReading = c.lastReading;
        passCount = 0;
    }
    passCount += 1;
    return r;
}

QString BdLabelText(float count)
{
    // floor(count)/40 to one decimal: tenths = count/4, halves rounded away from zero.
    const int64_t k = static_cast<int64_t>(std::floor(static_cast<double>(count)));
    const bool negative = k < 0;
    const int64_t mag = negative ? -k : k;
    // Adding 2 before dividing by 4 rounds halves up: count 58.7 gives k 58 and 60 / 4 = 15
    // tenths, text "1.5"; count -1 gives 0 tenths and no minus sign.
    const int64_t tenths = (mag + 2) / 4;
    const QString text = QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
    return (negative && tenths != 0) ? QLatin1Char('-') + text : text;
}

// ---- Body-motion hold ---------------------------------------------------------------------

BmHoldChange BmHoldStep(bool& active, double& startTime, bool enabled, bool detected, double now, double holdTime)
{
    BmHoldChange c;
    // Each detection moves the start to now, so the hold lasts holdTime past the last detection:
    // with 0.5 s and a detection at 10.0, a reading at 10.4 keeps it and one at 10.6 ends it.
    if (enabled && detected) {
        c.started = !active;
        active = true;
        startTime = now;
    }
    if (active && startTime + holdTime < now) {
        active = false;
        c.ended = true;
    }
    return c;
}

// ---- Alerts -----------------------------------------------------------------------------

std::optional<int16_t> BodyMotionThresholdFor(int index)
{
    // Entry 0 is a placeholder: only indexes 1..3 reach the table.
    static const int16_t table[4] = {0, 30, 50, 100};
    if (index < 1 || index > 3)
        return std::nullopt;
    return table[index];
}

std::optional<int16_t> DataLagThresholdFor(int index)
{
    static const int16_t table[7] = {0, 1, 2, 3, 4, 5, 10};
    if (index < 1 || index > 6)
        return std::nullopt;
    return table[index];
}

}  // namespace kv
