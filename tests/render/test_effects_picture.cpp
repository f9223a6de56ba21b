// The effects over the generated scene, headless at 800 x 600: particles of every definition,
// a crate's drop shadow and a bend of skid marks, compared with the golden image
// tests/render/data/effects.png (looked at by eye when it was made). SKARVEL_UPDATE_GOLDEN=1
// rewrites it; the picture of each run is left as <build>/effects.png.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>

#include "../support/EffectsScene.h"
#include "render/Random.h"

namespace {

uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Reads an 8-bit RGB PNG without interlacing (what the platform's screenshot writes).
bool ReadPng(const std::string& path, pf::Image& out) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> b{std::istreambuf_iterator<char>(f), {}};
    if (b.size() < 33 || std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) != 0) return false;
    std::vector<uint8_t> idat;
    size_t pos = 8;
    while (pos + 12 <= b.size()) {
        const uint32_t len = Be32(&b[pos]);
        const std::string type(reinterpret_cast<const char*>(&b[pos + 4]), 4);
        if (pos + 12 + len > b.size()) return false;
        const uint8_t* d = &b[pos + 8];
        if (type == "IHDR") {
            out.width = int(Be32(d));
            out.height = int(Be32(d + 4));
            if (d[8] != 8 || d[9] != 2 || d[12] != 0) return false;
        } else if (type == "IDAT") {
            idat.insert(idat.end(), d, d + len);
        }
        pos += 12 + len;
    }
    const size_t stride = size_t(out.width) * 3;
    std::vector<uint8_t> raw((stride + 1) * out.height);
    uLongf rawLen = raw.size();
    if (uncompress(raw.data(), &rawLen, idat.data(), idat.size()) != Z_OK || rawLen != raw.size()) return false;
    out.rgb.assign(stride * out.height, 0);
    for (int y = 0; y < out.height; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* row = &out.rgb[y * stride];
        const uint8_t* up = y ? &out.rgb[(y - 1) * stride] : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            const int a = i >= 3 ? row[i - 3] : 0, u = up ? up[i] : 0, c = (up && i >= 3) ? up[i - 3] : 0;
            int pred = 0;
            switch (filter) {
            case 1: pred = a; break;
            case 2: pred = u; break;
            case 3: pred = (a + u) / 2; break;
            case 4: {
                const int p = a + u - c, pa = std::abs(p - a), pb = std::abs(p - u), pc = std::abs(p - c);
                pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? u : c);
                break;
            }
            default: break;
            }
            row[i] = uint8_t(in[i] + pred);
        }
    }
    return true;
}

// Pixels further apart than 12 in a channel count as differing.
bool SamePicture(const pf::Image& a, const pf::Image& b, int& differing) {
    if (a.width != b.width || a.height != b.height)
        return false;
    differing = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        if (std::abs(a.rgb[i] - b.rgb[i]) > 12 || std::abs(a.rgb[i + 1] - b.rgb[i + 1]) > 12 ||
            std::abs(a.rgb[i + 2] - b.rgb[i + 2]) > 12)
            ++differing;
    return true;
}

}  // namespace

TEST(EffectsPicture, ParticlesShadowAndSkidMarksOverTheScene) {
    const std::string content = std::string(SKARVEL_BUILD_DIR) + "/content";
    if (!std::filesystem::exists(content + "/ZANK.rtb"))
        GTEST_SKIP() << "no content set: build 'content' first";
    RandomSeed();
    // A private copy: the asset manager writes into its folder.
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("effects-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::copy(content, dir, std::filesystem::copy_options::recursive);
    pf::Image got;
    {
        effectsscene::Scene scene(dir.string());
        ASSERT_TRUE(scene.Ok());
        for (int i = 0; i < 40; ++i) {
            scene.KeepParticles(true);
            scene.Step();
        }
        got = scene.Picture();
        ASSERT_EQ(scene.Shadows().GetShadowCount(), 1u);
        EXPECT_TRUE(scene.Shadows().GetShadows().front()->HasMesh());
        // One may have ended in the last update: every one runs again at once.
        scene.KeepParticles(true);
        EXPECT_EQ(scene.RunningSystems(), int(std::size(effectsscene::kEmitters)));
    }
    std::filesystem::remove_all(dir);
    ASSERT_EQ(got.width, 800);
    ASSERT_EQ(got.height, 600);
    const std::string shot = std::string(SKARVEL_BUILD_DIR) + "/effects.png";
    ASSERT_TRUE(pf::WritePng(shot, got));
    const std::string golden = std::string(SKARVEL_TEST_DATA) + "/effects.png";
    const char* update = std::getenv("SKARVEL_UPDATE_GOLDEN");
    if (update && *update == '1')
        std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
    pf::Image want;
    ASSERT_TRUE(ReadPng(golden, want)) << golden;
    int differing = 0;
    ASSERT_TRUE(SamePicture(got, want, differing));
    EXPECT_LE(differing, 800 * 600 / 200) << "see " << shot;
}
