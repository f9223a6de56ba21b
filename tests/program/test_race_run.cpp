// The real program racing headless from the scripts of tests/scenarios: a quick race from the
// play menu on the game track SKARVEL_RACE_TRACK names, the start lights, the race display, pause
// and resume or restart through the in-race menu, and the race trace (which a second run repeats
// byte for byte: test_replay_run.cpp), the starting grid and the first seconds of the race in both
// screen modes, and a lap driven with a game pad chosen in the options.
#include "../support/ContentCopy.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "world/TrackFile.h"

namespace {

using kvrtest::kScenarios;

class RaceRun : public ::testing::Test {
protected:
    TempDir m_dir;

    void SetUp() override {
        ASSERT_TRUE(CopyContentSet(m_dir.Path())) << "no content set: the build makes it in build*/content";
    }
    int Run(const std::string& scenario, const std::string& trace) {
        kvrtest::Env env = kvrtest::HeadlessEnv(m_dir, kScenarios + scenario);
        env["SKARVEL_TRACE_MANAGERS"] = m_dir / "managers.txt";
        env["SKARVEL_TRACE_RACE"] = m_dir / trace;
        env["SKARVEL_RACE_TRACK"] = "city ring.trk";
        return kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, env);
    }
    // A run at screen mode `resolution` (0 640 x 480, 1 800 x 600) with a fresh trace.
    int RunAt(const std::string& scenario, int resolution, const std::string& trace) {
        std::ofstream(m_dir / "settings.ini")
            << "[Software\\Zibo Media\\Zibo Skarvel]\nResolution=" << resolution << "\n";
        std::filesystem::remove(m_dir / trace);
        return Run(scenario, trace);
    }
    std::string Read(const std::string& name) { return kvrtest::ReadText(m_dir / name); }
    std::vector<std::string> Panels() { return kvrtest::ReadLines(m_dir / "managers.txt", "slideout "); }
    // The colour at (x, y) of a screenshot the script took.
    std::array<int, 3> Pixel(const std::string& shot, int x, int y) {
        return kvrtest::PixelAt(m_dir / shot, x, y);
    }
};

TEST_F(RaceRun, AHumanCarDrivesItsLapsToTheResults) {
    ASSERT_EQ(Run("race.events", "race1.txt"), 0);
    const std::string trace = Read("race1.txt");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < trace.size();) {
        const std::size_t end = trace.find('\n', at);
        lines.push_back(trace.substr(at, end - at));
        at = end == std::string::npos ? trace.size() : end + 1;
    }
    ASSERT_GE(lines.size(), 11u) << trace;
    EXPECT_EQ(lines[0].rfind("start\tcity ring.trk\t3\t", 0), 0u) << trace;
    EXPECT_EQ(lines[0].substr(lines[0].size() - 2), "\t4") << "four cars on the grid";
    // The three computer cars race the player: every car's laps in order, at least three, and
    // four with a finish for the player and for every car that finished before the race was
    // decided (5 s after the player's finish; a computer car held up by then finishes no more);
    // every car's result, then the lap of honour starts with the winner alone.
    const auto starting = [&](const std::string& head) {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.rfind(head, 0) == 0) out.push_back(l);
        return out;
    };
    for (int car = 0; car < 4; ++car) {
        const std::string slot = std::to_string(car);
        const std::vector<std::string> laps = starting("lap\t" + slot + "\t");
        const std::size_t finishes = starting("finish\t" + slot + "\t").size();
        ASSERT_GE(laps.size(), 3u) << "car " << car << "\n" << trace;
        ASSERT_LE(laps.size(), 4u) << "car " << car << "\n" << trace;
        for (std::size_t lap = 1; lap <= laps.size(); ++lap)
            EXPECT_EQ(laps[lap - 1].rfind("lap\t" + slot + "\t" + std::to_string(lap) + "\t", 0), 0u);
        EXPECT_EQ(finishes, laps.size() == 4u ? 1u : 0u) << "car " << car;
        if (car == 0) {
            EXPECT_EQ(finishes, 1u) << "the player";
        }
    }
    EXPECT_EQ(starting("result\t").size(), 4u) << trace;
    // (The lap of honour's own lines, a jam truck's among them, follow its start.)
    const std::vector<std::string> starts = starting("start\t");
    ASSERT_EQ(starts.size(), 2u) << trace;
    EXPECT_EQ(starts.back().rfind("start\tcity ring.trk\t3\t", 0), 0u) << trace;
    EXPECT_EQ(starts.back().substr(starts.back().size() - 2), "\t1");

    const std::vector<std::string> panels = Panels();
    EXPECT_NE(std::find(panels.begin(), panels.end(), "slideout 3"), panels.end());
    // The first lamp lit on the lights' housing at the right edge of the screen.
    const auto lamp = Pixel("race-lights.png", 566, 130);
    EXPECT_GT(lamp[0], 180);
    EXPECT_LT(lamp[1], 120);
    // The race display's strip along the top: the player's blue panel, then the grey empty ones.
    const auto player = Pixel("race-running.png", 8, 30), empty = Pixel("race-running.png", 240, 30);
    EXPECT_GT(player[2], player[0] + 40) << "the player's panel";
    EXPECT_LT(std::abs(empty[0] - empty[2]), 30) << "an empty panel";
    // The results board has slid up over the race in one of the shots after the finish: the
    // first place's blue plate, and the black band of its line at the line's left end.
    int boards = 0;
    for (int i = 0; i < 7; ++i) {
        const std::string shot = "race-results-" + std::to_string(i) + ".png";
        const auto plate = Pixel(shot, 320, 220), band = Pixel(shot, 195, 198);
        if (plate[2] > plate[0] + 30 && plate[2] > plate[1] + 30 && band == std::array<int, 3>{0, 0, 0})
            ++boards;
    }
    EXPECT_GE(boards, 1) << "the board's first place";
    // Nothing asked for the players' input to be recorded: no recording, whole or begun.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.rfind("IO", 0) == 0 && name.find(".log") != std::string::npos) << name;
    }
}

