/*
 * Decodes a PNG file into the tightly packed RGB bytes of a pf::Image. ReadPng walks the chunks,
 * joins the compressed data, inflates it in one call and then undoes the row filters from top to
 * bottom. A false return can leave out partly changed, so use it only after true.
 */
#pragma once
// Reads an 8-bit RGB PNG without interlacing (what the platform's screenshot writer makes), for
// comparing pictures with golden images.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/window.h"

namespace pngread {

inline uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace pngread

inline bool ReadPng(const std::string& path, pf::Image& out) {
    using pngread::Be32;
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> b{std::istreambuf_iterator<char>(f), {}};
    // 33 bytes are the 8 of the signature plus a 25-byte header chunk.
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
            if (d[8] != 8 || d[9] != 2 || d[12] != 0 || out.width <= 0 || out.height <= 0 || out.width > 8192 ||
                out.height > 8192)
                return false;
        } else if (type == "IDAT") {
            // The zlib stream may be split over several IDAT chunks and inflates only once joined.
            idat.insert(idat.end(), d, d + len);
        }
        pos += 12 + len;
    }
    if (out.width <= 0 || out.height <= 0) return false;
    const size_t stride = size_t(out.width) * 3;
    // A filter byte precedes each row: 2 x 3 pixels need (6 + 1) * 3 = 21 bytes.
    std::vector<uint8_t> raw((stride + 1) * out.height);
    uLongf rawLen = raw.size();
    // rawLen goes in as the capacity and comes back as the bytes produced, so a short stream is
    // refused.
    if (uncompress(raw.data(), &rawLen, idat.data(), idat.size()) != Z_OK || rawLen != raw.size()) return false;
    out.rgb.assign(stride * out.height, 0);
    for (int y = 0; y < out.height; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* row = &out.rgb[y * stride];
        const uint8_t* up = y ? &out.rgb[(y - 1) * stride] : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            // Left, above and above-left bytes of the same channel, already decoded; outside the
            // picture they count as 0.
            const int a = i >= 3 ? row[i - 3] : 0, u = up ? up[i] : 0, c = (up && i >= 3) ? up[i - 3] : 0;
            int pred = 0;
            switch (filter) {
            case 1: pred = a; break;
            case 2: pred = u; break;
            case 3: pred = (a + u) / 2; break;
            case 4: {
                // Paeth: a = 10, u = 20, c = 15 give p = 15 and distances 5, 5, 0, so c is taken.
                const int p = a + u - c, pa = std::abs(p - a), pb = std::abs(p - u), pc = std::abs(p - c);
                pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? u : c);
                break;
            }
            default: break;
            }
            // The sum wraps at 256: 250 + 10 gives 4.
            row[i] = uint8_t(in[i] + pred);
        }
    }
    return true;
}
