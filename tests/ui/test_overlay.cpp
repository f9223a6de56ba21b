#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ui/Overlay.h"

#include "UiFixture.h"

using namespace uitest;

namespace {

constexpr int kPanel = 500;
constexpr int kPicture = 900;

// A picture whose left half is red and right half blue.
std::vector<uint8_t> SplitTGA(int w, int h) {
    std::vector<uint8_t> t = FlatTGA(w, h, 0, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &t[18 + size_t(y * w + x) * 3];
            const bool left = x < w / 2;
            p[0] = left ? 0 : 255;  // b
            p[2] = left ? 255 : 0;  // r
        }
    return t;
}

struct Overlays : UiTest {};

}  // namespace

TEST_F(Overlays, CompoundWithoutPartsIsOnePartOfTheWholePicture) {
    host.assets[kPicture] = FlatTGA(40, 20, 255, 0, 0);
    host.SetList(kPanel, 100, {kPicture, 0});
    CCompoundOverlay c(kPanel);
    ASSERT_EQ(c.GetParts().size(), 1u);
    EXPECT_EQ(c.GetWidth(), 40);
    EXPECT_EQ(c.GetParts()[0]->GetWidth(), 40);
    EXPECT_EQ(c.GetParts()[0]->GetHeight(), 20);
    c.SetPosition(-100, 5);
    c.SetBlend(0.5f);
    EXPECT_EQ(c.GetParts()[0]->COverlayBase::GetX(), -100);
    EXPECT_EQ(PixelOf(c.GetSurface(), 3, 3), Rgb565(255, 0, 0));
}

TEST_F(Overlays, PartsCutOneBigPictureAtTheirOwnOffsets) {
    host.assets[kPicture] = SplitTGA(40, 10);
    host.SetList(kPanel, 100, {kPicture});
    // Two parts, left and right halves; closed offsets 0, open at their picture places.
    host.SetParts(kPanel, {{0, 20}, {0, 0}, {0, 0}, {0, 0}, {20, 20, 0}, {10, 10, 0}});
    CCompoundOverlay c(kPanel);
    ASSERT_EQ(c.GetParts().size(), 2u);
    EXPECT_EQ(PixelOf(c.GetParts()[0]->GetSurface(), 5, 5), Rgb565(255, 0, 0));
    EXPECT_EQ(PixelOf(c.GetParts()[1]->GetSurface(), 5, 5), Rgb565(0, 0, 255));
    // Point operations go to the part holding the point, in picture coordinates.
    EXPECT_TRUE(c.FillRect(0x00FF00, {25, 0, 27, 2}));
    EXPECT_EQ(PixelOf(c.GetParts()[1]->GetSurface(), 5, 0), Rgb565(0, 255, 0));
    EXPECT_TRUE(c.IsTransparentAt(100, 100));
}

TEST_F(Overlays, APictureThatFailsLeavesItsOwnPartEmptyAndTheOthersTheirs) {
    // Three parts side by side, each with a picture of its own; the middle one cannot be loaded.
    host.assets[kPicture] = FlatTGA(10, 10, 255, 0, 0);
    host.assets[kPicture + 2] = FlatTGA(10, 10, 0, 0, 255);
    host.SetList(kPanel, 100, {kPicture, kPicture + 1, kPicture + 2, 0});
    host.SetParts(kPanel, {{0, 10, 20}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {10, 10, 10, 0}, {10, 10, 10, 0}});
    CCompoundOverlay c(kPanel);
    ASSERT_EQ(c.GetParts().size(), 3u);
    EXPECT_EQ(PixelOf(c.GetParts()[0]->GetSurface(), 5, 5), Rgb565(255, 0, 0));
    const uint16_t middle = PixelOf(c.GetParts()[1]->GetSurface(), 5, 5);
    EXPECT_NE(middle, Rgb565(0, 0, 255)) << "the third picture moved into the second part";
    EXPECT_NE(middle, Rgb565(255, 0, 0));
    EXPECT_EQ(PixelOf(c.GetParts()[2]->GetSurface(), 5, 5), Rgb565(0, 0, 255));
}

