#include "ui/Overlay.h"

#include <algorithm>
#include <bit>

#include "assets/Bitmap.h"
#include "render/EngineMan.h"
#include "render/SurfaceMan.h"
#include "ui/UiHost.h"

namespace {

pf::Surface* MakeSurface(int width, int height, bool keyed) {
    pf::DirectDraw* dd = UiHost().GetDirectDraw();
    if (!dd || width <= 0 || height <= 0) return nullptr;
    pf::Surface* surface =
        CSurfaceMan::CreateDDSurface(dd, width, height, UiHost().GetPixelFormat(), keyed, false);
    // A new surface holds zeros, black, which the key does not hide: a keyed overlay starts
    // filled with its key, so that one nothing has drawn into yet (a part whose picture could
    // not be read, a text overlay before its first text) shows nothing rather than a black card
    // of its size over the screen.
    pf::ColorKey key;
    if (surface && keyed && pf::Succeeded(surface->GetColorKey(pf::DDCKEY_SRCBLT, &key))) {
        pf::BltFx fx;
        fx.fillColor = key.low;
        surface->Blt(nullptr, nullptr, nullptr, pf::DDBLT_COLORFILL, &fx);
    }
    return surface;
}

// Clips dest (and src alike) to a target of w x h; false when nothing is left.
bool Clip(pf::Rect& dest, pf::Rect& src, int w, int h) {
    if (dest.right > w) {
        src.right -= dest.right - w;
        dest.right = w;
    }
    if (dest.bottom > h) {
        src.bottom -= dest.bottom - h;
        dest.bottom = h;
    }
    if (dest.left < 0) {
        src.left -= dest.left;
        dest.left = 0;
    }
    if (dest.top < 0) {
        src.top -= dest.top;
        dest.top = 0;
    }
    return dest.right > dest.left && dest.bottom > dest.top;
}

}  // namespace

uint32_t ColourToPixel(pf::Surface* surface, uint32_t colour) {
    if (!surface) return 0;
    const pf::PixelFormat& f = surface->Format();
    const int r = std::popcount(f.rBitMask), g = std::popcount(f.gBitMask), b = std::popcount(f.bBitMask);
    if (r == 0 || g == 0 || b == 0 || r > 8 || g > 8 || b > 8) return 0;
    const uint32_t R = colour & 0xFF, G = (colour >> 8) & 0xFF, B = (colour >> 16) & 0xFF;
    return (((R >> (8 - r)) << (g + b)) + ((G >> (8 - g)) << b) + (B >> (8 - b))) & 0xFFFF;
}

COverlay::COverlay(int bitmapId) { LoadBitmap(bitmapId); }

COverlay::COverlay(int width, int height) : COverlayBase(width, height) { m_surface = CreateSurface(); }

COverlay::COverlay(pf::Surface* surface) : m_surface(surface) {
    if (surface) {
        m_width = static_cast<int>(surface->Width());
        m_height = static_cast<int>(surface->Height());
    }
}

COverlay::~COverlay() { ReplaceSurface(nullptr); }

void COverlay::ReplaceSurface(pf::Surface* surface) {
    if (m_surface) m_surface->Release();
    m_surface = surface;
}

pf::Surface* COverlay::CreateSurface() { return MakeSurface(m_width, m_height, true); }

bool COverlay::LoadBitmap(int assetId) {
    std::vector<uint8_t> bytes;
    int w = 0, h = 0;
    if (!UiHost().LoadAsset(assetId, bytes) || !ReadTGASize(bytes, w, h) || w <= 0 || h <= 0) return false;
    ReplaceSurface(nullptr);
    m_width = w;
    m_height = h;
    m_surface = CreateSurface();
    if (m_surface && CSurfaceMan::LoadTGA(std::move(bytes), m_surface)) return true;
    // Pixels that cannot be read leave the overlay empty, as a picture that cannot be found
    // does: the new surface holds nothing but black, which would show as an opaque card of the
    // picture's size, and with a size left the overlay would make itself another blank one.
    ReplaceSurface(nullptr);
    m_width = 0;
    m_height = 0;
    return false;
}

