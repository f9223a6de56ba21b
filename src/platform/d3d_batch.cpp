// The software device's near-first batch of opaque draws (d3d_device.h), and the clears and the
// background blit that wait for it.
#include "platform/d3d.h"

#include "platform/d3d_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace pf {

namespace {

// Fills n 32-bit values, the aligned middle sixteen bytes at a time.
void FillDwords(uint32_t* p, size_t n, uint32_t value) {
#if defined(__x86_64__)
    while (n && (reinterpret_cast<uintptr_t>(p) & 15)) {
        *p++ = value;
        --n;
    }
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    for (; n >= 4; n -= 4, p += 4) _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
#endif
    std::fill(p, p + n, value);
}

// With ordinary stores, which leave the words in the core's cache.
void FillWordsCached(uint16_t* p, size_t n, uint16_t value) {
    if (n && (reinterpret_cast<uintptr_t>(p) & 2)) {
        *p++ = value;
        --n;
    }
    FillDwords(reinterpret_cast<uint32_t*>(p), n / 2, value * 0x10001u);
    if (n & 1) p[n - 1] = value;
}

void FillWords(uint16_t* p, size_t n, uint16_t value) {
    if ((value >> 8) == (value & 0xFF)) {  // black, the far depth: the C library's fill is fastest
        std::memset(p, value & 0xFF, n * sizeof(uint16_t));
        return;
    }
    FillWordsCached(p, n, value);
}

// Copies the pixels of a row whose owner number is below firstOwner (no triangle of the batch
// numbered from it reached them).
void CopyUncoveredPortable(const uint16_t* from, uint16_t* to, const uint16_t* owners, size_t n,
                           uint16_t firstOwner) {
    for (size_t x = 0; x < n; ++x)
        if (owners[x] < firstOwner) to[x] = from[x];
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen pixels at a time: most of a background lies under the scene, and such blocks are
// neither read nor written; blocks the scene leaves open are copied without reading the target.
__attribute__((target("avx2"))) void CopyUncoveredAvx2(const uint16_t* from, uint16_t* to,
                                                       const uint16_t* owners, size_t n,
                                                       uint16_t firstOwner) {
    const __m256i first = _mm256_set1_epi16(static_cast<short>(firstOwner));
    size_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(owners + x));
        // owner >= first, unsigned: max(owner, first) == owner.
        const __m256i covered = _mm256_cmpeq_epi16(_mm256_max_epu16(o, first), o);
        const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(covered));
        if (bits == 0xFFFFFFFFu) continue;
        const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x));
        __m256i* dst = reinterpret_cast<__m256i*>(to + x);
        _mm256_storeu_si256(dst, bits == 0 ? src : _mm256_blendv_epi8(src, _mm256_loadu_si256(dst), covered));
    }
    for (; x < n; ++x)
        if (owners[x] < firstOwner) to[x] = from[x];
}
#endif

void CopyUncovered(const uint16_t* from, uint16_t* to, const uint16_t* owners, size_t n,
                   uint16_t firstOwner) {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return CopyUncoveredAvx2(from, to, owners, n, firstOwner);
#endif
    CopyUncoveredPortable(from, to, owners, n, firstOwner);
}

}  // namespace

void DeviceImpl::Hold(Surface* s) {
    if (std::find(batchSurfaces.begin(), batchSurfaces.end(), s) != batchSurfaces.end()) return;
    s->SetPendingDraws(this);
    batchSurfaces.push_back(s);
}

