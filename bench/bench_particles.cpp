// Every particle system of the content running at the highest effects level over the generated
// scene at 800 x 600 (with the crate's drop shadow and the skid marks laid), as time per frame
// and as a ratio to the same frame without particles, measured in the same run (counter
// "x_no_particles"; "ms_no_particles" is that baseline's time per frame). Both sides are medians
// of repeated blocks of frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "../tests/support/EffectsScene.h"
#include "render/Random.h"

namespace {

const std::string kContent = std::string(SKARVEL_BUILD_DIR) + "/content";
constexpr int kBlock = 10;  // frames per timed block
constexpr int kBlocks = 7;  // blocks per median

// Median seconds per frame over blocks of frames, particles kept running or not.
double MedianFrame(effectsscene::Scene& scene, bool particles) {
    std::vector<double> blocks;
    for (int b = 0; b < kBlocks; ++b) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlock; ++i) {
            scene.KeepParticles(particles);
            scene.Step();
        }
        blocks.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                         kBlock);
    }
    std::nth_element(blocks.begin(), blocks.begin() + kBlocks / 2, blocks.end());
    return blocks[kBlocks / 2];
}

void BM_AllParticleSystems800x600(benchmark::State& state) {
    RandomSeed();
    effectsscene::Scene scene(kContent);
    if (!scene.Ok()) {
        state.SkipWithError("no content set (build the 'content' target first)");
        return;
    }
    // Warm up: every system filled to its steady state.
    for (int i = 0; i < 40; ++i) {
        scene.KeepParticles(true);
        scene.Step();
    }
    double with = 0, without = 0;
    for (auto _ : state) {
        with = MedianFrame(scene, true);
        state.PauseTiming();
        without = MedianFrame(scene, false);
        // Back to the steady state before the next timed round.
        for (int i = 0; i < 40; ++i) {
            scene.KeepParticles(true);
            scene.Step();
        }
        state.ResumeTiming();
        state.SetIterationTime(with);
    }
    state.counters["systems"] = double(std::size(effectsscene::kEmitters));
    state.counters["ms_frame"] = with * 1e3;
    state.counters["ms_no_particles"] = without * 1e3;
    state.counters["x_no_particles"] = without > 0 ? with / without : 0;
}
BENCHMARK(BM_AllParticleSystems800x600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
