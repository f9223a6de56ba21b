// The real game in-process at 800 x 600 (the program's own sources without its entry), in a copy
// of the content set of its own, on SDL's dummy video and audio unless the environment says
// otherwise, with a fixed 33 ms step; and the CPU time the game's other threads (the audio
// thread: sound mixing and music synthesis) spend while the main thread is timed.
#pragma once

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/platform/TempDir.h"
#include "../tests/support/ContentCopy.h"
#include "BenchRatio.h"
#include "app/App.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/window.h"
#include "program/GameProgram.h"

namespace bench {

// The heap as the game's entry sets it up, before anything else runs.
inline const bool g_heapAsTheGame = pf::PlaceHeapInLargePages();

struct GameInProcess {
    TempDir dir;
    std::string old;
    CGameProgram program;
    bool ok = false;

    // raceTrack: SKARVEL_RACE_TRACK's track, or null for none.
    explicit GameInProcess(const char* raceTrack) {
        char cwd[4096];
        old = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("SKARVEL_FRAME_MS", "33", 1);
        if (raceTrack) setenv("SKARVEL_RACE_TRACK", raceTrack, 1);
        setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        setenv("SKARVEL_SETTINGS", (dir / "settings.ini").c_str(), 1);
        std::ofstream(dir / "settings.ini") << "[Software\\Zibo Media\\Zibo Skarvel]\nResolution=1\n";
        if (!CopyContentSet(dir.Path()) || chdir(dir.Path().c_str()) != 0) return;
        pf::InstallClockFromEnvironment();
        CApp::SetProgram(&program);
        g_pApp = new CApp("/NOINTROVIDEO");
        ok = g_pApp->StartManager() == 0 && g_pApp->IsRunning() && g_pApp->GetResolution() == 1;
    }
    ~GameInProcess() {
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

inline double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// CPU seconds of every thread but the calling one, per second of real time, from construction
// to Share(): the audio thread's load while the main thread plays (it mixes at the output's own
// pace, whatever the main thread's frame rate).
struct OtherThreadsCpu {
    double process0 = ProcessSeconds(), thread0 = ThreadSeconds(), wall0 = WallSeconds();
    double Share() const {
        const double others = (ProcessSeconds() - process0) - (ThreadSeconds() - thread0);
        const double wall = WallSeconds() - wall0;
        return wall > 0 ? others / wall : 0;
    }
};

// The game's whole update against a memset of an 800 x 600 16-bit frame, alternated, medians of
// 20; also the other threads' CPU (sound mixing, music) per second while the updates ran.
inline Pair UpdateAgainstMemset(benchmark::State& state) {
    std::vector<uint16_t> buffer(800 * 600);
    int fill = 0;
    const OtherThreadsCpu audio;
    const Pair p = MedianRatio(
        state, "memset", [&] { g_pApp->Update(); },
        [&] {
            std::memset(buffer.data(), ++fill & 0xFF, buffer.size() * sizeof(uint16_t));
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        },
        20);
    state.counters["audio_cpu_per_s"] = audio.Share();
    return p;
}

}  // namespace bench
