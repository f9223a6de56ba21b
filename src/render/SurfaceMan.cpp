/*
 * Creates DirectDraw surfaces and fills or flips their pixels in memory. The member
 * CreateDDSurface only passes its borrowed DirectDraw object to the static one, which does the
 * work for both. LoadTGA finds or decodes the image rows, locks the surface, and converts each
 * pixel to the 16-bit layout that Is565 reports. Once a lock is taken, both LoadTGA and
 * FlipVertical unlock on each way out, and their final result is that of the unlock.
 */
#include "render/SurfaceMan.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#include "base/BrevanBytes.h"
#include "platform/tga.h"
#include "render/SurfaceLog.h"

namespace {

using brevan::Get16;

}  // namespace

CSurfaceMan::CSurfaceMan(pf::DirectDraw* directDraw) : m_directDraw(directDraw) {}

CSurfaceMan::~CSurfaceMan() = default;

pf::Surface* CSurfaceMan::CreateDDSurface(int width, int height, const pf::PixelFormat* format,
                                          bool colourKeyed, bool videoMemoryFirst) {
    return CreateDDSurface(m_directDraw, width, height, format, colourKeyed, videoMemoryFirst);
}

pf::Surface* CSurfaceMan::CreateDDSurface(pf::DirectDraw* directDraw, int width, int height,
                                          const pf::PixelFormat* format, bool colourKeyed,
                                          bool videoMemoryFirst) {
    // Sizes are checked while still signed; after the cast below, -1 would ask for a width of
    // 4294967295.
    if (!directDraw || width <= 0 || height <= 0) {
        LogSurfaceFailure(pf::DDERR_INVALIDPARAMS, "CreateSurface failure in CEngineMan::CreateDDSurface");
        return nullptr;
    }
    pf::SurfaceDesc desc;
    desc.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT;
    desc.width = static_cast<uint32_t>(width);
    desc.height = static_cast<uint32_t>(height);
    // With no format given, the flag stays clear and the choice of layout is left to DirectDraw.
    if (format) {
        desc.flags |= pf::DDSD_PIXELFORMAT;
        desc.pixelFormat = *format;
    }
    desc.caps.caps =
        pf::DDSCAPS_OFFSCREENPLAIN | (videoMemoryFirst ? pf::DDSCAPS_VIDEOMEMORY : pf::DDSCAPS_SYSTEMMEMORY);
    pf::Surface* surface = nullptr;
    pf::HResult hr = directDraw->CreateSurface(&desc, &surface);
    // Only the memory type changes for the second try. A request that began with system memory has
    // no fallback.
    if (pf::Failed(hr) && videoMemoryFirst) {
        if (surface) surface->Release();
        desc.caps.caps = pf::DDSCAPS_OFFSCREENPLAIN | pf::DDSCAPS_SYSTEMMEMORY;
        surface = nullptr;
        hr = directDraw->CreateSurface(&desc, &surface);
    }
    // A call that reports success but yields no surface counts as a failure too.
    if (pf::Failed(hr) || !surface) {
        LogSurfaceFailure(hr, "CreateSurface failure in CEngineMan::CreateDDSurface");
        if (surface) surface->Release();
        return nullptr;
    }
    if (colourKeyed) {
        // The key is built from the masks of the surface as made, since the caller may have given
        // no format. With 5-6-5 masks 0xF800 and 0x001F it is 0xF81F; with 5-5-5 masks 0x7C00 and
        // 0x001F it is 0x7C1F. If keying fails the surface is released, so a caller never gets an
        // unkeyed one in its place.
        pf::SurfaceDesc made;
        hr = surface->GetSurfaceDesc(&made);
        if (pf::Failed(hr)) {
            LogSurfaceFailure(hr, "GetSurfaceDesc failure in CEngineMan::CreateDDSurface");
            surface->Release();
            return nullptr;
        }
        uint32_t magenta = made.pixelFormat.rBitMask | made.pixelFormat.bBitMask;
        pf::ColorKey key{magenta, magenta};
        hr = surface->SetColorKey(pf::DDCKEY_SRCBLT, &key);
        if (pf::Failed(hr)) {
            LogSurfaceFailure(hr, "SetColorKey failure in CEngineMan::CreateDDSurface");
            surface->Release();
            return nullptr;
        }
    }
    return surface;
}

bool CSurfaceMan::Is565(pf::Surface* surface) {
    if (!surface) return false;
    pf::PixelFormat pf;
    if (pf::Failed(surface->GetPixelFormat(&pf))) return false;
    if ((pf.flags & pf::DDPF_RGB) && pf.rgbBitCount != 16) return false;
    // The width of the green mask tells the layouts apart: 0x07E0 has six bits, 0x03E0 only five.
    return std::popcount(pf.rBitMask) == 5 && std::popcount(pf.gBitMask) == 6;
}

