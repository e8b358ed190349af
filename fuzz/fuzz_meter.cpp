// Arbitrary decoded readings and keys through the main window's reading processing: the
// body-motion hold, the BD COUNT checkpoints, the graph feed and the needles, with Space
// (base line), Up and Down (gain), the BD COUNT click, Zero and "B-M Detect" between
// readings, and time passing. Readings span the whole 32-bit range, as a loaded data file
// can hold any. The gain stays within its knob, and the needle, base line and count
// stay finite numbers.
//
// Input: a list of operations, one byte each, followed by the bytes they take.
//
// Every second reading redraws the whole graph, 250 lines, which filled the time of a run,
// so long reading sequences were never reached. The graph is drawn on a surface of a few
// pixels, and for the first kChartReadings readings of an input only: then it is switched
// off as its "Show Scrolling Graph" box does (the ring is still fed and the frame drawn).
// KV_FUZZ_FULL_CHART=1 keeps the full chart throughout, to compare the speed. The longest
// sequence of readings one input made is printed at the end.
#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/FakeClock.h"
#include "support/LoopDriver.h"
#include "support/WindowParts.h"
#include "link/FrameDecoder.h"
#include "meter/GainKnob.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/Dialogs.h"
#include "platform/DrawSurface.h"
#include "shell/frmMain.h"

using namespace kv;

namespace {

struct World {
    QTemporaryDir dir;
    FakeClock clock;
    ScriptedDialogs dialogs;
    MemoryCommControl comm;
    std::unique_ptr<frmMain> w;
    SessionState start;
    bool fullChart = false;
    World()
    {
        clock.processQtEvents = false;
        comm.existing.clear();  // demo mode: no port
        w = std::make_unique<frmMain>(Services{clock, dialogs, comm, dir.path()});
        kvtest::Load(*w);
        // KV_FUZZ_FULL_CHART=1 keeps the window's own size, to compare the speed.
        fullChart = qEnvironmentVariableIntValue("KV_FUZZ_FULL_CHART") == 1;
        if (!fullChart)
            kvtest::Child<DrawSurface>(*w, "picGraph")->setFixedSize(4, 4);
        start = kvtest::WindowPeer::state(*w);
    }
};

World* TheWorld = nullptr;
long Longest = 0;  // readings of the longest input so far
constexpr long kChartReadings = 6;

// Reads `n` bytes as a little-endian number, or false when the input ends first.
bool Take(const uint8_t*& p, const uint8_t* end, int n, uint32_t& v)
{
    if (end - p < n)
        return false;
    v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    p += n;
    return true;
}

void Check(const SessionState& s)
{
    if (!(s.Gain >= 1.0f && s.Gain <= 23.0f))
        __builtin_trap();
    if (!std::isfinite(s.Needle_Angle) || !std::isfinite(s.Base_Reading) || !std::isfinite(s.Bd_Count) ||
        s.Bd_Count < 0)
        __builtin_trap();
    if (s.Bd_Pass_Count < 0 || s.Bd_Pass_Count > 10)
        __builtin_trap();
}

}  // namespace

// The font library keeps its caches for the life of the process: not a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Kept for the life of the process, so what Qt caches stays reachable.
    new QApplication(*argc, *argv);
    TheWorld = new World;
    std::atexit([] { std::fprintf(stderr, "fuzz_meter: longest reading sequence %ld\n", Longest); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& world = *TheWorld;
    frmMain& w = *world.w;
    SessionState& s = kvtest::WindowPeer::state(w);
    s = world.start;
    kvtest::WindowPeer::knob(w)->Init_Knob();

    const uint8_t* p = data;
    const uint8_t* end = data + size;
    long readings = 0;
    struct Count {
        long& n;
        ~Count() { Longest = std::max(Longest, n); }
    } count{readings};
    while (p < end) {
        const uint8_t op = *p++;
        uint32_t v = 0;
        switch (op & 7) {
        case 0:  // an everyday reading, body motion in the top bit of the op
        case 1:  // a run of 1..16 such readings (a BD checkpoint comes every tenth)
        case 2:  // a run of any 32-bit reading, as a loaded data file can hold
        {
            const int bytes = (op & 7) == 2 ? 4 : 2;
            if (!Take(p, end, bytes, v))
                return 0;
            const int run = (op & 7) == 0 ? 1 : ((op >> 3) & 15) + 1;
            for (int k = 0; k < run; ++k) {
                s.Reading = static_cast<int32_t>(v);
                s.Bm_Detected = (op & 0x80) != 0;
                w.Process_Reading();
                if (++readings == kChartReadings && !world.fullChart)
                    s.GraphEnable = 0;
            }
            break;
        }
        case 3:
            w.Form_KeyDown(32);  // Space
            break;
        case 4:
            w.Form_KeyDown((op & 0x80) ? 38 : 40);  // Up, Down
            break;
        case 5:
            if (!Take(p, end, 1, v))
                return 0;
            world.clock.advance(v * 0.01);
            break;
        case 6:
            switch ((op >> 3) % 3) {
            case 0: w.lblBdDisplay_Click(); break;
            case 1: w.cmdResetCounter_Click(); break;
            default: w.chkBmDetect_Click(); break;
            }
            break;
        default:  // the reader's scaling of a frame's raw value
            if (!Take(p, end, 4, v))
                return 0;
            s.Reading = ScaleReading(static_cast<int32_t>(v & 0x7FFFFFFF), (op >> 3) % 5, (op & 0x80) != 0);
            s.Bm_Detected = false;
            w.Process_Reading();
            if (++readings == kChartReadings && !world.fullChart)
                s.GraphEnable = 0;
            break;
        }
        Check(s);
    }
    return 0;
}
