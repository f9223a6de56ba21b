// The software device's front end, shared by its files:
//   d3d.cpp                 enumeration, the device's objects and states
//   d3d_draw.cpp            a draw call: its checks, its raster state, its primitives
//   d3d_transform.cpp       a draw's vertices: position, colour, clip codes, projection;
//                           ProcessVertices
//   d3d_transform_wide.cpp  the same for eight vertices at a time (AVX2)
//   d3d_lighting.cpp        the lights made ready for a draw, and a vertex lit by them
//   d3d_clip.cpp            a triangle clipped and handed to the batch or the rasteriser
//   d3d_batch.cpp           the near-first batch, the clears and the background that wait for it
// Pixels are in d3d_raster.cpp (d3d_internal.h).
#pragma once

#include "platform/d3d.h"

#include "platform/d3d_internal.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace pf {
namespace sw {

constexpr uint32_t kMaxLights = 32;
constexpr uint32_t kMaxActiveLights = 8;

// A vertex's outcode (ClipVertex::outcode): which side of which plane it lies beyond. The first
// six are the planes a triangle is clipped against: the near and far planes and the guard
// band's four sides (kOutGuardLeft << k for k = 0..3 are left, right, bottom, top); the last four
// are the viewport's sides, for a triangle wholly outside the viewport.
enum : uint32_t {
    kOutNear = 0x1,
    kOutFar = 0x2,
    kOutGuardLeft = 0x4,
    kOutGuardRight = 0x8,
    kOutGuardBottom = 0x10,
    kOutGuardTop = 0x20,
    kOutClipPlanes = 0x3F,  // the six above
    kOutViewLeft = 0x40,
    kOutViewRight = 0x80,
    kOutViewBottom = 0x100,
    kOutViewTop = 0x200,
};
constexpr int kClipPlaneCount = 6;

// Where a vertex format keeps each component: byte offsets in a vertex, -1 for none.
struct FvfLayout {
    uint32_t stride = 0;
    bool pretransformed = false;
    int32_t normal = -1, diffuse = -1, specular = -1;
    int32_t tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t texCount = 0;
};

// False for a format the device cannot read.
bool DecodeFvf(uint32_t fvf, FvfLayout& out);

inline Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

struct LightSlot {
    Light light;
    bool set = false;
    bool enabled = false;
};

// A light made ready for one draw: world-space direction for directional lights, colours
// already multiplied by the material where the material is the source.
struct ActiveLight {
    uint32_t type;
    float px, py, pz;  // position
    float dx, dy, dz;  // directional: direction towards the light; spot: light direction
    float range2;
    float a0, a1, a2;
    float cosHalfTheta, cosHalfPhi, falloff;
    ColorValue diffuse, ambient;
};

// A draw's lighting, gathered once from the device's states, lights and material.
struct DrawLighting {
    bool on = false;  // D3DRENDERSTATE_LIGHTING
    bool diffuseFromVertex = false, ambientFromVertex = false, emissiveFromVertex = false;
    bool normalize = false;  // D3DRENDERSTATE_NORMALIZENORMALS
    ActiveLight lights[kMaxActiveLights];
    uint32_t lightCount = 0;
    ColorValue ambientBase{};  // emissive + ambient state x ambient source (when material)
    ColorValue ambientSum{};   // ambient state + the lights' ambients, for an ambient from the vertex
    ColorValue matDiffuse{};
    const float (*world)[4] = nullptr;  // the world matrix: normals and light positions
};

// Lights one vertex: p is its bytes (position at 0, the normal where the layout has one), c its
// diffuse colour (white without one). Writes v's colour, 0..255.
void LightVertex(const DrawLighting& lighting, const FvfLayout& layout, const uint8_t* p, uint32_t c,
                 ClipVertex& v);

#if defined(__x86_64__) && defined(__GNUC__)
// A draw's vertex work as the eight-vertex transform takes it: only lights without a place
// (directional), which leave nothing to decide per vertex but the sign of each one's term.
struct WideTransform {
    const float (*m)[4];  // world x view x projection
    const float (*world)[4];
    uint32_t stride;
    int32_t tex, diffuse, normal;  // byte offsets in a vertex, -1: none
    float gx, gy;                  // guard band
    float vx, vy, hw, hh, minZ, zRange;
    bool lighting, diffuseFromVertex, ambientFromVertex, emissiveFromVertex, normalize;
    const ActiveLight* lights;
    uint32_t lightCount;
    ColorValue ambientBase, ambientSum, matDiffuse;
};

// Eight vertices at a time, lanes = vertices, the whole of them (count rounded down to eight);
// returns how many it did (0 where it cannot take the vertices).
__attribute__((target("avx2"))) uint32_t TransformEight(const uint8_t* data, uint32_t count,
                                                        const WideTransform& t, ClipVertex* out);
#endif

}  // namespace sw

// Opaque draws inside a scene wait in a near-first batch: when something else is drawn, the
// scene ends, or the target or a texture of the batch is used otherwise, the batch is drawn from
// its last triangle back to its first. Drawn in order, a pixel ends with the last triangle of
// the least depth there; drawn backwards, that triangle is the first of that depth to come, and
// the depth test keeps it if it is strict against the batch's own depths (an earlier triangle at
// the same depth loses, as it would by being drawn first) and as usual against the depths found
// before the batch. Each pixel drawn is marked with the triangle's number, which tells the two
// apart (and shows the background blit where to go). The picture and the depths are those of
// drawing in order, to the bit. A scene is given back to front (the ground, then what stands on
// it, the road on the ground at the same depth), so backwards it comes near first: the hidden
// pixels fail the depth test before their texels are read.
struct DeviceImpl final : Surface::PendingDraws {
    Surface* target = nullptr;
    uint32_t rs[kRenderStateCount] = {};
    uint32_t tss[kMaxTextureStages][kTextureStageStateCount] = {};
    Surface* textures[kMaxTextureStages] = {};
    Matrix world = Matrix::Identity(), view = Matrix::Identity(), projection = Matrix::Identity();
    Viewport viewport;
    Material material;
    sw::LightSlot lights[sw::kMaxLights];
    bool inScene = false;
    uint64_t triangles = 0;
    std::vector<sw::ClipVertex> vertices;

