#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Clock, InjectedClockDrivesEveryReader) {
    pf::ManualClock manual(5'000'000'000);
    pf::SetClock(&manual);
    EXPECT_EQ(pf::PerfFrequency(), 1'000'000'000);
    EXPECT_EQ(pf::TimeGetTime(), 0u);
    manual.AdvanceMs(33);
    EXPECT_EQ(pf::PerfCounter(), 5'033'000'000);
    EXPECT_EQ(pf::TimeGetTime(), 33u);
    pf::SleepMs(7);     // sleeping moves manual time instead of waiting
    pf::YieldThread();  // and so does a yield, so busy waits end
    EXPECT_EQ(pf::TimeGetTime(), 41u);
    pf::SetClock(nullptr);
    std::int64_t a = pf::PerfCounter();
    EXPECT_GE(pf::PerfCounter(), a);
}

TEST(Clock, FixedFrameTimeFromEnvironment) {
    struct Case {
        const char* value;
        std::uint32_t ms;
    } cases[] = {{"16", 16}, {"1000", 1000}, {"0", 0}, {"-5", 0}, {"12ms", 0}, {"", 0}, {"1001", 0}};
    for (const Case& c : cases) {
        ::setenv("SKARVEL_FRAME_MS", c.value, 1);
        std::string error;
        EXPECT_EQ(pf::FrameMsFromEnvironment(&error), c.ms) << c.value;
        // A value given but unusable is said, naming the variable; unset or empty is no error.
        EXPECT_EQ(error.empty(), c.ms != 0 || !*c.value) << c.value << ": " << error;
    }
    ::setenv("SKARVEL_FRAME_MS", "20", 1);
    ASSERT_TRUE(pf::InstallClockFromEnvironment());
    std::int64_t start = pf::PerfCounter();
    pf::SleepMs(500);  // real waiting adds no game time
    pf::FrameTick();
    pf::FrameTick();
    EXPECT_EQ(pf::PerfCounter() - start, 40'000'000);
    ::unsetenv("SKARVEL_FRAME_MS");
    pf::SetClock(nullptr);
    EXPECT_FALSE(pf::InstallClockFromEnvironment());
}

}  // namespace
