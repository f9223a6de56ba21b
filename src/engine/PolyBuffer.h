#pragma once
// A vertex buffer of pre-transformed, lit triangles (screen x, y, z, rhw, diffuse, specular, one
// coordinate set) with one texture, which a viewport draws over its scene. Its owner fills it
// between Lock and Unlock and says how many of its triangles to draw.
#include <cstdint>

#include "engine/RenderDevice.h"

class CPolyBuffer {
public:
    // Three vertices a triangle, and one draw takes at most 65535 vertices.
    static constexpr uint32_t kMaxTriangles = 21845;

    // A buffer of 3 x triangles vertices; none (every Lock fails) for 0 or more than
    // kMaxTriangles triangles or a device without Direct3D.
    CPolyBuffer(CRenderDevice* device, uint32_t triangles);
    ~CPolyBuffer();
    CPolyBuffer(const CPolyBuffer&) = delete;
    CPolyBuffer& operator=(const CPolyBuffer&) = delete;

    // The vertices, or null (reported) when there is no buffer or it is locked already.
    QUTLVertex* Lock(uint32_t flags);
    void Unlock();
    void SetTexture(CTexture* texture) { m_texture = texture; }
    CTexture* GetTexture() const { return m_texture; }
    // How many of the triangles to draw (0 at creation); false beyond the capacity.
    bool SetTriangleCount(uint32_t count);
    uint32_t GetTriangleCount() const { return m_count; }
    uint32_t Capacity() const { return m_capacity; }
    bool IsLocked() const { return m_locked; }
    bool HasBuffer() const { return m_buffer != nullptr; }
    pf::VertexBuffer* Buffer() const { return m_buffer; }

private:
    pf::VertexBuffer* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    bool m_locked = false;
    CTexture* m_texture = nullptr;
};
