#pragma once
// The mesh renderer: set up once per scene pass with the viewport's view, size and clip values,
// it tells whether a mesh's bounding sphere is in view and draws meshes, through device vertex
// buffers on a Direct3D device or through the engine's own software pipeline (transformation,
// outcodes, front-plane clipping, projection and a perspective-correct, depth-buffered, textured
// rasteriser writing 16-bit pixels).
#include <cstdint>

#include "engine/QUMaths.h"

class CMesh;
class CViewport;
class CRenderDevice;
class CTexture;
struct CRenderContext;

class CMeshRenderer {
public:
    // Stores viewport and device and copies the per-pass values; `software` picks the draw path.
    static void Begin(CViewport* viewport, bool software);
    static void End();
    static void TestVisibility(CMesh* mesh);
    static bool IsOutsideView(const CMesh* mesh);
    // Whether a sphere lies outside one of the viewport's five planes (none: never).
    static bool IsSphereOutsideView(const CViewport* viewport, const QUVector& centre, float radius);
    static void Draw(CMesh* mesh);
    static void DrawHardware(CMesh* mesh);
    static void DrawSoftware(CMesh* mesh);
    static CViewport* Viewport();
    // Faces handed to drawing since the counter was last reset.
    static uint64_t FaceCounter();
    static void ResetFaceCounter();
};

// One projected vertex of the software path.
struct QUSoftVertex {
    float sx, sy;  // screen position
    float z;       // view depth / 4096
    float w;       // 1 / view depth
    float u, v;    // texture coordinates of the face corner
};

// The software render target: 16-bit colour and 32-bit depth, pitch = width.
void SetRasterTarget(int32_t* depth, uint16_t* colour, int width, int height);
// Rasterises one triangle (either winding) with the face's texture and texture flags; a null
// texels pointer draws white.
void RasterTriangle(const QUSoftVertex& a, const QUSoftVertex& b, const QUSoftVertex& c,
                    const uint16_t* texels, uint32_t textureFlags);
