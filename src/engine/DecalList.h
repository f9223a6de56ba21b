#pragma once
// Decal lists: many small textured squares drawn cheaply. Sprites and particle systems each own
// one and hang it in a scene root's decal chain; RenderDecal draws a whole chain after that
// root's meshes.
#include <cstdint>
#include <vector>

#include "engine/QUMaths.h"

class CRenderDevice;
class CTexture;
class CViewport;

// One square. In mode 2 the size is half the side in world units, in mode 1 in pixels.
struct QUDecal {
    float x = 0, y = 0, z = 0;
    float size = 0;
    CTexture* texture = nullptr;  // null: drawn untextured in its colour
    uint32_t colour = 0;          // 0xAARRGGBB
};

// Texture coordinates of one decal: left, top, right, bottom.
struct QUDecalRect {
    float left = 0, top = 0, right = 0.99f, bottom = 0.99f;
};

// Corner vertex handed to a scale callback: position, colour and texture coordinates.
struct QUDecalVertex {
    float x = 0, y = 0, z = 0;
    uint32_t reserved = 0;
    uint32_t colour = 0;
    uint32_t specular = 0;
    float u = 0, v = 0;
};

class CDecalList {
public:
    enum Mode { ScreenSpace = 1, ScaleWithDistance = 2 };
    // Sets the texture coordinates of a square's four corners.
    using ScaleCallback = void (*)(QUDecalVertex* corners, void* user);

    CDecalList();
    ~CDecalList();
    CDecalList(const CDecalList&) = delete;
    CDecalList& operator=(const CDecalList&) = delete;

    void SetCapacity(int n);
    int GetCapacity() const { return m_capacity; }
    // The count is kept within the capacity.
    void SetCount(int n);
    int GetCount() const { return m_count; }
    QUDecal* GetDecals() { return m_decals; }
    const QUDecal* GetDecals() const { return m_decals; }
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }

    // Only lists that scale with distance take a callback; others keep theirs unchanged.
    void SetScaleCallback(ScaleCallback callback, void* user);
    ScaleCallback GetScaleCallback() const { return m_callback; }
    void* GetScaleUser() const { return m_callbackUser; }

    void EnableRectangles();
    void DisableRectangles();
    QUDecalRect* GetRectangles() { return m_rectangles; }
    const QUDecalRect* GetRectangles() const { return m_rectangles; }
    bool HasRectangles() const { return m_hasRectangles; }

private:
    ScaleCallback m_callback = nullptr;
    void* m_callbackUser = nullptr;
    int m_mode = ScaleWithDistance;
    int m_count = 0;
    int m_capacity = 0;
    QUDecal* m_decals = nullptr;
    QUDecalRect* m_rectangles = nullptr;
    bool m_hasRectangles = false;
};

// The four corners of a camera-facing square: right and up are the view matrix's first two
// columns (the camera's right and up vectors). Corner order: -r+u, +r+u, +r-u, -r-u, with the
// decal's colour on the first corner and the rectangle's coordinates (left, top), (right, top),
// (right, bottom), (left, bottom), unless the list's callback sets them.
void BuildDecalCorners(const CDecalList& list, int index, const float right[3], const float up[3],
                       QUDecalVertex out[4]);

// Draws every list of a scene root's decal chain: mode-2 squares of all lists through one
// vertex buffer, one draw per texture; translucent textures go to the transparency queue.
// Lists of any other mode are skipped.
void RenderDecal(const std::vector<CDecalList*>& chain, const QUMatrix& view, CViewport* viewport);
// Squares the device's decal buffer holds (0 before the first decal is drawn).
int QUDecalBufferCapacity(const CRenderDevice* device);
