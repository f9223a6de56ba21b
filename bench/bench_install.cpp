// The uninstall over lists that name one large file (17 MB) on every line, as a damaged or
// hand-made list may: the journal of a stopped install ("place" lines of another size than the
// file's) and the manifest ("copied" lines of another size, and of its own size with another
// CRC). Each is a list of the given size (up to the 16 MB a list may have). x_read: the time
// against reading the large file once; near 1 whatever the list's length, since no line makes
// the file be read again.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "launcher/InstallJournal.h"
#include "launcher/Installer.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLargeFile = 17u << 20;

struct Folder {
    Folder() {
        std::string name = (fs::temp_directory_path() / "skarvel-bench-XXXXXX").string();
        if (::mkdtemp(name.data())) path = name;
    }
    ~Folder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    fs::path path;
};

void WriteLines(const fs::path& file, const std::string& header, const std::string& line, std::size_t bytes) {
    std::string text = header + "\n";
    text.reserve(bytes + line.size());
    while (text.size() + line.size() <= bytes) text += line;
    std::ofstream(file, std::ios::binary) << text;
}

// Reads the large file whole, as a check of its CRC would.
void ReadLargeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(kLargeFile, '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
}

// kind 0: a journal of "place" lines of another size; 1: a manifest of "copied" lines of another
// size; 2: a manifest of "copied" lines of the file's size and another CRC.
void BM_UninstallOverAListNamingALargeFileOnEveryLine(benchmark::State& state) {
    const Folder folder;
    if (folder.path.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path install = folder.path / "install";
    fs::create_directories(install);
    std::ofstream(install / "big", std::ios::binary) << std::string(kLargeFile, 'b');
    const std::size_t listBytes = std::size_t(state.range(1));
    const std::string size = std::to_string(state.range(0) == 2 ? kLargeFile : kLargeFile + 1);
    const std::string manifestHeader = porvex::kManifestHeader;
    const fs::path manifest = install / porvex::kManifestName;
    const std::string settings = (folder.path / "settings.ini").string();
    std::vector<double> uninstall, read;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            WriteLines(install / porvex::kJournalName, porvex::kJournalHeader,
                       "place -1 " + size + " 00000000\tbig\n", listBytes);
            std::ofstream(manifest) << manifestHeader << "\n";
        } else {
            WriteLines(manifest, manifestHeader,
                       std::string(porvex::kManifestCopied) + " " + size + " 00000000\tbig\n", listBytes);
        }
        porvex::UninstallResult u;
        uninstall.push_back(bench::TimeOnce(
            [&] { u = porvex::UninstallFromManifest(manifest.string(), settings); }, 1, bench::WallSeconds));
        read.push_back(bench::TimeOnce([&] { ReadLargeFile(install / "big"); }, 1, bench::WallSeconds));
        if (!u.ok || !fs::exists(install / "big")) {
            state.SkipWithError(("the uninstall went wrong: " + u.message).c_str());
            return;
        }
    }
    state.counters["ms"] = bench::Median(uninstall) * 1e3;
    state.counters["read_ms"] = bench::Median(read) * 1e3;
    state.counters["x_read"] = bench::Median(uninstall) / bench::Median(read);
}
BENCHMARK(BM_UninstallOverAListNamingALargeFileOnEveryLine)
    ->ArgsProduct({{0, 1, 2}, {64 << 10, 16 << 20}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
