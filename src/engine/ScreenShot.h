#pragma once
// Screenshots of the back buffer as uncompressed 24-bit TGA files ("ScreenShot0.tga", ...).
// The encoder works on a locked pixel block so that it can be used (and tested) without a
// device; CRenderDevice::ScreenShot locks its back surface and hands the pixels here.
#include <cstdint>
#include <string>
#include <vector>

// A locked block of pixels in an RGB format of 16, 24 or 32 bits.
struct ScreenShotPixels {
    const uint8_t* pixels = nullptr;
    int pitch = 0;  // bytes from one row to the next
    int width = 0;
    int height = 0;
    int bitCount = 16;
    uint32_t redMask = 0xF800;
    uint32_t greenMask = 0x07E0;
    uint32_t blueMask = 0x001F;
};

// The 18-byte TGA header followed by the rows, bottom row first, blue, green, red, each channel
// moved to the top of its byte. Empty when the pixel size is not 2, 3 or 4 bytes or the block
// is null: a shot is either whole or not written at all.
std::vector<uint8_t> EncodeScreenShotTGA(const ScreenShotPixels& src);

// The first "<prefix><n>.tga" (n from 0) that does not exist yet; prefix "ScreenShot"
// when none is given.
std::string NextScreenShotPath(const char* prefix);

// Writes the encoded shot to the next free name, through a temporary file and a rename.
// Returns the path written, or an empty string on failure.
std::string WriteScreenShot(const ScreenShotPixels& src, const char* prefix);
