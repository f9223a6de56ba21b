/*
 * Draws meshes for one scene pass, either by sending their batches to a Direct3D device or by
 * transforming, clipping and filling triangles in memory. Begin copies the viewport's values into
 * a shared state that the visibility tests and both draw paths read; End clears the viewport,
 * after which the draw paths return without drawing and the tests report nothing as outside. The
 * software path also needs SetRasterTarget first, because RasterTriangle writes through the
 * pointers kept there. These states and the vertex scratch buffer are unlocked globals, so drawing
 * must stay on one thread.
 */
#include "engine/MeshRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Mesh.h"
#include "engine/MeshDevice.h"
#include "engine/MeshTexture.h"
#include "engine/RenderDevice.h"
#include "engine/Texture.h"
#include "engine/VertexBufferPool.h"
#include "engine/Viewport.h"

namespace {

struct RendererState {
    CViewport* viewport = nullptr;
    bool software = true;
    QUMatrix view;
    int width = 0, height = 0;
    float halfWidth = 0, halfHeight = 0;
    float scale = 1, scaleRecip = 1;
    float front = 8, frontRecip = 0.125f;
    uint64_t faces = 0;
};
RendererState g_r;

// The buffers are borrowed, not owned: they must outlive the drawing and hold width * height
// elements each, since rows are found with the width as pitch.
struct RasterTarget {
    int32_t* depth = nullptr;
    uint16_t* colour = nullptr;
    int width = 0, height = 0;
    float reciprocal[64] = {};
};
RasterTarget g_t;

// A vertex with outcode bit 1 set lies nearer than the front plane and has no screen values for
// this mesh: sx, sy, zs and w still hold whatever an earlier mesh left there.
struct WorkVertex {
    float x, y, z;        // view space
    float sx, sy, zs, w;  // screen values (outcode bit 1 clear)
    uint32_t outcode;
};
// One scratch array serves every software draw. It grows and is never shrunk, and only the first n
// entries belong to the current mesh. Growing may move it, so pointers into it are taken after the
// resize.
std::vector<WorkVertex>& Work() {
    static std::vector<WorkVertex> work;
    return work;
}

constexpr uint16_t kKey565 = 0xF81F;
constexpr uint16_t kShadeSkip = 0x0F0F;

}  // namespace

void CMeshRenderer::Begin(CViewport* viewport, bool software) {
    g_r.viewport = viewport;
    g_r.software = software;
    // With no viewport the older view and size values stay in place; the draw paths test the
    // viewport before they read them.
    if (!viewport) return;
    g_r.view = viewport->ViewMatrix();
    g_r.width = viewport->GetWidth();
    g_r.height = viewport->GetHeight();
    g_r.halfWidth = static_cast<float>(g_r.width >> 1);
    g_r.halfHeight = static_cast<float>(g_r.height >> 1);
    g_r.scale = viewport->ProjectionDistance();
    g_r.scaleRecip = g_r.scale != 0 ? 1.0f / g_r.scale : 0.0f;
    g_r.front = viewport->FrontClip();
    g_r.frontRecip = g_r.front != 0 ? 1.0f / g_r.front : 0.0f;
}

void CMeshRenderer::End() {
    // Outside a pass there is no view to test against: a viewport may be gone by then.
    g_r.viewport = nullptr;
}

CViewport* CMeshRenderer::Viewport() { return g_r.viewport; }
uint64_t CMeshRenderer::FaceCounter() { return g_r.faces; }
void CMeshRenderer::ResetFaceCounter() { g_r.faces = 0; }

bool CMeshRenderer::IsOutsideView(const CMesh* mesh) {
    return IsSphereOutsideView(g_r.viewport, mesh->GetWorldCentre(), mesh->GetRadius());
}

