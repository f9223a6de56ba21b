#pragma once
// A rectangle of the device seen through a camera: it makes the view matrix and the five culling
// planes from the camera, and renders a scene in two passes (Prepare walk, then drawing). On a
// device without Direct3D (or with none) it draws through the engine's software rasteriser into
// a 16-bit surface of its own with a 32-bit depth buffer.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Entity.h"
#include "engine/QUMaths.h"

namespace pf {
class Surface;
}
class CCamera;
class CPolyBuffer;
class CScene;
class CRenderDevice;
class CTexture;

// Cube faces, in the order of their bits: +x, -x, +y, -y, +z, -z.
constexpr uint32_t kCubeFacePositiveX = 0x1;
constexpr uint32_t kCubeFaceNegativeX = 0x2;
constexpr uint32_t kCubeFacePositiveY = 0x4;
constexpr uint32_t kCubeFaceNegativeY = 0x8;
constexpr uint32_t kCubeFacePositiveZ = 0x10;
constexpr uint32_t kCubeFaceNegativeZ = 0x20;
constexpr uint32_t kCubeFaceAll = 0x3F;

struct QUPlane {
    QUVector normal;  // pointing out of the view volume
    float distance;
};

class CViewport {
public:
    static constexpr int kPolyBufferSlots = 32;

    CViewport(CRenderDevice* device, int top, int left, int width, int height);
    ~CViewport();
    CViewport(const CViewport&) = delete;
    CViewport& operator=(const CViewport&) = delete;

    void SetBackgroundColour(uint8_t red, uint8_t green, uint8_t blue);
    void SetClearTarget(bool on) { m_clearTarget = on; }
    void SetClearZ(bool on) { m_clearZ = on; }
    void SetFadeColour(uint32_t argb) { m_fade = argb; }
    uint32_t GetFadeColour() const { return m_fade; }
    void SetRect(int top, int left, int width, int height, bool clearUncovered);
    // (left, top, right, bottom), moved by the offset when given.
    void GetRect(int out[4], const int* offset) const;
    int GetTop() const { return m_top; }
    int GetLeft() const { return m_left; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    void SetupCamera(CCamera* camera, CEntity* reference);
    void RenderPass1(CCamera* camera, CScene* scene);
    void RenderScene(CCamera* camera, CScene* scene);
    // The scene drawn into a render-target texture (flag kTexRenderTarget) instead of the back
    // surface, which is the target again afterwards. False, drawing nothing, on the software
    // path, for a texture the device cannot draw into, and when the viewport's rectangle does
    // not lie inside the texture.
    bool RenderToTexture(CCamera* camera, CScene* scene, CTexture* texture);
    // Each face of a cube render target (flags kTexRenderTarget and kTexCubeMap) whose bit
    // (kCubeFace...) is in the mask, seen from the frame's position with a 90-degree view when
    // the viewport is the texture's size. False as RenderToTexture.
    bool RenderCubeMap(CScene* scene, CEntity* frame, CTexture* texture, uint32_t faceMask);
    // The view matrix of an arbitrary frame, as SetupCamera makes it.
    void GetViewMatrix(CEntity* frame, QUMatrix* out);
    void Update();

    // Poly buffers, drawn in slot order over the scene (Direct3D devices only). NewPolyBuffer
    // replaces the slot's buffer with a new one of that many triangles; null, and the slot as it
    // was, for a slot outside 0..31 or a buffer the device cannot make (see CPolyBuffer).
    CPolyBuffer* NewPolyBuffer(int slot, uint32_t triangles);
    CPolyBuffer* GetPolyBuffer(int slot) const;
    void FreePolyBuffer(int slot);

    const QUMatrix& ViewMatrix() const { return m_view; }
    const QUPlane* WorldPlanes() const { return m_worldPlanes; }
    const QUPlane* ViewPlanes() const { return m_viewPlanes; }
    float ProjectionDistance() const { return m_projection; }
    float FrontClip() const { return m_front; }
    float BackClip() const { return m_back; }
    CRenderDevice* Device() const { return m_device; }
    CRenderContext* Context() { return &m_context; }

    // Software path: the last frame drawn (RGB565, pitch = width) and its depth buffer.
    const std::vector<uint16_t>& SoftwareColour() const { return m_softColour; }
    const std::vector<int32_t>& SoftwareDepth() const { return m_softDepth; }
    // Forces the software path even on a Direct3D device (tests, benchmarks, the fallback).
    void SetForceSoftware(bool on) { m_forceSoftware = on; }
    bool UsesSoftware() const;

private:
    void MakeView(const QUVector& pos, const QUVector& dir, const QUVector& up, float roll,
                  QUMatrix* out) const;
    void RenderSoftware(CScene* scene);
    void RenderDirect3D(CCamera* camera, CScene* scene);
    // The texture's surfaces made (or restored when lost); false when it cannot be drawn into.
    bool PrepareTarget(CTexture* texture, uint32_t needFlags);
    bool RenderInto(pf::Surface* target, pf::Surface* depth, CCamera* camera, CScene* scene);

    CRenderDevice* m_device;
    int m_top, m_left, m_width, m_height;
    bool m_clearTarget = true, m_clearZ = true;
    uint8_t m_red = 0, m_green = 0, m_blue = 0;
    uint32_t m_fade = 0;
    QUMatrix m_view;
    QUPlane m_viewPlanes[5];
    QUPlane m_worldPlanes[5];
    float m_projection = 1000.0f, m_projectionRecip = 0.001f;
    float m_front = 8.0f, m_frontRecip = 0.125f, m_back = 4096.0f;
    CRenderContext m_context;
    bool m_forceSoftware = false;
    std::vector<uint16_t> m_softColour;
    std::vector<int32_t> m_softDepth;
    std::unique_ptr<CPolyBuffer> m_polyBuffers[kPolyBufferSlots];
};
