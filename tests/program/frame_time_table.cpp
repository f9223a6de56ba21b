// The race at any frame time: the real program, headless, drives the same race whether an update
// lasts 2 ms (a fast screen without vsync) or 50 ms. With the player's throttle held from before
// the lights on the city ring, 5 s after the green and at the end of the first lap the player is
// within 15% of the 33 ms race. The demo race of computer cars on the jungle and city loops (their
// slopes, ramps, jumps, loop, barrel, pit and traffic) runs to its end alike: each car's first
// lap, the finishers and the cars put back, against the same race at 33 ms. Each frame time runs
// beside a 33 ms race; some 11,000 updates at 2 ms, and a demo race of 35,000 at 4 ms, make it too
// long for the test command: run by itself, like campaign_whole.
#include "FrameTimeRace.h"

#include <string>
#include <tuple>

namespace {

using frametime::FrameTimeRun;
using frametime::SDemoRace;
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

// Each loop track at each frame time against its demo race at 33 ms, the two run side by side.
// The first climb and the first laps alike (frametime::ExpectDemoRaceAlike); the race won and ended (how many of
// the others finish before the end countdown runs out is the field's spread at the end: four at
// 33 ms, two or three at 30 and 36 ms, one at 4, 16 and 50 ms on the city loop); and no more than
// five cars put back beyond the 33 ms race's (two on the jungle loop, three on the city loop;
// five at 16 and 50 ms on the jungle loop; before the ramps went by time, 14 at 4 ms).
class DemoRaceTable : public FrameTimeRun,
                      public ::testing::WithParamInterface<std::tuple<const char*, int>> {};

TEST_P(DemoRaceTable, TheComputerCarsDriveTheSameRaceAsAt33Ms) {
    const std::string track = std::get<0>(GetParam());
    const int frameMs = std::get<1>(GetParam());
    constexpr int kRaceMs = 4200 * 33;  // the race to its end, with the end countdown
    ASSERT_TRUE(CopyContentSet(m_beside.Path()));
    const pid_t reference = StartDemoAt(m_beside, track, 33, kRaceMs),
                run = StartDemoAt(m_dir, track, frameMs, kRaceMs);
    EXPECT_EQ(kvrtest::WaitForExit(reference, 1800), 0);
    EXPECT_EQ(kvrtest::WaitForExit(run, 7200), 0) << frameMs << " ms";
    const SDemoRace r = ReadDemo(m_beside, 33), d = ReadDemo(m_dir, frameMs);
    ASSERT_TRUE(r.ended) << "the 33 ms race ran to its end";
    ASSERT_GT(r.MeanFirstLap(), 0) << "every car completed a lap at 33 ms";
    EXPECT_TRUE(d.ended) << frameMs << " ms";
    SCOPED_TRACE("33 ms: " + ToString(r) + "; " + std::to_string(frameMs) + " ms: " + ToString(d));
    frametime::ExpectDemoRaceAlike(r, d);
    EXPECT_GE(d.finishers, 1);
    EXPECT_LE(d.putBacks, r.putBacks + 5);
}

INSTANTIATE_TEST_SUITE_P(LoopTracks, DemoRaceTable,
                         ::testing::Combine(::testing::Values("jungle loop.trk", "city loop.trk"),
                                            ::testing::Values(4, 6, 16, 50)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& p) {
                             const std::string track = std::get<0>(p.param);
                             return track.substr(0, track.find(' ')) + "_" +
                                    std::to_string(std::get<1>(p.param)) + "ms";
                         });

}  // namespace