void DeviceImpl::Raster(const sw::RasterState& st, const sw::ClipVertex& a, const sw::ClipVertex& b,
                        const sw::ClipVertex& c, bool first, bool& drawn) {
    bool small = true;
    if (batching) {
        // Below about this many pixels (bounding box) a triangle hides little: holding it back
        // costs more than the hidden pixels it saves.
        constexpr float kSmall = 256.0f;
        const float w = std::max({a.sx, b.sx, c.sx}) - std::min({a.sx, b.sx, c.sx});
        const float h = std::max({a.sy, b.sy, c.sy}) - std::min({a.sy, b.sy, c.sy});
        small = w * h < kSmall;
    }
    // A batch starts with a large triangle: small ones before it are drawn at once. While a
    // background or a depth clear waits for a batch they are held instead (a scene's first
    // mesh may begin with a few), but a scene of small triangles alone (the stress scene) would
    // all go through the batch for nothing: after kSmallLead of them what waits is done and
    // they are drawn at once again (from a caller's triangle on, not one of its pieces).
    if (batching && first && small && !batchLarge && batch.size() >= kSmallLead) {
        Flush(false);
        drawStateEntered = false;
    }
    if (!batching || (small && batch.empty() && !Waiting())) {
        drawn |= sw::RasterTriangle(st, a, b, c);
        return;
    }
    if (!drawStateEntered) {
        batchStates.push_back(drawState);
        Hold(target);
        if (textures[0]) Hold(textures[0]);
        drawStateEntered = true;
    }
    // Clipping keeps positions well inside the int range (RasterTriangle refuses others).
    const float lo = std::clamp(std::min({a.sy, b.sy, c.sy}), -1e6f, 1e6f);
    const float hi = std::clamp(std::max({a.sy, b.sy, c.sy}), -1e6f, 1e6f);
    batch.push_back({static_cast<uint32_t>(batchStates.size() - 1),
                     first,
                     small,
                     static_cast<int32_t>(std::floor(lo)) - 1,
                     static_cast<int32_t>(std::ceil(hi)) + 1,
                     {a, b, c}});
    batchLarge |= !small;
}

void DeviceImpl::Flush(bool keepWaiting) {
    if (finishing || (batch.empty() && (keepWaiting || !Waiting()))) return;
    finishing = true;
    if (batch.empty()) {
        CopyBackground(0);
        ClearDepth();
        ReleaseHeld();
        finishing = false;
        return;
    }
    PrepareOwners();
    FinishWhatBandsCannotTake();
    // Band by band of rows: the band's depths, numbers and colours stay in the cache while its
    // triangles are drawn. Every pixel sees the same triangles in the same order, and a
    // triangle's rows come out the same whichever row it starts on, so the picture is the same
    // as in one sweep.
    const auto [top, bottom] = BatchRows();
    const size_t bands = SortIntoBands(top, bottom);
    if (background.source) CopyBackground(0, top);  // rows above every band
    ClearDepth(top);
    DrawBands(top, bottom, bands);
    if (background.source) CopyBackground(0);  // rows below every band
    ClearDepth();
    CountDrawn();
    nextOwner += static_cast<uint32_t>(batch.size());
    batch.clear();
    batchLarge = false;
    batchStates.clear();
    ReleaseHeld();
    finishing = false;
}

void DeviceImpl::ReleaseHeld() {
    for (Surface* s : batchSurfaces) s->SetPendingDraws(nullptr);
    batchSurfaces.clear();
}

void DeviceImpl::PrepareOwners() {
    // Numbers are never reused until the buffer is cleared, so a number left from an earlier
    // batch never matches a triangle of this one.
    size_t needed = 0;
    for (const sw::RasterState& p : batchStates)
        needed = std::max(needed, static_cast<size_t>(std::max(p.clipBottom, 0)) * p.depthPitch);
    needed += 32;  // the eight-pixel loops may read a little past a row's end
    if (owners.size() < needed || nextOwner + batch.size() > 0xFFFF) {
        owners.assign(std::max(needed, owners.size()), 0);
        nextOwner = 1;
    }
}

