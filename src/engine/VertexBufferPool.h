#pragma once
// Vertex-buffer pools: a few large device vertex buffers shared by every mesh of one vertex
// format. A mesh holds a range of one pool; ranges are handed out best-fit, split, and merged
// again when freed.
#include <cstdint>
#include <vector>

#include "platform/d3d.h"

class CRenderDevice;
class CVertexBufferPool;

// What a mesh holds: its pool and the id of its range.
struct CVertexRange {
    CVertexBufferPool* pool = nullptr;
    int id = 0;
    bool locked = false;
};

class CVertexBufferPool {
public:
    struct Info {
        int start = -1;
        int size = -1;
        bool used = false;
        int id = 0;
    };

    // Takes over one reference of the buffer.
    CVertexBufferPool(pf::VertexBuffer* buffer, uint32_t fvf, uint32_t stride, uint32_t capacity);
    ~CVertexBufferPool();
    CVertexBufferPool(const CVertexBufferPool&) = delete;
    CVertexBufferPool& operator=(const CVertexBufferPool&) = delete;

    // Null when the pool cannot hold count more vertices.
    CVertexRange* Allocate(uint32_t count);
    void Free(CVertexRange* range);
    // Pointer to the range's first vertex; nested locks share one buffer lock.
    void* Lock(CVertexRange* range);
    void Unlock(CVertexRange* range);
    // First vertex of the range in the buffer; -1 for an id the pool does not know.
    int Start(const CVertexRange* range) const;

    pf::VertexBuffer* Buffer() const { return m_buffer; }
    uint32_t Fvf() const { return m_fvf; }
    uint32_t Stride() const { return m_stride; }
    uint32_t Capacity() const { return m_capacity; }
    uint32_t HighWater() const { return m_highWater; }
    const std::vector<Info>& Ranges() const { return m_ranges; }
    CVertexBufferPool* next = nullptr;

    // Bytes of vertex buffers in use over all pools (metrics).
    static uint64_t BytesInUse();
    static int PoolCount();
    // False once the pool has been released with its device.
    static bool IsLive(const CVertexBufferPool* pool);

private:
    int NewId() const;
    Info* FindInfo(int id);

    pf::VertexBuffer* m_buffer;
    uint32_t m_fvf, m_stride, m_capacity;
    uint32_t m_highWater = 0;
    std::vector<Info> m_ranges;
    int m_lockCount = 0;
    uint8_t* m_lockedData = nullptr;
};

// The device's allocation entry: a range of count vertices in a pool of the description's
// format (stride in bytes), making a new pool at the head of the device's list when none has
// room. Null when the device cannot make a buffer.
CVertexRange* QUGetVertexRange(CRenderDevice* device, const pf::VertexBufferDesc& desc, uint32_t stride);
// Releases every pool of the device (at device shutdown).
void QUReleaseVertexPools(CRenderDevice* device);
