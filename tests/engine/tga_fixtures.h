#pragma once
// Tiny TGA images written in code: an 18-byte header and the pixels, raw or run-length.
#include <cstdint>
#include <cstring>
#include <vector>

namespace tgafix {

struct Rgba {
    uint8_t r, g, b, a;
};

inline std::vector<uint8_t> Header(int type, int bits, int width, int height, bool topDown) {
    std::vector<uint8_t> h(18, 0);
    h[2] = static_cast<uint8_t>(type);
    h[12] = static_cast<uint8_t>(width);
    h[13] = static_cast<uint8_t>(width >> 8);
    h[14] = static_cast<uint8_t>(height);
    h[15] = static_cast<uint8_t>(height >> 8);
    h[16] = static_cast<uint8_t>(bits);
    h[17] = static_cast<uint8_t>((topDown ? 0x20 : 0) | (bits == 32 ? 8 : 0));
    return h;
}

inline void AppendPixel(std::vector<uint8_t>& out, const Rgba& p, int bits) {
    if (bits == 15 || bits == 16) {
        const uint16_t v = static_cast<uint16_t>(((p.r >> 3) << 10) | ((p.g >> 3) << 5) | (p.b >> 3));
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
        return;
    }
    out.push_back(p.b);
    out.push_back(p.g);
    out.push_back(p.r);
    if (bits == 32) out.push_back(p.a);
}

// pixels: rows top to bottom. Run-length images use one raw packet for a row's first pixel and
// a run packet for the rest when the rest is uniform, else raw packets: both kinds appear.
inline std::vector<uint8_t> Encode(const std::vector<Rgba>& pixels, int width, int height, int bits, bool rle,
                                   bool topDown) {
    std::vector<uint8_t> out = Header(rle ? 10 : 2, bits, width, height, topDown);
    for (int i = 0; i < height; ++i) {
        const int row = topDown ? i : height - 1 - i;
        const Rgba* p = pixels.data() + static_cast<std::size_t>(row) * width;
        if (!rle) {
            for (int x = 0; x < width; ++x) AppendPixel(out, p[x], bits);
            continue;
        }
        out.push_back(0x00);  // raw packet of one
        AppendPixel(out, p[0], bits);
        if (width == 1) continue;
        bool uniform = true;
        for (int x = 2; x < width; ++x) uniform = uniform && std::memcmp(&p[x], &p[1], sizeof(Rgba)) == 0;
        if (uniform) {
            out.push_back(static_cast<uint8_t>(0x80 | (width - 2)));
            AppendPixel(out, p[1], bits);
        } else {
            out.push_back(static_cast<uint8_t>(width - 2));
            for (int x = 1; x < width; ++x) AppendPixel(out, p[x], bits);
        }
    }
    return out;
}

}  // namespace tgafix
