// The real program on the path where a player once saw a black rectangle left over the top-left
// of the screen: restarted into 800 x 600 from the options, the second campaign race lost, the
// rival's video, the world map and the play menu (whose "Single race" it hid). Headless, from the
// scenarios restart-to-800.events and campaign-loss-800.events.
#include "../support/ContentCopy.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kvrtest::kScenarios;

// The share of near-black pixels in the screen's top-left 440 x 240 (the rectangle was about
// 430 x 235), sampled every 10 pixels; -1 when the picture is missing or not 800 x 600.
double BlackShareTopLeft(const std::string& shot) {
    pf::Image image;
    if (!golden::ReadPng(shot, image) || image.width != 800 || image.height != 600) return -1.0;
    int black = 0, samples = 0;
    for (int y = 0; y < 240; y += 10) {
        for (int x = 0; x < 440; x += 10) {
            const std::size_t i = (std::size_t(y) * image.width + x) * 3;
            black += std::max({image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]}) < 16;
            ++samples;
        }
    }
    return double(black) / samples;
}

}  // namespace

TEST(RestartedCampaignRun, ALostRaceAt800LeavesNoBlackRectangleOverTheVideoTheMapOrThePlayMenu) {
    TempDir dir;
    ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    std::ofstream(dir / "settings.ini") << "[Software\\Zibo Media\\Zibo Skarvel]\nCampaign_Progress=1\n";
    kvrtest::Env env = kvrtest::HeadlessEnv(dir, kScenarios + "restart-to-800.events");
    env["SKARVEL_EVENTS_RESTART"] = kScenarios + "campaign-loss-800.events";
    env["SKARVEL_TRACE_MANAGERS"] = dir / "trace.txt";
    // A whole race under the sanitizers on a shared machine.
    ASSERT_EQ(kvrtest::WaitForExit(kvrtest::SpawnKvr(dir.Path(), {"/NOINTROVIDEO"}, env), 600), 0);

    const auto trace = kvrtest::ReadLines(dir / "trace.txt");
    const auto restarted = std::find_if(trace.begin(), trace.end(), [](const std::string& l) {
        return l.find("command line") != std::string::npos && l.find("RESTART") != std::string::npos;
    });
    ASSERT_NE(restarted, trace.end()) << "the game did not restart itself";
    std::vector<std::string> panels;
    for (auto l = restarted; l != trace.end(); ++l)
        if (l->rfind("slideout ", 0) == 0) panels.push_back(*l);
    ASSERT_GE(panels.size(), 5u);
    // The lost race, the rival's lap of honour and video, the map, the play menu.
    EXPECT_EQ(
        std::vector<std::string>(panels.end() - 5, panels.end()),
        (std::vector<std::string>{"slideout 3", "slideout 14", "slideout 17", "slideout 13", "slideout 8"}));

    for (const char* shot : {"loss-800-video.png", "loss-800-map.png", "loss-800-play.png"}) {
        SCOPED_TRACE(shot);
        const double share = BlackShareTopLeft(dir / shot);
        ASSERT_GE(share, 0.0) << "no 800 x 600 screenshot";
        EXPECT_LT(share, 0.25) << "a black rectangle covers the top-left";
    }
}