TEST_F(RaceRun, TheRaceEndPanelRacesAgainWithANewSeedAndLeavesForThePlayMenu) {
    ASSERT_EQ(Run("race-again.events", "race.txt"), 0);
    std::vector<std::string> starts;
    std::istringstream trace(Read("race.txt"));
    for (std::string l; std::getline(trace, l);)
        if (l.rfind("start\t", 0) == 0) starts.push_back(l);
    // Each race and its lap of honour (the race's seed, the winner alone).
    ASSERT_EQ(starts.size(), 4u) << Read("race.txt");
    const auto first = kvrtest::TraceFields(starts[0]), honour = kvrtest::TraceFields(starts[1]),
               again = kvrtest::TraceFields(starts[2]);
    ASSERT_EQ(first.size(), 5u);
    ASSERT_EQ(again.size(), 5u);
    EXPECT_EQ(honour[3], first[3]) << "the lap of honour repeats the race's seed";
    EXPECT_EQ(again[1], first[1]) << "the same track";
    EXPECT_EQ(again[4], "4") << "the same four cars";
    EXPECT_NE(again[3], first[3]) << "a new seed";
    // The winner's video leads to the race-end panel each time; its Leave to the play menu.
    const std::vector<std::string> panels = Panels();
    ASSERT_GE(panels.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(panels.end() - 3, panels.end()),
              (std::vector<std::string>{"slideout 17", "slideout 5", "slideout 8"}));
    EXPECT_EQ(std::count(panels.begin(), panels.end(), "slideout 5"), 2);
}

TEST_F(RaceRun, TheLapOfHonourEndsAtAKeyOnlyAfterFiveSeconds) {
    ASSERT_EQ(Run("lap-of-honour-keys.events", "race.txt"), 0);
    // Return and a click in its first second leave the lap of honour running: its title card.
    const auto card = Pixel("honour-after-early-keys.png", 188, 40);
    EXPECT_TRUE(card[0] > 90 && card[0] > card[1] + 20 && card[1] > card[2] + 20)
        << card[0] << " " << card[1] << " " << card[2];
    // Return after 5 s ends it: the winner's video, then the race-end panel.
    const std::vector<std::string> panels = Panels();
    ASSERT_GE(panels.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(panels.end() - 3, panels.end()),
              (std::vector<std::string>{"slideout 14", "slideout 17", "slideout 5"}));
}

// A car as the trace gives it: where it stands and where it heads on the ground plane, and how
// far its drawn body reaches ahead, behind and to either side.
struct TracedCar {
    float x = 0, z = 0, fx = 0, fz = 1;
    float front = 0, rear = 0, side = 0;
};

