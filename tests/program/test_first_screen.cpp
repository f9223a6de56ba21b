// The real program's first picture, headless with scripted input: the first screen's background,
// the current theme's scene, the title overlay and the pointer, compared with a golden image
// (tests/program/data/first_screen.png) with a small tolerance, and checked where the engine
// manager places the overlay and the pointer. SKARVEL_UPDATE_GOLDEN=1 rewrites the golden image.
#include "../platform/TempDir.h"
#include "KvrProcess.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>


namespace {

struct Rgb8 {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Reads an 8-bit RGB PNG without interlacing (what the platform's screenshot writes).
bool ReadPng(const std::string& path, Rgb8& out) {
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

int RunProgram(const std::string& dir, const kvrtest::Env& env, const std::vector<std::string>& args) {
    return kvrtest::RunKvr(dir, args, env);
}

}  // namespace

TEST(FirstScreen, HeadlessPictureMatchesTheGoldenImage) {
    const std::string content = std::string(SKARVEL_BUILD_DIR) + "/content";
    if (!std::filesystem::exists(content + "/ZANK.rtb")) GTEST_SKIP() << "no content set: build 'content' first";
    TempDir dir;
    std::filesystem::copy(content, dir.Path() + "/game", std::filesystem::copy_options::recursive);
    const std::string shot = dir / "shot.png";
    // The mouse at (320, 300); a few updates so that the scene drawn in one is shown under the
    // next one's overlays.
    const std::string events = dir.Write("events.txt", "0 move 320 300\n6 screenshot " + shot + "\n7 close\n");
    const int rc = RunProgram(dir / "game",
                              {{"SDL_VIDEODRIVER", "dummy"},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"XDG_RUNTIME_DIR", dir.Path()},
                               {"SKARVEL_SETTINGS", dir / "settings.ini"},
                               {"SKARVEL_EVENTS", events},
                               {"SKARVEL_FRAME_MS", "33"}},
                              {"/NOINTROVIDEO"});
    ASSERT_EQ(rc, 0);
    Rgb8 got;
    ASSERT_TRUE(ReadPng(shot, got));
    ASSERT_EQ(got.width, 640);
    ASSERT_EQ(got.height, 480);

    // Placement: the pointer's tip (its black outline) at the mouse position, the arrow's yellow
    // body below it; the title panel centred at the top.
    const uint8_t* tip = got.At(320, 300);
    EXPECT_LT(tip[0] + tip[1] + tip[2], 60);
    const uint8_t* body = got.At(320, 310);
    EXPECT_GT(body[0], 200);
    EXPECT_GT(body[1], 150);
    EXPECT_LT(body[2], 140);
    const uint8_t* panel = got.At(320, 40);
    EXPECT_GT(panel[0], 200);  // orange face or white text
    EXPECT_GT(panel[1], 100);
    const uint8_t* outside = got.At(185, 40);  // left of the panel: not orange
    EXPECT_FALSE(outside[0] > 200 && outside[1] > 100 && outside[2] < 100);

    const std::string golden = std::string(SKARVEL_TEST_DATA) + "/first_screen.png";
    const char* update = std::getenv("SKARVEL_UPDATE_GOLDEN");
    if (update && *update == '1') std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
    Rgb8 want;
    ASSERT_TRUE(ReadPng(golden, want)) << golden;
    ASSERT_EQ(want.width, got.width);
    ASSERT_EQ(want.height, got.height);
    int differing = 0;
    for (size_t i = 0; i < got.rgb.size(); i += 3)
        if (std::abs(got.rgb[i] - want.rgb[i]) > 12 || std::abs(got.rgb[i + 1] - want.rgb[i + 1]) > 12 ||
            std::abs(got.rgb[i + 2] - want.rgb[i + 2]) > 12)
            ++differing;
    std::filesystem::copy_file(shot, std::string(SKARVEL_BUILD_DIR) + "/first_screen.png",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_LE(differing, 640 * 480 / 200) << "see " << SKARVEL_BUILD_DIR << "/first_screen.png";
}
