// The software device's front end: enumeration, states, transforms, lights, vertex processing
// and clipping. Pixels are in d3d_raster.cpp.
#include "platform/d3d.h"

#include "platform/d3d_internal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace pf {

const Guid IID_Direct3DHALDevice = {
    {0x84, 0xE6, 0x3D, 0xE0, 0x46, 0xAA, 0xD3, 0x11, 0x9B, 0x60, 0x53, 0x6B, 0x61, 0x72, 0x76, 0x01}};
const Guid IID_Direct3DTnLHalDevice = {
    {0x84, 0xE6, 0x3D, 0xE0, 0x46, 0xAA, 0xD3, 0x11, 0x9B, 0x60, 0x53, 0x6B, 0x61, 0x72, 0x76, 0x02}};
const Guid IID_Direct3DRGBDevice = {
    {0x84, 0xE6, 0x3D, 0xE0, 0x46, 0xAA, 0xD3, 0x11, 0x9B, 0x60, 0x53, 0x6B, 0x61, 0x72, 0x76, 0x03}};

namespace {

constexpr uint32_t kMaxLights = 32;
constexpr uint32_t kMaxActiveLights = 8;

struct FvfLayout {
    uint32_t stride = 0;
    bool pretransformed = false;
    int32_t normal = -1, diffuse = -1, specular = -1;
    int32_t tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t texCount = 0;
};

bool DecodeFvf(uint32_t fvf, FvfLayout& out) {
    out = FvfLayout{};
    uint32_t pos = fvf & D3DFVF_POSITION_MASK;
    uint32_t offset;
    if (pos == D3DFVF_XYZ)
        offset = 12;
    else if (pos == D3DFVF_XYZRHW) {
        offset = 16;
        out.pretransformed = true;
    } else
        return false;
    if (fvf & D3DFVF_RESERVED1) offset += 4;
    if (fvf & D3DFVF_NORMAL) {
        if (out.pretransformed) return false;
        out.normal = static_cast<int32_t>(offset);
        offset += 12;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        out.diffuse = static_cast<int32_t>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        out.specular = static_cast<int32_t>(offset);
        offset += 4;
    }
    out.texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (out.texCount > 8) return false;
    if (fvf & ~(D3DFVF_POSITION_MASK | D3DFVF_RESERVED1 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                D3DFVF_TEXCOUNT_MASK))
        return false;  // texture coordinate sizes other than 2 are not ours
    for (uint32_t i = 0; i < out.texCount; ++i) {
        out.tex[i] = static_cast<int32_t>(offset);
        offset += 8;
    }
    out.stride = offset;
    return true;
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

inline float Load(const uint8_t* p, int32_t off) {
    float f;
    std::memcpy(&f, p + off, 4);
    return f;
}

inline uint32_t LoadU(const uint8_t* p, int32_t off) {
    uint32_t v;
    std::memcpy(&v, p + off, 4);
    return v;
}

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

void FillWords(uint16_t* p, size_t n, uint16_t value) {
    if ((value >> 8) == (value & 0xFF)) {  // black, the far depth: the C library's fill is fastest
        std::memset(p, value & 0xFF, n * sizeof(uint16_t));
        return;
    }
    if (n && (reinterpret_cast<uintptr_t>(p) & 2)) {
        *p++ = value;
        --n;
    }
    FillDwords(reinterpret_cast<uint32_t*>(p), n / 2, value * 0x10001u);
    if (n & 1) p[n - 1] = value;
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

struct LightSlot {
    Light light;
    bool set = false;
    bool enabled = false;
};

// A light made ready for one draw: world-space direction for directional lights, colours
// already multiplied by the material where the material is the source.
struct ActiveLight {
    uint32_t type;
    float px, py, pz;  // position
    float dx, dy, dz;  // directional: direction towards the light; spot: light direction
    float range2;
    float a0, a1, a2;
    float cosHalfTheta, cosHalfPhi, falloff;
    ColorValue diffuse, ambient;
};

#if defined(__x86_64__) && defined(__GNUC__)
// A draw's vertex work as the eight-vertex transform takes it: only lights without a place
// (directional), which leave nothing to decide per vertex but the sign of each one's term.
struct WideTransform {
    const float (*m)[4];  // world x view x projection
    const float (*world)[4];
    uint32_t stride;
    int32_t tex, diffuse, normal;  // byte offsets in a vertex, -1: none
    float gx, gy;                  // guard band
    float vx, vy, hw, hh, minZ, zRange;
    bool lighting, diffuseFromVertex, ambientFromVertex, emissiveFromVertex, normalize;
    const ActiveLight* lights;
    uint32_t lightCount;
    ColorValue ambientBase, ambientSum, matDiffuse;
};

// Eight vertices at a time, lanes = vertices, the whole of them (count rounded down to eight);
// returns how many it did. The per-vertex code of TransformVertices, operation for operation
// and in its order, so that every float comes out as the scalar code makes it: built for AVX2
// without fused multiply-add, which the compiler would otherwise put in for a product and the
// sum after it. Vertices that are not projected (outside a clip plane) get the projection of
// their clip-space position anyway: nothing reads it before clipping projects their pieces.
__attribute__((target("avx2"))) uint32_t TransformEight(const uint8_t* data, uint32_t count,
                                                        const WideTransform& t, sw::ClipVertex* out) {
    // Gathers address by 32-bit offsets from each block's first vertex.
    if (t.stride > 0x7FFFFFF) return 0;
    const uint32_t n = count & ~7u;
    const __m256i at = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                          _mm256_set1_epi32(static_cast<int>(t.stride)));
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), full = _mm256_set1_ps(255.0f);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    auto clamp01 = [&](__m256 v) __attribute__((always_inline, target("avx2"))) {
        // std::clamp(v, 0, 1), NaN passing through as it does there.
        return _mm256_max_ps(zero, _mm256_min_ps(one, v));
    };
    auto bits = [&](__m256 mask, int bit) __attribute__((always_inline, target("avx2"))) {
        return _mm256_and_si256(_mm256_castps_si256(mask), _mm256_set1_epi32(bit));
    };
    const float(*M)[4] = t.m;
    const float(*W)[4] = t.world;
    for (uint32_t i = 0; i < n; i += 8) {
        const uint8_t* p = data + static_cast<size_t>(i) * t.stride;
        auto load = [&](int32_t off) __attribute__((always_inline, target("avx2"))) {
            return _mm256_i32gather_ps(reinterpret_cast<const float*>(p + off), at, 1);
        };
        const __m256 px = load(0), py = load(4), pz = load(8);
        auto row = [&](int col) __attribute__((always_inline, target("avx2"))) {
            return _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(px, _mm256_set1_ps(M[0][col])),
                                                             _mm256_mul_ps(py, _mm256_set1_ps(M[1][col]))),
                                               _mm256_mul_ps(pz, _mm256_set1_ps(M[2][col]))),
                                 _mm256_set1_ps(M[3][col]));
        };
        const __m256 x = row(0), y = row(1), z = row(2), w = row(3);
        const __m256 u = t.tex >= 0 ? load(t.tex) : zero, v = t.tex >= 0 ? load(t.tex + 4) : zero;
        const __m256i c = t.diffuse >= 0
                              ? _mm256_i32gather_epi32(reinterpret_cast<const int*>(p + t.diffuse), at, 1)
                              : _mm256_set1_epi32(-1);
        const __m256i byte = _mm256_set1_epi32(0xFF);
        const __m256 c8r = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(c, 16), byte));
        const __m256 c8g = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(c, 8), byte));
        const __m256 c8b = _mm256_cvtepi32_ps(_mm256_and_si256(c, byte));
        const __m256 c8a = _mm256_cvtepi32_ps(_mm256_srli_epi32(c, 24));
        __m256 r = c8r, g = c8g, b = c8b, a = c8a;
        if (t.lighting) {
            const __m256 vr = _mm256_div_ps(c8r, full), vg = _mm256_div_ps(c8g, full),
                         vb = _mm256_div_ps(c8b, full), va = _mm256_div_ps(c8a, full);
            const __m256 sr = t.diffuseFromVertex ? vr : _mm256_set1_ps(t.matDiffuse.r),
                         sg = t.diffuseFromVertex ? vg : _mm256_set1_ps(t.matDiffuse.g),
                         sb = t.diffuseFromVertex ? vb : _mm256_set1_ps(t.matDiffuse.b),
                         sa = t.diffuseFromVertex ? va : _mm256_set1_ps(t.matDiffuse.a);
            r = _mm256_set1_ps(t.ambientBase.r), g = _mm256_set1_ps(t.ambientBase.g),
            b = _mm256_set1_ps(t.ambientBase.b);
            if (t.ambientFromVertex) {
                r = _mm256_add_ps(r, _mm256_mul_ps(_mm256_set1_ps(t.ambientSum.r), vr));
                g = _mm256_add_ps(g, _mm256_mul_ps(_mm256_set1_ps(t.ambientSum.g), vg));
                b = _mm256_add_ps(b, _mm256_mul_ps(_mm256_set1_ps(t.ambientSum.b), vb));
            }
            if (t.emissiveFromVertex) {
                r = _mm256_add_ps(r, vr);
                g = _mm256_add_ps(g, vg);
                b = _mm256_add_ps(b, vb);
            }
            if (t.lightCount && t.normal >= 0) {
                const __m256 nx0 = load(t.normal), ny0 = load(t.normal + 4), nz0 = load(t.normal + 8);
                auto turn = [&](int col) __attribute__((always_inline, target("avx2"))) {
                    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx0, _mm256_set1_ps(W[0][col])),
                                                       _mm256_mul_ps(ny0, _mm256_set1_ps(W[1][col]))),
                                         _mm256_mul_ps(nz0, _mm256_set1_ps(W[2][col])));
                };
                __m256 nx = turn(0), ny = turn(1), nz = turn(2);
                if (t.normalize) {
                    const __m256 len2 = _mm256_add_ps(
                        _mm256_add_ps(_mm256_mul_ps(nx, nx), _mm256_mul_ps(ny, ny)), _mm256_mul_ps(nz, nz));
                    const __m256 some = _mm256_cmp_ps(len2, zero, _CMP_GT_OQ);
                    const __m256 inv = _mm256_div_ps(one, _mm256_sqrt_ps(len2));
                    nx = _mm256_blendv_ps(nx, _mm256_mul_ps(nx, inv), some);
                    ny = _mm256_blendv_ps(ny, _mm256_mul_ps(ny, inv), some);
                    nz = _mm256_blendv_ps(nz, _mm256_mul_ps(nz, inv), some);
                }
                __m256 dr = zero, dg = zero, db = zero;
                for (uint32_t li = 0; li < t.lightCount; ++li) {
                    const ActiveLight& L = t.lights[li];
                    const __m256 ndl = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, _mm256_set1_ps(L.dx)),
                                                                   _mm256_mul_ps(ny, _mm256_set1_ps(L.dy))),
                                                     _mm256_mul_ps(nz, _mm256_set1_ps(L.dz)));
                    // A light behind the surface adds nothing (a NaN adds itself, as there).
                    const __m256 lit = _mm256_cmp_ps(ndl, zero, _CMP_NLE_UQ);
                    dr = _mm256_blendv_ps(
                        dr, _mm256_add_ps(dr, _mm256_mul_ps(_mm256_set1_ps(L.diffuse.r), ndl)), lit);
                    dg = _mm256_blendv_ps(
                        dg, _mm256_add_ps(dg, _mm256_mul_ps(_mm256_set1_ps(L.diffuse.g), ndl)), lit);
                    db = _mm256_blendv_ps(
                        db, _mm256_add_ps(db, _mm256_mul_ps(_mm256_set1_ps(L.diffuse.b), ndl)), lit);
                }
                r = _mm256_add_ps(r, _mm256_mul_ps(dr, sr));
                g = _mm256_add_ps(g, _mm256_mul_ps(dg, sg));
                b = _mm256_add_ps(b, _mm256_mul_ps(db, sb));
            }
            r = _mm256_mul_ps(clamp01(r), full);
            g = _mm256_mul_ps(clamp01(g), full);
            b = _mm256_mul_ps(clamp01(b), full);
            a = _mm256_mul_ps(clamp01(sa), full);
        }
        // Outcodes: near, far and the guard band's four planes, then the viewport's four.
        const __m256 ax = _mm256_mul_ps(_mm256_set1_ps(t.gx), w), ay = _mm256_mul_ps(_mm256_set1_ps(t.gy), w);
        const __m256 nw = _mm256_xor_ps(w, sign);
        __m256i oc = bits(_mm256_cmp_ps(z, zero, _CMP_NGE_UQ), 1);
        oc = _mm256_or_si256(oc, bits(_mm256_cmp_ps(z, w, _CMP_NLE_UQ), 2));
        oc = _mm256_or_si256(oc, bits(_mm256_cmp_ps(x, _mm256_xor_ps(ax, sign), _CMP_NGE_UQ), 4));
        oc = _mm256_or_si256(oc, bits(_mm256_cmp_ps(x, ax, _CMP_NLE_UQ), 8));
        oc = _mm256_or_si256(oc, bits(_mm256_cmp_ps(y, _mm256_xor_ps(ay, sign), _CMP_NGE_UQ), 16));
        oc = _mm256_or_si256(oc, bits(_mm256_cmp_ps(y, ay, _CMP_NLE_UQ), 32));
        oc = _mm256_or_si256(oc, bits(_mm256_cmp_ps(x, nw, _CMP_LT_OQ), 0x40));
        oc = _mm256_or_si256(oc, bits(_mm256_cmp_ps(x, w, _CMP_GT_OQ), 0x80));
        oc = _mm256_or_si256(oc, bits(_mm256_cmp_ps(y, nw, _CMP_LT_OQ), 0x100));
        oc = _mm256_or_si256(oc, bits(_mm256_cmp_ps(y, w, _CMP_GT_OQ), 0x200));
        // Project.
        const __m256 rhw = _mm256_div_ps(one, w);
        const __m256 sx =
            _mm256_add_ps(_mm256_set1_ps(t.vx),
                          _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(x, rhw), one), _mm256_set1_ps(t.hw)));
        const __m256 sy =
            _mm256_add_ps(_mm256_set1_ps(t.vy),
                          _mm256_mul_ps(_mm256_sub_ps(one, _mm256_mul_ps(y, rhw)), _mm256_set1_ps(t.hh)));
        const __m256 sz = _mm256_add_ps(_mm256_set1_ps(t.minZ),
                                        _mm256_mul_ps(_mm256_mul_ps(z, rhw), _mm256_set1_ps(t.zRange)));
        // Turned around into vertices: fields 0-7 (x to rhw) and 8-14 (r to the outcode).
        auto transpose = [&](__m256 f[8]) __attribute__((always_inline, target("avx2"))) {
            const __m256 t0 = _mm256_unpacklo_ps(f[0], f[1]), t1 = _mm256_unpackhi_ps(f[0], f[1]);
            const __m256 t2 = _mm256_unpacklo_ps(f[2], f[3]), t3 = _mm256_unpackhi_ps(f[2], f[3]);
            const __m256 t4 = _mm256_unpacklo_ps(f[4], f[5]), t5 = _mm256_unpackhi_ps(f[4], f[5]);
            const __m256 t6 = _mm256_unpacklo_ps(f[6], f[7]), t7 = _mm256_unpackhi_ps(f[6], f[7]);
            const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
            const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
            const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
            const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
            f[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
            f[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
            f[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
            f[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
            f[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
            f[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
            f[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
            f[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
        };
        __m256 lo[8] = {x, y, z, w, sx, sy, sz, rhw};
        __m256 hi[8] = {r, g, b, a, u, v, _mm256_castsi256_ps(oc), zero};
        transpose(lo);
        transpose(hi);
        static_assert(sizeof(sw::ClipVertex) == 15 * sizeof(float) && offsetof(sw::ClipVertex, sx) == 16 &&
                          offsetof(sw::ClipVertex, r) == 32 && offsetof(sw::ClipVertex, u) == 48 &&
                          offsetof(sw::ClipVertex, outcode) == 56,
                      "the transposes' field order: x y z w sx sy sz rhw, then r g b a u v outcode");
        float* o = reinterpret_cast<float*>(out + i);
        // Each vertex's second store reaches one float into the next vertex, which is stored
        // after it; the last one's stops at its end.
        for (int k = 0; k < 7; ++k) {
            _mm256_storeu_ps(o + 15 * k, lo[k]);
            _mm256_storeu_ps(o + 15 * k + 8, hi[k]);
        }
        _mm256_storeu_ps(o + 105, lo[7]);
        _mm_storeu_ps(o + 113, _mm256_castps256_ps128(hi[7]));
        const __m128 rest = _mm256_extractf128_ps(hi[7], 1);
        _mm_storel_pi(reinterpret_cast<__m64*>(o + 117), rest);
        _mm_store_ss(o + 119, _mm_movehl_ps(rest, rest));
    }
    return n;
}
#endif

}  // namespace

// Opaque draws inside a scene wait in a near-first batch: when something else is drawn, the
// scene ends, or the target or a texture of the batch is used otherwise, the batch is drawn from
// its last triangle back to its first. Drawn in order, a pixel ends with the last triangle of
// the least depth there; drawn backwards, that triangle is the first of that depth to come, and
// the depth test keeps it if it is strict against the batch's own depths (an earlier triangle at
// the same depth loses, as it would by being drawn first) and as usual against the depths found
// before the batch. Each pixel drawn is marked with the triangle's number, which tells the two
// apart (and shows the background blit where to go). The picture and the depths are those of
// drawing in order, to the bit. A scene is given back to front (the ground, then what stands on
// it, the road on the ground at the same depth), so backwards it comes near first: the hidden
// pixels fail the depth test before their texels are read.
struct DeviceImpl final : Surface::PendingDraws {
    Surface* target = nullptr;
    uint32_t rs[kRenderStateCount] = {};
    uint32_t tss[kMaxTextureStages][kTextureStageStateCount] = {};
    Surface* textures[kMaxTextureStages] = {};
    Matrix world = Matrix::Identity(), view = Matrix::Identity(), projection = Matrix::Identity();
    Viewport viewport;
    Material material;
    LightSlot lights[kMaxLights];
    bool inScene = false;
    uint64_t triangles = 0;
    std::vector<sw::ClipVertex> vertices;

    void Defaults();
    HResult Draw(uint32_t type, const uint8_t* data, uint32_t fvf, uint32_t vertexCount,
                 const uint16_t* indices, uint32_t indexCount);
    bool BuildRasterState(sw::RasterState& st);
    void TransformVertices(const uint8_t* data, const FvfLayout& layout, uint32_t count, sw::ClipVertex* out);
    void DrawTriangle(const sw::RasterState& st, const sw::ClipVertex* a, const sw::ClipVertex* b,
                      const sw::ClipVertex* c);
    float guardX = 1.0f, guardY = 1.0f;
    ColorValue lightAmbientSum;
    void Project(sw::ClipVertex& v) const;

    struct BatchTriangle {
        uint32_t state;       // index into batchStates
        bool first;           // first piece of a triangle the caller drew (clipping may cut more)
        bool small;           // of few pixels (a batch begins with a large one)
        int32_t top, bottom;  // rows it may reach (a row or so more)
        sw::ClipVertex v[3];
    };
    static constexpr size_t kMaxBatch = 60000;  // triangle numbers are 16-bit
    static constexpr size_t kSmallLead = 64;
    bool batchLarge = false;                   // the batch holds a large triangle
    std::vector<uint16_t> owners;              // per pixel, pitch as the depths'
    uint32_t nextOwner = 1;                    // numbers in use since owners was cleared
    std::vector<sw::RasterState> batchStates;  // per draw call of the batch: its state
    std::vector<BatchTriangle> batch;
    std::vector<Surface*> batchSurfaces;  // those told of the batch (not referenced)
    bool batching = false;                // the draw call in progress may go to the batch
    sw::RasterState drawState;            // its state, entered in batchStates with its first triangle
    bool drawStateEntered = false;
    bool finishing = false;
    // A background blit onto the target that waits for the next batch (BltBackground), or a
    // clear of the target's colour (Clear): the batch covers most of a race's picture, and
    // filling only what it leaves open spares a pass over the whole target every frame.
    struct Background {
        Surface* source = nullptr;  // null: none waits (not referenced: held as the batch's)
        Rect dst, src;
        bool fill = false;  // a clear: source is the target, every row reads fillRow
    } background;
    std::vector<uint16_t> fillRow;  // a waiting clear's row of its colour
    // A clear of whole rows of depths that waits for the next batch (Clear): the batch clears a
    // band's rows just before drawing them, so that they are in the cache for it. Nothing but
    // the device reads depths, and its draws outside a batch finish it first.
    struct DepthClear {
        Surface* zs = nullptr;  // null: none waits (not referenced: held as the batch's)
        int32_t top = 0, bottom = 0;
        uint16_t value = 0;
    } depthClear;
    bool Waiting() const { return background.source || depthClear.zs; }
    void WaitDepthClear(Surface* zs, int32_t top, int32_t bottom, uint16_t value);
    // The waiting depth clear's rows above `to` (all of them by default).
    void ClearDepth(int32_t to = std::numeric_limits<int32_t>::max());
    void Raster(const sw::RasterState& st, const sw::ClipVertex& a, const sw::ClipVertex& b,
                const sw::ClipVertex& c, bool first, bool& drawn);
    void Hold(Surface* s);
    // Draws the batch and does the background blit and depth clear; keepWaiting leaves those
    // waiting when there is no batch (as for a clear of depths, which does not show either).
    void Flush(bool keepWaiting);
    // The waiting background's rows above `to` (all of them by default), the pixels whose
    // number is below firstOwner (all of them for 0); the rows below keep waiting.
    void CopyBackground(uint16_t firstOwner, int32_t to = std::numeric_limits<int32_t>::max());
    static constexpr int32_t kBandRows = 64;              // measured: 32 and 100 rows cost more
    std::vector<uint8_t> reached;                         // per batch triangle: it reached the pixel stage
    std::vector<uint32_t> bandList, bandStart, bandFill;  // the triangles of each band in turn
    std::vector<std::pair<int32_t, int32_t>> clips;       // per entry of batchStates: its rows
    void Finish() override { Flush(false); }
};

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
        for (Surface* s : batchSurfaces) s->SetPendingDraws(nullptr);
        batchSurfaces.clear();
        finishing = false;
        return;
    }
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
    // Band by band of rows: the band's depths, numbers and colours stay in the cache while its
    // triangles are drawn. Every pixel sees the same triangles in the same order, and a
    // triangle's rows come out the same whichever row it starts on, so the picture is the same
    // as in one sweep.
    int32_t top = std::numeric_limits<int32_t>::max(), bottom = std::numeric_limits<int32_t>::min();
    clips.clear();
    for (sw::RasterState& p : batchStates) {
        top = std::min(top, p.clipTop);
        bottom = std::max(bottom, p.clipBottom);
        clips.push_back({p.clipTop, p.clipBottom});
        p.owners = owners.data();
        p.firstOwner = static_cast<uint16_t>(nextOwner);
    }
    reached.assign(batch.size(), 0);
    // Each band's triangles, in the batch's order (a count, then a pass that places them).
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
    if (background.source) CopyBackground(0, top);  // rows above every band
    ClearDepth(top);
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
    if (background.source) CopyBackground(0);  // rows below every band
    ClearDepth();
    bool drawn = false;
    for (size_t i = 0; i < batch.size(); ++i) {
        if (batch[i].first && drawn) ++triangles;
        if (batch[i].first) drawn = false;
        drawn |= reached[i] != 0;
    }
    if (drawn) ++triangles;
    nextOwner += static_cast<uint32_t>(batch.size());
    batch.clear();
    batchLarge = false;
    batchStates.clear();
    for (Surface* s : batchSurfaces) s->SetPendingDraws(nullptr);
    batchSurfaces.clear();
    finishing = false;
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
    FillWords(c.zs->Depth() + static_cast<size_t>(c.top) * c.zs->DepthPitch(),
              static_cast<size_t>(end - c.top) * c.zs->DepthPitch(), c.value);
}

void DeviceImpl::Defaults() {
    for (uint32_t& v : rs) v = 0;
    rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = 1;
    rs[D3DRENDERSTATE_ZENABLE] = D3DZB_TRUE;
    rs[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRENDERSTATE_ZWRITEENABLE] = 1;
    rs[D3DRENDERSTATE_LASTPIXEL] = 1;
    rs[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    rs[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRENDERSTATE_FOGEND] = 0x3F800000;      // 1.0f
    rs[D3DRENDERSTATE_FOGDENSITY] = 0x3F800000;  // 1.0f
    rs[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRENDERSTATE_CLIPPING] = 1;
    rs[D3DRENDERSTATE_LIGHTING] = 1;
    rs[D3DRENDERSTATE_COLORVERTEX] = 1;
    rs[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRENDERSTATE_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRENDERSTATE_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRENDERSTATE_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    for (uint32_t s = 0; s < kMaxTextureStages; ++s) {
        uint32_t* t = tss[s];
        for (uint32_t i = 0; i < kTextureStageStateCount; ++i) t[i] = 0;
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = s;
        t[D3DTSS_ADDRESS] = t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = D3DTFG_POINT;
        t[D3DTSS_MINFILTER] = D3DTFN_POINT;
        t[D3DTSS_MIPFILTER] = D3DTFP_NONE;
        t[D3DTSS_MAXANISOTROPY] = 1;
    }
}

uint32_t FvfStride(uint32_t fvf) {
    FvfLayout layout;
    return DecodeFvf(fvf, layout) ? layout.stride : 0;
}

// ---------------------------------------------------------------------------------------------
// Direct3D

HResult Direct3D::EnumDevices(DeviceEnumCallback callback, void* context) {
    if (!callback) return D3DERR_INVALIDCALL;
    Device* probe = nullptr;
    DeviceDesc desc;
    // The description does not depend on a target; build it the way GetCaps does.
    probe = new (std::nothrow) Device();
    if (!probe) return DDERR_OUTOFMEMORY;
    probe->GetCaps(&desc);
    probe->Release();
    callback("Skarvel software rasteriser", "Skarvel HAL", &desc, context);
    return D3D_OK;
}

HResult Direct3D::EnumZBufferFormats(const Guid&, PixelFormatEnumCallback callback, void* context) {
    if (!callback) return D3DERR_INVALIDCALL;
    PixelFormat z = PixelFormatZ16();
    callback(&z, context);
    return D3D_OK;
}

HResult Direct3D::CreateDevice(const Guid& device, Surface* target, Device** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!(device == IID_Direct3DHALDevice || device == IID_Direct3DTnLHalDevice ||
          device == IID_Direct3DRGBDevice))
        return D3DERR_INVALIDCALL;
    if (!target || target->IsZBuffer() || target->Format().rgbBitCount != 16 ||
        target->Format().rgbAlphaBitMask != 0 ||
        !(target->Format().rBitMask == 0xF800 || target->Format().rBitMask == 0x7C00))
        return DDERR_INVALIDPIXELFORMAT;
    Device* d = new (std::nothrow) Device();
    if (!d) return DDERR_OUTOFMEMORY;
    d->SetRenderTarget(target, 0);
    Viewport vp;
    vp.width = target->Width();
    vp.height = target->Height();
    d->SetViewport(&vp);
    *out = d;
    return D3D_OK;
}

HResult Direct3D::CreateVertexBuffer(const VertexBufferDesc* desc, VertexBuffer** out, uint32_t) {
    if (!desc || !out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    const uint32_t stride = FvfStride(desc->fvf);
    if (stride == 0) return D3DERR_INVALIDVERTEXTYPE;
    if (desc->numVertices == 0 || desc->numVertices > (1u << 24)) return D3DERR_INVALIDCALL;
    VertexBuffer* vb = new (std::nothrow) VertexBuffer();
    if (!vb) return DDERR_OUTOFMEMORY;
    vb->desc_ = *desc;
    vb->stride_ = stride;
    vb->data_ = static_cast<uint8_t*>(std::calloc(desc->numVertices, stride));
    if (!vb->data_) {
        vb->Release();
        return DDERR_OUTOFMEMORY;
    }
    *out = vb;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// VertexBuffer

VertexBuffer::~VertexBuffer() { std::free(data_); }

HResult VertexBuffer::Lock(uint32_t, void** data, uint32_t* size) {
    if (!data) return D3DERR_INVALIDCALL;
    ++locks_;
    *data = data_;
    if (size) *size = stride_ * desc_.numVertices;
    return D3D_OK;
}

HResult VertexBuffer::Unlock() {
    if (locks_ == 0) return DDERR_NOTLOCKED;
    --locks_;
    return D3D_OK;
}

HResult VertexBuffer::GetVertexBufferDesc(VertexBufferDesc* desc) const {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Device

Device::Device() : impl_(new DeviceImpl()) {
    impl_->Defaults();
    impl_->material.diffuse = {1, 1, 1, 1};
    impl_->material.ambient = {1, 1, 1, 1};
}

Device::~Device() {
    impl_->Finish();
    for (Surface*& t : impl_->textures)
        if (t) t->Release();
    if (impl_->target) impl_->target->Release();
    delete impl_;
}

HResult Device::GetCaps(DeviceDesc* desc) const {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = DeviceDesc{};
    desc->devCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_EXECUTESYSTEMMEMORY |
                    D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY |
                    D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_HWRASTERIZATION;
    PrimCaps caps;
    caps.textureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA;
    caps.textureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_MINFPOINT |
                             D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                             D3DPTFILTERCAPS_MAGFLINEAR;
    desc->triCaps = caps;
    desc->lineCaps = caps;
    desc->deviceRenderBitDepth = 16;
    desc->deviceZBufferBitDepth = 16;
    desc->minTextureWidth = desc->minTextureHeight = 1;
    desc->maxTextureWidth = desc->maxTextureHeight = 4096;
    desc->maxTextureBlendStages = 1;
    desc->maxSimultaneousTextures = 1;
    desc->maxActiveLights = kMaxActiveLights;
    desc->deviceGUID = IID_Direct3DHALDevice;
    return D3D_OK;
}

HResult Device::EnumTextureFormats(PixelFormatEnumCallback callback, void* context) {
    if (!callback) return D3DERR_INVALIDCALL;
    const PixelFormat formats[] = {PixelFormatRGB565(),   PixelFormatRGB555(),   PixelFormatARGB1555(),
                                   PixelFormatARGB4444(), PixelFormatXRGB8888(), PixelFormatARGB8888()};
    for (const PixelFormat& f : formats)
        if (!callback(&f, context)) break;
    return D3D_OK;
}

HResult Device::SetRenderState(uint32_t state, uint32_t value) {
    if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
    impl_->rs[state] = value;
    return D3D_OK;
}

HResult Device::GetRenderState(uint32_t state, uint32_t* value) const {
    if (state >= kRenderStateCount || !value) return D3DERR_INVALIDCALL;
    *value = impl_->rs[state];
    return D3D_OK;
}

HResult Device::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
    if (stage >= kMaxTextureStages || state >= kTextureStageStateCount) return D3DERR_INVALIDCALL;
    impl_->tss[stage][state] = value;
    if (state == D3DTSS_ADDRESS)
        impl_->tss[stage][D3DTSS_ADDRESSU] = impl_->tss[stage][D3DTSS_ADDRESSV] = value;
    return D3D_OK;
}

HResult Device::GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) const {
    if (stage >= kMaxTextureStages || state >= kTextureStageStateCount || !value) return D3DERR_INVALIDCALL;
    *value = impl_->tss[stage][state];
    return D3D_OK;
}

HResult Device::SetTexture(uint32_t stage, Surface* texture) {
    if (stage >= kMaxTextureStages) return D3DERR_INVALIDCALL;
    if (texture && (texture->IsZBuffer() || texture->BytesPerPixel() < 2)) return D3DERR_INVALIDCALL;
    if (texture) texture->AddRef();
    if (impl_->textures[stage]) impl_->textures[stage]->Release();
    impl_->textures[stage] = texture;
    return D3D_OK;
}

HResult Device::GetTexture(uint32_t stage, Surface** texture) {
    if (stage >= kMaxTextureStages || !texture) return D3DERR_INVALIDCALL;
    *texture = impl_->textures[stage];
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HResult Device::SetTransform(uint32_t which, const Matrix* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (which) {
    case D3DTRANSFORMSTATE_WORLD: impl_->world = *matrix; return D3D_OK;
    case D3DTRANSFORMSTATE_VIEW: impl_->view = *matrix; return D3D_OK;
    case D3DTRANSFORMSTATE_PROJECTION: impl_->projection = *matrix; return D3D_OK;
    default: return D3DERR_INVALIDCALL;
    }
}

HResult Device::GetTransform(uint32_t which, Matrix* matrix) const {
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (which) {
    case D3DTRANSFORMSTATE_WORLD: *matrix = impl_->world; return D3D_OK;
    case D3DTRANSFORMSTATE_VIEW: *matrix = impl_->view; return D3D_OK;
    case D3DTRANSFORMSTATE_PROJECTION: *matrix = impl_->projection; return D3D_OK;
    default: return D3DERR_INVALIDCALL;
    }
}

HResult Device::MultiplyTransform(uint32_t which, const Matrix* matrix) {
    Matrix current;
    HResult r = GetTransform(which, &current);
    if (Failed(r)) return r;
    Matrix product = Multiply(*matrix, current);
    return SetTransform(which, &product);
}

HResult Device::SetViewport(const Viewport* viewport) {
    if (!viewport || !impl_->target) return D3DERR_INVALIDCALL;
    const uint64_t right = static_cast<uint64_t>(viewport->x) + viewport->width;
    const uint64_t bottom = static_cast<uint64_t>(viewport->y) + viewport->height;
    if (viewport->width == 0 || viewport->height == 0 || right > impl_->target->Width() ||
        bottom > impl_->target->Height())
        return D3DERR_INVALIDCALL;
    impl_->viewport = *viewport;
    // Keep every screen coordinate of a triangle within a few thousand pixels of the viewport,
    // where the rasteriser's fixed point is exact; triangles reaching further are clipped.
    impl_->guardX = 4096.0f / (viewport->width * 0.5f);
    impl_->guardY = 4096.0f / (viewport->height * 0.5f);
    return D3D_OK;
}

HResult Device::GetViewport(Viewport* viewport) const {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = impl_->viewport;
    return D3D_OK;
}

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

HResult Device::SetMaterial(const Material* material) {
    if (!material) return D3DERR_INVALIDCALL;
    impl_->material = *material;
    return D3D_OK;
}

HResult Device::GetMaterial(Material* material) const {
    if (!material) return D3DERR_INVALIDCALL;
    *material = impl_->material;
    return D3D_OK;
}

HResult Device::SetLight(uint32_t index, const Light* light) {
    if (!light || index >= kMaxLights) return D3DERR_INVALIDCALL;
    if (light->type < D3DLIGHT_POINT || light->type > D3DLIGHT_DIRECTIONAL) return D3DERR_LIGHT_SET_FAILED;
    impl_->lights[index].light = *light;
    impl_->lights[index].set = true;
    return D3D_OK;
}

HResult Device::GetLight(uint32_t index, Light* light) const {
    if (!light || index >= kMaxLights || !impl_->lights[index].set) return D3DERR_INVALIDCALL;
    *light = impl_->lights[index].light;
    return D3D_OK;
}

HResult Device::LightEnable(uint32_t index, bool enable) {
    if (index >= kMaxLights) return D3DERR_INVALIDCALL;
    LightSlot& slot = impl_->lights[index];
    if (!slot.set) {
        // Enabling a light never set gives the default: a white directional light along +z.
        slot.light = Light{};
        slot.light.type = D3DLIGHT_DIRECTIONAL;
        slot.light.diffuse = {1, 1, 1, 0};
        slot.light.direction = {0, 0, 1};
        slot.set = true;
    }
    if (enable && !slot.enabled) {
        uint32_t on = 0;
        for (const LightSlot& s : impl_->lights) on += s.enabled ? 1 : 0;
        if (on >= kMaxActiveLights) return D3DERR_LIGHT_SET_FAILED;
    }
    slot.enabled = enable;
    return D3D_OK;
}

HResult Device::GetLightEnable(uint32_t index, bool* enable) const {
    if (!enable || index >= kMaxLights) return D3DERR_INVALIDCALL;
    *enable = impl_->lights[index].enabled;
    return D3D_OK;
}

HResult Device::BeginScene() {
    if (impl_->inScene) return D3DERR_SCENE_IN_SCENE;
    impl_->inScene = true;
    return D3D_OK;
}

HResult Device::EndScene() {
    if (!impl_->inScene) return D3DERR_SCENE_NOT_IN_SCENE;
    impl_->Finish();
    impl_->inScene = false;
    return D3D_OK;
}

HResult Device::DrawPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                              uint32_t) {
    if (!vertices && vertexCount) return D3DERR_INVALIDCALL;
    return impl_->Draw(type, static_cast<const uint8_t*>(vertices), fvf, vertexCount, nullptr, vertexCount);
}

HResult Device::DrawIndexedPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                     const uint16_t* indices, uint32_t indexCount, uint32_t) {
    if ((!vertices && vertexCount) || (!indices && indexCount)) return D3DERR_INVALIDCALL;
    return impl_->Draw(type, static_cast<const uint8_t*>(vertices), fvf, vertexCount, indices, indexCount);
}

HResult Device::DrawPrimitiveVB(uint32_t type, VertexBuffer* vb, uint32_t startVertex, uint32_t vertexCount,
                                uint32_t) {
    if (!vb || static_cast<uint64_t>(startVertex) + vertexCount > vb->Count()) return D3DERR_INVALIDCALL;
    return impl_->Draw(type, vb->Data() + static_cast<size_t>(startVertex) * vb->Stride(), vb->Fvf(),
                       vertexCount, nullptr, vertexCount);
}

HResult Device::DrawIndexedPrimitiveVB(uint32_t type, VertexBuffer* vb, uint32_t startVertex,
                                       uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                       uint32_t) {
    if (!vb || static_cast<uint64_t>(startVertex) + vertexCount > vb->Count()) return D3DERR_INVALIDCALL;
    if (!indices && indexCount) return D3DERR_INVALIDCALL;
    return impl_->Draw(type, vb->Data() + static_cast<size_t>(startVertex) * vb->Stride(), vb->Fvf(),
                       vertexCount, indices, indexCount);
}

HResult Device::ValidateDevice(uint32_t* passes) const {
    if (!passes) return D3DERR_INVALIDCALL;
    *passes = 1;
    for (uint32_t s = 1; s < kMaxTextureStages; ++s)
        if (impl_->tss[s][D3DTSS_COLOROP] != D3DTOP_DISABLE)
            return D3DERR_UNSUPPORTEDCOLOROPERATION;  // one stage is all we blend
    return D3D_OK;
}

HResult Device::PreLoad(Surface* texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    sw::PrepareTexture(texture);
    return D3D_OK;
}

HResult Device::GetRenderTarget(Surface** target) {
    if (!target) return D3DERR_INVALIDCALL;
    *target = impl_->target;
    if (*target) (*target)->AddRef();
    return D3D_OK;
}

HResult Device::SetRenderTarget(Surface* target, uint32_t) {
    if (!target || target->IsZBuffer() || target->Format().rgbBitCount != 16) return D3DERR_INVALIDCALL;
    impl_->Finish();
    target->AddRef();
    if (impl_->target) impl_->target->Release();
    impl_->target = target;
    Viewport vp;
    vp.width = target->Width();
    vp.height = target->Height();
    return SetViewport(&vp);
}

uint64_t Device::TrianglesDrawn() const { return impl_->triangles; }

// ---------------------------------------------------------------------------------------------
// Drawing

bool DeviceImpl::BuildRasterState(sw::RasterState& st) {
    Surface* t = target;
    if (!t) return false;
    st.colour = t->Bits();
    st.colourPitch = t->Pitch();
    st.target555 = t->Format().rBitMask == 0x7C00;
    st.clipLeft = static_cast<int32_t>(viewport.x);
    st.clipTop = static_cast<int32_t>(viewport.y);
    st.clipRight = static_cast<int32_t>(viewport.x + viewport.width);
    st.clipBottom = static_cast<int32_t>(viewport.y + viewport.height);

    Surface* zs = t->AttachedZ();
    const bool zOn = rs[D3DRENDERSTATE_ZENABLE] != D3DZB_FALSE && zs;
    st.depth = zOn ? zs->Depth() : nullptr;
    st.depthPitch = zOn ? zs->DepthPitch() : 0;
    st.zWrite = zOn && rs[D3DRENDERSTATE_ZWRITEENABLE] != 0;
    st.zFunc = rs[D3DRENDERSTATE_ZFUNC];
    if (!zOn)
        st.zMode = sw::kZOff;
    else if (st.zFunc == D3DCMP_LESSEQUAL)
        st.zMode = sw::kZLessEqual;
    else if (st.zFunc == D3DCMP_ALWAYS && !st.zWrite)
        st.zMode = sw::kZOff;
    else
        st.zMode = sw::kZGeneric;
    if (st.zMode == sw::kZOff) st.zWrite = false;

    st.alphaTest = rs[D3DRENDERSTATE_ALPHATESTENABLE] != 0 && rs[D3DRENDERSTATE_ALPHAFUNC] != D3DCMP_ALWAYS;
    st.alphaFunc = rs[D3DRENDERSTATE_ALPHAFUNC];
    st.alphaRef = rs[D3DRENDERSTATE_ALPHAREF] & 0xFF;

    st.srcBlend = rs[D3DRENDERSTATE_SRCBLEND];
    st.dstBlend = rs[D3DRENDERSTATE_DESTBLEND];
    if (!rs[D3DRENDERSTATE_ALPHABLENDENABLE] || (st.srcBlend == D3DBLEND_ONE && st.dstBlend == D3DBLEND_ZERO))
        st.blend = sw::kBlendNone;
    else if (st.srcBlend == D3DBLEND_SRCALPHA && st.dstBlend == D3DBLEND_INVSRCALPHA)
        st.blend = sw::kBlendAlpha;
    else if (st.srcBlend == D3DBLEND_ONE && st.dstBlend == D3DBLEND_ONE)
        st.blend = sw::kBlendAdd;
    else if (st.srcBlend == D3DBLEND_ZERO && st.dstBlend == D3DBLEND_SRCCOLOR)
        st.blend = sw::kBlendMul;
    else
        st.blend = sw::kBlendGeneric;

    st.flat = rs[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT;
    st.cull = rs[D3DRENDERSTATE_CULLMODE];
    st.perspective = rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] != 0;
    st.textureFactor = rs[D3DRENDERSTATE_TEXTUREFACTOR];

    const uint32_t* s0 = tss[0];
    st.colorOp = s0[D3DTSS_COLOROP];
    st.colorArg1 = s0[D3DTSS_COLORARG1];
    st.colorArg2 = s0[D3DTSS_COLORARG2];
    st.alphaOp = s0[D3DTSS_ALPHAOP];
    st.alphaArg1 = s0[D3DTSS_ALPHAARG1];
    st.alphaArg2 = s0[D3DTSS_ALPHAARG2];
    st.texture = textures[0] ? sw::PrepareTexture(textures[0]) : nullptr;
    st.bilinear = s0[D3DTSS_MAGFILTER] != D3DTFG_POINT || s0[D3DTSS_MINFILTER] != D3DTFN_POINT;
    st.clampU = s0[D3DTSS_ADDRESSU] == D3DTADDRESS_CLAMP;
    st.clampV = s0[D3DTSS_ADDRESSV] == D3DTADDRESS_CLAMP;

    auto isTex = [](uint32_t a) { return a == D3DTA_TEXTURE; };
    auto isDiff = [](uint32_t a) { return a == D3DTA_CURRENT || a == D3DTA_DIFFUSE; };
    const bool colourModulate =
        st.colorOp == D3DTOP_MODULATE &&
        ((isTex(st.colorArg1) && isDiff(st.colorArg2)) || (isDiff(st.colorArg1) && isTex(st.colorArg2)));
    const bool alphaSelectTex = (st.alphaOp == D3DTOP_SELECTARG1 && isTex(st.alphaArg1)) ||
                                (st.alphaOp == D3DTOP_SELECTARG2 && isTex(st.alphaArg2));
    const bool alphaModulate =
        st.alphaOp == D3DTOP_MODULATE &&
        ((isTex(st.alphaArg1) && isDiff(st.alphaArg2)) || (isDiff(st.alphaArg1) && isTex(st.alphaArg2)));
    const bool alphaSelectDiffuse = (st.alphaOp == D3DTOP_SELECTARG1 && isDiff(st.alphaArg1)) ||
                                    (st.alphaOp == D3DTOP_SELECTARG2 && isDiff(st.alphaArg2)) ||
                                    st.alphaOp == D3DTOP_DISABLE;
    st.fastCombine = colourModulate && (alphaSelectTex || alphaModulate || alphaSelectDiffuse);
    st.fastAlpha =
        alphaModulate ? sw::kAlphaModulate : (alphaSelectDiffuse ? sw::kAlphaDiffuse : sw::kAlphaTexture);
    return true;
}

void DeviceImpl::Project(sw::ClipVertex& v) const {
    const float rhw = 1.0f / v.w;
    const float hw = viewport.width * 0.5f, hh = viewport.height * 0.5f;
    v.sx = viewport.x + (v.x * rhw + 1.0f) * hw;
    v.sy = viewport.y + (1.0f - v.y * rhw) * hh;
    v.sz = viewport.minZ + v.z * rhw * (viewport.maxZ - viewport.minZ);
    v.rhw = rhw;
}

void DeviceImpl::TransformVertices(const uint8_t* data, const FvfLayout& layout, uint32_t count,
                                   sw::ClipVertex* out) {
    const uint32_t stride = layout.stride;
    uint32_t texSet = tss[0][D3DTSS_TEXCOORDINDEX] & 7;
    const int32_t texOff = texSet < layout.texCount ? layout.tex[texSet] : -1;
    const float gx = guardX, gy = guardY;

    if (layout.pretransformed) {
        // Screen-space vertices: no lighting, no near or far clipping. Rebuild a clip-space
        // position so that they share the clipper (guard band) and the projection.
        const float hw = viewport.width * 0.5f, hh = viewport.height * 0.5f;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* p = data + static_cast<size_t>(i) * stride;
            sw::ClipVertex& v = out[i];
            const float sx = Load(p, 0), sy = Load(p, 4), sz = Load(p, 8);
            float rhw = Load(p, 12);
            if (!(rhw > 0.0f) || !std::isfinite(rhw)) rhw = 1.0f;
            const float w = 1.0f / rhw;
            v.w = w;
            v.x = ((sx - viewport.x) / hw - 1.0f) * w;
            v.y = (1.0f - (sy - viewport.y) / hh) * w;
            v.z = sz * w;
            v.sx = sx;
            v.sy = sy;
            v.sz = sz;
            v.rhw = rhw;
            const uint32_t c = layout.diffuse >= 0 ? LoadU(p, layout.diffuse) : 0xFFFFFFFF;
            v.a = static_cast<float>(c >> 24);
            v.r = static_cast<float>((c >> 16) & 0xFF);
            v.g = static_cast<float>((c >> 8) & 0xFF);
            v.b = static_cast<float>(c & 0xFF);
            v.u = texOff >= 0 ? Load(p, texOff) : 0.0f;
            v.v = texOff >= 0 ? Load(p, texOff + 4) : 0.0f;
            uint32_t oc = 0;
            if (!(v.x >= -gx * w)) oc |= 4;
            if (!(v.x <= gx * w)) oc |= 8;
            if (!(v.y >= -gy * w)) oc |= 16;
            if (!(v.y <= gy * w)) oc |= 32;
            v.outcode = oc | (v.x < -w ? 0x40 : 0) | (v.x > w ? 0x80 : 0) | (v.y < -w ? 0x100 : 0) |
                        (v.y > w ? 0x200 : 0);
        }
        return;
    }

    const Matrix wv = Multiply(world, view);
    const Matrix m = Multiply(wv, projection);
    const float(*M)[4] = m.m;

    // Lighting set-up.
    const bool lighting = rs[D3DRENDERSTATE_LIGHTING] != 0;
    ActiveLight lights[kMaxActiveLights];
    uint32_t lightCount = 0;
    ColorValue ambientBase{};  // emissive + ambient state x ambient source (when material)
    bool diffuseFromVertex = false, ambientFromVertex = false, emissiveFromVertex = false;
    const Material& mat = material;
    if (lighting) {
        const bool colourVertex = rs[D3DRENDERSTATE_COLORVERTEX] != 0 && layout.diffuse >= 0;
        diffuseFromVertex = colourVertex && rs[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
        ambientFromVertex = colourVertex && rs[D3DRENDERSTATE_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
        emissiveFromVertex = colourVertex && rs[D3DRENDERSTATE_EMISSIVEMATERIALSOURCE] == D3DMCS_COLOR1;
        const uint32_t amb = rs[D3DRENDERSTATE_AMBIENT];
        const ColorValue ambientState{((amb >> 16) & 0xFF) / 255.0f, ((amb >> 8) & 0xFF) / 255.0f,
                                      (amb & 0xFF) / 255.0f, 0};
        for (uint32_t i = 0; i < kMaxLights && lightCount < kMaxActiveLights; ++i) {
            const LightSlot& slot = this->lights[i];
            if (!slot.enabled) continue;
            const Light& l = slot.light;
            ActiveLight& a = lights[lightCount++];
            a.type = l.type;
            a.px = l.position.x;
            a.py = l.position.y;
            a.pz = l.position.z;
            float dx = l.direction.x, dy = l.direction.y, dz = l.direction.z;
            float len = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (len > 0) {
                dx /= len;
                dy /= len;
                dz /= len;
            }
            if (l.type == D3DLIGHT_DIRECTIONAL) {
                a.dx = -dx;
                a.dy = -dy;
                a.dz = -dz;
            } else {
                a.dx = dx;
                a.dy = dy;
                a.dz = dz;
            }
            a.range2 = l.range > 0 ? l.range * l.range : 0.0f;
            a.a0 = l.attenuation0;
            a.a1 = l.attenuation1;
            a.a2 = l.attenuation2;
            if (a.a0 == 0 && a.a1 == 0 && a.a2 == 0) a.a0 = 1;
            a.cosHalfTheta = std::cos(l.theta * 0.5f);
            a.cosHalfPhi = std::cos(l.phi * 0.5f);
            a.falloff = l.falloff;
            a.diffuse = l.diffuse;
            a.ambient = l.ambient;
        }
        ambientBase = emissiveFromVertex ? ColorValue{} : mat.emissive;
        ColorValue ambientSum = ambientState;
        for (uint32_t i = 0; i < lightCount; ++i) {
            ambientSum.r += lights[i].ambient.r;
            ambientSum.g += lights[i].ambient.g;
            ambientSum.b += lights[i].ambient.b;
        }
        if (!ambientFromVertex) {
            ambientBase.r += ambientSum.r * mat.ambient.r;
            ambientBase.g += ambientSum.g * mat.ambient.g;
            ambientBase.b += ambientSum.b * mat.ambient.b;
        }
        lightAmbientSum = ambientSum;  // for an ambient taken from the vertex colour
    }
    const bool normalize = rs[D3DRENDERSTATE_NORMALIZENORMALS] != 0;

    uint32_t first = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    bool directional = true;
    for (uint32_t i = 0; i < lightCount; ++i) directional &= lights[i].type == D3DLIGHT_DIRECTIONAL;
    if (directional && sw::WideVertices()) {
        const WideTransform t{M,
                              world.m,
                              stride,
                              texOff,
                              layout.diffuse,
                              layout.normal,
                              gx,
                              gy,
                              static_cast<float>(viewport.x),
                              static_cast<float>(viewport.y),
                              viewport.width * 0.5f,
                              viewport.height * 0.5f,
                              viewport.minZ,
                              viewport.maxZ - viewport.minZ,
                              lighting,
                              diffuseFromVertex,
                              ambientFromVertex,
                              emissiveFromVertex,
                              normalize,
                              lights,
                              lightCount,
                              ambientBase,
                              lightAmbientSum,
                              mat.diffuse};
        first = TransformEight(data, count, t, out);
    }
#endif
    for (uint32_t i = first; i < count; ++i) {
        const uint8_t* p = data + static_cast<size_t>(i) * stride;
        sw::ClipVertex& v = out[i];
        const float px = Load(p, 0), py = Load(p, 4), pz = Load(p, 8);
        v.x = px * M[0][0] + py * M[1][0] + pz * M[2][0] + M[3][0];
        v.y = px * M[0][1] + py * M[1][1] + pz * M[2][1] + M[3][1];
        v.z = px * M[0][2] + py * M[1][2] + pz * M[2][2] + M[3][2];
        v.w = px * M[0][3] + py * M[1][3] + pz * M[2][3] + M[3][3];
        v.u = texOff >= 0 ? Load(p, texOff) : 0.0f;
        v.v = texOff >= 0 ? Load(p, texOff + 4) : 0.0f;

        const uint32_t c = layout.diffuse >= 0 ? LoadU(p, layout.diffuse) : 0xFFFFFFFF;
        if (!lighting) {
            v.a = static_cast<float>(c >> 24);
            v.r = static_cast<float>((c >> 16) & 0xFF);
            v.g = static_cast<float>((c >> 8) & 0xFF);
            v.b = static_cast<float>(c & 0xFF);
        } else {
            const ColorValue vc{((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                                (c >> 24) / 255.0f};
            const ColorValue& dsrc = diffuseFromVertex ? vc : mat.diffuse;
            float r = ambientBase.r, g = ambientBase.g, b = ambientBase.b;
            if (ambientFromVertex) {
                r += lightAmbientSum.r * vc.r;
                g += lightAmbientSum.g * vc.g;
                b += lightAmbientSum.b * vc.b;
            }
            if (emissiveFromVertex) {
                r += vc.r;
                g += vc.g;
                b += vc.b;
            }
            if (lightCount && layout.normal >= 0) {
                const float nx0 = Load(p, layout.normal), ny0 = Load(p, layout.normal + 4),
                            nz0 = Load(p, layout.normal + 8);
                const float(*W)[4] = world.m;
                float nx = nx0 * W[0][0] + ny0 * W[1][0] + nz0 * W[2][0];
                float ny = nx0 * W[0][1] + ny0 * W[1][1] + nz0 * W[2][1];
                float nz = nx0 * W[0][2] + ny0 * W[1][2] + nz0 * W[2][2];
                if (normalize) {
                    const float len2 = nx * nx + ny * ny + nz * nz;
                    if (len2 > 0) {
                        const float inv = 1.0f / std::sqrt(len2);
                        nx *= inv;
                        ny *= inv;
                        nz *= inv;
                    }
                }
                float wx = 0, wy = 0, wz = 0;
                bool haveWorld = false;
                float dr = 0, dg = 0, db = 0;
                for (uint32_t li = 0; li < lightCount; ++li) {
                    const ActiveLight& L = lights[li];
                    float lx, ly, lz, atten = 1.0f;
                    if (L.type == D3DLIGHT_DIRECTIONAL) {
                        lx = L.dx;
                        ly = L.dy;
                        lz = L.dz;
                    } else {
                        if (!haveWorld) {
                            wx = px * W[0][0] + py * W[1][0] + pz * W[2][0] + W[3][0];
                            wy = px * W[0][1] + py * W[1][1] + pz * W[2][1] + W[3][1];
                            wz = px * W[0][2] + py * W[1][2] + pz * W[2][2] + W[3][2];
                            haveWorld = true;
                        }
                        lx = L.px - wx;
                        ly = L.py - wy;
                        lz = L.pz - wz;
                        const float d2 = lx * lx + ly * ly + lz * lz;
                        if (L.range2 > 0 && d2 > L.range2) continue;
                        const float d = std::sqrt(d2);
                        if (d > 0) {
                            lx /= d;
                            ly /= d;
                            lz /= d;
                        }
                        const float den = L.a0 + L.a1 * d + L.a2 * d2;
                        atten = den > 0 ? 1.0f / den : 1.0f;
                        if (L.type == D3DLIGHT_SPOT) {
                            const float rho = -(lx * L.dx + ly * L.dy + lz * L.dz);
                            if (rho <= L.cosHalfPhi) continue;
                            if (rho < L.cosHalfTheta) {
                                float t = (rho - L.cosHalfPhi) / (L.cosHalfTheta - L.cosHalfPhi);
                                if (L.falloff != 1.0f) t = std::pow(t, L.falloff);
                                atten *= t;
                            }
                        }
                    }
                    const float ndl = nx * lx + ny * ly + nz * lz;
                    if (ndl <= 0) continue;
                    const float k = ndl * atten;
                    dr += L.diffuse.r * k;
                    dg += L.diffuse.g * k;
                    db += L.diffuse.b * k;
                }
                r += dr * dsrc.r;
                g += dg * dsrc.g;
                b += db * dsrc.b;
            }
            v.r = std::clamp(r, 0.0f, 1.0f) * 255.0f;
            v.g = std::clamp(g, 0.0f, 1.0f) * 255.0f;
            v.b = std::clamp(b, 0.0f, 1.0f) * 255.0f;
            v.a = std::clamp(dsrc.a, 0.0f, 1.0f) * 255.0f;
        }

        const float w = v.w;
        uint32_t oc = 0;
        if (!(v.z >= 0.0f)) oc |= 1;
        if (!(v.z <= w)) oc |= 2;
        const float ax = gx * w, ay = gy * w;
        if (!(v.x >= -ax)) oc |= 4;
        if (!(v.x <= ax)) oc |= 8;
        if (!(v.y >= -ay)) oc |= 16;
        if (!(v.y <= ay)) oc |= 32;
        if (v.x < -w) oc |= 0x40;
        if (v.x > w) oc |= 0x80;
        if (v.y < -w) oc |= 0x100;
        if (v.y > w) oc |= 0x200;
        v.outcode = oc;
        if ((oc & 0x3F) == 0) Project(v);
    }
}

namespace {

// Clip-plane distance: >= 0 inside.
inline float PlaneDistance(const sw::ClipVertex& v, int plane, float gx, float gy) {
    switch (plane) {
    case 0: return v.z;
    case 1: return v.w - v.z;
    case 2: return v.x + gx * v.w;
    case 3: return gx * v.w - v.x;
    case 4: return v.y + gy * v.w;
    default: return gy * v.w - v.y;
    }
}

inline sw::ClipVertex Lerp(const sw::ClipVertex& a, const sw::ClipVertex& b, float t) {
    sw::ClipVertex r;
    r.x = a.x + (b.x - a.x) * t;
    r.y = a.y + (b.y - a.y) * t;
    r.z = a.z + (b.z - a.z) * t;
    r.w = a.w + (b.w - a.w) * t;
    r.r = a.r + (b.r - a.r) * t;
    r.g = a.g + (b.g - a.g) * t;
    r.b = a.b + (b.b - a.b) * t;
    r.a = a.a + (b.a - a.a) * t;
    r.u = a.u + (b.u - a.u) * t;
    r.v = a.v + (b.v - a.v) * t;
    r.outcode = 0;
    return r;
}

}  // namespace

void DeviceImpl::DrawTriangle(const sw::RasterState& st, const sw::ClipVertex* a, const sw::ClipVertex* b,
                              const sw::ClipVertex* c) {
    const uint32_t oa = a->outcode, ob = b->outcode, oc = c->outcode;
    if (oa & ob & oc) return;  // wholly outside one plane (or the viewport)
    sw::ClipVertex flatCopies[3];
    if (st.flat) {
        flatCopies[0] = *a;
        flatCopies[1] = *b;
        flatCopies[2] = *c;
        for (sw::ClipVertex& v : flatCopies) {
            v.r = a->r;
            v.g = a->g;
            v.b = a->b;
            v.a = a->a;
        }
        a = &flatCopies[0];
        b = &flatCopies[1];
        c = &flatCopies[2];
    }
    const uint32_t clip = (oa | ob | oc) & 0x3F;
    if (!clip) {
        bool drawn = false;
        Raster(st, *a, *b, *c, true, drawn);
        if (drawn) ++triangles;
        return;
    }
    // Sutherland-Hodgman in clip space, only against the planes some corner is outside of.
    sw::ClipVertex bufA[12], bufB[12];
    sw::ClipVertex* in = bufA;
    sw::ClipVertex* out = bufB;
    int n = 3;
    in[0] = *a;
    in[1] = *b;
    in[2] = *c;
    for (int plane = 0; plane < 6; ++plane) {
        if (!(clip & (1u << plane))) continue;
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const sw::ClipVertex& p = in[i];
            const sw::ClipVertex& q = in[(i + 1) % n];
            const float dp = PlaneDistance(p, plane, guardX, guardY);
            const float dq = PlaneDistance(q, plane, guardX, guardY);
            if (dp >= 0) out[m++] = p;
            if ((dp >= 0) != (dq >= 0)) {
                // Always interpolate from the inside point, so both triangles sharing an edge
                // compute the same new vertex.
                if (dp >= 0)
                    out[m++] = Lerp(p, q, dp / (dp - dq));
                else
                    out[m++] = Lerp(q, p, dq / (dq - dp));
            }
        }
        std::swap(in, out);
        n = m;
        if (n < 3) return;
    }
    for (int i = 0; i < n; ++i) {
        if (!(in[i].w > 0.0f)) return;
        Project(in[i]);
    }
    bool any = false;
    for (int i = 1; i + 1 < n; ++i) Raster(st, in[0], in[i], in[i + 1], i == 1, any);
    if (any) ++triangles;
}

HResult DeviceImpl::Draw(uint32_t type, const uint8_t* data, uint32_t fvf, uint32_t vertexCount,
                         const uint16_t* indices, uint32_t indexCount) {
    FvfLayout layout;
    if (!DecodeFvf(fvf, layout)) return D3DERR_INVALIDVERTEXTYPE;
    if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN)
        return D3DERR_INVALIDPRIMITIVETYPE;
    if (indices) {
        for (uint32_t i = 0; i < indexCount; ++i)
            if (indices[i] >= vertexCount) return D3DERR_INVALIDCALL;
    } else if (indexCount > vertexCount) {
        return D3DERR_INVALIDCALL;
    }
    if (vertexCount == 0 || indexCount < 3) return D3D_OK;
    sw::RasterState st;
    if (!BuildRasterState(st)) return D3DERR_INVALIDCALL;
    if (rs[D3DRENDERSTATE_FILLMODE] != D3DFILL_SOLID && rs[D3DRENDERSTATE_FILLMODE] != 0)
        return D3D_OK;  // points and wireframe are not drawn by this device

    // Clipping cuts a triangle into at most seven: the batch never outgrows its 16-bit numbers.
    const size_t most = static_cast<size_t>(indexCount) * 7;
    const bool batchable = inScene && most <= kMaxBatch && sw::NearFirstPass(st, drawState);
    if (!batchable || batch.size() + most > kMaxBatch) Finish();
    batching = batchable;
    drawStateEntered = false;

    if (vertices.size() < vertexCount) vertices.resize(vertexCount);
    TransformVertices(data, layout, vertexCount, vertices.data());
    const sw::ClipVertex* v = vertices.data();
    auto at = [&](uint32_t i) { return indices ? &v[indices[i]] : &v[i]; };

    if (type == D3DPT_TRIANGLELIST) {
        for (uint32_t i = 0; i + 2 < indexCount; i += 3) DrawTriangle(st, at(i), at(i + 1), at(i + 2));
    } else if (type == D3DPT_TRIANGLESTRIP) {
        // Every other triangle turns its last two corners round to keep the strip's winding; its
        // own first vertex still leads it (flat shading takes that vertex's colour).
        for (uint32_t i = 0; i + 2 < indexCount; ++i) {
            if (i & 1)
                DrawTriangle(st, at(i), at(i + 2), at(i + 1));
            else
                DrawTriangle(st, at(i), at(i + 1), at(i + 2));
        }
    } else {
        for (uint32_t i = 1; i + 1 < indexCount; ++i) DrawTriangle(st, at(0), at(i), at(i + 1));
    }
    batching = false;
    target->MarkChanged();
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// ProcessVertices

HResult VertexBuffer::ProcessVertices(uint32_t op, uint32_t destIndex, uint32_t count, VertexBuffer* src,
                                      uint32_t srcIndex, Device* device, uint32_t) {
    if (!src || !device || !(op & D3DVOP_TRANSFORM)) return D3DERR_INVALIDCALL;
    if ((desc_.fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW) return D3DERR_INVALIDVERTEXTYPE;
    if (static_cast<uint64_t>(destIndex) + count > desc_.numVertices ||
        static_cast<uint64_t>(srcIndex) + count > src->desc_.numVertices)
        return D3DERR_INVALIDCALL;
    FvfLayout srcLayout, dstLayout;
    if (!DecodeFvf(src->desc_.fvf, srcLayout) || srcLayout.pretransformed || !DecodeFvf(desc_.fvf, dstLayout))
        return D3DERR_INVALIDVERTEXTYPE;
    DeviceImpl* impl = device->impl_;
    const uint32_t savedLighting = impl->rs[D3DRENDERSTATE_LIGHTING];
    if (!(op & D3DVOP_LIGHT)) impl->rs[D3DRENDERSTATE_LIGHTING] = 0;
    std::vector<sw::ClipVertex> tmp(count);
    impl->TransformVertices(src->data_ + static_cast<size_t>(srcIndex) * src->stride_, srcLayout, count,
                            tmp.data());
    impl->rs[D3DRENDERSTATE_LIGHTING] = savedLighting;
    for (uint32_t i = 0; i < count; ++i) {
        sw::ClipVertex& v = tmp[i];
        const uint8_t* sp = src->data_ + static_cast<size_t>(srcIndex + i) * src->stride_;
        uint8_t* p = data_ + static_cast<size_t>(destIndex + i) * stride_;
        float out[4] = {0, 0, 0, 0};
        if (v.w > 0.0f) {
            impl->Project(v);
            out[0] = v.sx;
            out[1] = v.sy;
            out[2] = v.sz;
            out[3] = v.rhw;
        }
        std::memcpy(p, out, 16);
        if (dstLayout.diffuse >= 0) {
            const uint32_t c = (static_cast<uint32_t>(v.a + 0.5f) << 24) |
                               (static_cast<uint32_t>(v.r + 0.5f) << 16) |
                               (static_cast<uint32_t>(v.g + 0.5f) << 8) | static_cast<uint32_t>(v.b + 0.5f);
            std::memcpy(p + dstLayout.diffuse, &c, 4);
        }
        if (dstLayout.specular >= 0) {
            uint32_t s = srcLayout.specular >= 0 ? LoadU(sp, srcLayout.specular) : 0;
            std::memcpy(p + dstLayout.specular, &s, 4);
        }
        for (uint32_t t = 0; t < dstLayout.texCount; ++t) {
            float uv[2] = {0, 0};
            if (t < srcLayout.texCount) std::memcpy(uv, sp + srcLayout.tex[t], 8);
            std::memcpy(p + dstLayout.tex[t], uv, 8);
        }
    }
    return D3D_OK;
}

}  // namespace pf
