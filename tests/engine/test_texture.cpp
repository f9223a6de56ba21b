// Textures: TGA decoding of every accepted kind, damaged images, the pixel codec, flags and
// naming conventions, resampling.
#include <gtest/gtest.h>

#include "../platform/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../support/AllocationWatch.h"
#include "../support/PlantedNodes.h"
#include "engine/EngineFatal.h"
#include "engine/EngineLog.h"
#include "engine/MeshTexture.h"
#include "engine/Texture.h"
#include "tga_fixtures.h"

namespace {

using tgafix::Rgba;

// The 3 × 2 picture every kind encodes: top row red, green, blue (raw packets when run-length
// coded); bottom row white, then grey twice (a run packet).
const std::vector<Rgba> kPicture = {
    {255, 0, 0, 255},   {0, 255, 0, 128},    {0, 0, 255, 255},
    {255, 255, 255, 0}, {128, 128, 128, 64}, {128, 128, 128, 64},
};

struct Kind {
    const char* label;
    int type;
    int bits;
    bool topDown;
};

TEST(TgaDecode, EveryAcceptedKindGivesTheSamePicture) {
    const Kind kinds[] = {
        {"24 raw bottom-up", 2, 24, false},  {"24 raw top-down", 2, 24, true},
        {"32 raw bottom-up", 2, 32, false},  {"32 raw top-down", 2, 32, true},
        {"24 rle bottom-up", 10, 24, false}, {"24 rle top-down", 10, 24, true},
        {"32 rle bottom-up", 10, 32, false}, {"32 rle top-down", 10, 32, true},
        {"16 raw bottom-up", 2, 16, false},  {"15 rle top-down", 10, 15, true},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.label);
        const std::vector<uint8_t> file = tgafix::Encode(kPicture, 3, 2, k.bits, k.type == 10, k.topDown);
        QUTgaImage image;
        std::string why;
        ASSERT_TRUE(QUDecodeTGA(file.data(), file.size(), image, &why)) << why;
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.height, 2);
        EXPECT_EQ(image.bits, k.bits);
        EXPECT_EQ(image.format, k.bits == 24   ? kTexFormat8880
                                : k.bits == 32 ? kTexFormat8888
                                               : kTexFormat5550);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                int r, g, b, a;
                GetTexturePixel(x, y, 3, image.pixels.data(), image.format, r, g, b, a);
                const Rgba& want = kPicture[static_cast<std::size_t>(y * 3 + x)];
                if (k.bits >= 24) {
                    EXPECT_EQ(r, want.r) << x << "," << y;
                    EXPECT_EQ(g, want.g) << x << "," << y;
                    EXPECT_EQ(b, want.b) << x << "," << y;
                } else {  // five bits a channel, widened back
                    EXPECT_NEAR(r, want.r, 8) << x << "," << y;
                    EXPECT_NEAR(g, want.g, 8) << x << "," << y;
                    EXPECT_NEAR(b, want.b, 8) << x << "," << y;
                }
                EXPECT_EQ(a, k.bits == 32 ? want.a : 255) << x << "," << y;
            }
    }
}

TEST(TgaDecode, RunLengthPacketNeverCrossesARow) {
    // 4 × 2, top-down. Row 0: two raw pixels, then a run of 5 that starts 2 pixels before the end.
    // Row 1 starts with a packet of its own.
    std::vector<uint8_t> file = tgafix::Header(10, 24, 4, 2, true);
    auto px = [&](uint8_t b, uint8_t g, uint8_t r) { file.insert(file.end(), {b, g, r}); };
    file.push_back(0x01);  // raw, 2 pixels
    px(1, 1, 1);
    px(2, 2, 2);
    file.push_back(0x80 | 4);  // run of 5
    px(9, 9, 9);
    file.push_back(0x80 | 3);  // run of 4: the whole second row
    px(7, 7, 7);
    QUTgaImage image;
    ASSERT_TRUE(QUDecodeTGA(file.data(), file.size(), image));
    const uint8_t expected[8] = {1, 2, 9, 9, 7, 7, 7, 7};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(image.pixels[static_cast<std::size_t>(i) * 3], expected[i]) << i;
}

