/*
 * Owns DirectDraw surfaces as bitmaps, makes them from TGA bytes and gives access to their pixels.
 * Both loaders fetch bytes through the asset manager and pass them to CreateBitmapFromTGA, which
 * checks them, gets a surface from the installed IBitmapSurfaces, has it filled and wraps it in a
 * CBitmap. SetBitmapSurfaces must therefore run before the first load. A bitmap remembers its open
 * lock in m_locked, and Lock, CopyHalved and the destructor end that lock before they lock or
 * release the surface.
 */
#include "assets/Bitmap.h"

#include <bit>
#include <utility>

#include "assets/AssetMan.h"
#include "assets/FileSaver.h"
#include "platform/tga.h"

namespace {

int g_liveBitmaps = 0;
// Not owned here: the installed service must outlive its use by CreateBitmapFromTGA.
IBitmapSurfaces* g_surfaces = nullptr;

// Average of two 16-bit pixels, channel by channel.
uint16_t Average(uint32_t p, uint32_t q, const uint32_t masks[3]) {
    // The sum needs 32 bits because the top channel can carry out of a 16-bit pixel. The last mask
    // drops the half bit that the shift pushes into the channel below, so results round down: 31
    // and 0 in a five-bit channel give 15.
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) out |= (((p & masks[c]) + (q & masks[c])) >> 1) & masks[c];
    return static_cast<uint16_t>(out);
}

// One halving step: dst (w/2 x h/2) from src (w x h); pitches in pixels.
void HalveOnce(const uint16_t* src, int srcPitch, int w, int h, uint16_t* dst, int dstPitch,
               const uint32_t masks[3]) {
    // An odd last row or column is left out: a width of 5 gives 2 pixels, made from columns 0 to
    // 3.
    for (int y = 0; y < h / 2; ++y) {
        const uint16_t* r0 = src + (2 * y) * srcPitch;
        const uint16_t* r1 = r0 + srcPitch;
        for (int x = 0; x < w / 2; ++x) {
            uint16_t a = Average(r0[2 * x], r0[2 * x + 1], masks);
            uint16_t b = Average(r1[2 * x], r1[2 * x + 1], masks);
            dst[y * dstPitch + x] = Average(a, b, masks);
        }
    }
}

}  // namespace

CBitmap::CBitmap(pf::Surface* surface, int imageId)
    : m_surface(surface), m_imageId(imageId == -1 ? 1 : imageId) {
    // Counted even without a surface, since the destructor always counts down. The size stays 0 x
    // 0 when there is no surface or its description can't be read.
    ++g_liveBitmaps;
    if (m_surface) {
        pf::SurfaceDesc desc;
        if (pf::Succeeded(m_surface->GetSurfaceDesc(&desc))) {
            m_width = static_cast<int>(desc.width);
            m_height = static_cast<int>(desc.height);
        }
    }
}

CBitmap::~CBitmap() {
    // The lock has to end while the surface is still held, so this comes before Release.
    Unlock();
    if (m_surface) m_surface->Release();
    --g_liveBitmaps;
}

int CBitmap::LiveCount() { return g_liveBitmaps; }

pf::Surface* CBitmap::GetSurface() {
    if (m_surface && m_surface->IsLost() != pf::DD_OK) m_surface->Restore();
    return m_surface;
}

bool CBitmap::Lock(LockRecord& out, uint32_t flags) {
    Unlock();
    if (!m_surface) return false;
    pf::SurfaceDesc desc;
    m_locked = pf::Succeeded(m_surface->Lock(nullptr, &desc, flags));
    // On failure the caller's record keeps its old values, so the result must be checked before
    // the pixels are used.
    if (m_locked) {
        out.pixels = desc.surface;
        out.width = static_cast<int>(desc.width);
        out.height = static_cast<int>(desc.height);
        out.pitch = desc.pitch;
    }
    return m_locked;
}

void CBitmap::Unlock() {
    if (m_locked && m_surface) m_surface->Unlock();
    m_locked = false;
}

uint32_t CBitmap::ColourToPixel(uint32_t colour) const {
    if (!m_surface) return 0;
    pf::PixelFormat fmt;
    if (pf::Failed(m_surface->GetPixelFormat(&fmt))) return 0;
    const uint32_t channels[3] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
    const uint32_t masks[3] = {fmt.rBitMask, fmt.gBitMask, fmt.bBitMask};
    uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) {
        // A channel the format lacks is skipped; its zero mask would give a shift by 32, which is
        // undefined for a 32-bit value.
        if (masks[c] == 0) continue;
        int bits = std::popcount(masks[c]);
        // Each 8-bit channel is fitted to the width of its mask, then moved to the mask's lowest
        // bit. In a 5-6-5 format with red on top, 0x000080FF has red 255 >> 3 = 31 and green 128
        // >> 2 = 32, giving 0xF800 | 0x0400 = 0xFC00.
        uint32_t v = bits >= 8 ? channels[c] << (bits - 8) : channels[c] >> (8 - bits);
        pixel |= v << std::countr_zero(masks[c]);
    }
    return pixel;
}

