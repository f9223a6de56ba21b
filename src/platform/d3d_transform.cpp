// The software device's vertices, step by step: position into clip space, texture coordinates,
// colour (lit in d3d_lighting.cpp), clip codes and projection to the screen; and
// VertexBuffer::ProcessVertices, which keeps the projected vertices.
#include "platform/d3d.h"

#include "platform/d3d_device.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace pf {

namespace {

// The bytes are copied rather than read through a float pointer, so a vertex may sit at any
// alignment. The offset is not checked: callers test optional fields for -1 first.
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

// What every vertex of a draw needs: its layout, which texture coordinates the stage reads and
// the guard band.
struct VertexFormat {
    // Held by reference, so the layout must outlive the VertexFormat.
    const sw::FvfLayout& layout;
    int32_t texOff;  // -1: none
    float gx, gy;
};

inline void TexCoords(const VertexFormat& f, const uint8_t* p, sw::ClipVertex& v) {
    v.u = f.texOff >= 0 ? Load(p, f.texOff) : 0.0f;
    v.v = f.texOff >= 0 ? Load(p, f.texOff + 4) : 0.0f;
}

// The vertex's diffuse colour as it comes (white without one).
inline uint32_t VertexColour(const VertexFormat& f, const uint8_t* p) {
    return f.layout.diffuse >= 0 ? LoadU(p, f.layout.diffuse) : 0xFFFFFFFF;
}

// Channels stay on the 0 to 255 scale as floats: 0x80FF4000 gives a 128, r 255, g 64, b 0.
// WriteProcessed packs them back on the same scale.
inline void UnlitColour(uint32_t c, sw::ClipVertex& v) {
    v.a = static_cast<float>(c >> 24);
    v.r = static_cast<float>((c >> 16) & 0xFF);
    v.g = static_cast<float>((c >> 8) & 0xFF);
    v.b = static_cast<float>(c & 0xFF);
}

// The position is a row vector with an implied w of 1, so row 3 of the matrix is the translation.
// This fixes the order in which the matrices have to be multiplied.
inline void TransformPosition(const float (*M)[4], const uint8_t* p, sw::ClipVertex& v) {
    const float px = Load(p, 0), py = Load(p, 4), pz = Load(p, 8);
    v.x = px * M[0][0] + py * M[1][0] + pz * M[2][0] + M[3][0];
    v.y = px * M[0][1] + py * M[1][1] + pz * M[2][1] + M[3][1];
    v.z = px * M[0][2] + py * M[1][2] + pz * M[2][2] + M[3][2];
    v.w = px * M[0][3] + py * M[1][3] + pz * M[2][3] + M[3][3];
}

// The guard band's and the viewport's sides the vertex lies beyond (a NaN lies beyond the guard
// band's).
inline uint32_t SideCodes(const sw::ClipVertex& v, float gx, float gy) {
    const float w = v.w;
    // Comparing against multiples of w avoids a division, so the tests also work where w is zero
    // or negative. With gx 4 and w 2, x may run from -8 to 8.
    const float ax = gx * w, ay = gy * w;
    uint32_t oc = 0;
    // The guard tests are negated because a comparison with NaN is false, which sets the bit. The
    // viewport tests below are plain, so a NaN sets none of theirs.
    if (!(v.x >= -ax)) oc |= sw::kOutGuardLeft;
    if (!(v.x <= ax)) oc |= sw::kOutGuardRight;
    if (!(v.y >= -ay)) oc |= sw::kOutGuardBottom;
    if (!(v.y <= ay)) oc |= sw::kOutGuardTop;
    if (v.x < -w) oc |= sw::kOutViewLeft;
    if (v.x > w) oc |= sw::kOutViewRight;
    if (v.y < -w) oc |= sw::kOutViewBottom;
    if (v.y > w) oc |= sw::kOutViewTop;
    return oc;
}

// The near and far planes the vertex lies beyond (a NaN lies beyond both).
inline uint32_t DepthCodes(const sw::ClipVertex& v) {
    uint32_t oc = 0;
    // The depth range is 0 to w. When w is negative no z can pass both tests, so a vertex behind
    // the eye gets at least one code.
    if (!(v.z >= 0.0f)) oc |= sw::kOutNear;
    if (!(v.z <= v.w)) oc |= sw::kOutFar;
    return oc;
}

}  // namespace

// Divides by w, so callers must first rule out vertices that cannot be projected. In a viewport at
// 0 and 640 wide, x 1 with w 2 lands at (0.5 + 1) * 320 = 480. Clip-space y points up and screen y
// down, hence the reversed sign.
void DeviceImpl::Project(sw::ClipVertex& v) const {
    const float rhw = 1.0f / v.w;
    const float hw = viewport.width * 0.5f, hh = viewport.height * 0.5f;
    v.sx = viewport.x + (v.x * rhw + 1.0f) * hw;
    v.sy = viewport.y + (1.0f - v.y * rhw) * hh;
    v.sz = viewport.minZ + v.z * rhw * (viewport.maxZ - viewport.minZ);
    v.rhw = rhw;
}

