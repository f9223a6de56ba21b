#pragma once
// The engine's drawing device: the surface object, the 3D device, the primary and back
// surfaces and the z-buffer, with the device-wide helpers the rest of the engine uses: state
// caches, texture binding and blend modes, the far-to-near transparency queue, and the device
// copies of textures in the formats the device offers.
//
// Devices are made by QUCreateDevice and destroyed by QUDestroyDevice; every live device is in
// a list (QUGetDevices), because destroying a texture must reach all of them.
#include <cstdint>
#include <vector>

#include "engine/QUMaths.h"
#include "platform/d3d.h"
#include "platform/ddraw.h"

class CPolyBuffer;
class CTexture;
class CViewport;
class CVertexBufferPool;
struct SDL_Window;

// Creation flags, kept for the device's life.
constexpr uint32_t kDeviceWindowed = 0x1;      // clipper + off-screen back surface, presented by blit
constexpr uint32_t kDeviceDirect3D = 0x2;      // 3D device and z-buffer; else 2D only
constexpr uint32_t kDeviceDriverRecord = 0x4;  // created from a QUDriverRecord
constexpr uint32_t kDevicePreferLater = 0x8;   // driver choice keeps the later of equals
constexpr uint32_t kDeviceNoHardwareTnL = 0x10;
constexpr uint32_t kDeviceStencil = 0x20;

// A caller's own choice of driver and device (creation with kDeviceDriverRecord).
struct QUDriverRecord {
    SDL_Window* window = nullptr;
    SDL_Window* deviceWindow = nullptr;
    pf::Guid driver;
    pf::Guid device;
    uint8_t direct3D = 0;  // non-zero sets kDeviceDirect3D
    int width = 0;
    int height = 0;
    uint8_t depth = 0;
    uint8_t fullScreen = 0;  // zero sets kDeviceWindowed
};

// Vertex layouts of the fixed formats.
struct QULVertex {  // pf::D3DFVF_LVERTEX: pre-lit, untransformed
    float x, y, z;
    uint32_t reserved;
    uint32_t colour;  // 0xAARRGGBB
    uint32_t specular;
    float u, v;
};
struct QUTLVertex {  // pf::D3DFVF_TLVERTEX: transformed and lit
    float x, y, z, rhw;
    uint32_t colour;
    uint32_t specular;
    float u, v;
};
struct QUVertex {  // pf::D3DFVF_VERTEX: position, normal, one coordinate set
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

// One texture format the device offers (list newest first: the reverse of the enumeration).
struct QUTextureFormat {
    pf::PixelFormat pixelFormat;
    int bytesPerPixel = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
    int redShift = 0, greenShift = 0, blueShift = 0, alphaShift = 0;
    int redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
    QUTextureFormat* next = nullptr;
};

// Compressed formats the device reports.
constexpr uint32_t kCompressDXT1 = 0x1, kCompressDXT2 = 0x2, kCompressDXT3 = 0x4, kCompressDXT4 = 0x8,
                   kCompressDXT5 = 0x10;

// Transparency queue item flags.
constexpr uint32_t kTransparentNoLighting = 0x20;

struct QUTransparentItem {
    const QUMatrix* world = nullptr;
    pf::VertexBuffer* vertexBuffer = nullptr;
    CTexture* texture = nullptr;
    const uint16_t* indices = nullptr;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t flags = 0;
    int next = -1;  // next item of its bucket, -1 ends
    float depth = 0.0f;
};

// A block of up to 512 triangles for batched drawing: pre-lit untransformed vertices and the
// transformed vertices they become.
struct QUTriangleBatch {
    static constexpr int kTriangles = 512;
    pf::VertexBuffer* untransformed = nullptr;  // 1536 QULVertex
    pf::VertexBuffer* transformed = nullptr;    // 1536 QUTLVertex
    CTexture* textures[kTriangles] = {};
    int count = 0;
    bool locked = false;
    QULVertex* lockedVertices = nullptr;
    QUTriangleBatch* next = nullptr;
};

class CRenderDevice {
public:
    CRenderDevice();
    ~CRenderDevice();
    CRenderDevice(const CRenderDevice&) = delete;
    CRenderDevice& operator=(const CRenderDevice&) = delete;

