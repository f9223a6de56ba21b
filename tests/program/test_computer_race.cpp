// The real program with three computer cars racing the city ring headless while the player's
// car stands on the grid: every computer car crosses the line four times and finishes.
#include "../platform/TempDir.h"
#include "ContentCopy.h"
#include "KvrProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

const std::string kScenarios = std::string(SKARVEL_TEST_DATA) + "/../../scenarios/";

TEST(ComputerRace, ThreeComputerCarsFinishTheCityRing) {
    TempDir dir;
    if (!CopyContentSet(dir.Path())) GTEST_SKIP() << "no content set built";
    ASSERT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"},
                              {{"SDL_VIDEODRIVER", "dummy"},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"XDG_RUNTIME_DIR", dir.Path()},
                               {"SKARVEL_SETTINGS", dir / "settings.ini"},
                               {"SKARVEL_TRACE_RACE", dir / "trace.txt"},
                               {"SKARVEL_RACE_TRACK", "city ring.trk"},
                               {"SKARVEL_EVENTS", kScenarios + "computer-race-city.events"},
                               {"SKARVEL_FRAME_MS", "33"}}),
              0);
    std::ifstream f(dir / "trace.txt");
    const std::string trace((std::istreambuf_iterator<char>(f)), {});
    std::map<std::string, int> laps, finishes;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind, slot;
        fields >> kind >> slot;
        if (kind == "lap") ++laps[slot];
        if (kind == "finish") ++finishes[slot];
    }
    for (const char* slot : {"1", "2", "3"}) {
        EXPECT_EQ(laps[slot], 4) << "car " << slot << "\n" << trace;
        EXPECT_EQ(finishes[slot], 1) << "car " << slot;
    }
    EXPECT_EQ(laps["0"], 0) << "the player's car stood";
}

}  // namespace
