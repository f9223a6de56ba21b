// Our stand-in for the 2D surface layer the engine was written against: system-memory surfaces
// (16-bit screens in RGB565, or 555 when asked for), locking with a pitch, copy / stretch /
// source-colour-key / colour-fill blits, surface descriptions with pixel formats, a flip chain
// and presentation of the front buffer through an SDL window.
//
// Objects are reference counted like the interfaces the engine's code was written for: a
// creation call hands out one reference, Release() drops it, AddRef() takes another. Results
// are HResult values; DD_OK (0) is success and every error is negative.
//
// Surfaces are never lost: IsLost() is always DD_OK and Restore() does nothing.
#pragma once

#include <cstdint>
#include <cstring>

struct SDL_Window;

namespace pf {

using HResult = int32_t;

// ---------------------------------------------------------------------------------------------
// Results

constexpr HResult DD_OK = 0;
constexpr HResult DDERR_GENERIC = -1;
constexpr HResult DDERR_INVALIDPARAMS = -2;
constexpr HResult DDERR_OUTOFMEMORY = -3;
constexpr HResult DDERR_INCOMPATIBLEPRIMARY = -4;
constexpr HResult DDERR_INVALIDCAPS = -5;
constexpr HResult DDERR_INVALIDOBJECT = -6;
constexpr HResult DDERR_INVALIDPIXELFORMAT = -7;
constexpr HResult DDERR_NOALPHAHW = -8;
constexpr HResult DDERR_NOCOOPERATIVELEVELSET = -9;
constexpr HResult DDERR_NOEXCLUSIVEMODE = -10;
constexpr HResult DDERR_NOFLIPHW = -11;
constexpr HResult DDERR_NOZBUFFERHW = -12;
constexpr HResult DDERR_NOOVERLAYHW = -13;
constexpr HResult DDERR_OUTOFVIDEOMEMORY = -14;
constexpr HResult DDERR_NODIRECTDRAWHW = -15;
constexpr HResult DDERR_PRIMARYSURFACEALREADYEXISTS = -16;
constexpr HResult DDERR_NOMIPMAPHW = -17;
constexpr HResult DDERR_UNSUPPORTEDMODE = -18;
constexpr HResult DDERR_NOEMULATION = -19;
constexpr HResult DDERR_INVALIDRECT = -20;  // a blit or lock rectangle outside its surface
constexpr HResult DDERR_WASSTILLDRAWING =
    -21;  // never returned by our blitter, kept for callers' retry loops
constexpr HResult DDERR_NOTLOCKED = -22;
constexpr HResult DDERR_SURFACEBUSY = -23;  // the surface is locked and the call needs it unlocked
constexpr HResult DDERR_UNSUPPORTED = -24;
constexpr HResult DDERR_NOTFOUND = -25;
constexpr HResult DDERR_NOCOLORKEY = -26;
constexpr HResult DDERR_NOTFLIPPABLE = -27;
constexpr HResult DDERR_SURFACEALREADYATTACHED = -28;
constexpr HResult DDERR_CANNOTATTACHSURFACE = -29;
constexpr HResult DDERR_NOCLIPPERATTACHED = -30;

inline bool Succeeded(HResult r) { return r >= 0; }
inline bool Failed(HResult r) { return r < 0; }

// The result's own name ("DDERR_INVALIDPARAMS", ...), "DD_OK", or "Unknown reason\n" for a
// value that has no name; the engine prints these in its surface-creation messages.
const char* DdErrorName(HResult result);

// ---------------------------------------------------------------------------------------------
// Flags

// Surface capabilities (SurfaceCaps::caps).
constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_FLIP = 0x10;
constexpr uint32_t DDSCAPS_FRONTBUFFER = 0x20;
constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_3DDEVICE = 0x2000;
constexpr uint32_t DDSCAPS_VIDEOMEMORY = 0x4000;
constexpr uint32_t DDSCAPS_ZBUFFER = 0x20000;
constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS_LOCALVIDMEM = 0x10000000;
// SurfaceCaps::caps2
constexpr uint32_t DDSCAPS2_HINTDYNAMIC = 0x4;
constexpr uint32_t DDSCAPS2_TEXTUREMANAGE = 0x10;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00;

// Which fields of a SurfaceDesc are valid (SurfaceDesc::flags).
constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_BACKBUFFERCOUNT = 0x20;
constexpr uint32_t DDSD_ZBUFFERBITDEPTH = 0x40;
constexpr uint32_t DDSD_LPSURFACE = 0x800;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
constexpr uint32_t DDSD_CKSRCBLT = 0x10000;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSD_TEXTURESTAGE = 0x100000;

// Pixel format flags (PixelFormat::flags).
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_ZBUFFER = 0x400;
constexpr uint32_t DDPF_STENCILBUFFER = 0x4000;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDPF_BUMPLUMINANCE = 0x40000;
constexpr uint32_t DDPF_BUMPDUDV = 0x80000;

// Lock flags.
constexpr uint32_t DDLOCK_SURFACEMEMORYPTR = 0x0;
constexpr uint32_t DDLOCK_WAIT = 0x1;
constexpr uint32_t DDLOCK_READONLY = 0x10;
constexpr uint32_t DDLOCK_WRITEONLY = 0x20;
constexpr uint32_t DDLOCK_NOSYSLOCK = 0x800;
constexpr uint32_t DDLOCK_DONOTWAIT = 0x4000;

// Blit flags.
constexpr uint32_t DDBLT_COLORFILL = 0x400;
constexpr uint32_t DDBLT_DDFX = 0x800;
constexpr uint32_t DDBLT_KEYSRC = 0x8000;
constexpr uint32_t DDBLT_KEYSRCOVERRIDE = 0x10000;
constexpr uint32_t DDBLT_WAIT = 0x1000000;
constexpr uint32_t DDBLT_DONOTWAIT = 0x8000000;

// Flip flags.
constexpr uint32_t DDFLIP_WAIT = 0x1;
constexpr uint32_t DDFLIP_NOVSYNC = 0x8;

// Colour key kinds (SetColorKey).
constexpr uint32_t DDCKEY_SRCBLT = 0x8;

// Cooperative level flags.
constexpr uint32_t DDSCL_FULLSCREEN = 0x1;
constexpr uint32_t DDSCL_ALLOWREBOOT = 0x2;
constexpr uint32_t DDSCL_NORMAL = 0x8;
constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;
constexpr uint32_t DDSCL_SETFOCUSWINDOW = 0x80;
constexpr uint32_t DDSCL_CREATEDEVICEWINDOW = 0x200;

// Driver capabilities (DriverCaps::caps).
constexpr uint32_t DDCAPS_3D = 0x1;
constexpr uint32_t DDCAPS_BLT = 0x40;
constexpr uint32_t DDCAPS_BLTSTRETCH = 0x200;
constexpr uint32_t DDCAPS_COLORKEY = 0x400000;
constexpr uint32_t DDCAPS_BLTCOLORFILL = 0x4000000;

// ---------------------------------------------------------------------------------------------
// Plain records

struct Guid {
    uint8_t bytes[16] = {};
    bool operator==(const Guid& o) const { return std::memcmp(bytes, o.bytes, 16) == 0; }
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // half-open: right and bottom are outside
};

struct Point {
    int32_t x = 0, y = 0;
};

// A 32-byte-style pixel format description. For z formats zBitDepth is the depth and zMask the
// bits of the depth value; for RGB formats the masks say where each channel sits.
struct PixelFormat {
    uint32_t size = sizeof(PixelFormat);
    uint32_t flags = 0;
    uint32_t fourCC = 0;
    uint32_t rgbBitCount = 0;  // also the z depth of a z format
    uint32_t rBitMask = 0;     // z formats: the stencil depth
    uint32_t gBitMask = 0;     // z formats: the z mask
    uint32_t bBitMask = 0;     // z formats: the stencil mask
    uint32_t rgbAlphaBitMask = 0;