    // --- Set-up and presentation -----------------------------------------------------------
    bool Initialise();
    void Shutdown();
    bool IsDirect3D() const { return (flags & kDeviceDirect3D) != 0; }
    bool IsWindowed() const { return (flags & kDeviceWindowed) != 0; }
    bool HasHardwareTnL() const { return hardwareTnL; }
    bool UsesViewportUpdates() const { return !IsDirect3D() || IsWindowed(); }
    pf::DirectDraw* GetDirectDraw() const { return directDraw; }
    pf::Direct3D* GetDirect3D() const { return direct3D; }
    pf::Device* GetD3DDevice() const { return d3dDevice; }
    pf::Surface* GetPrimary() const { return primary; }
    pf::Surface* GetBackBuffer() const { return backBuffer; }
    pf::Surface* GetZBuffer() const { return zBuffer; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    // 0x5650 (key 0xF81F) or 0x5550 (key 0x7C1F); 0 for any other screen.
    uint32_t GetScreenFormat() const { return screenFormat; }
    uint32_t GetScreenKey() const { return screenKey; }

    // Full screen: shows the back buffer (the flip waits for the display refresh). Windowed
    // devices only warn.
    void Flip();
    // Windowed (or 2D-only) devices: blits the back buffer to the primary. The viewport is not
    // read; a full-screen 3D device only warns.
    void UpdateViewport(CViewport* viewport);
    // Sets the 3D device's viewport (depth range 0 to 1).
    void SetDeviceViewport(int x, int y, int w, int h);
    void RestoreSurfaces();
    void RestoreDisplay();
    void SetNormalCooperation();
    void EvictTextures();
    bool FitWindow();
    // Writes the back buffer as "ScreenShot<n>.tga" at the first free n.
    bool ScreenShot();

    // --- State caches (every state change of the engine goes through these) ----------------
    void SetRenderState(uint32_t state, uint32_t value);
    uint32_t GetCachedRenderState(uint32_t state) const;
    void SetStageState(uint32_t stage, uint32_t state, uint32_t value);
    uint32_t GetCachedStageState(uint32_t stage, uint32_t state) const;
    // Records the stage's texture, sets clamp or wrap addressing and the alpha test from the
    // texture's flags, and binds its device surface (none for null).
    void BindTexture(CTexture* texture, uint32_t stage);
    CTexture* GetBoundTexture(uint32_t stage) const { return stage < 8 ? currentTexture[stage] : nullptr; }
    // Makes the texture's device surface when missing, then sets the blend its flags ask for.
    void SetBlendForTexture(CTexture* texture);
    void EnterTransparentMode();
    void LeaveTransparentMode();
    void MarkStageDefaultsDirty() { stageDefaultsDirty = true; }
    void ResetStageDefaults();
    // Stage 0 back to texture-coordinate set 0 when another set was used.
    void ResetTexCoordIndex();
    void SetWorldTransform(const QUMatrix* world);
    void SetTransform(uint32_t which, const QUMatrix* matrix);

    // --- Transparency queue ----------------------------------------------------------------
    // Empties the 128 depth buckets; a bucket spans backClip / 128 of depth.
    void BeginLayer(float backClip);
    void QueueTransparent(pf::VertexBuffer* vb, uint32_t firstVertex, uint32_t vertexCount,
                          uint32_t indexCount, CTexture* texture, const uint16_t* indices, uint32_t itemFlags,
                          const QUMatrix* world, float depth);
    // Draws the queue far to near (equal depths in queue order), then the batched triangles.
    void FlushTransparent();
    void EndLayer() {}
    int GetQueuedCount() const { return queueCount; }
    // Room for the three vertices of one more batched triangle of the texture.
    QULVertex* AllocBatchTriangle(CTexture* texture);
    void ProcessBatch();
    // Screen-space quads (four transformed vertices each) drawn as triangles at the flush.
    void AppendScreenQuads(const QUTLVertex* quads, int quadCount, CTexture* texture);
    // Blends a colour (its alpha) over the rectangle.
    void DrawFade(uint32_t colour, int x, int y, int w, int h);
    // Draws a viewport's poly buffer as a triangle list with its texture on stage 0 (translucent
    // when the texture's flags say so); nothing while it has no triangles to draw or is locked.
    void DrawPolyBuffer(CPolyBuffer* buffer);
    bool ValidateMultiTexture();

    // --- Device textures ----------------------------------------------------------------------
    bool EnumerateTextureFormats();
    const QUTextureFormat* GetTextureFormats() const { return textureFormats; }
    // Adds a format node at the head of the list, as enumeration does (tests).
    void AddTextureFormat(const pf::PixelFormat& format);
    void FreeTextureFormats();
    const QUTextureFormat* GetTextureFormat(const CTexture* texture);
    bool FormatsMatch(const CTexture* texture);
    void CreateTextureSurface(CTexture* texture);
    void RefillTexture(CTexture* texture);
    bool LockTexture(CTexture* texture, void** data, int* pitch);
    bool UnlockTexture(CTexture* texture);
    void RemoveTexture(CTexture* texture);
    void ReleaseTextures();
    void PreloadTexture(CTexture* texture);
    bool HasTexture(const CTexture* texture) const;
    const std::vector<CTexture*>& GetDeviceTextures() const { return deviceTextures; }
    uint32_t ColourToScreen(int r, int g, int b) const;
    static void PutSurfacePixel(pf::SurfaceDesc& locked, int row, int column, int r, int g, int b, int a);
    pf::Surface* CreateScreenSurface(int w, int h);

    // --- Fields ---------------------------------------------------------------------------------
    uint32_t flags = 0;
    int width = 0;
    int height = 0;
    int depth = 16;
    SDL_Window* window = nullptr;
    SDL_Window* deviceWindow = nullptr;
    bool fromRecord = false;
    QUDriverRecord record;

    pf::DirectDraw* directDraw = nullptr;
    pf::Direct3D* direct3D = nullptr;
    pf::Device* d3dDevice = nullptr;
    pf::Surface* primary = nullptr;
    pf::Surface* backBuffer = nullptr;
    pf::Clipper* clipper = nullptr;
    pf::Surface* zBuffer = nullptr;
    pf::Guid deviceGuid;
    bool hardwareTnL = false;
    pf::PixelFormat zFormat;
    pf::DeviceDesc deviceDesc;
    bool multiTexture = false;
    bool separateTextureMemories = false;
    pf::PixelFormat screenPixelFormat;
    uint32_t screenFormat = 0;
    uint32_t screenKey = 0;

    // Fog (nothing in the game turns it on).
    bool fogOn = false;
    float fogDensity = 1.0f;
    float fogStart = 0.0f;
    float fogEnd = 100.0f;
    uint32_t fogColour = 0;
    uint8_t fogMode = 0;  // 0 linear, else exponential

    QUTextureFormat* textureFormats = nullptr;
    uint32_t compressedFormats = 0;
    bool compressionOn = true;
    std::vector<CTexture*> deviceTextures;

    // State caches.
    uint32_t renderStates[pf::kRenderStateCount];
    bool renderStateValid[pf::kRenderStateCount] = {};
    uint32_t stageStates[pf::kMaxTextureStages][pf::kTextureStageStateCount];
    bool stageStateValid[pf::kMaxTextureStages][pf::kTextureStageStateCount] = {};
    CTexture* currentTexture[pf::kMaxTextureStages] = {};
    uint8_t stageClamp[pf::kMaxTextureStages] = {};
    bool alphaTestOn = false;
    bool transparentMode = false;
    bool stageDefaultsDirty = false;
    uint32_t cachedTexCoordIndex = 0;

    // Transparency queue.
    std::vector<QUTransparentItem> queue;  // capacity grows in steps of 25
    int queueCount = 0;
    int buckets[128];
    float bucketScale = 128.0f / 4096.0f;

    // Triangle batches.
    QUTriangleBatch* firstBatch = nullptr;
    QUTriangleBatch* currentBatch = nullptr;
    int batchProcessed = 0;
    int batchPending = 0;

    // Fixed buffers.
    pf::VertexBuffer* vertexBuffer64 = nullptr;  // 64 QUVertex
    pf::VertexBuffer* tlBuffer64 = nullptr;      // 64 QUTLVertex
    pf::VertexBuffer* tlBuffer256 = nullptr;     // 256 QUTLVertex, write-only
    uint16_t* quadIndices = nullptr;             // 64 quads: 4i, 4i+1, 4i+2, 4i, 4i+2, 4i+3

    // Kept for the parts of the engine built on the device: the vertex-buffer pools (a list
    // through the pools' own links) and the decal renderer's buffer. Their owners release
    // them through the shutdown hooks below before the device goes.
    CVertexBufferPool* vertexPools = nullptr;
    void* decalData = nullptr;

    // Metrics: faces turned into triangle strips and the strips' indices.
    uint64_t stripFaces = 0;
    uint64_t stripIndices = 0;

private:
    bool ChooseDriver();
    bool SetCooperation();
    bool CreateSurfaces();
    void InitialStates();
    void CreateBatchBlock(QUTriangleBatch** slot);
    void ReleaseBatches();
};

// Creates a device for the window (null for no presentation). On failure: null.
CRenderDevice* QUCreateDevice(SDL_Window* window, uint32_t flags, int width, int height, int depth);
// Creates a device from a caller's driver record (sets kDeviceDriverRecord).
CRenderDevice* QUCreateDevice(const QUDriverRecord* record, uint32_t flags, int width, int height, int depth);
void QUDestroyDevice(CRenderDevice* device);
bool QUInitialise();
void QUShutdown();
// The live devices, newest first.
const std::vector<CRenderDevice*>& QUGetDevices();

// The decal renderer keeps a vertex buffer of its own on each device it drew on; a device's
// shutdown releases it first (DecalRender.cpp).
void QUReleaseDecalBuffer(CRenderDevice* device);

// Best device format for a texture format (fatal when there is none of the right kind).
const QUTextureFormat* GetBestTextureFormat(CRenderDevice* device, uint32_t format, bool colourKeyed,
                                            bool alpha);
// Converts the texture's pixels into a locked surface of the node's format.
void FillTextureSurface(const QUTextureFormat* node, pf::SurfaceDesc& locked, const CTexture* texture);
int CountBits(uint32_t n);
int LowestBit(uint32_t n);

// Copies a QUMatrix into the device's matrix record (same row order).
pf::Matrix ToDeviceMatrix(const QUMatrix& m);
