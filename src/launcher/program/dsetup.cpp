// The run-time check library ("libdsetup.so"), which the launcher loads by name for each call.
// The game's run-time is the set of shared libraries it is linked against (its windowing, sound,
// music, video, printing and font libraries). The version reads 0x00040007 revision 716 when
// every one of them can be loaded, from the system or from the install folder's "runtime", a lower
// one when only some can, and 0 when none can. Installing copies the bundle of those libraries
// from the disc's "redist" folder into "<install folder>/runtime", where the game looks first, and
// lists them in the install's manifest (RuntimeBundle.h).
#include "launcher/RuntimeBundle.h"
#include "platform/settings.h"

#include <dlfcn.h>

#include <cstdint>
#include <string>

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
    return source ? porvex::InstallRuntimeBundle(source, InstallFolder()) : porvex::kRuntimeNoSource;
}
