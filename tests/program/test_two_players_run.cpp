// The real program with two players from tests/scenarios/two-players.events: a game pad given to
// player 2 in the options, the multiplayer set-up, the track file screen's choice, driver
// information and the workshop once per player, the pods, and a race in which both human cars
// (the keyboard's and the pad's) lap.
#include "../support/ContentCopy.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kvrtest::ReadLines;

TEST(TwoPlayersRun, BothPlayersSetUpTheirCarsAndBothHumanCarsLap) {
    TempDir dir;
    ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    kvrtest::Env env = kvrtest::HeadlessEnv(dir, kvrtest::kScenarios + "two-players.events");
    env["SKARVEL_TRACE_MANAGERS"] = dir / "managers.txt";
    env["SKARVEL_TRACE_RACE"] = dir / "race.txt";
    ASSERT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, env), 0);
    EXPECT_EQ(ReadLines(dir / "settings.ini", "Controller2="), std::vector<std::string>{"Controller2=4"});
    // Multiplayer set-up, track file screen, then driver information and workshop per player.
    const std::vector<std::string> panels = ReadLines(dir / "managers.txt", "slideout ");
    const std::vector<std::string> setUp = {"slideout 12", "slideout 11", "slideout 10", "slideout 6",
                                            "slideout 10", "slideout 6",  "slideout 9",  "slideout 3"};
    ASSERT_GE(panels.size(), setUp.size());
    EXPECT_EQ(std::vector<std::string>(panels.end() - long(setUp.size()), panels.end()), setUp);
    // The first small track listed, with the players' two cars and two rivals.
    const std::vector<std::string> starts = ReadLines(dir / "race.txt", "start\t");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].rfind("start\tcity ring.trk\t3\t", 0), 0u) << starts[0];
    EXPECT_EQ(starts[0].substr(starts[0].size() - 2), "\t4");
    for (const char* car : {"0", "1"})
        EXPECT_GE(ReadLines(dir / "race.txt", std::string("lap\t") + car + "\t").size(), 2u)
            << "human car " << car;
}
