// Reading the nine game options from a settings file that also holds 10,000 values of no use to
// the game (108 KB), against reading them from a file that holds the options alone, through the
// game's own reader (CGameOptions over CAppSettings). x_small near 1: a look-up costs the same
// however large the file has grown.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchRatio.h"
#include "app/AppSettings.h"
#include "app/GameOptions.h"

namespace {

std::string WriteSettings(const std::string& path, int extraValues) {
    std::ofstream f(path, std::ios::binary);
    f << "[Software\\Zibo Media\\Zibo Skarvel]\n";
    for (int i = 0; i < extraValues; ++i) f << "Extra_Value_" << i << "=" << i * 7 << "\n";
    f << "Resolution=1\nBalance=60\nVolume=70\nEffectsLevel=2\nNumDevices=4\n"
         "Controller1=1\nController2=2\nController3=3\nController4=0\n";
    return path;
}

int ReadAll(const CGameOptions& options) {
    int sum = 0;
    for (int i = 0; i < CGameOptions::OPTION_COUNT; ++i) sum += options.Get(i);
    return sum;
}

void BM_OptionsAmongTenThousandValues(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / "skarvel-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    CAppSettings smallStore(WriteSettings(folder + "/small.ini", 0));
    CAppSettings bigStore(WriteSettings(folder + "/big.ini", 10000));
    // A file changed within the last moments is read again at every call; these are not.
    ::usleep(100000);
    CGameOptions small(&smallStore), big(&bigStore);
    bench::MedianRatio(
        state, "small", [&] { benchmark::DoNotOptimize(ReadAll(big)); },
        [&] { benchmark::DoNotOptimize(ReadAll(small)); });
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OptionsAmongTenThousandValues)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