    uint32_t& zBufferBitDepth() { return rgbBitCount; }
    uint32_t zBufferBitDepth() const { return rgbBitCount; }
    uint32_t& zBitMask() { return gBitMask; }
};

struct ColorKey {
    uint32_t low = 0;  // the key range, inclusive, in the surface's own pixel values
    uint32_t high = 0;
};

struct SurfaceCaps {
    uint32_t caps = 0;
    uint32_t caps2 = 0;
    uint32_t caps3 = 0;
    uint32_t caps4 = 0;
};

struct SurfaceDesc {
    uint32_t size = sizeof(SurfaceDesc);
    uint32_t flags = 0;  // DDSD_*: which fields are set
    uint32_t height = 0;
    uint32_t width = 0;
    int32_t pitch = 0;  // bytes from one row to the next
    uint32_t backBufferCount = 0;
    uint32_t mipMapCount = 0;
    uint32_t textureStage = 0;
    void* surface = nullptr;  // Lock: the first byte of the locked rectangle
    ColorKey ckSrcBlt;
    PixelFormat pixelFormat;
    SurfaceCaps caps;
};

// Extra blit parameters.
struct BltFx {
    uint32_t size = sizeof(BltFx);
    uint32_t fillColor = 0;  // DDBLT_COLORFILL: the raw pixel value written
    ColorKey ckSrcColorkey;  // DDBLT_KEYSRCOVERRIDE
};

struct DriverCaps {
    uint32_t size = sizeof(DriverCaps);
    uint32_t caps = 0;  // DDCAPS_*
    uint32_t caps2 = 0;
    uint32_t vidMemTotal = 0;
    uint32_t vidMemFree = 0;
};

// Ready-made formats.
PixelFormat PixelFormatRGB565();
PixelFormat PixelFormatRGB555();  // X1R5G5B5, no alpha
PixelFormat PixelFormatARGB1555();
PixelFormat PixelFormatARGB4444();
PixelFormat PixelFormatRGB888();  // 24-bit
PixelFormat PixelFormatXRGB8888();
PixelFormat PixelFormatARGB8888();
PixelFormat PixelFormatZ16();  // the one z format we report: flags exactly DDPF_ZBUFFER, depth 16

// ---------------------------------------------------------------------------------------------
// Objects

class Object {
public:
    uint32_t AddRef() { return ++refs_; }
    uint32_t Release();

protected:
    Object() = default;
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

private:
    uint32_t refs_ = 1;
};

class Surface;
class DirectDraw;

// Windowed presentation target: the window whose client area the primary stands for.
class Clipper : public Object {
public:
    HResult SetHWnd(uint32_t flags, SDL_Window* window);
    SDL_Window* GetHWnd() const { return window_; }

private:
    friend class DirectDraw;
    Clipper() = default;
    SDL_Window* window_ = nullptr;
};

class Surface : public Object {
public:
    // Lock the whole surface (rect null) or a rectangle of it. The description receives the
    // size, pitch, format and the pointer to the rectangle's first byte. Locks nest; each needs
    // its Unlock. A rectangle outside the surface gives DDERR_INVALIDRECT.
    HResult Lock(const Rect* rect, SurfaceDesc* desc, uint32_t flags, void* event = nullptr);
    HResult Unlock(const Rect* rect = nullptr);
    HResult GetSurfaceDesc(SurfaceDesc* desc) const;
    HResult GetPixelFormat(PixelFormat* format) const;
    HResult GetCaps(SurfaceCaps* caps) const;
    HResult IsLost() const { return DD_OK; }
    HResult Restore() { return DD_OK; }