// The plane normals point out of the view, so the sum is the centre's distance beyond the plane.
// With radius 5, a centre 5 units beyond a plane is outside, while one 4 units beyond still
// reaches in. Passing all five tests does not prove the sphere visible, as it may still miss the
// view near a corner.
bool CMeshRenderer::IsSphereOutsideView(const CViewport* viewport, const QUVector& c, float radius) {
    if (!viewport) return false;
    const QUPlane* planes = viewport->WorldPlanes();
    for (int i = 0; i < 5; ++i) {
        const QUPlane& p = planes[i];
        if (p.normal.x * c.x + p.normal.y * c.y + p.normal.z * c.z + p.distance >= radius) return true;
    }
    return false;
}

// A radius of zero gives no sphere to test, so such a mesh is left unculled.
void CMeshRenderer::TestVisibility(CMesh* mesh) {
    mesh->SetCulled(false);
    if (mesh->GetRadius() != 0.0f) mesh->SetCulled(IsOutsideView(mesh));
}

void CMeshRenderer::Draw(CMesh* mesh) {
    if (g_r.software) {
        DrawSoftware(mesh);
        return;
    }
    CRenderDevice* device = g_r.viewport ? g_r.viewport->Device() : nullptr;
    // Vertex fog rides on the specular words: a mesh without them is drawn unfogged.
    const bool fogOff = device && device->fogOn && !mesh->GetVertexSpecular();
    // The old fog value is read before the next line overwrites it, so that it can be put back
    // after the draw. A cached value of 0xFFFFFFFF is put back as 0.
    const uint32_t fog = fogOff ? device->GetCachedRenderState(pf::D3DRENDERSTATE_FOGENABLE) : 0;
    if (fogOff) device->SetRenderState(pf::D3DRENDERSTATE_FOGENABLE, 0);
    const bool specular = device && (mesh->GetFlags() & CMesh::kFlagSpecular) && device->GetD3DDevice();
    pf::Material saved;
    if (specular) {
        device->SetRenderState(pf::D3DRENDERSTATE_SPECULARENABLE, 1);
        device->SetRenderState(pf::D3DRENDERSTATE_SPECULARMATERIALSOURCE, pf::D3DMCS_MATERIAL);
        device->SetRenderState(pf::D3DRENDERSTATE_NORMALIZENORMALS, 1);
        device->SetRenderState(pf::D3DRENDERSTATE_LOCALVIEWER, 0);
        device->GetD3DDevice()->GetMaterial(&saved);
        // Working on a copy keeps the material's other colours and leaves the saved one untouched
        // for the restore after drawing.
        pf::Material shiny = saved;
        shiny.specular = pf::ColorValue{1, 1, 1, 1};
        shiny.power = mesh->GetSpecularPower();
        device->GetD3DDevice()->SetMaterial(&shiny);
    }
    DrawHardware(mesh);
    if (specular) {
        device->GetD3DDevice()->SetMaterial(&saved);
        device->SetRenderState(pf::D3DRENDERSTATE_SPECULARENABLE, 0);
        device->SetRenderState(pf::D3DRENDERSTATE_NORMALIZENORMALS, 0);
    }
    if (fogOff) device->SetRenderState(pf::D3DRENDERSTATE_FOGENABLE, fog == 0xFFFFFFFFu ? 0 : fog);
}

void SetRasterTarget(int32_t* depth, uint16_t* colour, int width, int height) {
    g_t.depth = depth;
    g_t.colour = colour;
    g_t.width = width;
    g_t.height = height;
    // Spans shorter than 64 pixels look up 1/n here instead of dividing. Entry 0 is a filler, as a
    // span has at least one pixel.
    g_t.reciprocal[0] = 0.0f;
    for (int k = 1; k < 64; ++k) g_t.reciprocal[k] = 1.0f / static_cast<float>(k);
}

namespace {

// Gradient of one attribute over the screen plane of a triangle.
struct Gradient {
    float dx = 0, dy = 0, at0 = 0;
};

}  // namespace

