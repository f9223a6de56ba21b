/*
 * Wraps one Direct3D vertex buffer, filled between Lock and Unlock. m_locked lets one lock through
 * at a time; when creation is refused or fails, m_buffer stays null and the capacity 0, so Lock
 * and any count above 0 fail.
 */
#include "engine/PolyBuffer.h"

#include "base/BrevanReport.h"

CPolyBuffer::CPolyBuffer(CRenderDevice* device, uint32_t triangles) {
    if (!device || !device->GetDirect3D() || triangles < 1 || triangles > kMaxTriangles) return;
    pf::VertexBufferDesc desc;
    desc.caps = pf::D3DVBCAPS_WRITEONLY;
    // Without hardware transform and lighting the vertices go to system memory, where the
    // processor works on them.
    if (!device->HasHardwareTnL()) desc.caps |= pf::D3DVBCAPS_SYSTEMMEMORY;
    desc.fvf = pf::D3DFVF_TLVERTEX;
    desc.numVertices = triangles * 3;
    if (pf::Failed(device->GetDirect3D()->CreateVertexBuffer(&desc, &m_buffer, 0))) m_buffer = nullptr;
    if (m_buffer) m_capacity = triangles;
}

CPolyBuffer::~CPolyBuffer() {
    // Only a locked buffer is unlocked: an unlock of one that is not would only be reported.
    if (m_locked) Unlock();
    if (m_buffer) m_buffer->Release();
}

QUTLVertex* CPolyBuffer::Lock(uint32_t flags) {
    void* data = nullptr;
    if (!m_buffer || m_locked ||
        pf::Failed(m_buffer->Lock(flags | pf::DDLOCK_NOSYSLOCK | pf::DDLOCK_WAIT, &data, nullptr)) || !data) {
        BrevanDebugMessageStub("Failed to lock PolyBuffer");
        return nullptr;
    }
    m_locked = true;
    return static_cast<QUTLVertex*>(data);
}

void CPolyBuffer::Unlock() {
    if (!m_locked) {
        BrevanDebugMessageStub("Failed to Unlock vertex buffer");
        return;
    }
    m_locked = false;
    m_buffer->Unlock();
}

bool CPolyBuffer::SetTriangleCount(uint32_t count) {
    // A count too large leaves the old one standing.
    if (count > m_capacity) return false;
    m_count = count;
    return true;
}
