#pragma once
// The scrolling graph: the recent readings, magnified by the gain factor, newest at the
// bottom and older ones moving up, in a fixed ring of 250 rows. The whole chart is
// redrawn at every new point; grey lines divide it into seven bands and mark each second.

#include <array>
#include <cstdint>

#include "state/SessionState.h"

namespace kv {

class Clock;
class DrawSurface;

class StripChart {
public:
    StripChart(SessionState& state, Clock& clock, DrawSurface& picGraph);

    // Clears the surface and sets its scale; the ring and the offset are kept.
    void Init_Graph();
    // Adds the current reading as the newest point and redraws the chart, then lets the
    // window system run pending events.
    void Update_Graph();
    // The graph check box: the graph scrolls while it is ticked.
    void Enable_Graph(bool on);
    // Marks the newest row as a second boundary (the clock's tick).
    void Mark_Newest() { Graph_Mark[Graph_Newest] = true; }
    // Marks the newest row with a marker's tick (a marker was just added).
    void Mark_Marker() { Graph_Marker[Graph_Newest] = true; }

    // The gain factor of the knob position nearest to `gain` (its label's number).
    float Gain_Factor(float gain) const;

    // The ring (slots 0..249 used) and the scroll state, kept between calls.
    std::array<float, 251> Graph_X{};
    std::array<bool, 251> Graph_Mark{};
    std::array<bool, 251> Graph_Marker{};  // a marker's tick at the row
    int16_t Graph_Newest = 0;
    int16_t Graph_Oldest = 0;
    float Graph_Offset = 0.0f;
    float Graph_Last_Gain = 0.0f;

private:
    // Update_Graph's steps: the ring moves on and takes the reading, the frame, the
    // band lines (when the graph is on), the trace with its second and marker marks.
    void Store_Newest_Point();
    void Draw_Band_Lines();
    void Draw_Trace(bool shown);

    const SessionState& s_;
    GraphChoices& own_;  // the part of the state this class writes
    Clock& clock_;
    DrawSurface& pic_;
};

}  // namespace kv