bool CSurfaceMan::LoadTGA(std::vector<uint8_t> image, pf::Surface* surface) {
    // The bytes are ours from here on: whatever happens they go when this returns.
    std::vector<uint8_t> bytes = std::move(image);
    pf::TgaHeader header;
    if (!surface || !pf::ReadTgaHeader(bytes.data(), bytes.size(), header)) return false;
    if (header.bits != 24 && header.bits != 15 && header.bits != 16) return false;
    // The game's one TGA reader: rows come upright whatever the file's order. An uncompressed
    // image (every picture of the content set) is converted from where its rows lie; only a
    // run-length one is decoded into a buffer first.
    pf::TgaRows rows;
    // The rows point either into bytes or into this image, so both must outlive the copy loop.
    pf::TgaImage decoded;
    if (!pf::UncompressedTgaRows(bytes.data(), bytes.size(), rows)) {
        if (pf::DecodeTga(bytes.data(), bytes.size(), decoded) != pf::TgaResult::Ok) return false;
        // The rows are taken from the decoded image from here on, so the file's bytes are no
        // longer needed.
        bytes = {};
        rows.width = decoded.width;
        rows.height = decoded.height;
        rows.bits = decoded.bits;
        rows.top = decoded.pixels.data();
        rows.step = static_cast<ptrdiff_t>(decoded.width) * decoded.BytesPerPixel();
    }

    pf::SurfaceDesc desc;
    if (pf::Failed(surface->Lock(nullptr, &desc, pf::DDLOCK_WAIT))) return false;
    // A smaller image is accepted and fills only the top left part; the rest of the surface keeps
    // its pixels.
    if (static_cast<int>(desc.width) < rows.width || static_cast<int>(desc.height) < rows.height ||
        desc.pixelFormat.rgbBitCount != 16) {
        surface->Unlock();
        return false;
    }
    const bool is565 = CSurfaceMan::Is565(surface);
    auto* base = static_cast<uint8_t*>(desc.surface);
    const bool wide = rows.bits == 24;
    for (int row = 0; row < rows.height; ++row) {
        // The pitch is in bytes and may exceed twice the width, so the row is found before the
        // cast to 16-bit pixels.
        auto* out = reinterpret_cast<uint16_t*>(base + static_cast<ptrdiff_t>(row) * desc.pitch);
        const uint8_t* src = rows.Row(row);
        if (wide) {
            for (int x = 0; x < rows.width; ++x, src += 3) {
                // TGA stores blue first. Red 255, green 128, blue 0 becomes 0xFC00 in 5-6-5 and
                // 0x7E00 in 5-5-5.
                const unsigned b = src[0], g = src[1], r = src[2];
                out[x] = is565 ? static_cast<uint16_t>(((r >> 3) << 11) + ((g >> 2) << 5) + (b >> 3))
                               : static_cast<uint16_t>(((r >> 3) << 10) + ((g >> 3) << 5) + (b >> 3));
            }
            continue;
        }
        // 15/16-bit TGA pixels are x1r5g5b5; widen green for a 5-6-5 surface.
        for (int x = 0; x < rows.width; ++x, src += 2) {
            // The mask drops the top bit, which is no part of the colour.
            const unsigned v = Get16(src) & 0x7FFF;
            if (is565) {
                const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                // Copying green's top bit into the new low bit keeps the ends exact: 0 stays 0, 16
                // becomes 33 and 31 becomes 63.
                out[x] = static_cast<uint16_t>((r << 11) | (((g << 1) | (g >> 4)) << 5) | b);
            } else {
                out[x] = static_cast<uint16_t>(v);
            }
        }
    }
    return pf::Succeeded(surface->Unlock());
}

bool CSurfaceMan::FlipVertical(pf::Surface* surface) {
    if (!surface) return false;
    pf::SurfaceDesc desc;
    if (pf::Failed(surface->Lock(nullptr, &desc, pf::DDLOCK_WAIT))) return false;
    const size_t pitch = static_cast<size_t>(desc.pitch);
    std::vector<uint8_t> rowBuffer(pitch);
    auto* base = static_cast<uint8_t*>(desc.surface);
    const int height = static_cast<int>(desc.height);
    // With an odd height the middle row stays put: of 5 rows, 0 and 4 then 1 and 3 change places.
    // Whole pitches are swapped, padding included.
    for (int k = 0; k < height / 2; ++k) {
        uint8_t* a = base + k * pitch;
        uint8_t* b = base + (height - 1 - k) * pitch;
        std::memcpy(rowBuffer.data(), a, pitch);
        std::memcpy(a, b, pitch);
        std::memcpy(b, rowBuffer.data(), pitch);
    }
    return pf::Succeeded(surface->Unlock());
}
