// The software device's rasteriser: triangle set-up in 28.4 fixed point with exact edge stepping
// (integer pixel centres, top-left fill rule), attribute planes, and span loops specialised by
// template for texturing, filtering, depth mode, blending and the stage-0 combine. Texture
// coordinates are perspective-correct per sub-span of 16 pixels, with affine steps inside.
#include "platform/d3d_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace pf {
namespace sw {

Loops g_loops = Loops::Best;

void UseLoops(Loops loops) { g_loops = loops; }

void UseScalarOnly(bool on) { g_loops = on ? Loops::Scalar : Loops::Best; }

// ---------------------------------------------------------------------------------------------
// Texture copies

namespace {

inline uint32_t Widen(uint32_t v, uint32_t mask) {
    if (!mask) return 0;
    const int shift = __builtin_ctz(mask);
    const int bits = __builtin_popcount(mask);
    uint32_t c = (v & mask) >> shift;
    if (bits >= 8) return c >> (bits - 8);
    uint32_t out = c << (8 - bits);
    for (int got = bits; got < 8; got += bits) out |= (c << (8 - bits)) >> got;
    return out & 0xFF;
}

}  // namespace

const TextureCopy* PrepareTexture(Surface* texture) {
    if (!texture || texture->IsZBuffer()) return nullptr;
    auto* copy = dynamic_cast<TextureCopy*>(texture->GetDeviceData());
    if (copy && copy->version == texture->ContentVersion()) return copy;
    if (!copy) {
        copy = new TextureCopy();
        texture->SetDeviceData(copy);
    }
    const PixelFormat& f = texture->Format();
    const uint32_t w = texture->Width(), h = texture->Height();
    const uint32_t bpp = texture->BytesPerPixel();
    copy->width = w;
    copy->height = h;
    copy->pow2 = (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
    copy->texels.resize(static_cast<size_t>(w) * h);
    const uint32_t amask = (f.flags & DDPF_ALPHAPIXELS) ? f.rgbAlphaBitMask : 0;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = texture->Bits() + static_cast<size_t>(y) * texture->Pitch();
        uint32_t* out = copy->texels.data() + static_cast<size_t>(y) * w;
        if (bpp == 2 && f.rBitMask == 0xF800 && !amask) {
            const uint16_t* p = reinterpret_cast<const uint16_t*>(row);
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t v = p[x];
                const uint32_t r = ((v >> 8) & 0xF8) | (v >> 13);
                const uint32_t g = ((v >> 3) & 0xFC) | ((v >> 9) & 3);
                const uint32_t b = ((v << 3) & 0xF8) | ((v >> 2) & 7);
                out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
            continue;
        }
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + x * bpp;
            uint32_t v;
            if (bpp == 2)
                v = p[0] | (p[1] << 8);
            else if (bpp == 3)
                v = p[0] | (p[1] << 8) | (p[2] << 16);
            else
                v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
            const uint32_t a = amask ? Widen(v, amask) : 0xFF;
            out[x] =
                (a << 24) | (Widen(v, f.rBitMask) << 16) | (Widen(v, f.gBitMask) << 8) | Widen(v, f.bBitMask);
        }
    }
    if (copy->pow2) {
        const uint32_t stride = w + 1;
        copy->padded.resize(static_cast<size_t>(stride) * (h + 1));
        for (uint32_t y = 0; y <= h; ++y) {
            const uint32_t* src = copy->texels.data() + static_cast<size_t>(y % h) * w;
            uint32_t* dst = copy->padded.data() + static_cast<size_t>(y) * stride;
            std::memcpy(dst, src, w * sizeof(uint32_t));
            dst[w] = src[0];
        }
    } else {
        copy->padded.clear();
    }
    copy->columns565.clear();
    if (copy->pow2 && !amask) {
        // Each texel to 565, to nearest (a 565 texture's own values come back unchanged).
        auto to565 = [](uint32_t c) {
            const uint32_t r = (((c >> 16) & 0xFF) * 31 + 127) / 255, g = (((c >> 8) & 0xFF) * 63 + 127) / 255,
                           b = ((c & 0xFF) * 31 + 127) / 255;
            return (r << 11) | (g << 5) | b;
        };
        const uint32_t stride = w + 1;
        // One word more at the end: a 64-bit load at the last column reads it.
        copy->columns565.assign(static_cast<size_t>(stride) * h + 1, 0);
        for (uint32_t y = 0; y < h; ++y) {
            const uint32_t* above = copy->padded.data() + static_cast<size_t>(y) * stride;
            uint32_t* out = copy->columns565.data() + static_cast<size_t>(y) * stride;
            for (uint32_t x = 0; x < stride; ++x) {
                const uint32_t a = to565(above[x]), b = to565(above[x + stride]);
                out[x] = (a & 0xF81Fu) | (b & 0x07E0u) | ((b & 0xF81Fu) | (a & 0x07E0u)) << 16;
            }
        }
    }
    copy->version = texture->ContentVersion();
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Pixel helpers

namespace {

struct TexView {
    const uint32_t* texels;
    int32_t w, h;
    uint32_t wmask, hmask;
    bool fast;  // power-of-two wrap: addresses by mask
    bool clampU, clampV;
};

inline int32_t Address(int32_t i, int32_t size, bool clamp) {
    if (clamp) return i < 0 ? 0 : (i >= size ? size - 1 : i);
    i %= size;
    return i < 0 ? i + size : i;
}

inline uint32_t Lerp2(uint32_t a, uint32_t b, uint32_t f) {
    // Two channels at once: 0x00RR00BB and 0x00AA00GG halves, f in 0..256.
    const uint32_t rb = ((((a & 0xFF00FF) * (256 - f)) + ((b & 0xFF00FF) * f)) >> 8) & 0xFF00FF;
    const uint32_t ag = ((((a >> 8) & 0xFF00FF) * (256 - f)) + (((b >> 8) & 0xFF00FF) * f)) & 0xFF00FF00;
    return rb | ag;
}

template <bool BILINEAR>
inline uint32_t Fetch(const TexView& t, int32_t u, int32_t v) {
    if constexpr (BILINEAR) {
        const int32_t uu = u - 0x8000, vv = v - 0x8000;
        int32_t x0 = uu >> 16, y0 = vv >> 16;
        const uint32_t fx = (static_cast<uint32_t>(uu) >> 8) & 0xFF;
        const uint32_t fy = (static_cast<uint32_t>(vv) >> 8) & 0xFF;
        int32_t x1, y1;
        if (t.fast) {
            x1 = (x0 + 1) & t.wmask;
            y1 = (y0 + 1) & t.hmask;
            x0 &= t.wmask;
            y0 &= t.hmask;
        } else {
            x1 = Address(x0 + 1, t.w, t.clampU);
            y1 = Address(y0 + 1, t.h, t.clampV);
            x0 = Address(x0, t.w, t.clampU);
            y0 = Address(y0, t.h, t.clampV);
        }
        const uint32_t* r0 = t.texels + y0 * t.w;
        const uint32_t* r1 = t.texels + y1 * t.w;
        const uint32_t top = Lerp2(r0[x0], r0[x1], fx);
        const uint32_t bottom = Lerp2(r1[x0], r1[x1], fx);
        return Lerp2(top, bottom, fy);
    } else {
        int32_t x = u >> 16, y = v >> 16;
        if (t.fast) {
            x &= t.wmask;
            y &= t.hmask;
        } else {
            x = Address(x, t.w, t.clampU);
            y = Address(y, t.h, t.clampV);
        }
        return t.texels[y * t.w + x];
    }
}

// A depth (z scaled to 0..65535) as the z-buffer keeps it: rounded to nearest, as the eight-pixel
// loops' conversion does, and held inside the buffer's range.
inline uint32_t DepthValue(float z) {
#if defined(__SSE__) || defined(__x86_64__)
    const int32_t i = _mm_cvtss_si32(_mm_set_ss(z));
#else
    const int32_t i = static_cast<int32_t>(std::lrintf(z));
#endif
    return static_cast<uint32_t>(i < 0 ? 0 : (i > 0xFFFF ? 0xFFFF : i));
}

// Depth tests compare 16-bit depths, alpha tests 8-bit values: one comparison table serves both.
template <class T>
inline bool Compare(uint32_t func, T a, T b) {
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return a < b;
    case D3DCMP_EQUAL: return a == b;
    case D3DCMP_LESSEQUAL: return a <= b;
    case D3DCMP_GREATER: return a > b;
    case D3DCMP_NOTEQUAL: return a != b;
    case D3DCMP_GREATEREQUAL: return a >= b;
    default: return true;
    }
}

inline uint32_t Mul8(uint32_t a, uint32_t b) { return (a * (b + (b >> 7))) >> 8; }

inline uint32_t Sat(int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline uint32_t StageArg(uint32_t arg, uint32_t texel, uint32_t diffuse, uint32_t factor) {
    uint32_t v;
    switch (arg & 0xF) {
    case D3DTA_TEXTURE: v = texel; break;
    case D3DTA_TFACTOR: v = factor; break;
    case D3DTA_SPECULAR: v = 0; break;
    default: v = diffuse; break;  // diffuse, or current (stage 0: the diffuse colour)
    }
    if (arg & D3DTA_COMPLEMENT) v = ~v;
    if (arg & D3DTA_ALPHAREPLICATE) {
        const uint32_t a = v >> 24;
        v = (v & 0xFF000000u) | (a << 16) | (a << 8) | a;
    }
    return v;
}

inline uint32_t StageOp(uint32_t op, uint32_t a1, uint32_t a2, uint32_t texA, uint32_t diffA,
                        uint32_t fallback, int channelShift) {
    const uint32_t x = (a1 >> channelShift) & 0xFF, y = (a2 >> channelShift) & 0xFF;
    switch (op) {
    case D3DTOP_DISABLE: return (fallback >> channelShift) & 0xFF;
    case D3DTOP_SELECTARG1: return x;
    case D3DTOP_SELECTARG2: return y;
    case D3DTOP_MODULATE: return Mul8(x, y);
    case D3DTOP_MODULATE2X: return Sat(static_cast<int32_t>(Mul8(x, y) * 2));
    case D3DTOP_MODULATE4X: return Sat(static_cast<int32_t>(Mul8(x, y) * 4));
    case D3DTOP_ADD: return Sat(static_cast<int32_t>(x + y));
    case D3DTOP_ADDSIGNED: return Sat(static_cast<int32_t>(x + y) - 128);
    case D3DTOP_SUBTRACT: return Sat(static_cast<int32_t>(x) - static_cast<int32_t>(y));
    case D3DTOP_BLENDDIFFUSEALPHA:
        return (x * (diffA + (diffA >> 7)) + y * (256 - diffA - (diffA >> 7))) >> 8;
    case D3DTOP_BLENDTEXTUREALPHA: return (x * (texA + (texA >> 7)) + y * (256 - texA - (texA >> 7))) >> 8;
    default: return Mul8(x, y);
    }
}

// Stage 0 in full generality (the rarely used combinations).
inline uint32_t Combine(const RasterState& st, uint32_t texel, uint32_t diffuse) {
    const uint32_t texA = texel >> 24, diffA = diffuse >> 24;
    const uint32_t c1 = StageArg(st.colorArg1, texel, diffuse, st.textureFactor);
    const uint32_t c2 = StageArg(st.colorArg2, texel, diffuse, st.textureFactor);
    const uint32_t r = StageOp(st.colorOp, c1, c2, texA, diffA, diffuse, 16);
    const uint32_t g = StageOp(st.colorOp, c1, c2, texA, diffA, diffuse, 8);
    const uint32_t b = StageOp(st.colorOp, c1, c2, texA, diffA, diffuse, 0);
    const uint32_t a1 = StageArg(st.alphaArg1, texel, diffuse, st.textureFactor);
    const uint32_t a2 = StageArg(st.alphaArg2, texel, diffuse, st.textureFactor);
    const uint32_t a = StageOp(st.alphaOp, a1, a2, texA, diffA, diffuse, 24);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

inline uint32_t BlendFactor(uint32_t factor, uint32_t src, uint32_t srcA, uint32_t dst, int shift) {
    switch (factor) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 256;
    case D3DBLEND_SRCCOLOR: {
        uint32_t c = (src >> shift) & 0xFF;
        return c + (c >> 7);
    }
    case D3DBLEND_INVSRCCOLOR: {
        uint32_t c = 255 - ((src >> shift) & 0xFF);
        return c + (c >> 7);
    }
    case D3DBLEND_SRCALPHA: return srcA + (srcA >> 7);
    case D3DBLEND_INVSRCALPHA: return 256 - (srcA + (srcA >> 7));
    case D3DBLEND_DESTALPHA: return 256;  // the target has no alpha: it reads as opaque
    case D3DBLEND_INVDESTALPHA: return 0;
    case D3DBLEND_DESTCOLOR: {
        uint32_t c = (dst >> shift) & 0xFF;
        return c + (c >> 7);
    }
    case D3DBLEND_INVDESTCOLOR: {
        uint32_t c = 255 - ((dst >> shift) & 0xFF);
        return c + (c >> 7);
    }
    default: return 256;
    }
}

inline uint32_t Unpack(uint16_t d, bool is555) {
    uint32_t r, g, b;
    if (is555) {
        r = (d >> 7) & 0xF8;
        r |= r >> 5;
        g = (d >> 2) & 0xF8;
        g |= g >> 5;
        b = (d << 3) & 0xF8;
        b |= b >> 5;
    } else {
        r = (d >> 8) & 0xF8;
        r |= r >> 5;
        g = (d >> 3) & 0xFC;
        g |= g >> 6;
        b = (d << 3) & 0xF8;
        b |= b >> 5;
    }
    return (r << 16) | (g << 8) | b;
}

inline uint16_t Pack(uint32_t r, uint32_t g, uint32_t b, bool is555) {
    if (is555) return static_cast<uint16_t>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

// ---------------------------------------------------------------------------------------------
// Triangle set-up

// The edges' arithmetic must come out the same wherever it is inlined, also into the loops
// built for processors with fused multiply-add, where compilers would fuse a product with the
// sum that follows it: the product passes through here, which they cannot see into.
__attribute__((always_inline)) inline double Unfused(double v) {
#if defined(__x86_64__) && defined(__GNUC__)
    asm("" : "+x"(v));
#endif
    return v;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((always_inline, target("avx2"))) inline __m256d Unfused(__m256d v) {
    asm("" : "+x"(v));
    return v;
}
#endif

// An edge walked down the rows: x(y) = base + y k in pixels. Every triangle that shares an
// edge walks it from the same top corner with the same arithmetic, so the two sides agree on
// every row and the top-left rule (pixel centres on a left edge in, on a right edge out)
// leaves neither gaps nor double pixels.
struct Edge {
    double base = 0, k = 0;
    int32_t y = 0;
    __attribute__((always_inline)) int32_t Ceil() const {
        const double x = base + Unfused(static_cast<double>(y) * k);
        const int32_t i = static_cast<int32_t>(x);
        return i + (x > static_cast<double>(i) ? 1 : 0);
    }
    __attribute__((always_inline)) void Step() { ++y; }
};

// Edge from (xa, ya) to (xb, yb) in 28.4, yb > ya, positioned at pixel row y.
inline Edge MakeEdge(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t y) {
    Edge e;
    e.k = static_cast<double>(xb - xa) / static_cast<double>(yb - ya);
    e.base = (static_cast<double>(xa) - static_cast<double>(ya) * e.k) / 16.0;
    e.y = y;
    return e;
}

// Walks a triangle's rows: the long edge on one side, the upper then the lower short edge on
// the other.
struct Walker {
    Edge longE, shortE, lowerE;
    int32_t y = 0, yMid = 0;
    bool longLeft = false;
    __attribute__((always_inline)) int32_t LeftCeil() const {
        return longLeft ? longE.Ceil() : shortE.Ceil();
    }
    __attribute__((always_inline)) int32_t RightCeil() const {
        return longLeft ? shortE.Ceil() : longE.Ceil();
    }
    __attribute__((always_inline)) void Step() {
        ++y;
        longE.Step();
        if (y == yMid)
            shortE = lowerE;
        else
            shortE.Step();
    }
};

struct Plane {
    float a0, dx, dy;  // value at (x0, y0), gradients
    float At(float x, float y, float x0, float y0) const { return a0 + dx * (x - x0) + dy * (y - y0); }
};

// The attributes' planes, in this order: s, t = u, v (x rhw when perspective), q = rhw.
enum : int { kZ, kR, kG, kB, kA, kS, kT, kQ };

struct Tri {
    // Each plane's value at the reference point and gradients, one lane per attribute: the
    // eight-pixel loops load them as they are.
    alignas(32) float a0[8];
    alignas(32) float dx[8];
    alignas(32) float dy[8];
    float fx0, fy0;  // reference point (corner 0 of the unsorted triangle)
    bool perspective;
    float texW, texH;
    Plane At(int i) const { return {a0[i], dx[i], dy[i]}; }
};

// ---------------------------------------------------------------------------------------------
// Span loops

constexpr int kSub = 16;  // pixels per perspective sub-span

constexpr float kRecip[kSub + 1] = {0.0f,      1.0f,      1.0f / 2,  1.0f / 3,  1.0f / 4,  1.0f / 5,
                                    1.0f / 6,  1.0f / 7,  1.0f / 8,  1.0f / 9,  1.0f / 10, 1.0f / 11,
                                    1.0f / 12, 1.0f / 13, 1.0f / 14, 1.0f / 15, 1.0f / 16};

// The portable pixel loops, one function per step of a row: the texture's addressing, the
// diffuse colour and the texture coordinates along the row, then per pixel the depth test,
// the stage-0 colour, the alpha test and the blend. The eight-pixel loops make the same picture
// for the states they serve; these serve every state, and every processor.

inline TexView MakeTexView(const RasterState& st) {
    const TextureCopy* tc = st.texture;
    TexView tv{};
    tv.texels = tc->texels.data();
    tv.w = static_cast<int32_t>(tc->width);
    tv.h = static_cast<int32_t>(tc->height);
    tv.wmask = tc->width - 1;
    tv.hmask = tc->height - 1;
    tv.clampU = st.clampU;
    tv.clampV = st.clampV;
    tv.fast = tc->pow2 && !st.clampU && !st.clampV;
    return tv;
}

// The diffuse colour along a row, in 16.16 fixed point, made between the row's ends clamped to
// 0..255, so that stepping never leaves that range.
struct RowColour {
    int32_t r, g, b, a, dr, dg, db, da;
    void Step() {
        r += dr;
        g += dg;
        b += db;
        a += da;
    }
};

inline RowColour MakeRowColour(const Tri& tri, float fxl, float fxe, float fy, int32_t n) {
    const float inv = n > 1 ? 1.0f / static_cast<float>(n - 1) : 0.0f;
    auto chan = [&](const Plane& p, int32_t& v, int32_t& dv) {
        const float s0 = std::clamp(p.At(fxl, fy, tri.fx0, tri.fy0), 0.0f, 255.0f);
        const float s1 = std::clamp(p.At(fxe, fy, tri.fx0, tri.fy0), 0.0f, 255.0f);
        v = static_cast<int32_t>(s0 * 65536.0f);
        dv = static_cast<int32_t>((s1 - s0) * inv * 65536.0f);
    };
    RowColour c;
    chan(tri.At(kR), c.r, c.dr);
    chan(tri.At(kG), c.g, c.dg);
    chan(tri.At(kB), c.b, c.db);
    chan(tri.At(kA), c.a, c.da);
    return c;
}

// The texture coordinates along a row: divided by q at the ends of each sub-span of kSub pixels
// (at the row's last pixel for the final one) and stepped linearly in 16.16 inside it.
struct TexRow {
    Plane ps{}, pt{}, pq{};
    float ss = 0, tt = 0, qq = 0;  // the planes at the next sub-span's start
    float uNext = 0, vNext = 0;    // the texel place there
    float texW = 0, texH = 0, invW = 0, invH = 0;
    bool perspective = false, clampU = false, clampV = false;

    TexRow() = default;
    TexRow(const Tri& tri, const TexView& tv, float fxl, float fy)
        : ps(tri.At(kS)), pt(tri.At(kT)), pq(tri.At(kQ)), texW(tri.texW), texH(tri.texH),
          invW(1.0f / tri.texW), invH(1.0f / tri.texH), perspective(tri.perspective), clampU(tv.clampU),
          clampV(tv.clampV) {
        ss = ps.At(fxl, fy, tri.fx0, tri.fy0);
        tt = pt.At(fxl, fy, tri.fx0, tri.fy0);
        qq = pq.At(fxl, fy, tri.fx0, tri.fy0);
        TexelAt(ss, tt, qq, uNext, vNext);
    }

    void TexelAt(float s, float t, float q, float& u, float& v) const {
        if (perspective) {
            const float w = q > 1e-20f ? 1.0f / q : 1e20f;
            u = s * w * texW;
            v = t * w * texH;
        } else {
            u = s * texW;
            v = t * texH;
        }
    }

    // The next sub-span of len pixels (last: the row's final one): its first pixel's texel place
    // and the step per pixel, in 16.16.
    void SubSpan(int32_t len, bool last, int32_t& u, int32_t& v, int32_t& du, int32_t& dv) {
        const float uStart = uNext, vStart = vNext;
        const int32_t steps = last ? len - 1 : len;
        ss += ps.dx * static_cast<float>(len);
        tt += pt.dx * static_cast<float>(len);
        qq += pq.dx * static_cast<float>(len);
        float uEnd, vEnd;
        if (!last) {
            TexelAt(ss, tt, qq, uEnd, vEnd);
            uNext = uEnd;
            vNext = vEnd;
        } else {
            TexelAt(ss - ps.dx, tt - pt.dx, qq - pq.dx, uEnd, vEnd);
        }
        // Keep fixed point small: wrap addressing only needs the position within the texture,
        // so count from the whole repeat of the texture below the start.
        float baseU = 0, baseV = 0;
        if (!clampU) baseU = std::floor(uStart * invW) * texW;
        if (!clampV) baseV = std::floor(vStart * invH) * texH;
        auto fix = [](float f) {
            f = std::clamp(f, -30000.0f, 30000.0f);
            return static_cast<int32_t>(f * 65536.0f);
        };
        u = fix(uStart - baseU);
        v = fix(vStart - baseV);
        du = dv = 0;
        if (steps > 0) {
            const float r = kRecip[steps];
            du = fix((uEnd - uStart) * r);
            dv = fix((vEnd - vStart) * r);
        }
    }
};

template <uint32_t ZMODE>
inline bool DepthPasses(const RasterState& st, uint32_t zq, uint16_t there) {
    if constexpr (ZMODE == kZLessEqual) return zq <= there;
    if constexpr (ZMODE == kZGeneric) return Compare<uint32_t>(st.zFunc, zq, there);
    return true;
}

struct Rgba {
    uint32_t r, g, b, a;  // 0..255 each
};

// Stage 0: the texel (opaque white without a texture) with the diffuse colour.
template <bool TEX, bool FAST>
inline Rgba StageColour(const RasterState& st, uint32_t texel, const RowColour& c) {
    const uint32_t r8 = static_cast<uint32_t>(c.r) >> 16, g8 = static_cast<uint32_t>(c.g) >> 16;
    const uint32_t b8 = static_cast<uint32_t>(c.b) >> 16, a8 = static_cast<uint32_t>(c.a) >> 16;
    if constexpr (FAST) {
        Rgba s;
        if constexpr (TEX) {
            s.r = Mul8((texel >> 16) & 0xFF, r8);
            s.g = Mul8((texel >> 8) & 0xFF, g8);
            s.b = Mul8(texel & 0xFF, b8);
        } else {
            s.r = r8;
            s.g = g8;
            s.b = b8;
        }
        if (st.fastAlpha == kAlphaTexture)
            s.a = texel >> 24;
        else if (st.fastAlpha == kAlphaModulate)
            s.a = Mul8(texel >> 24, a8);
        else
            s.a = a8;
        return s;
    } else {
        const uint32_t out = Combine(st, texel, (a8 << 24) | (r8 << 16) | (g8 << 8) | b8);
        return {(out >> 16) & 0xFF, (out >> 8) & 0xFF, out & 0xFF, out >> 24};
    }
}

// The source colour blended with the target's (dst: the pixel as stored).
template <uint32_t BLEND>
inline void BlendInto(const RasterState& st, uint16_t dst, Rgba& s) {
    if constexpr (BLEND == kBlendNone) return;
    const uint32_t d = Unpack(dst, st.target555);
    if constexpr (BLEND == kBlendAlpha) {
        const uint32_t k = s.a + (s.a >> 7), ik = 256 - k;
        s.r = (s.r * k + ((d >> 16) & 0xFF) * ik) >> 8;
        s.g = (s.g * k + ((d >> 8) & 0xFF) * ik) >> 8;
        s.b = (s.b * k + (d & 0xFF) * ik) >> 8;
    } else if constexpr (BLEND == kBlendAdd) {
        s.r = std::min<uint32_t>(255, s.r + ((d >> 16) & 0xFF));
        s.g = std::min<uint32_t>(255, s.g + ((d >> 8) & 0xFF));
        s.b = std::min<uint32_t>(255, s.b + (d & 0xFF));
    } else if constexpr (BLEND == kBlendMul) {
        s.r = Mul8((d >> 16) & 0xFF, s.r);
        s.g = Mul8((d >> 8) & 0xFF, s.g);
        s.b = Mul8(d & 0xFF, s.b);
    } else {
        const uint32_t src = (s.r << 16) | (s.g << 8) | s.b;
        uint32_t out[3];
        for (int c = 0; c < 3; ++c) {
            const int shift = 16 - 8 * c;
            const uint32_t fs = BlendFactor(st.srcBlend, src, s.a, d, shift);
            const uint32_t fd = BlendFactor(st.dstBlend, src, s.a, d, shift);
            out[c] =
                std::min<uint32_t>(255, (((src >> shift) & 0xFF) * fs + ((d >> shift) & 0xFF) * fd) >> 8);
        }
        s.r = out[0];
        s.g = out[1];
        s.b = out[2];
    }
}

// One pixel: depth test, texel, stage 0, alpha test, blend, then the colour and depth written.
// depth: the pixel's z-buffer value (null without depth).
template <bool TEX, bool BILINEAR, uint32_t BLEND, uint32_t ZMODE, bool FAST>
inline void Pixel(const RasterState& st, const TexView& tv, uint16_t& colour, uint16_t* depth, float z,
                  int32_t u, int32_t v, const RowColour& c) {
    uint32_t zq = 0;
    if constexpr (ZMODE != kZOff) {
        zq = DepthValue(z);
        if (!DepthPasses<ZMODE>(st, zq, *depth)) return;
    }
    uint32_t texel = 0xFFFFFFFFu;
    if constexpr (TEX) texel = Fetch<BILINEAR>(tv, u, v);
    Rgba s = StageColour<TEX, FAST>(st, texel, c);
    if (st.alphaTest && !Compare<uint32_t>(st.alphaFunc, s.a, st.alphaRef)) return;
    BlendInto<BLEND>(st, colour, s);
    colour = Pack(s.r, s.g, s.b, st.target555);
    if constexpr (ZMODE != kZOff) {
        if (st.zWrite) *depth = static_cast<uint16_t>(zq);
    }
}

// The pixels [xl, xr) of row y.
template <bool TEX, bool BILINEAR, uint32_t BLEND, uint32_t ZMODE, bool FAST>
void Span(const RasterState& st, const Tri& tri, const TexView& tv, int32_t y, int32_t xl, int32_t xr) {
    const float fy = static_cast<float>(y), fxl = static_cast<float>(xl);
    uint16_t* crow = reinterpret_cast<uint16_t*>(st.colour + static_cast<size_t>(y) * st.colourPitch);
    uint16_t* zrow = nullptr;
    if constexpr (ZMODE != kZOff) zrow = st.depth + static_cast<size_t>(y) * st.depthPitch;
    const Plane pz = tri.At(kZ);
    float z = pz.At(fxl, fy, tri.fx0, tri.fy0);
    RowColour c = MakeRowColour(tri, fxl, static_cast<float>(xr - 1), fy, xr - xl);
    TexRow tex;
    if constexpr (TEX) tex = TexRow(tri, tv, fxl, fy);
    for (int32_t x = xl; x < xr;) {
        const int32_t len = std::min<int32_t>(kSub, xr - x);
        int32_t u = 0, v = 0, du = 0, dv = 0;
        if constexpr (TEX) tex.SubSpan(len, x + len >= xr, u, v, du, dv);
        for (int32_t i = 0; i < len; ++i, ++x, z += pz.dx, c.Step()) {
            if constexpr (TEX) {
                if (i) {
                    u += du;
                    v += dv;
                }
            }
            Pixel<TEX, BILINEAR, BLEND, ZMODE, FAST>(st, tv, crow[x], zrow ? zrow + x : nullptr, z, u, v, c);
        }
    }
}

template <bool TEX, bool BILINEAR, uint32_t BLEND, uint32_t ZMODE, bool FAST>
void Rows(const RasterState& st, const Tri& tri, int32_t yStart, int32_t yEnd, Walker& walk) {
    TexView tv{};
    if constexpr (TEX) tv = MakeTexView(st);
    for (int32_t y = yStart; y < yEnd; ++y, walk.Step()) {
        const int32_t xl = std::max(walk.LeftCeil(), st.clipLeft),
                      xr = std::min(walk.RightCeil(), st.clipRight);
        if (xr > xl) Span<TEX, BILINEAR, BLEND, ZMODE, FAST>(st, tri, tv, y, xl, xr);
    }
}

using RowsFn = void (*)(const RasterState&, const Tri&, int32_t, int32_t, Walker&);

template <bool TEX, bool BILINEAR, uint32_t BLEND, uint32_t ZMODE>
RowsFn PickFast(bool fast) {
    return fast ? &Rows<TEX, BILINEAR, BLEND, ZMODE, true> : &Rows<TEX, BILINEAR, BLEND, ZMODE, false>;
}

template <bool TEX, bool BILINEAR, uint32_t BLEND>
RowsFn PickZ(uint32_t zMode, bool fast) {
    switch (zMode) {
    case kZOff: return PickFast<TEX, BILINEAR, BLEND, kZOff>(fast);
    case kZLessEqual: return PickFast<TEX, BILINEAR, BLEND, kZLessEqual>(fast);
    default: return PickFast<TEX, BILINEAR, BLEND, kZGeneric>(fast);
    }
}

template <bool TEX, bool BILINEAR>
RowsFn PickBlend(uint32_t blend, uint32_t zMode, bool fast) {
    switch (blend) {
    case kBlendNone: return PickZ<TEX, BILINEAR, kBlendNone>(zMode, fast);
    case kBlendAlpha: return PickZ<TEX, BILINEAR, kBlendAlpha>(zMode, fast);
    case kBlendAdd: return PickZ<TEX, BILINEAR, kBlendAdd>(zMode, fast);
    case kBlendMul: return PickZ<TEX, BILINEAR, kBlendMul>(zMode, fast);
    default: return PickZ<TEX, BILINEAR, kBlendGeneric>(zMode, fast);
    }
}

// Every row's span of a triangle of at most kMaxSpanRows rows, clipped to the scissor, with
// the walker's own arithmetic (no fused multiply-add). Each row depends only on its own y, so
// this runs as one short independent loop instead of a long chain of conversions ahead of every
// row's branches. Inlined into the eight-pixel loops (measured: 3% of the stress scene for the
// call), in their encoding: with the older one every instruction here would wait on the values
// they keep in the upper halves of the vector registers.
constexpr int32_t kMaxSpanRows = 64;

#if defined(__x86_64__) && defined(__GNUC__)
#define SW_SPANS_TARGET __attribute__((target("avx2")))
#else
#define SW_SPANS_TARGET
#endif

__attribute__((always_inline)) SW_SPANS_TARGET inline void RowSpans(const Walker& w, int32_t yStart,
                                                                    int32_t yEnd, int32_t clipLeft,
                                                                    int32_t clipRight, int32_t* left,
                                                                    int32_t* right) {
    // The walker switches to the lower short edge when it steps onto the middle row.
    const int32_t ySwitch = w.y < w.yMid ? std::clamp(w.yMid, yStart, yEnd) : yStart;
    const Edge& upper = w.shortE;
    const Edge& lower = w.y < w.yMid ? w.lowerE : w.shortE;
    auto ceilAt = [](const Edge& e, int32_t y) __attribute__((always_inline)) {
        Edge at = e;
        at.y = y;
        return at.Ceil();
    };
    int32_t y = yStart;
#if defined(__x86_64__) && defined(__GNUC__)
    // Four rows at a time, each lane on its own side of the switch, with the arithmetic of
    // Edge::Ceil (a multiply and an add in double; rounding up gives what its truncation and
    // correction give). No branch depends on where the switch falls: small triangles have a
    // few rows each, and the turns of a loop per half would cost more than the rows. The
    // tables have room for the lanes past the last row.
    auto ceil4 = [](__m256d base, __m256d k, __m256d rows) __attribute__((always_inline, target("avx2"))) {
        const __m256d x = _mm256_add_pd(base, Unfused(_mm256_mul_pd(rows, k)));
        return _mm256_cvttpd_epi32(_mm256_round_pd(x, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC));
    };
    const __m128i clipL = _mm_set1_epi32(clipLeft), clipR = _mm_set1_epi32(clipRight);
    const __m256d longBase = _mm256_set1_pd(w.longE.base), longK = _mm256_set1_pd(w.longE.k);
    const __m256d upperBase = _mm256_set1_pd(upper.base), upperK = _mm256_set1_pd(upper.k);
    const __m256d lowerBase = _mm256_set1_pd(lower.base), lowerK = _mm256_set1_pd(lower.k);
    const __m256d switchRow = _mm256_set1_pd(static_cast<double>(ySwitch));
    __m256d rows = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(yStart)), _mm256_setr_pd(0, 1, 2, 3));
    for (; y < yEnd; y += 4) {
        const __m256d onUpper = _mm256_cmp_pd(rows, switchRow, _CMP_LT_OQ);
        const __m128i a = ceil4(longBase, longK, rows);
        const __m128i b = ceil4(_mm256_blendv_pd(lowerBase, upperBase, onUpper),
                                _mm256_blendv_pd(lowerK, upperK, onUpper), rows);
        const __m128i l = w.longLeft ? a : b, r = w.longLeft ? b : a;
        _mm_store_si128(reinterpret_cast<__m128i*>(left + (y - yStart)), _mm_max_epi32(l, clipL));
        _mm_store_si128(reinterpret_cast<__m128i*>(right + (y - yStart)), _mm_min_epi32(r, clipR));
        rows = _mm256_add_pd(rows, _mm256_set1_pd(4.0));
    }
#endif
    for (; y < yEnd; ++y) {
        const Edge& sh = y < ySwitch ? upper : lower;
        const int32_t a = ceilAt(w.longE, y), b = ceilAt(sh, y);
        const int32_t l = w.longLeft ? a : b, r = w.longLeft ? b : a;
        left[y - yStart] = std::max(l, clipLeft);
        right[y - yStart] = std::min(r, clipRight);
    }
}

// ---------------------------------------------------------------------------------------------
// Eight pixels at a time (AVX2, chosen at run time): the paths the engine uses every frame.
// Texture coordinates are perspective-correct at every pixel here.

#if defined(__x86_64__) && defined(__GNUC__)
#define SW_HAVE_AVX2 1

struct alignas(32) RowPlanes {
    float base[8], dx[8], dy[8];  // z, r, g, b, a, s, t, q at the reference point, gradients
};

namespace avx2 {
#define SW_AVX2 __attribute__((target("avx2,fma")))
#define SW_AVX2_INLINE __attribute__((target("avx2,fma"), always_inline))
#include "platform/d3d_raster_wide.inc"
#undef SW_AVX2
#undef SW_AVX2_INLINE
}  // namespace avx2

namespace avx512 {
#define SW_AVX2 __attribute__((target("avx2,fma,avx512f,avx512vl,avx512bw,avx512dq")))
#define SW_AVX2_INLINE __attribute__((target("avx2,fma,avx512f,avx512vl,avx512bw,avx512dq"), always_inline))
#define SW_WIDE16 1
// GCC 12 takes the undefined upper half of a 256-to-512-bit cast for a read of an
// uninitialised value.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "platform/d3d_raster_wide.inc"
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef SW_WIDE16
#undef SW_AVX2
#undef SW_AVX2_INLINE
}  // namespace avx512

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return have;
}

bool HaveAvx512() {
    static const bool have = HaveAvx2() && __builtin_cpu_supports("avx512f") &&
                             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512dq");
    return have;
}

RowsFn PickAvx2(const RasterState& st) {
    if (g_loops == Loops::Scalar || !HaveAvx2() || !st.fastCombine) return nullptr;
    if (const TextureCopy* tc = st.texture) {
        if (!tc->pow2 || st.clampU || st.clampV || tc->width > 4096 || tc->height > 4096) return nullptr;
    }
    // The same loops with AVX-512's registers: about 8% off a game frame, for fewer spills.
    return g_loops == Loops::Best && HaveAvx512() ? avx512::Pick(st) : avx2::Pick(st);
}
#else
RowsFn PickAvx2(const RasterState&) { return nullptr; }
#endif

}  // namespace

