#pragma once
// For the tests of the race at different frame times, races run by the real program and what
// their race traces say: a quick race on the city ring with the player's throttle held from
// before the lights (the player's car), and the demo race of computer cars on a loop track, with
// its slopes, ramps, jumps, loop and traffic (every car's first lap, the finishers, the
// put-backs).
#include "../support/ContentCopy.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace frametime {

// What the trace says of the player's car in one race.
struct SDrive {
    int green = -1;          // race time of the green light
    float fiveSeconds = -1;  // the distance from the grid 5 s after the green
    int firstLap = -1;       // the first lap's time from the green
    int lastTime = -1;       // the race time of the last traced frame
    float lastDistance = 0;  // and the straight distance from the grid then
};

inline SDrive ReadDrive(const std::string& tracePath) {
    SDrive d;
    float gridX = 0, gridZ = 0, lastX = 0, lastZ = 0;
    int lastTime = 0;
    // A running program may be writing the last line.
    std::string trace = kvrtest::ReadText(tracePath);
    trace.erase(trace.find_last_of('\n') == std::string::npos ? 0 : trace.find_last_of('\n') + 1);
    for (const std::vector<std::string>& f : kvrtest::RaceLines(trace)) {
        // "cars <time> <state>", then each car's "x y z fx fz", the player's first.
        float x = 0, y = 0, z = 0;
        if (f.size() >= 4 && f[0] == "cars" && std::sscanf(f[3].c_str(), "%f %f %f", &x, &y, &z) == 3) {
            const int time = std::stoi(f[1]), state = std::stoi(f[2]);
            if (state == 0 && d.green < 0) {
                d.green = time;
                gridX = x, gridZ = z;
            }
            if (d.green >= 0 && d.fiveSeconds < 0 && time >= d.green + 5000) {
                // Between the frames either side of the moment. (The straight distance: the way
                // driven adds up the wobble of each frame's placing, more of it the more frames.)
                const float a =
                    time > lastTime ? float(d.green + 5000 - lastTime) / float(time - lastTime) : 1.0f;
                d.fiveSeconds = std::hypot(lastX + (x - lastX) * a - gridX, lastZ + (z - lastZ) * a - gridZ);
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

// What the trace says of the four cars of a demo race.
struct SDemoRace {
    int green = -1;                            // race time of the green light
    std::array<int, 4> firstLap{-1, -1, -1, -1};  // each car's first lap from the green
    int finishers = 0;
    int putBacks = 0;  // of the four cars (not the jam truck)
    bool ended = false;

    // The mean of the first laps, -1 unless every car completed one.
    double MeanFirstLap() const {
        double sum = 0;
        for (int lap : firstLap) {
            if (lap < 0) return -1;
            sum += lap;
        }
        return sum / double(firstLap.size());
    }
};

inline SDemoRace ReadDemoRace(const std::string& tracePath) {
    SDemoRace d;
    for (const std::vector<std::string>& f : kvrtest::RaceLines(kvrtest::ReadText(tracePath), &d.ended)) {
        if (f.size() >= 3 && f[0] == "cars" && f[2] == "0" && d.green < 0) d.green = std::stoi(f[1]);
        const int car = f.size() >= 3 && f[0] != "cars" ? std::atoi(f[1].c_str()) : -1;
        if (car < 0 || car >= 4) continue;
        if (f[0] == "lap" && f.size() >= 4 && f[2] == "1" && d.green >= 0)
            d.firstLap[size_t(car)] = std::stoi(f[3]) - d.green;
        else if (f[0] == "finish")
            ++d.finishers;
        else if (f[0] == "respawn")
            ++d.putBacks;
    }
    return d;
}

// The first laps of a demo race at another frame time against the 33 ms one's. The races are
// chaotic: a car that meets another, the jam truck or the wall at a corner loses seconds there
// at any frame time. On the jungle loop the mean of the four first laps lay within 5% of the 33 ms
// race's at 4, 6, 15, 18, 25, 30, 36 and 50 ms, 5% to 9% above it at 5 and 8 ms, 11% to 14% at
// 14, 16 and 17 ms; a car's own lap up to 21% above its 33 ms one. So each car's lap within 25%,
// the mean within 15%. (Before the
// ramps went by time, a car's first lap at 6 ms was 41% slower on the jungle loop, the mean 31%
// slower at 4 ms on the city loop.)
inline void ExpectFirstLapsAlike(const SDemoRace& reference, const SDemoRace& d) {
    for (size_t car = 0; car < reference.firstLap.size(); ++car)
        EXPECT_NEAR(d.firstLap[car], reference.firstLap[car], 0.25 * reference.firstLap[car]) << "car " << car;
    EXPECT_NEAR(d.MeanFirstLap(), reference.MeanFirstLap(), 0.15 * reference.MeanFirstLap());
}

inline std::string ToString(const SDemoRace& d) {
    std::string s = "first laps";
    for (int lap : d.firstLap) s += " " + std::to_string(lap);
    return s + ", " + std::to_string(d.finishers) + " finishers, " + std::to_string(d.putBacks) + " put back";
}

class FrameTimeRun : public ::testing::Test {
protected:
    TempDir m_dir;
    TempDir m_beside;  // a folder of its own for a second program running at the same time

    void SetUp() override {
        ASSERT_TRUE(CopyContentSet(m_dir.Path())) << "no content set: the build makes it in build*/content";
    }
    // Quick race from the play menu with the throttle held from the grid, in `dir`; the run
    // closes after `closeFrame` updates.
    kvrtest::Env Race(const TempDir& dir, const std::string& name, long closeFrame) {
        const std::string events = dir / (name + ".events");
        std::ofstream(events) << "0 wait panel 7\n0 press 320 164 left\n1 release 320 164 left\n"
                                 "30 wait panel 8\n30 press 320 284 left\n31 release 320 284 left\n"
                                 "60 wait panel 3\n61 key Up down\n"
                              << closeFrame << " close\n";
        kvrtest::Env env = kvrtest::HeadlessEnv(dir, events);
        env["SKARVEL_TRACE_RACE"] = dir / (name + ".txt");
        env["SKARVEL_RACE_TRACK"] = "city ring.trk";
        return env;
    }
    // The race at a fixed frame time in `dir`, long enough for the lights (some 7.5 s) and the
    // first lap (some 8 s at 33 ms): started, to be read once it has ended.
    pid_t StartAt(const TempDir& dir, int frameMs) {
        const std::string name = "race-" + std::to_string(frameMs);
        kvrtest::Env env = Race(dir, name, 60 + 22000 / frameMs);
        env["SKARVEL_FRAME_MS"] = std::to_string(frameMs);
        return kvrtest::SpawnKvr(dir.Path(), {"/NOINTROVIDEO"}, env);
    }
    SDrive Read(const TempDir& dir, int frameMs) {
        return ReadDrive(dir / ("race-" + std::to_string(frameMs) + ".txt"));
    }
    // The demo race on `track` at a fixed frame time in `dir`: the main menu left alone until
    // the race starts (30 s), then the race for `raceMs` (some 140 s reach its end); started, to
    // be read once it has ended.
    pid_t StartDemoAt(const TempDir& dir, const std::string& track, int frameMs, int raceMs) {
        const std::string name = "demo-" + std::to_string(frameMs);
        const std::string events = dir / (name + ".events");
        std::ofstream(events) << "0 wait panel 7\n1 wait panel 3 100000\n" << raceMs / frameMs << " close\n";
        kvrtest::Env env = kvrtest::HeadlessEnv(dir, events);
        env["SKARVEL_TRACE_RACE"] = dir / (name + ".txt");
        env["SKARVEL_RACE_TRACK"] = track;
        env["SKARVEL_FRAME_MS"] = std::to_string(frameMs);
        return kvrtest::SpawnKvr(dir.Path(), {"/NOINTROVIDEO"}, env);
    }
    SDemoRace ReadDemo(const TempDir& dir, int frameMs) {
        return ReadDemoRace(dir / ("demo-" + std::to_string(frameMs) + ".txt"));
    }
};

}  // namespace frametime