void DeviceImpl::FinishWhatBandsCannotTake() {
    // The background goes under the batch by its numbers, unless they are not in the target's
    // pixel rows (a z-buffer of another width): then it is blitted whole first.
    bool sameRows = true;
    for (const sw::RasterState& p : batchStates)
        sameRows &= p.depthPitch == static_cast<int32_t>(target->Width());
    if (background.source && !sameRows) CopyBackground(0);
    // Likewise the depths, unless the batch tests against the very rows that wait.
    bool sameDepths = true;
    for (const sw::RasterState& p : batchStates)
        sameDepths &=
            depthClear.zs && p.depth == depthClear.zs->Depth() && p.depthPitch == depthClear.zs->DepthPitch();
    if (!sameDepths) ClearDepth();
}

std::pair<int32_t, int32_t> DeviceImpl::BatchRows() {
    int32_t top = std::numeric_limits<int32_t>::max(), bottom = std::numeric_limits<int32_t>::min();
    clips.clear();
    for (sw::RasterState& p : batchStates) {
        top = std::min(top, p.clipTop);
        bottom = std::max(bottom, p.clipBottom);
        clips.push_back({p.clipTop, p.clipBottom});
        p.owners = owners.data();
        p.firstOwner = static_cast<uint16_t>(nextOwner);
    }
    return {top, bottom};
}

size_t DeviceImpl::SortIntoBands(int32_t top, int32_t bottom) {
    // A count per band, then a pass that places the triangles.
    const size_t bands = top < bottom ? static_cast<size_t>((bottom - top + kBandRows - 1) / kBandRows) : 0;
    bandStart.assign(bands + 1, 0);
    auto bandsOf = [&](const BatchTriangle& t, size_t& first, size_t& last) {
        if (t.bottom <= top || t.top >= bottom) return false;
        first = static_cast<size_t>((std::max(t.top, top) - top) / kBandRows);
        last = static_cast<size_t>((std::min(t.bottom, bottom) - 1 - top) / kBandRows);
        return true;
    };
    size_t first = 0, last = 0;
    for (const BatchTriangle& t : batch)
        if (bandsOf(t, first, last))
            for (size_t k = first; k <= last; ++k) ++bandStart[k + 1];
    for (size_t k = 0; k < bands; ++k) bandStart[k + 1] += bandStart[k];
    bandList.resize(bandStart[bands]);
    bandFill.assign(bandStart.begin(), bandStart.end() - 1);
    for (size_t i = 0; i < batch.size(); ++i)
        if (bandsOf(batch[i], first, last))
            for (size_t k = first; k <= last; ++k) bandList[bandFill[k]++] = static_cast<uint32_t>(i);
    return bands;
}

void DeviceImpl::DrawBands(int32_t top, int32_t bottom, size_t bands) {
    reached.assign(batch.size(), 0);
    for (size_t k = 0; k < bands; ++k) {
        const int32_t band = top + static_cast<int32_t>(k) * kBandRows;
        const int32_t bandEnd = std::min(bottom, band + kBandRows);
        const uint32_t* in = bandList.data() + bandStart[k];
        const uint32_t* end = bandList.data() + bandStart[k + 1];
        ClearDepth(bandEnd);
        for (const uint32_t* i = end; i != in;) {
            --i;
            const BatchTriangle& t = batch[*i];
            // Its draw call's state clipped to the band's rows, as it is drawn (a batch of many
            // draw calls has many states, the band's triangles use few of them).
            sw::RasterState& st = batchStates[t.state];
            st.clipTop = std::max(band, clips[t.state].first);
            st.clipBottom = std::min(bandEnd, clips[t.state].second);
            if (st.clipTop >= st.clipBottom) continue;
            st.owner = static_cast<uint16_t>(nextOwner + *i);
            reached[*i] |= sw::RasterTriangle(st, t.v[0], t.v[1], t.v[2]);
        }
        // The pixels the batch drew hold its numbers: the background goes where an older one
        // stands.
        if (background.source) CopyBackground(static_cast<uint16_t>(nextOwner), bandEnd);
    }
}

