#pragma once
// For the tests of the race at different frame times, races run by the real program and what
// their race traces say: a quick race on the city ring with the player's throttle held from
// before the lights (the player's car), and the demo race of computer cars on a loop track, with
// its slopes, ramps, jumps, loop and traffic (every car's first lap, the finishers, the
// put-backs).
#include "../support/ContentCopy.h"
#include "ScenarioRun.h"
#include "render/Vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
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
    int green = -1;                               // race time of the green light
    std::array<int, 4> firstLap{-1, -1, -1, -1};  // each car's first lap from the green
    int finishers = 0;
    int putBacks = 0;  // of the four cars (not the jam truck)
    bool ended = false;
    // The first climb after the green (the loop tracks' first ramp, 8 units high): each car's
    // lowest speed across the ground (units/s, over 33 ms or more of race time) from 0.5 units up
    // to 7.5; the best of the four (a car pushed by another on the way up climbs slower).
    float bestClimb = -1;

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
    struct SClimb {
        std::vector<std::pair<int, CVector>> way;  // from the start of the climb
        float lowest = -1;
        bool done = false;
    } climbs[4];
    for (const std::vector<std::string>& f : kvrtest::RaceLines(kvrtest::ReadText(tracePath), &d.ended)) {
        if (f.size() >= 7 && f[0] == "cars") {
            const int time = std::stoi(f[1]);
            if (f[2] == "0" && d.green < 0) d.green = time;
            if (d.green < 0) continue;
            for (size_t car = 0; car < 4; ++car) {
                SClimb& c = climbs[car];
                CVector p;
                if (c.done || std::sscanf(f[3 + car].c_str(), "%f %f %f", &p.x, &p.y, &p.z) != 3) continue;
                if (c.way.empty() && p.y <= 0.5f) continue;
                c.way.emplace_back(time, p);
                size_t from = c.way.size() - 1;
                while (from > 0 && time - c.way[from].first < 33) --from;
                if (time > c.way[from].first) {
                    const CVector& q = c.way[from].second;
                    const float speed =
                        std::hypot(p.x - q.x, p.z - q.z) * 1000.0f / float(time - c.way[from].first);
                    if (c.lowest < 0 || speed < c.lowest) c.lowest = speed;
                }
                c.done = p.y >= 7.5f;
            }
            continue;
        }
        const int car = f.size() >= 3 ? std::atoi(f[1].c_str()) : -1;
        if (car < 0 || car >= 4) continue;
        if (f[0] == "lap" && f.size() >= 4 && f[2] == "1" && d.green >= 0)
            d.firstLap[size_t(car)] = std::stoi(f[3]) - d.green;
        else if (f[0] == "finish")
            ++d.finishers;
        else if (f[0] == "respawn")
            ++d.putBacks;
    }
    for (const SClimb& c : climbs)
        if (c.done) d.bestClimb = std::max(d.bestClimb, c.lowest);
    return d;
}

// A demo race at another frame time against the 33 ms one. The races are chaotic: a car put back
// in its first lap loses 5 to 9 s (after the slopes went by time, at 16 ms on the city loop three
// cars were put back in the first lap near the jam truck, the mean first lap 20% slower; at 30
// and 36 ms 4% slower, at 4, 6 and 50 ms within 9%), so the mean of the four first laps within
// 25%. The first climb, before the field has spread, is the same race at any frame time: its
// best lowest speed 78 to 80 units/s from 4 to 50 ms, within 15% of the 33 ms one's. (Before the
// slopes went by time it was 15 at 4 ms, 27 at 6, 61 at 16, against 79.)
inline void ExpectDemoRaceAlike(const SDemoRace& reference, const SDemoRace& d) {
    EXPECT_NEAR(d.bestClimb, reference.bestClimb, 0.15f * reference.bestClimb);
    EXPECT_NEAR(d.MeanFirstLap(), reference.MeanFirstLap(), 0.25 * reference.MeanFirstLap());
}

inline std::string ToString(const SDemoRace& d) {
    std::string s = "first climb " + std::to_string(int(d.bestClimb)) + ", first laps";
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
    // first lap (some 8 s at 33 ms), its race seed changed by `salt`: started, to be read once it
    // has ended.
    pid_t StartAt(const TempDir& dir, int frameMs, uint32_t salt = 0) {
        const std::string name = "race-" + std::to_string(frameMs);
        kvrtest::Env env = Race(dir, name, 60 + 22000 / frameMs);
        env["SKARVEL_FRAME_MS"] = std::to_string(frameMs);
        env["SKARVEL_RACE_SEED_SALT"] = std::to_string(salt);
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
