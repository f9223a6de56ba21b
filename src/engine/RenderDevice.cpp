/*
 * Builds, presents and tears down a DirectDraw and Direct3D drawing device, and keeps the list of
 * live ones. A factory function fills in the fields, then Finish runs Initialise, which gets the
 * surface object, sets cooperation and makes the surfaces; a 3D device goes on to the z-buffer,
 * the 3D device, its states and the fixed buffers. Later steps use what earlier ones stored in the
 * device, so their order matters. When a step fails, Finish calls Shutdown to release whatever the
 * fields still hold. Windowed devices present through UpdateViewport, full-screen ones through
 * Flip.
 */
#include "engine/RenderDevice.h"

#include <algorithm>
#include <cstring>

#include "base/BrevanReport.h"
#include "engine/ScreenShot.h"
#include "engine/Texture.h"
#include "engine/VertexBufferPool.h"
#include "platform/process.h"

namespace {

// The list is a function-local static, built at the first call, so code running during static
// initialisation can use it too.
std::vector<CRenderDevice*>& Devices() {
    static std::vector<CRenderDevice*> devices;
    return devices;
}

template <typename T>
void SafeRelease(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// --- Driver choice ---------------------------------------------------------------------------

struct DriverChoice {
    // Carries the best driver so far through the enumeration. The chosen pointer owns one
    // reference, which ChooseDriver hands on to the device.
    uint32_t deviceFlags = 0;
    pf::DirectDraw* chosen = nullptr;
    int bestScore = -1;
    bool chosenTnL = false;
};

struct DeviceScore {
    bool tnlAllowed = true;
    int score = 0;
    bool tnl = false;
};

// Rates one 3D device from 0 to 2 for VisitDriver. Without hardware rasterization it stays at 0; a
// filter better than nearest gives 1, and allowed hardware transform and lighting adds 1.
bool ScoreDevice(const char*, const char*, const pf::DeviceDesc* desc, void* context) {
    auto* s = static_cast<DeviceScore*>(context);
    // The driver's score is that of the last device reported.
    s->score = 0;
    s->tnl = false;
    if (!(desc->devCaps & pf::D3DDEVCAPS_HWRASTERIZATION)) return true;
    // Masking out the nearest filter leaves the other filter bits, so a device offering nearest
    // alone gets no point.
    s->score = (desc->triCaps.textureFilterCaps & ~pf::D3DPTFILTERCAPS_NEAREST) ? 1 : 0;
    if (desc->devCaps & pf::D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        if (s->tnlAllowed) {
            s->score += 1;
            s->tnl = true;
        } else {
            // When the flags refuse hardware transform and lighting, a device that has it loses
            // its filter point as well, so a plain rasterizer scoring 1 beats it.
            s->score = 0;
        }
    }
    return true;
}

// Opens each driver in turn, rates it and keeps or releases it. It returns true on all paths,
// including failures, so one bad driver does not end the enumeration.
bool VisitDriver(const pf::Guid* guid, const char*, const char*, void* context) {
    auto* choice = static_cast<DriverChoice*>(context);
    pf::DirectDraw* dd = nullptr;
    if (pf::Failed(pf::DirectDrawCreate(guid, &dd)) || !dd) return true;
    pf::DriverCaps caps, hel;
    // Drivers without 3D support are dropped here, before scoring, and can never be chosen.
    if (pf::Failed(dd->GetCaps(&caps, &hel)) || !(caps.caps & pf::DDCAPS_3D)) {
        dd->Release();
        return true;
    }
    // If the driver gives no 3D interface, no device is rated and the score stays 0, but the
    // driver is still a candidate.
    DeviceScore score;
    score.tnlAllowed = !(choice->deviceFlags & kDeviceNoHardwareTnL);
    pf::Direct3D* d3d = nullptr;
    if (pf::Succeeded(dd->QueryDirect3D(&d3d)) && d3d) {
        d3d->EnumDevices(ScoreDevice, &score);
        d3d->Release();
    }
    bool take;
    // The first driver to get this far is taken whatever its score. Without kDevicePreferLater a
    // later one must score strictly higher: scores of 1, 2 and 2 leave the second driver chosen.
    if (choice->deviceFlags & kDevicePreferLater)
        take = !choice->chosen || score.score <= choice->bestScore;
    else
        take = !choice->chosen || score.score > choice->bestScore;
    if (take) {
        // The previous choice gives up its reference before the new one replaces it, so just one
        // driver stays open between calls.
        SafeRelease(choice->chosen);
        choice->chosen = dd;
        choice->bestScore = score.score;
        choice->chosenTnL = score.tnl;
    } else {
        dd->Release();
    }
    return true;
}

// --- Enumeration during set-up -----------------------------------------------------------------

struct TnLSearch {
    bool found = false;
};

// Looks for a device that both rasterizes and transforms in hardware. It never clears found, so
// one match anywhere in the enumeration is enough.
bool FindTnL(const char*, const char*, const pf::DeviceDesc* desc, void* context) {
    auto* s = static_cast<TnLSearch*>(context);
    if ((desc->devCaps & pf::D3DDEVCAPS_HWRASTERIZATION) &&
        (desc->devCaps & pf::D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        s->found = true;
    return true;
}

// The wanted z format goes in and the first match comes out. The format field means something only
// when found is true.
struct ZSearch {
    uint32_t wantFlags = pf::DDPF_ZBUFFER;
    uint32_t depth = 16;
    bool found = false;
    pf::PixelFormat format;
};

bool FindZ(const pf::PixelFormat* format, void* context) {
    auto* s = static_cast<ZSearch*>(context);
    // A depth of 0 accepts 16 bits or more; any other value must match exactly, so a request for
    // 32 refuses a 24-bit z-buffer.
    const bool depthOk =
        s->depth == 0 ? format->zBufferBitDepth() >= 16 : format->zBufferBitDepth() == s->depth;
    // The flags are compared whole, not bit by bit: a format with stencil is refused when no
    // stencil was asked for, and the reverse.
    if (format->flags == s->wantFlags && depthOk) {
        s->format = *format;
        s->found = true;
        // Returning false stops the enumeration, so the first match wins over later ones.
        return false;
    }
    return true;
}

}  // namespace

pf::Matrix ToDeviceMatrix(const QUMatrix& m) {
    pf::Matrix r;
    // The source is a flat array of rows: row 2, column 1 is read from element 4 * 2 + 1 = 9.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[4 * i + j];
    return r;
}

// ---------------------------------------------------------------------------------------------
// Entry functions

bool QUInitialise() { return true; }

// Live devices are not destroyed here; their owners pass them to QUDestroyDevice.
void QUShutdown() {}

// This is the live list itself, not a copy. Creating or destroying a device while walking it
// invalidates the iterators.
const std::vector<CRenderDevice*>& QUGetDevices() { return Devices(); }

namespace {

// Common end of both factories. A device enters the list only after set-up has succeeded, so code
// walking the list does not meet a half-built one.
CRenderDevice* Finish(CRenderDevice* device) {
    if (!device->Initialise()) {
        device->Shutdown();
        delete device;
        return nullptr;
    }
    Devices().insert(Devices().begin(), device);
    return device;
}

}  // namespace

CRenderDevice* QUCreateDevice(SDL_Window* window, uint32_t flags, int width, int height, int depth) {
    auto* device = new CRenderDevice;
    // The record flag is stripped because this path has no record; it must agree with fromRecord,
    // which stays false.
    device->flags = flags & ~kDeviceDriverRecord;
    device->window = window;
    device->width = width;
    device->height = height;
    device->depth = depth;
    return Finish(device);
}

// The record supplies the driver, the device and the windows, while size and depth come from the
// arguments. Its direct3D and fullScreen fields can only add flags, never clear ones the caller
// passed.
CRenderDevice* QUCreateDevice(const QUDriverRecord* record, uint32_t flags, int width, int height,
                              int depth) {
    if (!record) return nullptr;
    auto* device = new CRenderDevice;
    device->flags = flags | kDeviceDriverRecord;
    if (record->direct3D) device->flags |= kDeviceDirect3D;
    if (!record->fullScreen) device->flags |= kDeviceWindowed;
    device->fromRecord = true;
    // The record is copied, so the caller's own may go away after the call.
    device->record = *record;
    device->window = record->window;
    device->deviceWindow = record->deviceWindow;
    device->width = width;
    device->height = height;
    device->depth = depth;
    return Finish(device);
}

void QUDestroyDevice(CRenderDevice* device) {
    auto& devices = Devices();
    auto it = std::find(devices.begin(), devices.end(), device);
    // The pointer is only compared, not followed, so null or a pointer that is not in the list is
    // ignored.
    if (it == devices.end()) return;
    // Leaving the list comes first, so nothing that walks the live devices reaches this one while
    // it is being taken apart.
    devices.erase(it);
    QUReleaseVertexPools(device);  // the pools' buffers belong to the device
    device->Shutdown();
    delete device;
}

// ---------------------------------------------------------------------------------------------
// Set-up

CRenderDevice::CRenderDevice() {
    // The caches start with all bits set; separate valid arrays beside them start out false.
    for (uint32_t i = 0; i < pf::kRenderStateCount; ++i) renderStates[i] = 0xFFFFFFFFu;
    for (auto& stage : stageStates)
        for (uint32_t& v : stage) v = 0xFFFFFFFFu;
    // -1 marks an empty bucket, the same value that ends a bucket's chain of queue items.
    for (int& b : buckets) b = -1;
}

CRenderDevice::~CRenderDevice() {
    // A device that never went through Shutdown (set-up failed early, or a bare record in a
    // test) still owns its format list and batch blocks.
    FreeTextureFormats();
    ReleaseBatches();
}

// Used for full-screen devices without a record. The reference held by the choice passes to
// directDraw, and Shutdown releases it.
bool CRenderDevice::ChooseDriver() {
    DriverChoice choice;
    choice.deviceFlags = flags;
    pf::DirectDrawEnumerate(VisitDriver, &choice);
    directDraw = choice.chosen;
    return directDraw != nullptr;
}

// Sets how the window shares the display and, in full screen, the display mode. RestoreDisplay
// runs it again, so it must stay repeatable.
bool CRenderDevice::SetCooperation() {
    const uint32_t mode = IsWindowed() ? pf::DDSCL_NORMAL : (pf::DDSCL_EXCLUSIVE | pf::DDSCL_FULLSCREEN);
    if (fromRecord && deviceWindow) {
        directDraw->SetCooperativeLevel(deviceWindow, pf::DDSCL_CREATEDEVICEWINDOW |
                                                          pf::DDSCL_SETFOCUSWINDOW | pf::DDSCL_ALLOWREBOOT |
                                                          mode);
    } else {
        directDraw->SetCooperativeLevel(window, pf::DDSCL_SETFOCUSWINDOW);
        directDraw->SetCooperativeLevel(window, pf::DDSCL_ALLOWREBOOT | mode);
    }
    // No pause for the display to settle: our surfaces are in memory and ready at once.
    if (!IsWindowed()) {
        // A refused mode only logs a warning: the function still returns true and set-up goes on
        // in the current mode.
        if (pf::Failed(directDraw->SetDisplayMode(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                                  static_cast<uint32_t>(depth), 0, 0)))
            BrevanDebugWarningStub("Failed to set display mode\n");
    }
    return true;
}

void CRenderDevice::SetNormalCooperation() {
    if (directDraw) directDraw->SetCooperativeLevel(window, pf::DDSCL_NORMAL);
}

// Makes the primary and back surfaces. Windowed devices get a separate off-screen surface to blit
// from; full-screen ones get a flip chain whose back buffer is fetched from the primary.
bool CRenderDevice::CreateSurfaces() {
    const uint32_t d3dCaps = IsDirect3D() ? pf::DDSCAPS_3DDEVICE : 0;
    if (IsWindowed()) {
        pf::SurfaceDesc desc;
        desc.flags = pf::DDSD_CAPS;
        desc.caps.caps = pf::DDSCAPS_PRIMARYSURFACE | (IsDirect3D() ? pf::DDSCAPS_VIDEOMEMORY : 0);
        if (pf::Failed(directDraw->CreateSurface(&desc, &primary)) || !primary) {
            // The field is cleared on failure so that Shutdown does not try to release a surface
            // that was never made.
            primary = nullptr;
            SetNormalCooperation();
            BrevanPrintf("Could not make primary surface");
            return false;
        }
        // The clipper confines blits to the window's visible part. Failing to get one is not an
        // error, and set-up carries on without it.
        if (pf::Succeeded(directDraw->CreateClipper(0, &clipper)) && clipper) {
            clipper->SetHWnd(0, window);
            primary->SetClipper(clipper);
        }
        pf::SurfaceDesc back;
        back.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT;
        back.width = static_cast<uint32_t>(width);
        back.height = static_cast<uint32_t>(height);
        back.caps.caps = pf::DDSCAPS_OFFSCREENPLAIN | pf::DDSCAPS_VIDEOMEMORY | d3dCaps;
        if (pf::Failed(directDraw->CreateSurface(&back, &backBuffer)) || !backBuffer) {
            backBuffer = nullptr;
            SetNormalCooperation();
            BrevanPrintf("Could not make flipping surface");
            return false;
        }
    } else {
        pf::SurfaceDesc desc;
        // One back buffer gives a chain of two surfaces, which Flip swaps.
        desc.flags = pf::DDSD_CAPS | pf::DDSD_BACKBUFFERCOUNT;
        desc.backBufferCount = 1;
        desc.caps.caps = pf::DDSCAPS_PRIMARYSURFACE | pf::DDSCAPS_FLIP | pf::DDSCAPS_COMPLEX |
                         pf::DDSCAPS_VIDEOMEMORY | d3dCaps;
        if (pf::Failed(directDraw->CreateSurface(&desc, &primary)) || !primary) {
            primary = nullptr;
            SetNormalCooperation();
            BrevanPrintf("Could not make primary surface");
            return false;
        }
        pf::SurfaceCaps caps;
        caps.caps = pf::DDSCAPS_BACKBUFFER;
        if (pf::Failed(primary->GetAttachedSurface(&caps, &backBuffer)) || !backBuffer) {
            backBuffer = nullptr;
            SetNormalCooperation();
            BrevanPrintf("Could not make flipping surface");
            return false;
        }
    }

    primary->GetPixelFormat(&screenPixelFormat);
    // The red mask tells the two 16-bit layouts apart: 0x7C00 is red in bits 10 to 14, 0xF800 red
    // in bits 11 to 15. Each key is that mask plus the low five bits, so 0xF800 + 0x1F gives
    // 0xF81F.
    if (screenPixelFormat.rBitMask == 0x7C00) {
        screenFormat = kTexFormat5550;
        screenKey = 0x7C1F;
    } else if (screenPixelFormat.rBitMask == 0xF800) {
        screenFormat = kTexFormat5650;
        screenKey = 0xF81F;
    } else {
        screenFormat = 0;
        screenKey = 0;
    }
    // A 2D-only device needs one of the two known layouts and fails without it. A 3D device
    // continues with format and key 0.
    if (!IsDirect3D() && screenFormat == 0) {
        SafeRelease(backBuffer);
        SafeRelease(clipper);
        SafeRelease(primary);
        return false;
    }
    return true;
}

// Runs set-up in numbered steps and returns false at the first one that cannot go on. It does not
// undo everything itself; Finish follows a failure with Shutdown.
bool CRenderDevice::Initialise() {
    // 1. The surface object.
    if (IsWindowed() && !fromRecord) {
        pf::DirectDrawCreate(nullptr, &directDraw);
    } else if (fromRecord) {
        pf::DirectDrawCreate(&record.driver, &directDraw);
    } else {
        ChooseDriver();
    }
    if (!directDraw) return false;

    // 2. Cooperation and display mode.
    SetCooperation();

    // 3. A 2D-only device needs its surfaces and nothing else.
    if (!IsDirect3D()) return CreateSurfaces() && primary && backBuffer;

    // 4. The 3D object, a transform-and-lighting device if there is one, and the z format.
    deviceGuid = pf::IID_Direct3DHALDevice;
    bool usable = pf::Succeeded(directDraw->QueryDirect3D(&direct3D)) && direct3D;
    if (usable) {
        // The search is skipped for a record, whose own device GUID replaces the default below,
        // and when the flags refuse hardware transform and lighting.
        if (!fromRecord && !(flags & kDeviceNoHardwareTnL)) {
            TnLSearch search;
            direct3D->EnumDevices(FindTnL, &search);
            if (search.found) {
                BrevanDebugOutput("Using Hardware TnL....\n");
                deviceGuid = pf::IID_Direct3DTnLHalDevice;
                hardwareTnL = true;
            }
        }
        if (fromRecord) deviceGuid = record.device;
        ZSearch z;
        z.wantFlags = pf::DDPF_ZBUFFER | ((flags & kDeviceStencil) ? pf::DDPF_STENCILBUFFER : 0);
        // The z-buffer is asked for at the screen's depth: a 16-bit device needs a 16-bit z
        // format, and FindZ accepts nothing else.
        z.depth = static_cast<uint32_t>(depth);
        direct3D->EnumZBufferFormats(deviceGuid, FindZ, &z);
        if (z.found) {
            zFormat = z.format;
        } else {
            SafeRelease(direct3D);
            BrevanDebugOutput("Failed to enumerate valid/required zbuffer\n");
            usable = false;
        }
    }
    // A missing 3D interface and a missing z format end here together. Cooperation returns to
    // normal first, so the message box is not shown under an exclusive full-screen mode.
    if (!usable) {
        SetNormalCooperation();
        pf::MessageBox("This app requires DirectX 7.0", "ERROR", pf::MbIcon::Error, pf::MbButtons::Ok);
        return false;
    }

    // 5. Primary and back surfaces.
    if (!CreateSurfaces()) return false;

    // 6. The z-buffer, attached to the back surface.
    pf::SurfaceDesc zd;
    zd.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT | pf::DDSD_PIXELFORMAT;
    zd.width = static_cast<uint32_t>(width);
    zd.height = static_cast<uint32_t>(height);
    zd.caps.caps = pf::DDSCAPS_ZBUFFER | pf::DDSCAPS_VIDEOMEMORY;
    zd.pixelFormat = zFormat;
    if (pf::Failed(directDraw->CreateSurface(&zd, &zBuffer)) || !zBuffer) {
        zBuffer = nullptr;
        SetNormalCooperation();
        BrevanPrintf("Could not create zbuffer..");
        return false;
    }
    // The z-buffer must be attached before CreateDevice, because Direct3D 7 takes the depth
    // surface from the render target it is given.
    if (pf::Failed(backBuffer->AddAttachedSurface(zBuffer))) {
        SetNormalCooperation();
        BrevanPrintf("Could not connect zbuffer to flipping surface..");
        return false;
    }

    // 7. The 3D device with the engine's initial states.
    if (pf::Failed(direct3D->CreateDevice(deviceGuid, backBuffer, &d3dDevice)) || !d3dDevice) {
        d3dDevice = nullptr;
        SetNormalCooperation();
        BrevanDebugOutput("Could not create device\n");
        return false;
    }
    d3dDevice->GetCaps(&deviceDesc);
    // Both limits must exceed one: several blend stages are no use for multitexturing if only one
    // texture can be bound at a time.
    multiTexture = deviceDesc.maxTextureBlendStages > 1 && deviceDesc.maxSimultaneousTextures > 1;
    separateTextureMemories = (deviceDesc.devCaps & pf::D3DDEVCAPS_SEPARATETEXTUREMEMORIES) != 0;
    InitialStates();

    // 8. Blending for translucent textures.
    SetRenderState(pf::D3DRENDERSTATE_SRCBLEND, pf::D3DBLEND_SRCALPHA);
    // The result is source * alpha + destination * (1 - alpha), so a texel with alpha 0.25 covers
    // a quarter and lets three quarters show through.
    SetRenderState(pf::D3DRENDERSTATE_DESTBLEND, pf::D3DBLEND_INVSRCALPHA);
    // This overrides the 0 that InitialStates has just set, so dithering is on once set-up ends.
    SetRenderState(pf::D3DRENDERSTATE_DITHERENABLE, 1);

    // 9. Batches, the fixed buffers, texture formats and the white material.
    CreateBatchBlock(&firstBatch);
    currentBatch = firstBatch;
    const uint32_t vbCaps = pf::D3DVBCAPS_SYSTEMMEMORY;
    pf::VertexBufferDesc vd;
    // One description serves all three buffers, and fields not set again carry over: the
    // 256-vertex buffer keeps the transformed layout given to the one before it.
    vd.caps = vbCaps;
    vd.fvf = pf::D3DFVF_VERTEX;
    vd.numVertices = 64;
    direct3D->CreateVertexBuffer(&vd, &vertexBuffer64, 0);
    vd.fvf = pf::D3DFVF_TLVERTEX;
    direct3D->CreateVertexBuffer(&vd, &tlBuffer64, 0);
    vd.caps = vbCaps | pf::D3DVBCAPS_WRITEONLY;
    vd.numVertices = 256;
    direct3D->CreateVertexBuffer(&vd, &tlBuffer256, 0);
    quadIndices = new uint16_t[64 * 6];
    // Each quad becomes two triangles sharing the diagonal from its first to its third corner.
    // Quad 1 gives 4, 5, 6, 4, 6, 7; the last index is 4 * 63 + 3 = 255, which just fits the
    // 256-vertex buffer.
    for (int i = 0; i < 64; ++i) {
        const uint16_t b = static_cast<uint16_t>(4 * i);
        uint16_t* q = quadIndices + 6 * i;
        q[0] = b, q[1] = static_cast<uint16_t>(b + 1), q[2] = static_cast<uint16_t>(b + 2);
        q[3] = b, q[4] = static_cast<uint16_t>(b + 2), q[5] = static_cast<uint16_t>(b + 3);
    }
    EnumerateTextureFormats();
    pf::Material material;
    // Lighting is on, so a white material lets the lights' diffuse and ambient colours through
    // unchanged.
    material.diffuse = {1, 1, 1, 1};
    material.ambient = {1, 1, 1, 1};
    d3dDevice->SetMaterial(&material);
    return true;
}

void CRenderDevice::InitialStates() {
    using namespace pf;
    SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0);
    SetRenderState(D3DRENDERSTATE_DITHERENABLE, 0);
    SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1);
    SetRenderState(D3DRENDERSTATE_LIGHTING, 1);
    SetRenderState(D3DRENDERSTATE_FOGENABLE, 0);

    SetStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    SetStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // For stage 0 the current colour is the vertex's diffuse colour, so the texture is multiplied
    // by the lighting.
    SetStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Alpha comes from the texture alone; the vertex alpha has no effect in this default set-up.
    SetStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    SetStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    SetStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);

    SetStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    SetStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    SetStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
    SetStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    SetStageState(1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    SetStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // These later writes win over the operations set just above, so stage 1 ends up disabled with
    // its arguments and filters already in place.
    SetStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    SetStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    SetStageState(1, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    SetStageState(1, D3DTSS_MINFILTER, D3DTFN_LINEAR);
}

// ---------------------------------------------------------------------------------------------
// Presentation

void CRenderDevice::Flip() {
    if (IsWindowed()) {
        BrevanDebugOutput("\nWarning :: Invalid attempt to flip device.\n");
        return;
    }
    if (!primary) return;
    // The first try does not wait. If it fails, for instance because an earlier flip is still
    // pending, the second waits until the flip can be done.
    if (pf::Failed(primary->Flip(nullptr, 0))) primary->Flip(nullptr, pf::DDFLIP_WAIT);
}

void CRenderDevice::UpdateViewport(CViewport*) {
    if (!UsesViewportUpdates()) {
        BrevanDebugOutput("\nWarning :: Invalid attempt to update single viewport.\n");
        BrevanDebugOutput("             Current device does not support independent viewports.\n");
        BrevanDebugOutput("             Use device a flip instead of viewport updates.\n");
        return;
    }
    // A full-screen 2D-only device passes the check above but leaves here without a message.
    if (!IsWindowed() || !primary || !backBuffer) return;
    // Our primary stands for the window's client area, whose origin is its (0, 0).
    pf::Rect src{0, 0, width, height};
    // The copy is cut to the primary's size: a 640-wide device on a 600-wide primary copies 600
    // columns. Source and destination are the same rectangle, so nothing is scaled.
    src.right = std::min<int32_t>(src.right, static_cast<int32_t>(primary->Width()));
    src.bottom = std::min<int32_t>(src.bottom, static_cast<int32_t>(primary->Height()));
    if (src.right <= 0 || src.bottom <= 0) return;
    const pf::Rect dst = src;
    primary->Blt(&dst, backBuffer, &src, pf::DDBLT_WAIT);
}

void CRenderDevice::SetDeviceViewport(int x, int y, int w, int h) {
    if (!d3dDevice) return;
    pf::Viewport vp;
    // Negative values are raised to 0 before the cast, since -1 would otherwise become 4294967295.
    vp.x = static_cast<uint32_t>(std::max(0, x));
    vp.y = static_cast<uint32_t>(std::max(0, y));
    vp.width = static_cast<uint32_t>(std::max(0, w));
    vp.height = static_cast<uint32_t>(std::max(0, h));
    vp.minZ = 0.0f;
    vp.maxZ = 1.0f;
    d3dDevice->SetViewport(&vp);
}

void CRenderDevice::RestoreSurfaces() {
    // Restore gives a lost surface its memory back but not its pixels, so the frame has to be
    // drawn again.
    if (primary && primary->IsLost() != pf::DD_OK) {
        BrevanDebugWarningStub("Device primary is lost :: Restoring\n");
        primary->Restore();
    }
    if (backBuffer && backBuffer->IsLost() != pf::DD_OK) {
        BrevanDebugWarningStub("Device flipping (target) is lost :: Restoring\n");
        backBuffer->Restore();
    }
    if (zBuffer && zBuffer->IsLost() != pf::DD_OK) {
        BrevanDebugWarningStub("Device zbuffer is lost :: Restoring\n");
        zBuffer->Restore();
    }
}

void CRenderDevice::RestoreDisplay() {
    if (!directDraw) return;
    SetCooperation();
}

void CRenderDevice::EvictTextures() {
    if (IsDirect3D() && direct3D) direct3D->EvictManagedTextures();
}

bool CRenderDevice::FitWindow() {
    // Our windows are sized by the window module to the client area asked for.
    return IsWindowed();
}

bool CRenderDevice::ScreenShot() {
    if (!backBuffer) return false;
    pf::SurfaceDesc desc;
    // The lock gives direct access to the back buffer's memory. px only points into it, so the
    // file must be written before Unlock.
    if (pf::Failed(backBuffer->Lock(nullptr, &desc, pf::DDLOCK_WAIT | pf::DDLOCK_READONLY))) return false;
    ScreenShotPixels px;
    px.pixels = static_cast<const uint8_t*>(desc.surface);
    px.pitch = desc.pitch;
    px.width = static_cast<int>(desc.width);
    px.height = static_cast<int>(desc.height);
    px.bitCount = static_cast<int>(desc.pixelFormat.rgbBitCount);
    px.redMask = desc.pixelFormat.rBitMask;
    px.greenMask = desc.pixelFormat.gBitMask;
    px.blueMask = desc.pixelFormat.bBitMask;
    const std::string path = WriteScreenShot(px, nullptr);
    backBuffer->Unlock(nullptr);
    return !path.empty();
}

// ---------------------------------------------------------------------------------------------

void CRenderDevice::Shutdown() {
    // No pauses around the release: nothing here waits on a display.
    QUReleaseDecalBuffer(this);
    SafeRelease(vertexBuffer64);
    SafeRelease(tlBuffer64);
    SafeRelease(tlBuffer256);
    delete[] quadIndices;
    // Cleared like the released buffers, so running Shutdown again does not free the array twice.
    quadIndices = nullptr;
    ReleaseTextures();
    FreeTextureFormats();
    ReleaseBatches();
    queue.clear();
    queueCount = 0;
    if (IsDirect3D() && d3dDevice) {
        // Unbinding each stage drops the device's hold on its textures before the device itself is
        // released.
        for (uint32_t s = 0; s < pf::kMaxTextureStages; ++s) d3dDevice->SetTexture(s, nullptr);
    }
    if (directDraw) {
        // The desktop mode comes back while directDraw still exists; a windowed device never
        // changed it.
        if (!IsWindowed()) directDraw->RestoreDisplayMode();
        SetNormalCooperation();
    }
    // Release runs from dependants to owners: the 3D device before the surfaces it draws on, and
    // directDraw last because the rest was made through it.
    SafeRelease(d3dDevice);
    // The z-buffer is detached first, so the back buffer no longer holds a reference to it when it
    // is released.
    if (backBuffer && zBuffer) backBuffer->DeleteAttachedSurface(0, zBuffer);
    SafeRelease(zBuffer);
    SafeRelease(backBuffer);
    SafeRelease(clipper);
    SafeRelease(primary);
    SafeRelease(direct3D);
    SafeRelease(directDraw);
}