    void Defaults();  // d3d.cpp

    // d3d_draw.cpp
    HResult Draw(uint32_t type, const uint8_t* data, uint32_t fvf, uint32_t vertexCount,
                 const uint16_t* indices, uint32_t indexCount);
    bool BuildRasterState(sw::RasterState& st);

    // d3d_transform.cpp, d3d_lighting.cpp
    void TransformVertices(const uint8_t* data, const sw::FvfLayout& layout, uint32_t count,
                           sw::ClipVertex* out);
    void Project(sw::ClipVertex& v) const;
    sw::DrawLighting PrepareLighting(const sw::FvfLayout& layout) const;
    float guardX = 1.0f, guardY = 1.0f;

    // d3d_clip.cpp
    void DrawTriangle(const sw::RasterState& st, const sw::ClipVertex* a, const sw::ClipVertex* b,
                      const sw::ClipVertex* c);

    // d3d_batch.cpp
    struct BatchTriangle {
        uint32_t state;       // index into batchStates
        bool first;           // first piece of a triangle the caller drew (clipping may cut more)
        bool small;           // of few pixels (a batch begins with a large one)
        int32_t top, bottom;  // rows it may reach (a row or so more)
        sw::ClipVertex v[3];
    };
    static constexpr size_t kMaxBatch = 60000;  // triangle numbers are 16-bit
    static constexpr size_t kSmallLead = 64;
    bool batchLarge = false;                   // the batch holds a large triangle
    std::vector<uint16_t> owners;              // per pixel, pitch as the depths'
    uint32_t nextOwner = 1;                    // numbers in use since owners was cleared
    std::vector<sw::RasterState> batchStates;  // per draw call of the batch: its state
    std::vector<BatchTriangle> batch;
    std::vector<Surface*> batchSurfaces;  // those told of the batch (not referenced)
    bool batching = false;                // the draw call in progress may go to the batch
    sw::RasterState drawState;            // its state, entered in batchStates with its first triangle
    bool drawStateEntered = false;
    bool finishing = false;
    // A background blit onto the target that waits for the next batch (BltBackground), or a
    // clear of the target's colour (Clear): the batch covers most of a race's picture, and
    // filling only what it leaves open spares a pass over the whole target every frame.
    struct Background {
        Surface* source = nullptr;  // null: none waits (not referenced: held as the batch's)
        Rect dst, src;
        bool fill = false;  // a clear: source is the target, every row reads fillRow
    } background;
    std::vector<uint16_t> fillRow;  // a waiting clear's row of its colour
    // A clear of whole rows of depths that waits for the next batch (Clear): the batch clears a
    // band's rows just before drawing them, so that they are in the cache for it. Nothing but
    // the device reads depths, and its draws outside a batch finish it first.
    struct DepthClear {
        Surface* zs = nullptr;  // null: none waits (not referenced: held as the batch's)
        int32_t top = 0, bottom = 0;
        uint16_t value = 0;
    } depthClear;
    bool Waiting() const { return background.source || depthClear.zs; }
    void WaitDepthClear(Surface* zs, int32_t top, int32_t bottom, uint16_t value);
    // The waiting depth clear's rows above `to` (all of them by default).
    void ClearDepth(int32_t to = std::numeric_limits<int32_t>::max());
    void Raster(const sw::RasterState& st, const sw::ClipVertex& a, const sw::ClipVertex& b,
                const sw::ClipVertex& c, bool first, bool& drawn);
    void Hold(Surface* s);
    // Draws the batch and does the background blit and depth clear; keepWaiting leaves those
    // waiting when there is no batch (as for a clear of depths, which does not show either).
    void Flush(bool keepWaiting);
    // Flush's steps, in its order.
    void PrepareOwners();              // room for the batch's numbers, the buffer cleared when they run out
    void FinishWhatBandsCannotTake();  // the background and depth clear the bands cannot do
    std::pair<int32_t, int32_t> BatchRows();  // the rows the batch reaches; each state's own in clips
    size_t SortIntoBands(int32_t top, int32_t bottom);  // the triangles of each band (returns the bands)
    void DrawBands(int32_t top, int32_t bottom, size_t bands);  // and the background under them
    void CountDrawn();   // the callers' triangles that reached the pixel stage
    void ReleaseHeld();  // the surfaces told of the batch finish their own draws again
    // The waiting background's rows above `to` (all of them by default), the pixels whose
    // number is below firstOwner (all of them for 0); the rows below keep waiting.
    void CopyBackground(uint16_t firstOwner, int32_t to = std::numeric_limits<int32_t>::max());
    static constexpr int32_t kBandRows = 64;              // measured: 32 and 100 rows cost more
    std::vector<uint8_t> reached;                         // per batch triangle: it reached the pixel stage
    std::vector<uint32_t> bandList, bandStart, bandFill;  // the triangles of each band in turn
    std::vector<std::pair<int32_t, int32_t>> clips;       // per entry of batchStates: its rows
    void Finish() override { Flush(false); }
};

}  // namespace pf
