// Our software 3D device, standing in for the fixed-function device the engine was written
// against: render and texture-stage states, world / view / projection transforms in the
// row-vector convention (p' = p * M), clipping inside the device, indexed triangle lists with
// 16-bit indices, pre-transformed vertices, counter-clockwise back faces culled by default,
// Gouraud and flat shading, texture stage 0 (modulate, select, blend by texture alpha; an unbound
// texture reads as opaque white), bilinear wrap sampling, alpha test, the blend modes the engine
// uses, a 16-bit z-buffer, fixed-function lights and materials,
// and perspective-correct texturing.
//
// It draws into a 16-bit (RGB565 or 555) render target surface, with the z-buffer surface
// attached to it (Surface::AddAttachedSurface). Textures are surfaces in any of the formats
// Device::EnumTextureFormats reports; the device converts a texture for sampling when its
// content changes (Surface::ContentVersion).
#pragma once

#include "platform/ddraw.h"

#include <cstdint>

namespace pf {

constexpr HResult D3D_OK = 0;
constexpr HResult D3DERR_INVALIDCALL = -101;
constexpr HResult D3DERR_INVALIDPRIMITIVETYPE = -102;
constexpr HResult D3DERR_INVALIDVERTEXTYPE = -103;
constexpr HResult D3DERR_VBUF_LOCKED = -104;
constexpr HResult D3DERR_NOTINBEGIN = -105;
constexpr HResult D3DERR_INBEGIN = -106;
constexpr HResult D3DERR_LIGHT_SET_FAILED = -107;
constexpr HResult D3DERR_SCENE_IN_SCENE = -108;
constexpr HResult D3DERR_SCENE_NOT_IN_SCENE = -109;
constexpr HResult D3DERR_ZBUFFER_NOTPRESENT = -110;
constexpr HResult D3DERR_TOOMANYOPERATIONS = -111;
constexpr HResult D3DERR_UNSUPPORTEDCOLOROPERATION = -112;

// Device guids.
extern const Guid IID_Direct3DHALDevice;
extern const Guid IID_Direct3DTnLHalDevice;
extern const Guid IID_Direct3DRGBDevice;

// ---------------------------------------------------------------------------------------------
// Render states (ids below 160: the engine caches them by number)
enum RenderState : uint32_t {
    D3DRENDERSTATE_TEXTUREHANDLE = 1,
    D3DRENDERSTATE_ANTIALIAS = 2,
    D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
    D3DRENDERSTATE_ZENABLE = 7,
    D3DRENDERSTATE_FILLMODE = 8,
    D3DRENDERSTATE_SHADEMODE = 9,
    D3DRENDERSTATE_ZWRITEENABLE = 14,
    D3DRENDERSTATE_ALPHATESTENABLE = 15,
    D3DRENDERSTATE_LASTPIXEL = 16,
    D3DRENDERSTATE_SRCBLEND = 19,
    D3DRENDERSTATE_DESTBLEND = 20,
    D3DRENDERSTATE_CULLMODE = 22,
    D3DRENDERSTATE_ZFUNC = 23,
    D3DRENDERSTATE_ALPHAREF = 24,
    D3DRENDERSTATE_ALPHAFUNC = 25,
    D3DRENDERSTATE_DITHERENABLE = 26,
    D3DRENDERSTATE_ALPHABLENDENABLE = 27,
    D3DRENDERSTATE_FOGENABLE = 28,
    D3DRENDERSTATE_SPECULARENABLE = 29,
    D3DRENDERSTATE_FOGCOLOR = 34,
    D3DRENDERSTATE_FOGTABLEMODE = 35,
    D3DRENDERSTATE_FOGSTART = 36,
    D3DRENDERSTATE_FOGEND = 37,
    D3DRENDERSTATE_FOGDENSITY = 38,
    D3DRENDERSTATE_COLORKEYENABLE = 41,
    D3DRENDERSTATE_ZBIAS = 47,
    D3DRENDERSTATE_RANGEFOGENABLE = 48,
    D3DRENDERSTATE_STENCILENABLE = 52,
    D3DRENDERSTATE_TEXTUREFACTOR = 60,
    D3DRENDERSTATE_WRAP0 = 128,
    D3DRENDERSTATE_CLIPPING = 136,
    D3DRENDERSTATE_LIGHTING = 137,
    D3DRENDERSTATE_EXTENTS = 138,
    D3DRENDERSTATE_AMBIENT = 139,
    D3DRENDERSTATE_FOGVERTEXMODE = 140,
    D3DRENDERSTATE_COLORVERTEX = 141,
    D3DRENDERSTATE_LOCALVIEWER = 142,
    D3DRENDERSTATE_NORMALIZENORMALS = 143,
    D3DRENDERSTATE_COLORKEYBLENDENABLE = 144,
    D3DRENDERSTATE_DIFFUSEMATERIALSOURCE = 145,
    D3DRENDERSTATE_SPECULARMATERIALSOURCE = 146,
    D3DRENDERSTATE_AMBIENTMATERIALSOURCE = 147,
    D3DRENDERSTATE_EMISSIVEMATERIALSOURCE = 148,
    D3DRENDERSTATE_VERTEXBLEND = 151,
    D3DRENDERSTATE_CLIPPLANEENABLE = 152,
};
constexpr uint32_t kRenderStateCount = 160;

// Texture-stage states (ids below 25).
enum TextureStageState : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_ADDRESS = 12,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_BORDERCOLOR = 15,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
    D3DTSS_MIPMAPLODBIAS = 19,
    D3DTSS_MAXMIPLEVEL = 20,
    D3DTSS_MAXANISOTROPY = 21,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
};
constexpr uint32_t kTextureStageStateCount = 25;
constexpr uint32_t kMaxTextureStages = 8;

