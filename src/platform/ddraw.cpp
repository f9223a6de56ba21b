/*
 * Keeps a DirectDraw-style display in ordinary memory: surfaces are heap blocks of pixels, and the
 * processor does the fills, blits, colour keys and flips on them. A DirectDraw object holds the
 * mode, the window and the presenter and makes the surfaces, each of which holds a counted
 * reference to it. A fill, blit or flip on the primary surface ends by handing the picture to the
 * presenter. Each surface carries a version that rises after its pixels change, and a source's
 * cached key runs are dropped when it differs, so new code that writes pixels must raise it too.
 * Pending draws are finished before bits are locked, blitted, swapped or freed.
 */
#include "platform/ddraw.h"

#include "platform/d3d.h"
#include "platform/fs.h"
#include "platform/tga.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace pf {

// Implemented in ddraw_present.cpp.
struct Presenter;
Presenter* CreatePresenter();
void DestroyPresenter(Presenter* presenter);
void PresentSurface(Presenter* presenter, SDL_Window* window, const Surface* front, bool pace);
bool WindowClientSize(SDL_Window* window, uint32_t* width, uint32_t* height);

// The strings are literals, so the caller frees nothing. The fallback text ends in a newline,
// which the names do not.
const char* DdErrorName(HResult result) {
    switch (result) {
    case DD_OK: return "DD_OK";
    case DDERR_GENERIC: return "DDERR_GENERIC";
    case DDERR_INVALIDPARAMS: return "DDERR_INVALIDPARAMS";
    case DDERR_OUTOFMEMORY: return "DDERR_OUTOFMEMORY";
    case DDERR_INCOMPATIBLEPRIMARY: return "DDERR_INCOMPATIBLEPRIMARY";
    case DDERR_INVALIDCAPS: return "DDERR_INVALIDCAPS";
    case DDERR_INVALIDOBJECT: return "DDERR_INVALIDOBJECT";
    case DDERR_INVALIDPIXELFORMAT: return "DDERR_INVALIDPIXELFORMAT";
    case DDERR_NOALPHAHW: return "DDERR_NOALPHAHW";
    case DDERR_NOCOOPERATIVELEVELSET: return "DDERR_NOCOOPERATIVELEVELSET";
    case DDERR_NOEXCLUSIVEMODE: return "DDERR_NOEXCLUSIVEMODE";
    case DDERR_NOFLIPHW: return "DDERR_NOFLIPHW";
    case DDERR_NOZBUFFERHW: return "DDERR_NOZBUFFERHW";
    case DDERR_NOOVERLAYHW: return "DDERR_NOOVERLAYHW";
    case DDERR_OUTOFVIDEOMEMORY: return "DDERR_OUTOFVIDEOMEMORY";
    case DDERR_NODIRECTDRAWHW: return "DDERR_NODIRECTDRAWHW";
    case DDERR_PRIMARYSURFACEALREADYEXISTS: return "DDERR_PRIMARYSURFACEALREADYEXISTS";
    case DDERR_NOMIPMAPHW: return "DDERR_NOMIPMAPHW";
    case DDERR_UNSUPPORTEDMODE: return "DDERR_UNSUPPORTEDMODE";
    case DDERR_NOEMULATION: return "DDERR_NOEMULATION";
    case DDERR_INVALIDRECT: return "DDERR_INVALIDRECT";
    case DDERR_WASSTILLDRAWING: return "DDERR_WASSTILLDRAWING";
    case DDERR_NOTLOCKED: return "DDERR_NOTLOCKED";
    case DDERR_SURFACEBUSY: return "DDERR_SURFACEBUSY";
    case DDERR_UNSUPPORTED: return "DDERR_UNSUPPORTED";
    case DDERR_NOTFOUND: return "DDERR_NOTFOUND";
    case DDERR_NOCOLORKEY: return "DDERR_NOCOLORKEY";
    case DDERR_NOTFLIPPABLE: return "DDERR_NOTFLIPPABLE";
    case DDERR_SURFACEALREADYATTACHED: return "DDERR_SURFACEALREADYATTACHED";
    case DDERR_CANNOTATTACHSURFACE: return "DDERR_CANNOTATTACHSURFACE";
    case DDERR_NOCLIPPERATTACHED: return "DDERR_NOCLIPPERATTACHED";
    default: return "Unknown reason\n";
    }
}

// ---------------------------------------------------------------------------------------------
// Pixel formats

