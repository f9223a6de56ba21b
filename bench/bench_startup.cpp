// Start-up time on the generated content set: the asset manager's start and stop alone, and
// the whole program from launch to its first frame and until it quits right after it, with its
// peak memory. The baseline is reading the set's largest start-up asset (the font) from disk,
// measured in the same run.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

void BM_ReadFontBaseline(benchmark::State& state) {
    InContent here;
    std::vector<uint8_t> bytes;
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    for (auto _ : state) {
        pf::ReadWholeFile(font, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadFontBaseline)->Unit(benchmark::kMillisecond);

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

// The program itself, headless, from launch to its first frame and to its end right after it.
// Each run has its own runtime folder, so that the one-copy lock is the benchmark's own (a copy
// that finds another one running ends at once, which would pass for a fast start), and a run
// counts only when it reached its main loop and wrote its first frame. "first_frame_ms" is the
// time from launch until that frame's screenshot is on disk (its PNG writing included),
// "peak_MiB" the program's peak resident memory, "x_font_read" the launch-to-end median over
// the font read's median, taking turns in the same run.
void BM_ProgramLaunchToFirstUpdate(benchmark::State& state) {
    const std::string program = std::string(SKARVEL_BUILD_DIR) + "/_kvr";
    if (!pf::Exists(kContent + "/ZANK.rtb") || !pf::Exists(program)) {
        state.SkipWithError("no content set or no program: build 'content' and '_kvr' first");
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
    const std::string trace = dir + "/trace.txt";
    const std::string script = dir + "/events.txt";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        std::fprintf(f, "0 screenshot %s\n0 close\n", shot.c_str());
        std::fclose(f);
    }
    std::vector<std::string> envText = {"SKARVEL_HEADLESS=1",        "SDL_VIDEODRIVER=dummy",
                                        "SDL_AUDIODRIVER=dummy",     "SKARVEL_SETTINGS=" + settings,
                                        "SKARVEL_EVENTS=" + script,  "SKARVEL_TRACE_MANAGERS=" + trace,
                                        "XDG_RUNTIME_DIR=" + runtime};
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("SKARVEL_", 0) != 0 && v.rfind("SDL_", 0) != 0 && v.rfind("XDG_RUNTIME_DIR=", 0) != 0)
            envText.push_back(v);
    }
    std::vector<char*> env;
    for (auto& v : envText) env.push_back(v.data());
    env.push_back(nullptr);
    std::string arg0 = program, arg1 = "/NOINTROVIDEO";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};

    InContent here;
    std::vector<uint8_t> bytes;
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::vector<double> firstFrame, peak;
    const char* failure = nullptr;
    auto launch = [&] {
        if (failure) return;
        std::filesystem::remove(shot);
        std::filesystem::remove(trace);
        timespec started{};
        clock_gettime(CLOCK_REALTIME, &started);
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()) != 0) {
            failure = "cannot launch the program";
            return;
        }
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            failure = "the program did not end cleanly";
            return;
        }
        std::string log;
        std::vector<uint8_t> traced;
        if (pf::ReadWholeFile(trace, traced)) log.assign(traced.begin(), traced.end());
        struct stat st {};
        if (log.find("running") == std::string::npos || ::stat(shot.c_str(), &st) != 0) {
            failure = "the program ended without reaching its first frame (another copy running?)";
            return;
        }
        firstFrame.push_back((st.st_mtim.tv_sec - started.tv_sec) * 1e3 +
                             (st.st_mtim.tv_nsec - started.tv_nsec) * 1e-6);
        peak.push_back(usage.ru_maxrss / 1024.0);
    };
    bench::MedianRatio(
        state, "font_read", launch,
        [&] {
            pf::ReadWholeFile(font, bytes);
            benchmark::DoNotOptimize(bytes.data());
        },
        1, bench::WallSeconds);
    if (failure) state.SkipWithError(failure);
    state.counters["first_frame_ms"] = bench::Median(firstFrame);
    state.counters["peak_MiB"] = bench::Median(peak);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ProgramLaunchToFirstUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

}  // namespace
