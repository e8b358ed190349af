#include "graph/StripChart.h"

#include <optional>

#include "graph/GraphGeometry.h"
#include "platform/Clock.h"
#include "platform/DrawSurface.h"
#include "state/SessionState.h"

namespace kv {

StripChart::StripChart(SessionState& state, Clock& clock, DrawSurface& picGraph)
    : s_(state), own_(state), clock_(clock), pic_(picGraph)
{
}

void StripChart::Init_Graph()
{
    pic_.Cls();
    pic_.setScale(0, 0, kGraphScaleWidth, kGraphScaleHeight);
    pic_.setDrawWidth(1);
}

float StripChart::Gain_Factor(float gain) const
{
    // The label text is a plain number ("1.25", "42"); an unfilled label counts as 0.
    return s_.Gain_Labels[GainPosition(gain)].toFloat();
}

void StripChart::Enable_Graph(bool on)
{
    own_.GraphEnable = on ? 1 : 0;
}

void StripChart::Update_Graph()
{
    Store_Newest_Point();
    pic_.Cls();
    // The whole chart is drawn with one painter.
    std::optional<DrawSurface::Batch> batch(std::in_place, pic_);
    pic_.box(0, 0, kGraphRight, kGraphSlots);
    const bool shown = s_.GraphEnable >= 1;
    if (shown)
        Draw_Band_Lines();
    Draw_Trace(shown);
    batch.reset();
}

void StripChart::Store_Newest_Point()
{
    // The ring moves on one slot.
    Graph_Newest = GraphNextSlot(Graph_Newest);
    Graph_Oldest = GraphNextSlot(Graph_Newest);
    // A new gain re-centres the chart on the current value.
    const float g = Gain_Factor(s_.Gain);
    if (s_.Gain != Graph_Last_Gain) {
        Graph_Offset = static_cast<float>(s_.Reading) * g - kGraphCentre;
        Graph_Last_Gain = s_.Gain;
    }
    // The point is kept, and kept in view.
    const float newest = static_cast<float>(s_.Reading) * g;
    Graph_X[Graph_Newest] = newest;
    Graph_Offset = GraphScroll(Graph_Offset, newest);
}

void StripChart::Draw_Band_Lines()
{
    for (int i = 1; i <= 6; ++i)
        pic_.line(s_.Grid_Levels[i], 0, s_.Grid_Levels[i], kGraphSlots, Palette::LightGrey);
}

void StripChart::Draw_Trace(bool shown)
{
    // From the oldest point down to the newest, one row each; the marks of the slot
    // leaving the chart are dropped.
    Graph_Mark[Graph_Oldest] = false;
    Graph_Marker[Graph_Oldest] = false;
    int16_t slot = Graph_Oldest;
    int row = 0;
    float previous = Graph_X[Graph_Oldest];
    while (true) {
        ++row;
        slot = GraphNextSlot(slot);
        if (shown) {
            if (Graph_Mark[slot])
                pic_.line(0, row, kGraphRight, row, Palette::LightGrey);
            // A marker: a short red tick in from each edge, clear of the trace's middle.
            if (Graph_Marker[slot]) {
                pic_.line(0, row, kGraphRight / 8, row, Palette::Red);
                pic_.line(kGraphRight - kGraphRight / 8, row, kGraphRight, row, Palette::Red);
            }
            pic_.line(previous - Graph_Offset, row - 1, Graph_X[slot] - Graph_Offset, row, Palette::Black);
        }
        previous = Graph_X[slot];
        if (slot == Graph_Newest)
            break;
    }
}

}  // namespace kv
