// The race at any frame time: the real program, headless, drives the same race whether an update
// lasts 2 ms (a fast screen without vsync) or 50 ms. With the player's throttle held from before
// the lights on the city ring, 5 s after the green and at the end of the first lap the player is
// within 15% of the 33 ms race, the median of five draws of the race seed against the 33 ms
// races of the same draws: four cars leave the grid together, and where two of them first touch
// moves with the update length, so one race may lose seconds to a touch its 33 ms race had not
// (a car run wide off the ring and put back). The demo race of computer cars on the jungle and
// city loops (their slopes, ramps, jumps, loop, barrel, pit and traffic) runs to its end alike:
// each car's first lap, the finishers and the cars put back, against the same race at 33 ms.
// Each frame time's races run beside their 33 ms races; some 11,000 updates a race at 2 ms, and a
// demo race of 35,000 at 4 ms, make it too long for the test command: run by itself, like
// campaign_whole.
#include "FrameTimeRace.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using frametime::FrameTimeRun;
using frametime::SDemoRace;
using frametime::SDrive;

// Each frame time against the 33 ms race, the two run side by side.
class FrameTimeTable : public FrameTimeRun, public ::testing::WithParamInterface<int> {};

TEST_P(FrameTimeTable, ThePlayersCarDrivesTheSameRaceAsAt33Ms) {
    const int frameMs = GetParam();
    constexpr std::array<uint32_t, 5> kSalts{0, 12345, 24690, 37035, 49380};
    // Each draw's two races side by side, each in a folder of its own: the first draw in the
    // fixture's two.
    std::vector<std::unique_ptr<TempDir>> more;
    std::vector<const TempDir*> reference{&m_beside}, run{&m_dir};
    ASSERT_TRUE(CopyContentSet(m_beside.Path()));
    for (size_t i = 1; i < kSalts.size(); ++i)
        for (auto* side : {&reference, &run}) {
            more.push_back(std::make_unique<TempDir>());
            ASSERT_TRUE(CopyContentSet(more.back()->Path()));
            side->push_back(more.back().get());
        }
    std::vector<std::pair<pid_t, pid_t>> pids;
    for (size_t i = 0; i < kSalts.size(); ++i)
        pids.emplace_back(StartAt(*reference[i], 33, kSalts[i]), StartAt(*run[i], frameMs, kSalts[i]));
    // Every race ended before any is judged: none is left running into a folder removed.
    std::vector<SDrive> r, d;
    for (size_t i = 0; i < kSalts.size(); ++i) {
        EXPECT_EQ(kvrtest::WaitForExit(pids[i].first, 600), 0);
        EXPECT_EQ(kvrtest::WaitForExit(pids[i].second, 600), 0) << frameMs << " ms";
        r.push_back(Read(*reference[i], 33));
        d.push_back(Read(*run[i], frameMs));
    }
    for (size_t i = 0; i < kSalts.size(); ++i) {
        SCOPED_TRACE("seed salt " + std::to_string(kSalts[i]));
        ASSERT_GE(r[i].green, 0) << "the lights turned green";
        ASSERT_GT(r[i].fiveSeconds, 100.0f) << "the car left the grid";
        ASSERT_GT(r[i].firstLap, 0) << "the car finished its first lap";
        ASSERT_GE(d[i].green, 0) << "the lights turned green";
    }
    // A race that did not get there (no first lap in its time) counts as the slowest.
    const auto median = [](const std::vector<SDrive>& drives, auto of) {
        std::vector<double> values;
        for (const SDrive& drive : drives) values.push_back(of(drive));
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const auto five = [](const SDrive& x) { return std::max(0.0, double(x.fiveSeconds)); };
    const auto lap = [](const SDrive& x) { return x.firstLap < 0 ? 1e9 : double(x.firstLap); };
    std::string laps;
    for (size_t i = 0; i < kSalts.size(); ++i)
        laps += " " + std::to_string(r[i].firstLap) + "/" + std::to_string(d[i].firstLap);
    SCOPED_TRACE("first laps at 33 ms/" + std::to_string(frameMs) + " ms:" + laps);
    EXPECT_NEAR(median(d, five), median(r, five), 0.15 * median(r, five));
    EXPECT_NEAR(median(d, lap), median(r, lap), 0.15 * median(r, lap));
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
