// The software device's vertices transformed, lit and projected eight at a time with AVX2, for
// draws whose lights are all directional (d3d_transform.cpp chooses it).
#include "platform/d3d.h"

#include "platform/d3d_device.h"

#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace pf {
namespace sw {

namespace {

// The steps below are inlined into TransformEight, which alone is built for AVX2's registers.
#define SW_WIDE_STEP __attribute__((always_inline, target("avx2"))) inline

// Eight vertices' float at byte offset off of each, the vertices `at` bytes from p.
SW_WIDE_STEP __m256 Gather(const uint8_t* p, __m256i at, int32_t off) {
    return _mm256_i32gather_ps(reinterpret_cast<const float*>(p + off), at, 1);
}

// std::clamp(v, 0, 1), NaN passing through as it does there.
SW_WIDE_STEP __m256 Clamp01(__m256 v) {
    return _mm256_max_ps(_mm256_setzero_ps(), _mm256_min_ps(_mm256_set1_ps(1.0f), v));
}

// A column of the matrix applied to the points (x, y, z, 1).
SW_WIDE_STEP __m256 Row(const float (*M)[4], int col, __m256 px, __m256 py, __m256 pz) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(px, _mm256_set1_ps(M[0][col])),
                                                     _mm256_mul_ps(py, _mm256_set1_ps(M[1][col]))),
                                       _mm256_mul_ps(pz, _mm256_set1_ps(M[2][col]))),
                         _mm256_set1_ps(M[3][col]));
}

// The same without the translation, for normals.
SW_WIDE_STEP __m256 Turn(const float (*W)[4], int col, __m256 nx, __m256 ny, __m256 nz) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, _mm256_set1_ps(W[0][col])),
                                       _mm256_mul_ps(ny, _mm256_set1_ps(W[1][col]))),
                         _mm256_mul_ps(nz, _mm256_set1_ps(W[2][col])));
}

struct Colours {
    __m256 r, g, b, a;
};

// The diffuse colours 0xAARRGGBB as floats, 0..255.
SW_WIDE_STEP Colours Unpack(__m256i c) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    return {_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(c, 16), byte)),
            _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(c, 8), byte)),
            _mm256_cvtepi32_ps(_mm256_and_si256(c, byte)), _mm256_cvtepi32_ps(_mm256_srli_epi32(c, 24))};
}

// The directional lights' diffuse sum at the vertices whose normals are at t.normal, before the
// diffuse source's colour.
SW_WIDE_STEP Colours DiffuseFromLights(const WideTransform& t, const uint8_t* p, __m256i at) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 nx0 = Gather(p, at, t.normal), ny0 = Gather(p, at, t.normal + 4),
                 nz0 = Gather(p, at, t.normal + 8);
    __m256 nx = Turn(t.world, 0, nx0, ny0, nz0), ny = Turn(t.world, 1, nx0, ny0, nz0),
           nz = Turn(t.world, 2, nx0, ny0, nz0);
    if (t.normalize) {
        const __m256 len2 =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, nx), _mm256_mul_ps(ny, ny)), _mm256_mul_ps(nz, nz));
        const __m256 some = _mm256_cmp_ps(len2, zero, _CMP_GT_OQ);
        const __m256 inv = _mm256_div_ps(one, _mm256_sqrt_ps(len2));
        nx = _mm256_blendv_ps(nx, _mm256_mul_ps(nx, inv), some);
        ny = _mm256_blendv_ps(ny, _mm256_mul_ps(ny, inv), some);
        nz = _mm256_blendv_ps(nz, _mm256_mul_ps(nz, inv), some);
    }
    __m256 dr = zero, dg = zero, db = zero;
    for (uint32_t li = 0; li < t.lightCount; ++li) {
        const ActiveLight& L = t.lights[li];
        const __m256 ndl = _mm256_add_ps(
            _mm256_add_ps(_mm256_mul_ps(nx, _mm256_set1_ps(L.dx)), _mm256_mul_ps(ny, _mm256_set1_ps(L.dy))),
            _mm256_mul_ps(nz, _mm256_set1_ps(L.dz)));
        // A light behind the surface adds nothing (a NaN adds itself, as there).
        const __m256 lit = _mm256_cmp_ps(ndl, zero, _CMP_NLE_UQ);
        dr = _mm256_blendv_ps(dr, _mm256_add_ps(dr, _mm256_mul_ps(_mm256_set1_ps(L.diffuse.r), ndl)), lit);
        dg = _mm256_blendv_ps(dg, _mm256_add_ps(dg, _mm256_mul_ps(_mm256_set1_ps(L.diffuse.g), ndl)), lit);
        db = _mm256_blendv_ps(db, _mm256_add_ps(db, _mm256_mul_ps(_mm256_set1_ps(L.diffuse.b), ndl)), lit);
    }
    return {dr, dg, db, zero};
}

