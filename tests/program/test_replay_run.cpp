// A race holds on any display and replays from its recorded input: the real program runs the
// race, two-player and computer-race scenarios headless and under a virtual X display (Xvfb) at
// once and must write the same race trace (twice headless where Xvfb is missing: the same inputs
// still give the same race), each scenario's own checks holding on it; and a race recorded from
// the scripted devices plays back, with the script's driving lines left out, to the same trace.
#include "../support/ContentCopy.h"
#include "../support/VirtualDisplay.h"
#include "ScenarioRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kvrtest::kScenarios;

// An executable of that name on PATH, or "".
std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

struct Scenario {
    const char* events;
    const char* track;  // SKARVEL_RACE_TRACK, or null for the one the menus choose
    // What the scenario's trace must show besides a race, or null.
    void (*expect)(const std::string& trace) = nullptr;
};

std::ostream& operator<<(std::ostream& out, const Scenario& s) { return out << s.events; }

// A run of a scenario in a content folder of its own, with the race trace in "trace.txt".
struct ScenarioRun {
    TempDir dir;
    bool ready = CopyContentSet(dir.Path());
    kvrtest::Env Env(const Scenario& s, const std::string& events) const {
        kvrtest::Env env = kvrtest::HeadlessEnv(dir, events);
        env["SKARVEL_TRACE_RACE"] = dir / "trace.txt";
        if (s.track) env["SKARVEL_RACE_TRACK"] = s.track;
        return env;
    }
    std::string Trace() const { return kvrtest::ReadText(dir / "trace.txt"); }
};

// Where two traces part, for the failure's message.
std::string FirstDifference(const std::string& first, const std::string& second) {
    std::istringstream a(first), b(second);
    int line = 1;
    for (std::string x, y; std::getline(a, x) && std::getline(b, y); ++line)
        if (x != y) return "they part at line " + std::to_string(line) + ":\n" + x + "\n" + y;
    return "one ends at line " + std::to_string(line);
}

// Whole races: the start line, every car on every frame.
void ExpectARace(const std::string& trace) {
    EXPECT_EQ(trace.rfind("start\t", 0), 0u) << trace.substr(0, 500);
    EXPECT_NE(trace.find("\ncars\t"), std::string::npos);
}

// The trace follows every car frame by frame, through the grid, the contacts and the finish: a
// whole race's frames, and the cars moved.
void ExpectCarsFollowedThroughTheRace(const std::string& trace) {
    std::vector<std::string> places;  // after the time and the race state
    std::istringstream lines(trace);
    for (std::string l; std::getline(lines, l);)
        if (const std::vector<std::string> f = kvrtest::TraceFields(l); f.size() > 2 && f[0] == "cars")
            places.push_back(l.substr(f[0].size() + f[1].size() + f[2].size() + 2));
    ASSERT_GT(places.size(), 1000u) << trace.substr(0, 2000);
    EXPECT_NE(places.front(), places.back()) << "the cars moved";
}

// The demo race of computer cars on the city ring: its grid is a random campaign race's, all
// computer-driven, and every car on it races round (a car nobody drove would stand on the grid).
// The demo ends a few seconds after the winner's finish, so the others may still be on their last
// lap; every car that finished crossed the line four times.
void ExpectEveryComputerCarRaces(const std::string& trace) {
    std::map<std::string, int> laps, finishes;
    int cars = 0;
    for (const std::vector<std::string>& f : kvrtest::RaceLines(trace)) {
        if (f.size() < 2) continue;
        if (f[0] == "lap") ++laps[f[1]];
        if (f[0] == "finish") ++finishes[f[1]];
        if (f[0] == "start" && f.size() == 5) cars = std::stoi(f[4]);  // ... <cars>
    }
    ASSERT_GE(cars, 2) << trace;
    int finished = 0;
    for (int car = 0; car < cars; ++car) {
        const std::string slot = std::to_string(car);
        EXPECT_GE(laps[slot], 3) << "car " << slot << " stood\n" << trace;
        if (finishes[slot] == 0) continue;
        ++finished;
        EXPECT_EQ(finishes[slot], 1) << "car " << slot;
        EXPECT_EQ(laps[slot], 4) << "car " << slot << "\n" << trace;
    }
    EXPECT_GE(finished, 1) << trace;
}

