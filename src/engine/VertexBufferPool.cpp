/*
 * Shares large device vertex buffers among many users by handing out vertex ranges.
 * QUGetVertexRange tries the device's pools of the same format and creates another when none has
 * room. Each pool keeps its ranges in buffer order, reuses free ones first and otherwise grows at
 * the high-water mark. Callers hold a CVertexRange with an id, which is looked up again at each
 * use because the entries move as ranges split and merge. The byte count, pool count and set of
 * live pools are shared by all pools.
 */
#include "engine/VertexBufferPool.h"

#include <algorithm>
#include <set>

#include "base/BrevanReport.h"
#include "engine/RenderDevice.h"

namespace {

// Counts the vertices of used ranges times their stride, not the full size of the buffers.
uint64_t g_bytesInUse = 0;
int g_pools = 0;
std::set<const CVertexBufferPool*>& LivePools() {
    static std::set<const CVertexBufferPool*> pools;
    return pools;
}

}  // namespace

CVertexBufferPool::CVertexBufferPool(pf::VertexBuffer* buffer, uint32_t fvf, uint32_t stride,
                                     uint32_t capacity)
    : m_buffer(buffer), m_fvf(fvf), m_stride(stride), m_capacity(capacity) {
    m_ranges.reserve(64);
    ++g_pools;
    LivePools().insert(this);
}

CVertexBufferPool::~CVertexBufferPool() {
    if (m_buffer) {
        // Ranges may still be locked at this point, so the buffer lock is ended before the
        // reference is given up.
        while (m_lockCount > 0) {
            m_buffer->Unlock();
            --m_lockCount;
        }
        m_buffer->Release();
    }
    // Ranges that were not freed are taken out of the shared total here, as Free will not do it
    // for them.
    for (const Info& i : m_ranges)
        if (i.used) g_bytesInUse -= static_cast<uint64_t>(i.size) * m_stride;
    --g_pools;
    LivePools().erase(this);
}

// Looks up the address without reading through it, so it can be asked about a pool already
// deleted.
bool CVertexBufferPool::IsLive(const CVertexBufferPool* pool) { return LivePools().count(pool) != 0; }

uint64_t CVertexBufferPool::BytesInUse() { return g_bytesInUse; }
int CVertexBufferPool::PoolCount() { return g_pools; }

int CVertexBufferPool::NewId() const {
    std::set<int> ids;
    for (const Info& i : m_ranges) ids.insert(i.id);
    // Takes the smallest unused id from 1 up: with 1, 2 and 4 present it gives 3. Zero, the
    // default id of a CVertexRange, is never given out.
    int id = 1;
    while (ids.count(id)) ++id;
    return id;
}

CVertexBufferPool::Info* CVertexBufferPool::FindInfo(int id) {
    for (Info& i : m_ranges)
        if (i.id == id) return &i;
    BrevanDebugMessageStub("FAILED TO FIND VERTEX BUFFER INFO ID %d", id);
    return nullptr;
}

CVertexRange* CVertexBufferPool::Allocate(uint32_t count) {
    if (count == 0) return nullptr;
    int best = -1;
    for (size_t i = 0; i < m_ranges.size(); ++i) {
        const Info& r = m_ranges[i];
        // Best fit: the smallest free range that is large enough, and the earliest among equals.
        if (!r.used && r.size >= static_cast<int>(count) && (best < 0 || r.size < m_ranges[best].size))
            best = static_cast<int>(i);
    }
    int id;
    if (best >= 0) {
        Info& r = m_ranges[best];
        r.used = true;
        id = r.id;
        if (r.size > static_cast<int>(count)) {
            // The unused tail becomes a free range of its own. Asking for 30 from a free range of
            // 100 at 0 leaves 30 used at 0 and 70 free at 30.
            Info rest{r.start + static_cast<int>(count), r.size - static_cast<int>(count), false, 0};
            r.size = static_cast<int>(count);
            rest.id = NewId();
            // Inserted right after its parent, because Free merges vector neighbours and relies on
            // them being adjacent in the buffer.
            m_ranges.insert(m_ranges.begin() + best + 1, rest);
        }
    } else {
        // Added in 64 bits so that a huge count cannot wrap round and appear to fit.
        if (static_cast<uint64_t>(m_highWater) + count > m_capacity) return nullptr;
        Info r{static_cast<int>(m_highWater), static_cast<int>(count), true, NewId()};
        id = r.id;
        m_ranges.push_back(r);
        m_highWater += count;
    }
    g_bytesInUse += static_cast<uint64_t>(count) * m_stride;
    return new CVertexRange{this, id, false};
}