// The vertices lit (LightVertex's steps): their colours c8 (0..255) become the lit ones.
SW_WIDE_STEP Colours Light(const WideTransform& t, const uint8_t* p, __m256i at, const Colours& c8) {
    const __m256 full = _mm256_set1_ps(255.0f);
    const __m256 vr = _mm256_div_ps(c8.r, full), vg = _mm256_div_ps(c8.g, full),
                 vb = _mm256_div_ps(c8.b, full), va = _mm256_div_ps(c8.a, full);
    const __m256 sr = t.diffuseFromVertex ? vr : _mm256_set1_ps(t.matDiffuse.r),
                 sg = t.diffuseFromVertex ? vg : _mm256_set1_ps(t.matDiffuse.g),
                 sb = t.diffuseFromVertex ? vb : _mm256_set1_ps(t.matDiffuse.b),
                 sa = t.diffuseFromVertex ? va : _mm256_set1_ps(t.matDiffuse.a);
    __m256 r = _mm256_set1_ps(t.ambientBase.r), g = _mm256_set1_ps(t.ambientBase.g),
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
        const Colours d = DiffuseFromLights(t, p, at);
        r = _mm256_add_ps(r, _mm256_mul_ps(d.r, sr));
        g = _mm256_add_ps(g, _mm256_mul_ps(d.g, sg));
        b = _mm256_add_ps(b, _mm256_mul_ps(d.b, sb));
    }
    return {_mm256_mul_ps(Clamp01(r), full), _mm256_mul_ps(Clamp01(g), full), _mm256_mul_ps(Clamp01(b), full),
            _mm256_mul_ps(Clamp01(sa), full)};
}

SW_WIDE_STEP __m256i Bits(__m256 mask, uint32_t bit) {
    return _mm256_and_si256(_mm256_castps_si256(mask), _mm256_set1_epi32(static_cast<int>(bit)));
}

// Outcodes: near, far and the guard band's four planes, then the viewport's four.
SW_WIDE_STEP __m256i Outcodes(const WideTransform& t, __m256 x, __m256 y, __m256 z, __m256 w) {
    const __m256 zero = _mm256_setzero_ps(), sign = _mm256_set1_ps(-0.0f);
    const __m256 ax = _mm256_mul_ps(_mm256_set1_ps(t.gx), w), ay = _mm256_mul_ps(_mm256_set1_ps(t.gy), w);
    const __m256 nw = _mm256_xor_ps(w, sign);
    __m256i oc = Bits(_mm256_cmp_ps(z, zero, _CMP_NGE_UQ), kOutNear);
    oc = _mm256_or_si256(oc, Bits(_mm256_cmp_ps(z, w, _CMP_NLE_UQ), kOutFar));
    oc = _mm256_or_si256(oc, Bits(_mm256_cmp_ps(x, _mm256_xor_ps(ax, sign), _CMP_NGE_UQ), kOutGuardLeft));
    oc = _mm256_or_si256(oc, Bits(_mm256_cmp_ps(x, ax, _CMP_NLE_UQ), kOutGuardRight));
    oc = _mm256_or_si256(oc, Bits(_mm256_cmp_ps(y, _mm256_xor_ps(ay, sign), _CMP_NGE_UQ), kOutGuardBottom));
    oc = _mm256_or_si256(oc, Bits(_mm256_cmp_ps(y, ay, _CMP_NLE_UQ), kOutGuardTop));
    oc = _mm256_or_si256(oc, Bits(_mm256_cmp_ps(x, nw, _CMP_LT_OQ), kOutViewLeft));
    oc = _mm256_or_si256(oc, Bits(_mm256_cmp_ps(x, w, _CMP_GT_OQ), kOutViewRight));
    oc = _mm256_or_si256(oc, Bits(_mm256_cmp_ps(y, nw, _CMP_LT_OQ), kOutViewBottom));
    oc = _mm256_or_si256(oc, Bits(_mm256_cmp_ps(y, w, _CMP_GT_OQ), kOutViewTop));
    return oc;
}

