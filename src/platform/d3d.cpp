// The software device: enumeration, its objects and its states. The device's other work is in
// the d3d_*.cpp files d3d_device.h lists.
#include "platform/d3d.h"

#include "platform/d3d_device.h"

#include <cstdlib>
#include <new>

namespace pf {

const Guid IID_Direct3DHALDevice = {
    {0x84, 0xE6, 0x3D, 0xE0, 0x46, 0xAA, 0xD3, 0x11, 0x9B, 0x60, 0x53, 0x6B, 0x61, 0x72, 0x76, 0x01}};
const Guid IID_Direct3DTnLHalDevice = {
    {0x84, 0xE6, 0x3D, 0xE0, 0x46, 0xAA, 0xD3, 0x11, 0x9B, 0x60, 0x53, 0x6B, 0x61, 0x72, 0x76, 0x02}};
const Guid IID_Direct3DRGBDevice = {
    {0x84, 0xE6, 0x3D, 0xE0, 0x46, 0xAA, 0xD3, 0x11, 0x9B, 0x60, 0x53, 0x6B, 0x61, 0x72, 0x76, 0x03}};

namespace sw {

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

}  // namespace sw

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
    sw::FvfLayout layout;
    return sw::DecodeFvf(fvf, layout) ? layout.stride : 0;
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
    desc->maxActiveLights = sw::kMaxActiveLights;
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
    Matrix product = sw::Multiply(*matrix, current);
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
    if (!light || index >= sw::kMaxLights) return D3DERR_INVALIDCALL;
    if (light->type < D3DLIGHT_POINT || light->type > D3DLIGHT_DIRECTIONAL) return D3DERR_LIGHT_SET_FAILED;
    impl_->lights[index].light = *light;
    impl_->lights[index].set = true;
    return D3D_OK;
}

HResult Device::GetLight(uint32_t index, Light* light) const {
    if (!light || index >= sw::kMaxLights || !impl_->lights[index].set) return D3DERR_INVALIDCALL;
    *light = impl_->lights[index].light;
    return D3D_OK;
}

HResult Device::LightEnable(uint32_t index, bool enable) {
    if (index >= sw::kMaxLights) return D3DERR_INVALIDCALL;
    sw::LightSlot& slot = impl_->lights[index];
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
        for (const sw::LightSlot& s : impl_->lights) on += s.enabled ? 1 : 0;
        if (on >= sw::kMaxActiveLights) return D3DERR_LIGHT_SET_FAILED;
    }
    slot.enabled = enable;
    return D3D_OK;
}

HResult Device::GetLightEnable(uint32_t index, bool* enable) const {
    if (!enable || index >= sw::kMaxLights) return D3DERR_INVALIDCALL;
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

}  // namespace pf