void CVertexBufferPool::Free(CVertexRange* range) {
    if (!range) return;
    if (Info* r = FindInfo(range->id)) {
        r->used = false;
        g_bytesInUse -= static_cast<uint64_t>(r->size) * m_stride;
    }
    if (range->locked) Unlock(range);
    delete range;
    // Merges neighbouring free ranges. The first keeps its id, and i stays put after a merge so
    // that a run of three or more collapses into one. The high-water mark does not drop; merged
    // space is reused through Allocate.
    for (size_t i = 0; i + 1 < m_ranges.size();) {
        if (!m_ranges[i].used && !m_ranges[i + 1].used) {
            m_ranges[i].size += m_ranges[i + 1].size;
            m_ranges.erase(m_ranges.begin() + static_cast<long>(i) + 1);
        } else {
            ++i;
        }
    }
}

int CVertexBufferPool::Start(const CVertexRange* range) const {
    if (!range) return -1;
    for (const Info& i : m_ranges)
        if (i.id == range->id) return i.start;
    return -1;
}

void* CVertexBufferPool::Lock(CVertexRange* range) {
    if (!range || !m_buffer) return nullptr;
    const int start = Start(range);
    if (start < 0) return nullptr;
    // Locking a range that is already locked returns the pointer again without counting, so one
    // Unlock ends it.
    if (!range->locked) {
        range->locked = true;
        // Only the first locked range locks the device buffer; later ones use the same base
        // pointer. On failure both the count and the range's flag are put back.
        if (m_lockCount++ == 0) {
            void* data = nullptr;
            if (pf::Failed(m_buffer->Lock(pf::DDLOCK_WAIT, &data, nullptr))) {
                --m_lockCount;
                range->locked = false;
                return nullptr;
            }
            m_lockedData = static_cast<uint8_t*>(data);
        }
    }
    // Start is in vertices: start 100 with a stride of 32 is 3200 bytes in.
    return m_lockedData + static_cast<size_t>(start) * m_stride;
}

void CVertexBufferPool::Unlock(CVertexRange* range) {
    if (!range || !range->locked) return;
    range->locked = false;
    if (--m_lockCount == 0 && m_buffer) {
        m_buffer->Unlock();
        m_lockedData = nullptr;
    }
}

CVertexRange* QUGetVertexRange(CRenderDevice* device, const pf::VertexBufferDesc& desc, uint32_t stride) {
    // A zero stride must be refused here, since the pool size below divides by it.
    if (!device || !device->GetDirect3D() || stride == 0) return nullptr;
    for (CVertexBufferPool* p = device->vertexPools; p; p = p->next)
        if (p->Fvf() == desc.fvf)
            if (CVertexRange* r = p->Allocate(desc.numVertices)) return r;
    pf::VertexBufferDesc d = desc;
    // At least 64 KB of vertices, more if the request needs it: a stride of 32 gives 2048
    // vertices, but a request for 3000 gets 3000.
    d.numVertices = std::max(desc.numVertices, 65536u / stride);
    pf::VertexBuffer* vb = nullptr;
    if (pf::Failed(device->GetDirect3D()->CreateVertexBuffer(&d, &vb, 0)) || !vb) return nullptr;
    auto* pool = new CVertexBufferPool(vb, d.fvf, stride, d.numVertices);
    pool->next = device->vertexPools;
    device->vertexPools = pool;
    return pool->Allocate(desc.numVertices);
}

void QUReleaseVertexPools(CRenderDevice* device) {
    if (!device) return;
    while (CVertexBufferPool* p = device->vertexPools) {
        // Unlinked before deletion, since next is a member of the pool being deleted.
        device->vertexPools = p->next;
        delete p;
    }
}
