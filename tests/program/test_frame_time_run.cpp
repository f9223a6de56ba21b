// The race at any frame time: the real program, headless, with the player's throttle held from
// before the lights on the city ring, drives the same race whether an update lasts 2 ms (a fast
// screen without vsync) or 50 ms; and with neither vsync nor a fixed step (updates of a fraction
// of a millisecond) the race's clock still runs, the lights come and the car drives.
#include "../support/ContentCopy.h"
#include "ScenarioRun.h"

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

// What the trace says of the player's car in one race.
struct SDrive {
    int green = -1;          // race time of the green light
    float fiveSeconds = -1;  // the way driven in the first 5 s after the green
    int firstLap = -1;       // the first lap's time from the green
    int lastTime = -1;       // the race time of the last traced frame
    float lastDistance = 0;  // and the straight distance from the grid then
};

SDrive ReadDrive(const std::string& tracePath) {
    SDrive d;
    // The way is measured between places a tenth of a second apart or more, whatever the frame
    // time, and up to the place at 5 s, between the frames either side of it.
    float gridX = 0, gridZ = 0, lastX = 0, lastZ = 0, wayX = 0, wayZ = 0, way = 0;
    int lastTime = 0, wayTime = 0;
    // A running program may be writing the last line.
    std::string trace = kvrtest::ReadText(tracePath);
    trace.erase(trace.find_last_of('\n') == std::string::npos ? 0 : trace.find_last_of('\n') + 1);
    for (const std::vector<std::string>& f : kvrtest::RaceLines(trace)) {
        // "cars <time> <state>", then each car's "x y z fx fz", the player's first.
        float x = 0, y = 0, z = 0;
        if (f.size() >= 4 && f[0] == "cars" && std::sscanf(f[3].c_str(), "%f %f %f", &x, &y, &z) == 3) {
            const int time = std::stoi(f[1]), state = std::stoi(f[2]);
            if (state == 0 && d.green < 0) {
                d.green = time, wayTime = time;
                gridX = wayX = x, gridZ = wayZ = z;
            }
            if (d.green >= 0 && d.fiveSeconds < 0) {
                if (time >= d.green + 5000) {
                    const float a =
                        time > lastTime ? float(d.green + 5000 - lastTime) / float(time - lastTime) : 1.0f;
                    d.fiveSeconds =
                        way + std::hypot(lastX + (x - lastX) * a - wayX, lastZ + (z - lastZ) * a - wayZ);
                } else if (time >= wayTime + 100) {
                    way += std::hypot(x - wayX, z - wayZ);
                    wayX = x, wayZ = z, wayTime = time;
                }
            }
            lastTime = time, lastX = x, lastZ = z;
            if (d.green >= 0) {
                d.lastTime = time;
                d.lastDistance = std::hypot(x - gridX, z - gridZ);
            }
        } else if (f.size() >= 4 && f[0] == "lap" && f[1] == "0" && f[2] == "1" && d.firstLap < 0 &&
                   d.green >= 0) {
            d.firstLap = std::stoi(f[3]) - d.green;
        }
    }
    return d;
}

class FrameTimeRun : public ::testing::Test {
protected:
    TempDir m_dir;

    void SetUp() override {
        ASSERT_TRUE(CopyContentSet(m_dir.Path())) << "no content set: the build makes it in build*/content";
    }
    // Quick race from the play menu with the throttle held from the grid; the run closes after
    // `closeFrame` updates.
    kvrtest::Env Race(const std::string& name, long closeFrame) {
        const std::string events = m_dir / (name + ".events");
        std::ofstream(events) << "0 wait panel 7\n0 press 320 164 left\n1 release 320 164 left\n"
                                 "30 wait panel 8\n30 press 320 284 left\n31 release 320 284 left\n"
                                 "60 wait panel 3\n61 key Up down\n"
                              << closeFrame << " close\n";
        kvrtest::Env env = kvrtest::HeadlessEnv(m_dir, events);
        env["SKARVEL_TRACE_RACE"] = m_dir / (name + ".txt");
        env["SKARVEL_RACE_TRACK"] = "city ring.trk";
        return env;
    }
    // The race at a fixed frame time, long enough for the lights (some 7.5 s) and the first lap
    // (some 8 s at 33 ms): started, to be read once it has ended.
    pid_t StartAt(int frameMs) {
        const std::string name = "race-" + std::to_string(frameMs);
        kvrtest::Env env = Race(name, 60 + 22000 / frameMs);
        env["SKARVEL_FRAME_MS"] = std::to_string(frameMs);
        return kvrtest::SpawnKvr(m_dir.Path(), {"/NOINTROVIDEO"}, env);
    }
    SDrive Read(int frameMs) { return ReadDrive(m_dir / ("race-" + std::to_string(frameMs) + ".txt")); }
};

// Each frame time against the 33 ms race, the two run side by side.
class FrameTimeTable : public FrameTimeRun, public ::testing::WithParamInterface<int> {};

TEST_P(FrameTimeTable, ThePlayersCarDrivesTheSameRaceAsAt33Ms) {
    const int frameMs = GetParam();
    const pid_t reference = StartAt(33), run = StartAt(frameMs);
    EXPECT_EQ(kvrtest::WaitForExit(reference, 280), 0);
    EXPECT_EQ(kvrtest::WaitForExit(run, 280), 0) << frameMs << " ms";
    const SDrive r = Read(33), d = Read(frameMs);
    ASSERT_GE(r.green, 0) << "the lights turned green";
    ASSERT_GT(r.fiveSeconds, 200.0f) << "the car left the grid";
    ASSERT_GT(r.firstLap, 0) << "the car finished its first lap";
    ASSERT_GE(d.green, 0) << "the lights turned green";
    EXPECT_NEAR(d.fiveSeconds, r.fiveSeconds, 0.15f * r.fiveSeconds);
    EXPECT_NEAR(d.firstLap, r.firstLap, 0.15 * r.firstLap);
}

INSTANTIATE_TEST_SUITE_P(FromTwoTo50Ms, FrameTimeTable, ::testing::Values(2, 4, 6, 8, 10, 16, 25, 50),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "ms";
                         });

// Headless, with no vsync and no fixed step, an update lasts a fraction of a millisecond: the
// race's clock stood still when every step was cut to whole milliseconds.
TEST_F(FrameTimeRun, WithoutVsyncOrAFixedStepTheRaceReachesTheLightsAndDrives) {
    kvrtest::Env env = Race("race-free", 100000000);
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

}  // namespace