// Values.
// clang-format off
enum : uint32_t {
    // D3DTOP_*: stage colour / alpha operations
    D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1 = 2, D3DTOP_SELECTARG2 = 3, D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5, D3DTOP_MODULATE4X = 6, D3DTOP_ADD = 7, D3DTOP_ADDSIGNED = 8,
    D3DTOP_SUBTRACT = 10, D3DTOP_BLENDDIFFUSEALPHA = 12, D3DTOP_BLENDTEXTUREALPHA = 13,
    // D3DTA_*: stage arguments
    D3DTA_DIFFUSE = 0, D3DTA_CURRENT = 1, D3DTA_TEXTURE = 2, D3DTA_TFACTOR = 3, D3DTA_SPECULAR = 4,
    D3DTA_COMPLEMENT = 0x10, D3DTA_ALPHAREPLICATE = 0x20,
    // D3DBLEND_*
    D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCCOLOR = 3, D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6, D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8, D3DBLEND_DESTCOLOR = 9, D3DBLEND_INVDESTCOLOR = 10,
    // D3DCMP_*
    D3DCMP_NEVER = 1, D3DCMP_LESS = 2, D3DCMP_EQUAL = 3, D3DCMP_LESSEQUAL = 4, D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6, D3DCMP_GREATEREQUAL = 7, D3DCMP_ALWAYS = 8,
    // D3DCULL_*
    D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3,
    // D3DSHADE_*
    D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3,
    // D3DFILL_*
    D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3,
    // D3DTADDRESS_*
    D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3, D3DTADDRESS_BORDER = 4,
    // D3DTFG_* (magnification), D3DTFN_* (minification), D3DTFP_* (mip)
    D3DTFG_POINT = 1, D3DTFG_LINEAR = 2, D3DTFN_POINT = 1, D3DTFN_LINEAR = 2,
    D3DTFP_NONE = 1, D3DTFP_POINT = 2, D3DTFP_LINEAR = 3,
    // D3DZB_*
    D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2,
    // D3DFOG_*
    D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3,
    // D3DMCS_* (material colour sources)
    D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2,
};
// clang-format on

enum TransformState : uint32_t {
    D3DTRANSFORMSTATE_WORLD = 1,
    D3DTRANSFORMSTATE_VIEW = 2,
    D3DTRANSFORMSTATE_PROJECTION = 3,
};