TEST(TgaDecode, DamagedImagesAreRefusedWithoutReadingPastTheEnd) {
    const std::vector<uint8_t> good24 = tgafix::Encode(kPicture, 3, 2, 24, false, false);
    const std::vector<uint8_t> goodRle = tgafix::Encode(kPicture, 3, 2, 32, true, false);
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"half a header", std::vector<uint8_t>(good24.begin(), good24.begin() + 9)});
    cases.push_back({"raw pixels one byte short", std::vector<uint8_t>(good24.begin(), good24.end() - 1)});
    cases.push_back({"header only", std::vector<uint8_t>(good24.begin(), good24.begin() + 18)});
    cases.push_back(
        {"run-length data cut in a packet", std::vector<uint8_t>(goodRle.begin(), goodRle.end() - 2)});
    cases.push_back({"run-length data cut after a packet byte",
                     std::vector<uint8_t>(goodRle.begin(), goodRle.begin() + 19)});
    {
        std::vector<uint8_t> huge = good24;
        huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;  // 65535 × 65535 claimed
        cases.push_back({"header claims a huge image", huge});
    }
    {
        std::vector<uint8_t> idPastEnd = good24;
        idPastEnd[0] = 250;  // an image id longer than the file
        cases.push_back({"id field past the end", idPastEnd});
    }
    {
        std::vector<uint8_t> zero = good24;
        zero[12] = zero[13] = 0;
        cases.push_back({"zero width", zero});
    }
    {
        std::vector<uint8_t> mapped = good24;
        mapped[2] = 1;  // colour-mapped
        cases.push_back({"colour-mapped image", mapped});
    }
    {
        std::vector<uint8_t> eight = good24;
        eight[16] = 8;
        cases.push_back({"8-bit depth", eight});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // An exact-size heap copy, so any read past the end is caught by the address checker.
        std::vector<uint8_t> exact(c.bytes);
        QUTgaImage image;
        std::string why;
        EXPECT_FALSE(QUDecodeTGA(exact.empty() ? nullptr : exact.data(), exact.size(), image, &why));
        EXPECT_FALSE(why.empty());

        CTexture* t =
            QUCreateTextureFromMemory(exact.empty() ? nullptr : exact.data(), exact.size(), "bad.tga");
        ASSERT_NE(t->pixels, nullptr);
        EXPECT_EQ(t->format, kTexFormat5550);  // always a 16-bit pattern, never an undefined format
        QUDestroyTexture(t);
    }
}

TEST(TgaDecode, HonoursAnImageIdField) {
    std::vector<uint8_t> file = tgafix::Encode(kPicture, 3, 2, 24, false, true);
    file[0] = 4;
    file.insert(file.begin() + 18, {'n', 'a', 'm', 'e'});
    QUTgaImage image;
    ASSERT_TRUE(QUDecodeTGA(file.data(), file.size(), image));
    EXPECT_EQ(image.pixels[2], 255);  // top-left red
}

TEST(Texture, MissingAndInvalidKindPatterns) {
    CTexture* missing = QUCreateTextureFromMemory(nullptr, 0, "x.tga");
    EXPECT_EQ(missing->width, 64);
    EXPECT_EQ(missing->height, 64);
    EXPECT_EQ(missing->format, kTexFormat5550);
    for (int i : {0, 1, 897, 4095}) {
        const uint32_t v = missing->pixels[i * 2] | (missing->pixels[i * 2 + 1] << 8);
        EXPECT_EQ(v, static_cast<uint32_t>(i * 73) & 0xFFFF) << i;
    }
    QUDestroyTexture(missing);

    // A sound header of a kind we do not read: the pattern at the header's size.
    std::vector<uint8_t> mapped = tgafix::Encode(kPicture, 3, 2, 24, false, false);
    mapped[2] = 1;
    CTexture* t = QUCreateTextureFromMemory(mapped.data(), mapped.size(), "mapped.tga");
    EXPECT_EQ(t->width, 3);
    EXPECT_EQ(t->height, 2);
    EXPECT_EQ(t->format, kTexFormat5550);
    QUDestroyTexture(t);
}

