// Session overview on a long session: an 8-hour session at 50 readings per second
// (1,440,000 records) with 10,000 markers shown. Prints the time to open it in the
// overview (read the data file, replay it, compute the whole-session columns, paint the
// picture) and the time of one redraw while zooming in and out with the wheel and while
// scrolling (median, 99th percentile, longest), wall and CPU. Goals: open <= 0.5 s,
// one redraw <= 16 ms (median and p99).
//
//   overview_bench [records] [width] [height] [markers]
//   KV_BENCH_DETAIL=1 prints the CPU time of each zoom step.

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <ctime>
#include <cstdio>

#include "BenchSupport.h"
#include "LongSession.h"
#include "overview/OverviewWidget.h"
#include "overview/SessionExport.h"
#include "overview/SessionSeries.h"
#include "recording/DataFile.h"

using namespace kv;

namespace {

// CPU time of this thread (ms): on a busy machine the wall time of a step includes the
// time the scheduler gave to other programs; this does not.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Wall and CPU time of one call.
struct Sample {
    QElapsedTimer wall;
    double cpu0 = ThreadCpuMs();
    Sample() { wall.start(); }
    void into(std::vector<double>& wallMs, std::vector<double>& cpuMs) const
    {
        wallMs.push_back(wall.nsecsElapsed() / 1e6);
        cpuMs.push_back(ThreadCpuMs() - cpu0);
    }
};

void Print(const char* what, const std::vector<double>& ms)
{
    std::printf("%-34s n=%4zu  median %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", what, ms.size(),
                kvbench::Percentile(ms, 0.5), kvbench::Percentile(ms, 0.99), kvbench::Percentile(ms, 1.0));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 1440000;
    const int width = argc > 2 ? std::atoi(argv[2]) : 1200;
    const int height = argc > 3 ? std::atoi(argv[3]) : 400;
    const int markerCount = argc > 4 ? std::atoi(argv[4]) : 10000;

    QTemporaryDir dir;
    const QString kvd = dir.filePath(QStringLiteral("long.kvd"));
    {
        QFile f(kvd);
        if (!f.open(QIODevice::WriteOnly) || f.write(kvbench::LongSession(records)) < 0)
            return 1;
    }
    std::printf("session: %d records (%.1f min), %lld bytes, %d markers; overview %d x %d\n", records,
                records / 3000.0, static_cast<long long>(QFileInfo(kvd).size()), markerCount, width, height);
    // Markers spread over the session, each with a short note.
    std::vector<SessionMarker> markers;
    for (int i = 0; i < markerCount; ++i)
        markers.push_back(SessionMarker{int64_t(20.0 * records * (i + 0.5) / markerCount),
                                        QStringLiteral("note %1").arg(i + 1)});

    // Opening: what the window does when it shows a session.
    std::vector<double> open, load;
    OverviewWidget w;
    w.resize(width, height);
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        SessionSeries s;
        QString error;
        if (!LoadSeries(kvd, s, error)) {
            std::printf("%s\n", qPrintable(error));
            return 1;
        }
        load.push_back(t.nsecsElapsed() / 1e6);
        w.setSeries(std::move(s), QStringLiteral("long"));
        w.setMarkers(markers);
        const QImage img = w.picture(1.0);
        open.push_back(t.nsecsElapsed() / 1e6);
    }
    Print("read and replay the data file", load);
    Print("open (read, replay, columns, paint)", open);

    // Zooming with the wheel: in step by step to the deepest zoom and out again, three
    // times at different places. The first pass computes each level; later ones reuse.
    std::vector<double> zoomFirst, zoomAgain, scroll, cpu;
    const int plotWidth = w.plotRect().width();
    for (int pass = 0; pass < 3; ++pass) {
        const double x = plotWidth * (0.25 + 0.25 * pass);
        std::vector<double>& into = pass == 0 ? zoomFirst : zoomAgain;
        for (int dir : {+1, -1}) {
            for (int step = 0; step < 40; ++step) {
                const Sample t;
                w.zoomAt(dir, x);
                const QImage img = w.picture(1.0);
                t.into(into, cpu);
                if (std::getenv("KV_BENCH_DETAIL"))
                    std::printf("zoom %2d  %10.2f ms/column  cpu %6.2f ms\n", w.zoomStep(), w.view().msPerColumn,
                                cpu.back());
            }
        }
    }
    Print("redraw per zoom step (new level)", zoomFirst);
    Print("redraw per zoom step (level known)", zoomAgain);

    // Scrolling at a deep zoom: a page at a time.
    w.zoomAt(25, plotWidth / 2.0);
    for (int i = 0; i < 200; ++i) {
        const Sample t;
        w.scrollTo(w.view().firstColumn + plotWidth / 4);
        const QImage img = w.picture(1.0);
        t.into(scroll, cpu);
    }
    Print("redraw per scroll step", scroll);
    Print("CPU per redraw (zoom and scroll)", cpu);
    std::vector<double> zoomCpu(cpu.begin(), cpu.begin() + static_cast<long>(zoomFirst.size() + zoomAgain.size()));
    Print("CPU per redraw while zooming", zoomCpu);

    std::vector<double> all = zoomFirst;
    all.insert(all.end(), zoomAgain.begin(), zoomAgain.end());
    all.insert(all.end(), scroll.begin(), scroll.end());
    std::printf("goals: open %.0f ms (<= 500), redraw while zooming/scrolling median %.2f ms p99 %.2f ms, "
                "CPU per redraw while zooming median %.2f ms p99 %.2f ms (<= 16 both)\n",
                kvbench::Percentile(open, 0.5), kvbench::Percentile(all, 0.5), kvbench::Percentile(all, 0.99),
                kvbench::Percentile(zoomCpu, 0.5), kvbench::Percentile(zoomCpu, 0.99));
    return 0;
}