enum PrimitiveType : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum LightType : uint32_t {
    D3DLIGHT_POINT = 1,
    D3DLIGHT_SPOT = 2,
    D3DLIGHT_DIRECTIONAL = 3,
};

// Flexible vertex formats: which components a vertex holds, in this order, each a dword or
// float: position (3 floats, or 4 with rhw for pre-transformed), the reserved dword,
// normal (3 floats), diffuse (0xAARRGGBB), specular (0xAARRGGBB), then per coordinate set u, v.
constexpr uint32_t D3DFVF_XYZ = 0x002;
constexpr uint32_t D3DFVF_XYZRHW = 0x004;
constexpr uint32_t D3DFVF_POSITION_MASK = 0x00E;
constexpr uint32_t D3DFVF_NORMAL = 0x010;
constexpr uint32_t D3DFVF_RESERVED1 = 0x020;
constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
constexpr uint32_t D3DFVF_SPECULAR = 0x080;
constexpr uint32_t D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr uint32_t D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr uint32_t D3DFVF_TEX0 = 0x000;
constexpr uint32_t D3DFVF_TEX1 = 0x100;
constexpr uint32_t D3DFVF_TEX2 = 0x200;
constexpr uint32_t D3DFVF_VERTEX = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;  // 0x112
constexpr uint32_t D3DFVF_LVERTEX =
    D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;                   // 0x1E2
constexpr uint32_t D3DFVF_TLVERTEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;  // 0x1C4

// Size in bytes of one vertex of the format (0 for a format the device cannot read).
uint32_t FvfStride(uint32_t fvf);

// Clear flags.
constexpr uint32_t D3DCLEAR_TARGET = 0x1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

// Draw flags.
constexpr uint32_t D3DDP_WAIT = 0x1;
constexpr uint32_t D3DDP_DONOTCLIP = 0x4;
constexpr uint32_t D3DDP_DONOTUPDATEEXTENTS = 0x8;
constexpr uint32_t D3DDP_DONOTLIGHT = 0x10;

// Vertex-buffer capabilities and ProcessVertices operations.
constexpr uint32_t D3DVBCAPS_SYSTEMMEMORY = 0x800;
constexpr uint32_t D3DVBCAPS_WRITEONLY = 0x10000;
constexpr uint32_t D3DVBCAPS_OPTIMIZED = 0x80000000;
constexpr uint32_t D3DVBCAPS_DONOTCLIP = 0x1;
constexpr uint32_t D3DVOP_LIGHT = 0x400;
constexpr uint32_t D3DVOP_TRANSFORM = 0x1;
constexpr uint32_t D3DVOP_CLIP = 0x4;
constexpr uint32_t D3DVOP_EXTENTS = 0x8;

// Device capability bits (DeviceDesc::devCaps).
constexpr uint32_t D3DDEVCAPS_FLOATTLVERTEX = 0x1;
constexpr uint32_t D3DDEVCAPS_EXECUTESYSTEMMEMORY = 0x10;
constexpr uint32_t D3DDEVCAPS_TLVERTEXSYSTEMMEMORY = 0x40;
constexpr uint32_t D3DDEVCAPS_TEXTURESYSTEMMEMORY = 0x100;
constexpr uint32_t D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x400;
constexpr uint32_t D3DDEVCAPS_SEPARATETEXTUREMEMORIES = 0x4000;
constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr uint32_t D3DDEVCAPS_HWRASTERIZATION = 0x80000;
// Triangle texture filter capabilities (PrimCaps::textureFilterCaps).
constexpr uint32_t D3DPTFILTERCAPS_NEAREST = 0x1;
constexpr uint32_t D3DPTFILTERCAPS_LINEAR = 0x2;
constexpr uint32_t D3DPTFILTERCAPS_MINFPOINT = 0x100;
constexpr uint32_t D3DPTFILTERCAPS_MINFLINEAR = 0x200;
constexpr uint32_t D3DPTFILTERCAPS_MAGFPOINT = 0x1000000;
constexpr uint32_t D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;
// Texture capabilities (PrimCaps::textureCaps).
constexpr uint32_t D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
constexpr uint32_t D3DPTEXTURECAPS_ALPHA = 0x4;
constexpr uint32_t D3DPTEXTURECAPS_SQUAREONLY = 0x20;

