/*
 * Calls the tracked allocation functions with made-up file names and line numbers and compares
 * what comes back through two channels: report text gathered in g_report, and error codes with
 * messages gathered in g_errors and g_errorTexts. The Memory fixture empties these globals and
 * restarts the tracker with its switches off before each of its tests, so counters are compared as
 * absolute values. Tests that expect tracker errors install the Error handler themselves. Codes,
 * report layouts and bucket sizes are pinned exactly, so changing one of them means changing the
 * test with it.
 */
#include "base/BrevanMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_report;
std::vector<int> g_errors;
std::vector<std::string> g_errorTexts;

void Report(const char* text) { g_report += text; }
// The code and its message are stored at the same index, so g_errorTexts[1] belongs to
// g_errors[1]. The reported file and line are dropped.
void Error(const char* message, const char*, int, int code) {
    g_errors.push_back(code);
    g_errorTexts.emplace_back(message);
}

class Memory : public ::testing::Test {
protected:
    void SetUp() override {
        g_report.clear();
        g_errors.clear();
        g_errorTexts.clear();
        BrevanMemSetReportHandler(Report);
        BrevanMemoryStartup();
        // A switch change is refused while blocks are live, so this also demands that the restart
        // above left none on the books.
        ASSERT_TRUE(BrevanMemSetSwitches(BrevanMemSwitches{}));
    }
    void TearDown() override {
        BrevanMemSetErrorHandler(nullptr);
        BrevanMemSetReportHandler(nullptr);
    }
};

// Both the shutdown report and the leak list start with this text. The closing newline is left out
// because block lines may come before it.
const char* const kBanner =
    "\nMemory Leak List\n\n"
    "Brevan DEBUG_MEMORY checking is OFF\n"
    " No DEBUG memory allocation information can be displayed.\n"
    " This game keeps no allocation records; no build switch turns them on.\n";

TEST_F(Memory, NormalRunEndsWithTheBannerOnly) {
    BrevanMemoryShutdown();
    EXPECT_EQ(g_report, std::string(kBanner) + "\n");
}

// AddressSanitizer stops a process that asks for an impossible block rather than failing the
// call; gcc and clang announce it differently.
#if defined(__SANITIZE_ADDRESS__)
#define SKARVEL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKARVEL_TEST_ASAN 1
#endif
#endif
#ifndef SKARVEL_TEST_ASAN
#define SKARVEL_TEST_ASAN 0
#endif

TEST_F(Memory, ReallocKeepsTheLeadingBytes) {
    auto* block = static_cast<unsigned char*>(BrevanRealloc(nullptr, 100));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 100; ++i) block[i] = static_cast<unsigned char>(i);
    block = static_cast<unsigned char*>(BrevanRealloc(block, 40));
    ASSERT_NE(block, nullptr);
    block = static_cast<unsigned char*>(BrevanRealloc(block, 100));
    ASSERT_NE(block, nullptr);
    // Shrinking to 40 gave up bytes 40 to 99, and growing again does not define them, so only the
    // first 40 can be compared.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(block[i], i);
#if !SKARVEL_TEST_ASAN
    // A failed growth leaves the old block as it was.
    EXPECT_EQ(BrevanRealloc(block, static_cast<std::size_t>(-1) / 2), nullptr);
    EXPECT_EQ(block[39], 39);
#endif
    std::free(block);
}

