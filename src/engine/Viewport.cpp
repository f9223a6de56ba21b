/*
 * Turns a camera into a view matrix and culling planes, then draws a scene with them through
 * Direct3D or the software rasteriser. SetupCamera fills the matrix, planes and clip distances
 * that the drawing code works from. A frame is RenderPass1, which walks the roots with Prepare,
 * then RenderScene with the same camera, which picks its path by UsesSoftware. RenderToTexture and
 * RenderCubeMap aim the device at a texture surface, run the same RenderScene and make the back
 * surface the target again. They share the rectangle and clear flags with ordinary frames, so the
 * rectangle must lie inside the texture first.
 */
#include "engine/Viewport.h"

#include <cmath>
#include <cstring>

#include "base/BrevanReport.h"
#include "engine/Camera.h"
#include "engine/DecalList.h"
#include "engine/LayeredMesh.h"
#include "engine/MeshRenderer.h"
#include "engine/PolyBuffer.h"
#include "engine/RenderDevice.h"
#include "engine/Scene.h"
#include "engine/Texture.h"

namespace {

// Takes its argument by value so that SetupCamera can normalise literal vectors inside an
// initialiser.
QUVector Normalised(QUVector v) {
    VecNormalise(&v);
    return v;
}

float Dot(const QUVector& a, const QUVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

// m_context points back at this viewport, so a memberwise copy would go on drawing through the old
// one. The planes stay zero until the first SetupCamera and are no use for culling before it.
CViewport::CViewport(CRenderDevice* device, int top, int left, int width, int height)
    : m_device(device), m_top(top), m_left(left), m_width(width), m_height(height) {
    MatIdentity(&m_view);
    for (QUPlane& p : m_viewPlanes) p = QUPlane{{0, 0, 0}, 0};
    for (QUPlane& p : m_worldPlanes) p = QUPlane{{0, 0, 0}, 0};
    m_context.device = device;
    m_context.viewport = this;
}

// Defined here, where CPolyBuffer is a complete type; the header merely declares it, and
// unique_ptr needs the full type to delete one.
CViewport::~CViewport() = default;

void CViewport::SetBackgroundColour(uint8_t red, uint8_t green, uint8_t blue) {
    m_red = red;
    m_green = green;
    m_blue = blue;
}

// The bands are measured against the old rectangle, so the fields are overwritten last. One band
// is for height lost at the top, one for height lost at the bottom: going from top 0, height 480
// to top 60, height 360 blacks out rows 0 to 60 and 420 to 480, lower bounds excluded.
void CViewport::SetRect(int top, int left, int width, int height, bool clearUncovered) {
    if (clearUncovered && m_device) {
        // Bands the shrunk viewport no longer covers are blacked out on both buffers.
        pf::Rect bands[2];
        int n = 0;
        if (top > m_top) bands[n++] = pf::Rect{m_left, m_top, m_left + m_width, top};
        if (top + height < m_top + m_height)
            bands[n++] = pf::Rect{m_left, top + height, m_left + m_width, m_top + m_height};
        pf::BltFx fx;
        fx.fillColor = 0;
        for (pf::Surface* s : {m_device->GetBackBuffer(), m_device->GetPrimary()})
            for (int i = 0; s && i < n; ++i)
                s->Blt(&bands[i], nullptr, nullptr, pf::DDBLT_COLORFILL | pf::DDBLT_WAIT, &fx);
    }
    m_top = top;
    m_left = left;
    m_width = width;
    m_height = height;
}

// The members and constructor go top first, but the output goes left first. With top 10, left 20,
// width 100, height 50 and an offset of (5, 5) the result is 25, 15, 125, 65.
void CViewport::GetRect(int out[4], const int* offset) const {
    out[0] = m_left;
    out[1] = m_top;
    out[2] = m_left + m_width;
    out[3] = m_top + m_height;
    if (offset) {
        out[0] += offset[0];
        out[2] += offset[0];
        out[1] += offset[1];
        out[3] += offset[1];
    }
}

// A missing device counts as software, so code that runs after this returned false may use
// m_device without testing it.
bool CViewport::UsesSoftware() const { return m_forceSoftware || !m_device || !m_device->IsDirect3D(); }

// The matrix is for row vectors: the axes stand in its columns and the translation in elements 12
// to 14. The up vector given need not be perpendicular to the direction, because a new one is made
// from the direction and the right axis.
void CViewport::MakeView(const QUVector& pos, const QUVector& dirIn, const QUVector& upIn, float roll,
                         QUMatrix* out) const {
    QUVector dir = dirIn, up = upIn, right, up2;
    VecCross(&right, &up, &dir);
    VecCross(&up2, &dir, &right);
    VecNormalise(&right);
    VecNormalise(&up2);
    VecNormalise(&dir);
    QUMatrix& m = *out;
    MatIdentity(&m);
    m.m[0] = right.x;
    m.m[4] = right.y;
    m.m[8] = right.z;
    m.m[1] = up2.x;
    m.m[5] = up2.y;
    m.m[9] = up2.z;
    m.m[2] = dir.x;
    m.m[6] = dir.y;
    m.m[10] = dir.z;
    // The dot products measure the eye position along each axis, so the axes must already have
    // unit length here.
    m.m[12] = -Dot(right, pos);
    m.m[13] = -Dot(up2, pos);
    m.m[14] = -Dot(dir, pos);
    // Roll is in degrees and is applied after the translation, so the picture turns about the
    // eye's own line of sight and the eye stays where it is.
    if (roll != 0.0f) {
        const float a = roll * 3.14159265358979f / 180.0f, c = std::cos(a), s = std::sin(a);
        QUMatrix rz;
        MatIdentity(&rz);
        rz.m[0] = c;
        rz.m[1] = s;
        rz.m[4] = -s;
        rz.m[5] = c;
        MatPostMultiply(&m, &rz);
    }
}

// A plain entity is not cast to CFrame and keeps the defaults set here: looking down -z with +y
// up.
void CViewport::GetViewMatrix(CEntity* frame, QUMatrix* out) {
    QUVector pos{0, 0, 0}, dir{0, 0, -1}, up{0, 1, 0};
    frame->GetPositionRelative(nullptr, &pos);
    if (frame->GetType() != CEntity::kTypeEntity)
        static_cast<CFrame*>(frame)->GetOrientationRelative(nullptr, &dir, &up);
    MakeView(pos, dir, up, 0.0f, out);
}

void CViewport::SetupCamera(CCamera* camera, CEntity* reference) {
    const float d = camera->GetProjectionDistance();
    m_projection = d;
    // A zero distance gives a zero reciprocal instead of infinity; the front clip below is treated
    // alike.
    m_projectionRecip = d != 0 ? 1.0f / d : 0.0f;
    m_front = camera->GetFrontClip();
    m_frontRecip = m_front != 0 ? 1.0f / m_front : 0.0f;
    m_back = camera->GetBackClip();
    const float hw = m_width / 2.0f, hh = m_height / 2.0f;
    // The side planes pass through the eye and the screen edges at depth d. The left edge point
    // (-hw, 0, d) dotted with (-d, 0, -hw) gives 0, while a point straight ahead gives a negative
    // value, so negative means inside. The order is left, right, bottom, top, front; no plane
    // stands for the back clip. Width 640 with d = 320 makes the left normal about (-0.71, 0,
    // -0.71).
    const QUVector normals[5] = {Normalised({-d, 0, -hw}),
                                 Normalised({d, 0, -hw}),
                                 Normalised({0, -d, -hh}),
                                 Normalised({0, d, -hh}),
                                 {0, 0, -1}};
    QUVector pos, dir, up;
    camera->GetPositionRelative(reference, &pos);
    camera->GetOrientationRelative(reference, &dir, &up);
    MakeView(pos, dir, up, camera->GetRoll(), &m_view);
    camera->SetViewMatrix(m_view);
    // Columns of the view rotation are the camera's right, up and direction in world space.
    const QUVector right{m_view.m[0], m_view.m[4], m_view.m[8]};
    const QUVector up2{m_view.m[1], m_view.m[5], m_view.m[9]};
    const QUVector fwd{m_view.m[2], m_view.m[6], m_view.m[10]};
    for (int i = 0; i < 5; ++i) {
        m_viewPlanes[i] = QUPlane{normals[i], i == 4 ? m_front : 0.0f};
        // The view rotation is undone by summing the camera axes weighted by the normal's
        // components. The axes are read from m_view, so roll is already in them.
        QUVector n{normals[i].x * right.x + normals[i].y * up2.x + normals[i].z * fwd.x,
                   normals[i].x * right.y + normals[i].y * up2.y + normals[i].z * fwd.y,
                   normals[i].x * right.z + normals[i].y * up2.z + normals[i].z * fwd.z};
        VecNormalise(&n);
        m_worldPlanes[i].normal = n;
        // Subtracting the eye's share lets a point be tested without moving it into view space:
        // normal · p + distance is above zero outside the plane. For the front plane in view space
        // that sum is front - z, positive for points nearer than the front clip.
        m_worldPlanes[i].distance = (i == 4 ? m_front : 0.0f) - Dot(n, pos);
    }
}

// Prepare runs between the renderers' Begin and End, as Render does in RenderScene. A camera with
// a parent is placed relative to root 0, so the "world" planes are then in that root's space.
void CViewport::RenderPass1(CCamera* camera, CScene* scene) {
    SetupCamera(camera, camera->GetParent() ? scene->GetRoot(0) : nullptr);
    m_context.camera = camera;
    CMeshRenderer::Begin(this, UsesSoftware());
    CLayeredMeshRenderer::Begin(this, UsesSoftware());
    for (int i = 0; i < CScene::kRoots; ++i)
        if (CEntity* r = scene->GetRoot(i)) r->Prepare(&m_context, true);
    CLayeredMeshRenderer::End();
    CMeshRenderer::End();
}

// The camera is set up again because another camera may have gone through SetupCamera since the
// first pass, as happens with cube faces.
void CViewport::RenderScene(CCamera* camera, CScene* scene) {
    SetupCamera(camera, camera->GetParent() ? scene->GetRoot(0) : nullptr);
    m_context.camera = camera;
    CMeshRenderer::Begin(this, UsesSoftware());
    CLayeredMeshRenderer::Begin(this, UsesSoftware());
    if (UsesSoftware())
        RenderSoftware(scene);
    else
        RenderDirect3D(camera, scene);
    CLayeredMeshRenderer::End();
    CMeshRenderer::End();
}

void CViewport::RenderSoftware(CScene* scene) {
    // Negative sizes count as zero; cast directly to size_t they would ask for an enormous buffer.
    const size_t pixels =
        static_cast<size_t>(m_width > 0 ? m_width : 0) * static_cast<size_t>(m_height > 0 ? m_height : 0);
    if (m_softColour.size() != pixels) {
        m_softColour.assign(pixels, 0);
        m_softDepth.assign(pixels, 0x7FFFFFFF);
    }
    // 0x7FFFFFFF is the largest value a 32-bit depth can hold, so it stands for the farthest
    // distance.
    if (m_clearZ) std::fill(m_softDepth.begin(), m_softDepth.end(), 0x7FFFFFFF);
    if (m_clearTarget) {
        // Packs the colour as RGB565 by dropping low bits: red 255, green 128, blue 0 becomes
        // 0xF800 | 0x0400 = 0xFC00.
        const uint16_t c =
            static_cast<uint16_t>(((m_red & 0xF8) << 8) | ((m_green & 0xFC) << 3) | (m_blue >> 3));
        std::fill(m_softColour.begin(), m_softColour.end(), c);
    }
    SetRasterTarget(m_softDepth.data(), m_softColour.data(), m_width, m_height);
    if (CEntity* bg = scene->GetBackground()) bg->Render(&m_context, true);
    for (int i = 0; i < CScene::kRoots; ++i)
        if (CEntity* r = scene->GetRoot(i)) r->Render(&m_context, true);
    // The rasteriser must not keep pointers into the two vectors, since a later resize can move
    // their storage.
    SetRasterTarget(nullptr, nullptr, 0, 0);
    // Onto the device's back surface at the viewport's rectangle.
    if (m_device && m_device->GetBackBuffer()) {
        pf::Surface* back = m_device->GetBackBuffer();
        pf::SurfaceDesc desc;
        // If the lock fails the frame is still complete in m_softColour; just the copy to the
        // device is skipped.
        if (pf::Succeeded(back->Lock(nullptr, &desc, pf::DDLOCK_WAIT, nullptr))) {
            for (int y = 0; y < m_height; ++y) {
                const int dy = m_top + y;
                if (dy < 0 || dy >= static_cast<int>(desc.height)) continue;
                // The pitch counts bytes and may exceed the visible row, hence the byte arithmetic
                // before the cast to 16-bit pixels.
                uint16_t* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(desc.surface) +
                                                            static_cast<size_t>(dy) * desc.pitch);
                for (int x = 0; x < m_width; ++x) {
                    const int dx = m_left + x;
                    if (dx >= 0 && dx < static_cast<int>(desc.width))
                        row[dx] = m_softColour[static_cast<size_t>(y) * m_width + x];
                }
            }
            back->Unlock(nullptr);
        }
    }
}

namespace {

// Render states are 32-bit integers, and the float ones expect the float's bit pattern, not its
// rounded value: 1.0f is passed as 0x3F800000. The memcpy does this without breaking the aliasing
// rules.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

void CViewport::RenderDirect3D(CCamera* camera, CScene* scene) {
    CRenderDevice* dev = m_device;
    pf::Device* d3d = dev->GetD3DDevice();
    if (!d3d) return;
    dev->SetDeviceViewport(m_left, m_top, m_width, m_height);
    if (!scene->GetBackground()) {
        // Direct3D rejects a stencil clear on a depth buffer that has no stencil bits, so the flag
        // depends on the device.
        const uint32_t stencil = (dev->flags & kDeviceStencil) ? pf::D3DCLEAR_STENCIL : 0;
        const uint32_t colour =
            static_cast<uint32_t>(m_red) << 16 | static_cast<uint32_t>(m_green) << 8 | m_blue;
        pf::Rect rect{m_left, m_top, m_left + m_width, m_top + m_height};
        if (m_clearTarget)
            d3d->Clear(1, &rect, pf::D3DCLEAR_TARGET | (m_clearZ ? pf::D3DCLEAR_ZBUFFER | stencil : 0),
                       colour, 1.0f, 0);
        else if (m_clearZ)
            d3d->Clear(1, &rect, pf::D3DCLEAR_ZBUFFER | stencil, 0, 1.0f, 0);
    }
    // Projection: the vertical angle is the horizontal one scaled by height / width.
    const float d = m_projection, hw = m_width / 2.0f;
    float h, v;
    // Both angles are half angles. Width 640, height 480 and d = 320 give h = 45 degrees and v =
    // 45 * 480 / 640 = 33.75. A field of view set on the camera replaces both, and is itself used
    // as the half angle.
    if (camera->GetFieldOfView() == 0.0f) {
        h = std::asin(hw / std::sqrt(hw * hw + d * d));
        v = m_width ? h * static_cast<float>(m_height) / static_cast<float>(m_width) : h;
    } else {
        h = v = camera->GetFieldOfView() * 3.14159265358979f / 180.0f;
    }
    const float front = camera->GetFrontClip(), back = camera->GetBackClip();
    // Maps the front clip to depth 0 and the back clip to 1 after the divide by z. With 8 and
    // 4096, q is 4096 / 4088: z = 8 gives 0, and z = 4096 gives q * 4088 / 4096 = 1. Equal clips
    // would divide by zero, so q is then 1.
    const float q = back != front ? back / (back - front) : 1.0f;
    QUMatrix proj{};
    proj.m[0] = 1.0f / std::tan(h);
    proj.m[5] = 1.0f / std::tan(v);
    proj.m[10] = q;
    proj.m[11] = 1.0f;
    proj.m[14] = -q * front;
    dev->SetTransform(pf::D3DTRANSFORMSTATE_PROJECTION, &proj);
    QUMatrix view = m_view;
    view.m[3] = view.m[7] = view.m[11] = 0.0f;
    view.m[15] = 1.0f;
    dev->SetTransform(pf::D3DTRANSFORMSTATE_VIEW, &view);
    dev->SetRenderState(pf::D3DRENDERSTATE_ZENABLE, 1);
    dev->SetRenderState(pf::D3DRENDERSTATE_ZWRITEENABLE, 1);
    dev->SetRenderState(pf::D3DRENDERSTATE_AMBIENT, scene->GetAmbient());
    dev->RestoreSurfaces();

    // Active scene lights are packed into the device's slots from 0 up: if just lights 2 and 5 are
    // on, they take slots 0 and 1. Lights beyond the eighth active one are dropped.
    uint32_t slot = 0;
    for (int i = 0; i < CScene::kLights && slot < 8; ++i) {
        pf::Light light;
        if (scene->GetLightState(i) == 1 && scene->GetLight(i, &light)) {
            d3d->SetLight(slot, &light);
            d3d->LightEnable(slot, true);
            ++slot;
        }
    }
    // The device remembers enabled lights between frames, so the slots left over must be switched
    // off.
    for (; slot < 8; ++slot) d3d->LightEnable(slot, false);

    // Returning here is fine for the renderers, as RenderScene still calls their End.
    if (pf::Failed(d3d->BeginScene())) {
        BrevanDebugWarningStub("Failed to begin scene!\n");
        return;
    }
    bool fogSet = false;
    if (CEntity* bg = scene->GetBackground()) {
        dev->SetRenderState(pf::D3DRENDERSTATE_FOGENABLE, scene->GetBackgroundFog() && dev->fogOn ? 1 : 0);
        fogSet = true;
        // With a background the clear above was skipped, so old depths may remain; comparing with
        // ALWAYS keeps them from hiding it.
        dev->SetRenderState(pf::D3DRENDERSTATE_ZFUNC, pf::D3DCMP_ALWAYS);
        dev->BeginLayer(back);
        bg->Render(&m_context, true);
        dev->FlushTransparent();
        dev->EndLayer();
    }
    // With a background and fog off, the fog state was already set to 0 above. In the other cases
    // it must be set here, since the background may have turned it off or nothing has touched it
    // this frame.
    if (!fogSet || dev->fogOn) {
        if (dev->fogOn) {
            dev->SetRenderState(pf::D3DRENDERSTATE_FOGENABLE, 1);
            dev->SetRenderState(pf::D3DRENDERSTATE_FOGCOLOR, dev->fogColour);
            dev->SetRenderState(pf::D3DRENDERSTATE_FOGTABLEMODE, pf::D3DFOG_NONE);
            if (dev->fogMode == 0) {
                dev->SetRenderState(pf::D3DRENDERSTATE_FOGSTART, FloatBits(dev->fogStart));
                dev->SetRenderState(pf::D3DRENDERSTATE_FOGEND, FloatBits(dev->fogEnd));
                dev->SetRenderState(pf::D3DRENDERSTATE_FOGVERTEXMODE, pf::D3DFOG_LINEAR);
                dev->SetRenderState(pf::D3DRENDERSTATE_RANGEFOGENABLE, 1);
            } else {
                dev->SetRenderState(pf::D3DRENDERSTATE_FOGDENSITY, FloatBits(dev->fogDensity));
            }
        } else {
            dev->SetRenderState(pf::D3DRENDERSTATE_FOGENABLE, 0);
        }
    }
    if (dev->separateTextureMemories) {
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHAFUNC, pf::D3DCMP_NOTEQUAL);
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHAREF, 0);
    } else {
        // An alpha of 128 is rejected and 129 is drawn; in the branch above, an alpha of 1 is
        // enough.
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHAREF, 0x80);
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHAFUNC, pf::D3DCMP_GREATER);
    }
    // Ends the background's ALWAYS comparison; without this, roots would cover each other by
    // drawing order instead of depth.
    dev->SetRenderState(pf::D3DRENDERSTATE_ZFUNC, pf::D3DCMP_LESSEQUAL);
    for (int i = 0; i < CScene::kRoots; ++i) {
        CEntity* r = scene->GetRoot(i);
        if (!r) continue;
        dev->BeginLayer(back);
        r->Render(&m_context, true);
        if (!scene->GetDecalChain(i).empty()) RenderDecal(scene->GetDecalChain(i), m_view, this);
        dev->FlushTransparent();
        dev->EndLayer();
    }
    for (const std::unique_ptr<CPolyBuffer>& p : m_polyBuffers)
        if (p) dev->DrawPolyBuffer(p.get());
    // The top byte is the fade's alpha, so 0x00FFFFFF draws nothing. The fade comes last and thus
    // covers the poly buffers too.
    if (m_fade >> 24) dev->DrawFade(m_fade, m_left, m_top, m_width, m_height);
    d3d->EndScene();
}

