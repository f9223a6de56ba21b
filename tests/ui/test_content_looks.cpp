// What the generated content set shows a player, read the way the game reads it: the play menu's
// buttons in reading order, the soak's clicks on the buttons they name, the lap of honour's panel
// clear over the race, a palette picture of its own for every item of the track editor that
// places something, centred in its slot, the editor's group tabs lettered whole, the world map
// alike at both screen modes and the driver's picture one card at 800 x 600, framed at 640 x 480.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/ContentCopy.h"
#include "../support/RunCommand.h"
#include "ContentHost.h"
#include "UiFixture.h"
#include "app/RaceSetup.h"
#include "assets/AssetMan.h"
#include "assets/PieceTables.h"
#include "platform/tga.h"
#include "ui/SlideOutMan.h"

using namespace uitest;

namespace {

// The content set's panels, both screen modes.
class ContentLooks : public ContentPanelTest {};

// The soak's events scripts (soak-events, next to the game) click the menus at fixed places, each
// click after a comment naming the control it means on the panel last waited for: every click
// must land on that control and no other, at 640 x 480 (where the soak runs). A menu whose
// buttons move then fails here instead of sending the soak somewhere it never comes back from.
TEST_F(ContentLooks, TheSoakClicksTheControlsItNames) {
    namespace fs = std::filesystem;
    const std::string events = folder.Path() + "/soak-events";
    ASSERT_TRUE(fs::create_directory(events));
    ASSERT_EQ(RunCommand("'" + std::string(SKARVEL_BUILD_DIR) + "/soak-events' '" + events + "'").status, 0);
    host.resolution = 0;
    CSlideOutMan man;
    man.StartManager();
    for (const char* file : {"start.events", "restart.events"}) {
        std::ifstream in(events + "/" + file);
        ASSERT_TRUE(in) << file;
        int panelIndex = -1, named = -1, clicks = 0, number = 0;
        for (std::string text; std::getline(in, text);) {
            ++number;
            SCOPED_TRACE(std::string(file) + " line " + std::to_string(number) + ": " + text);
            std::istringstream line(text);
            std::string first, event;
            line >> first;
            if (first == "#") {
                std::string word;
                if (line >> word && word == "control") line >> named;
                continue;
            }
            line >> event;
            if (event == "wait") {
                std::string what;
                line >> what >> panelIndex;
            } else if (event == "press") {
                int x = -1, y = -1;
                line >> x >> y;
                ++clicks;
                ASSERT_NE(named, -1) << "a click without the control it means";
                CSlideOut* panel = man.FindSlideOut(panelIndex);
                ASSERT_NE(panel, nullptr) << "a click before any panel was waited for";
                ASSERT_TRUE(panel->SlideIn(true));
                EXPECT_TRUE(panel->HitTest(x, y));
                std::vector<int> hit;
                for (auto& c : panel->GetControls())
                    if (c->HitTest(x - panel->GetX(), y - panel->GetY())) hit.push_back(c->GetIndex());
                EXPECT_EQ(hit, std::vector<int>{named}) << "panel " << panelIndex;
                panel->SlideOut(true);
                named = -1;
            }
        }
        EXPECT_GT(clicks, 0) << file;
    }
    man.StopManager();
}

// The band of reward rows is drawn with the rows; the panel's own picture is clear there, so
// that a quick race's lap of honour shows the race.
TEST_F(ContentLooks, TheLapOfHonourPanelIsClearWhereTheRewardsGo) {
    struct Mode {
        int resolution, x, y;  // a point inside the band of rows
    };
    for (const Mode& m : {Mode{0, 375, 419}, Mode{1, 460, 540}}) {
        SCOPED_TRACE(m.resolution);
        host.resolution = m.resolution;
        CSlideOutMan man;
        man.StartManager();
        CSlideOut* honour = man.FindSlideOut(14);
        ASSERT_NE(honour, nullptr);
        ASSERT_TRUE(honour->SlideIn(true));
        ASSERT_NE(honour->GetOverlay(), nullptr);
        EXPECT_TRUE(honour->GetOverlay()->IsTransparentAt(m.x, m.y));
        honour->SlideOut(true);
        man.StopManager();
    }
}

// The message box reads whole before its answers: both texts (control 0, then 3) above both
// buttons (1 and 2).
TEST_F(ContentLooks, TheMessageBoxShowsItsTextsAboveItsAnswers) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        host.resolution = mode;
        CSlideOutMan man;
        man.StartManager();
        CSlideOut* box = man.FindSlideOut(CSlideOutMan::kMessageBox);
        ASSERT_NE(box, nullptr);
        CControl *first = box->GetControl(0), *second = box->GetControl(3);
        ASSERT_TRUE(first && second);
        EXPECT_LT(first->GetActiveY(), second->GetActiveY());
        for (int button : {1, 2}) {
            ASSERT_NE(box->GetControl(button), nullptr);
            EXPECT_LE(second->GetActiveY() + second->GetHeight(), box->GetControl(button)->GetActiveY())
                << button;
        }
        man.StopManager();
    }
}