bool WideVertices() {
#if defined(SW_HAVE_AVX2)
    return g_loops != Loops::Scalar && HaveAvx2();
#else
    return false;
#endif
}

namespace {

RowsFn PickRows(const RasterState& st) {
    if (RowsFn fn = PickAvx2(st)) return fn;
    if (st.pass != kPassFull) return nullptr;  // batches are drawn by the eight-pixel loops only
    if (!st.texture) return PickBlend<false, false>(st.blend, st.zMode, st.fastCombine);
    if (st.bilinear) return PickBlend<true, true>(st.blend, st.zMode, st.fastCombine);
    return PickBlend<true, false>(st.blend, st.zMode, st.fastCombine);
}

// Nearest integer; the guard band keeps screen positions far inside the int range.
inline int32_t RoundToInt(float f) {
#if defined(__SSE__) || defined(__x86_64__)
    return _mm_cvtss_si32(_mm_set_ss(f));
#else
    return static_cast<int32_t>(std::lrintf(f));
#endif
}

// Four attributes' planes from their values at the three corners: a0, then the gradients
// (d1 y20 - d2 y10) / area and (d2 x10 - d1 x20) / area. Written for four lanes at once so
// that the compiler makes it vector code.
inline void MakePlanes(const float (&a0)[4], const float (&a1)[4], const float (&a2)[4], float x10, float y10,
                       float x20, float y20, float invArea, float* outA0, float* outDx, float* outDy) {
    for (int i = 0; i < 4; ++i) {
        const float d1 = a1[i] - a0[i], d2 = a2[i] - a0[i];
        outA0[i] = a0[i];
        outDx[i] = (d1 * y20 - d2 * y10) * invArea;
        outDy[i] = (d2 * x10 - d1 * x20) * invArea;
    }
}

}  // namespace

