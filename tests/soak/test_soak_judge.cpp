/*
 * Exercises the soak judge through its two calls, soak::Judge on made-up runs and soak::ReadCsv on
 * text held in memory. Minutes builds a flat run and lays a case's changes over it, so whatever
 * Judge reports comes from those changes alone. The tables pair each input with a part of the
 * expected message, and Failures turns a verdict into text for when an assertion fails.
 */
#include "SoakJudge.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Minutes at 100 MiB and 2 ms, with the given changes (minute, rss KiB, frame ms; a negative
// value keeps the default, kUntimed leaves the minute without a frame time).
constexpr double kUntimed = -2;
struct SChange {
    int minute;
    int64_t rssKiB;
    double frameMs;
};
// Minutes count from 1 to the given number. A change for a minute outside that range has no
// effect, and of two changes to the same minute the later one in the list wins.
std::vector<soak::SSample> Minutes(int minutes, const std::vector<SChange>& changes) {
    std::vector<soak::SSample> samples;
    for (int m = 1; m <= minutes; ++m) {
        // Races and world switches rise with the minute, as running totals.
        soak::SSample s{m, 102400, 2.0, 3 * m, 9 * m};
        for (const SChange& c : changes)
            if (c.minute == m) {
                if (c.rssKiB >= 0) s.rssKiB = c.rssKiB;
                if (c.frameMs >= 0) s.frameMs = c.frameMs;
                // kUntimed is negative, so the line above passes it over; the sample gets -1, the
                // same mark ReadCsv gives an empty frame field.
                if (c.frameMs == kUntimed) s.frameMs = -1;
            }
        samples.push_back(s);
    }
    return samples;
}

std::string Failures(const soak::SVerdict& v) {
    std::string out;
    for (const auto& f : v.failures) out += f + "\n";
    return out;
}

TEST(SoakJudge, MemoryAndFrameRules) {
    struct Case {
        const char* name;
        int minutes;
        std::vector<SChange> changes;
        const char* failure;  // a part of the one failure expected; empty: none
    };
    // Memory is measured from the highest level of the first ten minutes: with 110000 KiB at
    // minute 5, 111000 is only 1000 above it and passes, while 112100 is 2100 above and exceeds
    // the 2048 allowed. Frame cases compare with the default 2.0 ms, so 2.24 is 12% slower.
    const Case cases[] = {
        {"steady", 12, {}, ""},
        {"start-up growth before minute ten is allowed", 12, {{1, 50000, -1}, {5, 90000, -1}}, ""},
        {"growth of 2 MiB exactly is allowed", 12, {{12, 102400 + 2048, -1}}, ""},
        {"growth past 2 MiB fails", 12, {{12, 102400 + 2049, -1}}, "memory grew by 2049 KiB after minute 10"},
        {"a peak that goes down again still fails", 14, {{11, 110000, -1}}, "memory grew by 7600 KiB"},
        {"a level reached before minute ten and met again after is no growth",
         14,
         {{5, 110000, -1}, {12, 111000, -1}},
         ""},
        {"growth past the first ten minutes' highest fails",
         14,
         {{5, 110000, -1}, {12, 112100, -1}},
         "memory grew by 2100 KiB"},
        {"a short run is not judged on memory", 9, {{9, 500000, -1}}, ""},
        {"frame median 8% slower is allowed", 12, {{11, -1, 2.16}, {12, -1, 2.16}}, ""},
        {"frame median 12% slower fails", 12, {{11, -1, 2.24}, {12, -1, 2.24}}, "frame median grew by 12.0%"},
        {"one slow minute among the last three is noise", 13, {{12, -1, 5.0}}, ""},
        {"the first minute's slow start is left out", 12, {{1, -1, 9.0}}, ""},
        {"a short run compares its halves", 6, {{5, -1, 3.0}, {6, -1, 3.0}}, "frame median grew by 50.0%"},
        {"untimed minutes are skipped",
         12,
         {{11, -1, 2.5}, {12, -1, kUntimed}},
         "frame median grew by 25.0%"},
    };
    for (const Case& c : cases) {
        const soak::SVerdict v = soak::Judge(Minutes(c.minutes, c.changes));
        if (*c.failure) {
            // Exactly one failure, so a change aimed at one rule must not set off another. It has
            // to be an ASSERT because the next line reads failures[0].
            ASSERT_EQ(v.failures.size(), 1u) << c.name << "\n" << Failures(v);
            EXPECT_NE(v.failures[0].find(c.failure), std::string::npos) << c.name << "\n" << Failures(v);
        } else {
            EXPECT_TRUE(v.failures.empty()) << c.name << "\n" << Failures(v);
        }
    }
}

TEST(SoakJudge, TooShortARunJudgesNothing) {
    const soak::SVerdict v = soak::Judge(Minutes(1, {}));
    EXPECT_TRUE(v.failures.empty());
    // With a single minute there is nothing to compare, and the limit stays 0.
    EXPECT_EQ(v.frameLimitMs, 0);
    EXPECT_TRUE(soak::Judge({}).failures.empty());
}

TEST(SoakJudge, CsvReadsSamplesAndNamesTheLineAtFault) {
    struct Case {
        const char* text;
        // Rows read before the fault are kept and counted here.
        size_t samples;
        const char* error;  // a part of the error; empty: none
    };
    const Case cases[] = {
        {"minute,rss_kib,frame_median_ms,races,world_switches\n1,1000,0.75,2,8\n2,1100,,3,10\n", 2, ""},
        {"header\n1,1000,0.75,2,8\n2,1100,x,3,10\n", 1, "line 3"},
        {"header\n1,1000,0.75,2\n", 0, "line 2"},
        {"header\n2,1000,0.75,2,8\n2,1000,0.75,2,8\n", 1, "line 3"},
        {"header\n1,-5,0.75,2,8\n", 0, "line 2"},
        {"header\n1,1000,nan,2,8\n", 0, "line 2"},
        {"header\n1,99999999999999999999999,1,2,8\n", 0, "line 2"},
        {"header\n1,9000000000000000000,1,2,8\n", 0, "line 2"},
        {"header\n1,1000,inf,2,8\n", 0, "line 2"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        std::string error;
        const auto samples = soak::ReadCsv(in, &error);
        EXPECT_EQ(samples.size(), c.samples) << c.text;
        if (*c.error)
            EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
        else
            EXPECT_EQ(error, "") << c.text;
    }
    std::istringstream in("h\n3,2048,,7,21\n");
    std::string error;
    const auto samples = soak::ReadCsv(in, &error);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].minute, 3);
    EXPECT_EQ(samples[0].rssKiB, 2048);
    EXPECT_EQ(samples[0].frameMs, -1);
    EXPECT_EQ(samples[0].races, 7);
    EXPECT_EQ(samples[0].worldSwitches, 21);
}

}  // namespace
