// A whole race frame of the real game in-process at 800 x 600: the application's update with the
// race world's passes over four cars on the city ring, and on the jungle loop with its stunt
// pieces, pickups and jam truck (objects, contact points, collisions,
// finishing steps), the race cameras, the results, particles and shadows, the race display's
// overlays and the software drawing of the 3D view, presented to SDL's dummy window. The race is
// the quick race on SKARVEL_RACE_TRACK's track, timed once the start lights have released the
// cars. Reported as time per frame and as a ratio to a memset of the frame buffer taking turns
// with it in the same run (counter "x_memset"); "share_of_60Hz_quarter" is the frame against
// 4.17 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/platform/TempDir.h"
#include "../tests/support/ContentCopy.h"
#include "BenchRatio.h"
#include "app/App.h"
#include "app/GameStateMan.h"
#include "app/program/GameProgram.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/window.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

// The game in a folder of its own at 800 x 600, racing.
struct Race {
    TempDir dir;
    std::string old;
    CGameProgram program;
    bool ok = false;

    explicit Race(const char* track) {
        char cwd[4096];
        old = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("SKARVEL_FRAME_MS", "33", 1);
        setenv("SKARVEL_RACE_TRACK", track, 1);
        setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        setenv("SKARVEL_SETTINGS", (dir / "settings.ini").c_str(), 1);
        std::ofstream(dir / "settings.ini") << "[Software\\Zibo Media\\Zibo Skarvel]\nResolution=1\n";
        if (!CopyContentSet(dir.Path()) || chdir(dir.Path().c_str()) != 0) return;
        pf::InstallClockFromEnvironment();
        CApp::SetProgram(&program);
        g_pApp = new CApp("/NOINTROVIDEO");
        if (g_pApp->StartManager() != 0 || !g_pApp->IsRunning()) return;
        CGameStateMan* states = g_pApp->GetGameStateMan();
        states->SetRaceMode(3);
        if (!states->SetState(STATE_RACE)) return;
        // The opening shot, the countdown and the lights: the cars are then released.
        for (int i = 0; i < 300; ++i) g_pApp->Update();
        ok = g_pApp->GetResolution() == 1;
    }
    ~Race() {
        if (g_pApp) {
            g_pApp->StopManager();
            delete g_pApp;
            g_pApp = nullptr;
        }
        CApp::SetProgram(nullptr);
        pf::ClearMessageQueue();
        if (chdir(old.c_str()) != 0) std::perror("chdir");
    }
};

void RaceFrame(benchmark::State& state, const char* track) {
    Race race(track);
    if (!race.ok) {
        state.SkipWithError("the game did not reach a race at 800 x 600: build the 'content' target first");
        return;
    }
    std::vector<uint16_t> buffer(kWidth * kHeight);
    int fill = 0;
    const bench::Pair p = bench::MedianRatio(
        state, "memset", [&] { g_pApp->Update(); },
        [&] {
            std::memset(buffer.data(), ++fill & 0xFF, buffer.size() * sizeof(uint16_t));
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        },
        20);
    state.counters["share_of_60Hz_quarter"] = p.subject / (1.0 / 240.0);
}
void BM_RaceFrame800x600(benchmark::State& state) { RaceFrame(state, "city ring.trk"); }
BENCHMARK(BM_RaceFrame800x600)->Unit(benchmark::kMillisecond)->Iterations(200);

// The 16 x 16 jungle loop: every stunt piece on the route, the pickup spawners and the jam truck's
// depot, so the frame carries pickups bobbing, cars caught by pieces and the truck on the road.
void BM_StuntRaceFrame800x600(benchmark::State& state) { RaceFrame(state, "jungle loop.trk"); }
BENCHMARK(BM_StuntRaceFrame800x600)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