namespace {

// Screen-space vertices: no lighting, no near or far clipping. A clip-space position is rebuilt
// so that they share the clipper (guard band) and the projection.
void TransformPretransformed(const Viewport& viewport, const VertexFormat& f, const uint8_t* data,
                             uint32_t count, sw::ClipVertex* out) {
    const float hw = viewport.width * 0.5f, hh = viewport.height * 0.5f;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = data + static_cast<size_t>(i) * f.layout.stride;
        sw::ClipVertex& v = out[i];
        const float sx = Load(p, 0), sy = Load(p, 4), sz = Load(p, 8);
        float rhw = Load(p, 12);
        // A zero, negative, infinite or NaN rhw is replaced by 1, so that the division below has a
        // positive divisor. The replacement is also what gets stored in the vertex.
        if (!(rhw > 0.0f) || !std::isfinite(rhw)) rhw = 1.0f;
        const float w = 1.0f / rhw;
        v.w = w;
        // Undoes the x and y steps of Project. With a viewport at 0 and 640 wide, sx 480 and rhw
        // 0.5 give w 2 and x (1.5 - 1) * 2 = 1, which Project takes back to 480.
        v.x = ((sx - viewport.x) / hw - 1.0f) * w;
        v.y = (1.0f - (sy - viewport.y) / hh) * w;
        v.z = sz * w;
        // The given screen position is stored as it came, free of the rounding of a trip through
        // clip space.
        v.sx = sx;
        v.sy = sy;
        v.sz = sz;
        v.rhw = rhw;
        UnlitColour(VertexColour(f, p), v);
        TexCoords(f, p, v);
        v.outcode = SideCodes(v, f.gx, f.gy);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The eight-vertex transform takes the draw when its lights are all directional and the
// processor has AVX2 (unless the portable code is asked for); returns how many vertices it did.
uint32_t TransformWide(const Viewport& viewport, const VertexFormat& f, const float (*M)[4],
                       const sw::DrawLighting& lighting, const uint8_t* data, uint32_t count,
                       sw::ClipVertex* out) {
    // Stays true when there are no lights.
    bool directional = true;
    for (uint32_t i = 0; i < lighting.lightCount; ++i)
        directional &= lighting.lights[i].type == D3DLIGHT_DIRECTIONAL;
    // Returning 0 leaves the whole draw to the one-by-one loop in TransformVertices.
    if (!directional || !sw::WideVertices()) return 0;
    // The values are matched to fields by position, so their order must follow the struct's
    // declaration. Swapping two neighbours of the same type would still compile.
    const sw::WideTransform t{M,
                              lighting.world,
                              f.layout.stride,
                              f.texOff,
                              f.layout.diffuse,
                              f.layout.normal,
                              f.gx,
                              f.gy,
                              static_cast<float>(viewport.x),
                              static_cast<float>(viewport.y),
                              viewport.width * 0.5f,
                              viewport.height * 0.5f,
                              viewport.minZ,
                              viewport.maxZ - viewport.minZ,
                              lighting.on,
                              lighting.diffuseFromVertex,
                              lighting.ambientFromVertex,
                              lighting.emissiveFromVertex,
                              lighting.normalize,
                              lighting.lights,
                              lighting.lightCount,
                              lighting.ambientBase,
                              lighting.ambientSum,
                              lighting.matDiffuse};
    return sw::TransformEight(data, count, t, out);
}
#endif

}  // namespace

void DeviceImpl::TransformVertices(const uint8_t* data, const sw::FvfLayout& layout, uint32_t count,
                                   sw::ClipVertex* out) {
    // The mask keeps the set number within 0 to 7 and drops the state's higher bits.
    const uint32_t texSet = tss[0][D3DTSS_TEXCOORDINDEX] & 7;
    const VertexFormat f{layout, texSet < layout.texCount ? layout.tex[texSet] : -1, guardX, guardY};
    if (layout.pretransformed) {
        TransformPretransformed(viewport, f, data, count, out);
        return;
    }
    // World comes first and projection last, to suit the row vectors of TransformPosition. M
    // points into m, so m has to live until the last vertex is done.
    const Matrix m = sw::Multiply(sw::Multiply(world, view), projection);
    const float(*M)[4] = m.m;
    const sw::DrawLighting lighting = PrepareLighting(layout);
    uint32_t first = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    first = TransformWide(viewport, f, M, lighting, data, count, out);
#endif
    // Picks up where the wide path stopped: if that reports 16 of 19 vertices, this loop does 16
    // to 18. Without the wide path it starts at 0.
    for (uint32_t i = first; i < count; ++i) {
        const uint8_t* p = data + static_cast<size_t>(i) * layout.stride;
        sw::ClipVertex& v = out[i];
        TransformPosition(M, p, v);
        TexCoords(f, p, v);
        const uint32_t c = VertexColour(f, p);
        if (lighting.on)
            sw::LightVertex(lighting, layout, p, c, v);
        else
            UnlitColour(c, v);
        v.outcode = DepthCodes(v) | SideCodes(v, f.gx, f.gy);
        // A vertex with a clip-plane code is left unprojected, since its w may be zero or
        // negative. Its screen fields are not set here and must not be read until Project has run
        // on it.
        if ((v.outcode & sw::kOutClipPlanes) == 0) Project(v);
    }
}

// ---------------------------------------------------------------------------------------------
// ProcessVertices

namespace {

// A processed vertex into the destination's layout: its screen position (all zero behind the
// eye), its colour rounded, the source's specular colour and texture coordinates.
void WriteProcessed(const sw::ClipVertex& v, const sw::FvfLayout& srcLayout, const uint8_t* sp,
                    const sw::FvfLayout& dstLayout, uint8_t* p) {
    float out[4] = {0, 0, 0, 0};
    // The same test as in ProcessVertices, so the screen fields are read only after Project has
    // filled them.
    if (v.w > 0.0f) {
        out[0] = v.sx;
        out[1] = v.sy;
        out[2] = v.sz;
        out[3] = v.rhw;
    }
    std::memcpy(p, out, 16);
    if (dstLayout.diffuse >= 0) {
        // Adding 0.5 before truncation rounds to nearest: 127.6 becomes 128. Channels must lie
        // within 0 to 255, as a larger one would spill into its neighbour's bits.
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
        // Sets are copied by their own number, not through the stage's coordinate index. A
        // destination set the source lacks becomes 0, 0.
        if (t < srcLayout.texCount) std::memcpy(uv, sp + srcLayout.tex[t], 8);
        std::memcpy(p + dstLayout.tex[t], uv, 8);
    }
}

}  // namespace

HResult VertexBuffer::ProcessVertices(uint32_t op, uint32_t destIndex, uint32_t count, VertexBuffer* src,
                                      uint32_t srcIndex, Device* device, uint32_t) {
    if (!src || !device || !(op & D3DVOP_TRANSFORM)) return D3DERR_INVALIDCALL;
    if ((desc_.fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW) return D3DERR_INVALIDVERTEXTYPE;
    // The sums are made in 64 bits because a 32-bit one could wrap: index 0xFFFFFFFF plus count 2
    // would give 1 and pass. It also means the index sums in the loop below cannot overflow.
    if (static_cast<uint64_t>(destIndex) + count > desc_.numVertices ||
        static_cast<uint64_t>(srcIndex) + count > src->desc_.numVertices)
        return D3DERR_INVALIDCALL;
    sw::FvfLayout srcLayout, dstLayout;
    if (!sw::DecodeFvf(src->desc_.fvf, srcLayout) || srcLayout.pretransformed ||
        !sw::DecodeFvf(desc_.fvf, dstLayout))
        return D3DERR_INVALIDVERTEXTYPE;
    DeviceImpl* impl = device->impl_;
    const uint32_t savedLighting = impl->rs[D3DRENDERSTATE_LIGHTING];
    // TransformVertices takes no lighting flag, so the render state is overridden for the call and
    // put back after it.
    if (!(op & D3DVOP_LIGHT)) impl->rs[D3DRENDERSTATE_LIGHTING] = 0;
    std::vector<sw::ClipVertex> tmp(count);
    impl->TransformVertices(src->data_ + static_cast<size_t>(srcIndex) * src->stride_, srcLayout, count,
                            tmp.data());
    impl->rs[D3DRENDERSTATE_LIGHTING] = savedLighting;
    for (uint32_t i = 0; i < count; ++i) {
        sw::ClipVertex& v = tmp[i];
        // TransformVertices skips vertices with clip-plane codes, but nothing is clipped here, so
        // each one in front of the eye needs its screen position. Repeating it for the others is
        // harmless, as Project reads only clip-space fields and the viewport.
        if (v.w > 0.0f) impl->Project(v);
        WriteProcessed(v, srcLayout, src->data_ + static_cast<size_t>(srcIndex + i) * src->stride_, dstLayout,
                       data_ + static_cast<size_t>(destIndex + i) * stride_);
    }
    return D3D_OK;
}

}  // namespace pf
