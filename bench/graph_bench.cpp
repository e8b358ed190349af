// Cost of the scrolling graph and the clock: one Update_Graph (frame, band lines, second
// marks and 249 joined segments redrawn on an offscreen surface, then the yield to the
// window system), with the graph shown and hidden and at two surface sizes, and one
// analogue clock face. Prints the median and the 99th percentile of single calls.
//
// Run: graph_bench [--benchmark_repetitions=N]

#include <benchmark/benchmark.h>

#include <QLabel>
#include <cmath>
#include <memory>

#include "state/SessionState.h"
#include "BenchSupport.h"
#include "graph/SessionClock.h"
#include "graph/StripChart.h"
#include "meter/MeterMath.h"
#include "platform/Clock.h"
#include "platform/DrawSurface.h"

using namespace kv;
using kvbench::TimeSamples;

namespace {

struct Graph {
    SessionState state;
    SystemClock clock;  // the real yield: pending window events run after each redraw
    DrawSurface surface;
    std::unique_ptr<StripChart> chart;

    Graph(int width, int height, bool shown)
    {
        for (int i = 1; i <= kGainPositions; ++i)
            state.Gain_Labels[i] = QString::fromLatin1(GainLabelTexts()[i]);
        for (int i = 1; i <= 6; ++i)
            state.Grid_Levels[i] = static_cast<float>(i * 65536.0 / 7.0);
        state.GraphEnable = shown ? 1 : 0;
        surface.resize(width, height);
        surface.setBackColor(0xFFFFFF);
        chart = std::make_unique<StripChart>(state, clock, surface);
        chart->Init_Graph();
        // A full ring with a mark every 25 rows, as after ten seconds of readings.
        for (int i = 0; i < 250; ++i) {
            state.Reading = 32768 + static_cast<int32_t>(3000 * std::sin(i * 0.05));
            chart->Update_Graph();
            if (i % 25 == 0)
                chart->Mark_Newest();
        }
    }
};

// args: surface width, height, shown (1) or hidden (0)
void BM_UpdateGraph(benchmark::State& st)
{
    Graph g(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)), st.range(2) != 0);
    int64_t i = 0;
    TimeSamples(st, [&] {
        g.state.Reading = 32768 + static_cast<int32_t>(6000 * std::sin(i * 0.01)) + static_cast<int32_t>((i * 7919) % 41);
        if (++i % 25 == 0)
            g.chart->Mark_Newest();
        g.chart->Update_Graph();
    });
    benchmark::DoNotOptimize(g.chart->Graph_Offset);
}
// The graph at the smallest window (270x160), a tall one (270x540), and hidden.
BENCHMARK(BM_UpdateGraph)->Args({270, 160, 1})->Args({270, 540, 1})->Args({270, 160, 0})->MinTime(2.0);

void BM_AnalogueClockTick(benchmark::State& st)
{
    SessionState state;
    SystemClock clock;
    QWidget panel;
    auto* picTime = new DrawSurface(&panel);
    picTime->resize(83, 83);
    auto* lblTime = new QLabel(&panel);
    DrawSurface graphSurface;
    StripChart chart(state, clock, graphSurface);
    SessionClock sc(state, clock, *picTime, *lblTime, chart);
    state.ClockType = 1;
    TimeSamples(st, [&] { sc.tmrClock_Timer(); });
}
BENCHMARK(BM_AnalogueClockTick)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv)
{
    return kvbench::RunBenchmarksWithApp(argc, argv);
}