void DeviceImpl::CountDrawn() {
    bool drawn = false;
    for (size_t i = 0; i < batch.size(); ++i) {
        if (batch[i].first && drawn) ++triangles;
        if (batch[i].first) drawn = false;
        drawn |= reached[i] != 0;
    }
    if (drawn) ++triangles;
}

void DeviceImpl::CopyBackground(uint16_t firstOwner, int32_t to) {
    const Background b = background;
    const int32_t y0 = b.dst.top, y1 = std::clamp(to, b.dst.top, b.dst.bottom);
    background.src.top += y1 - y0;
    background.dst.top = y1;
    if (y1 == b.dst.bottom) background.source = nullptr;
    const size_t bpp = 2;
    const size_t width = static_cast<size_t>(b.dst.right - b.dst.left);
    const size_t pitch = target->Width();
    for (int32_t y = y0; y < y1; ++y) {
        const auto* src =
            b.fill
                ? fillRow.data()
                : reinterpret_cast<const uint16_t*>(
                      b.source->Bits() + static_cast<size_t>(b.src.top + y - b.dst.top) * b.source->Pitch()) +
                      b.src.left;
        auto* dst = reinterpret_cast<uint16_t*>(target->Bits() + static_cast<size_t>(y) * target->Pitch()) +
                    b.dst.left;
        const size_t at = static_cast<size_t>(y) * pitch + static_cast<size_t>(b.dst.left);
        if (firstOwner == 0 || at + width > owners.size())
            std::memcpy(dst, src, width * bpp);
        else
            CopyUncovered(src, dst, owners.data() + at, width, firstOwner);
    }
}

void DeviceImpl::WaitDepthClear(Surface* zs, int32_t top, int32_t bottom, uint16_t value) {
    ClearDepth();
    depthClear = {zs, top, bottom, value};
    Hold(zs);
}

void DeviceImpl::ClearDepth(int32_t to) {
    if (!depthClear.zs) return;
    const DepthClear c = depthClear;
    const int32_t end = std::clamp(to, c.top, c.bottom);
    depthClear.top = end;
    if (end == c.bottom) depthClear.zs = nullptr;
    // The rows a band draws next are cleared right before it, for its triangles' depth tests to
    // find them in the cache. The C library's fill of such sizes takes the processor's string
    // instruction, which may write around the cache; ordinary stores made the stunt race's frame
    // a few percent faster (alternating runs on AMD's Zen 4), the first depth load of a block
    // being the row loops' costliest instruction in its profile.
    FillWordsCached(c.zs->Depth() + static_cast<size_t>(c.top) * c.zs->DepthPitch(),
                    static_cast<size_t>(end - c.top) * c.zs->DepthPitch(), c.value);
}

// ---------------------------------------------------------------------------------------------
// What waits for the batch

