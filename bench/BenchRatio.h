// Figures as ratios to a baseline timed in the same run. The subject and its baseline take turns
// within one benchmark, so that a neighbour's load falls on both alike; each is summed up by the
// median of its timings, and the ratio is that of the two medians. Google Benchmark's own
// repetitions (--benchmark_repetitions) then give medians of these medians.
//
// Times are the thread's CPU time: on a machine shared with other work, time spent waiting for
// a core is left out (the neighbours still slow the caches, which the turns share out fairly).
#pragma once

#include <time.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

inline double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wall-clock seconds, for subjects that run in another process.
inline double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Seconds one call of f takes; f runs `batch` times in a row (for baselines too short to time
// one by one).
template <class F>
double TimeOnce(F&& f, int batch = 1, double (*now)() = ThreadSeconds) {
    const double t0 = now();
    for (int i = 0; i < batch; ++i) f();
    return (now() - t0) / batch;
}

struct Pair {
    double subject = 0, baseline = 0;  // medians, seconds
    double Ratio() const { return baseline > 0 ? subject / baseline : 0; }
};

// Each benchmark iteration times the subject once and the baseline once (in batches of
// baselineBatch). Counters: "ms" (subject median), "<baseline>_ms" and "x_<baseline>" (the
// ratio of the medians). now: the clock for both.
template <class S, class B>
Pair MedianRatio(benchmark::State& state, const std::string& baselineName, S&& subject, B&& baseline,
                 int baselineBatch = 1, double (*now)() = ThreadSeconds) {
    std::vector<double> s, b;
    for (auto _ : state) {
        s.push_back(TimeOnce(subject, 1, now));
        b.push_back(TimeOnce(baseline, baselineBatch, now));
    }
    Pair p{Median(s), Median(b)};
    state.counters["ms"] = p.subject * 1e3;
    state.counters[baselineName + "_ms"] = p.baseline * 1e3;
    state.counters["x_" + baselineName] = p.Ratio();
    return p;
}

// A simulation's frames against a memset of an 800 x 600 16-bit frame buffer: each turn runs
// ten frames (one frame is too short to time alone) and ten memsets. Counters per frame: "ms",
// "x_memset" and "share_of_60Hz".
template <class F>
Pair TenFramesAgainstMemset(benchmark::State& state, F&& frame) {
    std::vector<uint8_t> frameBuffer(800 * 600 * 2);
    uint8_t fill = 0;
    const Pair p = MedianRatio(
        state, "memset",
        [&] {
            for (int i = 0; i < 10; ++i) frame();
        },
        [&] {
            std::memset(frameBuffer.data(), ++fill, frameBuffer.size());
            benchmark::DoNotOptimize(frameBuffer.data());
        },
        10);
    state.counters["ms"] = p.subject * 1e3 / 10;
    state.counters["x_memset"] = p.Ratio() / 10;
    state.counters["share_of_60Hz"] = p.subject / 10 * 60.0;
    return p;
}

}  // namespace bench