// A header of a kind we do not read that claims a large image: the pattern is only as large as
// the bytes after the header could describe (64 pixels a byte), and its values are right to the
// last pixel.
TEST(Texture, InvalidKindPatternIsBoundByTheBytes) {
    std::vector<uint8_t> bare = tgafix::Header(2, 24, 8192, 8192, false);
    bare[2] = 1;  // colour-mapped
    CTexture* small = QUCreateTextureFromMemory(bare.data(), bare.size(), "bare.tga");
    EXPECT_EQ(small->width, 64);
    EXPECT_EQ(small->height, 64);
    QUDestroyTexture(small);

    std::vector<uint8_t> big = tgafix::Header(2, 8, 8192, 4096, false);
    big[2] = 1;
    big.resize(big.size() + 8192 * 4096 / 64);
    CTexture* t = QUCreateTextureFromMemory(big.data(), big.size(), "big.tga");
    ASSERT_EQ(t->width, 8192);
    ASSERT_EQ(t->height, 4096);
    const std::size_t last = 8192u * 4096u - 1;
    EXPECT_EQ(t->pixels[last * 2] | (t->pixels[last * 2 + 1] << 8), static_cast<int>((last * 73) & 0xFFFF));
    QUDestroyTexture(t);
}

// Nothing is allocated for an image before the bytes are known to hold it.
TEST(Texture, BareHeadersAllocateLittle) {
    if (!allocwatch::Available()) GTEST_SKIP() << "the allocation hooks need the sanitizer build";
    struct Case {
        const char* label;
        int type, bits;
    };
    const Case cases[] = {
        {"raw 32-bit", 2, 32}, {"run-length 32-bit", 10, 32}, {"colour-mapped", 1, 8}, {"raw 16-bit", 2, 16}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> header = tgafix::Header(c.type, c.bits, 8192, 8192, false);
        allocwatch::AllocationWatch watch;
        CTexture* t = QUCreateTextureFromMemory(header.data(), header.size(), "bare.tga");
        QUDestroyTexture(t);
        QUTgaImage image;
        EXPECT_FALSE(QUDecodeTGA(header.data(), header.size(), image)) << c.label;
        EXPECT_LT(watch.Largest(), 64u * 1024u) << c.label;
    }
}

TEST(Texture, FlagsFromFormatAndKey) {
    struct Case {
        int bits;
        bool magenta;
        uint32_t format;
        uint32_t flags;
    };
    const Case cases[] = {
        {16, false, kTexFormat5550, 0},
        {24, false, kTexFormat8880, 0},
        {24, true, kTexFormat8880, kTexColourKeyed},
        {16, true, kTexFormat5550, kTexColourKeyed},
        {32, false, kTexFormat8888, kTexAlphaBlend},
        {32, true, kTexFormat8888, kTexAlphaBlend},  // alpha formats are not scanned for the key
    };
    for (const Case& c : cases) {
        std::vector<Rgba> px(4, Rgba{10, 20, 30, 255});
        if (c.magenta) px[3] = Rgba{255, 0, 255, 255};
        const std::vector<uint8_t> file = tgafix::Encode(px, 2, 2, c.bits, false, false);
        CTexture* t = QUCreateTextureFromMemory(file.data(), file.size(), "plain.tga");
        EXPECT_EQ(t->format, c.format) << c.bits;
        EXPECT_EQ(t->flags, c.flags) << c.bits << " " << c.magenta;
        QUDestroyTexture(t);
    }
}

TEST(Texture, NamingConventions) {
    struct Case {
        const char* name;
        uint32_t flags;
        int alpha;
    };
    const Case cases[] = {
        {"wall.tga", 0, 0},
        {"glass!.tga", kTexAlphaBlend, 2},
        {"glass!08.tga", kTexAlphaBlend | kTexConstantAlpha, 136},
        {"glass!99.tga", kTexAlphaBlend | kTexConstantAlpha, 255},
        {"fire!@.tga", kTexAlphaBlend | kTexAdditive, 2},
        {"at@only.tga", 0, 0},
        {"worlds\\fx!\\spark@.tga", kTexAlphaBlend | kTexAdditive, 2},  // "!" in the folder counts
        {"cut!0", kTexAlphaBlend, 2},                                   // one digit only
    };
    const std::vector<uint8_t> file =
        tgafix::Encode(std::vector<Rgba>(4, Rgba{1, 2, 3, 255}), 2, 2, 24, false, false);
    for (const Case& c : cases) {
        CTexture* t = QUCreateTextureFromMemory(file.data(), file.size(), c.name);
        EXPECT_EQ(t->flags, c.flags) << c.name;
        EXPECT_EQ(t->alpha, c.alpha) << c.name;
        QUDestroyTexture(t);
    }
}