// Each bad call gives one code, in call order: null release 256, FREE on a NEW block 257, DELETE
// on a MALLOC block 258, release of an unknown pointer 259, validation of an unknown pointer 260.
TEST_F(Memory, TrackerReportsMisuseWithItsCodes) {
    BrevanMemSetErrorHandler(Error);
    void* n = BrevanMemAlloc(8, "a.cpp", 1, kBrevanAllocNew);
    void* m = BrevanMemAlloc(8, "a.cpp", 2, kBrevanAllocMalloc);
    int local = 0;
    BrevanMemFree(nullptr, "a.cpp", 3, kBrevanAllocMalloc);
    BrevanMemFree(n, "a.cpp", 4, kBrevanAllocMalloc);
    BrevanMemFree(m, "a.cpp", 5, kBrevanAllocNew);
    BrevanMemFree(&local, "a.cpp", 6, kBrevanAllocNew);
    BrevanMemValidate(&local, "a.cpp", 7);
    EXPECT_EQ(g_errors, (std::vector<int>{256, 257, 258, 259, 260}));
    EXPECT_EQ(g_errorTexts[1], "Using FREE on a pointer allocated with NEW");
    EXPECT_EQ(g_errorTexts[2], "Using DELETE on a pointer allocated with MALLOC");
    // Mismatched releases still release: nothing is left over.
    EXPECT_EQ(BrevanMemGetCounters().liveBlocks, 0u);
    EXPECT_EQ(BrevanMemGetCounters().currentBytes, 0u);
}

TEST_F(Memory, ArrayMismatchIsSuspectedFourBytesIn) {
    BrevanMemSetErrorHandler(Error);
    auto* block = static_cast<unsigned char*>(BrevanMemAlloc(16, "b.cpp", 1, kBrevanAllocNew));
    // No record starts at block + 4, which gives the first 259. A known block four bytes lower
    // gives the second, with the array hint.
    BrevanMemFree(block + 4, "b.cpp", 2, kBrevanAllocNew);
    EXPECT_EQ(g_errors, (std::vector<int>{259, 259}));
    EXPECT_EQ(g_errorTexts[1], "Possible Array missmatch use DELETEARRAY?");
    // The history is empty because block + 4 itself was never allocated.
    EXPECT_NE(g_report.find("HISTORY\nEND HISTORY\n"), std::string::npos);
    BrevanMemFree(block, "b.cpp", 3, kBrevanAllocNew);
}

TEST_F(Memory, GuardsFillsAndHistory) {
    ASSERT_TRUE(BrevanMemSetSwitches(BrevanMemSwitches{true, true, true}));
    auto* block = static_cast<unsigned char*>(BrevanMemAlloc(4, "g.cpp", 10, kBrevanAllocMalloc));
    EXPECT_EQ(block[0], 0xCD);
    EXPECT_EQ(block[-1], 0xBD);
    EXPECT_EQ(block[4], 0xBD);
    EXPECT_FALSE(BrevanMemSetSwitches(BrevanMemSwitches{}));  // not while blocks live
    // BrevanMemValidate returns true when it finds damage, so false is the good answer here.
    EXPECT_FALSE(BrevanMemValidate(block, "g.cpp", 11));
    block[4] = 0;  // one byte past the end
    block[-8] = 0;
    EXPECT_TRUE(BrevanMemValidate(block, "g.cpp", 12));
    EXPECT_NE(g_report.find("ERROR: Memory Block Has Header Damage\n"), std::string::npos);
    EXPECT_NE(g_report.find("ERROR: Memory Block Has Tail Damage\n"), std::string::npos);
    // The guard bytes are put back before the release, so that the exact history below comes from
    // an intact block.
    block[4] = 0xBD;
    block[-8] = 0xBD;
    BrevanMemFree(block, "g.cpp", 13, kBrevanAllocMalloc);
    g_report.clear();
    // The released pointer serves only as a key into the history; its memory is not read here.
    BrevanMemPrintHistory(block);
    EXPECT_EQ(g_report, "HISTORY\ng.cpp(10) : Allocated as 4\ng.cpp(13) : Freed\nEND HISTORY\n");
    EXPECT_TRUE(BrevanMemSetSwitches(BrevanMemSwitches{}));
}

