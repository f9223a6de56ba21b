/*
 * Copies the picture on the primary surface into a tightly packed image of three bytes per pixel,
 * in red, green, blue order. Pixels of two bytes go through look-up tables, those of three or four
 * bytes are converted one by one. On failure it returns false and leaves the output untouched.
 */
#include "program/PresentedPicture.h"

#include "app/App.h"
#include "engine/RenderDevice.h"
#include "platform/ddraw.h"
#include "program/GameManagers.h"
#include "render/EngineMan.h"

#include <bit>
#include <cstddef>
#include <vector>

bool ReadPresentedPicture(pf::Image& out) {
    if (!g_pApp || !ProgramManagers().engineMan) return false;
    CRenderDevice* device = ProgramManagers().engineMan->GetDevice();
    pf::Surface* primary = device ? device->GetPrimary() : nullptr;
    if (!primary || !primary->Bits() || primary->Width() == 0 || primary->Height() == 0) return false;
    const uint32_t bpp = primary->BytesPerPixel();
    if (bpp < 2 || bpp > 4) return false;
    const pf::PixelFormat& f = primary->Format();
    out.width = static_cast<int>(primary->Width());
    out.height = static_cast<int>(primary->Height());
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    uint8_t* dst = out.rgb.data();
    // A 16-bit picture (the game's): each channel has at most 65,536 values, widened once into
    // a table, so that a screenshot (the scripted runs' first-frame mark among them) costs three
    // look-ups per pixel rather than three divisions.
    if (bpp == 2) {
        struct Channel {
            uint32_t format;  // the surface's mask
            uint32_t mask;    // its bits within a 16-bit pixel
            int shift;
            std::vector<uint8_t> wide;
        } channels[3] = {{f.rBitMask, f.rBitMask & 0xFFFF, 0, {}},
                         {f.gBitMask, f.gBitMask & 0xFFFF, 0, {}},
                         {f.bBitMask, f.bBitMask & 0xFFFF, 0, {}}};
        for (Channel& c : channels) {
            // With a red mask of 0xF800 the shift is 11 and the table has 32 entries; pixel 0xF800
            // then reads entry 31. An empty mask gets shift 0 and a single entry, which also
            // avoids shifting by 32.
            c.shift = c.mask ? std::countr_zero(c.mask) : 0;
            c.wide.resize((c.mask >> c.shift) + 1);
            for (uint32_t v = 0; v < c.wide.size(); ++v) c.wide[v] = pf::WidenChannel(v << c.shift, c.format);
        }
        for (int y = 0; y < out.height; ++y) {
            // Rows are stepped by the pitch, which may exceed the width in bytes.
            const uint8_t* row = primary->Bits() + static_cast<std::ptrdiff_t>(y) * primary->Pitch();
            for (int x = 0; x < out.width; ++x) {
                const uint32_t px = row[x * 2] | (static_cast<uint32_t>(row[x * 2 + 1]) << 8);
                for (const Channel& c : channels) *dst++ = c.wide[(px & c.mask) >> c.shift];
            }
        }
        return true;
    }
    for (int y = 0; y < out.height; ++y) {
        const uint8_t* row = primary->Bits() + static_cast<std::ptrdiff_t>(y) * primary->Pitch();
        for (int x = 0; x < out.width; ++x) {
            uint32_t px = 0;
            // Puts the pixel together from its lowest byte up: bytes 10, 20, 30 (hex) give
            // 0x302010, whatever the machine's byte order.
            for (uint32_t b = 0; b < bpp; ++b) px |= static_cast<uint32_t>(row[x * bpp + b]) << (8 * b);
            *dst++ = pf::WidenChannel(px, f.rBitMask);
            *dst++ = pf::WidenChannel(px, f.gBitMask);
            *dst++ = pf::WidenChannel(px, f.bBitMask);
        }
    }
    return true;
}
