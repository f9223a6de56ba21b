#include "engine/ScreenShot.h"

#include <bit>
#include <cstddef>

#include "platform/fs.h"
#include "platform/tga.h"

namespace {

// Shift and width of a channel mask, so that ((v & mask) >> shift) << (8 - bits) widens the
// channel to the top of a byte.
struct Channel {
    uint32_t mask;
    int shift;
    int bits;
};

Channel MakeChannel(uint32_t mask) {
    Channel c{mask, 0, 0};
    if (mask != 0) {
        c.shift = std::countr_zero(mask);
        c.bits = std::popcount(mask);
    }
    return c;
}

uint8_t Widen(uint32_t value, const Channel& c) {
    if (c.bits == 0) return 0;
    uint32_t v = (value & c.mask) >> c.shift;
    // Masks wider than 8 bits keep their top 8 bits.
    if (c.bits > 8) return static_cast<uint8_t>(v >> (c.bits - 8));
    return static_cast<uint8_t>(v << (8 - c.bits));
}

}  // namespace

std::vector<uint8_t> EncodeScreenShotTGA(const ScreenShotPixels& src) {
    int bytesPerPixel = src.bitCount / 8;
    if (!src.pixels || src.width <= 0 || src.height <= 0 || src.width > 0xFFFF || src.height > 0xFFFF ||
        (bytesPerPixel < 2 || bytesPerPixel > 4) || src.bitCount % 8 != 0)
        return {};

    // The block's pixels as blue, green, red rows top to bottom, for the game's one TGA writer.
    const size_t rowBytes = static_cast<size_t>(src.width) * 3;
    std::vector<uint8_t> bgr(rowBytes * static_cast<size_t>(src.height));
    Channel r = MakeChannel(src.redMask), g = MakeChannel(src.greenMask), b = MakeChannel(src.blueMask);
    uint8_t* o = bgr.data();
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* row = src.pixels + static_cast<ptrdiff_t>(y) * src.pitch;
        for (int x = 0; x < src.width; ++x) {
            const uint8_t* p = row + x * bytesPerPixel;
            uint32_t v = p[0] | (p[1] << 8);
            if (bytesPerPixel >= 3) v |= static_cast<uint32_t>(p[2]) << 16;
            if (bytesPerPixel == 4) v |= static_cast<uint32_t>(p[3]) << 24;
            *o++ = Widen(v, b);
            *o++ = Widen(v, g);
            *o++ = Widen(v, r);
        }
    }
    return pf::EncodeTga24(src.width, src.height, bgr.data(), rowBytes, false);
}

std::string NextScreenShotPath(const char* prefix) {
    std::string base = prefix ? prefix : "ScreenShot";
    for (int n = 0;; ++n) {
        std::string path = base + std::to_string(n) + ".tga";
        if (!pf::Exists(path)) return path;
    }
}

std::string WriteScreenShot(const ScreenShotPixels& src, const char* prefix) {
    std::vector<uint8_t> bytes = EncodeScreenShotTGA(src);
    if (bytes.empty()) return {};
    std::string path = NextScreenShotPath(prefix);
    if (!pf::WriteFileAtomic(path, bytes.data(), bytes.size())) return {};
    return path;
}
