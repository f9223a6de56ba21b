// The run-time check library ("libdsetup.so"), which the launcher loads by name for each call.
// The game's run-time is the set of shared libraries it is linked against (its windowing, sound,
// music, video, printing and font libraries). The version reads 0x00040007 revision 716 when
// every one of them can be loaded, from the system or from the install folder's "runtime", a lower
// one when only some can, and 0 when none can. Installing copies the bundle of those libraries
// from the disc's "redist" folder into "<install folder>/runtime", where the game looks first, and
// lists them in the install's manifest.
#include "launcher/InstallFiles.h"
#include "launcher/InstallJournal.h"
#include "launcher/Installer.h"
#include "platform/settings.h"

#include <fcntl.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// SKARVEL_RUNTIME_LIBS: the sonames, separated by ":" (the build's list).
std::string RuntimeLibs() { return SKARVEL_RUNTIME_LIBS; }

std::string InstallFolder() {
    std::string folder;
    pf::Settings().ReadString("Path", folder);
    return folder;
}

bool Loads(const std::string& soname, const std::string& libFolder) {
    // Kept mapped after the close: some of these libraries (FFmpeg's, through their own
    // dependencies) allocate at load and hold the memory in their globals, which unmapping would
    // turn into leaks in the launcher's process.
    constexpr int kFlags = RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE;
    void* handle = ::dlopen(soname.c_str(), kFlags);
    if (!handle && !libFolder.empty()) handle = ::dlopen((libFolder + "/" + soname).c_str(), kFlags);
    if (!handle) return false;
    ::dlclose(handle);
    return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int DirectXSetupGetVersion(std::uint32_t* version,
                                                                             std::uint32_t* revision) {
    const std::string install = InstallFolder();
    const std::string lib = install.empty() ? std::string() : install + "/runtime";
    const std::string list = RuntimeLibs();
    int total = 0, found = 0;
    for (std::size_t at = 0; at <= list.size();) {
        std::size_t end = list.find(':', at);
        if (end == std::string::npos) end = list.size();
        if (end > at) {
            ++total;
            found += Loads(list.substr(at, end - at), lib) ? 1 : 0;
        }
        at = end + 1;
    }
    std::uint32_t v = 0, r = 0;
    if (total > 0 && found == total) {
        v = 0x00040007;
        r = 716;
    } else if (found > 0) {
        v = 0x00040006;
        r = 0xFFFFFFFFu;
    }
    if (version) *version = v;
    if (revision) *revision = r;
    return 1;
}

extern "C" __attribute__((visibility("default"))) int DirectXSetupA(void*, const char* source,
                                                                    std::uint32_t) {
    namespace fs = std::filesystem;
    using namespace porvex;
    std::error_code ec;
    if (!source) return -1;
    const fs::path redist = fs::path(source) / "redist";
    if (!fs::is_directory(redist, ec)) return -3;  // no bundle on the disc
    const std::string install = InstallFolder();
    const UniqueFd root = install.empty() ? UniqueFd() : OpenFolder(install);
    if (!root.Valid()) return -4;  // the game is not installed
    // Not while an install or an uninstall works in the folder.
    std::string error;
    FolderLock lock;
    if (lock.Take(root.Get(), kLockName, error) != FolderLock::State::Held) return -8;
    // "runtime" and everything written into it never through a link planted in the install folder.
    std::vector<std::string> made;
    const UniqueFd lib = OpenBelow(root.Get(), "runtime", true, &made, error);
    if (!lib.Valid()) return -5;
    std::vector<std::string> copied;
    for (const auto& entry : fs::directory_iterator(redist, ec)) {
        if (!entry.is_regular_file() || entry.path().filename() == "libdsetup.so") continue;
        const UniqueFd from(::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC));
        StagedFile to;
        if (!from.Valid() || !to.Open(lib.Get(), entry.path().filename().string(), 0644, error) ||
            !to.CopyFrom(from.Get(), error) || !to.Commit(error))
            return -6;
        copied.push_back("runtime/" + entry.path().filename().string());
    }
    // The install's manifest lists them too, so that uninstalling the game removes them.
    std::string all;
    if (KindAt(root.Get(), kManifestName) != EntryKind::File) return 0;
    if (!ReadBounded(root.Get(), kManifestName, kListLimit, all, error)) return -7;
    const bool legacy = all.rfind(kManifestHeaderV1, 0) == 0;
    std::set<std::string> listed;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) listed.insert(line.substr(line.find('\t') + 1));
    if (!all.empty() && all.back() != '\n') all += '\n';
    for (const std::string& name : copied)
        if (!listed.count(name)) all += (legacy ? "" : std::string(kManifestMade) + "\t") + name + "\n";
    StagedFile manifest;
    if (!manifest.Open(root.Get(), kManifestName, 0644, error) ||
        !manifest.Write(all.data(), all.size(), error) || !manifest.Commit(error))
        return -7;
    return 0;
}
