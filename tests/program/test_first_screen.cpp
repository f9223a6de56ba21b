// The real program's first picture, headless with scripted input: the first screen's background,
// the current theme's scene, the title overlay and the pointer, compared with a golden image
// (tests/program/data/first_screen.png) with a small tolerance, and checked where the engine
// manager places the overlay and the pointer. SKARVEL_UPDATE_GOLDEN=1 rewrites the golden image.
#include "../platform/TempDir.h"
#include "../support/Golden.h"
#include "KvrProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

const uint8_t* At(const pf::Image& image, int x, int y) {
    return &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
}

int RunProgram(const std::string& dir, const kvrtest::Env& env, const std::vector<std::string>& args) {
    return kvrtest::RunKvr(dir, args, env);
}

}  // namespace

TEST(FirstScreen, HeadlessPictureMatchesTheGoldenImage) {
    const std::string content = std::string(SKARVEL_BUILD_DIR) + "/content";
    ASSERT_TRUE(std::filesystem::exists(content + "/ZANK.rtb")) << "no content set: the build makes it in build*/content";
    TempDir dir;
    std::filesystem::copy(content, dir.Path() + "/game", std::filesystem::copy_options::recursive);
    const std::string shot = dir / "shot.png";
    // The mouse at (320, 300); a few updates so that the scene drawn in one is shown under the
    // next one's overlays.
    const std::string events =
        dir.Write("events.txt", "0 move 320 300\n6 screenshot " + shot + "\n7 close\n");
    const int rc = RunProgram(dir / "game",
                              {{"SDL_VIDEODRIVER", "dummy"},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"XDG_RUNTIME_DIR", dir.Path()},
                               {"SKARVEL_SETTINGS", dir / "settings.ini"},
                               {"SKARVEL_EVENTS", events},
                               {"SKARVEL_FRAME_MS", "33"}},
                              {"/NOINTROVIDEO"});
    ASSERT_EQ(rc, 0);
    pf::Image got;
    ASSERT_TRUE(golden::ReadPng(shot, got));
    ASSERT_EQ(got.width, 640);
    ASSERT_EQ(got.height, 480);

    // Placement: the pointer's tip (its black outline) at the mouse position, the arrow's yellow
    // body below it; the title panel centred at the top.
    const uint8_t* tip = At(got, 320, 300);
    EXPECT_LT(tip[0] + tip[1] + tip[2], 60);
    const uint8_t* body = At(got, 320, 310);
    EXPECT_GT(body[0], 200);
    EXPECT_GT(body[1], 150);
    EXPECT_LT(body[2], 140);
    const uint8_t* panel = At(got, 320, 40);
    EXPECT_GT(panel[0], 200);  // orange face or white text
    EXPECT_GT(panel[1], 100);
    const uint8_t* outside = At(got, 185, 40);  // left of the panel: not orange
    EXPECT_FALSE(outside[0] > 200 && outside[1] > 100 && outside[2] < 100);

    // The tree inside the road ring stands out darker than the grass round it, not a pale
    // shape the grass seems to show through.
    const uint8_t* crown = At(got, 335, 225);
    const uint8_t* grass = At(got, 400, 250);
    EXPECT_LT(crown[0] + crown[1] + crown[2], grass[0] + grass[1] + grass[2]);

    golden::ExpectMatches(got, std::string(SKARVEL_TEST_DATA) + "/first_screen.png",
                          {.channel = 12, .neighbours = false, .maxOff = 640 * 480 / 200},
                          "first_screen.png");
}