pf::Surface* COverlay::GetSurface() {
    // A surface that could not be made with the overlay is made now, keyed and empty like one
    // made then: an unkeyed one would draw as an opaque black card for the overlay's whole life.
    if (!m_surface) m_surface = CreateSurface();
    if (m_surface && m_surface->IsLost() != pf::DD_OK) m_surface->Restore();
    return m_surface;
}

void COverlay::CollectParts(std::vector<COverlay*>& out) {
    out.clear();
    out.push_back(this);
}

void COverlay::BlitTo(pf::Surface* target) {
    pf::Surface* surface = GetSurface();
    if (!surface || !target) return;
    pf::Rect dest{m_x, m_y, m_x + m_width, m_y + m_height};
    pf::Rect src{0, 0, m_width, m_height};
    if (Clip(dest, src, static_cast<int>(target->Width()), static_cast<int>(target->Height())))
        CEngineMan::Blt(target, &dest, surface, &src, pf::DDBLT_KEYSRC, nullptr);
}

bool COverlay::BlitFrom(int dx, int dy, pf::Surface* destination) {
    pf::Surface* surface = GetSurface();
    if (!surface || !destination) return false;
    const int w = static_cast<int>(destination->Width()), h = static_cast<int>(destination->Height());
    pf::Rect dest{0, 0, w, h};
    pf::Rect src{dx, dy, dx + w, dy + h};
    // Clip the source to the overlay, the destination alike.
    if (!Clip(src, dest, m_width, m_height)) return false;
    return CEngineMan::Blt(destination, &dest, surface, &src, pf::DDBLT_KEYSRC, nullptr);
}

bool COverlay::BlitInto(int x, int y, pf::Surface* source, bool keyed, const pf::Rect* sourceRect) {
    pf::Surface* surface = GetSurface();
    if (!surface || !source) return false;
    pf::Rect src =
        sourceRect ? *sourceRect
                   : pf::Rect{0, 0, static_cast<int>(source->Width()), static_cast<int>(source->Height())};
    pf::Rect dest{x, y, x + (src.right - src.left), y + (src.bottom - src.top)};
    if (!Clip(dest, src, m_width, m_height)) return false;
    return CEngineMan::Blt(surface, &dest, source, &src, keyed ? pf::DDBLT_KEYSRC : 0u, nullptr);
}

bool COverlay::FillRect(uint32_t colour, pf::Rect r) {
    if (r.left > m_width || r.right < 0 || r.top > m_height || r.bottom < 0) return false;
    r.right = std::min(r.right, m_width);
    r.bottom = std::min(r.bottom, m_height);
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    pf::Surface* surface = GetSurface();
    if (!surface || r.right <= r.left || r.bottom <= r.top) return false;
    pf::BltFx fx;
    fx.fillColor = RGBToPixel(colour);
    return CEngineMan::Blt(surface, &r, nullptr, nullptr, pf::DDBLT_COLORFILL, &fx);
}

bool COverlay::IsTransparentAt(int x, int y) {
    pf::Surface* surface = GetSurface();
    if (!surface) return true;
    pf::ColorKey key;
    if (pf::Failed(surface->GetColorKey(pf::DDCKEY_SRCBLT, &key))) return false;
    pf::SurfaceDesc desc;
    if (pf::Failed(surface->Lock(nullptr, &desc, pf::DDLOCK_WAIT, nullptr))) return false;
    bool transparent = true;
    if (x >= 0 && y >= 0 && x < static_cast<int>(desc.width) && y < static_cast<int>(desc.height)) {
        const auto* row = static_cast<const uint8_t*>(desc.surface) + static_cast<ptrdiff_t>(y) * desc.pitch;
        uint32_t pixel = 0;
        switch (desc.pixelFormat.rgbBitCount) {
        case 8: pixel = row[x]; break;
        case 16: pixel = reinterpret_cast<const uint16_t*>(row)[x]; break;
        case 32: pixel = reinterpret_cast<const uint32_t*>(row)[x]; break;
        default: pixel = ~key.low; break;
        }
        transparent = pixel == key.low;
    }
    surface->Unlock(nullptr);
    return transparent;
}

