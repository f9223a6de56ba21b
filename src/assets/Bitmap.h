#pragma once
// A 2D image held in a DirectDraw surface, with its size and the asset id it was made from.
// Screens, panels, help pages and thumbnails draw them; the engine manager keeps the screen's
// background and the mouse pointer as bitmaps.
#include <cstdint>
#include <vector>

#include "platform/ddraw.h"

class CBitmap {
public:
    struct LockRecord {
        void* pixels = nullptr;
        int width = 0;
        int height = 0;
        int pitch = 0;  // bytes
    };

    // Takes over the surface (released with the bitmap). An image id of -1 is kept as 1.
    CBitmap(pf::Surface* surface, int imageId);
    virtual ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetImageId() const { return m_imageId; }
    // Restores a lost surface first (its memory only: the owner redraws the contents).
    pf::Surface* GetSurface();

    // Unlocks an earlier lock of this bitmap, then locks the whole surface.
    bool Lock(LockRecord& out, uint32_t flags);
    void Unlock();
    bool IsLocked() const { return m_locked; }

    // Colour 0x00BBGGRR as a pixel of the surface's format.
    uint32_t ColourToPixel(uint32_t colour) const;

    // Writes the image into target scaled down by 2^n (2x2 box averages, n times). The target
    // must be at least (width >> n) x (height >> n); nothing is written otherwise.
    bool CopyHalved(pf::Surface* target, int n);

    // Live bitmaps, for leak checks.
    static int LiveCount();

private:
    int m_width = 0;
    int m_height = 0;
    pf::Surface* m_surface = nullptr;
    bool m_locked = false;
    int m_imageId = 1;
};

// How bitmaps get their surfaces. The engine manager installs its surface helpers here when it
// builds the scene; until then no bitmap can be made.
class IBitmapSurfaces {
public:
    virtual ~IBitmapSurfaces() = default;
    // A colour-keyed system-memory surface of that size, or null.
    virtual pf::Surface* CreateBitmapSurface(int width, int height) = 0;
    // Copies the TGA image into the surface; takes the bytes.
    virtual bool LoadBitmapTGA(std::vector<uint8_t> image, pf::Surface* surface) = 0;
};
void SetBitmapSurfaces(IBitmapSurfaces* service);
IBitmapSurfaces* GetBitmapSurfaces();

// Size of a TGA image from its header: false when the bytes are too short to hold one.
bool ReadTGASize(const std::vector<uint8_t>& image, int& width, int& height);

// A bitmap from the bytes of a TGA image: null for empty or damaged bytes, or when no surface
// can be made.
CBitmap* CreateBitmapFromTGA(std::vector<uint8_t> image, int imageId);

class CAssetMan;
// The asset manager's bitmaps: a TGA asset by id, or a TGA file of the file store (image id -1,
// kept as 1). Null when the asset or file is missing or damaged; the caller owns the bitmap.
CBitmap* LoadBitmap(CAssetMan& assets, int id);
CBitmap* LoadBitmapFromStore(CAssetMan& assets, int location, const char* name);
