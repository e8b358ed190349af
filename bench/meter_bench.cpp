// Cost of the meter's work per reading: one Process_Reading (BD checkpoint every tenth
// call, needle erase and redraw, readout) on an offscreen 417x417 meter panel, and of
// one full scale redraw. Prints the median and the 99th percentile of single calls.
//
// Run: meter_bench [--benchmark_repetitions=N]

#include <benchmark/benchmark.h>

#include <QLabel>
#include <cmath>
#include <memory>

#include "support/FakeClock.h"
#include "state/SessionState.h"
#include "BenchSupport.h"
#include "meter/Dial.h"
#include "meter/MeterMath.h"
#include "meter/ReadingProcessor.h"
#include "platform/ClickLabel.h"
#include "platform/Clock.h"
#include "platform/DrawSurface.h"

using namespace kv;
using kvbench::TimeSamples;

namespace {

struct MeterPanel {
    SessionState state;
    FakeClock clock;
    DrawSurface panel;
    QLabel lblOutput;
    ClickLabel lblBd;
    std::unique_ptr<Dial> dial;
    std::unique_ptr<ReadingProcessor> proc;

    MeterPanel()
    {
        clock.processQtEvents = false;
        panel.resize(417, 417);
        panel.setScale(-1000, 1000, 2000, -2000);
        panel.setBackColor(state.Back_Color);
        panel.setShapeGeometry(panel.addShape(state.Dial_Color), -750, 750, 1500, 1500);
        panel.setShapeGeometry(panel.addShape(Palette::Black), -100, 100, 200, 200);
        for (int i = 1; i <= kGainPositions; ++i)
            state.Gain_Labels[i] = QString::fromLatin1(GainLabelTexts()[i]);
        state.Needle_Color = state.GainNeedle_Color;
        state.Bm_Enabled = true;
        state.Bd_Counting = true;
        dial = std::make_unique<Dial>(state, clock, panel, &lblOutput);
        proc = std::make_unique<ReadingProcessor>(state, clock, *dial, ReadingWidgets{&lblBd});
        dial->Draw_Dial(true);
    }
};

// A drifting, slightly noisy signal, so both needles move at every reading.
int32_t Signal(int64_t i)
{
    return 32768 + static_cast<int32_t>(6000 * std::sin(i * 0.01)) + static_cast<int32_t>((i * 7919) % 41) - 20;
}

void BM_ProcessReading(benchmark::State& st)
{
    MeterPanel m;
    int64_t i = 0;
    TimeSamples(st, [&] {
        m.state.Reading = Signal(i++);
        m.state.Bm_Detected = false;
        m.proc->Process_Reading();
    });
    benchmark::DoNotOptimize(m.state.Needle_Angle);
}
BENCHMARK(BM_ProcessReading)->MinTime(2.0);

void BM_UpdateDial(benchmark::State& st)
{
    MeterPanel m;
    int64_t i = 0;
    TimeSamples(st, [&] {
        m.state.Reading = Signal(i++);
        m.dial->Update_Dial();
    });
}
BENCHMARK(BM_UpdateDial)->MinTime(2.0);

void BM_DrawDialFull(benchmark::State& st)
{
    MeterPanel m;
    TimeSamples(st, [&] { m.dial->Draw_Dial(true); });
}
BENCHMARK(BM_DrawDialFull)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv)
{
    return kvbench::RunBenchmarksWithApp(argc, argv);
}