// The new buffer is built and tested before it replaces the old one, so a failure costs the slot
// nothing. The slot owns the buffer: the returned pointer is dead once the slot is freed or filled
// again.
CPolyBuffer* CViewport::NewPolyBuffer(int slot, uint32_t triangles) {
    if (slot < 0 || slot >= kPolyBufferSlots) return nullptr;
    auto buffer = std::make_unique<CPolyBuffer>(m_device, triangles);
    if (!buffer->HasBuffer()) return nullptr;
    m_polyBuffers[slot] = std::move(buffer);
    return m_polyBuffers[slot].get();
}

CPolyBuffer* CViewport::GetPolyBuffer(int slot) const {
    return slot >= 0 && slot < kPolyBufferSlots ? m_polyBuffers[slot].get() : nullptr;
}

void CViewport::FreePolyBuffer(int slot) {
    if (slot >= 0 && slot < kPolyBufferSlots) m_polyBuffers[slot].reset();
}

// The surface is made on first use. Success is judged by the surfaces present afterwards, and a
// depth surface is required because RenderInto uses it without a test.
bool CViewport::PrepareTarget(CTexture* texture, uint32_t needFlags) {
    if (UsesSoftware() || !texture || (texture->flags & needFlags) != needFlags) return false;
    if (!m_device->GetD3DDevice()) return false;
    if (!texture->deviceSurface) m_device->CreateTextureSurface(texture);
    return texture->deviceSurface && texture->targetZ;
}

