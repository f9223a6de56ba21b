/*
 * Holds string helpers, a cycle reading and the query that packs the system's kind and version
 * into one word. BrevanGetPlatform gets its data through a replaceable query function and leaves
 * the packing to BrevanPlatformFromVersion.
 */
#include "base/BrevanHelpers.h"

#include "base/BrevanReport.h"

#include <sys/utsname.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

char* BrevanStrDup(const char* text) {
    if (!text) return nullptr;
    std::size_t len = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(len));
    if (copy) std::memcpy(copy, text, len);
    return copy;
}

void CutAtNewline(char* text) {
    if (!text) return;
    char* nl = std::strchr(text, '\n');
    if (!nl) return;
    // The nl > text test keeps nl[-1] inside the string when the line feed comes first.
    if (nl > text && nl[-1] == '\r') --nl;
    *nl = '\0';
}

double BrevanReadCycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
    // The value wraps at 2^32, so a later reading can be smaller than an earlier one. A double
    // holds each 32-bit value exactly.
    return static_cast<double>(static_cast<std::uint32_t>(__rdtsc()));
#else
    auto ns = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<double>(static_cast<std::uint32_t>(ns));
#endif
}

namespace {

// This system as the version record would describe it: its own kind of platform, with the
// kernel's major and minor version.
bool SystemVersion(BrevanVersionInfo& info) {
    struct utsname name;
    if (::uname(&name) != 0) return false;
    char* end = nullptr;
    // A release of "6.5.0" gives major 6 and minor 5; without a dot after the first number minor
    // is 0.
    unsigned long major = std::strtoul(name.release, &end, 10);
    unsigned long minor = (end && *end == '.') ? std::strtoul(end + 1, nullptr, 10) : 0;
    // Matches none of the cases in BrevanPlatformFromVersion, so the code becomes 0.
    info.platformId = 0xFFFFFFFFu;
    info.major = static_cast<std::uint32_t>(major);
    info.minor = static_cast<std::uint32_t>(minor);
    return true;
}

BrevanVersionQuery g_versionQuery = SystemVersion;

}  // namespace

void BrevanSetVersionQuery(BrevanVersionQuery query) { g_versionQuery = query ? query : SystemVersion; }

std::uint32_t BrevanPlatformFromVersion(const BrevanVersionInfo& info) {
    std::uint32_t code = 0;
    switch (info.platformId) {
    case 0: code = 1; break;
    case 1: code = (info.major > 4 || (info.major == 4 && info.minor > 0)) ? 2 : 1; break;
    case 2: code = 3; break;
    default: code = 0; break;
    }
    // For platformId 1 and version 4.10 the code is 2 and the word 0x040A0002.
    return (info.major << 24) | ((info.minor & 0xFF) << 16) | code;
}

std::uint32_t BrevanGetPlatform() {
    BrevanVersionInfo info = {};
    if (!g_versionQuery(info)) {
        BrevanDebugMessageStub("BrevanGetPlatform:\nFailed to obtain system information.");
        return 0;
    }
    return BrevanPlatformFromVersion(info);
}
