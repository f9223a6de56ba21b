// The race display's strip of player panels over the test front end: one panel per player
// however often it is added, the empty panel in every slot without a player.
#include "race/RaceSlideOut.h"

#include <gtest/gtest.h>

#include <vector>

#include "../ui/PanelData.h"
#include "world/PickupType.h"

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

// The held pickup's icon by its type: icon i is the picture base + 14 + i, drawn at (110, 30) of
// the panel; types without an icon leave the panel's background there.
TEST_F(RaceDisplay, EachHeldPickupShowsItsOwnIcon) {
    for (int i = 0; i < 8; ++i) host.assets[39524 + i] = FlatTGA(24, 24, uint8_t(100 + 20 * i), 200, 10);
    struct Case {
        int type, icon;  // -1: none
    } cases[] = {
        {kPickupSpinner, 0},
        {kPickupOilDropper, 1},
        {kPickupGlueDropper, 2},
        {kPickupIceDropper, 3},
        {kPickupJammer, 4},
        {kPickupBoost, 5},
        {kPickupSpin, 6},
        {kPickupMudDropper, 7},
        {kPickupNone, -1},
        {kPickupNothing, -1},
        {kPickupSurprise, -1},
        {8, -1},
        {11, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CRaceSlideOut display(kLayout, nullptr, false);
        display.OpenOverlay();
        ASSERT_NE(display.GetOverlay(), nullptr);
        display.AddPlayerPanel(0, 4, -1);
        display.UpdatePlayerPanel(0, 1, 0, c.type);
        display.DrawPanels();
        EXPECT_EQ(PixelOf(display.GetOverlay()->GetSurface(), 110 + 12, 30 + 12),
                  c.icon >= 0 ? Rgb565(uint8_t(100 + 20 * c.icon), 200, 10) : Rgb565(30, 30, 160));
    }
}

}  // namespace