bool CBitmap::CopyHalved(pf::Surface* target, int n) {
    if (!m_surface || !target || n < 1) return false;
    pf::PixelFormat fmt;
    if (pf::Failed(m_surface->GetPixelFormat(&fmt)) || fmt.rgbBitCount != 16) return false;
    const uint32_t masks[3] = {fmt.rBitMask, fmt.gBitMask, fmt.bBitMask};
    const int outW = m_width >> n, outH = m_height >> n;

    // Ends a lock the caller may still hold, so pixels from an earlier Lock are no longer valid
    // after this call.
    Unlock();
    pf::SurfaceDesc src, dst;
    if (pf::Failed(m_surface->Lock(nullptr, &src, pf::DDLOCK_READONLY | pf::DDLOCK_WAIT))) return false;
    if (pf::Failed(target->Lock(nullptr, &dst, pf::DDLOCK_WRITEONLY | pf::DDLOCK_WAIT))) {
        m_surface->Unlock();
        return false;
    }
    bool ok = dst.pixelFormat.rgbBitCount == 16 && static_cast<int>(dst.width) >= outW &&
              static_cast<int>(dst.height) >= outH;
    if (ok) {
        const uint16_t* from = static_cast<const uint16_t*>(src.surface);
        int fromPitch = src.pitch / 2, w = m_width, h = m_height;
        std::vector<uint16_t> temp, next;
        // All halvings but the last go to memory, so the target needs room only for the final
        // size. With n = 2, a 640 x 480 image passes through 320 x 240 here and reaches the target
        // as 160 x 120.
        for (int step = n; step > 1; --step) {
            next.assign(static_cast<size_t>(w / 2) * (h / 2), 0);
            HalveOnce(from, fromPitch, w, h, next.data(), w / 2, masks);
            // The swap keeps the image just made alive in temp, as the source of the next step,
            // while next is free to be overwritten.
            temp.swap(next);
            from = temp.data();
            fromPitch = w / 2;
            w /= 2;
            h /= 2;
        }
        HalveOnce(from, fromPitch, w, h, static_cast<uint16_t*>(dst.surface), dst.pitch / 2, masks);
    }
    target->Unlock();
    m_surface->Unlock();
    return ok;
}

void SetBitmapSurfaces(IBitmapSurfaces* service) { g_surfaces = service; }

IBitmapSurfaces* GetBitmapSurfaces() { return g_surfaces; }

bool ReadTGASize(const std::vector<uint8_t>& image, int& width, int& height) {
    pf::TgaHeader header;
    if (!pf::ReadTgaHeader(image.data(), image.size(), header)) return false;
    width = header.width;
    height = header.height;
    return true;
}

CBitmap* CreateBitmapFromTGA(std::vector<uint8_t> image, int imageId) {
    int width = 0, height = 0;
    if (!g_surfaces || !ReadTGASize(image, width, height)) return nullptr;
    if (width == 0 || height == 0) return nullptr;
    // No surface for an image the bytes cannot hold: a bare header must not get a surface of
    // the size it claims.
    if (pf::CheckTga(image.data(), image.size()) != pf::TgaResult::Ok) return nullptr;
    pf::Surface* surface = g_surfaces->CreateBitmapSurface(width, height);
    if (!surface) return nullptr;
    // A damaged image gives no bitmap rather than a surface of garbage.
    if (!g_surfaces->LoadBitmapTGA(std::move(image), surface)) {
        surface->Release();
        return nullptr;
    }
    return new CBitmap(surface, imageId);
}

CBitmap* LoadBitmap(CAssetMan& assets, int id) {
    std::vector<uint8_t> bytes;
    if (!assets.LoadAsset(id, bytes)) return nullptr;
    return CreateBitmapFromTGA(std::move(bytes), id);
}

CBitmap* LoadBitmapFromStore(CAssetMan& assets, int location, const char* name) {
    CFileSaver* store = assets.GetFileSaver();
    if (!store || !name) return nullptr;
    std::vector<uint8_t> bytes;
    if (!assets.LoadAssetByPath(store->BuildPath(name, location), bytes)) return nullptr;
    return CreateBitmapFromTGA(std::move(bytes), -1);
}
