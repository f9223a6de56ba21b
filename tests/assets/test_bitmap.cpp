#include <gtest/gtest.h>

#include "../support/Surfaces.h"
#include "assets/Bitmap.h"

namespace {

struct Bitmaps : ::testing::Test {
    pf::DirectDraw* dd = nullptr;
    void SetUp() override { ASSERT_EQ(pf::DirectDrawCreate(nullptr, &dd), pf::DD_OK); }
    void TearDown() override {
        SetBitmapSurfaces(nullptr);
        dd->Release();
    }
    pf::Surface* Make(int w, int h, const pf::PixelFormat& fmt) {
        return MakeSystemSurface(*dd, uint32_t(w), uint32_t(h), &fmt);
    }
};

// Makes surfaces on the test's DirectDraw object and accepts or refuses every image.
struct FakeSurfaces : IBitmapSurfaces {
    Bitmaps* owner;
    bool accept = true;
    int made = 0, loaded = 0;
    explicit FakeSurfaces(Bitmaps* o) : owner(o) {}
    pf::Surface* CreateBitmapSurface(int w, int h) override {
        ++made;
        return owner->Make(w, h, pf::PixelFormatRGB565());
    }
    bool LoadBitmapTGA(std::vector<uint8_t> image, pf::Surface*) override {
        ++loaded;
        return accept && !image.empty();
    }
};

std::vector<uint8_t> Header(int w, int h) {
    std::vector<uint8_t> t(18, 0);
    t[2] = 2;
    t[12] = uint8_t(w);
    t[14] = uint8_t(h);
    t[16] = 24;
    t.resize(18 + size_t(w) * h * 3);
    return t;
}

}  // namespace

TEST_F(Bitmaps, SizeIdAndLocking) {
    int live = CBitmap::LiveCount();
    {
        CBitmap bmp(Make(8, 4, pf::PixelFormatRGB565()), -1);
        EXPECT_EQ(bmp.GetImageId(), 1);  // -1 is kept as 1
        EXPECT_EQ(bmp.GetWidth(), 8);
        EXPECT_EQ(bmp.GetHeight(), 4);
        EXPECT_EQ(CBitmap::LiveCount(), live + 1);

        CBitmap::LockRecord a, b;
        ASSERT_TRUE(bmp.Lock(a, pf::DDLOCK_WAIT));
        EXPECT_EQ(bmp.GetSurface()->LockCount(), 1);
        // A second lock first lets go of the first one.
        ASSERT_TRUE(bmp.Lock(b, pf::DDLOCK_WAIT));
        EXPECT_EQ(bmp.GetSurface()->LockCount(), 1);
        EXPECT_EQ(b.width, 8);
        EXPECT_GE(b.pitch, 16);
    }  // destroyed while locked: unlocked and released
    EXPECT_EQ(CBitmap::LiveCount(), live);
}

TEST_F(Bitmaps, ColourToPixelPerFormat) {
    CBitmap b565(Make(2, 2, pf::PixelFormatRGB565()), 5);
    CBitmap b555(Make(2, 2, pf::PixelFormatRGB555()), 5);
    EXPECT_EQ(b565.ColourToPixel(0x0000FF), 0xF800u);
    EXPECT_EQ(b555.ColourToPixel(0x0000FF), 0x7C00u);
    EXPECT_EQ(b565.ColourToPixel(0xFFFFFF), 0xFFFFu);
    EXPECT_EQ(b565.ColourToPixel(0xFF0000), 0x001Fu);
    EXPECT_EQ(b555.ColourToPixel(0x00FF00), 0x03E0u);
}

TEST_F(Bitmaps, CopyHalvedAveragesBlocksInSteps) {
    CBitmap src(Make(64, 64, pf::PixelFormatRGB565()), 7);
    CBitmap::LockRecord r;
    ASSERT_TRUE(src.Lock(r, pf::DDLOCK_WAIT));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(r.pixels) + y * r.pitch)[x] =
                uint16_t(((x + y) & 31) << 11 | ((x * 2) & 63) << 5 | (y & 31));
    src.Unlock();
    pf::Surface* target = Make(16, 16, pf::PixelFormatRGB565());
    ASSERT_TRUE(src.CopyHalved(target, 2));
    CBitmap dst(target, 8);
    ASSERT_TRUE(dst.Lock(r, pf::DDLOCK_WAIT));
    auto px = [&](int x, int y) {
        return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(r.pixels) + y * r.pitch)[x];
    };
    // Target (1, 2) is the source block x 4..7, y 8..11, truncated at every averaging:
    uint16_t p = px(1, 2);
    EXPECT_EQ(p & 31, 9);          // blue = y: rows 8,9 -> 8 and 10,11 -> 10, then 9
    EXPECT_EQ((p >> 5) & 63, 11);  // green = 2x: 8,10 -> 9 and 12,14 -> 13, then 11
    EXPECT_EQ(p >> 11, 14);        // red = x+y: 2x2 means 12, 14, 14, 16, then 13, 15, then 14
    dst.Unlock();

    // A target too small for the result is left alone.
    pf::Surface* small = Make(8, 8, pf::PixelFormatRGB565());
    EXPECT_FALSE(src.CopyHalved(small, 2));
    small->Release();
}

TEST_F(Bitmaps, CreateFromTGARefusesDamagedAndMissing) {
    // Without the engine's surface service no bitmap can be made.
    EXPECT_EQ(CreateBitmapFromTGA(Header(2, 2), 3), nullptr);
    FakeSurfaces fake(this);
    SetBitmapSurfaces(&fake);
    int live = CBitmap::LiveCount();
    CBitmap* ok = CreateBitmapFromTGA(Header(4, 2), 28001);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetWidth(), 4);
    EXPECT_EQ(ok->GetImageId(), 28001);
    delete ok;

    EXPECT_EQ(CreateBitmapFromTGA({}, 1), nullptr);                           // missing asset
    EXPECT_EQ(CreateBitmapFromTGA(std::vector<uint8_t>(17, 0), 1), nullptr);  // cut header
    EXPECT_EQ(CreateBitmapFromTGA(Header(0, 4), 1), nullptr);                 // no pixels
    // A bare header claiming 8192 x 8192 gets no surface of that size.
    std::vector<uint8_t> bare = Header(0, 0);
    bare[13] = bare[15] = 0x20;
    const int made = fake.made;
    EXPECT_EQ(CreateBitmapFromTGA(bare, 1), nullptr);
    EXPECT_EQ(fake.made, made);
    fake.accept = false;
    EXPECT_EQ(CreateBitmapFromTGA(Header(2, 2), 1), nullptr);  // refused image
    EXPECT_EQ(CBitmap::LiveCount(), live);
}
