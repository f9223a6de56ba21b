// A triangle of the software device clipped against the near and far planes and the guard band,
// and handed to the batch or the rasteriser.
#include "platform/d3d.h"

#include "platform/d3d_device.h"

#include <utility>

namespace pf {

namespace {

// Clip-plane distance: >= 0 inside. Plane k is the one of outcode bit 1 << k.
inline float PlaneDistance(const sw::ClipVertex& v, int plane, float gx, float gy) {
    switch (plane) {
    case 0: return v.z;              // near
    case 1: return v.w - v.z;        // far
    case 2: return v.x + gx * v.w;   // the guard band's left
    case 3: return gx * v.w - v.x;   // right
    case 4: return v.y + gy * v.w;   // bottom
    default: return gy * v.w - v.y;  // top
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

// Sutherland-Hodgman in clip space, only against the planes (outcode bits) in clip. The triangle
// comes in a's first three corners; the polygon left is in one of the two buffers (result), each
// room for the twelve corners it may reach. Returns its corners, below 3 when nothing is left.
int ClipPolygon(sw::ClipVertex* a, sw::ClipVertex* b, uint32_t clip, float gx, float gy,
                sw::ClipVertex*& result) {
    sw::ClipVertex* in = a;
    sw::ClipVertex* out = b;
    int n = 3;
    for (int plane = 0; plane < sw::kClipPlaneCount; ++plane) {
        if (!(clip & (1u << plane))) continue;
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const sw::ClipVertex& p = in[i];
            const sw::ClipVertex& q = in[(i + 1) % n];
            const float dp = PlaneDistance(p, plane, gx, gy);
            const float dq = PlaneDistance(q, plane, gx, gy);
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
        if (n < 3) return n;
    }
    result = in;
    return n;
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
    const uint32_t clip = (oa | ob | oc) & sw::kOutClipPlanes;
    if (!clip) {
        bool drawn = false;
        Raster(st, *a, *b, *c, true, drawn);
        if (drawn) ++triangles;
        return;
    }
    sw::ClipVertex bufA[12], bufB[12];
    bufA[0] = *a;
    bufA[1] = *b;
    bufA[2] = *c;
    sw::ClipVertex* poly = nullptr;
    const int n = ClipPolygon(bufA, bufB, clip, guardX, guardY, poly);
    if (n < 3) return;
    for (int i = 0; i < n; ++i) {
        if (!(poly[i].w > 0.0f)) return;
        Project(poly[i]);
    }
    bool any = false;
    for (int i = 1; i + 1 < n; ++i) Raster(st, poly[0], poly[i], poly[i + 1], i == 1, any);
    if (any) ++triangles;
}

}  // namespace pf