// How deep the footprints of two cars overlap: the least overlap of their outlines along the
// four edge directions, negative (the gap) when they stand apart.
float Overlap(const TracedCar& a, const TracedCar& b) {
    const auto corners = [](const TracedCar& c) {
        const float n = std::hypot(c.fx, c.fz), fx = c.fx / n, fz = c.fz / n;
        std::array<std::array<float, 2>, 4> out;
        int i = 0;
        for (const float along : {c.front, -c.rear})
            for (const float across : {c.side, -c.side})
                out[std::size_t(i++)] = {c.x + fx * along - fz * across, c.z + fz * along + fx * across};
        return out;
    };
    const auto ca = corners(a), cb = corners(b);
    float least = 1e9f;
    for (const TracedCar* c : {&a, &b}) {
        const float n = std::hypot(c->fx, c->fz);
        for (const std::array<float, 2> axis :
             {std::array<float, 2>{c->fx / n, c->fz / n}, std::array<float, 2>{-c->fz / n, c->fx / n}}) {
            float loA = 1e9f, hiA = -1e9f, loB = 1e9f, hiB = -1e9f;
            for (const auto& p : ca) {
                loA = std::min(loA, p[0] * axis[0] + p[1] * axis[1]);
                hiA = std::max(hiA, p[0] * axis[0] + p[1] * axis[1]);
            }
            for (const auto& p : cb) {
                loB = std::min(loB, p[0] * axis[0] + p[1] * axis[1]);
                hiB = std::max(hiB, p[0] * axis[0] + p[1] * axis[1]);
            }
            least = std::min(least, std::min(hiA, hiB) - std::max(loA, loB));
        }
    }
    return least;
}

