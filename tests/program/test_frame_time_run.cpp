// The race with neither vsync nor a fixed step (updates of a fraction of a millisecond on an idle
// machine): the race's clock runs, the lights come and the car drives. The demo race on the
// jungle loop at 6 ms an update to every car's first lap, beside the 33 ms one. (The same races
// at fixed frame times from 2 to 50 ms, to their end: frame_time_table.cpp.)
#include "FrameTimeRace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using frametime::FrameTimeRun;
using frametime::ReadDrive;
using frametime::SDemoRace;
using frametime::SDrive;

// Headless, with no vsync and no fixed step, an update lasts a fraction of a millisecond: the
// race's clock stood still when every step was cut to whole milliseconds.
TEST_F(FrameTimeRun, WithoutVsyncOrAFixedStepTheRaceReachesTheLightsAndDrives) {
    kvrtest::Env env = Race(m_dir, "race-free", 100000000);
    env.erase("SKARVEL_FRAME_MS");
    env["SKARVEL_NO_VSYNC"] = "1";
    const pid_t pid = kvrtest::SpawnKvr(m_dir.Path(), {"/NOINTROVIDEO"}, env);
    // Until the car has driven for 3 s of race time after the green (or 5 minutes have passed),
    // then closed as the desktop would.
    SDrive d;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < end && !(d.green >= 0 && d.lastTime > d.green + 3000)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        d = ReadDrive(m_dir / "race-free.txt");
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(kvrtest::WaitForExit(pid, 60), 0);
    ASSERT_GE(d.green, 0) << "the lights turned green";
    EXPECT_GT(d.lastTime, d.green + 3000);
    EXPECT_GT(d.lastDistance, 30.0f) << "the car drove off";
}

// At 6 ms an update (a fast screen) the computer cars climbed the jungle loop's ramps at a
// third of their 33 ms speed and lost seconds a lap; they climb and take their first laps as at
// 33 ms.
TEST_F(FrameTimeRun, TheDemoRaceOnTheJungleLoopLapsAlikeAt6Ms) {
    constexpr int kRaceMs = 40000;  // the lights and every car's first lap
    ASSERT_TRUE(CopyContentSet(m_beside.Path()));
    const pid_t reference = StartDemoAt(m_beside, "jungle loop.trk", 33, kRaceMs),
                run = StartDemoAt(m_dir, "jungle loop.trk", 6, kRaceMs);
    EXPECT_EQ(kvrtest::WaitForExit(reference, 280), 0);
    EXPECT_EQ(kvrtest::WaitForExit(run, 280), 0);
    const SDemoRace r = ReadDemo(m_beside, 33), d = ReadDemo(m_dir, 6);
    SCOPED_TRACE("33 ms: " + ToString(r) + "; 6 ms: " + ToString(d));
    ASSERT_GT(r.MeanFirstLap(), 0) << "every car completed a lap at 33 ms";
    frametime::ExpectDemoRaceAlike(r, d);
    // As many put back, give or take the traffic's chaos: five by then at 30 ms, against one at 33.
    EXPECT_LE(d.putBacks, r.putBacks + 5);
}

}  // namespace