// The test's name: the script's name, letters and digits.
std::string ScenarioName(const ::testing::TestParamInfo<Scenario>& info) {
    std::string name;
    for (const char* c = info.param.events; *c && *c != '.'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

class AnyDisplay : public ::testing::TestWithParam<Scenario> {};

TEST_P(AnyDisplay, TheRaceIsTheSameHeadlessAndUnderAVirtualDisplay) {
    const Scenario s = GetParam();
    ScenarioRun headless, shown;
    ASSERT_TRUE(headless.ready && shown.ready) << "no content set: the build makes it in build*/content";
    kvrtest::Env onDisplay = shown.Env(s, kScenarios + s.events);
    std::unique_ptr<VirtualDisplay> display;
    if (const std::string xvfb = FindOnPath("Xvfb"); !xvfb.empty()) {
        display = std::make_unique<VirtualDisplay>(xvfb);
        ASSERT_FALSE(display->Name().empty()) << "Xvfb did not start";
        onDisplay["SDL_VIDEODRIVER"] = "x11";
        onDisplay["DISPLAY"] = display->Name();
        onDisplay["SKARVEL_HEADLESS"] = "0";
        // The X libraries keep allocations they never free.
        onDisplay["ASAN_OPTIONS"] = "detect_leaks=0";
    } else {
        std::fprintf(stderr, "Xvfb is not installed (scripts/deps.sh installs it): both runs headless\n");
    }
    // Both at once: the display's run is slower, which must not matter either.
    const pid_t first =
        kvrtest::SpawnKvr(headless.dir.Path(), {"/NOINTROVIDEO"}, headless.Env(s, kScenarios + s.events));
    const pid_t second = kvrtest::SpawnKvr(shown.dir.Path(), {"/NOINTROVIDEO"}, onDisplay);
    const int firstStatus = kvrtest::WaitForExit(first, 280);
    ASSERT_EQ(kvrtest::WaitForExit(second, 280), 0);
    ASSERT_EQ(firstStatus, 0);

    const std::string trace = headless.Trace();
    ExpectARace(trace);
    EXPECT_TRUE(shown.Trace() == trace) << FirstDifference(trace, shown.Trace());
    if (s.expect) s.expect(trace);
}

// One computer race: the other themes' scripts differ only in the track, and each pair of runs
// costs the two-core test machine a minute (they were compared when the display's draws were
// mended, and run the same way with --gtest_also_run_disabled_tests).
INSTANTIATE_TEST_SUITE_P(
    Scenarios, AnyDisplay,
    ::testing::Values(Scenario{"race.events", "city ring.trk", ExpectCarsFollowedThroughTheRace},
                      Scenario{"two-players.events", nullptr},
                      Scenario{"computer-race-city.events", "city ring.trk", ExpectEveryComputerCarRaces}),
    ScenarioName);
INSTANTIATE_TEST_SUITE_P(DISABLED_OtherThemes, AnyDisplay,
                         ::testing::Values(Scenario{"computer-race-jungle.events", "jungle ring.trk"},
                                           Scenario{"computer-race-ice.events", "ice ring.trk"},
                                           Scenario{"computer-race-desert.events", "desert ring.trk"}),
                         ScenarioName);

// The script less what the players do in the race: its key lines and joystick buttons after the
// race's panel is up (the menus before it still lead to the same race, with the same seed).
std::string WithoutDriving(const std::string& path) {
    std::ifstream in(path);
    std::string out;
    bool racing = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        const bool driving =
            w.size() >= 3 && (w[1] == "key" || (w[1] == "joy" && w.size() >= 4 && w[3] == "button"));
        if (!(racing && driving)) out += line + "\n";
        if (w.size() == 4 && w[1] == "wait" && w[3] == "3") racing = true;
    }
    return out;
}

class RecordedInput : public ::testing::TestWithParam<Scenario> {};

TEST_P(RecordedInput, ARecordedRacePlaysBackToTheSameTrace) {
    const Scenario s = GetParam();
    ScenarioRun run;
    ASSERT_TRUE(run.ready) << "no content set: the build makes it in build*/content";
    kvrtest::Env record = run.Env(s, kScenarios + s.events);
    record["SKARVEL_INPUT_RECORD"] = "1";
    ASSERT_EQ(kvrtest::RunKvr(run.dir.Path(), {"/NOINTROVIDEO"}, record), 0);
    const std::string recorded = run.Trace();
    ExpectARace(recorded);
    EXPECT_GT(kvrtest::ReadText(run.dir / "IO1.log").size(), 16u * 100);
    ASSERT_EQ(std::remove((run.dir / "trace.txt").c_str()), 0);

    const std::string menus = WithoutDriving(kScenarios + s.events);
    ASSERT_EQ(menus.find("key Up"), std::string::npos) << "no throttle but the recorded one";
    std::ofstream(run.dir / "menus.events") << menus;
    kvrtest::Env env = run.Env(s, run.dir / "menus.events");
    env["SKARVEL_INPUT_PLAYBACK"] = "1";
    ASSERT_EQ(kvrtest::RunKvr(run.dir.Path(), {"/NOINTROVIDEO"}, env), 0);
    EXPECT_TRUE(run.Trace() == recorded) << FirstDifference(recorded, run.Trace());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, RecordedInput,
                         ::testing::Values(Scenario{"race.events", "city ring.trk"},
                                           Scenario{"two-players.events", nullptr}),
                         ScenarioName);

}  // namespace
