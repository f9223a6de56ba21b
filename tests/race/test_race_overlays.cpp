// The start lights, the race text and the results board over the test front end: their timings,
// sounds, positions in both screen modes and what they draw; and the content set's pictures of
// the board and the race text's backdrop, laid out round the places the game draws in.
#include "race/RaceOverlays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "assets/AssetMan.h"
#include "platform/text.h"
#include "platform/tga.h"
#include "race/RaceTextLayout.h"

#include "../ui/ContentHost.h"
#include "../ui/UiFixture.h"

namespace {

using uitest::FlatTGA;
using uitest::PixelOf;
using uitest::Rgb565;

struct RaceOverlays : uitest::UiTest {
    void SetUp() override {
        UiTest::SetUp();
        host.assets[CRaceTrafficLight::kHousing] = FlatTGA(137, 260, 40, 40, 40);
        host.assets[39661] = FlatTGA(20, 20, 255, 0, 0);
        host.assets[39662] = FlatTGA(20, 20, 255, 255, 0);
        host.assets[39663] = FlatTGA(20, 20, 0, 255, 0);
        host.assets[CRaceStatsBoard::kBoard] = FlatTGA(465, 400, 0, 0, 128);
        host.assets[CRaceText::kBackdrop] = FlatTGA(300, 54, 10, 10, 10);
        host.texts[7981] = "Results";
        host.texts[7004] = "Kiro";
    }
};

TEST_F(RaceOverlays, TheLightsCountDownWithThreeLampsAndSounds) {
    CRaceTrafficLight lights;
    ASSERT_TRUE(lights.Create());
    EXPECT_EQ(lights.GetX(), 640);
    // Sliding in, it stops at its place on screen.
    for (int i = 0; i < 30; ++i) lights.Update(50);
    EXPECT_EQ(lights.GetX(), 503);
    EXPECT_EQ(lights.GetY(), 75);
    EXPECT_TRUE(host.sounds.empty());

    lights.Start();
    EXPECT_EQ(host.sounds, (std::vector<int>{50032}));
    lights.Update(1000);
    EXPECT_EQ(lights.GetState(), CRaceTrafficLight::kLamp1) << "the change comes strictly after 1000 ms";
    EXPECT_EQ(PixelOf(lights.GetOverlay()->GetSurface(), 10, 20), Rgb565(255, 0, 0));
    lights.Update(1);
    EXPECT_EQ(lights.GetState(), CRaceTrafficLight::kLamp2);
    lights.Update(1300);
    EXPECT_FALSE(lights.IsGreen());
    lights.Update(1);
    EXPECT_TRUE(lights.IsGreen());
    EXPECT_EQ(host.sounds, (std::vector<int>{50032, 50033, 50034}));
    // Green: the first lamps are cleared, the third lit, and the lights leave the screen.
    EXPECT_EQ(PixelOf(lights.GetOverlay()->GetSurface(), 10, 20), Rgb565(40, 40, 40));
    EXPECT_EQ(PixelOf(lights.GetOverlay()->GetSurface(), 10, 180), Rgb565(0, 255, 0));
    lights.Update(2000);
    EXPECT_GT(lights.GetX(), 640);
    // Started once, it cannot be started again without being made anew.
    lights.Start();
    EXPECT_EQ(host.sounds.size(), 3u);
}

TEST_F(RaceOverlays, TheLargeScreenUsesItsOwnPlaces) {
    host.resolution = 1;
    CRaceTrafficLight lights;
    lights.Create();
    EXPECT_EQ(lights.GetX(), 800);
    lights.Update(1000);
    EXPECT_EQ(lights.GetX(), 663);
    EXPECT_EQ(lights.GetY(), 142);

    CRaceStatsBoard board;
    board.Create();
    EXPECT_EQ(board.GetY(), 600);
    board.Update(500);
    EXPECT_EQ(board.GetY(), 363) << "600 - 475 / 2, truncated";
    board.Update(5000);
    EXPECT_EQ(board.GetX(), 175);
    EXPECT_EQ(board.GetY(), 125);
}

TEST_F(RaceOverlays, AMissingBitmapLeavesTheLightsNotReadyButWorking) {
    host.assets.erase(39662);
    CRaceTrafficLight lights;
    EXPECT_FALSE(lights.Create());
    lights.Start();
    lights.Update(1001);
    lights.Update(1301);
    EXPECT_TRUE(lights.IsGreen());
}

TEST_F(RaceOverlays, TheBoardListsItsLinesAndRemovesTheLastTwo) {
    CRaceStatsBoard board;
    ASSERT_TRUE(board.Create());
    EXPECT_EQ(board.GetLine(0)->GetText(), "Results");
    board.SetLineText(1, 7004);
    board.SetLineColour(1, 0x9DD5A8);
    EXPECT_EQ(board.GetLine(1)->GetText(), "Kiro");
    EXPECT_EQ(board.GetLine(1)->GetColour(), 0x9DD5A8u);
    board.SetLineText(-1, 7004);  // a place outside the board changes nothing
    board.SetLineText(7, 7004);
    board.RemoveLine(4);
    EXPECT_EQ(board.GetLine(4), nullptr);
    EXPECT_EQ(PixelOf(board.GetOverlay()->GetSurface(), 10, 350), Rgb565(255, 0, 255)) << "see-through band";
    EXPECT_EQ(PixelOf(board.GetOverlay()->GetSurface(), 10, 250), Rgb565(0, 0, 128));
    board.RemoveLine(2);
    EXPECT_NE(board.GetLine(2), nullptr) << "only lines 3 and 4 can go";
    board.Draw();
}

TEST_F(RaceOverlays, ARaceTextOfItsOwnSitsAtItsRectangle) {
    CRaceText text;
    host.texts[7658] = "Test drive";
    ASSERT_TRUE(text.Create(7658, 340, 400, 640, 454, 0, nullptr));
    EXPECT_EQ(text.GetOverlay()->GetX(), 340);
    EXPECT_EQ(text.GetOverlay()->GetWidth(), 300);
    text.Draw();
    EXPECT_EQ(PixelOf(text.GetOverlay()->GetSurface(), 2, 2), Rgb565(10, 10, 10)) << "the backdrop";
    text.Clear();
    EXPECT_EQ(PixelOf(text.GetOverlay()->GetSurface(), 2, 2), Rgb565(255, 0, 255));
    text.SetText(-1);
    EXPECT_TRUE(text.GetText().empty());
}

// A race text lies on a band of its background colour (black): a line of the results board on
// the whole of its rectangle, drawn or not, the test drive's hint on the box of its letters, which
// the first, shifted pass lays down opaque. The picture shows outside the bands, and a text drawn
// again, or changed and changed back, leaves the same pixels.
TEST_F(RaceOverlays, RaceTextsLieOnBandsOfTheirBackground) {
    pf::text::Font* font =
        pf::text::CreateFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 14, 700);
    ASSERT_NE(font, nullptr);
    host.font = font;
    const std::string hintText = "Test drive: Esc to edit";
    host.texts[7658] = hintText;
    host.texts[7005] = "Vetch";
    const uint16_t picture = Rgb565(0, 0, 128), black = Rgb565(0, 0, 0);
    host.assets[CRaceText::kBackdrop] = FlatTGA(300, 54, 0, 0, 128);
    // The hint's letters, centred in (8, 18)-(269, 45) and shifted a pixel left by the first pass.
    const pf::text::Size size = pf::text::MeasureText(font, hintText);
    const int boxLeft = 7 + (261 - size.width) / 2, boxTop = 18 + (27 - size.height) / 2;
    const pf::Rect hintBox{boxLeft, boxTop, boxLeft + size.width, boxTop + size.height};
    struct Case {
        const char* name;
        bool board;         // a line of the board, else the hint on its own backdrop
        pf::Rect band;      // all of it black or lettered
        pf::Point outside;  // the picture, just outside the band
    };
    const Case cases[] = {{"the board's first place", true, {100, 105, 360, 132}, {99, 118}},
                          {"the board's empty second place", true, {131, 184, 391, 211}, {230, 183}},
                          {"the test drive's hint", false, hintBox, {boxLeft - 1, 30}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRaceStatsBoard board;
        CRaceText hint;
        if (c.board) {
            ASSERT_TRUE(board.Create());
            board.SetLineText(1, 7004);
            board.Draw();
        } else {
            ASSERT_TRUE(hint.Create(7658, 340, 400, 640, 454, 0, nullptr));
            hint.Draw();
        }
        pf::Surface* s = (c.board ? board.GetOverlay() : hint.GetOverlay())->GetSurface();
        auto snapshot = [&] {
            std::vector<uint16_t> pixels;
            for (int y = c.band.top; y < c.band.bottom; ++y)
                for (int x = c.band.left; x < c.band.right; ++x) pixels.push_back(PixelOf(s, x, y));
            return pixels;
        };
        const std::vector<uint16_t> first = snapshot();
        EXPECT_EQ(std::count(first.begin(), first.end(), picture), 0) << "the picture shows in the band";
        EXPECT_GT(std::count(first.begin(), first.end(), black), std::ptrdiff_t(first.size()) / 2);
        EXPECT_EQ(PixelOf(s, c.outside.x, c.outside.y), picture);
        if (c.board) {
            board.Draw();
            board.SetLineText(1, 7005);
            board.Draw();
            board.SetLineText(1, 7004);
            board.Draw();
        } else {
            hint.Draw();
            hint.Draw();
        }
        EXPECT_EQ(snapshot(), first) << "drawn again, the band and its letters are the same";
    }
    host.font = nullptr;
    pf::text::DeleteFont(font);
}

// The game lays a race text on a black band: a line of the results board on its whole rectangle,
// and every race text's first pass, a pixel to the left, on the box of its letters. The content
// set's board (39671) and race text backdrop (39664) are black there, a pixel wider on the left,
// and the card shows round it, so the band is a window of the picture. When the race had fewer
// cars the game clears the bands of places 3 and 4: nothing of the picture runs across their
// edges or lies below them, so a cleared place leaves no piece of another behind.
using RaceContent = uitest::ContentPanelTest;

TEST_F(RaceContent, TheRaceTextPicturesAreBlackWhereTheTextsLie) {
    using racetext::SRect;
    struct Picture {
        int id, width, height;  // the size the game's rectangles are laid out in
        std::vector<SRect> windows;
    } pictures[] = {{CRaceText::kBackdrop,
                     racetext::kBackdropWidth,
                     racetext::kBackdropHeight,
                     {racetext::kBackdropText}},
                    {CRaceStatsBoard::kBoard,
                     racetext::kBoardWidth,
                     racetext::kBoardHeight,
                     {std::begin(racetext::kBoardLine), std::end(racetext::kBoardLine)}}};
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.id);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(assets.LoadAsset(picture.id, bytes));
        pf::TgaImage image;
        ASSERT_EQ(pf::DecodeTga(bytes.data(), bytes.size(), image), pf::TgaResult::Ok);
        ASSERT_EQ(image.bits, 24);
        ASSERT_EQ(image.width, picture.width);
        ASSERT_EQ(image.height, picture.height);
        auto at = [&](int x, int y) {
            const uint8_t* p = &image.pixels[(std::size_t(y) * image.width + x) * 3];
            return std::array<int, 3>{p[2], p[1], p[0]};
        };
        const std::array<int, 3> black{0, 0, 0}, key{255, 0, 255};
        for (const SRect& w : picture.windows) {
            SCOPED_TRACE(std::to_string(w.left) + ", " + std::to_string(w.top));
            int notBlack = 0;
            for (int y = w.top; y < w.bottom; ++y)
                for (int x = w.left - 1; x < w.right; ++x) notBlack += at(x, y) != black;
            EXPECT_EQ(notBlack, 0);
            const int midX = (w.left + w.right) / 2, midY = (w.top + w.bottom) / 2;
            for (auto [x, y] : {std::pair{w.left - 6, midY},
                                {w.right + 3, midY},
                                {midX, w.top - 4},
                                {midX, w.bottom + 3}}) {
                EXPECT_NE(at(x, y), black) << "round the window at " << x << ", " << y;
                EXPECT_NE(at(x, y), key) << "round the window at " << x << ", " << y;
            }
        }
        if (picture.id != CRaceStatsBoard::kBoard) continue;
        for (const SRect& band : racetext::kClearedBand) {
            int across = 0;
            for (int x = 0; x < image.width; ++x)
                across += at(x, band.top - 1) != key && at(x, band.top) != key;
            EXPECT_EQ(across, 0) << "columns drawn across y " << band.top;
        }
        int below = 0;
        for (int y = racetext::kClearedBand[1].bottom; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) below += at(x, y) != key;
        EXPECT_EQ(below, 0) << "pixels drawn below the cleared bands";
    }
}

}  // namespace