    // Copy (same size), stretch (nearest sampling), source colour key (DDBLT_KEYSRC with the
    // source's key, or DDBLT_KEYSRCOVERRIDE with fx's) and colour fill (DDBLT_COLORFILL, src
    // null). Null rectangles mean the whole surface. Rectangles that are empty or reach outside
    // their surface give DDERR_INVALIDRECT and touch nothing. Both surfaces must share the pixel
    // format (DDERR_INVALIDPIXELFORMAT). Blitting to the primary presents it.
    HResult Blt(const Rect* dstRect, Surface* src, const Rect* srcRect, uint32_t flags,
                const BltFx* fx = nullptr);
    // Blt without stretching at (x, y): trans = 0 plain, 1 source colour key.
    HResult BltFast(int32_t x, int32_t y, Surface* src, const Rect* srcRect, uint32_t trans);

    // Flip chain: the primary swaps its memory with its back buffer and presents the new front
    // buffer; the call waits for the next 60 Hz tick unless pacing is off (see SetFlipPacing).
    HResult Flip(Surface* target, uint32_t flags);
    HResult GetAttachedSurface(const SurfaceCaps* caps, Surface** out);
    HResult AddAttachedSurface(Surface* surface);
    HResult DeleteAttachedSurface(uint32_t flags, Surface* surface);

