#include <gtest/gtest.h>

#include <vector>

#include "render/SurfaceMan.h"

#include "SurfacePixel.h"

namespace {

// An uncompressed TGA of the given depth; rows are given bottom row first, as stored.
std::vector<uint8_t> MakeTGA(int w, int h, int bits, const std::vector<uint8_t>& pixels,
                             uint8_t imageType = 2, uint8_t idLength = 0) {
    std::vector<uint8_t> t(18, 0);
    t[0] = idLength;
    t[2] = imageType;
    t[12] = uint8_t(w);
    t[13] = uint8_t(w >> 8);
    t[14] = uint8_t(h);
    t[15] = uint8_t(h >> 8);
    t[16] = uint8_t(bits);
    t.insert(t.end(), idLength, 'i');
    t.insert(t.end(), pixels.begin(), pixels.end());
    return t;
}

struct Surfaces : ::testing::Test {
    pf::DirectDraw* dd = nullptr;
    void SetUp() override { ASSERT_EQ(pf::DirectDrawCreate(nullptr, &dd), pf::DD_OK); }
    void TearDown() override { dd->Release(); }
};

}  // namespace

TEST_F(Surfaces, KeyedSurfaceTakesMagentaInItsOwnFormat) {
    CSurfaceMan man(dd);
    const struct {
        pf::PixelFormat format;
        uint32_t key;
        bool is565;
    } cases[] = {
        {pf::PixelFormatRGB565(), 0xF81F, true},
        {pf::PixelFormatRGB555(), 0x7C1F, false},
    };
    for (const auto& c : cases) {
        pf::Surface* s = man.CreateDDSurface(4, 3, &c.format, true, true);
        ASSERT_NE(s, nullptr);
        pf::ColorKey key;
        ASSERT_EQ(s->GetColorKey(pf::DDCKEY_SRCBLT, &key), pf::DD_OK);
        EXPECT_EQ(key.low, c.key);
        EXPECT_EQ(key.high, c.key);
        EXPECT_EQ(CSurfaceMan::Is565(s), c.is565);
        // Asked for video memory first, it still ends up as a usable surface.
        EXPECT_EQ(s->Width(), 4u);
        s->Release();
    }
    EXPECT_EQ(man.CreateDDSurface(0, 5, nullptr, false, false), nullptr);
}

TEST_F(Surfaces, TGAComesOutUprightInBothFormats) {
    CSurfaceMan man(dd);
    // Stored rows: bottom blue, blue; top red, red.  Then a 1x1 of white and one of magenta.
    const std::vector<uint8_t> blueRed = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
    for (bool use565 : {true, false}) {
        pf::PixelFormat fmt = use565 ? pf::PixelFormatRGB565() : pf::PixelFormatRGB555();
        pf::Surface* s = man.CreateDDSurface(2, 2, &fmt, true, false);
        ASSERT_TRUE(CSurfaceMan::LoadTGA(MakeTGA(2, 2, 24, blueRed), s));
        const uint16_t red = use565 ? 0xF800 : 0x7C00;
        EXPECT_EQ(PixelAt(s, 0, 0), red);
        EXPECT_EQ(PixelAt(s, 1, 0), red);
        EXPECT_EQ(PixelAt(s, 0, 1), 0x001F);

        // A smaller image lands at the top left of the surface.
        ASSERT_TRUE(CSurfaceMan::LoadTGA(MakeTGA(1, 1, 24, {255, 255, 255}), s));
        EXPECT_EQ(PixelAt(s, 0, 0), use565 ? 0xFFFF : 0x7FFF);
        EXPECT_EQ(PixelAt(s, 0, 1), 0x001F);
        ASSERT_TRUE(CSurfaceMan::LoadTGA(MakeTGA(1, 1, 24, {255, 0, 255}), s));
        pf::ColorKey key;
        s->GetColorKey(pf::DDCKEY_SRCBLT, &key);
        EXPECT_EQ(PixelAt(s, 0, 0), key.low);  // magenta art is the transparent key
        s->Release();
    }
}

// The one TGA reader honours the descriptor's origin bit: an image stored top row first is
// upright too.
TEST_F(Surfaces, TopRowFirstTGAIsUpright) {
    CSurfaceMan man(dd);
    pf::Surface* s = man.CreateDDSurface(2, 2, nullptr, false, false);
    // Stored rows: top red, red; then blue, blue.
    std::vector<uint8_t> tga = MakeTGA(2, 2, 24, {0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0});
    tga[17] = 0x20;
    ASSERT_TRUE(CSurfaceMan::LoadTGA(tga, s));
    EXPECT_EQ(PixelAt(s, 0, 0), 0xF800);
    EXPECT_EQ(PixelAt(s, 1, 1), 0x001F);
    s->Release();
}