// ---------------------------------------------------------------------------------------------
// Records

struct Vector3 {
    float x = 0, y = 0, z = 0;
};

struct ColorValue {
    float r = 0, g = 0, b = 0, a = 0;
};

// Row-major 4x4; points are row vectors, so m[3][0..2] is the translation.
struct Matrix {
    float m[4][4] = {};
    static Matrix Identity() {
        Matrix r;
        r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
        return r;
    }
};

struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

struct Material {
    ColorValue diffuse, ambient, specular, emissive;
    float power = 0.0f;
};

struct Light {
    LightType type = D3DLIGHT_POINT;
    ColorValue diffuse, specular, ambient;
    Vector3 position, direction;
    float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
    float theta = 0, phi = 0;
};

struct PrimCaps {
    uint32_t textureCaps = 0;
    uint32_t textureFilterCaps = 0;
    uint32_t textureBlendCaps = 0;
    uint32_t shadeCaps = 0;
    uint32_t zCmpCaps = 0;
    uint32_t alphaCmpCaps = 0;
    uint32_t srcBlendCaps = 0;
    uint32_t destBlendCaps = 0;
};

struct DeviceDesc {
    uint32_t devCaps = 0;
    PrimCaps triCaps, lineCaps;
    uint32_t deviceRenderBitDepth = 0;
    uint32_t deviceZBufferBitDepth = 0;
    uint32_t minTextureWidth = 0, minTextureHeight = 0;
    uint32_t maxTextureWidth = 0, maxTextureHeight = 0;
    uint32_t maxTextureBlendStages = 0;
    uint32_t maxSimultaneousTextures = 0;
    uint32_t maxActiveLights = 0;
    Guid deviceGUID;
};

struct VertexBufferDesc {
    uint32_t size = sizeof(VertexBufferDesc);
    uint32_t caps = 0;  // D3DVBCAPS_*
    uint32_t fvf = 0;
    uint32_t numVertices = 0;
};

// Enumeration callbacks: return true to go on, false to stop.
using DeviceEnumCallback = bool (*)(const char* description, const char* name, const DeviceDesc* desc,
                                    void* context);
using PixelFormatEnumCallback = bool (*)(const PixelFormat* format, void* context);

// ---------------------------------------------------------------------------------------------
// Objects

class Device;

class VertexBuffer : public Object {
public:
    // Lock hands out the whole buffer; locks nest. size may be null.
    HResult Lock(uint32_t flags, void** data, uint32_t* size);
    HResult Unlock();
    HResult GetVertexBufferDesc(VertexBufferDesc* desc) const;
    // Transforms (and with D3DVOP_LIGHT lights) count vertices of src from srcIndex into this
    // buffer, which must be pre-transformed (D3DFVF_XYZRHW) with room from destIndex. Vertices
    // outside the viewport volume keep their projected values (rhw of a vertex behind the eye is 0).
    HResult ProcessVertices(uint32_t op, uint32_t destIndex, uint32_t count, VertexBuffer* src,
                            uint32_t srcIndex, Device* device, uint32_t flags);

    // Ours
    uint32_t Fvf() const { return desc_.fvf; }
    uint32_t Stride() const { return stride_; }
    uint32_t Count() const { return desc_.numVertices; }
    const uint8_t* Data() const { return data_; }
    bool IsLocked() const { return locks_ > 0; }

private:
    friend class Direct3D;
    VertexBuffer() = default;
    ~VertexBuffer() override;
    VertexBufferDesc desc_;
    uint32_t stride_ = 0;
    uint8_t* data_ = nullptr;
    int locks_ = 0;
};

struct DeviceImpl;

class Device : public Object {
public:
    HResult GetCaps(DeviceDesc* desc) const;
    HResult EnumTextureFormats(PixelFormatEnumCallback callback, void* context);