uint32_t COverlay::RGBToPixel(uint32_t colour) { return ColourToPixel(GetSurface(), colour); }

// --- CSubOverlay ------------------------------------------------------------------------------

CSubOverlay::CSubOverlay(int openX, int openY, int closedX, int closedY, int width, int height)
    : COverlay(width, height), m_openX(openX), m_openY(openY), m_closedX(closedX), m_closedY(closedY) {
    m_x = closedX;
    m_y = closedY;
}

bool CSubOverlay::Contains(int x, int y) const {
    return x >= m_openX && x < m_openX + m_width && y >= m_openY && y < m_openY + m_height;
}

void CSubOverlay::SetBlend(float f) {
    int ox, oy;
    if (f >= 1.0f) {
        ox = m_openX;
        oy = m_openY;
    } else if (f <= 0.0f) {
        ox = m_closedX;
        oy = m_closedY;
    } else {
        ox = static_cast<int>(f * m_openX + (1.0f - f) * m_closedX);
        oy = static_cast<int>(f * m_openY + (1.0f - f) * m_closedY);
    }
    m_x += ox;
    m_y += oy;
}

void CSubOverlay::CopyFrom(pf::Surface* source) {
    pf::Surface* surface = GetSurface();
    if (!surface || !source) return;
    pf::Rect dest{0, 0, m_width, m_height};
    pf::Rect src{0, 0, m_width, m_height};
    // A part cut out of one big picture, or a picture of its own.
    if (static_cast<int>(source->Width()) >= m_openX + m_width &&
        static_cast<int>(source->Height()) >= m_openY + m_height && m_openX >= 0 && m_openY >= 0)
        src = {m_openX, m_openY, m_openX + m_width, m_openY + m_height};
    if (Clip(src, dest, static_cast<int>(source->Width()), static_cast<int>(source->Height())))
        CEngineMan::Blt(surface, &dest, source, &src, 0, nullptr);
}

bool CSubOverlay::BlitFrom(int dx, int dy, pf::Surface* destination) {
    pf::Surface* surface = GetSurface();
    if (!surface || !destination) return false;
    dx -= m_openX;
    dy -= m_openY;
    const int w = static_cast<int>(destination->Width()), h = static_cast<int>(destination->Height());
    pf::Rect dest{0, 0, w, h};
    pf::Rect src{dx, dy, dx + w, dy + h};
    if (!Clip(src, dest, m_width, m_height)) return false;
    return CEngineMan::Blt(destination, &dest, surface, &src, 0, nullptr);
}

bool CSubOverlay::BlitInto(int x, int y, pf::Surface* source, bool keyed, const pf::Rect* sourceRect) {
    return COverlay::BlitInto(x - m_openX, y - m_openY, source, keyed, sourceRect);
}

bool CSubOverlay::FillRect(uint32_t colour, pf::Rect r) {
    r.left -= m_openX;
    r.right -= m_openX;
    r.top -= m_openY;
    r.bottom -= m_openY;
    return COverlay::FillRect(colour, r);
}

bool CSubOverlay::IsTransparentAt(int x, int y) {
    return COverlay::IsTransparentAt(x - m_openX, y - m_openY);
}

// --- CCompoundOverlay -------------------------------------------------------------------------

CCompoundOverlay::CCompoundOverlay(int assetId) {
    BuildParts(assetId);
    SetBlend(0.0f);
    LoadPictures(assetId);
}

CCompoundOverlay::~CCompoundOverlay() = default;

void CCompoundOverlay::BuildParts(int assetId) {
    CUiHost& host = UiHost();
    // The list ends at the first part with no size, at the end of the stored values (a missing
    // value must not repeat a dictionary default for ever) and at kMaxParts.
    const int stored = std::max(host.GetDataCount(assetId, 134), host.GetDataCount(assetId, 135));
    const int limit = std::min(stored, kMaxParts);
    for (int k = 0; k < limit; ++k) {
        int32_t v[6] = {0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 6; ++i) host.GetDataInt(assetId, 130 + i, v[i], k);
        if (v[4] == 0 && v[5] == 0) break;
        if (v[4] <= 0 || v[5] <= 0 || v[4] > 4096 || v[5] > 4096)
            continue;  // a damaged part: nothing to draw, and no surface of an absurd size
        m_parts.push_back(
            std::make_unique<CSubOverlay>(v[0] + m_x, v[1] + m_y, v[2] + m_x, v[3] + m_y, v[4], v[5]));
    }
}

