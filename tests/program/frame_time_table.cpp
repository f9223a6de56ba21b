// The race at any frame time: the real program, headless, with the player's throttle held from
// before the lights on the city ring, drives the same race whether an update lasts 2 ms (a fast
// screen without vsync) or 50 ms: 5 s after the green and at the end of the first lap the player
// is within 15% of the 33 ms race. Each frame time runs beside a 33 ms race; some 11,000 updates
// at 2 ms make it too long for the test command: run by itself, like campaign_whole.
#include "FrameTimeRace.h"

#include <string>

namespace {

using frametime::FrameTimeRun;
using frametime::SDrive;

// Each frame time against the 33 ms race, the two run side by side.
class FrameTimeTable : public FrameTimeRun, public ::testing::WithParamInterface<int> {};

TEST_P(FrameTimeTable, ThePlayersCarDrivesTheSameRaceAsAt33Ms) {
    const int frameMs = GetParam();
    ASSERT_TRUE(CopyContentSet(m_beside.Path()));
    const pid_t reference = StartAt(m_beside, 33), run = StartAt(m_dir, frameMs);
    EXPECT_EQ(kvrtest::WaitForExit(reference, 600), 0);
    EXPECT_EQ(kvrtest::WaitForExit(run, 600), 0) << frameMs << " ms";
    const SDrive r = Read(m_beside, 33), d = Read(m_dir, frameMs);
    ASSERT_GE(r.green, 0) << "the lights turned green";
    ASSERT_GT(r.fiveSeconds, 100.0f) << "the car left the grid";
    ASSERT_GT(r.firstLap, 0) << "the car finished its first lap";
    ASSERT_GE(d.green, 0) << "the lights turned green";
    EXPECT_NEAR(d.fiveSeconds, r.fiveSeconds, 0.15f * r.fiveSeconds);
    EXPECT_NEAR(d.firstLap, r.firstLap, 0.15 * r.firstLap);
}

INSTANTIATE_TEST_SUITE_P(FromTwoTo50Ms, FrameTimeTable, ::testing::Values(2, 4, 6, 8, 10, 16, 25, 50),
                         [](const ::testing::TestParamInfo<int>& frame) {
                             return std::to_string(frame.param) + "ms";
                         });

}  // namespace