namespace {

// The alpha flag follows from the alpha mask, so the two agree; SameFormat compares both.
PixelFormat MakeRgb(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    PixelFormat f;
    f.flags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
    f.rgbBitCount = bits;
    f.rBitMask = r;
    f.gBitMask = g;
    f.bBitMask = b;
    f.rgbAlphaBitMask = a;
    return f;
}

// Blt copies raw pixel values without conversion, so a difference in any of these fields, even the
// alpha mask alone, makes two surfaces unfit for each other.
bool SameFormat(const PixelFormat& a, const PixelFormat& b) {
    return a.flags == b.flags && a.rgbBitCount == b.rgbBitCount && a.rBitMask == b.rBitMask &&
           a.gBitMask == b.gBitMask && a.bBitMask == b.bBitMask && a.rgbAlphaBitMask == b.rgbAlphaBitMask &&
           a.fourCC == b.fourCC;
}

// The three depths accepted are the 2, 3 and 4 byte pixels that ReadPixel and WritePixel handle.
bool IsUsableRgb(const PixelFormat& f) {
    if ((f.flags & DDPF_RGB) == 0 || (f.flags & DDPF_FOURCC) != 0) return false;
    return f.rgbBitCount == 16 || f.rgbBitCount == 24 || f.rgbBitCount == 32;
}

bool IsZFormat(const PixelFormat& f) {
    return (f.flags & DDPF_ZBUFFER) != 0 && f.rgbBitCount >= 16 && f.rgbBitCount <= 32;
}

// One unscaled row of a colour-keyed 16-bit blit: each source pixel outside [low, high] replaces
// the destination's (low <= high).
void KeyedRow(const uint16_t* sp, uint16_t* dp, int32_t n, uint16_t low, uint16_t high) {
    // With low = high = 5, a source row 5 7 5 over 1 2 3 leaves 1 7 3. The store happens for every
    // pixel, a keyed one getting its old value back, which leaves no branch in the loop.
    for (int32_t x = 0; x < n; ++x) {
        const uint16_t v = sp[x], old = dp[x];
        dp[x] = (v < low || v > high) ? v : old;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// KeyedRow sixteen pixels at a time, where the processor has AVX2 (the race display's overlays
// cover most of the screen, and most of them is key). Blocks wholly in the key are not written,
// blocks wholly outside it not read. The row's end is done here too: calling the plain loop from
// AVX code would cost a state change per row.
__attribute__((target("avx2"))) void KeyedRowAvx2(const uint16_t* sp, uint16_t* dp, int32_t n, uint16_t low,
                                                  uint16_t high) {
    // The cast to short changes only the type the intrinsic takes: the bits stay, and the unsigned
    // min and max below read them as 0..65535 again.
    const __m256i lo = _mm256_set1_epi16(static_cast<short>(low));
    const __m256i hi = _mm256_set1_epi16(static_cast<short>(high));
    int32_t x = 0;
    // A row of 35 pixels takes two blocks here and leaves the last 3 to the loop below, so no load
    // or store passes the row's end.
    for (; x + 16 <= n; x += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + x));
        // In the key exactly where clamping to [low, high] leaves the value as it is.
        const __m256i keyed = _mm256_cmpeq_epi16(_mm256_min_epu16(_mm256_max_epu16(v, lo), hi), v);
        // One bit per byte, so two per pixel: all 32 set means sixteen key pixels, zero means
        // none.
        const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(keyed));
        if (mask == 0xFFFFFFFFu) continue;
        __m256i* d = reinterpret_cast<__m256i*>(dp + x);
        // The comparison sets both bytes of a keyed pixel, so the bytewise blend takes the
        // destination's whole pixel there and the source's elsewhere.
        _mm256_storeu_si256(d, mask ? _mm256_blendv_epi8(v, _mm256_loadu_si256(d), keyed) : v);
    }
    for (; x < n; ++x) {
        const uint16_t v = sp[x], old = dp[x];
        dp[x] = (v < low || v > high) ? v : old;
    }
}
#endif

// Rectangle given or whole surface; false when empty or outside.
bool ResolveRect(const Rect* r, uint32_t w, uint32_t h, Rect& out) {
    // The output is filled in even for a surface with no area, but the result is then false.
    if (!r) {
        out = Rect{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
        return w > 0 && h > 0;
    }
    out = *r;
    // Right and bottom are exclusive: on a 640 wide surface right = 640 passes and 641 is refused,
    // not clipped. The 64-bit casts keep the signed edges from being compared as unsigned.
    return out.left >= 0 && out.top >= 0 && out.left < out.right && out.top < out.bottom &&
           out.right <= static_cast<int64_t>(w) && out.bottom <= static_cast<int64_t>(h);
}

// The copy through memcpy allows any alignment. The value comes back in the surface's own format,
// with the first byte lowest.
inline uint32_t ReadPixel(const uint8_t* p, uint32_t bpp) {
    switch (bpp) {
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 3: return p[0] | (p[1] << 8) | (p[2] << 16);
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// The reverse of ReadPixel: bits of v above the pixel's size are dropped, so 0x12345 written at 2
// bytes stores 0x2345.
inline void WritePixel(uint8_t* p, uint32_t bpp, uint32_t v) {
    switch (bpp) {
    case 2: {
        uint16_t s = static_cast<uint16_t>(v);
        std::memcpy(p, &s, 2);
        break;
    }
    case 3:
        p[0] = v & 0xFF;
        p[1] = (v >> 8) & 0xFF;
        p[2] = (v >> 16) & 0xFF;
        break;
    default: std::memcpy(p, &v, 4); break;
    }
}

// While this is false g_pacing is not consulted and the environment decides.
bool g_pacingSet = false;
bool g_pacing = true;

}  // namespace

PixelFormat PixelFormatRGB565() { return MakeRgb(16, 0xF800, 0x07E0, 0x001F, 0); }
PixelFormat PixelFormatRGB555() { return MakeRgb(16, 0x7C00, 0x03E0, 0x001F, 0); }
// Differs from RGB555 in the alpha flag and mask, which is enough for Blt to refuse a copy between
// the two.
PixelFormat PixelFormatARGB1555() { return MakeRgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000); }
PixelFormat PixelFormatARGB4444() { return MakeRgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000); }
PixelFormat PixelFormatRGB888() { return MakeRgb(24, 0xFF0000, 0xFF00, 0xFF, 0); }
PixelFormat PixelFormatXRGB8888() { return MakeRgb(32, 0xFF0000, 0xFF00, 0xFF, 0); }
PixelFormat PixelFormatARGB8888() { return MakeRgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u); }
// DirectDraw's pixel format keeps the depth mask in the same place as the green mask, hence
// gBitMask here.
PixelFormat PixelFormatZ16() {
    PixelFormat f;
    f.flags = DDPF_ZBUFFER;
    f.rgbBitCount = 16;
    f.gBitMask = 0xFFFF;
    return f;
}