void RasterTriangle(const QUSoftVertex& a, const QUSoftVertex& b, const QUSoftVertex& c,
                    const uint16_t* texels, uint32_t textureFlags) {
    if (!g_t.colour || !g_t.depth || g_t.width <= 0 || g_t.height <= 0) return;
    const QUSoftVertex* v[3] = {&a, &b, &c};
    std::sort(v, v + 3, [](const QUSoftVertex* p, const QUSoftVertex* q) { return p->sy < q->sy; });
    const float x0 = v[0]->sx, y0 = v[0]->sy;
    const float ex1 = v[1]->sx - x0, ey1 = v[1]->sy - y0, ex2 = v[2]->sx - x0, ey2 = v[2]->sy - y0;
    const float denom = ex1 * ey2 - ex2 * ey1;
    // Zero means the corners lie on one line and there is no area to fill. The finite test also
    // stops NaN or infinite coordinates before they reach the gradients.
    if (denom == 0.0f || !std::isfinite(denom)) return;
    const float inv = 1.0f / denom;
    // Fits a plane through the three corner values by Cramer's rule, with the top corner as
    // origin. For corners (0,0), (10,0) and (0,10) with values 0, 1 and 0, denom is 100, dx is
    // 10/100 = 0.1 and dy is 0.
    auto grad = [&](float q0, float q1, float q2) {
        Gradient g;
        const float d1 = q1 - q0, d2 = q2 - q0;
        g.dx = (d1 * ey2 - d2 * ey1) * inv;
        g.dy = (d2 * ex1 - d1 * ex2) * inv;
        g.at0 = q0;
        return g;
    };
    // Texture coordinates in texels of the 64 × 64 image.
    const Gradient gw = grad(v[0]->w, v[1]->w, v[2]->w);
    const Gradient gu = grad(v[0]->u * 64.0f * v[0]->w, v[1]->u * 64.0f * v[1]->w, v[2]->u * 64.0f * v[2]->w);
    const Gradient gv = grad(v[0]->v * 64.0f * v[0]->w, v[1]->v * 64.0f * v[1]->w, v[2]->v * 64.0f * v[2]->w);
    auto at = [&](const Gradient& g, float x, float y) { return g.at0 + (x - x0) * g.dx + (y - y0) * g.dy; };

    // Rows start at the first pixel row at or below the top, after snapping to 1/16 pixel.
    // Screen values are clamped before they become integers: a huge or non-finite coordinate
    // (a vertex far off screen, a damaged mesh) must not overflow the conversion.
    auto toInt = [](double value, int lo, int hi) {
        // Written as a negated comparison so that NaN, which fails every comparison, also ends up
        // at the lower limit.
        if (!(value >= lo)) return lo;
        if (value > hi) return hi;
        return static_cast<int>(value);
    };
    // A top of 10.02 snaps to 10.0 and starts at row 10; 10.04 snaps to 10.0625 and starts at row
    // 11. The end row uses the same rule and is excluded, so triangles meeting at a level edge
    // neither share a row nor leave one out.
    auto firstRow = [&](float y) {
        return toInt(std::ceil(std::nearbyint(double(y) * 16.0) / 16.0), -1, g_t.height + 1);
    };
    int yStart = firstRow(v[0]->sy), yEnd = firstRow(v[2]->sy);
    yStart = std::max(yStart, 0);
    yEnd = std::min(yEnd, g_t.height);
    const float adw = std::fabs(gw.dx);
    // Between span ends u and v are stepped linearly, which is only close to correct. The less 1/z
    // changes per pixel, the smaller the error, so flatter triangles get longer spans and fewer
    // divisions.
    const int sub = adw >= 0.00001f ? 16 : (adw >= 0.000000001f ? 32 : 64);
    const bool shade = (textureFlags & 4) != 0;
    const bool keyed = !shade && (textureFlags & 0x10) != 0;

    // The edge from p (the upper end: the corners are sorted by y) to q. A row may lie a little
    // outside the edge's rows (rows are counted from corners snapped to 1/16 pixel, edges run
    // between the exact ones): there the edge's x is held at its end, since a nearly level edge
    // carried on past it reaches across the screen.
    auto edgeX = [](const QUSoftVertex* p, const QUSoftVertex* q, float y) {
        if (y <= p->sy || q->sy == p->sy) return p->sx;
        if (y >= q->sy) return q->sx;
        return p->sx + (q->sx - p->sx) * (y - p->sy) / (q->sy - p->sy);
    };
    for (int y = yStart; y < yEnd; ++y) {
        const float fy = static_cast<float>(y);
        // One side of the row is the long edge from top to bottom corner, the other is whichever
        // short edge covers this row. Taking the minimum and maximum makes the winding irrelevant.
        const float xl0 = edgeX(v[0], v[2], fy);
        const float xs = fy < v[1]->sy ? edgeX(v[0], v[1], fy) : edgeX(v[1], v[2], fy);
        float xl = std::min(xl0, xs), xr = std::max(xl0, xs);
        // The left end is included and the right end excluded: a row from 3.2 to 7.0 fills pixels
        // 4, 5 and 6, and a neighbour starting at 7.0 takes pixel 7.
        int xa = toInt(std::ceil(double(xl)), -1, g_t.width + 1),
            xb = toInt(std::ceil(double(xr)), -1, g_t.width + 1);
        xa = std::max(xa, 0);
        xb = std::min(xb, g_t.width);
        if (xa >= xb) continue;
        uint16_t* crow = g_t.colour + static_cast<size_t>(y) * g_t.width;
        int32_t* zrow = g_t.depth + static_cast<size_t>(y) * g_t.width;
        float w = at(gw, static_cast<float>(xa), fy);
        float uw = at(gu, static_cast<float>(xa), fy), vw = at(gv, static_cast<float>(xa), fy);
        for (int x = xa; x < xb;) {
            const int n = std::min(sub, xb - x);
            const float w1 = w + gw.dx * n, uw1 = uw + gu.dx * n, vw1 = vw + gv.dx * n;
            const float r0 = w != 0 ? 1.0f / w : 0.0f, r1 = w1 != 0 ? 1.0f / w1 : 0.0f;
            // Converts to 16.16 fixed point. Values too large for the integer range, and NaN,
            // become 0 instead of overflowing the conversion.
            auto fixed = [](float f) {
                const double d = double(f) * 65536.0;
                return d > -1e15 && d < 1e15 ? static_cast<int64_t>(d) : int64_t(0);
            };
            const int64_t u0 = fixed(uw * r0), v0 = fixed(vw * r0);
            const int64_t u1 = fixed(uw1 * r1), v1 = fixed(vw1 * r1);
            const float rec = n < 64 ? g_t.reciprocal[n] : 1.0f / static_cast<float>(n);
            // The step is truncated, but the next span starts again from its own division, so the
            // error does not build up along the row.
            const int64_t du = static_cast<int64_t>(static_cast<double>(u1 - u0) * rec);
            const int64_t dv = static_cast<int64_t>(static_cast<double>(v1 - v0) * rec);
            int64_t u = u0, vv = v0;
            float pw = w;
            for (int i = 0; i < n; ++i, ++x, u += du, vv += dv, pw += gw.dx) {
                if (!(pw > 0.0f)) continue;
                const float dz = 65536.0f / pw;
                // As w is 1/z, this is the view depth times 65536: a depth of 8 gives 524288. From
                // about 32768 on, the value saturates at 0x7FFFFFFF, which can never pass the
                // strict test below. At equal depth the pixel drawn first stays.
                const int32_t depth = dz >= 2147483520.0f ? 0x7FFFFFFF : static_cast<int32_t>(dz);
                if (depth >= zrow[x]) continue;
                // The mask repeats the texture in both directions: u = 1.25 is texel 80, which
                // wraps to 16, and texel -1 wraps to 63.
                const uint16_t texel = texels ? texels[((vv >> 16) & 63) * 64 + ((u >> 16) & 63)]
                                              : static_cast<uint16_t>(0xFFFF);
                if (shade) {
                    if (texel != kShadeSkip) {
                        // Halves the red, green and blue already on screen. The mask clears the
                        // bits that the shift pushed from one channel into the next, so 0xFFFF
                        // becomes 0x7BEF. Writing the depth as well keeps a second shading face at
                        // the same depth from darkening the pixel again.
                        crow[x] = static_cast<uint16_t>((crow[x] >> 1) & 0x7BEF);
                        zrow[x] = depth;
                    }
                } else if (keyed && texel == kKey565) {
                    // A keyed texel leaves both colour and depth alone, so something farther away
                    // can still show through the hole.
                    continue;
                } else {
                    crow[x] = texel;
                    zrow[x] = depth;
                }
            }
            w = w1;
            uw = uw1;
            vw = vw1;
        }
    }
}