TEST_F(Overlays, DamagedPanelDataStaysBounded) {
    struct Case {
        const char* name;
        int parts;     // parts listed, each 1x1 (0: none)
        int bigPart;   // an absurd size in the list
        bool picture;  // the picture exists
        size_t expected;
    };
    const Case cases[] = {
        {"no picture, no parts", 0, 0, false, 0},
        {"endless part list", 5000, 0, true, size_t(CCompoundOverlay::kMaxParts)},
        {"absurd part size skipped", 2, 1000000, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.ints.clear();
        host.assets.clear();
        if (c.picture) host.assets[kPicture] = FlatTGA(8, 8, 1, 2, 3);
        host.SetList(kPanel, 100, {kPicture, kPicture, kPicture});
        for (int k = 0; k < c.parts; ++k) {
            host.SetInt(kPanel, 134, 1, k);
            host.SetInt(kPanel, 135, 1, k);
        }
        if (c.bigPart) {
            host.SetInt(kPanel, 134, c.bigPart, c.parts);
            host.SetInt(kPanel, 135, c.bigPart, c.parts);
        }
        CCompoundOverlay o(kPanel);
        EXPECT_EQ(o.GetParts().size(), c.expected);
    }
}

// A picture whose header reads but whose pixels cannot be (a damaged or foreign file) leaves the
// overlay empty, as one that cannot be read at all: never its blank surface, which the screen
// showed as a black card of the picture's size wherever the overlay stood.
TEST_F(Overlays, ABitmapWhosePixelsCannotBeReadLeavesAnEmptyOverlay) {
    struct Case {
        const char* name;
        std::vector<uint8_t> tga;
    };
    std::vector<uint8_t> cut = FlatTGA(40, 20, 255, 255, 255);
    cut.resize(18 + 40 * 3);  // one row of twenty
    std::vector<uint8_t> deep = FlatTGA(40, 20, 255, 255, 255);
    deep[16] = 32;  // pixels of 32 bits, which the game does not read
    const Case cases[] = {{"pixels cut short", cut}, {"32-bit pixels", deep}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.assets[kPicture] = c.tga;
        COverlay target(60, 30);
        ASSERT_TRUE(target.FillRect(0x00FF00, {0, 0, 60, 30}));
        COverlay o;
        EXPECT_FALSE(o.LoadBitmap(kPicture));
        EXPECT_EQ(o.GetSurface(), nullptr);
        o.SetPosition(0, 0);
        o.BlitTo(target.GetSurface());
        EXPECT_EQ(PixelOf(target.GetSurface(), 10, 10), Rgb565(0, 255, 0)) << "the overlay drew a card";
    }
}

// An overlay nothing has drawn into yet draws nothing: its blank surface held zeros, black, which
// the key does not hide, and the screen showed a black card of its size wherever it stood (a
// part whose picture could not be read, a surface made after the overlay, unkeyed).
TEST_F(Overlays, AnOverlayNothingHasDrawnIntoShowsNothing) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<COverlay>()> make;
        int x, y;  // a pixel the overlay covers
    };
    const Case cases[] = {
        {"a blank overlay of a size", [] { return std::make_unique<COverlay>(20, 10); }, 5, 5},
        {"a part whose picture cannot be read",
         [&] {
             host.assets[kPicture] = FlatTGA(10, 10, 255, 0, 0);
             host.SetList(kPanel, 100, {kPicture, kPicture + 1, 0});
             host.SetParts(kPanel, {{0, 10}, {0, 0}, {0, 0}, {0, 0}, {10, 10, 0}, {10, 10, 0}});
             return std::make_unique<CCompoundOverlay>(kPanel);
         },
         15, 5},
        {"the first picture unreadable, the second read",
         [&] {
             host.assets[kPicture + 1] = FlatTGA(30, 20, 255, 0, 0);
             host.SetList(kPanel, 100, {kPicture, kPicture + 1, 0});
             return std::make_unique<CCompoundOverlay>(kPanel);
         },
         5, 5},
        {"a surface made after the overlay",
         [&] {
             pf::DirectDraw* dd = host.dd;
             host.dd = nullptr;  // no surface can be made as the overlay is
             auto o = std::make_unique<COverlay>(20, 10);
             host.dd = dd;
             return o;
         },
         5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.ints.clear();
        host.assets.clear();
        COverlay target(60, 30);
        ASSERT_TRUE(target.FillRect(0x00FF00, {0, 0, 60, 30}));
        std::unique_ptr<COverlay> o = c.make();
        o->SetPosition(0, 0);
        if (auto* compound = dynamic_cast<CCompoundOverlay*>(o.get())) compound->SetBlend(1.0f);
        ASSERT_NE(o->GetSurface(), nullptr);
        o->BlitTo(target.GetSurface());
        EXPECT_EQ(PixelOf(target.GetSurface(), c.x, c.y), Rgb565(0, 255, 0)) << "the overlay drew a card";
    }
}

TEST_F(Overlays, PlainOverlayOperations) {
    COverlay o(4, 3);
    ASSERT_NE(o.GetSurface(), nullptr);
    EXPECT_FALSE(o.FillRect(0xFFFFFF, {-10, 0, -1, 3}));  // wholly left of it
    EXPECT_TRUE(o.FillRect(0xFFFFFF, {-10, 0, 10, 3}));
    EXPECT_EQ(PixelOf(o.GetSurface(), 3, 0), 0xFFFF);
    EXPECT_TRUE(o.IsTransparentAt(4, 0));
    EXPECT_FALSE(o.IsTransparentAt(3, 0));
    EXPECT_TRUE(o.FillRect(0xFF00FF, {3, 0, 4, 1}));
    EXPECT_TRUE(o.IsTransparentAt(3, 0));

    EXPECT_EQ(o.RGBToPixel(0xFFFFFF), 0xFFFFu);
    host.format = pf::PixelFormatRGB555();
    COverlay o555(2, 2);
    EXPECT_EQ(o555.RGBToPixel(0xFFFFFF), 0x7FFFu);
}

TEST_F(Overlays, SubOverlayBlendsBetweenClosedAndOpen) {
    CSubOverlay part(100, 0, 0, 0, 10, 10);
    part.SetPosition(0, 0);
    part.SetBlend(0.5f);
    EXPECT_EQ(part.COverlayBase::GetX(), 50);
    part.SetPosition(7, 0);
    part.SetBlend(1.0f);
    EXPECT_EQ(part.COverlayBase::GetX(), 107);
    EXPECT_TRUE(part.Contains(100, 0));
    EXPECT_FALSE(part.Contains(110, 0));
}