    HResult SetColorKey(uint32_t flags, const ColorKey* key);  // key null removes it
    HResult GetColorKey(uint32_t flags, ColorKey* key) const;
    HResult SetClipper(Clipper* clipper);
    HResult GetClipper(Clipper** out);

    // --- Our own, for the 3D device, the engine's helpers and tests ---------------------------
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    int32_t Pitch() const { return pitch_; }
    uint32_t BytesPerPixel() const { return format_.rgbBitCount / 8; }
    const PixelFormat& Format() const { return format_; }
    uint32_t Caps() const { return caps_.caps; }
    bool IsZBuffer() const { return (caps_.caps & DDSCAPS_ZBUFFER) != 0; }
    uint8_t* Bits() { return bits_; }
    const uint8_t* Bits() const { return bits_; }
    // The z values of a z-buffer surface: 16 bits per pixel, as the format reports, 0 nearest,
    // 0xFFFF farthest (z 0..1 scaled by 65535 and rounded).
    uint16_t* Depth() { return depth_; }
    int32_t DepthPitch() const { return static_cast<int32_t>(width_); }  // in values
    // Bumped on every Unlock after a writable lock and every blit into the surface, so that
    // the 3D device knows when to reconvert a texture.
    uint32_t ContentVersion() const { return version_; }
    void MarkChanged() { ++version_; }
    bool HasColorKey() const { return hasKey_; }
    ColorKey SrcColorKey() const { return key_; }
    int LockCount() const { return locks_; }
    // The primary a back buffer belongs to (flip chain), or null.
    Surface* FlipOwner() const { return flipOwner_; }
    // The attached z-buffer (not referenced for the caller), or null.
    Surface* AttachedZ() const { return attachedZ_; }
    // Data the 3D device keeps with a texture (its sampling copy); owned by the surface.
    struct DeviceData {
        virtual ~DeviceData() = default;
    };
    DeviceData* GetDeviceData() const { return deviceData_; }
    void SetDeviceData(DeviceData* data) {
        delete deviceData_;
        deviceData_ = data;
    }
    // Drawing a 3D device has taken but not done yet (its batch of opaque draws) that writes this
    // surface or samples it: locks, blits, flips and the surface's end finish it first. The
    // device sets it and clears it when done; null when nothing is pending.
    struct PendingDraws {
        virtual void Finish() = 0;

    protected:
        ~PendingDraws() = default;
    };
    void SetPendingDraws(PendingDraws* pending) { pending_ = pending; }

private:
    friend class DirectDraw;
    Surface() = default;
    ~Surface() override;
    HResult Present(bool pace);

    void FinishPendingDraws() {
        if (pending_) pending_->Finish();
    }

    // The runs of this 16-bit surface's pixels outside [low, high], row by row, for keyed
    // blits from it; null while they would not pay (see ddraw.cpp).
    struct KeyRuns;
    const KeyRuns* RunsOutsideKey(uint16_t low, uint16_t high);

