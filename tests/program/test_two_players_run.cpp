// The real program with two players from tests/scenarios/two-players.events: a game pad given to
// player 2 in the options, the multiplayer set-up, the track file screen's choice, driver
// information and the workshop once per player, the pods, and a race in which both human cars
// (the keyboard's and the pad's) lap.
#include "../platform/TempDir.h"
#include "ContentCopy.h"
#include "KvrProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kScenarios = std::string(SKARVEL_TEST_DATA) + "/../../scenarios/";

std::vector<std::string> Lines(const std::string& path, const std::string& head) {
    std::vector<std::string> out;
    std::ifstream f(path);
    for (std::string l; std::getline(f, l);)
        if (l.rfind(head, 0) == 0) out.push_back(l);
    return out;
}

}  // namespace

TEST(TwoPlayersRun, BothPlayersSetUpTheirCarsAndBothHumanCarsLap) {
    TempDir dir;
    if (!CopyContentSet(dir.Path())) GTEST_SKIP() << "no content set built";
    ASSERT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"},
                              {{"SDL_VIDEODRIVER", "dummy"},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"XDG_RUNTIME_DIR", dir.Path()},
                               {"SKARVEL_SETTINGS", dir / "settings.ini"},
                               {"SKARVEL_TRACE_MANAGERS", dir / "managers.txt"},
                               {"SKARVEL_TRACE_RACE", dir / "race.txt"},
                               {"SKARVEL_EVENTS", kScenarios + "two-players.events"},
                               {"SKARVEL_FRAME_MS", "33"}}),
              0);
    EXPECT_EQ(Lines(dir / "settings.ini", "Controller2="), std::vector<std::string>{"Controller2=4"});
    // Multiplayer set-up, track file screen, then driver information and workshop per player.
    const std::vector<std::string> panels = Lines(dir / "managers.txt", "slideout ");
    const std::vector<std::string> setUp = {"slideout 12", "slideout 11", "slideout 10", "slideout 6",
                                            "slideout 10", "slideout 6",  "slideout 9",  "slideout 3"};
    ASSERT_GE(panels.size(), setUp.size());
    EXPECT_EQ(std::vector<std::string>(panels.end() - long(setUp.size()), panels.end()), setUp);
    // The first small track listed, with the players' two cars and two rivals.
    const std::vector<std::string> starts = Lines(dir / "race.txt", "start\t");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].rfind("start\tcity ring.trk\t3\t", 0), 0u) << starts[0];
    EXPECT_EQ(starts[0].substr(starts[0].size() - 2), "\t4");
    for (const char* car : {"0", "1"})
        EXPECT_GE(Lines(dir / "race.txt", std::string("lap\t") + car + "\t").size(), 2u)
            << "human car " << car;
}