// Records are spread over 111 buckets by address modulo 111. With an even spread the 513th record
// of one bucket comes after about 513 * 111 = 56943 allocations; the cap of 400000 ends the loop
// if the capacity never changes.
TEST_F(Memory, BucketGrowsBy256PastItsCapacity) {
    BrevanMemSetErrorHandler(Error);
    std::vector<void*> blocks;
    void* first = BrevanMemAlloc(1, "c.cpp", 1, kBrevanAllocMalloc);
    blocks.push_back(first);
    ASSERT_EQ(BrevanMemBucketCapacity(first), 512u);
    // Allocate until the first block's bucket holds its 513th record.
    while (BrevanMemBucketCapacity(first) == 512u && blocks.size() < 400000)
        blocks.push_back(BrevanMemAlloc(1, "c.cpp", 2, kBrevanAllocMalloc));
    EXPECT_EQ(BrevanMemBucketCapacity(first), 768u);
    std::size_t inBucket = 0;
    for (void* b : blocks)
        inBucket +=
            reinterpret_cast<std::uintptr_t>(b) % 111 == reinterpret_cast<std::uintptr_t>(first) % 111;
    EXPECT_EQ(inBucket, 513u);
    for (void* b : blocks) BrevanMemFree(b, "c.cpp", 3, kBrevanAllocMalloc);
    EXPECT_TRUE(g_errors.empty());
    EXPECT_EQ(BrevanMemGetCounters().liveBlocks, 0u);
    // Every block is one byte, so the peak in bytes equals the number of blocks.
    EXPECT_EQ(BrevanMemGetCounters().peakBytes, blocks.size());
}

TEST_F(Memory, TrackedReallocAndLeakList) {
    auto* block = static_cast<char*>(BrevanMemAlloc(4, "r.cpp", 1, kBrevanAllocMalloc));
    // Four bytes include the terminator, which the string comparison after the move relies on.
    std::memcpy(block, "abc", 4);
    auto* grown = static_cast<char*>(BrevanMemRealloc(block, 64, "r.cpp", 2));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "abc");
    BrevanMemCounters c = BrevanMemGetCounters();
    EXPECT_EQ(c.reallocCount, 1u);
    EXPECT_EQ(c.liveBlocks, 1u);
    // The old 4 bytes are no longer counted: 64, not 68.
    EXPECT_EQ(c.currentBytes, 64u);
    g_report.clear();
    BrevanMemoryLeakList();
    char line[128];
    std::snprintf(line, sizeof line, "r.cpp(2) : Block %8p : Size %8d\n", static_cast<void*>(grown), 64);
    EXPECT_EQ(g_report, std::string(kBanner) + line + "\n");
    std::free(grown);  // the tracker's tables are gone; the block goes back by hand
}

TEST_F(Memory, TableByFileSortsByTotal) {
    // The name has 110 characters and the table shows the last 80, so the p's disappear and only
    // the q's are printed.
    std::string longName = std::string(30, 'p') + std::string(80, 'q');
    void* a = BrevanMemAlloc(10, "small.cpp", 1, kBrevanAllocMalloc);
    void* b = BrevanMemAlloc(30, longName.c_str(), 1, kBrevanAllocMalloc);
    void* c = BrevanMemAlloc(15, "small.cpp", 2, kBrevanAllocMalloc);
    g_report.clear();
    PrintMemoryTable(1);
    EXPECT_EQ(g_report, "Unknown PrintMemoryTable format 1\n");
    g_report.clear();
    PrintMemoryTable(0);
    char small[128];
    std::snprintf(small, sizeof small, "%-80s : 25\n", "small.cpp");
    // The two blocks of small.cpp add up to 10 + 15 = 25, which puts them below the single block
    // of 30.
    EXPECT_EQ(g_report, "**********\nMemory Table By File\n**********\n" + std::string(80, 'q') + " : 30\n" +
                            small + "**********\nTable End\n**********\n");
    for (void* p : {a, b, c}) BrevanMemFree(p, "x.cpp", 0, kBrevanAllocMalloc);
}

TEST(ChAllocator, ServesStandardContainers) {
    std::vector<int, CBrevanChAllocator<int>> v;
    for (int i = 0; i < 1000; ++i) v.push_back(i);
    EXPECT_EQ(v[999], 999);
    EXPECT_TRUE(CBrevanChAllocator<int>() == CBrevanChAllocator<char>());
}

}  // namespace