bool CViewport::RenderInto(pf::Surface* target, pf::Surface* depth, CCamera* camera, CScene* scene) {
    // The device keeps its target-sized viewport when ours does not fit the target: the scene
    // would be drawn there with our projection, squeezed and shifted. Such a draw is refused.
    if (m_left < 0 || m_top < 0 || m_width <= 0 || m_height <= 0 ||
        static_cast<int64_t>(m_left) + m_width > static_cast<int64_t>(target->Width()) ||
        static_cast<int64_t>(m_top) + m_height > static_cast<int64_t>(target->Height()))
        return false;
    // Surface memory can be lost, for instance on a display mode change, and must be restored
    // before it can be drawn into.
    for (pf::Surface* s : {target, depth})
        if (s->IsLost() != pf::DD_OK) s->Restore();
    pf::Device* d3d = m_device->GetD3DDevice();
    if (pf::Failed(d3d->SetRenderTarget(target, 0))) return false;
    RenderScene(camera, scene);
    // Whatever the scene did, the next frame draws into the back surface again.
    if (pf::Surface* back = m_device->GetBackBuffer()) d3d->SetRenderTarget(back, 0);
    return true;
}

// Runs the drawing pass alone; unlike RenderCubeMap, it does not call RenderPass1 for the camera.
bool CViewport::RenderToTexture(CCamera* camera, CScene* scene, CTexture* texture) {
    if (!camera || !scene || !PrepareTarget(texture, kTexRenderTarget)) return false;
    return RenderInto(texture->deviceSurface, texture->targetZ, camera, scene);
}

