#pragma once
// The meter's values at the moments the main window sets them: the start values, those
// the session and settings files keep, the alerts of every start, the counter when the
// loop starts, and the base line moved by the space bar.

#include <cstdint>

#include "state/SessionState.h"

namespace kv {

// The dial's constants and the needles' start: upright at mid-scale, drawn 1 wide until
// the first drawing; the graph's seven bands.
void Set_Meter_Start_Values(MeterValues& own);

// What the files keep of the meter: the alert choices, the gain knob (the look goes to
// ColourItems::Take_Stored).
void Take_Stored_Alerts(MeterValues& own, const MeterValues& stored);
void Take_Stored_Gain(MeterValues& own, float gain);

// The alerts of every start: a lag of more than one reading, body-motion hold 0.5 s.
void Set_Alert_Start_Values(MeterValues& own);

// The loop starts: body-motion detection on, the counter at 0 and not counting.
void Start_Counting(MeterValues& own);

// The display needle is drawn in its own colour (no body-motion hold shows).
void Show_Display_Needle_Colour(MeterValues& own, const Appearance& look);

// The space bar: the needle is upright at `reading`.
void Set_Base_To_Reading(MeterValues& own, int32_t reading);

}  // namespace kv