TEST_F(RaceRun, TheGridsCarsStandApartAndDoNotRunIntoEachOther) {
    struct Case {
        const char* scenario;
        int resolution;
    } cases[] = {{"race-grid.events", 0}, {"race-grid-800.events", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        ASSERT_EQ(RunAt(c.scenario, c.resolution, "grid.txt"), 0);
        std::vector<TracedCar> cars;
        for (const std::string& l : kvrtest::ReadLines(m_dir / "grid.txt", "footprint\t")) {
            TracedCar car;
            int slot = 0, id = 0;
            ASSERT_EQ(std::sscanf(l.c_str(), "footprint %d %d %f %f %f", &slot, &id, &car.front, &car.rear,
                                  &car.side),
                      5)
                << l;
            cars.push_back(car);
        }
        ASSERT_EQ(cars.size(), 4u) << Read("grid.txt").substr(0, 1000);
        // Every frame of the grid and of the first five seconds after the green light.
        int green = -1, frames = 0;
        float gridGap = 1e9f, deepest = -1e9f, drove = 0.0f;
        std::vector<TracedCar> onGrid;
        for (const std::string& l : kvrtest::ReadLines(m_dir / "grid.txt", "cars\t")) {
            std::istringstream in(l.substr(5));
            int time = 0, state = 0;
            in >> time >> state;
            for (TracedCar& car : cars) {
                float y = 0;
                in >> car.x >> y >> car.z >> car.fx >> car.fz;
            }
            ASSERT_FALSE(in.fail()) << l;
            if (state == 0 && green < 0) green = time;
            if (green >= 0 && time > green + 5000) break;
            ++frames;
            for (std::size_t i = 0; i < cars.size(); ++i)
                for (std::size_t j = i + 1; j < cars.size(); ++j) {
                    const float overlap = Overlap(cars[i], cars[j]);
                    if (state == -1) gridGap = std::min(gridGap, -overlap);
                    if (state == 0) deepest = std::max(deepest, overlap);
                }
            if (state == -1) onGrid = cars;
            for (std::size_t i = 0; state == 0 && i < onGrid.size(); ++i)
                drove = std::max(drove, std::hypot(cars[i].x - onGrid[i].x, cars[i].z - onGrid[i].z));
        }
        ASSERT_GE(green, 0) << "the race started";
        EXPECT_GT(frames, 300);
        EXPECT_GT(gridGap, 0.5f) << "the cars stand apart on the grid";
        // A contact is found after the frame's move, so a car may reach a little way into
        // another for a frame (half a unit or so, where the cars are 8 to 9 units wide); a car
        // passing through another would reach units deep.
        EXPECT_LT(deepest, 1.0f) << "the cars stay out of each other after the green light";
        EXPECT_GT(drove, 50.0f) << "the cars drove off";
    }
}

// A small track as the editor makes them: the city's start piece in a ring of straights and
// curves five cells by three round a raised middle, 12 route nodes. A quick race on it, the
// throttle held: the cars that finish take places of their own in the order they cross the line
// (their last lap's end), and the results board says the same.
TEST_F(RaceRun, OnASmallEditorTrackTheCarsFinishInTheOrderTheyCrossTheLine) {
    trackfile::STrackLayout layout;
    layout.Reset(0, 3);
    layout.routeComplete = true;
    const auto lay = [&](int x, int z, int piece, int rotation) {
        layout.At(x, z).piece = piece;
        layout.At(x, z).rotation = rotation;
    };
    constexpr int kStart = 17200, kStraight = 17201, kCurve = 17203;
    lay(2, 4, kCurve, 1), lay(3, 4, kStraight, 1), lay(4, 4, kStart, 1), lay(5, 4, kStraight, 1);
    lay(6, 4, kCurve, 2), lay(2, 3, kStraight, 2), lay(6, 3, kStraight, 2), lay(2, 2, kCurve, 0);
    lay(3, 2, kStraight, 1), lay(4, 2, kStraight, 1), lay(5, 2, kStraight, 1), lay(6, 2, kCurve, 3);
    layout.At(3, 3).height = layout.At(5, 3).height = 8.0f;
    layout.At(4, 3).height = 16.0f;
    const std::vector<uint8_t> record = trackfile::WriteTrackRecord(layout);
    m_dir.Write("GameTracks/small ring.trk", std::string(record.begin(), record.end()));

    const std::string events =
        "0 wait panel 7\n0 press 320 164 left\n1 release 320 164 left\n30 wait panel 8\n"
        "30 press 320 284 left\n31 release 320 284 left\n60 wait panel 3\n230 key Up down\n1300 close\n";
    kvrtest::Env env = kvrtest::HeadlessEnv(m_dir, m_dir.Write("small-ring.events", events));
    env["SKARVEL_TRACE_RACE"] = m_dir / "trace.txt";
    env["SKARVEL_RACE_TRACK"] = "small ring.trk";
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, env), 0);
    bool ended = false;
    const auto race = kvrtest::RaceLines(kvrtest::ReadText(m_dir / "trace.txt"), &ended);
    ASSERT_FALSE(race.empty());
    ASSERT_EQ(race[0].size(), 5u);
    EXPECT_EQ(race[0][1], "small ring.trk");
    EXPECT_EQ(race[0][4], "4") << "four cars";
    std::vector<std::string> crossed;  // the cars by the end of their last lap (4 on 8 x 8)
    std::vector<std::pair<std::string, int>> finished, results;  // (car, place)
    for (const auto& f : race) {
        if (f[0] == "lap" && f.size() == 4 && f[2] == "4") crossed.push_back(f[1]);
        if (f[0] == "finish" && f.size() == 4) finished.emplace_back(f[1], std::stoi(f[2]));
        if (f[0] == "result" && f.size() == 4) results.emplace_back(f[1], std::stoi(f[2]));
    }
    ASSERT_GE(finished.size(), 2u) << "the player and a computer car at least";
    ASSERT_EQ(crossed.size(), finished.size());
    for (std::size_t i = 0; i < finished.size(); ++i) {
        EXPECT_EQ(finished[i].first, crossed[i]);
        EXPECT_EQ(finished[i].second, int(i) + 1) << "car " << finished[i].first;
    }
    ASSERT_EQ(results.size(), 4u);
    std::vector<int> places;
    for (const auto& [car, place] : results) {
        places.push_back(place);
        for (const auto& [finisher, at] : finished) {
            if (finisher == car) {
                EXPECT_EQ(place, at) << "car " << car;
            }
        }
    }
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<int>{1, 2, 3, 4}));
}

