/*
 * Reads, checks and writes TGA images held in memory. CheckTga judges the header and the byte
 * count first; DecodeTga and UncompressedTgaRows both start from it and rely on the limits it has
 * proved. DecodeTga copies the pixels out upright, whereas UncompressedTgaRows only points into
 * the caller's bytes. EncodeTga24 is the way back, from pixel rows to a complete file.
 */
#include "platform/tga.h"

#include <algorithm>
#include <cstring>

namespace pf {

namespace {

// Built byte by byte, so neither the alignment of p nor the machine's byte order matters.
int Get16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// Where the pixels start: after the header, the image id and any colour map.
std::size_t PixelStart(const TgaHeader& h) {
    std::size_t pos = kTgaHeaderSize + static_cast<std::size_t>(h.idLength);
    // Entry bits are rounded up to whole bytes: 256 entries of 15 bits take 512 bytes. The map is
    // skipped, not used.
    if (h.colourMapType == 1)
        pos += static_cast<std::size_t>(h.colourMapLength) *
               static_cast<std::size_t>((h.colourMapEntryBits + 7) / 8);
    return pos;
}

// The fewest pixel bytes that can describe the image: all of them uncompressed; run-length,
// one run packet (a count byte and one pixel) per 128 pixels of each row, as a packet never
// carries into the next row.
std::size_t LeastPixelBytes(const TgaHeader& h) {
    const std::size_t bpp = static_cast<std::size_t>(h.BytesPerPixel());
    const std::size_t w = static_cast<std::size_t>(h.width), rows = static_cast<std::size_t>(h.height);
    if (h.imageType == 2) return w * rows * bpp;
    // A 24-bit row of 300 pixels needs at least (300 + 127) / 128 = 3 packets of 4 bytes, so 12
    // bytes instead of 900.
    return rows * ((w + 127) / 128) * (1 + bpp);
}

}  // namespace

int TgaHeader::BytesPerPixel() const {
    switch (bits) {
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    // 0 doubles as the mark of an unsupported depth, which KindIsRead tests.
    default: return 0;
    }
}

bool TgaHeader::KindIsRead() const { return (imageType == 2 || imageType == 10) && BytesPerPixel() != 0; }

const char* TgaResultText(TgaResult result) {
    switch (result) {
    case TgaResult::Ok: return "a usable image";
    case TgaResult::Short: return "shorter than a TGA header";
    case TgaResult::UnsupportedKind:
        return "not a true-colour TGA of 15, 16, 24 or 32 bits (image type 2 or 10)";
    case TgaResult::NoPixels: return "image has no pixels";
    case TgaResult::TooLarge: return "image is too large";
    case TgaResult::Truncated: return "truncated pixel data";
    }
    return "";
}

bool ReadTgaHeader(const void* data, std::size_t size, TgaHeader& out) {
    const auto* b = static_cast<const std::uint8_t*>(data);
    // On failure out is left as it was.
    if (!b || size < kTgaHeaderSize) return false;
    out.idLength = b[0];
    out.colourMapType = b[1];
    out.imageType = b[2];
    out.colourMapLength = Get16(b + 5);
    out.colourMapEntryBits = b[7];
    out.width = Get16(b + 12);
    out.height = Get16(b + 14);
    out.bits = b[16];
    out.descriptor = b[17];
    return true;
}

TgaResult CheckTga(const void* bytes, std::size_t size, TgaHeader* header) {
    TgaHeader h;
    if (!ReadTgaHeader(bytes, size, h)) return TgaResult::Short;
    // Filled before the remaining checks, so a caller can still report the header of a refused
    // image; only Short leaves it untouched.
    if (header) *header = h;
    if (!h.KindIsRead()) return TgaResult::UnsupportedKind;
    if (h.width <= 0 || h.height <= 0) return TgaResult::NoPixels;
    if (h.width > kTgaMaxSide || h.height > kTgaMaxSide) return TgaResult::TooLarge;
    const std::size_t start = PixelStart(h);
    // start is compared first because the sizes are unsigned: size - start would wrap to a huge
    // number if the pixels began past the end.
    if (start > size || size - start < LeastPixelBytes(h)) return TgaResult::Truncated;
    return TgaResult::Ok;
}

TgaResult DecodeTga(const void* data, std::size_t size, TgaImage& out) {
    TgaHeader h;
    const TgaResult check = CheckTga(data, size, &h);
    if (check != TgaResult::Ok) return check;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const int bpp = h.BytesPerPixel();
    const std::size_t rowBytes = static_cast<std::size_t>(h.width) * bpp;
    // CheckTga has limited both sides to kTgaMaxSide, so this is at most 8192 * 8192 * 4 bytes,
    // 256 MiB. out is not touched until all rows are decoded.
    std::vector<std::uint8_t> pixels(rowBytes * static_cast<std::size_t>(h.height));
    std::size_t pos = PixelStart(h);
    // Each stored row goes straight to its place top to bottom.
    for (int row = 0; row < h.height; ++row) {
        const int y = h.TopRowFirst() ? row : h.height - 1 - row;
        std::uint8_t* dst = pixels.data() + rowBytes * static_cast<std::size_t>(y);
        if (h.imageType == 2) {
            // Needs no bounds test: for type 2, CheckTga has already required the bytes of every
            // row.
            std::memcpy(dst, bytes + pos, rowBytes);
            pos += rowBytes;
            continue;
        }
        // Run-length packets; a packet never carries into the next row (pixels past the row's
        // end are dropped).
        int x = 0;
        while (x < h.width) {
            // For run-length data CheckTga proved only the smallest possible size, so each packet
            // is tested again here. pos never passes size, which keeps the subtractions below from
            // wrapping.
            if (pos >= size) return TgaResult::Truncated;
            const int packet = bytes[pos++];
            // The low seven bits hold the count less one and the top bit marks a run: 0x82 is one
            // pixel repeated 3 times, 0x02 is 3 pixels stored one after another.
            const int n = (packet & 0x7F) + 1;
            const int kept = std::min(n, h.width - x);
            if (packet & 0x80) {
                if (size - pos < static_cast<std::size_t>(bpp)) return TgaResult::Truncated;
                for (int i = 0; i < kept; ++i)
                    std::memcpy(dst + static_cast<std::size_t>(x + i) * bpp, bytes + pos, bpp);
                pos += bpp;
            } else {
                const std::size_t need = static_cast<std::size_t>(n) * bpp;
                if (size - pos < need) return TgaResult::Truncated;
                std::memcpy(dst + static_cast<std::size_t>(x) * bpp, bytes + pos,
                            static_cast<std::size_t>(kept) * bpp);
                // Skips all n pixels, including those dropped at the row's end, so that pos lands
                // on the next packet's count byte.
                pos += need;
            }
            x += kept;
        }
    }
    out.width = h.width;
    out.height = h.height;
    out.bits = h.bits;
    out.pixels = std::move(pixels);
    return TgaResult::Ok;
}

// The rows point into data, so the caller must keep those bytes in place for as long as it uses
// out.
bool UncompressedTgaRows(const void* data, std::size_t size, TgaRows& out) {
    TgaHeader h;
    if (CheckTga(data, size, &h) != TgaResult::Ok || h.imageType != 2) return false;
    const auto rowBytes = static_cast<std::ptrdiff_t>(h.width) * h.BytesPerPixel();
    const std::uint8_t* first = static_cast<const std::uint8_t*>(data) + PixelStart(h);
    out.width = h.width;
    out.height = h.height;
    out.bits = h.bits;
    // In a bottom-up file the top row is stored last, so reading starts there and steps backwards.
    out.top = h.TopRowFirst() ? first : first + rowBytes * (h.height - 1);
    out.step = h.TopRowFirst() ? rowBytes : -rowBytes;
    return true;
}

std::vector<std::uint8_t> EncodeTga24(int width, int height, const std::uint8_t* bgr, std::size_t pitch,
                                      bool topRowFirst) {
    // The header stores each side in two bytes, hence the limit of 0xFFFF.
    if (!bgr || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return {};
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // Zero-filled, so the header fields not set below are 0: no image id, no colour map, origin at
    // 0, 0.
    std::vector<std::uint8_t> out(kTgaHeaderSize + rowBytes * static_cast<std::size_t>(height), 0);
    out[2] = 2;
    // Low byte first: a width of 800 (0x0320) is stored as 20 03.
    out[12] = static_cast<std::uint8_t>(width & 0xFF);
    out[13] = static_cast<std::uint8_t>(width >> 8);
    out[14] = static_cast<std::uint8_t>(height & 0xFF);
    out[15] = static_cast<std::uint8_t>(height >> 8);
    out[16] = 24;
    out[17] = topRowFirst ? 0x20 : 0;
    std::uint8_t* o = out.data() + kTgaHeaderSize;
    for (int row = 0; row < height; ++row) {
        const int y = topRowFirst ? row : height - 1 - row;
        // Only rowBytes are copied from each source row, so padding within pitch stays out of the
        // file.
        std::memcpy(o, bgr + static_cast<std::size_t>(y) * pitch, rowBytes);
        o += rowBytes;
    }
    return out;
}

}  // namespace pf
