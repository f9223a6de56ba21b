/*
 * Checks the small base helpers: packing a system version into one 32-bit word, copying and
 * cutting C strings, and reading the cycle counter. The version test swaps in a fake query that
 * answers from globals, then puts the built-in one back.
 */
#include "base/BrevanHelpers.h"
#include "base/BrevanReport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

bool g_queryFails;
BrevanVersionInfo g_version;

bool FakeQuery(BrevanVersionInfo& info) {
    info = g_version;
    return !g_queryFails;
}

// The major version fills the top byte, the minor the next, and the platform kind the low 16 bits:
// {1, 4, 10} gives 0x04000000 + 0x000A0000 + 2 = 0x040A0002.
TEST(Platform, VersionWordFromTheVersionRecord) {
    struct Case {
        std::uint32_t id, major, minor, expected;
    } cases[] = {
        {2, 5, 0, 0x05000003},                              // NT family 5.0
        {1, 4, 10, 0x040A0002},                             // consumer 4.10
        {1, 4, 0, 0x04000001},                              // consumer 4.0
        {1, 5, 0, 0x05000002},     {0, 3, 11, 0x030B0001},  // the early kind
        {7, 6, 1, 0x06010000},                              // any other platform
        {2, 6, 0x1FF, 0x06FF0003},                          // only the low 8 bits of the minor
    };
    BrevanSetVersionQuery(FakeQuery);
    g_queryFails = false;
    for (const Case& c : cases) {
        g_version = {c.id, c.major, c.minor};
        EXPECT_EQ(BrevanGetPlatform(), c.expected) << c.id << " " << c.major << "." << c.minor;
    }
    // The fake still fills in the last record, so the 0 comes from its false return alone.
    g_queryFails = true;
    EXPECT_EQ(BrevanGetPlatform(), 0u);
    BrevanSetVersionQuery(nullptr);
    EXPECT_EQ(BrevanGetPlatform() & 0xFFFF, 0u);  // this system is a platform of its own kind
}

TEST(Helpers, StrDupAndCutAtNewline) {
    EXPECT_EQ(BrevanStrDup(nullptr), nullptr);
    char* copy = BrevanStrDup("track");
    EXPECT_STREQ(copy, "track");
    std::free(copy);

    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"abc\ndef\n", "abc"}, {"abc", "abc"}, {"abc\r\n", "abc"}, {"\n", ""}, {"a\rb\n", "a\rb"}};
    for (const Case& c : cases) {
        // The cut writes into its argument, so each literal is copied first.
        std::string buf = c.in;
        CutAtNewline(buf.data());
        EXPECT_STREQ(buf.c_str(), c.out) << c.in;
    }
    CutAtNewline(nullptr);
}

TEST(Helpers, CycleCounterFitsIn32Bits) {
    double t = BrevanReadCycleCounter();
    EXPECT_GE(t, 0.0);
    EXPECT_LE(t, 4294967295.0);
}

}  // namespace