    HResult SetRenderState(uint32_t state, uint32_t value);
    HResult GetRenderState(uint32_t state, uint32_t* value) const;
    HResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
    HResult GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) const;
    // texture null unbinds (the stage then reads opaque white). The device holds a reference.
    HResult SetTexture(uint32_t stage, Surface* texture);
    HResult GetTexture(uint32_t stage, Surface** texture);

    HResult SetTransform(uint32_t which, const Matrix* matrix);
    HResult GetTransform(uint32_t which, Matrix* matrix) const;
    HResult MultiplyTransform(uint32_t which, const Matrix* matrix);
    HResult SetViewport(const Viewport* viewport);
    HResult GetViewport(Viewport* viewport) const;
    // rects null (count 0) clears the viewport; rects are clipped to the viewport. colour is
    // 0xAARRGGBB, z 0..1.
    HResult Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
                  uint32_t stencil);

    HResult SetMaterial(const Material* material);
    HResult GetMaterial(Material* material) const;
    HResult SetLight(uint32_t index, const Light* light);
    HResult GetLight(uint32_t index, Light* light) const;
    HResult LightEnable(uint32_t index, bool enable);
    HResult GetLightEnable(uint32_t index, bool* enable) const;

    HResult BeginScene();
    HResult EndScene();

    // Draw calls. Vertices are in the layout of their format; indices are 16-bit and count from
    // the first vertex given (startVertex for the vertex-buffer forms), and any index at or beyond
    // the vertex count makes the call fail with D3DERR_INVALIDCALL before anything is drawn.
    HResult DrawPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                          uint32_t flags);
    HResult DrawIndexedPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                 const uint16_t* indices, uint32_t indexCount, uint32_t flags);
    HResult DrawPrimitiveVB(uint32_t type, VertexBuffer* vb, uint32_t startVertex, uint32_t vertexCount,
                            uint32_t flags);
    HResult DrawIndexedPrimitiveVB(uint32_t type, VertexBuffer* vb, uint32_t startVertex,
                                   uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                   uint32_t flags);

    HResult ValidateDevice(uint32_t* passes) const;
    HResult PreLoad(Surface* texture);
    HResult GetRenderTarget(Surface** target);
    HResult SetRenderTarget(Surface* target, uint32_t flags);

    // Ours: triangles that reached the rasteriser since creation (tests, metrics).
    uint64_t TrianglesDrawn() const;
    // Ours: the render target's Blt(dstRect, src, srcRect, 0), a plain copy, for a background
    // the scene is drawn over. An unscaled copy of another 16-bit surface of the same format
    // waits (the target and the source finish it when used otherwise, as a batch) and is done
    // only where the next batch of opaque draws leaves the target's pixels showing: the pixels its
    // opaque triangles cover are never copied. The picture is the same as blitting first.
    HResult BltBackground(const Rect* dstRect, Surface* src, const Rect* srcRect);

private:
    friend class Direct3D;
    friend class VertexBuffer;
    Device();
    ~Device() override;
    DeviceImpl* impl_ = nullptr;
};

class Direct3D : public Object {
public:
    // One device: hardware rasterisation and linear filtering, no hardware transform and
    // lighting, one texture stage, no separate texture memories.
    HResult EnumDevices(DeviceEnumCallback callback, void* context);
    // Exactly one format: flags DDPF_ZBUFFER, z depth 16.
    HResult EnumZBufferFormats(const Guid& device, PixelFormatEnumCallback callback, void* context);
    // target: the render target (a 16-bit surface with DDSCAPS_3DDEVICE or any RGB565 / 555
    // surface) with its z-buffer attached, when z is to be used.
    HResult CreateDevice(const Guid& device, Surface* target, Device** out);
    HResult CreateVertexBuffer(const VertexBufferDesc* desc, VertexBuffer** out, uint32_t flags);
    HResult EvictManagedTextures() { return D3D_OK; }

private:
    friend class DirectDraw;
    Direct3D() = default;
    ~Direct3D() override = default;
};

}  // namespace pf
