// A race holds on any display and replays from its recorded input: the real program runs the
// race, two-player and computer-race scenarios headless and under a virtual X display (Xvfb) at
// once and must write the same race trace; and a race recorded from the scripted devices plays
// back, with the script's driving lines left out, to the same trace.
#include "../support/ContentCopy.h"
#include "../support/VirtualDisplay.h"
#include "ScenarioRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fstream>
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

// The test's name: the script's name, letters and digits.
std::string ScenarioName(const ::testing::TestParamInfo<Scenario>& info) {
    std::string name;
    for (const char* c = info.param.events; *c && *c != '.'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

class AnyDisplay : public ::testing::TestWithParam<Scenario> {};

TEST_P(AnyDisplay, TheRaceIsTheSameHeadlessAndUnderAVirtualDisplay) {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh installs it): no display to compare";
    const Scenario s = GetParam();
    ScenarioRun headless, shown;
    ASSERT_TRUE(headless.ready && shown.ready) << "no content set: the build makes it in build*/content";
    VirtualDisplay display(xvfb);
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";

    kvrtest::Env onDisplay = shown.Env(s, kScenarios + s.events);
    onDisplay["SDL_VIDEODRIVER"] = "x11";
    onDisplay["DISPLAY"] = display.Name();
    onDisplay["SKARVEL_HEADLESS"] = "0";
    // The X libraries keep allocations they never free.
    onDisplay["ASAN_OPTIONS"] = "detect_leaks=0";
    // Both at once: the display's run is slower, which must not matter either.
    const pid_t first =
        kvrtest::SpawnKvr(headless.dir.Path(), {"/NOINTROVIDEO"}, headless.Env(s, kScenarios + s.events));
    const pid_t second = kvrtest::SpawnKvr(shown.dir.Path(), {"/NOINTROVIDEO"}, onDisplay);
    ASSERT_EQ(kvrtest::WaitForExit(first, 280), 0);
    ASSERT_EQ(kvrtest::WaitForExit(second, 280), 0);

    const std::string trace = headless.Trace();
    ExpectARace(trace);
    EXPECT_TRUE(shown.Trace() == trace) << FirstDifference(trace, shown.Trace());
}

// One computer race: the other themes' scripts differ only in the track, and each pair of runs
// costs the two-core test machine a minute (they were compared when the display's draws were
// mended, and run the same way with --gtest_also_run_disabled_tests).
INSTANTIATE_TEST_SUITE_P(Scenarios, AnyDisplay,
                         ::testing::Values(Scenario{"race.events", "city ring.trk"},
                                           Scenario{"two-players.events", nullptr},
                                           Scenario{"computer-race-city.events", "city ring.trk"}),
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
    ASSERT_EQ(kvrtest::RunKvr(run.dir.Path(), {"/NOINTROVIDEO"}, run.Env(s, kScenarios + s.events)), 0);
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
