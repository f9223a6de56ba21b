// The run-time check library ("libdsetup.so"), which the launcher loads by name for each call.
// The game's run-time is the set of shared libraries it is linked against (its windowing, sound,
// music, video, printing and font libraries). The version reads 0x00040007 revision 716 when
// every one of them can be loaded, from the system or from the install folder's "runtime", a lower
// one when only some can, and 0 when none can. Installing copies the bundle of those libraries
// from the disc's "redist" folder into "<install folder>/runtime", where the game looks first.
#include "platform/settings.h"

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
    void* handle = ::dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle && !libFolder.empty())
        handle = ::dlopen((libFolder + "/" + soname).c_str(), RTLD_LAZY | RTLD_LOCAL);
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
    std::error_code ec;
    if (!source) return -1;
    const fs::path redist = fs::path(source) / "redist";
    if (!fs::is_directory(redist, ec)) return -3;  // no bundle on the disc
    const std::string install = InstallFolder();
    if (install.empty() || !fs::is_directory(install, ec)) return -4;  // the game is not installed
    const fs::path lib = fs::path(install) / "runtime";
    fs::create_directories(lib, ec);
    if (ec) return -5;
    std::vector<std::string> copied;
    for (const auto& entry : fs::directory_iterator(redist, ec)) {
        if (!entry.is_regular_file() || entry.path().filename() == "libdsetup.so") continue;
        const fs::path temporary = lib / ("." + entry.path().filename().string() + ".part");
        fs::copy_file(entry.path(), temporary, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::rename(temporary, lib / entry.path().filename(), ec);
        if (ec) return -6;
        copied.push_back("runtime/" + entry.path().filename().string());
    }
    // The install's manifest lists them too, so that uninstalling the game removes them.
    const fs::path manifest = fs::path(install) / "Uninst.isu";
    std::ifstream in(manifest);
    if (!in) return 0;
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    std::set<std::string> listed;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) listed.insert(line);
    if (!all.empty() && all.back() != '\n') all += '\n';
    for (const std::string& name : copied)
        if (!listed.count(name)) all += name + "\n";
    const fs::path temporary = fs::path(install) / ".Uninst.isu.part";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << all;
        if (!out) return -7;
    }
    fs::rename(temporary, manifest, ec);
    return ec ? -7 : 0;
}