// "Restart" in the in-race menu starts the race as it started the first time: through the
// countdown every car stands where, and heads as, it stood and headed in the first countdown, frame
// for frame, and the player's car waits for the lights although its throttle is held; the race
// time runs on, and after the green light the race goes on.
TEST_F(RaceRun, ARestartFromTheInRaceMenuCountsDownAsTheFirstStartDid) {
    struct Case {
        const char* scenario;
        int resolution;
    } cases[] = {{"race-restart.events", 0}, {"race-restart-800.events", 1}};
    struct Frame {
        int time = 0, state = 0;
        std::vector<std::array<float, 5>> cars;  // x, y, z, forward x, forward z
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        ASSERT_EQ(RunAt(c.scenario, c.resolution, "restart.txt"), 0);
        const std::vector<std::string> panels = Panels();
        ASSERT_GE(panels.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(panels.end() - 3, panels.end()),
                  (std::vector<std::string>{"slideout 3", "slideout 4", "slideout 3"}));

        std::vector<Frame> frames;
        for (const std::string& l : kvrtest::ReadLines(m_dir / "restart.txt", "cars\t")) {
            const std::vector<std::string> fields = kvrtest::TraceFields(l);
            ASSERT_EQ(fields.size(), 7u) << l;
            Frame f;
            f.time = std::stoi(fields[1]);
            f.state = std::stoi(fields[2]);
            for (std::size_t i = 3; i < fields.size(); ++i) {
                std::array<float, 5> car{};
                std::istringstream in(fields[i]);
                for (float& v : car) in >> v;
                ASSERT_FALSE(in.fail()) << l;
                f.cars.push_back(car);
            }
            frames.push_back(f);
        }
        // The countdowns: each run of frames on the grid.
        std::vector<std::vector<Frame>> countdowns;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].state != -1) continue;
            if (i == 0 || frames[i - 1].state != -1) countdowns.emplace_back();
            countdowns.back().push_back(frames[i]);
        }
        ASSERT_EQ(countdowns.size(), 2u) << "the first start and the restart";
        const std::vector<Frame>&first = countdowns[0], &again = countdowns[1];
        ASSERT_GT(again.size(), 150u) << "a whole countdown";
        EXPECT_GT(again.front().time, first.back().time + 5000) << "the race time runs on";
        float worst = 0.0f, waited = 0.0f;
        for (std::size_t i = 0; i < std::min(first.size(), again.size()); ++i)
            for (std::size_t car = 0; car < 4; ++car)
                for (std::size_t k = 0; k < 5; ++k)
                    worst = std::max(worst, std::abs(again[i].cars[car][k] - first[i].cars[car][k]));
        const auto travelled = [](const Frame& from, const Frame& to) {
            return std::hypot(to.cars[0][0] - from.cars[0][0], to.cars[0][2] - from.cars[0][2]);
        };
        for (const Frame& f : again) waited = std::max(waited, travelled(again.front(), f));
        EXPECT_LT(worst, 1e-3f) << "every car's place and heading as in the first countdown";
        EXPECT_LT(waited, 0.01f) << "the player's car waits for the lights";
        EXPECT_EQ(frames.back().state, 0);
        EXPECT_GT(travelled(again.back(), frames.back()), 20.0f) << "and drives off after them";
    }
}

