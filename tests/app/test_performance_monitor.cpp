#include "app/PerformanceMonitor.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A monitor on a hand-driven clock; each Frame(ms) lets that much time pass and ticks.
struct Timing {
    pf::ManualClock clock{1'000'000'000};
    CPerformanceMonitor monitor{&clock};
    Timing() {
        clock.SetYieldStepNs(100'000);  // busy waits advance in 0.1 ms steps
        monitor.Start();
    }
    // Returns how long the tick itself waited, in ms.
    double Frame(double ms) {
        clock.AdvanceMs(ms);
        int64_t before = clock.Counter();
        monitor.Tick();
        return static_cast<double>(clock.Counter() - before) / 1e6;
    }
};

TEST(PerformanceMonitor, TimeStepIsTheWholeMeanOfTheLastTenFrames) {
    Timing t;
    EXPECT_EQ(t.monitor.GetFrameMs(), 0);
    t.Frame(16);
    t.Frame(17);
    t.Frame(17);
    EXPECT_EQ(t.monitor.GetFrameMs(), 16);  // 50 / 3
    for (int i = 0; i < 12; ++i) t.Frame(33);
    EXPECT_EQ(t.monitor.GetHistorySize(), 10u);
    EXPECT_EQ(t.monitor.GetFrameMs(), 33);
    EXPECT_NEAR(t.monitor.GetFps(), 1000.0 / 33.0, 0.01);
}

TEST(PerformanceMonitor, FastFrameIsFollowedByAWaitOfItsOwnLength) {
    Timing t;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(t.Frame(33), 0.0);
    double waited = t.Frame(10);  // 100 fps against a mean of about 30
    EXPECT_GE(waited, 10.0);
    EXPECT_LT(waited, 10.2);
    EXPECT_EQ(t.monitor.GetFrameMs(), 30);  // (9 * 33 + 10) / 10
    // The wait belongs to the next frame, which is then no longer fast.
    EXPECT_EQ(t.Frame(31), 0.0);
    EXPECT_EQ(t.monitor.GetLastFrameMs(), 41);
}

TEST(PerformanceMonitor, StallsOf200MsOrMoreAreNotRecorded) {
    Timing t;
    t.Frame(20);
    t.Frame(200);
    EXPECT_EQ(t.monitor.GetHistorySize(), 1u);
    EXPECT_EQ(t.monitor.GetFrameMs(), 20);
    t.Frame(199);
    EXPECT_EQ(t.monitor.GetHistorySize(), 2u);
    EXPECT_EQ(t.monitor.GetFrameMs(), 109);  // (20 + 199) / 2

    // The long start-up is the first frame: the first updates run with a step of 0.
    Timing slowStart;
    slowStart.Frame(1500);
    EXPECT_EQ(slowStart.monitor.GetFrameMs(), 0);
    EXPECT_EQ(slowStart.monitor.GetLastFrameMs(), 1500);
}

// The steps handed to the updates add up to the time that passed, whatever the frames' length:
// the fraction a whole-millisecond step cuts is carried into the next one.
TEST(PerformanceMonitor, StepsCarryTheFractionTheCutLeaves) {
    struct Case {
        double frameMs;
        int frames;
    } cases[] = {
        {0.3, 20000},  // no vsync, no fixed step: frames under a millisecond
        {1.5, 4000},   // no vsync
        {6.9, 1000},   // a 144 Hz screen
        {33.0, 300},   // the fixed step of the scripted runs
        {33.4, 300},   // a 30 Hz screen
    };
    for (const Case& c : cases) {
        Timing t;
        int64_t steps = 0;
        for (int i = 0; i < c.frames; ++i) {
            t.Frame(c.frameMs);
            steps += t.monitor.GetStepMs();
            ASSERT_GE(t.monitor.GetStepMs(), 0) << c.frameMs;
            ASSERT_LE(t.monitor.GetStepMs(), static_cast<int>(c.frameMs) + 1) << c.frameMs;
        }
        // All the time that passed but the fraction still carried.
        const double passed = c.frameMs * c.frames;
        EXPECT_GE(static_cast<double>(steps), passed - 1.01) << c.frameMs;
        EXPECT_LE(static_cast<double>(steps), passed) << c.frameMs;
    }
    // Whole-millisecond frames give that step every update, as before.
    Timing t;
    for (int i = 0; i < 20; ++i) {
        t.Frame(33);
        EXPECT_EQ(t.monitor.GetStepMs(), 33);
    }
}

TEST(PerformanceMonitor, SingleFrameHistory) {
    pf::ManualClock clock;
    CPerformanceMonitor monitor(&clock);
    monitor.Start(true);
    clock.AdvanceMs(40);
    monitor.Tick();
    clock.AdvanceMs(50);
    monitor.Tick();
    EXPECT_EQ(monitor.GetHistorySize(), 1u);
    EXPECT_EQ(monitor.GetFrameMs(), 50);
}

TEST(UpdateTimingHistogram, RatesBetweenBucketBoundsOnly) {
    struct Case {
        int ms;
        int bucket;  // -1: counted nowhere
    };
    const std::vector<Case> cases = {
        {0, -1},    // no rate
        {20, -1},   // 50 fps lies on a boundary
        {21, 23},   // 47.6 fps: 46 to 48
        {33, 15},   // 30.3 fps
        {500, -1},  // 2 fps: a boundary too
        {1000, 0},  // 1 fps
        {10, -1},   // 100 fps: beyond the last counted bucket
    };
    for (const Case& c : cases) {
        CUpdateTimingHistogram h;
        h.Record(c.ms);
        int total = 0;
        for (int i = 0; i < CUpdateTimingHistogram::kBuckets; ++i) total += h.GetCount(i);
        if (c.bucket < 0) {
            EXPECT_EQ(total, 0) << c.ms;
        } else {
            EXPECT_EQ(total, 1) << c.ms;
            EXPECT_EQ(h.GetCount(c.bucket), 1) << c.ms;
        }
    }
}

}  // namespace