    DeviceData* deviceData_ = nullptr;
    KeyRuns* keyRuns_ = nullptr;  // owned
    PendingDraws* pending_ = nullptr;
    DirectDraw* dd_ = nullptr;  // owning object (not referenced)
    uint32_t width_ = 0, height_ = 0;
    int32_t pitch_ = 0;
    PixelFormat format_;
    SurfaceCaps caps_;
    uint8_t* bits_ = nullptr;
    uint16_t* depth_ = nullptr;
    void* memory_ = nullptr;  // what was allocated (bits_ or depth_), swapped by Flip
    uint32_t version_ = 0;
    int locks_ = 0;
    bool writeLock_ = false;
    bool hasKey_ = false;
    ColorKey key_;
    Surface* back_ = nullptr;       // primary: its back buffer (referenced)
    Surface* flipOwner_ = nullptr;  // back buffer: its primary
    Surface* attachedZ_ = nullptr;  // referenced
    Clipper* clipper_ = nullptr;    // referenced
    bool primary_ = false;
};

// What DirectDrawEnumerate reports of a driver.
using DriverEnumCallback = bool (*)(const Guid* guid, const char* description, const char* name,
                                    void* context);  // return false to stop

class Direct3D;

class DirectDraw : public Object {
public:
    HResult GetCaps(DriverCaps* driverCaps, DriverCaps* helCaps) const;
    // window may be null (no presentation: headless use and tests).
    HResult SetCooperativeLevel(SDL_Window* window, uint32_t flags);
    HResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bpp, uint32_t refresh, uint32_t flags);
    HResult RestoreDisplayMode();
    HResult GetDisplayMode(SurfaceDesc* desc) const;
    // A windowed primary (cooperative level DDSCL_NORMAL) stands for the window's client area:
    // its (0, 0) is the client origin and its size the window's. A full-screen primary has the
    // display mode's size.
    // Primary (with DDSCAPS_FLIP|DDSCAPS_COMPLEX and backBufferCount 1: a flip chain, whose back
    // buffer GetAttachedSurface(DDSCAPS_BACKBUFFER) returns), off-screen plain, texture or z-buffer
    // surfaces. Without DDSD_PIXELFORMAT a surface takes the display format (RGB565 by default).
    // A z-buffer must use a z format (PixelFormatZ16).
    HResult CreateSurface(SurfaceDesc* desc, Surface** out, void* outer = nullptr);
    HResult CreateClipper(uint32_t flags, Clipper** out, void* outer = nullptr);
    // Stands in for asking the object for its 3D interface.
    HResult QueryDirect3D(Direct3D** out);
    HResult WaitForVerticalBlank(uint32_t flags, void* event);

    // Our own: the display format chosen by SetDisplayMode (16 bpp => RGB565 unless
    // SetScreenFormat555 was asked for, which tests and the engine's 555 path use).
    void SetScreenFormat555(bool on) { use555_ = on; }
    const PixelFormat& ScreenFormat() const { return screen_; }
    SDL_Window* Window() const { return window_; }
    uint32_t CooperativeFlags() const { return coopFlags_; }

private:
    friend HResult DirectDrawCreate(const Guid* driver, DirectDraw** out, void* outer);
    friend class Surface;
    DirectDraw();
    ~DirectDraw() override;

    SDL_Window* window_ = nullptr;
    uint32_t coopFlags_ = 0;
    uint32_t modeWidth_ = 640, modeHeight_ = 480, modeBpp_ = 16;
    bool use555_ = false;
    PixelFormat screen_;
    Surface* primary_ = nullptr;  // not referenced; cleared when it goes
    struct Presenter* presenter_ = nullptr;
};

// The one driver we have (3D capable). driver null or the default driver's guid.
HResult DirectDrawCreate(const Guid* driver, DirectDraw** out, void* outer = nullptr);
HResult DirectDrawEnumerate(DriverEnumCallback callback, void* context);

// Frame pacing of Flip and of presenting blits: on by default (about 60 Hz, like a vertical
// blank). SKARVEL_NO_VSYNC=1 in the environment turns it off for benchmarks, and so does a
// fixed game frame time (SKARVEL_FRAME_MS), whose runs need no real time; tests can call this.
void SetFlipPacing(bool on);
bool FlipPacing();
// What the environment asks for when nothing called SetFlipPacing.
bool FlipPacingFromEnvironment();

// Writes a surface (16, 24 or 32 bits RGB) as an uncompressed 24-bit TGA, top row first.
// For tests and debugging. Returns false on any failure.
bool WriteSurfaceTga(Surface* surface, const char* path);

// One channel of a pixel value widened to 8 bits with rounding, so that full intensity stays
// 255: the colours as the window shows them and as pictures of the presented frame take them.
// 0 for an empty mask.
uint8_t WidenChannel(uint32_t pixel, uint32_t mask);

// The loops that widen the 16-bit frame for the window: the best the processor has, or one set
// named (the tests compare them all to the bit).
enum class WidenLoops { Best, Avx2, Portable };
// One row of n 16-bit pixels (5-6-5, or 5-5-5 with is555) into 32-bit XRGB, each channel widened
// as WidenChannel does. False, writing nothing, where the processor lacks those loops.
bool WidenRow(WidenLoops loops, const uint16_t* src, uint32_t* dst, int n, bool is555);

}  // namespace pf