// The race-end panel's buttons stand right under its title, where the in-race menu's stand under
// its own: no empty band that nothing fills (its control 0 is none).
TEST_F(ContentLooks, TheRaceOverPanelHasNoEmptyBandUnderItsTitle) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        host.resolution = mode;
        CSlideOutMan man;
        man.StartManager();
        CSlideOut* end = man.FindSlideOut(5);
        CSlideOut* paused = man.FindSlideOut(4);
        ASSERT_TRUE(end && paused);
        EXPECT_EQ(end->GetControl(0), nullptr);
        for (int i = 1; i <= 3; ++i) ASSERT_NE(end->GetControl(i), nullptr) << i;
        EXPECT_EQ(end->GetControl(1)->GetActiveY(), paused->GetControl(0)->GetActiveY());
        man.StopManager();
    }
}

// Each palette item's picture (item + 200 at 640 x 480, + 100 at 800 x 600) shows what it places:
// items placing different meshes look different (the booster straight is the straight's mesh
// with a script), and an item whose piece the set lacks shows its group's one picture of
// nothing, unlike any piece's.
TEST_F(ContentLooks, EveryPaletteItemShowsWhatItPlaces) {
    constexpr int kStraight = 201, kBooster = 206;
    for (int offset : {200, 100})
        for (int theme = 0; theme < 4; ++theme) {
            SCOPED_TRACE("theme " + std::to_string(theme) + " offset " + std::to_string(offset));
            std::map<std::vector<uint8_t>, int> pieceOfPicture;
            std::vector<std::vector<uint8_t>> nothing(3);
            for (int group = 0; group < 3; ++group)
                for (int p = 0; p < CPieceTables::GetPaletteGroupSize(group); ++p) {
                    const int id = CPieceTables::GetPaletteGroupEntry(group, theme, p);
                    std::vector<uint8_t> picture, piece, mesh;
                    ASSERT_TRUE(assets.LoadAsset(id + offset, picture)) << id;
                    if (!assets.LoadAsset(id, piece) || !assets.LoadAsset(id - 200, mesh)) {
                        if (nothing[group].empty()) nothing[group] = picture;
                        EXPECT_EQ(picture, nothing[group]) << id << " places nothing";
                        continue;
                    }
                    const int look = id % 1000 == kBooster ? id - kBooster + kStraight : id;
                    const auto [at, fresh] = pieceOfPicture.emplace(picture, look);
                    EXPECT_TRUE(fresh || at->second == look) << id << " looks like " << at->second;
                }
            for (const auto& n : nothing) EXPECT_EQ(pieceOfPicture.count(n), 0u);
            EXPECT_FALSE(pieceOfPicture.empty());
        }
}

