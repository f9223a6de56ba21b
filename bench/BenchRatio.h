// Figures as ratios to a baseline timed in the same run. The subject and its baseline take turns
// within one benchmark, so that a neighbour's load falls on both alike; each is summed up by the
// median of its timings, and the ratio is that of the two medians. Google Benchmark's own
// repetitions (--benchmark_repetitions) then give medians of these medians.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Seconds one call of f takes; f runs `batch` times in a row (for baselines too short to time
// one by one).
template <class F>
double TimeOnce(F&& f, int batch = 1)
{
    const auto t0 = Clock::now();
    for (int i = 0; i < batch; ++i)
        f();
    return std::chrono::duration<double>(Clock::now() - t0).count() / batch;
}

struct Pair {
    double subject = 0, baseline = 0;  // medians, seconds
    double Ratio() const { return baseline > 0 ? subject / baseline : 0; }
};

// Each benchmark iteration times the subject once and the baseline once (in batches of
// baselineBatch). Counters: "ms" (subject median), "<baseline>_ms" and "x_<baseline>" (the
// ratio of the medians).
template <class S, class B>
Pair MedianRatio(benchmark::State& state, const std::string& baselineName, S&& subject, B&& baseline,
                 int baselineBatch = 1)
{
    std::vector<double> s, b;
    for (auto _ : state) {
        s.push_back(TimeOnce(subject));
        b.push_back(TimeOnce(baseline, baselineBatch));
    }
    Pair p{Median(s), Median(b)};
    state.counters["ms"] = p.subject * 1e3;
    state.counters[baselineName + "_ms"] = p.baseline * 1e3;
    state.counters["x_" + baselineName] = p.Ratio();
    return p;
}

}  // namespace bench