// Eight rows of eight floats turned around: f[k]'s lane j becomes f[j]'s lane k.
SW_WIDE_STEP void Transpose(__m256 f[8]) {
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
}

// The eight vertices' fields, one register per field, turned around into eight ClipVertex
// records at out: fields 0-7 (x to rhw) in lo, 8-14 (r to the outcode) in hi.
SW_WIDE_STEP void Store(__m256 lo[8], __m256 hi[8], ClipVertex* out) {
    Transpose(lo);
    Transpose(hi);
    static_assert(sizeof(ClipVertex) == 15 * sizeof(float) && offsetof(ClipVertex, sx) == 16 &&
                      offsetof(ClipVertex, r) == 32 && offsetof(ClipVertex, u) == 48 &&
                      offsetof(ClipVertex, outcode) == 56,
                  "the transposes' field order: x y z w sx sy sz rhw, then r g b a u v outcode");
    float* o = reinterpret_cast<float*>(out);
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

#undef SW_WIDE_STEP

}  // namespace

// Eight vertices at a time, lanes = vertices, the whole of them (count rounded down to eight);
// returns how many it did. The per-vertex steps of d3d_transform.cpp and d3d_lighting.cpp,
// operation for operation and in their order, so that every float comes out as the scalar code
// makes it: built for AVX2 without fused multiply-add, which the compiler would otherwise put in
// for a product and the sum after it. Vertices that are not projected (outside a clip plane) get
// the projection of their clip-space position anyway: nothing reads it before clipping projects
// their pieces.
__attribute__((target("avx2"))) uint32_t TransformEight(const uint8_t* data, uint32_t count,
                                                        const WideTransform& t, ClipVertex* out) {
    // Gathers address by 32-bit offsets from each block's first vertex.
    if (t.stride > 0x7FFFFFF) return 0;
    const uint32_t n = count & ~7u;
    const __m256i at = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                          _mm256_set1_epi32(static_cast<int>(t.stride)));
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    for (uint32_t i = 0; i < n; i += 8) {
        const uint8_t* p = data + static_cast<size_t>(i) * t.stride;
        const __m256 px = Gather(p, at, 0), py = Gather(p, at, 4), pz = Gather(p, at, 8);
        const __m256 x = Row(t.m, 0, px, py, pz), y = Row(t.m, 1, px, py, pz), z = Row(t.m, 2, px, py, pz),
                     w = Row(t.m, 3, px, py, pz);
        const __m256 u = t.tex >= 0 ? Gather(p, at, t.tex) : zero,
                     v = t.tex >= 0 ? Gather(p, at, t.tex + 4) : zero;
        const __m256i c = t.diffuse >= 0
                              ? _mm256_i32gather_epi32(reinterpret_cast<const int*>(p + t.diffuse), at, 1)
                              : _mm256_set1_epi32(-1);
        Colours colour = Unpack(c);
        if (t.lighting) colour = Light(t, p, at, colour);
        const __m256i oc = Outcodes(t, x, y, z, w);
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
        __m256 lo[8] = {x, y, z, w, sx, sy, sz, rhw};
        __m256 hi[8] = {colour.r, colour.g, colour.b, colour.a, u, v, _mm256_castsi256_ps(oc), zero};
        Store(lo, hi, out + i);
    }
    return n;
}

}  // namespace sw
}  // namespace pf
#endif