// The palette's group tabs are narrow: a label wider than its tab was cut off at both ends
// ("bject" for Objects). Each tab's lettering keeps clear of the face's margins on both sides:
// no dark text in the columns just inside the rim, along the rows the text runs through.
TEST_F(ContentLooks, TheEditorTabsAreLetteredWhole) {
    struct Tab {
        const char* label;
        int ids[4];  // 640 x 480 normal and selected, 800 x 600 normal and selected
    } tabs[] = {{"Road", {38403, 38419, 38202, 38218}},
                {"Fun", {38417, 38433, 38216, 38232}},
                {"Objects", {38409, 38425, 38208, 38224}}};
    for (const Tab& tab : tabs)
        for (int id : tab.ids) {
            SCOPED_TRACE(std::string(tab.label) + " " + std::to_string(id));
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(assets.LoadAsset(id, bytes));
            pf::TgaImage image;
            ASSERT_EQ(pf::DecodeTga(bytes.data(), bytes.size(), image), pf::TgaResult::Ok);
            ASSERT_EQ(image.bits, 24);
            const int w = image.width, h = image.height;
            auto at = [&](int x, int y) {
                const uint8_t* p = &image.pixels[(std::size_t(y) * w + x) * 3];
                return int(p[0]) + p[1] + p[2];
            };
            // The text's colour is far darker than either face (grey or white); the rim lies in
            // the outer three columns, the margin is the column inside it.
            int inkInMargins = 0, inkInside = 0;
            for (int y = h / 2 - 3; y <= h / 2 + 3; ++y)
                for (int x = 3; x < w - 3; ++x) {
                    const bool ink = at(x, y) < 300;
                    if (!ink) continue;
                    (x < 4 || x >= w - 4 ? inkInMargins : inkInside)++;
                }
            EXPECT_GT(inkInside, 0) << "lettered";
            EXPECT_EQ(inkInMargins, 0) << "cut off at the tab's edges";
        }
}

// The editor puts a palette slot's picture two pixels up and left of its button at 640 x 480 and
// on it at 800 x 600. Every slot picture (the items', the locked mark, the page arrows) sits centred
// in the button's frame there: the frame shows evenly round it instead of down one side.
TEST_F(ContentLooks, ThePaletteSlotPicturesSitCentredInTheirFrames) {
    struct Mode {
        int offset, slotW, slotH;  // the icon offset and the slot button's size
        std::vector<int> ids;
    } modes[] = {{-2, 36, 30, {38460, 38454, 38453}}, {0, 42, 36, {38260, 38254, 38253}}};
    for (int group = 0; group < 3; ++group)
        for (int p = 0; p < CPieceTables::GetPaletteGroupSize(group); ++p) {
            const int id = CPieceTables::GetPaletteGroupEntry(group, theme::kCity, p);
            if (id <= 0) continue;
            modes[0].ids.push_back(id + 200);
            modes[1].ids.push_back(id + 100);
        }
    for (const Mode& m : modes)
        for (int id : m.ids) {
            SCOPED_TRACE(id);
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(assets.LoadAsset(id, bytes));
            pf::TgaImage image;
            ASSERT_EQ(pf::DecodeTga(bytes.data(), bytes.size(), image), pf::TgaResult::Ok);
            // The drawn (not keyed) part of the picture, in the button's coordinates.
            int left = image.width, right = -1, top = image.height, bottom = -1;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) {
                    const uint8_t* px = &image.pixels[(std::size_t(y) * image.width + x) * 3];
                    if (px[0] == 255 && px[1] == 0 && px[2] == 255) continue;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            ASSERT_GE(right, left) << "drawn";
            left += m.offset, right += m.offset, top += m.offset, bottom += m.offset;
            EXPECT_GE(left, 0);
            EXPECT_GE(top, 0);
            EXPECT_NEAR(left, m.slotW - 1 - right, 1) << "as much frame left as right";
            EXPECT_NEAR(top, m.slotH - 1 - bottom, 1) << "as much frame above as below";
        }
}