void CMeshRenderer::DrawHardware(CMesh* mesh) {
    if (mesh->IsHidden() || !mesh->GetVertices() || !mesh->GetVertexCount() || !g_r.viewport) return;
    CRenderDevice* device = g_r.viewport->Device();
    if (!device || !device->IsDirect3D() || !device->GetD3DDevice()) return;
    const uint32_t flags = mesh->GetFlags();
    device->SetRenderState(pf::D3DRENDERSTATE_LIGHTING, (flags & CMesh::kFlagPreLit) ? 0 : 1);
    // Must come before the device data is read, since this call builds or updates it.
    ConvertToDevice(mesh, device);
    g_r.faces += mesh->GetFaceCount(0);
    CMeshDeviceData* d = mesh->DeviceData().get();
    if (!d || !d->pool || d->batches.empty()) return;

    const bool twoLayers = mesh->GetFaceCount(1) != 0;
    // Stage 0 multiplies the first texture by the vertex colour, and stage 1 lays the second over
    // it by that texture's alpha. The flag avoids sending these states again for consecutive
    // two-layer meshes.
    if (twoLayers && !device->stageDefaultsDirty) {
        device->stageDefaultsDirty = true;
        device->SetStageState(0, pf::D3DTSS_COLORARG1, pf::D3DTA_TEXTURE);
        device->SetStageState(0, pf::D3DTSS_COLORARG2, pf::D3DTA_CURRENT);
        device->SetStageState(0, pf::D3DTSS_COLOROP, pf::D3DTOP_MODULATE);
        device->SetStageState(0, pf::D3DTSS_ALPHAARG1, pf::D3DTA_TEXTURE);
        device->SetStageState(0, pf::D3DTSS_ALPHAOP, pf::D3DTOP_SELECTARG1);
        device->SetStageState(1, pf::D3DTSS_COLORARG1, pf::D3DTA_TEXTURE);
        device->SetStageState(1, pf::D3DTSS_COLORARG2, pf::D3DTA_CURRENT);
        device->SetStageState(1, pf::D3DTSS_COLOROP, pf::D3DTOP_BLENDTEXTUREALPHA);
        device->SetStageState(1, pf::D3DTSS_ALPHAARG1, pf::D3DTA_TEXTURE);
        device->SetStageState(1, pf::D3DTSS_ALPHAOP, pf::D3DTOP_SELECTARG1);
    } else if (!twoLayers && device->stageDefaultsDirty) {
        device->ResetStageDefaults();
    }
    device->ResetTexCoordIndex();
    device->LeaveTransparentMode();
    if (flags & CMesh::kFlagModulateLayer) {
        device->SetStageState(1, pf::D3DTSS_COLOROP, pf::D3DTOP_MODULATE);
        device->SetStageState(1, pf::D3DTSS_ALPHAOP, pf::D3DTOP_DISABLE);
    }

    const QUMeshFace* faces = mesh->GetFaces(0);
    // Batches are cut from list 0, and their first face also picks the second texture. That index
    // fits list 1 only when both lists have the same length.
    const QUMeshFace* layer =
        twoLayers && mesh->GetFaceCount(1) == mesh->GetFaceCount(0) ? mesh->GetFaces(1) : nullptr;
    bool worldSet = false, keyDone = false;
    float key = 0.0f;
    for (const QUMeshBatch& b : d->batches) {
        CTexture* texture = faces[b.firstFace].texture;
        const uint16_t* indices = d->indices.data() + b.indexStart;
        if (texture && (texture->flags & kTexAlphaBlend)) {
            if (!keyDone) {
                const QUVector& c = mesh->GetWorldCentre();
                const QUMatrix& v = g_r.view;
                // The view-space depth of the mesh's centre, used as the sorting key. It is worked
                // out once, so all blended batches of a mesh carry the same key.
                key = c.x * v.m[2] + c.y * v.m[6] + c.z * v.m[10] + v.m[14];
                keyDone = true;
            }
            device->QueueTransparent(d->pool->Buffer(), b.firstVertex, b.vertexCount, b.indexCount, texture,
                                     indices, flags, &mesh->WorldMatrix(), key);
            continue;
        }
        if (layer) {
            device->SetStageState(1, pf::D3DTSS_TEXCOORDINDEX, 1);
            CTexture* second = layer[b.firstFace].texture;
            if (device->GetBoundTexture(1) != second) device->BindTexture(second, 1);
        }
        if (device->GetBoundTexture(0) != texture) device->BindTexture(texture, 0);
        // Set at the first batch drawn here; a mesh with only blended batches leaves the device's
        // transform alone, as the queue is given the matrix instead.
        if (!worldSet) {
            device->SetWorldTransform(&mesh->WorldMatrix());
            worldSet = true;
        }
        device->GetD3DDevice()->DrawIndexedPrimitiveVB(pf::D3DPT_TRIANGLELIST, d->pool->Buffer(),
                                                       b.firstVertex, b.vertexCount, indices, b.indexCount,
                                                       0);
    }
}

