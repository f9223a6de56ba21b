// Start-up time on the generated content set: the asset manager's start and stop alone, and
// the whole program from launch until it quits after its first update. The baseline is reading
// the set's largest start-up asset (the font) from disk, measured in the same run.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

// The program itself, headless, from launch to its end after the first update.
void BM_ProgramLaunchToFirstUpdate(benchmark::State& state) {
    const std::string program = std::string(SKARVEL_BUILD_DIR) + "/_kvr";
    if (!pf::Exists(kContent + "/ZANK.rtb") || !pf::Exists(program)) {
        state.SkipWithError("no content set or no program: build 'content' and '_kvr' first");
        return;
    }
    const std::string dir = std::filesystem::temp_directory_path() / "skarvel-bench-startup";
    std::filesystem::create_directories(dir);
    const std::string settings = dir + "/settings.ini";
    pf::Settings(settings).WriteString("Path", kContent);
    const std::string script = dir + "/events.txt";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        std::fputs("1 close\n", f);
        std::fclose(f);
    }
    std::vector<std::string> envText = {"SKARVEL_HEADLESS=1", "SDL_VIDEODRIVER=dummy",
                                        "SDL_AUDIODRIVER=dummy", "SKARVEL_SETTINGS=" + settings,
                                        "SKARVEL_EVENTS=" + script};
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("SKARVEL_", 0) != 0 && v.rfind("SDL_", 0) != 0) envText.push_back(v);
    }
    std::vector<char*> env;
    for (auto& v : envText) env.push_back(v.data());
    env.push_back(nullptr);
    std::string arg0 = program, arg1 = "/NOINTROVIDEO";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()) != 0) {
            state.SkipWithError("cannot launch the program");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program did not end cleanly");
            break;
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ProgramLaunchToFirstUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
