// A whole race frame of the real game in-process at 800 x 600: the application's update with the
// race world's passes over four cars on the city ring, and on the jungle loop with its stunt
// pieces, pickups and jam truck (objects, contact points, collisions,
// finishing steps), the race cameras, the results, particles and shadows, the race display's
// overlays and the software drawing of the 3D view, presented to SDL's dummy window. The race is
// the quick race on SKARVEL_RACE_TRACK's track, timed once the start lights have released the
// cars. Reported as time per frame and as a ratio to a memset of the frame buffer taking turns
// with it in the same run (counter "x_memset"); "share_of_60Hz_quarter" is the frame against
// 4.17 ms. "audio_cpu_per_s" is the CPU time of the game's other threads (the audio thread's sound
// mixing and music synthesis) per second of real time while the frames were timed.
// SKARVEL_FRAME_PICTURE=<file.png> also writes the last frame presented, to compare the pictures
// of two builds (the race runs the same on a fixed step) or to look at by eye.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "GameInProcess.h"
#include "app/GameStateMan.h"
#include "media/Music.h"
#include "platform/window.h"
#include "program/GameManagers.h"
#include "program/PresentedPicture.h"

namespace {

// The game at 800 x 600, racing.
struct Race : bench::GameInProcess {
    explicit Race(const char* track) : GameInProcess(track) {
        if (!ok) return;
        ok = false;
        CGameStateMan* states = g_pApp->GetGameStateMan();
        states->SetRaceMode(3);
        if (!states->SetState(STATE_RACE)) return;
        // The opening shot, the countdown and the lights: the cars are then released.
        for (int i = 0; i < 300; ++i) g_pApp->Update();
        // The race music reads its instruments once, when it first plays, and FluidSynth loads
        // them beside the game: that is start-up work, not a race frame's, so it is let finish
        // before the frames are timed.
        CMusicWrapper* music =
            ProgramManagers().musicManager ? ProgramManagers().musicManager->GetWrapper() : nullptr;
        for (int i = 0; music && !music->GetSynth() && i < 1000; ++i) g_pApp->Update();
        if (music && music->GetSynth()) music->GetSynth()->WaitForCollection();
        ok = true;
    }
};

void RaceFrame(benchmark::State& state, const char* track) {
    Race race(track);
    if (!race.ok) {
        state.SkipWithError("the game did not reach a race at 800 x 600: build the 'content' target first");
        return;
    }
    const bench::Pair p = bench::UpdateAgainstMemset(state);
    state.counters["share_of_60Hz_quarter"] = p.subject / (1.0 / 240.0);
    pf::Image picture;
    if (const char* path = std::getenv("SKARVEL_FRAME_PICTURE"); path && ReadPresentedPicture(picture))
        pf::WritePng(path, picture);
}
void BM_RaceFrame800x600(benchmark::State& state) { RaceFrame(state, "city ring.trk"); }
BENCHMARK(BM_RaceFrame800x600)->Unit(benchmark::kMillisecond)->Iterations(200);

// The 16 x 16 jungle loop: every stunt piece on the route, the pickup spawners and the jam truck's
// depot, so the frame carries pickups bobbing, cars caught by pieces and the truck on the road.
void BM_StuntRaceFrame800x600(benchmark::State& state) { RaceFrame(state, "jungle loop.trk"); }
BENCHMARK(BM_StuntRaceFrame800x600)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
