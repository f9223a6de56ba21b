/*
 * Copies the primary surface into a packed 24-bit RGB image. It refuses with false, leaving the
 * output untouched, when there is no device, no readable surface, no area, or a pixel size other
 * than 2 to 4 bytes.
 */
#include "app/program/PresentedPicture.h"

#include "app/App.h"
#include "engine/RenderDevice.h"
#include "platform/ddraw.h"
#include "render/EngineMan.h"

#include <cstddef>

bool ReadPresentedPicture(pf::Image& out) {
    if (!g_pApp || !g_pApp->GetEngineMan()) return false;
    CRenderDevice* device = g_pApp->GetEngineMan()->GetDevice();
    pf::Surface* primary = device ? device->GetPrimary() : nullptr;
    if (!primary || !primary->Bits() || primary->Width() == 0 || primary->Height() == 0) return false;
    const uint32_t bpp = primary->BytesPerPixel();
    if (bpp < 2 || bpp > 4) return false;
    const pf::PixelFormat& f = primary->Format();
    out.width = static_cast<int>(primary->Width());
    out.height = static_cast<int>(primary->Height());
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    uint8_t* dst = out.rgb.data();
    for (int y = 0; y < out.height; ++y) {
        // Rows are found by pitch, which can be larger than width times pixel size.
        const uint8_t* row = primary->Bits() + static_cast<std::ptrdiff_t>(y) * primary->Pitch();
        for (int x = 0; x < out.width; ++x) {
            uint32_t px = 0;
            // Joins the bytes lowest first: 0x1F then 0xF8 give 0xF81F, whatever the machine's own
            // byte order.
            for (uint32_t b = 0; b < bpp; ++b) px |= static_cast<uint32_t>(row[x * bpp + b]) << (8 * b);
            *dst++ = pf::WidenChannel(px, f.rBitMask);
            *dst++ = pf::WidenChannel(px, f.gBitMask);
            *dst++ = pf::WidenChannel(px, f.bBitMask);
        }
    }
    return true;
}
