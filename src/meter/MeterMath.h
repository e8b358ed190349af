#pragma once
// The meter's arithmetic: dial and knob angles, needle end points, the readout and
// BD COUNT texts, BD steps, gain factors and the gain command. Plain functions, so
// tables of cases can check them.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace kv {

constexpr int kDialTicks = 25;  // 0.5 to 6.5 in steps of 0.25
constexpr int kKnobTicks = 10;
constexpr int kGainPositions = 23;

// A point in a surface's user coordinates.
struct UserPoint {
    float x = 0;
    float y = 0;
};

// Both ends of a needle.
struct NeedleEnds {
    UserPoint inner;
    UserPoint outer;
    bool operator==(const NeedleEnds& o) const
    {
        return inner.x == o.inner.x && inner.y == o.inner.y && outer.x == o.outer.x && outer.y == o.outer.y;
    }
};

// ---- Dial ----------------------------------------------------------------------------

// Point at radius r on a dial angle (radians clockwise from straight up).
UserPoint DialPoint(float angle, float radius);

// Needle from radius r1 to radius r2 on a dial angle.
NeedleEnds NeedleEndPoints(float angle, float r1, float r2);

// Dial angle of the base-line needle for a reading: 2.955 - Pi_Per_HalfCount * reading.
float BaseLineAngle(int32_t reading, float piPerHalfCount);

// Base-line needle ends for a width: radius width+105 to radius 550.
NeedleEnds BaseNeedleEnds(float angle, int width);
// Display needle ends for a width: radius 2*width+105 to radius 730-2*width.
NeedleEnds DisplayNeedleEnds(float angle, int width);

// Dial angle of the display needle: -(reading - base) * G * TwoPi_Per_Count.
float DisplayNeedleAngle(int32_t reading, float baseReading, float gainFactor, float twoPiPerCount);

// The base reading that keeps the display needle at `needleAngle` under factor G.
float RebasedReading(int32_t reading, float needleAngle, float gainFactor, float twoPiPerCount);

// Dial value of a reading: (reading + 4995) / 10240.
double DialValue(int32_t reading);

// The readout: the dial value cut down to a multiple of 0.05, with one or two
// decimals ("2.0", "0.45", "3.65").
// The readout before the first reading: a dash, not a value below the scale.
inline QString NoReadingText() { return QStringLiteral("\u2013"); }
QString ReadoutText(int32_t reading);

// Scale value of tick i (0..24): 0.5 + i * 0.25.
float DialTickValue(int index);
// Dial angle of the tick of scale value v.
float DialTickAngle(float v);
// Whole values (1..6) carry a label and a wide tick.
bool DialTickIsWhole(float v);
// Top-left corner of the label of whole value v (1..6).
UserPoint DialLabelPoint(int v);
// Label text of whole value v: "1.0" .. "6.0".
QString DialLabelText(int v);

// An angle prepared as an arc end: never 0, within one turn.
float CAng(float angle);

// ---- Gain knob ------------------------------------------------------------------------

// The factor texts of positions 1..23 (entry 0 unused).
const std::array<const char*, kGainPositions + 1>& GainLabelTexts();

// Gain factor G: the numeric value of the label at the gain rounded to the nearest whole
// position (ties to even). An empty or unreadable label falls back to the standard factor,
// so a factor is never 0.
float GainFactor(const std::array<QString, 43>& labels, float gain);

// Pointer angle of a (possibly fractional) gain, anticlockwise from +x:
// 3.926987 - gain * 0.2048863.
float KnobAngle(float gain);
// Angle of knob tick i (0..9): -45 degrees to 225 degrees in steps of 30 degrees.
float KnobTickAngle(int index);

// The gain a press on the knob at user point (x, y) gives, clamped to 1..23.
// Nothing when x is 0 (a press on the centre line is ignored); the current gain
// (clamped) when the press is in the 90-degree gap at the bottom.
std::optional<float> KnobPressGain(float x, float y, float currentGain);

// ---- BD COUNT ---------------------------------------------------------------------------

// Whole 256-count steps of a fall, rounded to the nearest (ties to even).
int32_t BdSteps(int64_t fall);

struct BdCheckpointResult {
    int32_t lastReading = 0;  // the new reference reading
    int32_t steps = 0;        // steps of a counted fall, 0 when the fall does not count
};
// One checkpoint: a rise lifts the reference; a fall of more than 4 steps (more than
// 1152 counts) counts and resets the reference.
BdCheckpointResult BdCheckpoint(int32_t reading, int32_t lastReading);

// One processed reading's part in BD COUNT: a checkpoint at every tenth reading (when
// `passCount` has reached 10), where a counted fall adds its steps to `count` if
// `countAllowed` (B-M Detect ticked, counting on, no hold in force). Updates the three
// counter values in place.
struct BdPassResult {
    bool checkpoint = false;  // this reading was a checkpoint (the label shows the count)
    int32_t steps = 0;        // steps of a fall that counts, 0 when none
    bool counted = false;     // the steps were added to the count
};
BdPassResult BdPass(int16_t& passCount, int32_t& lastReading, float& count, int32_t reading, bool countAllowed);

// The BD COUNT label: floor(count) / 40 with one decimal ("#0.0").
QString BdLabelText(float count);

// ---- Body-motion hold ---------------------------------------------------------------------

// One processed reading's effect on the body-motion hold at time `now` (seconds): a
// detection with B-M Detect ticked starts the hold or moves its start on; the hold ends
// at the first reading more than `holdTime` after the last detection. Updates `active`
// and `startTime` in place.
struct BmHoldChange {
    bool started = false;  // a hold began at this reading
    bool ended = false;    // the hold ended at this reading
};
BmHoldChange BmHoldStep(bool& active, double& startTime, bool enabled, bool detected, double now, double holdTime);

// ---- Alerts -----------------------------------------------------------------------------

// Threshold of Body Motion item 1..3 (30, 50, 100); nothing for another index.
std::optional<int16_t> BodyMotionThresholdFor(int index);
// Threshold of Needle Lag item 1..6 (1, 2, 3, 4, 5, 10); nothing for another index.
std::optional<int16_t> DataLagThresholdFor(int index);

}  // namespace kv
