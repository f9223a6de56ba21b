// The time rule of updates: the reference updates that begin in a run of updates, whatever their
// length, for the rules that act whole once a reference update.
#include "app/UpdateTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(ReferenceUpdates, AsManyBeginPerSecondAtAnyUpdateLengthAndTheFirstAtOnce) {
    struct Case {
        uint32_t dtMs;
        std::vector<uint32_t> first;  // what the first updates count
    };
    const Case cases[] = {
        {1, {1, 0, 0}},  {2, {1, 0, 0}},  {8, {1, 0, 0, 0, 1}}, {16, {1, 0, 1, 0, 1}},
        {33, {1, 1, 1}}, {50, {2, 2, 1}}, {100, {4, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dtMs);
        CReferenceUpdates clock;
        for (uint32_t n : c.first) EXPECT_EQ(clock.Advance(c.dtMs), n);
        // Over 13.2 s (a whole number of updates of each length): one every 33 ms from 0 on.
        CReferenceUpdates run;
        uint32_t total = 0;
        for (uint32_t t = 0; t < 13200; t += c.dtMs) total += run.Advance(c.dtMs);
        EXPECT_EQ(total, 13200 / kReferenceUpdateMs);
    }
}

TEST(ReferenceUpdates, AnUpdateOfNoTimeCountsNone) {
    CReferenceUpdates clock;
    EXPECT_EQ(clock.Advance(0), 0u);
    EXPECT_EQ(clock.Advance(5), 1u);
    EXPECT_EQ(clock.Advance(0), 0u);
    EXPECT_EQ(clock.Advance(28), 0u);
    EXPECT_EQ(clock.Advance(1), 1u);
}