TEST(Texture, PixelCodecWidensAndKeys) {
    struct Case {
        uint32_t format;
        uint32_t raw;
        int r, g, b, a;
    };
    const Case cases[] = {
        {kTexFormat5550, 0x7C1F, 255, 0, 255, 0},  // key
        {kTexFormat5550, 0xFC1F, 255, 0, 255, 0},  // bit 15 ignored
        {kTexFormat5550, 0x4210, 132, 132, 132, 255}, {kTexFormat5650, 0xF81F, 255, 0, 255, 0},
        {kTexFormat5650, 0x0400, 0, 130, 0, 255},  // green 32 of 63
        {kTexFormat5551, 0x7C1F, 255, 0, 255, 0},  // no key: alpha bit clear
        {kTexFormat5551, 0x83E0, 0, 255, 0, 255},     {kTexFormat4444, 0x8F0A, 255, 0, 170, 136},
    };
    for (const Case& c : cases) {
        uint8_t px[2] = {static_cast<uint8_t>(c.raw), static_cast<uint8_t>(c.raw >> 8)};
        int r, g, b, a;
        GetTexturePixel(0, 0, 1, px, c.format, r, g, b, a);
        EXPECT_EQ(r, c.r) << std::hex << c.format << " " << c.raw;
        EXPECT_EQ(g, c.g) << std::hex << c.format << " " << c.raw;
        EXPECT_EQ(b, c.b) << std::hex << c.format << " " << c.raw;
        EXPECT_EQ(a, c.a) << std::hex << c.format << " " << c.raw;
    }
    // Alpha 0 in a format without alpha writes the key.
    uint8_t out[3] = {};
    SetTexturePixel(0, 0, 1, out, kTexFormat8880, 12, 34, 56, 0);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 255);
}

TEST(Texture, UnknownFormatIsFatal) {
    QUSetFatalErrorHook([](const char* where, const char*) { throw std::runtime_error(where); });
    EXPECT_THROW(GetTextureBPP(0x1234), std::runtime_error);
    uint8_t px[4] = {};
    int r, g, b, a;
    EXPECT_THROW(GetTexturePixel(0, 0, 1, px, 0x1234, r, g, b, a), std::runtime_error);
    QUSetFatalErrorHook(nullptr);
}

// A 4 × 4 key-format image with a 2 × 2 block (top-left) holding n key pixels.
CTexture* KeyBlock(int keyed) {
    CTexture* t = QUCreateSizedTexture(4, 4, kTexFormat8880);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) SetTexturePixel(x, y, 4, t->pixels, kTexFormat8880, 100, 50, 20, 255);
    SetTexturePixel(1, 0, 4, t->pixels, kTexFormat8880, 200, 150, 40, 255);
    const int keys[3][2] = {{0, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < keyed; ++i)
        SetTexturePixel(keys[i][0], keys[i][1], 4, t->pixels, kTexFormat8880, 0, 0, 0, 0);
    return t;
}

TEST(Texture, BoxReductionRespectsTheKey) {
    int r, g, b, a;
    CTexture* three = KeyBlock(3);
    three->ConvertAndResize(2, 2, kTexFormat8880);
    GetTexturePixel(0, 0, 2, three->pixels, kTexFormat8880, r, g, b, a);
    EXPECT_EQ(a, 0);  // more than half the block is transparent
    QUDestroyTexture(three);

    CTexture* two = KeyBlock(2);
    two->ConvertAndResize(2, 2, kTexFormat8880);
    GetTexturePixel(0, 0, 2, two->pixels, kTexFormat8880, r, g, b, a);
    EXPECT_EQ(a, 255);  // the mean of the two opaque pixels only
    EXPECT_EQ(r, 150);
    EXPECT_EQ(g, 100);
    EXPECT_EQ(b, 30);
    GetTexturePixel(1, 1, 2, two->pixels, kTexFormat8880, r, g, b, a);
    EXPECT_EQ(r, 100);  // an untouched block averages to itself
    QUDestroyTexture(two);
}

