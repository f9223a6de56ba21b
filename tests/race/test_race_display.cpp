// The race display's strip of player panels over the test front end: one panel per player
// however often it is added, the empty panel in every slot without a player.
#include "race/RaceSlideOut.h"

#include <gtest/gtest.h>

#include <vector>

#include "../ui/PanelData.h"

namespace {

using uitest::FlatTGA;
using uitest::PixelOf;
using uitest::Rgb565;

constexpr int kLayout = 39500;

struct RaceDisplay : uitest::UiTest {
    void SetUp() override {
        UiTest::SetUp();
        uitest::DefinePanel(host, kLayout, 640, 480, 0, {});  // a grey picture
        host.assets[39510] = FlatTGA(160, 60, 30, 30, 160);   // a player's panel
        host.assets[39547] = FlatTGA(160, 60, 40, 40, 40);    // the empty panel
    }
};

TEST_F(RaceDisplay, EachPlayerHasOnePanelAndEverySlotWithoutOneIsEmpty) {
    struct Case {
        const char* name;
        std::vector<int> added;
        int count;
        std::vector<bool> player;  // per slot: the player's panel, else the empty one
    } cases[] = {
        {"one player", {0}, 1, {true, false, false, false}},
        {"one player added twice", {0, 0}, 1, {true, false, false, false}},
        {"four players, the last twice, and one outside the strip",
         {0, 1, 2, 3, 3, 4},
         4,
         {true, true, true, true}},
        {"a slot left out", {0, 2}, 2, {true, false, true, false}},
    };
    const uint16_t player = Rgb565(30, 30, 160), empty = Rgb565(40, 40, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRaceSlideOut display(kLayout, nullptr, false);
        display.OpenOverlay();
        ASSERT_NE(display.GetOverlay(), nullptr);
        for (int i : c.added) display.AddPlayerPanel(i, 4, -1);
        EXPECT_EQ(display.GetPanelCount(), c.count);
        display.DrawPanels();
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(PixelOf(display.GetOverlay()->GetSurface(), slot * 160 + 5, 50),
                      c.player[std::size_t(slot)] ? player : empty)
                << "slot " << slot;
    }
}

TEST_F(RaceDisplay, TheTauntMonitorSitsBelowTheStripInBothScreenModes) {
    host.assets[39610] = FlatTGA(200, 75, 30, 30, 160);
    host.assets[39647] = FlatTGA(200, 75, 40, 40, 40);
    uitest::DefinePanel(host, 39600, 800, 600, 0, {});
    struct Case {
        int resolution, layout, below;
    } cases[] = {{0, kLayout, 60}, {1, 39600, 75}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        host.resolution = c.resolution;
        CRaceSlideOut display(c.layout, nullptr, false);
        display.AddPlayerPanel(0, 4, -1);
        int x = -1, y = -1;
        display.GetTauntPosition(x, y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, c.below);
    }
}

}  // namespace