// Uncompressed images are converted from where their rows lie, run-length ones decoded first:
// both ways give the same surface.
TEST_F(Surfaces, RunLengthTGAFillsTheSurfaceAsTheUncompressedOneDoes) {
    CSurfaceMan man(dd);
    // Stored bottom row first: blue, green, green; then red, red, white.
    const std::vector<uint8_t> plain = {255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 255};
    const std::vector<uint8_t> packed = {0x00, 255, 0, 0, 0x81, 0, 255, 0,  // a raw pixel, a run of two
                                         0x81, 0, 0, 255, 0x00, 255, 255, 255};
    pf::Surface* a = man.CreateDDSurface(3, 2, nullptr, false, false);
    pf::Surface* b = man.CreateDDSurface(3, 2, nullptr, false, false);
    ASSERT_TRUE(CSurfaceMan::LoadTGA(MakeTGA(3, 2, 24, plain), a));
    ASSERT_TRUE(CSurfaceMan::LoadTGA(MakeTGA(3, 2, 24, packed, 10), b));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelAt(a, x, y), PixelAt(b, x, y)) << x << "," << y;
    EXPECT_EQ(PixelAt(a, 0, 0), 0xF800);
    EXPECT_EQ(PixelAt(a, 2, 0), 0xFFFF);
    EXPECT_EQ(PixelAt(a, 0, 1), 0x001F);
    EXPECT_EQ(PixelAt(a, 2, 1), 0x07E0);
    a->Release();
    b->Release();
}

TEST_F(Surfaces, SixteenBitTGAIsCopiedAndIdFieldSkipped) {
    CSurfaceMan man(dd);
    pf::Surface* s = man.CreateDDSurface(1, 1, nullptr, false, false);
    // x1r5g5b5 pure green (0x03E0) widens to 5-6-5 green 0x07E0.
    ASSERT_TRUE(CSurfaceMan::LoadTGA(MakeTGA(1, 1, 16, {0xE0, 0x03}), s));
    EXPECT_EQ(PixelAt(s, 0, 0), 0x07E0);
    ASSERT_TRUE(CSurfaceMan::LoadTGA(MakeTGA(1, 1, 24, {0, 0, 255}, 2, 5), s));
    EXPECT_EQ(PixelAt(s, 0, 0), 0xF800);
    s->Release();
}

TEST_F(Surfaces, DamagedTGAIsRefused) {
    CSurfaceMan man(dd);
    pf::Surface* s = man.CreateDDSurface(2, 2, nullptr, false, false);
    const std::vector<uint8_t> px(12, 0x40);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"8-bit", MakeTGA(2, 2, 8, px)},
        {"32-bit", MakeTGA(2, 2, 32, std::vector<uint8_t>(16, 1))},
        {"short pixels", MakeTGA(2, 2, 24, std::vector<uint8_t>(11, 1))},
        {"header only", std::vector<uint8_t>(10, 0)},
        {"run-length", MakeTGA(2, 2, 24, px, 10)},
        {"colour-mapped", MakeTGA(2, 2, 24, px, 1)},
        {"larger than the surface", MakeTGA(3, 2, 24, std::vector<uint8_t>(18, 1))},
    };
    for (const auto& c : cases) EXPECT_FALSE(CSurfaceMan::LoadTGA(c.bytes, s)) << c.what;
    EXPECT_FALSE(CSurfaceMan::LoadTGA(MakeTGA(1, 1, 24, {1, 2, 3}), nullptr));
    s->Release();
}

TEST_F(Surfaces, FlipKeepsMiddleRowOfOddHeight) {
    CSurfaceMan man(dd);
    pf::Surface* s = man.CreateDDSurface(1, 3, nullptr, false, false);
    pf::SurfaceDesc d;
    ASSERT_EQ(s->Lock(nullptr, &d, pf::DDLOCK_WAIT), pf::DD_OK);
    for (int y = 0; y < 3; ++y)
        reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.surface) + y * d.pitch)[0] = uint16_t(y + 1);
    s->Unlock();
    ASSERT_TRUE(CSurfaceMan::FlipVertical(s));
    EXPECT_EQ(PixelAt(s, 0, 0), 3);
    EXPECT_EQ(PixelAt(s, 0, 1), 2);
    EXPECT_EQ(PixelAt(s, 0, 2), 1);
    s->Release();
}