// "Restart" with the jam truck out (race-restart-truck.events on the city loop, some 30 s into
// the race): the restart puts the race's own moving objects back as the start had them. The
// truck goes and nothing hits a car until the new green light; every splat dropped before the
// restart is gone with it, so none is met after it; after the lights the depot releases its
// truck again.
TEST_F(RaceRun, ARestartWithTheJamTruckOutPutsTheTruckAndTheSplatsBack) {
    kvrtest::Env env = kvrtest::HeadlessEnv(m_dir, kScenarios + "race-restart-truck.events");
    env["SKARVEL_TRACE_RACE"] = m_dir / "trace.txt";
    env["SKARVEL_RACE_TRACK"] = "city loop.trk";
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, env), 0);
    std::vector<std::vector<std::string>> lines;
    for (const std::string& l : kvrtest::ReadLines(m_dir / "trace.txt"))
        lines.push_back(kvrtest::TraceFields(l));
    const auto restart = std::find_if(lines.begin(), lines.end(),
                                      [](const auto& f) { return !f.empty() && f[0] == "restart"; });
    ASSERT_NE(restart, lines.end()) << "no restart";
    const auto green = std::find_if(
        restart, lines.end(), [](const auto& f) { return f.size() > 2 && f[0] == "cars" && f[2] == "0"; });
    ASSERT_NE(green, lines.end()) << "no green light after the restart";
    const auto count = [](auto from, auto to, const char* what) {
        return std::count_if(from, to, [what](const auto& f) { return !f.empty() && f[0] == what; });
    };
    ASSERT_GT(count(lines.begin(), restart, "truck"), count(lines.begin(), restart, "truck-removed"))
        << "the truck is out when the race restarts";
    EXPECT_EQ(count(restart, green, "truck-removed"), 1);

    // Until the lights: no truck released, tipped over by a hit or dumping, and no splat made or
    // acting on a car.
    for (const char* what : {"truck", "truck-tip", "truck-dump", "splat", "splat-car"})
        EXPECT_EQ(count(restart, green, what), 0) << what << " between the restart and the lights";
    // The splats lying at a line of the trace: made and not yet ended (by its lifetime or a
    // restart), each by its asset and place.
    const auto lyingAt = [&](auto end) {
        std::vector<std::string> lying;
        const auto key = [](const std::vector<std::string>& f) {
            return f[1] + " " + f[2] + " " + f[3] + " " + f[4];
        };
        for (auto it = lines.begin(); it != end; ++it) {
            const auto& f = *it;
            if (f.size() < 6) continue;
            if (f[0] == "splat") lying.push_back(key(f));
            if (f[0] == "splat-expired" || f[0] == "splat-removed") {
                const auto found = std::find(lying.begin(), lying.end(), key(f));
                if (found != lying.end()) lying.erase(found);
            }
        }
        return lying;
    };
    // The truck's splat lies when the race restarts, and the restart takes every one away.
    EXPECT_FALSE(lyingAt(restart).empty()) << "no splat lies at the restart: nothing to take away";
    const std::vector<std::string> lying = lyingAt(green);
    EXPECT_TRUE(lying.empty()) << "a splat from before the restart still lies: " << lying.front();
    EXPECT_GT(count(green, lines.end(), "truck"), 0) << "the depot releases its truck after the new lights";
}

TEST_F(RaceRun, EscapePausesIntoTheInRaceMenuAndContinueResumes) {
    ASSERT_EQ(Run("race-paused.events", "race.txt"), 0);
    const std::vector<std::string> panels = Panels();
    const std::vector<std::string> tail(panels.end() - std::min<std::size_t>(panels.size(), 3), panels.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"slideout 3", "slideout 4", "slideout 3"}));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "race-resumed.png"));
}

TEST_F(RaceRun, AtTheHighEffectsLevelTheDriversTauntInTheMonitor) {
    struct Case {
        const char* effectsLevel;
        bool monitor;
    } cases[] = {{"0", false}, {"2", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effectsLevel);
        std::ofstream(m_dir / "settings.ini")
            << "[Software\\Zibo Media\\Zibo Skarvel]\nEffectsLevel=" << c.effectsLevel << "\n";
        ASSERT_EQ(Run("race-taunts.events", "race.txt"), 0);
        // The monitor's blue frame sits below the race display's strip, left of the clip.
        const auto frame = Pixel("race-taunt-grid.png", 5, 100);
        EXPECT_EQ(frame[2] > frame[0] + 60 && frame[2] > frame[1] + 40, c.monitor)
            << frame[0] << " " << frame[1] << " " << frame[2];
        // The first player's place stays in view on the strip, under the monitor or not: the
        // dark corner of the place icon at (70, 10).
        for (const char* shot : {"race-taunt-grid.png", "race-taunt-running.png"}) {
            const auto place = Pixel(shot, 72, 12);
            EXPECT_TRUE(place[0] < 45 && place[1] < 45 && place[2] < 55)
                << shot << ": " << place[0] << " " << place[1] << " " << place[2];
        }
    }
}

TEST_F(RaceRun, APadGivenToPlayerOneInTheOptionsDrivesTheCarRoundALap) {
    ASSERT_EQ(Run("drive-pad.events", "race.txt"), 0);
    const std::string settings = Read("settings.ini");
    EXPECT_NE(settings.find("Controller1=4"), std::string::npos) << "the first pad is player 1's\n"
                                                                 << settings;
    // Only the pad's held button moves the player's car: no key is pressed in the whole run.
    const std::string trace = Read("race.txt");
    EXPECT_NE(trace.find("\nlap\t0\t1\t"), std::string::npos) << trace;
}

}  // namespace
