#pragma once
// The TGA image file: the one reader and the one writer of it in the game. Engine textures,
// bitmap surfaces, screenshots, surface dumps, the content tools and the inspector all go
// through here, so every TGA the game meets is judged by the same rules.
//
// Header, 18 bytes, little-endian: 0 id length, 1 colour-map type, 2 image type, 3 colour-map
// first entry (2), 5 colour-map length (2), 7 colour-map entry bits, 8 x and y origin (2 + 2),
// 12 width (2), 14 height (2), 16 bits per pixel, 17 descriptor (bit 5: top row first). Then the
// image id, the colour map, and the pixels.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pf {

constexpr std::size_t kTgaHeaderSize = 18;
// The largest side we read: a damaged header must not ask for more than a game image needs.
constexpr int kTgaMaxSide = 8192;

struct TgaHeader {
    int idLength = 0;
    int colourMapType = 0;
    int imageType = 0;
    int colourMapLength = 0;
    int colourMapEntryBits = 0;
    int width = 0;
    int height = 0;
    int bits = 0;
    int descriptor = 0;

    bool TopRowFirst() const { return (descriptor & 0x20) != 0; }
    // Bytes per pixel of the depths we read (15 and 16 bits take 2), 0 for any other depth.
    int BytesPerPixel() const;
    // Image type 2 (uncompressed) or 10 (run-length) at 15, 16, 24 or 32 bits.
    bool KindIsRead() const;
};

enum class TgaResult {
    Ok,
    Short,            // fewer bytes than a header
    UnsupportedKind,  // an image type or depth we do not read
    NoPixels,         // width or height 0
    TooLarge,         // a side over kTgaMaxSide
    Truncated,        // the bytes end before the pixels the header claims
};
const char* TgaResultText(TgaResult result);

// False when fewer than 18 bytes are given.
bool ReadTgaHeader(const void* bytes, std::size_t size, TgaHeader& out);

// Whether the bytes can hold the image their header describes, without decoding: the kind is
// one we read, the size within limits, and there are at least as many bytes as the smallest
// encoding of that many pixels takes. Callers check before they allocate for the image.
TgaResult CheckTga(const void* bytes, std::size_t size, TgaHeader* header = nullptr);

// A decoded image: rows top to bottom whatever the file's row order, each pixel as stored
// (blue, green, red[, alpha]; 15/16-bit pixels as little-endian x1r5g5b5 words).
struct TgaImage {
    int width = 0;
    int height = 0;
    int bits = 0;
    std::vector<std::uint8_t> pixels;

    int BytesPerPixel() const { return bits == 32 ? 4 : bits == 24 ? 3 : 2; }
};

// Decodes type 2 and type 10 images; nothing is read outside the given bytes and nothing is
// allocated before CheckTga has passed.
TgaResult DecodeTga(const void* bytes, std::size_t size, TgaImage& out);

// The rows of an uncompressed image (type 2) where they lie in the file's bytes, for a reader
// that converts each pixel anyway and need not have them copied upright first.
struct TgaRows {
    int width = 0;
    int height = 0;
    int bits = 0;
    const std::uint8_t* top = nullptr;  // the top row
    std::ptrdiff_t step = 0;            // bytes from a row to the one below it (negative bottom-up)

    const std::uint8_t* Row(int y) const { return top + step * y; }
};

// False for bytes that CheckTga refuses and for a run-length image (DecodeTga reads those).
bool UncompressedTgaRows(const void* bytes, std::size_t size, TgaRows& out);

// An uncompressed 24-bit TGA of width x height pixels (1 to 65535 each). bgr holds the rows top
// to bottom, pitch bytes apart, 3 bytes (blue, green, red) per pixel. topRowFirst chooses the
// file's row order (descriptor bit 5). Empty for a size out of range.
std::vector<std::uint8_t> EncodeTga24(int width, int height, const std::uint8_t* bgr, std::size_t pitch,
                                      bool topRowFirst);

}  // namespace pf
