#include <gtest/gtest.h>

#include "../platform/TempDir.h"

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/ScreenShot.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// A 3x2 block of 565 pixels; the top row is red, white, magenta and the bottom row black,
// green, blue.
struct Fixture565 {
    uint16_t px[2][4] = {{0xF800, 0xFFFF, 0xF81F, 0x1234}, {0x0000, 0x07E0, 0x001F, 0x1234}};
    ScreenShotPixels Source() const {
        ScreenShotPixels s;
        s.pixels = reinterpret_cast<const uint8_t*>(px);
        s.pitch = sizeof(px[0]);  // one spare pixel per row: the pitch must be honoured
        s.width = 3;
        s.height = 2;
        return s;
    }
};

}  // namespace

TEST(ScreenShot, HeaderAndBottomUpRowsOf565) {
    Fixture565 f;
    std::vector<uint8_t> tga = EncodeScreenShotTGA(f.Source());
    ASSERT_EQ(tga.size(), 18u + 3 * 2 * 3);
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0};
    EXPECT_TRUE(std::equal(header, header + 18, tga.begin()));
    // Bottom row first, blue green red, each channel at the top of its byte.
    const uint8_t pixels[] = {0x00, 0x00, 0x00, 0x00, 0xFC, 0x00, 0xF8, 0x00, 0x00,   // black, green, blue
                              0x00, 0x00, 0xF8, 0xF8, 0xFC, 0xF8, 0xF8, 0x00, 0xF8};  // red, white, magenta
    EXPECT_TRUE(std::equal(std::begin(pixels), std::end(pixels), tga.begin() + 18));
}

TEST(ScreenShot, OtherFormatsAndRefusals) {
    // 5-5-5: white is 0x7FFF and every channel widens to 0xF8.
    uint16_t white555 = 0x7FFF;
    ScreenShotPixels s;
    s.pixels = reinterpret_cast<const uint8_t*>(&white555);
    s.pitch = 2;
    s.width = s.height = 1;
    s.redMask = 0x7C00;
    s.greenMask = 0x03E0;
    s.blueMask = 0x001F;
    std::vector<uint8_t> tga = EncodeScreenShotTGA(s);
    ASSERT_EQ(tga.size(), 21u);
    EXPECT_EQ(tga[18], 0xF8);
    EXPECT_EQ(tga[19], 0xF8);
    EXPECT_EQ(tga[20], 0xF8);

    // 32-bit XRGB keeps its bytes.
    uint32_t argb = 0x00123456;
    s.pixels = reinterpret_cast<const uint8_t*>(&argb);
    s.pitch = 4;
    s.bitCount = 32;
    s.redMask = 0xFF0000;
    s.greenMask = 0xFF00;
    s.blueMask = 0xFF;
    tga = EncodeScreenShotTGA(s);
    ASSERT_EQ(tga.size(), 21u);
    EXPECT_EQ(tga[18], 0x56);
    EXPECT_EQ(tga[19], 0x34);
    EXPECT_EQ(tga[20], 0x12);

    // 8-bit pixels and a missing block give no shot at all rather than a header-only file.
    s.bitCount = 8;
    EXPECT_TRUE(EncodeScreenShotTGA(s).empty());
    s.bitCount = 16;
    s.pixels = nullptr;
    EXPECT_TRUE(EncodeScreenShotTGA(s).empty());
}

TEST(ScreenShot, WritesNextFreeNameAndReadsBackIdentical) {
    namespace fs = std::filesystem;
    const TempDir tmp;
    ASSERT_FALSE(tmp.Path().empty());
    const fs::path dir = tmp.Path();
    std::string prefix = (dir / "Shot").string();
    // Shots 0 and 1 exist, so the next one is 2.
    std::ofstream(prefix + "0.tga") << "x";
    std::ofstream(prefix + "1.tga") << "x";
    Fixture565 f;
    std::string path = WriteScreenShot(f.Source(), prefix.c_str());
    EXPECT_EQ(path, prefix + "2.tga");
    EXPECT_EQ(ReadAll(path), EncodeScreenShotTGA(f.Source()));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    EXPECT_EQ(NextScreenShotPath(nullptr).rfind("ScreenShot", 0), 0u);
}
