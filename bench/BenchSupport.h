// Pieces the benchmark programs share: the process's CPU time, timing of single calls
// with their median and high percentiles, and the offscreen start of a Google Benchmark
// program that draws on window-system surfaces.
//
// The Google Benchmark pieces are there only when <benchmark/benchmark.h> is included
// first: that header needs the library linked, which the plain programs do not use.
#pragma once

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <sys/resource.h>
#include <vector>

namespace kvbench {

// User plus system CPU time this process has used so far, in seconds.
inline double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// The p-th quantile (0 < p <= 1) by nearest rank: the smallest sample that at least a
// share p of all samples do not exceed. 0 for no samples.
inline double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - 1);
    return v[k];
}

#ifdef BENCHMARK_BENCHMARK_H_

// Times each call of `step` in the benchmark loop and reports the median, the 99th
// percentile and the longest single call in microseconds as counters.
template <typename Step>
void TimeSamples(benchmark::State& st, Step step)
{
    std::vector<double> us;
    us.reserve(1 << 16);
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        step();
        const auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    st.counters["median_us"] = Percentile(us, 0.5);
    st.counters["p99_us"] = Percentile(us, 0.99);
    st.counters["max_us"] = Percentile(us, 1.0);
}

// Runs the registered benchmarks inside a QApplication, on the offscreen window system
// unless another one is chosen.
inline int RunBenchmarksWithApp(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#endif  // BENCHMARK_BENCHMARK_H_

}  // namespace kvbench
