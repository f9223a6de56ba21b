// Start-up time on the generated content set: the asset manager's start and stop alone, and
// the whole program from launch to its first frame and until it quits right after it, with its
// peak memory. The program's baseline is the least an SDL2 program on the game's set-up does
// before its first frame (sdl2_first_frame.cpp), launched in turns with it in the same run.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "assets/AssetMan.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/settings.h"

extern char** environ;

namespace {

const std::string kContent = std::string(SKARVEL_BUILD_DIR) + "/content";

pf::MbAnswer QuietBox(std::string_view, std::string_view, pf::MbIcon, pf::MbButtons) {
    return pf::MbAnswer::Ok;
}

// Runs inside the content folder for the length of one benchmark.
struct InContent {
    std::string old;
    bool ok;
    InContent() : old(std::filesystem::current_path().string()) {
        ok = pf::Exists(kContent + "/ZANK.rtb") && ::chdir(kContent.c_str()) == 0;
    }
    ~InContent() {
        if (::chdir(old.c_str()) != 0) std::perror("chdir");
    }
};

void BM_AssetManStartStop(benchmark::State& state) {
    InContent here;
    if (!here.ok) {
        state.SkipWithError("no content set: build the 'content' target first");
        return;
    }
    pf::SetMessageBoxHook(QuietBox);
    for (auto _ : state) {
        CAssetMan am;
        if (am.StartManager() != 0) {
            state.SkipWithError("the asset manager did not start on the content set");
            break;
        }
        am.StopManager();
    }
    pf::SetMessageBoxHook(nullptr);
}
BENCHMARK(BM_AssetManStartStop)->Unit(benchmark::kMillisecond);

// One launch of a program that saves its first frame to a file and exits: the time from the
// launch until that file is on disk, until the program ended, and its peak resident memory.
struct Launch {
    std::string program;
    std::vector<std::string> args;
    std::vector<char*> env;
    std::string frame;  // the file the first frame is saved to
    std::string trace;  // the game's manager trace ("" for the baseline)
    std::vector<double> firstFrameMs, peakMiB;
    const char* failure = nullptr;

    void operator()() {
        if (failure) return;
        std::filesystem::remove(frame);
        if (!trace.empty()) std::filesystem::remove(trace);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        timespec started{};
        clock_gettime(CLOCK_REALTIME, &started);
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), env.data()) != 0) {
            failure = "cannot launch a program";
            return;
        }
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            failure = "a program did not end cleanly";
            return;
        }
        std::string log;
        std::vector<uint8_t> traced;
        if (!trace.empty() && pf::ReadWholeFile(trace, traced)) log.assign(traced.begin(), traced.end());
        struct stat st {};
        if ((!trace.empty() && log.find("running") == std::string::npos) || ::stat(frame.c_str(), &st) != 0) {
            failure = "a program ended without reaching its first frame (another copy running?)";
            return;
        }
        firstFrameMs.push_back((st.st_mtim.tv_sec - started.tv_sec) * 1e3 +
                               (st.st_mtim.tv_nsec - started.tv_nsec) * 1e-6);
        peakMiB.push_back(usage.ru_maxrss / 1024.0);
    }
};

// The program itself, headless, from launch to its first frame and to its end right after it,
// in turns with the SDL2 baseline. Each run has its own runtime folder, so that the one-copy lock
// is the benchmark's own (a copy that finds another one running ends at once, which would pass
// for a fast start), and a run counts only when it reached its main loop and wrote its first
// frame. Both end at the same kind of point: the first frame presented, read back as RGB, encoded
// as a PNG the same way and written (the time the file's bytes were written, its modification
// time; the flush to disk and the rename after it are not counted in either). Counters:
// "first_frame_ms" launch until the game's first frame's screenshot is written,
// "sdl2_first_frame_ms" the same for the baseline, "x_sdl2_first_frame" their ratio; "ms", "sdl2_ms" and "x_sdl2" the same from launch to the end
// of the process; "peak_MiB" and "sdl2_peak_MiB" the peak resident memory of each.
void BM_ProgramLaunchToFirstUpdate(benchmark::State& state) {
    // SKARVEL_BENCH_PROGRAM: another build's game, for a before-and-after in one run.
    const char* other = std::getenv("SKARVEL_BENCH_PROGRAM");
    const std::string program = other && *other ? other : std::string(SKARVEL_BUILD_DIR) + "/_kvr";
    const std::string baselineProgram = std::string(SKARVEL_BUILD_DIR) + "/bench/sdl2_first_frame";
    if (!pf::Exists(kContent + "/ZANK.rtb") || !pf::Exists(program) || !pf::Exists(baselineProgram)) {
        state.SkipWithError("no content set or no program: build 'content', '_kvr' and 'sdl2_first_frame' first");
        return;
    }
    const std::string dir =
        std::filesystem::temp_directory_path() / ("skarvel-bench-startup-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::string runtime = dir + "/runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const std::string settings = dir + "/settings.ini";
    pf::Settings(settings).WriteString("Path", kContent);
    const std::string shot = dir + "/first.png";
    const std::string script = dir + "/events.txt";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        std::fprintf(f, "0 screenshot %s\n0 close\n", shot.c_str());
        std::fclose(f);
    }
    std::vector<std::string> envText = {"SKARVEL_HEADLESS=1",        "SDL_VIDEODRIVER=dummy",
                                        "SDL_AUDIODRIVER=dummy",     "SKARVEL_SETTINGS=" + settings,
                                        "SKARVEL_EVENTS=" + script,  "SKARVEL_TRACE_MANAGERS=" + dir + "/trace.txt",
                                        "XDG_RUNTIME_DIR=" + runtime};
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("SKARVEL_", 0) != 0 && v.rfind("SDL_", 0) != 0 && v.rfind("XDG_RUNTIME_DIR=", 0) != 0)
            envText.push_back(v);
    }
    std::vector<char*> env;
    for (auto& v : envText) env.push_back(v.data());
    env.push_back(nullptr);

    InContent here;
    Launch game{program, {program, "/NOINTROVIDEO"}, env, shot, dir + "/trace.txt"};
    Launch sdl2{baselineProgram,
                {baselineProgram, dir + "/sdl2_first.png", "640", "480"},
                env,
                dir + "/sdl2_first.png",
                ""};
    bench::MedianRatio(state, "sdl2", game, sdl2, 1, bench::WallSeconds);
    if (const char* failure = game.failure ? game.failure : sdl2.failure) state.SkipWithError(failure);
    const double first = bench::Median(game.firstFrameMs), baseline = bench::Median(sdl2.firstFrameMs);
    state.counters["first_frame_ms"] = first;
    state.counters["sdl2_first_frame_ms"] = baseline;
    state.counters["x_sdl2_first_frame"] = baseline > 0 ? first / baseline : 0;
    state.counters["peak_MiB"] = bench::Median(game.peakMiB);
    state.counters["sdl2_peak_MiB"] = bench::Median(sdl2.peakMiB);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ProgramLaunchToFirstUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

}  // namespace