bool CViewport::RenderCubeMap(CScene* scene, CEntity* frame, CTexture* texture, uint32_t faceMask) {
    if (!scene || !frame || !PrepareTarget(texture, kTexRenderTarget | kTexCubeMap)) return false;
    struct Face {
        QUVector direction, up;
    };
    // The order matches the bits of faceMask, so a mask of 0x5 draws +x and +y. The y faces take
    // their up vector along z because y would be parallel to their direction.
    static constexpr Face kFaces[6] = {
        {{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}},
        {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}},
    };
    QUVector position;
    frame->GetPositionRelative(nullptr, &position);
    bool drawn = true;
    for (int face = 0; face < 6; ++face) {
        if (!(faceMask & (1u << face))) continue;
        // Face 0 is the texture's own surface and faces 1 to 5 are cubeFaces[0] to [4]. A missing
        // face ends the call, leaving the faces before it drawn.
        pf::Surface* target = face == 0 ? texture->deviceSurface : texture->cubeFaces[face - 1];
        if (!target) return false;
        // Half the width as projection distance gives 45 degrees to each side: a 256-pixel texture
        // has d = 128 and, with a viewport as wide, hw = 128.
        CCamera camera(texture->width / 2.0f);
        camera.SetPosition(position);
        camera.SetOrientation(kFaces[face].direction, kFaces[face].up);
        RenderPass1(&camera, scene);
        // RenderInto stands first in the && so that a face is still drawn after an earlier one
        // failed.
        drawn = RenderInto(target, texture->targetZ, &camera, scene) && drawn;
    }
    return drawn;
}

void CViewport::Update() {
    if (m_device) m_device->UpdateViewport(this);
}