TEST(Texture, BilinearEnlargementTakesTheNearerSampleAtTheKey) {
    // 2 × 1: opaque white then the key, enlarged to 16 × 1 (steps of 1/8 pixel = 32/256).
    CTexture* t = QUCreateSizedTexture(2, 1, kTexFormat8880);
    SetTexturePixel(0, 0, 2, t->pixels, kTexFormat8880, 255, 255, 255, 255);
    SetTexturePixel(1, 0, 2, t->pixels, kTexFormat8880, 0, 0, 0, 0);
    t->ConvertAndResize(16, 1, kTexFormat8880);
    int r, g, b, a;
    GetTexturePixel(0, 0, 16, t->pixels, kTexFormat8880, r, g, b, a);  // f = 0: first sample
    EXPECT_EQ(a, 255);
    GetTexturePixel(1, 0, 16, t->pixels, kTexFormat8880, r, g, b, a);  // f = 32: second sample
    EXPECT_EQ(a, 0);
    QUDestroyTexture(t);

    // Two opaque samples blend.
    CTexture* grey = QUCreateSizedTexture(2, 1, kTexFormat8880);
    SetTexturePixel(0, 0, 2, grey->pixels, kTexFormat8880, 0, 0, 0, 255);
    SetTexturePixel(1, 0, 2, grey->pixels, kTexFormat8880, 200, 200, 200, 255);
    grey->ConvertAndResize(4, 1, kTexFormat8880);
    GetTexturePixel(1, 0, 4, grey->pixels, kTexFormat8880, r, g, b, a);  // f = 128
    EXPECT_EQ(r, 100);
    QUDestroyTexture(grey);
}

TEST(Texture, LoadRulesResizeAndConvert) {
    QUTextureLoadRules& rules = QUGetTextureLoadRules();
    const QUTextureLoadRules saved = rules;
    rules.powerOfTwo = true;
    rules.keepDeepFormats = false;
    const std::vector<uint8_t> file =
        tgafix::Encode(std::vector<Rgba>(15, Rgba{40, 80, 120, 255}), 5, 3, 24, false, false);
    CTexture* t = QUCreateTextureFromMemory(file.data(), file.size(), "odd.tga");
    EXPECT_EQ(t->width, 8);
    EXPECT_EQ(t->height, 4);
    EXPECT_EQ(t->format, kTexFormat5550);
    QUDestroyTexture(t);
    rules = saved;
}

TEST(Texture, CopyDuplicatesPixelsAndMips) {
    CTexture* t = QUCreateSizedTexture(64, 64, kTexFormat5650);
    std::memset(t->pixels, 0x5A, 64 * 64 * 2);
    t->MakeMipLevels(2);
    ASSERT_EQ(t->mipLevels, 2);
    t->SetName("base.tga");
    t->decalGroup = 7;
    CTexture* c = QUCopyTexture(t);
    ASSERT_NE(c->pixels, t->pixels);
    EXPECT_EQ(std::memcmp(c->pixels, t->pixels, (64 * 64 + 32 * 32 + 16 * 16) * 2), 0);
    EXPECT_STREQ(c->name, "base.tga");
    EXPECT_NE(c->name, t->name);
    EXPECT_EQ(c->decalGroup, 0);
    QUDestroyTexture(c);
    QUDestroyTexture(t);
}

// The software rasteriser's copy of a texture goes with the texture: a texture made after
// another is destroyed often gets both its address and its pixels' address (outside the address
// sanitizer, which holds freed memory back), and was drawn with the old one's copy.
TEST(Texture, SoftwareTexelsAreEachTexturesOwn) {
    const uint16_t colours[] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    for (int round = 0; round < 8; ++round) {
        const uint16_t colour = colours[round % 4];
        CTexture* t = QUCreateSizedTexture(16, 16, kTexFormat5650);
        auto* pixels = reinterpret_cast<uint16_t*>(t->pixels);
        std::fill(pixels, pixels + 16 * 16, colour);
        const uint16_t* texels = MeshTextureTexels64(t);
        ASSERT_NE(texels, nullptr);
        EXPECT_EQ(texels[0], colour) << "round " << round;
        EXPECT_EQ(texels[64 * 64 - 1], colour) << "round " << round;
        QUDestroyTexture(t);
    }
}

class TextureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.Path().empty());
        old_ = std::filesystem::current_path();
        dir_ = tmp_.Path();
        std::filesystem::current_path(dir_);
        QULogStartNewRun();
    }
    void TearDown() override { std::filesystem::current_path(old_); }
    static std::string ReadAll(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    TempDir tmp_;
    std::filesystem::path old_, dir_;
};

TEST_F(TextureFiles, LoadFromFileAndMissingFileIsLogged) {
    const std::vector<uint8_t> file = tgafix::Encode(kPicture, 3, 2, 32, true, false);
    std::ofstream(dir_ / "pic!.tga", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    CTexture* t = QUCreateTextureFromFile("pic!.tga");
    EXPECT_EQ(t->width, 3);
    EXPECT_EQ(t->format, kTexFormat8888);
    EXPECT_EQ(t->flags, kTexAlphaBlend);
    EXPECT_EQ(t->alpha, 2);
    QUDestroyTexture(t);

    CTexture* missing = QUCreateTextureFromFile("nowhere.tga");
    EXPECT_EQ(missing->width, 64);
    QUDestroyTexture(missing);
    EXPECT_EQ(ReadAll(dir_ / "quorlo.log"), "LOG: (CTexture::LoadTGA) Failed to open TGA: nowhere.tga");
}

// A folder opens but is no image (an empty path in the table names the texture folder): the
// missing pattern, logged as unreadable, rather than a buffer sized by seeking in a folder.
TEST_F(TextureFiles, FolderGivesTheMissingPattern) {
    std::filesystem::create_directory(dir_ / "textures");
    CTexture* t = QUCreateTextureFromFile("textures");
    EXPECT_EQ(t->width, 64);
    EXPECT_EQ(t->height, 64);
    QUDestroyTexture(t);
    EXPECT_EQ(ReadAll(dir_ / "quorlo.log"), "LOG: (CTexture::LoadTGA) Corrupt TGA: textures\n");
}

TEST_F(TextureFiles, LogTruncatesOncePerRun) {
    QULog("A", "first %d\n", 1);
    QULog("B", "second");
    EXPECT_EQ(ReadAll(dir_ / "quorlo.log"), "LOG: (A) first 1\nLOG: (B) second");
    QULogStartNewRun();
    QULog("C", "fresh\n");
    EXPECT_EQ(ReadAll(dir_ / "quorlo.log"), "LOG: (C) fresh\n");
}

// The log is the engine's own file. At a run's first entry, whatever stands at its name (a link to
// a file of the player's or one that leads nowhere yet, a FIFO nobody reads, a device) is replaced
// by the log, never written through nor waited on; one put there later in the run is left alone
// and the entry goes to the debug output only.
TEST_F(TextureFiles, TheLogIsNeverWrittenThroughWhatStandsAtItsName) {
    const std::string log = (dir_ / "quorlo.log").string();
    const std::string players = tmp_.Write("elsewhere/player.txt", "the player's");
    using planted::Node;
    const struct {
        const char* name;
        Node node;
    } plants[] = {
        {"a link", Node::LinkToFile},
        {"a link that leads nowhere yet", Node::DanglingLink},
        {"a FIFO", Node::Fifo},
        {"a device", Node::Device},
    };
    const auto logWithoutWaiting = [&](const char* tag) {
        planted::WithoutWaiting([&] { QULog(tag, "entry\n"); }, log, tag);
    };
    for (const auto& p : plants) {
        SCOPED_TRACE(p.name);
        std::filesystem::remove(log);
        if (!planted::Plant(p.node, log, players)) {
            EXPECT_FALSE(planted::CanPlant(p.node)) << "could not plant it";
            continue;  // devices need root
        }
        QULogStartNewRun();
        logWithoutWaiting("First");
        EXPECT_EQ(planted::TypeAt(log), mode_t(S_IFREG));
        EXPECT_EQ(ReadAll(log), "LOG: (First) entry\n");

        std::filesystem::remove(log);
        ASSERT_TRUE(planted::Plant(p.node, log, players));
        logWithoutWaiting("Later");
        EXPECT_EQ(planted::TypeAt(log), planted::TypeOf(p.node)) << "what stood there changed";
        EXPECT_EQ(ReadAll(players), "the player's");
        EXPECT_FALSE(std::filesystem::exists(players + ".made"));
    }
}

}  // namespace