void CMeshRenderer::DrawSoftware(CMesh* mesh) {
    if (mesh->IsHidden() || !mesh->GetVertices() || !mesh->GetVertexCount() || !g_r.viewport) return;
    QUMatrix m;
    if (mesh->GetFlags() & CMesh::kFlagViewSpace) {
        // With this flag the mesh's own matrix is left out, so its vertices are taken as world
        // coordinates.
        m = g_r.view;
    } else {
        mesh->GetWorldMatrix(&m);
        MatMultiply(&m, &m, &g_r.view);
    }
    if (mesh->GetRadius() != 0.0f && IsOutsideView(mesh)) return;
    const uint32_t faceCount = mesh->GetFaceCount(0);
    g_r.faces += faceCount;
    const uint32_t n = mesh->GetVertexCount();
    std::vector<WorkVertex>& work = Work();
    if (work.size() < n) work.resize(n + 256);
    const QUMeshVertex* src = mesh->GetVertices();
    const float s = g_r.scale, hw = g_r.halfWidth, hh = g_r.halfHeight;
    const float W = static_cast<float>(g_r.width), H = static_cast<float>(g_r.height);
    for (uint32_t i = 0; i < n; ++i) {
        QUVector p{src[i].x, src[i].y, src[i].z}, q;
        MatTransformPoint(&m, &p, &q);
        WorkVertex& o = work[i];
        o.x = q.x;
        o.y = q.y;
        o.z = q.z;
        if (q.z - g_r.front < 0.0f) {
            o.outcode = 1;
            continue;
        }
        o.w = 1.0f / q.z;
        o.zs = q.z / 4096.0f;
        // With scale 320 and half width 320, x = 2 at depth 8 lands at 2 * 0.125 * 320 + 320 =
        // 400. The y term is subtracted because screen rows count downwards.
        o.sx = q.x * o.w * s + hw;
        o.sy = hh - q.y * o.w * s;
        o.outcode =
            (o.sx < 0 ? 2u : 0u) | (o.sx >= W ? 4u : 0u) | (o.sy < 0 ? 8u : 0u) | (o.sy >= H ? 16u : 0u);
    }
    const QUMeshFace* faces = mesh->GetFaces(0);
    for (uint32_t fi = 0; fi < faceCount; ++fi) {
        const QUMeshFace& f = faces[fi];
        if (f.v[0] >= n || f.v[1] >= n || f.v[2] >= n) continue;
        const WorkVertex* c[3] = {&work[f.v[0]], &work[f.v[1]], &work[f.v[2]]};
        // A common bit means all three corners lie beyond the same side. A corner in front of the
        // near plane carries only bit 1, so its lack of screen values cannot get a partly visible
        // face rejected.
        if (c[0]->outcode & c[1]->outcode & c[2]->outcode) continue;
        const uint16_t* texels = f.texture ? MeshTextureTexels64(f.texture) : nullptr;
        const uint32_t tflags = MeshTextureFlags(f.texture);
        if (!((c[0]->outcode | c[1]->outcode | c[2]->outcode) & 1)) {
            QUSoftVertex sv[3];
            for (int k = 0; k < 3; ++k)
                sv[k] = {c[k]->sx, c[k]->sy, c[k]->zs, c[k]->w, f.uv[k * 2], f.uv[k * 2 + 1]};
            RasterTriangle(sv[0], sv[1], sv[2], texels, tflags);
            continue;
        }
        // Clip against the front plane in view space.
        struct P {
            float x, y, z, u, v;
        };
        P in[3], out[4];
        for (int k = 0; k < 3; ++k) in[k] = {c[k]->x, c[k]->y, c[k]->z, f.uv[k * 2], f.uv[k * 2 + 1]};
        int count = 0;
        const float fr = g_r.front;
        // Walks the edges, keeping corners at or beyond the plane and adding a point where an edge
        // crosses it. One kept corner gives three points, two give four. With the plane at 8, an
        // edge from depth 4 to 12 is cut at t = 0.5.
        for (int k = 0; k < 3; ++k) {
            const P& p = in[k];
            const P& q = in[(k + 1) % 3];
            if (p.z >= fr && count < 4) out[count++] = p;
            if ((p.z < fr) != (q.z < fr)) {
                const float t = (fr - p.z) / (q.z - p.z);
                // At t = 0 or 1 the crossing is a corner lying on the plane, which is already kept
                // as a corner; adding it again would make a duplicate.
                if (t > 0.0f && t < 1.0f && count < 4)
                    out[count++] = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, fr, p.u + (q.u - p.u) * t,
                                    p.v + (q.v - p.v) * t};
            }
        }
        if (count < 3) continue;
        QUSoftVertex sv[4];
        for (int k = 0; k < count; ++k) {
            const float w = out[k].z == fr ? g_r.frontRecip : 1.0f / out[k].z;
            sv[k] = {out[k].x * s * w + hw, hh - out[k].y * s * w, out[k].z / 4096.0f, w, out[k].u, out[k].v};
        }
        // Clipped corners have no outcodes, so the side tests are repeated on their new screen
        // positions.
        auto offScreen = [W, H](const QUSoftVertex& a, const QUSoftVertex& b, const QUSoftVertex& d) {
            return (a.sx < 0 && b.sx < 0 && d.sx < 0) || (a.sx > W && b.sx > W && d.sx > W) ||
                   (a.sy < 0 && b.sy < 0 && d.sy < 0) || (a.sy > H && b.sy > H && d.sy > H);
        };
        const float area =
            (sv[2].sy - sv[0].sy) * (sv[1].sx - sv[0].sx) - (sv[1].sy - sv[0].sy) * (sv[2].sx - sv[0].sx);
        // Cutting by one plane leaves a convex polygon, so the sign for its first three corners
        // holds for the second triangle too. The negated test also drops NaN.
        if (!(area > 0.0f)) continue;
        if (!offScreen(sv[0], sv[1], sv[2])) RasterTriangle(sv[0], sv[1], sv[2], texels, tflags);
        if (count == 4 && !offScreen(sv[0], sv[2], sv[3]))
            RasterTriangle(sv[0], sv[2], sv[3], texels, tflags);
    }
}
