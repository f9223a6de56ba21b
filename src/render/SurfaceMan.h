#pragma once
// The game's own off-screen surfaces: made on the engine device's DirectDraw object, optionally
// colour-keyed with magenta, and filled from 24-bit TGA images (bitmaps, overlays, thumbnails).
#include <cstdint>
#include <utility>
#include <vector>

#include "assets/Bitmap.h"
#include "platform/ddraw.h"

// It is also the service through which bitmaps get their surfaces (installed by the engine
// manager while the scene exists).
class CSurfaceMan : public IBitmapSurfaces {
public:
    // The DirectDraw object is borrowed: the device owns it.
    explicit CSurfaceMan(pf::DirectDraw* directDraw);
    ~CSurfaceMan() override;

    // A new off-screen surface (the caller releases it), or null. Video memory first falls back
    // to system memory. A keyed surface takes magenta (red mask | blue mask) as its source key.
    pf::Surface* CreateDDSurface(int width, int height, const pf::PixelFormat* format, bool colourKeyed,
                                 bool videoMemoryFirst);
    // The same on any DirectDraw object (the engine manager's own surfaces use the device's).
    static pf::Surface* CreateDDSurface(pf::DirectDraw* directDraw, int width, int height,
                                        const pf::PixelFormat* format, bool colourKeyed,
                                        bool videoMemoryFirst);

    // True for a 16-bit 5-6-5 surface; false for 5-5-5.
    static bool Is565(pf::Surface* surface);

    // Copies a TGA image of 24, 15 or 16 bits (uncompressed or run-length, either row order)
    // into the surface, upright, through the game's one TGA reader. Takes the image bytes and
    // frees them on every path. Damaged images (short, colour-mapped, other depths, larger than
    // the surface) are refused with false.
    static bool LoadTGA(std::vector<uint8_t> image, pf::Surface* surface);

    // Swaps the surface's rows top for bottom.
    static bool FlipVertical(pf::Surface* surface);

    pf::DirectDraw* GetDirectDraw() const { return m_directDraw; }

    // IBitmapSurfaces: a colour-keyed system-memory surface, filled by LoadTGA.
    pf::Surface* CreateBitmapSurface(int width, int height) override {
        return CreateDDSurface(width, height, nullptr, true, false);
    }
    bool LoadBitmapTGA(std::vector<uint8_t> image, pf::Surface* surface) override {
        return LoadTGA(std::move(image), surface);
    }

private:
    pf::DirectDraw* m_directDraw;
};
