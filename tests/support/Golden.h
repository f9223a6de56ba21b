#pragma once
// The one golden-image check of the tests: a drawn picture against its golden PNG in the test
// data. The picture is also written as PNG into the build tree for a look by eye;
// SKARVEL_UPDATE_GOLDEN=1 rewrites the golden image from it first. A pixel matches when every
// channel is within the rule's tolerance of the golden pixel (or, with neighbours, of one of the
// eight around it: rounding may move an edge by a pixel); at most maxOff pixels may miss.
#include "platform/window.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace golden {

struct Rule {
    int channel = 12;         // largest difference of one channel
    bool neighbours = false;  // a neighbour's value counts too
    int maxOff = 0;           // pixels allowed to miss
};

// Reads an 8-bit RGB PNG without interlacing (what pf::WritePng and the screenshots write), any
// row filter; false on anything else or a bad checksum.
inline bool ReadPng(const std::string& path, pf::Image& out) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(f), {}};
    if (b.size() < 33 || std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) != 0) return false;
    auto be32 = [&](size_t at) {
        return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
    };
    std::vector<uint8_t> idat;
    out = pf::Image{};
    for (size_t at = 8; at + 12 <= b.size();) {
        const uint32_t len = be32(at);
        if (at + 12 + len > b.size() || crc32(0, b.data() + at + 4, len + 4) != be32(at + 8 + len))
            return false;
        const std::string type(b.begin() + at + 4, b.begin() + at + 8);
        const uint8_t* d = &b[at + 8];
        if (type == "IHDR") {
            out.width = int(be32(at + 8));
            out.height = int(be32(at + 12));
            if (d[8] != 8 || d[9] != 2 || d[12] != 0 || out.width <= 0 || out.height <= 0 ||
                out.width > 8192 || out.height > 8192)
                return false;
        } else if (type == "IDAT") {
            idat.insert(idat.end(), d, d + len);
        }
        at += 12 + len;
    }
    const size_t stride = size_t(out.width) * 3;
    std::vector<uint8_t> raw((stride + 1) * out.height);
    uLongf rawLen = raw.size();
    if (raw.empty() || uncompress(raw.data(), &rawLen, idat.data(), idat.size()) != Z_OK ||
        rawLen != raw.size())
        return false;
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
            case 0: break;
            case 1: pred = a; break;
            case 2: pred = u; break;
            case 3: pred = (a + u) / 2; break;
            case 4: {
                const int p = a + u - c, pa = std::abs(p - a), pb = std::abs(p - u), pc = std::abs(p - c);
                pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? u : c);
                break;
            }
            default: return false;
            }
            row[i] = uint8_t(in[i] + pred);
        }
    }
    return true;
}

// How many pixels of the picture miss the golden picture under the rule.
inline int PixelsOff(const pf::Image& now, const pf::Image& want, const Rule& rule) {
    auto close = [&](size_t i, size_t j) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(now.rgb[i + c]) - int(want.rgb[j + c])) > rule.channel) return false;
        return true;
    };
    int off = 0;
    for (int y = 0; y < now.height; ++y)
        for (int x = 0; x < now.width; ++x) {
            const size_t i = (size_t(y) * now.width + x) * 3;
            bool ok = close(i, i);
            for (int dy = -1; dy <= 1 && !ok && rule.neighbours; ++dy)
                for (int dx = -1; dx <= 1 && !ok; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < now.width && ny < now.height)
                        ok = close(i, (size_t(ny) * now.width + nx) * 3);
                }
            off += ok ? 0 : 1;
        }
    return off;
}

// The picture against the golden PNG at goldenPath; lookName is the PNG written into the build
// tree. mayUpdate false keeps SKARVEL_UPDATE_GOLDEN from writing (a variant of the same picture).
inline void ExpectMatches(const pf::Image& now, const std::string& goldenPath, const Rule& rule,
                          const std::string& lookName, bool mayUpdate = true) {
    const std::string look = std::string(SKARVEL_BUILD_DIR) + "/" + lookName;
    ASSERT_TRUE(pf::WritePng(look, now)) << look;
    const char* update = std::getenv("SKARVEL_UPDATE_GOLDEN");
    if (mayUpdate && update && *update == '1') { ASSERT_TRUE(pf::WritePng(goldenPath, now)) << goldenPath; }
    pf::Image want;
    ASSERT_TRUE(ReadPng(goldenPath, want))
        << "missing or damaged golden " << goldenPath << " (SKARVEL_UPDATE_GOLDEN=1 writes it)";
    ASSERT_EQ(want.width, now.width) << goldenPath;
    ASSERT_EQ(want.height, now.height) << goldenPath;
    EXPECT_LE(PixelsOff(now, want, rule), rule.maxOff)
        << "pixels away from " << goldenPath << ": see " << look;
}

}  // namespace golden
