// The real program's panels, headless: a script waits for the main menu to come to rest instead
// of counting frames, and a wait for a panel that never comes ends the run with status 1.
#include "../support/ContentCopy.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

kvrtest::Env BaseEnv(TempDir& dir, const std::string& events) {
    kvrtest::Env env = kvrtest::HeadlessEnv(dir, events);
    env["SKARVEL_EVENTS_RESTART"] = "";
    return env;
}

}  // namespace

TEST(PanelsRun, ScriptWaitsForTheMainMenu) {
    TempDir dir;
    ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    const std::string shot = dir / "menu.png";
    // The main menu slides in over 20 updates: the screenshot right after the wait shows it at
    // rest, where a fixed frame count would have to guess.
    const std::string events =
        dir.Write("events.txt", "0 wait panel 7\n0 screenshot " + shot + "\n1 close\n");
    ASSERT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, BaseEnv(dir, events)), 0);
    pf::Image got;
    ASSERT_TRUE(golden::ReadPng(shot, got));
    ASSERT_EQ(got.width, 640);
    // The main menu's card (its own orange-yellow) inside its left edge, where no label is.
    const uint8_t* card = &got.rgb[(size_t(200) * 640 + 158) * 3];
    EXPECT_GT(card[0], 200);
    EXPECT_GT(card[1], 150);
    EXPECT_LT(card[2], 120);
}

TEST(PanelsRun, WaitingForAPanelThatNeverComesFails) {
    TempDir dir;
    ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    // Panel 3 is the race display: no race starts here.
    const std::string events = dir.Write("events.txt", "0 wait panel 3\n1 close\n");
    const std::string err = dir / "err.txt";
    EXPECT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, BaseEnv(dir, events), {true, err}), 1);
    std::ifstream f(err);
    std::string all((std::istreambuf_iterator<char>(f)), {});
    EXPECT_NE(all.find("SKARVEL_EVENTS: line 1: panel 3 was not shown and still within 600 updates"),
              std::string::npos)
        << all;
}