bool NearFirstPass(const RasterState& st, RasterState& near) {
    if (st.pass != kPassFull || st.zMode != kZLessEqual || !st.zWrite || st.blend != kBlendNone ||
        st.alphaTest)
        return false;
    near = st;
    near.pass = kPassNear;
    near.rows = reinterpret_cast<void (*)()>(PickAvx2(near));
    return near.rows != nullptr;
}

bool RasterTriangle(const RasterState& st, const ClipVertex& v0, const ClipVertex& v1, const ClipVertex& v2) {
    Tri tri;
    const ClipVertex* src[3] = {&v0, &v1, &v2};
    int32_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        // Clipping keeps positions near the screen; anything else (NaN from a broken mesh)
        // is not drawn.
        if (!(std::fabs(src[i]->sx) < 1e6f && std::fabs(src[i]->sy) < 1e6f)) return false;
        X[i] = RoundToInt(src[i]->sx * 16.0f);
        Y[i] = RoundToInt(src[i]->sy * 16.0f);
    }
    const int64_t area =
        static_cast<int64_t>(X[1] - X[0]) * (Y[2] - Y[0]) - static_cast<int64_t>(X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return false;
    // On screen (y down) a positive area runs clockwise.
    if (st.cull == D3DCULL_CCW && area < 0) return false;
    if (st.cull == D3DCULL_CW && area > 0) return false;

    // Sort by y.
    int order[3] = {0, 1, 2};
    if (Y[order[1]] < Y[order[0]]) std::swap(order[0], order[1]);
    if (Y[order[2]] < Y[order[1]]) std::swap(order[1], order[2]);
    if (Y[order[1]] < Y[order[0]]) std::swap(order[0], order[1]);
    const int32_t xt = X[order[0]], yt = Y[order[0]];
    const int32_t xm = X[order[1]], ym = Y[order[1]];
    const int32_t xb = X[order[2]], yb = Y[order[2]];

    int32_t yStart = (yt + 15) >> 4;
    int32_t yMid = (ym + 15) >> 4;
    int32_t yEnd = (yb + 15) >> 4;
    const int32_t yLo = std::max(yStart, st.clipTop);
    const int32_t yHi = std::min(yEnd, st.clipBottom);
    if (yLo >= yHi) return false;

    // Attribute planes from the snapped positions.
    const float fx0 = X[0] / 16.0f, fy0 = Y[0] / 16.0f;
    const float x10 = X[1] / 16.0f - fx0, y10 = Y[1] / 16.0f - fy0;
    const float x20 = X[2] / 16.0f - fx0, y20 = Y[2] / 16.0f - fy0;
    const float invArea = 256.0f / static_cast<float>(area);
    tri.fx0 = fx0;
    tri.fy0 = fy0;
    // Depth in the z-buffer's units and the diffuse colour, then alpha and the texture's
    // coordinates (q = 1 where they are not divided by w).
    const float zrgb0[4] = {v0.sz * 65535.0f, v0.r, v0.g, v0.b},
                zrgb1[4] = {v1.sz * 65535.0f, v1.r, v1.g, v1.b},
                zrgb2[4] = {v2.sz * 65535.0f, v2.r, v2.g, v2.b};
    MakePlanes(zrgb0, zrgb1, zrgb2, x10, y10, x20, y20, invArea, tri.a0, tri.dx, tri.dy);
    tri.perspective = false;
    tri.texW = tri.texH = 0;
    float at0[4] = {v0.a, 0, 0, 1}, at1[4] = {v1.a, 0, 0, 1}, at2[4] = {v2.a, 0, 0, 1};
    if (st.texture) {
        tri.texW = static_cast<float>(st.texture->width);
        tri.texH = static_cast<float>(st.texture->height);
        // Perspective only where it shows: across a triangle whose 1/w values are this close,
        // straight interpolation is off by well under a texel.
        const float qmin = std::min({v0.rhw, v1.rhw, v2.rhw});
        const float qmax = std::max({v0.rhw, v1.rhw, v2.rhw});
        const float umin = std::min({v0.u, v1.u, v2.u}), umax = std::max({v0.u, v1.u, v2.u});
        const float vmin = std::min({v0.v, v1.v, v2.v}), vmax = std::max({v0.v, v1.v, v2.v});
        const float extent = std::max((umax - umin) * tri.texW, (vmax - vmin) * tri.texH);
        tri.perspective = st.perspective && qmin > 0 && (qmax - qmin) * extent >= 0.25f * qmin;
        const ClipVertex* corner[3] = {&v0, &v1, &v2};
        float* at[3] = {at0, at1, at2};
        for (int i = 0; i < 3; ++i) {
            const ClipVertex& v = *corner[i];
            const float w = tri.perspective ? v.rhw : 1.0f;
            at[i][1] = tri.perspective ? v.u * v.rhw : v.u;
            at[i][2] = tri.perspective ? v.v * v.rhw : v.v;
            at[i][3] = w;
        }
    }
    MakePlanes(at0, at1, at2, x10, y10, x20, y20, invArea, tri.a0 + 4, tri.dx + 4, tri.dy + 4);

    if (!st.rows) st.rows = reinterpret_cast<void (*)()>(PickRows(st));
    const RowsFn rows = reinterpret_cast<RowsFn>(st.rows);
    if (!rows) return false;

    // Which side the long edge (top to bottom) is on.
    const int64_t side =
        static_cast<int64_t>(xm - xt) * (yb - yt) - static_cast<int64_t>(xb - xt) * (ym - yt);
    const bool longLeft = side > 0;  // middle corner on the right

    // Upper half: rows [yStart, yMid), lower half: [yMid, yEnd), both clipped to [yLo, yHi).
    Walker w;
    w.longLeft = longLeft;
    w.y = yLo;
    w.yMid = yMid;
    w.longE = MakeEdge(xt, yt, xb, yb, yLo);
    if (yLo < yMid) {
        w.shortE = MakeEdge(xt, yt, xm, ym, yLo);
        if (yMid < yHi) w.lowerE = MakeEdge(xm, ym, xb, yb, yMid);
    } else {
        w.shortE = MakeEdge(xm, ym, xb, yb, yLo);
    }
    rows(st, tri, yLo, yHi, w);
    return true;
}

}  // namespace sw
}  // namespace pf
