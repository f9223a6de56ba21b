/*
 * Scoped helpers acquire something in their constructor and give it back in their destructor, so a
 * test gets its cleanup from leaving scope. Surfaces made through the DirectDraw object hold
 * 16-bit pixels, which the free functions read, fill or export straight from their memory. The
 * clock and the bitmap provider are installed as process-wide hooks, so a test should hold just
 * one of each at a time and keep it alive while engine code uses it.
 */
#pragma once
// Shared pieces of the media tests: surfaces on a DirectDraw object without a window, a temporary
// folder, a hand-driven clock, pictures of surfaces for a look by eye, and bitmaps made without
// the engine manager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/Surfaces.h"
#include "assets/Bitmap.h"
#include "engine/Texture.h"
#include "platform/clock.h"
#include "platform/ddraw.h"
#include "platform/window.h"

namespace mediatest {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "skarvel-media-XXXXXX").string();
        // mkdtemp replaces the X's inside pattern's own buffer and returns that buffer, or null on
        // failure, which leaves the path empty.
        const char* made = ::mkdtemp(pattern.data());
        m_path = made ? made : "";
    }
    ~TempDir() {
        // The error_code overload reports failure without throwing, which matters because an
        // exception leaving a destructor would end the test process.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// A ManualClock installed for one test, the previous clock restored after.
struct ManualClockScope {
    pf::ManualClock clock;
    ManualClockScope() { pf::SetClock(&clock); }
    ~ManualClockScope() { pf::SetClock(nullptr); }
    // Dividing the counter by a million gives milliseconds: 33,000,000 becomes 33.0.
    double Ms() const { return static_cast<double>(const_cast<pf::ManualClock&>(clock).Counter()) / 1e6; }
};

struct Surfaces {
    pf::DirectDraw* dd = nullptr;
    std::vector<pf::Surface*> made;
    Surfaces() { EXPECT_EQ(pf::DirectDrawCreate(nullptr, &dd), pf::DD_OK); }
    ~Surfaces() {
        // Surfaces go before the object that created them. Each one in the list is released here,
        // so a test must not release what Make returned.
        for (pf::Surface* s : made) s->Release();
        if (dd) dd->Release();
    }
    pf::Surface* Make(uint32_t w, uint32_t h, const pf::PixelFormat& format = pf::PixelFormatRGB565()) {
        pf::Surface* s = MakeSystemSurface(*dd, w, h, &format);
        if (s) made.push_back(s);
        return s;
    }
};

// Pitch counts bytes, so the row offset is added before the cast and x then steps by two: with a
// pitch of 16, pixel (3, 2) lies at byte 2 * 16 + 3 * 2 = 38. Coordinates are not range-checked.
inline uint16_t At(pf::Surface* s, int x, int y) {
    return reinterpret_cast<const uint16_t*>(s->Bits() + y * s->Pitch())[x];
}

inline void Fill(pf::Surface* s, uint16_t value) {
    for (uint32_t y = 0; y < s->Height(); ++y)
        for (uint32_t x = 0; x < s->Width(); ++x)
            reinterpret_cast<uint16_t*>(s->Bits() + y * s->Pitch())[x] = value;
}

// A 5-6-5 surface as a PNG in the build tree, for a look by eye.
inline void SavePicture(pf::Surface* s, const std::string& name) {
    pf::Image image{static_cast<int>(s->Width()), static_cast<int>(s->Height()), {}};
    for (uint32_t y = 0; y < s->Height(); ++y)
        for (uint32_t x = 0; x < s->Width(); ++x) {
            const uint16_t p = At(s, static_cast<int>(x), static_cast<int>(y));
            image.rgb.push_back(pf::WidenChannel(p, 0xF800));
            image.rgb.push_back(pf::WidenChannel(p, 0x07E0));
            image.rgb.push_back(pf::WidenChannel(p, 0x001F));
        }
    pf::WritePng(std::string(SKARVEL_BUILD_DIR) + "/" + name, image);
}

// Bitmaps from TGA bytes into 5-6-5 surfaces, without the engine manager's surface helpers.
class TgaBitmapSurfaces : public IBitmapSurfaces {
public:
    explicit TgaBitmapSurfaces(pf::DirectDraw* dd) : m_dd(dd) { SetBitmapSurfaces(this); }
    ~TgaBitmapSurfaces() override { SetBitmapSurfaces(nullptr); }
    // The caller takes over the new surface's reference; null means creation failed.
    pf::Surface* CreateBitmapSurface(int width, int height) override {
        pf::SurfaceDesc desc;
        desc.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT;
        desc.caps.caps = pf::DDSCAPS_OFFSCREENPLAIN | pf::DDSCAPS_SYSTEMMEMORY;
        desc.width = static_cast<uint32_t>(width);
        desc.height = static_cast<uint32_t>(height);
        pf::Surface* s = nullptr;
        return pf::Succeeded(m_dd->CreateSurface(&desc, &s)) ? s : nullptr;
    }
    bool LoadBitmapTGA(std::vector<uint8_t> image, pf::Surface* surface) override {
        QUTgaImage tga;
        if (!QUDecodeTGA(image.data(), image.size(), tga)) return false;
        // The sizes must match exactly, because the loop below writes by the image's dimensions
        // and a larger image would run past the surface.
        if (tga.width != static_cast<int>(surface->Width()) ||
            tga.height != static_cast<int>(surface->Height()))
            return false;
        for (int y = 0; y < tga.height; ++y)
            for (int x = 0; x < tga.width; ++x) {
                int r = 0, g = 0, b = 0, a = 0;
                GetTexturePixel(x, y, tga.width, tga.pixels.data(), tga.format, r, g, b, a);
                // Low bits are cut, not rounded, and alpha is dropped: (255, 128, 8) packs as 31,
                // 32, 1, giving 0xFC01.
                const uint16_t p = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
                reinterpret_cast<uint16_t*>(surface->Bits() + y * surface->Pitch())[x] = p;
            }
        return true;
    }

private:
    pf::DirectDraw* m_dd;
};

}  // namespace mediatest