// The campaign's world map is one map at both screen modes: each race's button lies at the same
// place of its region (relative to the middle of the region's races) at 640 x 480, scaled by
// 1.25, as at 800 x 600, and the route from race to race never crosses itself. The 640 map had
// its own places, numbering the city region's races in another order round a tangled route.
TEST_F(ContentLooks, TheWorldMapIsOneMapAtBothScreenModes) {
    struct Point {
        double x, y;
    };
    constexpr int kRaces = 21;
    std::array<std::array<Point, kRaces>, 2> centres{};
    for (int mode : {0, 1}) {
        host.resolution = mode;
        CSlideOutMan man;
        man.StartManager();
        CSlideOut* map = man.FindSlideOut(13);
        ASSERT_NE(map, nullptr);
        for (int race = 0; race < kRaces; ++race) {
            const CControl* button = map->GetControl(race + 1);
            ASSERT_NE(button, nullptr) << "race " << race + 1;
            centres[size_t(mode)][size_t(race)] = {button->GetX() + button->GetWidth() / 2.0,
                                                   button->GetY() + button->GetHeight() / 2.0};
        }
        man.StopManager();
    }
    // The regions' races: 1-5 city, 6-10 desert, 11-15 jungle, 16-20 ice, 21 the final.
    for (int first : {0, 5, 10, 15}) {
        Point middle[2] = {};
        for (int mode : {0, 1})
            for (int race = first; race < first + 5; ++race) {
                middle[mode].x += centres[size_t(mode)][size_t(race)].x / 5;
                middle[mode].y += centres[size_t(mode)][size_t(race)].y / 5;
            }
        for (int race = first; race < first + 5; ++race) {
            SCOPED_TRACE("race " + std::to_string(race + 1));
            const Point small = centres[0][size_t(race)], large = centres[1][size_t(race)];
            EXPECT_NEAR((small.x - middle[0].x) * 1.25, large.x - middle[1].x, 3.0);
            EXPECT_NEAR((small.y - middle[0].y) * 1.25, large.y - middle[1].y, 3.0);
        }
    }
    // Two legs of the route cross when each one's ends lie on both sides of the other.
    auto side = [](Point a, Point b, Point p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
    for (int mode : {0, 1})
        for (int i = 0; i + 1 < kRaces; ++i)
            for (int j = i + 2; j + 1 < kRaces; ++j) {
                const auto& c = centres[size_t(mode)];
                const Point a = c[size_t(i)], b = c[size_t(i + 1)], p = c[size_t(j)], q = c[size_t(j + 1)];
                const bool crosses = side(a, b, p) * side(a, b, q) < 0 && side(p, q, a) * side(p, q, b) < 0;
                EXPECT_FALSE(crosses) << "mode " << mode << ": the route from race " << i + 1 << " to " << i + 2
                                      << " crosses the one from " << j + 1 << " to " << j + 2;
            }
}

// The driver information's character picture is one card cut at the waist. 800 x 600 draws the
// lower part right under the upper, where the two must read as one card (an edge closing the upper
// part stood there as a bar across the driver's waist); 640 x 480 shows the upper part alone, and
// the panel's own picture frames it all round, at its place (41, 170).
TEST_F(ContentLooks, TheCharacterPictureIsOneCardAt800AndFramedAt640) {
    struct Image {
        pf::TgaImage tga;
        std::array<uint8_t, 3> At(int x, int y) const {
            const uint8_t* p = &tga.pixels[(std::size_t(y) * tga.width + x) * 3];
            return {p[0], p[1], p[2]};
        }
    };
    const auto load = [&](int id, Image& image) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(assets.LoadAsset(id, bytes)) << id;
        ASSERT_EQ(pf::DecodeTga(bytes.data(), bytes.size(), image.tga), pf::TgaResult::Ok) << id;
        ASSERT_EQ(image.tga.bits, 24) << id;
    };
    constexpr int kCharacters = 13, kFaceColumn = 8;  // the card's face, inside its edge
    for (int c = 0; c < kCharacters; ++c) {
        SCOPED_TRACE("character " + std::to_string(c));
        Image upper, lower;
        ASSERT_NO_FATAL_FAILURE(load(32070 + 2 * c, upper));
        ASSERT_NO_FATAL_FAILURE(load(32071 + 2 * c, lower));
        ASSERT_EQ(upper.tga.width, lower.tga.width);
        const auto last = upper.At(kFaceColumn, upper.tga.height - 1), first = lower.At(kFaceColumn, 0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(last[std::size_t(k)], first[std::size_t(k)], 6) << k;
        // The upper part's sides are the card's edge down to its last row, as the lower part's are.
        EXPECT_EQ(upper.At(1, upper.tga.height - 1), lower.At(1, 0));
    }
    int32_t pictureId = 0;
    ASSERT_TRUE(assets.GetDataInt(32100, 100, pictureId, 0));
    Image panel;
    ASSERT_NO_FATAL_FAILURE(load(pictureId, panel));
    const auto key = panel.At(0, 0);
    constexpr int left = 41, top = 170, right = left + 160, bottom = top + 175;
    for (int x = left; x < right; ++x) {
        EXPECT_NE(panel.At(x, top - 3), key) << "above, x " << x;
        EXPECT_NE(panel.At(x, bottom + 2), key) << "below, x " << x;
    }
    for (int y = top; y < bottom; ++y) {
        EXPECT_NE(panel.At(left - 3, y), key) << "left, y " << y;
        EXPECT_NE(panel.At(right + 2, y), key) << "right, y " << y;
    }
}

}  // namespace