// An explicit choice, on or off, overrides the environment from then on; nothing here returns to
// the environment's setting.
void SetFlipPacing(bool on) {
    g_pacingSet = true;
    g_pacing = on;
}

bool FlipPacing() { return g_pacingSet ? g_pacing : FlipPacingFromEnvironment(); }

// SKARVEL_NO_VSYNC turns pacing off unless it is empty or exactly "0". SKARVEL_FRAME_MS turns it
// off with any text at all, "0" included.
bool FlipPacingFromEnvironment() {
    const char* noVsync = std::getenv("SKARVEL_NO_VSYNC");
    if (noVsync && *noVsync && std::strcmp(noVsync, "0") != 0) return false;
    const char* frameMs = std::getenv("SKARVEL_FRAME_MS");
    if (frameMs && *frameMs) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Object

uint32_t Object::Release() {
    // The count is kept in a local because the member is gone once the object deletes itself. A
    // return of 0 means the pointer must not be used again.
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

// ---------------------------------------------------------------------------------------------
// Clipper

HResult Clipper::SetHWnd(uint32_t, SDL_Window* window) {
    // The window is only remembered here. SetClipper reads it at the moment of attaching, so a
    // window set later does not reach the primary surface.
    window_ = window;
    return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// Surface

// A keyed source that is blitted again unchanged (the race display's frame: the whole screen,
// most of it key) is copied run by run, so its key pixels are neither read nor written again.
// The runs are made on the second blit of the same content and key, and kept only when they are
// long enough to beat the per-pixel select.
struct Surface::KeyRuns {
    // Version and bits name the content the runs were made from, low and high the key; a change in
    // any of the four makes them stale.
    uint32_t version = 0;
    const uint8_t* bits = nullptr;
    uint16_t low = 0, high = 0;
    // The stages for one content and key: seen after the first blit, made after the scan on the
    // second, pays if the scan found the runs worth using.
    bool seen = false, made = false, pays = false;
    std::vector<uint32_t> rowStart;  // height + 1 offsets into runs
    std::vector<uint32_t> runs;      // [begin, end) pixel pairs
};

// Expects 16-bit pixels and low <= high. Null means the caller must select pixel by pixel. The
// result belongs to the surface and holds until a call with changed content or another key, so it
// must not be kept past the blit.
const Surface::KeyRuns* Surface::RunsOutsideKey(uint16_t low, uint16_t high) {
    if (!keyRuns_) keyRuns_ = new KeyRuns();
    KeyRuns& k = *keyRuns_;
    if (k.version != version_ || k.bits != bits_ || k.low != low || k.high != high) {
        k.version = version_;
        k.bits = bits_;
        k.low = low;
        k.high = high;
        k.seen = k.made = k.pays = false;
    }
    // The first blit only leaves its mark, so a source that changes between blits is not scanned
    // at all.
    if (!k.seen) {
        k.seen = true;
        return nullptr;
    }
    if (!k.made) {
        k.made = true;
        // With a leading 0, row y's entries lie from rowStart[y] up to rowStart[y + 1], and the
        // last row needs no special case.
        k.rowStart.assign(1, 0);
        k.runs.clear();
        size_t outside = 0;
        for (uint32_t y = 0; y < height_; ++y) {
            const uint16_t* row = reinterpret_cast<const uint16_t*>(bits_ + static_cast<size_t>(y) * pitch_);
            // With K for key pixels, a row K K 7 7 K gives the one pair 2, 4. An all-key row adds
            // no pair, and its two offsets are then equal.
            for (uint32_t x = 0; x < width_;) {
                while (x < width_ && row[x] >= low && row[x] <= high) ++x;
                const uint32_t begin = x;
                while (x < width_ && (row[x] < low || row[x] > high)) ++x;
                // Key pixels at the row's end leave begin at the width with nothing after it; such
                // an empty run is not stored.
                if (x > begin) {
                    k.runs.push_back(begin);
                    k.runs.push_back(x);
                    outside += x - begin;
                }
            }
            k.rowStart.push_back(static_cast<uint32_t>(k.runs.size()));
        }
        // Runs of 16 pixels on average or more: a copy each beats selecting every pixel.
        k.pays = k.runs.size() / 2 * 16 <= outside;
        // 100 runs are 200 entries and need 1600 pixels outside the key. A source that is all key
        // has no runs and passes as 0 <= 0, so its blit copies nothing. After a refusal made stays
        // true, and the same content is not scanned again.
        if (!k.pays) {
            k.runs = {};
            k.rowStart = {};
        }
    }
    return k.pays ? &k : nullptr;
}

// Pending draws come first, while the memory they may use still exists.
Surface::~Surface() {
    FinishPendingDraws();
    delete deviceData_;
    delete keyRuns_;
    if (back_) {
        // A caller may still hold the back buffer through GetAttachedSurface, so its pointer to
        // this surface is cleared before the reference is dropped.
        back_->flipOwner_ = nullptr;
        back_->Release();
    }
    if (attachedZ_) attachedZ_->Release();
    if (clipper_) clipper_->Release();
    std::free(memory_);
    // The owner comes last: the primary slot must be emptied while it exists, and this Release may
    // be the one that deletes it.
    if (dd_) {
        if (dd_->primary_ == this) dd_->primary_ = nullptr;
        dd_->Release();
    }
}

// The whole surface stays reachable through the returned pointer and pitch; the rectangle only
// moves the starting point. Locks are counted, so each needs its own Unlock.
HResult Surface::Lock(const Rect* rect, SurfaceDesc* desc, uint32_t flags, void*) {
    if (!desc) return DDERR_INVALIDPARAMS;
    if (IsZBuffer()) return DDERR_UNSUPPORTED;  // the device alone reads and writes depth; nothing locks it
    Rect r;
    if (!ResolveRect(rect, width_, height_, r)) return DDERR_INVALIDRECT;
    FinishPendingDraws();
    // This overwrites the whole descriptor, so the pointer and its flag can be set only
    // afterwards.
    GetSurfaceDesc(desc);
    desc->flags |= DDSD_LPSURFACE;
    // At 2 bytes a pixel and a pitch of 1280, a rectangle starting at left 10, top 2 begins 2 *
    // 1280 + 10 * 2 = 2580 bytes in.
    desc->surface = bits_ + static_cast<size_t>(r.top) * pitch_ + r.left * BytesPerPixel();
    ++locks_;
    // One writing lock marks the whole nest of locks, whatever the others ask for; Unlock clears
    // the mark when the last is gone.
    if ((flags & DDLOCK_READONLY) == 0) writeLock_ = true;
    return DD_OK;
}

HResult Surface::Unlock(const Rect*) {
    if (locks_ == 0) return DDERR_NOTLOCKED;
    // The version rises once, at the last unlock, and not for read-only locks, so reading a source
    // leaves its key runs valid.
    if (--locks_ == 0 && writeLock_) {
        writeLock_ = false;
        ++version_;
    }
    return DD_OK;
}

HResult Surface::GetSurfaceDesc(SurfaceDesc* desc) const {
    if (!desc) return DDERR_INVALIDPARAMS;
    *desc = SurfaceDesc{};
    desc->flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->width = width_;
    desc->height = height_;
    // Depth is kept as 16-bit values in unpadded rows, whatever depth the format names.
    desc->pitch = IsZBuffer() ? static_cast<int32_t>(width_ * 2) : pitch_;
    desc->pixelFormat = format_;
    desc->caps = caps_;
    if (back_) {
        desc->flags |= DDSD_BACKBUFFERCOUNT;
        desc->backBufferCount = 1;
    }
    if (hasKey_) {
        desc->flags |= DDSD_CKSRCBLT;
        desc->ckSrcBlt = key_;
    }
    if (IsZBuffer()) {
        desc->flags |= DDSD_ZBUFFERBITDEPTH;
    }
    return DD_OK;
}

HResult Surface::GetPixelFormat(PixelFormat* format) const {
    if (!format) return DDERR_INVALIDPARAMS;
    *format = format_;
    return DD_OK;
}

HResult Surface::GetCaps(SurfaceCaps* caps) const {
    if (!caps) return DDERR_INVALIDPARAMS;
    *caps = caps_;
    return DD_OK;
}

// Rectangles must lie inside their surfaces, as nothing is clipped, and a null one means the whole
// surface. After a fill has been ruled out, equal sizes without a key go row by row through
// memcpy; the rest is sampled or keyed per row. The clipper is not consulted.
HResult Surface::Blt(const Rect* dstRect, Surface* src, const Rect* srcRect, uint32_t flags,
                     const BltFx* fx) {
    if (IsZBuffer()) return DDERR_UNSUPPORTED;
    FinishPendingDraws();
    if (src) src->FinishPendingDraws();
    Rect d;
    if (!ResolveRect(dstRect, width_, height_, d)) return DDERR_INVALIDRECT;
    const uint32_t bpp = BytesPerPixel();
    const int32_t dw = d.right - d.left, dh = d.bottom - d.top;

    // A fill ignores the source and any key flags. The colour is a raw value in this surface's
    // format, cut to 16 bits on 2-byte surfaces.
    if (flags & DDBLT_COLORFILL) {
        if (!fx) return DDERR_INVALIDPARAMS;
        const uint32_t value = fx->fillColor;
        for (int32_t y = d.top; y < d.bottom; ++y) {
            uint8_t* row = bits_ + static_cast<size_t>(y) * pitch_ + d.left * bpp;
            if (bpp == 2) {
                uint16_t* p = reinterpret_cast<uint16_t*>(row);
                std::fill(p, p + dw, static_cast<uint16_t>(value));
            } else if (bpp == 4) {
                uint32_t* p = reinterpret_cast<uint32_t*>(row);
                std::fill(p, p + dw, value);
            } else {
                for (int32_t x = 0; x < dw; ++x) WritePixel(row + x * bpp, bpp, value);
            }
        }
        ++version_;
        if (primary_) Present(false);
        return DD_OK;
    }

    if (!src) return DDERR_INVALIDPARAMS;
    if (src->IsZBuffer()) return DDERR_UNSUPPORTED;
    if (!SameFormat(format_, src->format_)) return DDERR_INVALIDPIXELFORMAT;
    Rect s;
    if (!ResolveRect(srcRect, src->width_, src->height_, s)) return DDERR_INVALIDRECT;
    const int32_t sw = s.right - s.left, sh = s.bottom - s.top;

    bool keyed = false;
    ColorKey key;
    // The override key wins over the source's own. Asking for DDBLT_KEYSRC on a source without a
    // key is no error: the blit is then a plain copy.
    if (flags & DDBLT_KEYSRCOVERRIDE) {
        if (!fx) return DDERR_INVALIDPARAMS;
        keyed = true;
        key = fx->ckSrcColorkey;
    } else if ((flags & DDBLT_KEYSRC) && src->hasKey_) {
        keyed = true;
        key = src->key_;
    }

    // A blit within one surface may overlap itself: read from a copy of the source rows.
    std::vector<uint8_t> copy;
    const uint8_t* srcBits = src->bits_;
    int32_t srcPitch = src->pitch_;
    if (src == this) {
        // The whole surface is copied, not just the rectangle, so the source's pitch and offsets
        // apply to the copy unchanged.
        copy.assign(src->bits_, src->bits_ + static_cast<size_t>(src->pitch_) * src->height_);
        srcBits = copy.data();
    }

    auto* keyedRow = &KeyedRow;
#if defined(__x86_64__) && defined(__GNUC__)
    // Being static, the processor check runs once and later blits reuse its answer.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) keyedRow = &KeyedRowAvx2;
#endif

    if (sw == dw && sh == dh && !keyed) {
        for (int32_t y = 0; y < dh; ++y)
            std::memcpy(bits_ + static_cast<size_t>(d.top + y) * pitch_ + d.left * bpp,
                        srcBits + static_cast<size_t>(s.top + y) * srcPitch + s.left * bpp,
                        static_cast<size_t>(dw) * bpp);
    } else {
        // An unscaled keyed 16-bit source blitted again unchanged: by its runs outside the key
        // (not while it is locked: what is written through a lock counts only at its unlock).
        const KeyRuns* runs = nullptr;
        // Only the widths must match, as the runs are used row by row and rows may still repeat or
        // drop out. The key is tested before it is cut to 16 bits, since 0x10000 would otherwise
        // turn into 0 and match real pixels.
        if (bpp == 2 && keyed && sw == dw && src != this && src->locks_ == 0 && key.low <= key.high &&
            key.low <= 0xFFFF)
            runs = src->RunsOutsideKey(static_cast<uint16_t>(key.low),
                                       static_cast<uint16_t>(std::min<uint32_t>(key.high, 0xFFFF)));
        // Nearest sampling at pixel centres, in 16.16 steps.
        const uint64_t stepX = (static_cast<uint64_t>(sw) << 16) / dw;
        const uint64_t stepY = (static_cast<uint64_t>(sh) << 16) / dh;
        // Starting half a step in samples the centres. Stretching 2 rows to 4 gives a step of
        // 0x8000 and a start of 0x4000, so rows 0 0 1 1; shrinking 4 to 2 gives a step of 0x20000
        // and rows 1 and 3.
        uint64_t fy = stepY / 2;
        for (int32_t y = 0; y < dh; ++y, fy += stepY) {
            const int32_t sy = s.top + std::min<int32_t>(static_cast<int32_t>(fy >> 16), sh - 1);
            const uint8_t* srow = srcBits + static_cast<size_t>(sy) * srcPitch;
            uint8_t* drow = bits_ + static_cast<size_t>(d.top + y) * pitch_ + d.left * bpp;
            uint64_t fx16 = stepX / 2;
            if (bpp == 2 && keyed && sw == dw) {
                // Unscaled rows (overlays, the race display): written as a select over whole
                // rows so that the compiler does them many pixels at a time.
                const uint16_t* sp = reinterpret_cast<const uint16_t*>(srow) + s.left;
                uint16_t* dp = reinterpret_cast<uint16_t*>(drow);
                // SetColorKey puts its range in order, but a key from fx or from the surface's
                // creation arrives as given, so a reversed one can reach this point.
                if (key.low > key.high || key.low > 0xFFFF) {
                    std::memcpy(dp, sp, static_cast<size_t>(dw) * 2);  // no value lies in the range
                } else {
                    const uint16_t low = static_cast<uint16_t>(key.low);
                    // No 16-bit pixel exceeds 0xFFFF, so the cap changes no match, while a bare
                    // cast could wrap a larger bound to a small one.
                    const uint16_t high = static_cast<uint16_t>(std::min<uint32_t>(key.high, 0xFFFF));
                    if (runs) {
                        // Only the runs outside the key, cut to the source rectangle.
                        const uint32_t* r = runs->runs.data();
                        // sy counts from the top of the source surface, as the runs do; the source
                        // rectangle's top is already in it.
                        for (uint32_t i = runs->rowStart[sy]; i < runs->rowStart[sy + 1]; i += 2) {
                            // For a source rectangle from 20 to 40, a run of 10 to 50 is cut to 20
                            // to 40, and one of 0 to 15 ends before it begins and is skipped. Both
                            // pointers start at s.left, hence the subtraction in the copy.
                            const int32_t begin = std::max<int32_t>(static_cast<int32_t>(r[i]), s.left);
                            const int32_t end = std::min<int32_t>(static_cast<int32_t>(r[i + 1]), s.right);
                            if (begin < end)
                                std::memcpy(dp + (begin - s.left), sp + (begin - s.left),
                                            static_cast<size_t>(end - begin) * 2);
                        }
                    } else {
                        keyedRow(sp, dp, dw, low, high);
                    }
                }
            } else if (bpp == 2 && keyed) {
                const uint16_t* sp = reinterpret_cast<const uint16_t*>(srow) + s.left;
                uint16_t* dp = reinterpret_cast<uint16_t*>(drow);
                for (int32_t x = 0; x < dw; ++x, fx16 += stepX) {
                    const uint16_t v = sp[std::min<int32_t>(static_cast<int32_t>(fx16 >> 16), sw - 1)];
                    // The key keeps its full 32 bits here, so a reversed range or one above 0xFFFF
                    // matches nothing and every pixel is written.
                    if (v < key.low || v > key.high) dp[x] = v;
                }
            } else if (bpp == 2) {
                const uint16_t* sp = reinterpret_cast<const uint16_t*>(srow) + s.left;
                uint16_t* dp = reinterpret_cast<uint16_t*>(drow);
                for (int32_t x = 0; x < dw; ++x, fx16 += stepX)
                    dp[x] = sp[std::min<int32_t>(static_cast<int32_t>(fx16 >> 16), sw - 1)];
            } else {
                for (int32_t x = 0; x < dw; ++x, fx16 += stepX) {
                    const int32_t sx = s.left + std::min<int32_t>(static_cast<int32_t>(fx16 >> 16), sw - 1);
                    // At 32 bits the whole value is compared with the key, the top byte included,
                    // even where the format gives that byte no meaning.
                    const uint32_t v = ReadPixel(srow + sx * bpp, bpp);
                    if (!keyed || v < key.low || v > key.high) WritePixel(drow + x * bpp, bpp, v);
                }
            }
        }
    }
    // Raised even if every source pixel was key: runs cached for this surface are then remade
    // needlessly, but stale ones are not used.
    ++version_;
    if (primary_) Present(true);
    return DD_OK;
}

HResult Surface::BltFast(int32_t x, int32_t y, Surface* src, const Rect* srcRect, uint32_t trans) {
    if (!src) return DDERR_INVALIDPARAMS;
    Rect s;
    if (!ResolveRect(srcRect, src->width_, src->height_, s)) return DDERR_INVALIDRECT;
    // The target takes the source rectangle's size, so nothing is scaled. If any part falls
    // outside this surface Blt refuses the whole copy.
    Rect d{x, y, x + (s.right - s.left), y + (s.bottom - s.top)};
    // Any nonzero trans asks for the source's own key; there is no override key on this path.
    return Blt(&d, src, &s, trans ? DDBLT_KEYSRC : 0, nullptr);
}

HResult Surface::Flip(Surface*, uint32_t) {
    if (!primary_ || !back_) return DDERR_NOTFLIPPABLE;
    // A locked surface has a pointer out to its present block, which after the swap would belong
    // to the other surface.
    if (locks_ > 0 || back_->locks_ > 0) return DDERR_SURFACEBUSY;
    FinishPendingDraws();
    back_->FinishPendingDraws();
    // The blocks change places and no pixels are copied, so the back buffer afterwards holds the
    // former front picture. bits_ and memory_ must move together, as the destructor frees memory_
    // while everything else works on bits_.
    std::swap(bits_, back_->bits_);
    std::swap(memory_, back_->memory_);
    ++version_;
    ++back_->version_;
    return Present(true);
}

HResult Surface::Present(bool pace) {
    if (dd_) PresentSurface(dd_->presenter_, dd_->window_, this, pace);
    return DD_OK;
}

// The back buffer is tried first if both kinds are asked for. The surface returned carries a new
// reference that the caller must release.
HResult Surface::GetAttachedSurface(const SurfaceCaps* caps, Surface** out) {
    if (!caps || !out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if ((caps->caps & DDSCAPS_BACKBUFFER) && back_)
        *out = back_;
    else if ((caps->caps & DDSCAPS_ZBUFFER) && attachedZ_)
        *out = attachedZ_;
    if (!*out) return DDERR_NOTFOUND;
    (*out)->AddRef();
    return DD_OK;
}

HResult Surface::AddAttachedSurface(Surface* surface) {
    if (!surface) return DDERR_INVALIDPARAMS;
    if (!surface->IsZBuffer() || IsZBuffer()) return DDERR_CANNOTATTACHSURFACE;
    // Equal sizes let a pixel's position in the colour surface serve for its depth value too.
    if (surface->width_ != width_ || surface->height_ != height_) return DDERR_CANNOTATTACHSURFACE;
    if (attachedZ_) return DDERR_SURFACEALREADYATTACHED;
    // This reference keeps the depth surface alive after its creator lets go, until
    // DeleteAttachedSurface or the destructor drops it.
    surface->AddRef();
    attachedZ_ = surface;
    return DD_OK;
}

HResult Surface::DeleteAttachedSurface(uint32_t, Surface* surface) {
    // A null surface detaches whatever depth surface is there; another surface than the attached
    // one gives DDERR_NOTFOUND.
    if (attachedZ_ && (surface == nullptr || surface == attachedZ_)) {
        attachedZ_->Release();
        attachedZ_ = nullptr;
        return DD_OK;
    }
    return DDERR_NOTFOUND;
}

HResult Surface::SetColorKey(uint32_t flags, const ColorKey* key) {
    if ((flags & DDCKEY_SRCBLT) == 0) return DDERR_UNSUPPORTED;
    // A null key removes the present one, and later DDBLT_KEYSRC blits from this surface copy
    // every pixel.
    if (!key) {
        hasKey_ = false;
        return DD_OK;
    }
    hasKey_ = true;
    key_ = *key;
    // A high below low becomes low: 5 with 0 turns into the single colour 5.
    if (key_.high < key_.low) key_.high = key_.low;
    return DD_OK;
}

HResult Surface::GetColorKey(uint32_t flags, ColorKey* key) const {
    if (!key || (flags & DDCKEY_SRCBLT) == 0) return DDERR_INVALIDPARAMS;
    if (!hasKey_) return DDERR_NOCOLORKEY;
    *key = key_;
    return DD_OK;
}

HResult Surface::SetClipper(Clipper* clipper) {
    // The new reference is taken before the old is dropped, so attaching the clipper already in
    // place cannot delete it.
    if (clipper) clipper->AddRef();
    if (clipper_) clipper_->Release();
    clipper_ = clipper;
    // On the primary surface the clipper's window becomes the one presented to. Detaching a
    // clipper, or attaching one without a window, leaves the earlier window in use.
    if (primary_ && dd_ && clipper && clipper->GetHWnd()) dd_->window_ = clipper->GetHWnd();
    return DD_OK;
}

HResult Surface::GetClipper(Clipper** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = clipper_;
    if (!clipper_) return DDERR_NOCLIPPERATTACHED;
    clipper_->AddRef();
    return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// DirectDraw

DirectDraw::DirectDraw() : screen_(PixelFormatRGB565()), presenter_(CreatePresenter()) {}

// Every surface made here holds a reference to this object, so the presenter outlives the surfaces
// that present through it.
DirectDraw::~DirectDraw() { DestroyPresenter(presenter_); }

HResult DirectDrawCreate(const Guid* driver, DirectDraw** out, void*) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // Only the default driver exists: null or a default Guid selects it, anything else is refused.
    if (driver && !(*driver == Guid{})) return DDERR_INVALIDPARAMS;
    *out = new (std::nothrow) DirectDraw();
    return *out ? DD_OK : DDERR_OUTOFMEMORY;
}

HResult DirectDrawEnumerate(DriverEnumCallback callback, void* context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    // There is one driver to report, so the callback runs once and what it returns does not
    // matter.
    callback(nullptr, "Skarvel software display", "display", context);
    return DD_OK;
}

HResult DirectDraw::GetCaps(DriverCaps* driverCaps, DriverCaps* helCaps) const {
    DriverCaps caps;
    caps.caps = DDCAPS_3D | DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_COLORKEY | DDCAPS_BLTCOLORFILL;
    // A fixed 256 MB; free stays equal to total however many surfaces exist.
    caps.vidMemTotal = caps.vidMemFree = 256u << 20;
    if (driverCaps) *driverCaps = caps;
    if (helCaps) *helCaps = caps;
    return DD_OK;
}

HResult DirectDraw::SetCooperativeLevel(SDL_Window* window, uint32_t flags) {
    if ((flags & (DDSCL_NORMAL | DDSCL_EXCLUSIVE | DDSCL_SETFOCUSWINDOW)) == 0) return DDERR_INVALIDPARAMS;
    if (window) window_ = window;
    // DDSCL_SETFOCUSWINDOW alone changes the window but keeps the earlier level, which
    // CreateSurface needs to tell a windowed primary.
    if (flags & (DDSCL_NORMAL | DDSCL_EXCLUSIVE)) coopFlags_ = flags;
    return DD_OK;
}

HResult DirectDraw::SetDisplayMode(uint32_t width, uint32_t height, uint32_t bpp, uint32_t, uint32_t) {
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return DDERR_INVALIDPARAMS;
    if (bpp != 16) return DDERR_UNSUPPORTEDMODE;
    modeWidth_ = width;
    modeHeight_ = height;
    modeBpp_ = bpp;
    // Sets the default format for surfaces created from now on; those that exist keep their size
    // and format, so the mode belongs before the primary.
    screen_ = use555_ ? PixelFormatRGB555() : PixelFormatRGB565();
    return DD_OK;
}

HResult DirectDraw::RestoreDisplayMode() { return DD_OK; }

HResult DirectDraw::GetDisplayMode(SurfaceDesc* desc) const {
    if (!desc) return DDERR_INVALIDPARAMS;
    *desc = SurfaceDesc{};
    desc->flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->width = modeWidth_;
    desc->height = modeHeight_;
    // The pitch of an unpadded 16-bit row. A surface's own can be larger: 810 pixels give 1620
    // here and 1632 there.
    desc->pitch = static_cast<int32_t>(modeWidth_ * 2);
    desc->pixelFormat = screen_;
    return DD_OK;
}

// The descriptor's flags decide which of its fields are read. All checks come before the first
// allocation, so a refused request leaves nothing to undo.
HResult DirectDraw::CreateSurface(SurfaceDesc* desc, Surface** out, void*) {
    if (!desc || !out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    const uint32_t caps = (desc->flags & DDSD_CAPS) ? desc->caps.caps : 0;
    const bool primary = (caps & DDSCAPS_PRIMARYSURFACE) != 0;
    const bool zbuffer = (caps & DDSCAPS_ZBUFFER) != 0;

    if (primary && primary_) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    if (primary && (caps & DDSCAPS_TEXTURE)) return DDERR_INVALIDCAPS;

    uint32_t width, height;
    if (primary) {
        width = modeWidth_;
        height = modeHeight_;
        // A windowed primary stands for the window's client area.
        if ((coopFlags_ & DDSCL_NORMAL) && window_) WindowClientSize(window_, &width, &height);
    } else {
        if ((desc->flags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT))
            return DDERR_INVALIDPARAMS;
        width = desc->width;
        height = desc->height;
    }
    // At most 16384 * 4 = 65536 bytes a row, so pitches and rectangle edges fit their 32-bit
    // integers.
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return DDERR_INVALIDPARAMS;

    // A primary takes the screen's format even if the caller names another.
    PixelFormat format = screen_;
    if (!primary && (desc->flags & DDSD_PIXELFORMAT)) format = desc->pixelFormat;
    if (zbuffer) {
        if (!(desc->flags & DDSD_PIXELFORMAT)) {
            format = PixelFormatZ16();
        }
        if (!IsZFormat(format)) return DDERR_INVALIDPIXELFORMAT;
    } else if (!IsUsableRgb(format)) {
        return DDERR_INVALIDPIXELFORMAT;
    }

    // A flip chain without a stated count gets one back buffer, and so does one that asks for
    // more.
    const bool flipChain = primary && (caps & DDSCAPS_FLIP) &&
                           (!(desc->flags & DDSD_BACKBUFFERCOUNT) || desc->backBufferCount >= 1);

    // Builds the front or the back surface from the size and format settled above, with one
    // reference for its holder. Null means no memory, with everything undone.
    auto make = [&](uint32_t surfaceCaps) -> Surface* {
        Surface* s = new (std::nothrow) Surface();
        if (!s) return nullptr;
        s->dd_ = this;
        // The surface's hold on this object, given back by its destructor; this is why the failure
        // path below may simply release it.
        AddRef();
        s->width_ = width;
        s->height_ = height;
        s->format_ = format;
        s->caps_ = desc->caps;
        s->caps_.caps = surfaceCaps;
        size_t bytes;
        if (zbuffer) {
            s->pitch_ = static_cast<int32_t>(width * 2);
            bytes = static_cast<size_t>(width) * height * sizeof(uint16_t);
        } else {
            // Rows padded to 16 bytes, so code that walks rows by width instead of pitch shows.
            s->pitch_ = static_cast<int32_t>((width * (format.rgbBitCount / 8) + 15) & ~15u);
            bytes = static_cast<size_t>(s->pitch_) * height;
        }
        // Zeroed memory makes a new colour surface start at value 0 in every pixel.
        s->memory_ = std::calloc(1, bytes + 16);
        if (!s->memory_) {
            s->Release();
            return nullptr;
        }
        if (zbuffer) {
            s->depth_ = static_cast<uint16_t*>(s->memory_);
            // Depth starts at the largest value instead of the zeros left by calloc.
            std::fill(s->depth_, s->depth_ + static_cast<size_t>(width) * height, uint16_t{0xFFFF});
        } else {
            s->bits_ = static_cast<uint8_t*>(s->memory_);
        }
        return s;
    };

    uint32_t surfaceCaps = caps;
    if (!primary && !zbuffer && !(caps & DDSCAPS_TEXTURE) && !(caps & DDSCAPS_3DDEVICE))
        surfaceCaps |= DDSCAPS_OFFSCREENPLAIN;
    if (primary) surfaceCaps |= DDSCAPS_FRONTBUFFER;
    Surface* s = make(surfaceCaps);
    if (!s) return DDERR_OUTOFMEMORY;
    if (desc->flags & DDSD_CKSRCBLT) {
        s->hasKey_ = true;
        s->key_ = desc->ckSrcBlt;
    }
    if (primary) {
        s->primary_ = true;
        // A plain pointer without a reference: the caller owns the primary, and its destructor
        // empties this slot so that another can be made.
        primary_ = s;
        if (flipChain) {
            uint32_t backCaps = (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER;
            Surface* back = make(backCaps);
            if (!back) {
                // The destructor this triggers also clears primary_, so a later attempt is not
                // refused as a second primary.
                s->Release();
                return DDERR_OUTOFMEMORY;
            }
            back->flipOwner_ = s;
            // The front surface takes over the one reference from make, while flipOwner_ is
            // uncounted, so the two do not keep each other alive.
            s->back_ = back;
        }
    }
    *out = s;
    return DD_OK;
}

HResult DirectDraw::CreateClipper(uint32_t, Clipper** out, void*) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = new (std::nothrow) Clipper();
    return *out ? DD_OK : DDERR_OUTOFMEMORY;
}

HResult DirectDraw::QueryDirect3D(Direct3D** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = new (std::nothrow) Direct3D();
    return *out ? DD_OK : DDERR_OUTOFMEMORY;
}

// Returns at once without waiting, so callers cannot use it to time frames.
HResult DirectDraw::WaitForVerticalBlank(uint32_t, void*) { return DD_OK; }

// ---------------------------------------------------------------------------------------------
// TGA dump

bool WriteSurfaceTga(Surface* surface, const char* path) {
    if (!surface || !path || surface->IsZBuffer()) return false;
    const PixelFormat& f = surface->Format();
    const uint32_t bpp = surface->BytesPerPixel();
    const uint32_t w = surface->Width(), h = surface->Height();
    auto channel = [](uint32_t v, uint32_t mask) -> uint8_t {
        // The count of trailing zeros is undefined for 0, so a missing channel must leave before
        // it.
        if (!mask) return 0;
        int shift = __builtin_ctz(mask);
        uint32_t bits = static_cast<uint32_t>(__builtin_popcount(mask));
        uint32_t c = (v & mask) >> shift;
        if (bits >= 8) return static_cast<uint8_t>(c >> (bits - 8));
        // Widen by repeating the top bits, so full channels stay full.
        uint32_t out = c << (8 - bits);
        // Five bits 0x10 become 0x80, then 0x80 | 0x80 >> 5 = 0x84; 0x1F becomes 0xF8 | 0x07 =
        // 0xFF. Four bits 0xA become 0xAA.
        for (uint32_t got = bits; got < 8; got += bits) out |= c << (8 - bits) >> got;
        return static_cast<uint8_t>(out);
    };
    std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
    uint8_t* o = bgr.data();
    for (uint32_t y = 0; y < h; ++y) {
        // Rows are found by pitch but stored w * 3 bytes apart, so the padding stays out of the
        // picture.
        const uint8_t* row = surface->Bits() + static_cast<size_t>(y) * surface->Pitch();
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t v = ReadPixel(row + x * bpp, bpp);
            *o++ = channel(v, f.bBitMask);
            *o++ = channel(v, f.gBitMask);
            *o++ = channel(v, f.rBitMask);
        }
    }
    std::vector<uint8_t> data =
        EncodeTga24(static_cast<int>(w), static_cast<int>(h), bgr.data(), static_cast<size_t>(w) * 3, true);
    // An empty result counts as a failed encoding, and no file is written for it.
    if (data.empty()) return false;
    return WriteFileAtomic(path, data.data(), data.size());
}

}  // namespace pf
