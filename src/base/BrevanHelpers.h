#pragma once
// Small helpers of the base library.

#include <cstdint>

// A copy of text in a new block from malloc (freed with free); null for null.
char* BrevanStrDup(const char* text);
// Ends text at its first line feed, if any. A carriage return right before it goes too, so
// text files with Windows line ends read the same.
void CutAtNewline(char* text);
// Low 32 bits of the processor's cycle counter, as a double.
double BrevanReadCycleCounter();

// Platform word: major version << 24 | (minor & 0xFF) << 16 | platform code. Codes: 0 any
// other platform, 1 an early or 4.0 consumer system, 2 a later consumer system, 3 the NT family.
// 0 as a whole means the query failed.
struct BrevanVersionInfo {
    std::uint32_t platformId;  // the platform code above
    std::uint32_t major;
    std::uint32_t minor;
};
// Query source: fills info and returns true on success. The default source describes this
// system as a platform of its own kind (code 0) with the kernel's version.
using BrevanVersionQuery = bool (*)(BrevanVersionInfo& info);
void BrevanSetVersionQuery(BrevanVersionQuery query);  // null restores the default
std::uint32_t BrevanGetPlatform();
std::uint32_t BrevanPlatformFromVersion(const BrevanVersionInfo& info);
