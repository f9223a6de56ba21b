#include <gtest/gtest.h>

#include "../platform/TempDir.h"
#include "app/AppSettings.h"
#include "ui/HelpManager.h"
#include "ui/HelpPanel.h"
#include "ui/SlideOutMan.h"

#include "PanelData.h"

using namespace uitest;

namespace {

struct Help : UiTest {
    TempDir dir;
    CAppSettings settings{dir / "settings.ini"};
    CHelpManager help{&settings};
    void SetUp() override {
        UiTest::SetUp();
        help.StartManager();
    }
    void TearDown() override {
        help.StopManager();
        UiTest::TearDown();
    }
    int Count(int id) const { return int(std::count(host.speech.begin(), host.speech.end(), id)); }
};

// The slide-out manager with the main menu (7, help) and the play menu (8, help) of mode 0, and
// the help button's pictures.
struct HelpPanel : Help {
    CSlideOutMan man;
    void SetUp() override {
        Help::SetUp();
        for (int i : {7, 8, 3})
            DefinePanel(host, man.GetDataId(i), 640, 480, -640, {{CControl::kPush, 300, 200, 40, 20}});
        host.assets[34003] = FlatTGA(20, 20, 0, 0, 200);
        host.assets[34004] = FlatTGA(20, 20, 200, 0, 0);
        host.assets[34005] = FlatTGA(20, 20, 0, 200, 0);
        man.StartManager();
    }
    void TearDown() override {
        man.StopManager();
        Help::TearDown();
    }
    CHelpPanel* Panel() { return man.GetHelpPanel(); }
    void Show(int index) {
        man.SetSlideOut(index);
        for (int i = 0; i < 21; ++i) man.Update(16);
    }
};

}  // namespace

TEST_F(Help, HoverLineIsSpokenAfterTheRestAndNotAgainAtOnce) {
    help.SetHoverItem(5000);
    for (int i = 0; i < 13; ++i) help.Update(100);  // exactly 1300 ms
    EXPECT_EQ(Count(5000), 0);
    help.Update(1);
    EXPECT_EQ(Count(5000), 1);
    EXPECT_EQ(help.GetHoverItem(), -1);
    // Announced again at once: the same line stays quiet.
    help.SetHoverItem(5000);
    EXPECT_EQ(help.GetHoverItem(), -1);
    // A whole check window of 41 calls without any announcement forgets it (the window the
    // announcement fell into does not count).
    for (int i = 0; i < 82; ++i) help.Update(1);
    EXPECT_EQ(help.GetLastHoverLine(), -1);
    help.SetHoverItem(5000);
    EXPECT_EQ(help.GetHoverItem(), 5000);
    // Leaving the control before the rest is over: nothing.
    help.ClearHoverItem(5000);
    for (int i = 0; i < 20; ++i) help.Update(100);
    EXPECT_EQ(Count(5000), 1);
}

TEST_F(Help, SpeechPriorityAndSwitchingHelp) {
    EXPECT_TRUE(help.Speak(6000, 1));
    host.speaking = true;
    EXPECT_FALSE(help.Speak(6001, 1));  // equal priority loses
    EXPECT_TRUE(help.Speak(6002, 0));   // smaller wins
    EXPECT_FALSE(help.Speak(0, -5));    // no such asset
    host.speaking = false;
    host.speech.clear();

    help.SetHelp(false, true);
    EXPECT_EQ(host.speech, std::vector<int>{CHelpManager::kLineHelpOff});
    EXPECT_EQ(help.GetClipMode(), CHelpManager::kClipOff);
    EXPECT_FALSE(help.Speak(6003, 0));
    help.SetHoverItem(6004);
    EXPECT_EQ(help.GetHoverItem(), -1);
    help.SetHelp(true, true);
    EXPECT_EQ(host.speech.back(), CHelpManager::kLineHelpOn);
    EXPECT_EQ(help.GetClipMode(), CHelpManager::kClipTalking);
}

TEST_F(Help, HelpSettingSurvivesTheRestart) {
    const struct {
        const char* stored;  // nullptr: missing
        bool on;
    } cases[] = {{nullptr, false}, {"0", false}, {"1", true}};
    for (const auto& c : cases) {
        if (c.stored) settings.SetValue(kSettingHelpOnBeforeRestart, c.stored);
        help.StartManager();
        help.RestoreHelpState();
        EXPECT_EQ(help.IsHelpOn(), c.on) << (c.stored ? c.stored : "missing");
    }
    help.StartManager();
    help.SetHelp(false, false);
    help.SaveHelpState();
    int stored = -1;
    EXPECT_TRUE(settings.GetInt(kSettingHelpOnBeforeRestart, stored));
    EXPECT_EQ(stored, 0);
}

TEST_F(Help, ClipRowsFollowTheirWeights) {
    const struct {
        int group, draw, row;
    } cases[] = {
        {1, 0, 0}, {1, 39, 0}, {1, 40, 1}, {1, 79, 4}, {1, 80, 5}, {1, 84, 5},  {1, 85, -1},
        {2, 0, 7}, {2, 10, 9}, {2, 99, 9}, {0, 0, 10}, {0, 9, 10}, {0, 10, 11}, {0, 114, 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CHelpPanel::RowForDraw(c.group, c.draw), c.row) << c.group << " " << c.draw;
}

TEST_F(HelpPanel, FollowsTheHelpScreensAndItsButtonSwitchesHelp) {
    Show(7);
    ASSERT_TRUE(Panel()->IsAttached());
    EXPECT_EQ(Panel()->GetSlideOut(), man.FindSlideOut(7));
    EXPECT_NE(std::find(host.overlays.begin(), host.overlays.end(), Panel()->GetOverlay()),
              host.overlays.end());
    // The race display carries no help: the panel goes with the menu.
    Show(3);
    EXPECT_FALSE(Panel()->IsAttached());
    Show(8);
    ASSERT_TRUE(Panel()->IsAttached());
    // The button sits at (4, 86) in the panel at (0, 350): a click there switches help off.
    host.clickPending = true;
    host.clickX = 10;
    host.clickY = 350 + 86 + 5;
    man.Update(16);
    EXPECT_FALSE(help.IsHelpOn());
    EXPECT_EQ(Panel()->GetButton()->GetState(), CHelpButton::kPressed);
    EXPECT_EQ(host.speech.back(), CHelpManager::kLineHelpOff);
    // The press ends after 500 ms of help updates.
    for (int i = 0; i < 10; ++i) help.Update(50);
    EXPECT_EQ(Panel()->GetButton()->GetState(), CHelpButton::kNormal);
}

TEST_F(HelpPanel, IdlePlayerIsNudgedOnceAndHelpGoesOffAgain) {
    Show(7);
    help.SetHelp(false, false);
    for (int i = 0; i < 1800; ++i) help.Update(100);  // 180000 ms: not yet
    EXPECT_FALSE(help.IsHelpOn());
    help.Update(100);
    EXPECT_TRUE(help.IsHelpOn());
    EXPECT_EQ(host.speech.back(), CHelpManager::kLineNudge);
    EXPECT_EQ(Count(CHelpManager::kLineHelpOn), 0);
    // While the nudge is spoken help stays on; when it ends help goes off without a word.
    host.speaking = true;
    help.Update(16);
    EXPECT_TRUE(help.IsHelpOn());
    host.speaking = false;
    help.Update(16);
    EXPECT_FALSE(help.IsHelpOn());
    EXPECT_EQ(Count(CHelpManager::kLineHelpOff), 0);
    // Only once a run.
    for (int i = 0; i < 2000; ++i) help.Update(100);
    EXPECT_FALSE(help.IsHelpOn());
}
