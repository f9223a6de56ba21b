// Interface font: faces from a TrueType file at the game's four cell heights, text drawn into
// 16-bit pixels and kept inside its rectangle.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/text.h"

namespace {

const char* kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct Canvas {
    int w, h;
    std::vector<uint16_t> px;
    Canvas(int width, int height, uint16_t fill) : w(width), h(height), px(size_t(width * height), fill) {}
    pf::text::Target Target() { return {px.data(), w * 2, w, h}; }
    uint16_t At(int x, int y) const { return px[size_t(y * w + x)]; }
};

}  // namespace

TEST(Text, FontsAtTheGameCellHeights) {
    for (int height : {14, 38, 19, 78, 18, 48, 24, 96}) {
        pf::text::Font* font = pf::text::CreateFont(kFace, height, height == 78 || height == 96 ? 800 : 400);
        ASSERT_NE(font, nullptr) << height;
        EXPECT_EQ(pf::text::GetCellHeight(font), height);
        EXPECT_GT(pf::text::GetAscent(font), height / 2);
        EXPECT_LT(pf::text::GetAscent(font), height);
        // Glyphs of the face fit the cell: a line of capitals and descenders measures one cell.
        pf::text::Size s = pf::text::MeasureText(font, "Hgjy");
        EXPECT_EQ(s.height, height);
        EXPECT_GT(s.width, height);
        pf::text::DeleteFont(font);
    }
}

TEST(Text, BadFontFilesGiveNoFont) {
    EXPECT_EQ(pf::text::CreateFont("/nonexistent/font.ttf", 14, 400), nullptr);
    std::string junk = ::testing::TempDir() + "/junk-" + std::to_string(::getpid()) + ".ttf";
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("this is no font", f);
    std::fclose(f);
    EXPECT_EQ(pf::text::CreateFont(junk, 14, 400), nullptr);
    std::remove(junk.c_str());
    EXPECT_EQ(pf::text::CreateFont(kFace, 0, 400), nullptr);
    EXPECT_EQ(pf::text::CreateFont(kFace, -14, 400), nullptr);
    // Drawing with no font draws nothing.
    Canvas c(8, 8, 0x1234);
    EXPECT_EQ(pf::text::DrawText(nullptr, c.Target(), {0, 0, 8, 8}, "x", 0xFFFFFF), 0);
    EXPECT_EQ(c.At(3, 3), 0x1234);
}

TEST(Text, DrawsInsideTheRectangleOnly) {
    pf::text::Font* font = pf::text::CreateFont(kFace, 38, 400);
    ASSERT_NE(font, nullptr);
    const uint16_t kFill = 0x0000;
    struct Case {
        pf::text::Rect rect;
        unsigned format;
        bool opaque;
    };
    const Case cases[] = {
        {{20, 20, 140, 70}, pf::text::kCenter | pf::text::kVCenter, false},
        {{20, 20, 60, 40}, pf::text::kLeft, false},    // text much larger than its box
        {{-30, -10, 40, 30}, pf::text::kRight, true},  // box partly off the target
        {{150, 90, 400, 300}, pf::text::kLeft, true},  // box running off the far corner
    };
    for (const Case& k : cases) {
        Canvas c(160, 100, kFill);
        pf::text::DrawText(font, c.Target(), k.rect, "WWW\nggg", 0x00FFFFFF, k.format, k.opaque, 0x000000FF);
        int inside = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                bool in = x >= k.rect.left && x < k.rect.right && y >= k.rect.top && y < k.rect.bottom;
                if (c.At(x, y) != kFill) {
                    EXPECT_TRUE(in) << "pixel " << x << "," << y << " outside the box";
                    ++inside;
                }
            }
        if (k.rect.left < 150) {
            EXPECT_GT(inside, 0);
        }
    }
    pf::text::DeleteFont(font);
}

TEST(Text, ColoursFollowTheTargetMasks) {
    pf::text::Font* font = pf::text::CreateFont(kFace, 48, 400);
    ASSERT_NE(font, nullptr);
    // 0x00BBGGRR red text, centred in a box wide enough for a solid stroke.
    Canvas c565(64, 64, 0);
    pf::text::DrawText(font, c565.Target(), {0, 0, 64, 64}, "I", 0x000000FF,
                       pf::text::kCenter | pf::text::kVCenter);
    EXPECT_EQ(c565.At(32, 32), 0xF800);
    Canvas c555(64, 64, 0);
    pf::text::Target t = c555.Target();
    t.redMask = 0x7C00;
    t.greenMask = 0x03E0;
    t.blueMask = 0x001F;
    pf::text::DrawText(font, t, {0, 0, 64, 64}, "I", 0x00FF0000, pf::text::kCenter | pf::text::kVCenter);
    EXPECT_EQ(c555.At(32, 32), 0x001F);
    // Opaque background fills the line box with the background colour.
    Canvas bg(64, 64, 0);
    pf::text::DrawText(font, bg.Target(), {0, 0, 64, 64}, "I", 0x000000FF, pf::text::kLeft, true, 0x0000FF00);
    EXPECT_EQ(bg.At(1, 1), 0x07E0);
    // UTF-8 and Latin-1 bytes both draw something.
    EXPECT_GT(pf::text::MeasureText(font, "\xC3\xA9").width, 0);
    EXPECT_EQ(pf::text::MeasureText(font, "\xE9").width, pf::text::MeasureText(font, "\xC3\xA9").width);
    pf::text::DeleteFont(font);
}

// A text reads as UTF-8 only when every byte from 0x80 up lies in a whole sequence; one stray
// byte (a Latin-1 letter, a sequence cut short) makes the whole text read one character a byte.
TEST(Text, ATextReadsAsUtf8OnlyWhenEverySequenceIsWhole) {
    const struct {
        const char* name;
        std::string text;
        bool utf8;
    } cases[] = {
        {"empty", "", true},
        {"plain ASCII", "city ring", true},
        {"Cyrillic", "\xD0\xA2\xD1\x80\xD0\xB0\xD1\x81\xD1\x81\xD0\xB0", true},
        {"three and four bytes", "\xE6\x97\xA5 \xF0\x9F\x9A\x97", true},
        {"a Latin-1 letter", "caf\xE9", false},
        {"a sequence cut short at the end", "\xD0\xA2\xD1", false},
        {"a lead byte without its continuation", "\xD0 a", false},
        {"a stray continuation byte", "a\x80", false},
        {"a byte that starts nothing", "\xF8\x80\x80\x80\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(pf::text::IsUtf8(c.text), c.utf8) << c.name;
}