void CCompoundOverlay::LoadPictures(int assetId) {
    CUiHost& host = UiHost();
    const int stored = std::min(host.GetDataCount(assetId, 100), kMaxPictures);
    // One entry per listed picture, null where it could not be loaded: part i takes picture i,
    // so a picture that fails leaves its own part empty instead of moving every later picture
    // one part up.
    std::vector<pf::Surface*> pictures;
    bool sized = false;
    for (int k = 0; k < stored; ++k) {
        int32_t id = 0;
        if (!host.GetDataInt(assetId, 100, id, k) || id == 0) break;
        pictures.push_back(nullptr);
        std::vector<uint8_t> bytes;
        int w = 0, h = 0;
        if (!host.LoadAsset(id, bytes) || !ReadTGASize(bytes, w, h) || w <= 0 || h <= 0) continue;
        pf::Surface* s = MakeSurface(w, h, false);
        if (!s) continue;
        if (!CSurfaceMan::LoadTGA(std::move(bytes), s)) {
            s->Release();
            continue;
        }
        if (!sized) {
            m_width = w;
            m_height = h;
            sized = true;
        }
        pictures.back() = s;
    }
    if (m_parts.empty() && m_width > 0 && m_height > 0)
        m_parts.push_back(std::make_unique<CSubOverlay>(m_x, m_y, m_x, m_y, m_width, m_height));
    // Parts beyond the list take its last picture (none when that one failed).
    for (size_t i = 0; i < m_parts.size() && !pictures.empty(); ++i)
        if (pf::Surface* picture = pictures[std::min(i, pictures.size() - 1)]) m_parts[i]->CopyFrom(picture);
    for (pf::Surface* s : pictures)
        if (s) s->Release();
}

void CCompoundOverlay::SetPosition(int x, int y) {
    for (auto& part : m_parts) part->SetPosition(x, y);
    COverlay::SetPosition(x, y);
}

pf::Surface* CCompoundOverlay::GetSurface() {
    return m_parts.empty() ? nullptr : m_parts.front()->GetSurface();
}

void CCompoundOverlay::CollectParts(std::vector<COverlay*>& out) {
    out.clear();
    for (auto& part : m_parts) out.push_back(part.get());
}

void CCompoundOverlay::BlitTo(pf::Surface* target) {
    for (auto& part : m_parts) part->BlitTo(target);
}

CSubOverlay* CCompoundOverlay::PartAt(int x, int y) const {
    for (auto& part : m_parts)
        if (part->Contains(x, y)) return part.get();
    return nullptr;
}

bool CCompoundOverlay::BlitFrom(int dx, int dy, pf::Surface* destination) {
    CSubOverlay* part = PartAt(dx, dy);
    return part && part->BlitFrom(dx, dy, destination);
}

bool CCompoundOverlay::BlitInto(int x, int y, pf::Surface* source, bool keyed, const pf::Rect* sourceRect) {
    CSubOverlay* part = PartAt(x, y);
    return part && part->BlitInto(x, y, source, keyed, sourceRect);
}

bool CCompoundOverlay::FillRect(uint32_t colour, pf::Rect rect) {
    CSubOverlay* part = PartAt(rect.left, rect.top);
    return part && part->FillRect(colour, rect);
}

bool CCompoundOverlay::IsTransparentAt(int x, int y) {
    CSubOverlay* part = PartAt(x, y);
    return !part || part->IsTransparentAt(x, y);
}

uint32_t CCompoundOverlay::RGBToPixel(uint32_t colour) {
    return m_parts.empty() ? 0 : m_parts.front()->RGBToPixel(colour);
}

void CCompoundOverlay::SetBlend(float f) {
    for (auto& part : m_parts) part->SetBlend(f);
}
