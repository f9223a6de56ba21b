#include <gtest/gtest.h>

#include "screens/StartupPanels.h"

#include "ScreensFixture.h"

using namespace screentest;

namespace {

struct StartupPanels : ScreensTest {
    std::vector<std::string> trace;
    void SetUp() override {
        ScreensTest::SetUp();
        panels.SetTrace([this](const std::string& line) { trace.push_back(line); });
    }
};

}  // namespace

TEST_F(StartupPanels, LogoShowsThreeSecondsThenAsksForTheSecondVideo) {
    Enter(STATE_LOGO);
    // The update that ends the slide and the one after it count: 32 ms so far.
    Run(185, 16);  // 32 + 185 x 16 = 2992 ms
    EXPECT_EQ(states->GetState(), STATE_LOGO);
    Run(1, 16);  // 3008 ms
    EXPECT_EQ(states->GetState(), STATE_VIDEO);
    EXPECT_EQ(man.GetCurrentIndex(), 17);
    EXPECT_EQ(panels.Video().videoId, 5121);
    EXPECT_EQ(panels.Video().nextState, STATE_MAIN_SCREEN);
    EXPECT_TRUE(panels.Video().keyEnds && panels.Video().clickEnds);
    // The logo went at once.
    EXPECT_EQ(man.FindSlideOut(18)->GetState(), CSlideOut::kHidden);
}

TEST_F(StartupPanels, AVideoThatCannotPlayGoesOnToTheNextState) {
    // The intro cannot be ended by key or click: without a video to play it must still end.
    panels.SetNextVideo(5128, STATE_LOGO, false, false, 0, -1);
    Enter(STATE_VIDEO);
    Run(2);
    EXPECT_EQ(states->GetState(), STATE_LOGO);
    EXPECT_EQ(panels.Video().videoId, -1);
    EXPECT_EQ(trace, (std::vector<std::string>{"video 5128 cannot play", "video ends"}));
    EXPECT_FALSE(dynamic_cast<CVideoSlideout*>(man.FindSlideOut(17))->IsPlaying());
}

TEST_F(StartupPanels, NextVideoKeepsTheDelayInTwentyFifths) {
    panels.SetNextVideo(5100, STATE_RACE_END_OPTIONS, true, false, 3000, 49100);
    EXPECT_EQ(panels.Video().delay, 120);
    EXPECT_EQ(panels.Video().speechId, 49100);
}

TEST_F(StartupPanels, VideoIsFittedIntoThePanelAndCentred) {
    const struct {
        int vw, vh, ow, oh;
        int want[4];
    } cases[] = {
        {640, 480, 640, 480, {0, 0, 640, 480}},   {320, 240, 800, 600, {0, 0, 800, 600}},
        {640, 360, 640, 480, {0, 60, 640, 420}},   // wide: bands above and below
        {240, 320, 640, 480, {140, 0, 500, 480}},  // tall: bands left and right
        {0, 0, 640, 480, {0, 0, 640, 480}},        // no size: the whole panel, no division by zero
    };
    for (const auto& c : cases) {
        int got[4];
        CVideoSlideout::FitVideo(c.vw, c.vh, c.ow, c.oh, got);
        EXPECT_EQ(std::vector<int>(got, got + 4), std::vector<int>(c.want, c.want + 4))
            << c.vw << "x" << c.vh;
    }
}