HResult Device::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z, uint32_t) {
    Surface* target = impl_->target;
    if (!target) return D3DERR_INVALIDCALL;
    if (count > 0 && !rects) return D3DERR_INVALIDCALL;
    impl_->Flush(!(flags & D3DCLEAR_TARGET));
    const Viewport& vp = impl_->viewport;
    const Rect whole{static_cast<int32_t>(vp.x), static_cast<int32_t>(vp.y),
                     static_cast<int32_t>(vp.x + vp.width), static_cast<int32_t>(vp.y + vp.height)};
    Surface* zs = target->AttachedZ();
    if ((flags & D3DCLEAR_ZBUFFER) && !zs && !(flags & D3DCLEAR_TARGET)) return D3DERR_ZBUFFER_NOTPRESENT;
    const bool is555 = target->Format().rBitMask == 0x7C00;
    const uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    const uint16_t pixel = is555 ? static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
                                 : static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    const uint16_t zq = static_cast<uint16_t>(std::lrint(std::clamp(z, 0.0f, 1.0f) * 65535.0f));
    const uint32_t n = count ? count : 1;
    for (uint32_t i = 0; i < n; ++i) {
        Rect rc = count ? rects[i] : whole;
        rc.left = std::max(rc.left, whole.left);
        rc.top = std::max(rc.top, whole.top);
        rc.right = std::min(rc.right, whole.right);
        rc.bottom = std::min(rc.bottom, whole.bottom);
        if (rc.left >= rc.right || rc.top >= rc.bottom) continue;
        // Whole rows of a z-buffer without padding are one run, cleared with the next batch.
        const bool wholeDepthRows =
            (flags & D3DCLEAR_ZBUFFER) && zs && rc.left == 0 && rc.right == zs->DepthPitch();
        if (wholeDepthRows) impl_->WaitDepthClear(zs, rc.top, rc.bottom, zq);
        // One clear of the colour waits for the next batch, as a background blit would.
        const bool waitColour = (flags & D3DCLEAR_TARGET) && n == 1 && target->Format().rgbBitCount == 16 &&
                                !(target->Caps() & DDSCAPS_PRIMARYSURFACE);
        if (waitColour) {
            impl_->fillRow.assign(static_cast<size_t>(rc.right - rc.left), pixel);
            impl_->background = {target, rc, rc, true};
            impl_->Hold(target);
        }
        for (int32_t y = rc.top; y < rc.bottom; ++y) {
            if ((flags & D3DCLEAR_TARGET) && !waitColour) {
                uint16_t* row =
                    reinterpret_cast<uint16_t*>(target->Bits() + static_cast<size_t>(y) * target->Pitch());
                FillWords(row + rc.left, static_cast<size_t>(rc.right - rc.left), pixel);
            }
            if ((flags & D3DCLEAR_ZBUFFER) && zs && !wholeDepthRows) {
                uint16_t* row = zs->Depth() + static_cast<size_t>(y) * zs->DepthPitch();
                FillWords(row + rc.left, static_cast<size_t>(rc.right - rc.left), zq);
            }
        }
    }
    if (flags & D3DCLEAR_TARGET) target->MarkChanged();
    return D3D_OK;
}

HResult Device::BltBackground(const Rect* dstRect, Surface* src, const Rect* srcRect) {
    Surface* target = impl_->target;
    if (!target) return D3DERR_INVALIDCALL;
    // As the target's blit would: what is pending on either surface first.
    impl_->Finish();
    const Rect d =
        dstRect ? *dstRect
                : Rect{0, 0, static_cast<int32_t>(target->Width()), static_cast<int32_t>(target->Height())};
    Rect s = d;
    if (src)
        s = srcRect ? *srcRect
                    : Rect{0, 0, static_cast<int32_t>(src->Width()), static_cast<int32_t>(src->Height())};
    auto inside = [](const Rect& r, const Surface* surface) {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
               r.right <= static_cast<int64_t>(surface->Width()) &&
               r.bottom <= static_cast<int64_t>(surface->Height());
    };
    const PixelFormat& tf = target->Format();
    // Anything but an unscaled copy between two 16-bit surfaces of one format is blitted at
    // once (with the blit's own answer to what is wrong with it).
    if (!src || src == target || src->IsZBuffer() || (target->Caps() & DDSCAPS_PRIMARYSURFACE) ||
        src->Format().rgbBitCount != 16 || tf.rgbBitCount != 16 || src->Format().rBitMask != tf.rBitMask ||
        src->Format().gBitMask != tf.gBitMask || src->Format().bBitMask != tf.bBitMask ||
        !inside(d, target) || !inside(s, src) || d.right - d.left != s.right - s.left ||
        d.bottom - d.top != s.bottom - s.top)
        return target->Blt(dstRect, src, srcRect, 0);
    impl_->background = {src, d, s};
    impl_->Hold(target);
    impl_->Hold(src);
    target->MarkChanged();
    return D3D_OK;
}

}  // namespace pf
