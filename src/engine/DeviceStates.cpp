// State caches, texture binding, blend modes, the transparency queue and triangle batches of
// CRenderDevice.
#include <algorithm>
#include <cmath>

#include "engine/PolyBuffer.h"
#include "engine/RenderDevice.h"
#include "engine/Texture.h"

using namespace pf;

// Keeps the device's render and texture stage states behind caches, and builds texture binding,
// blending, the transparency queue and the triangle batches on top of them. Translucent work waits
// in two stores: a queue of vertex buffer ranges sorted by depth into 128 buckets, and a chain of
// blocks holding single triangles with a texture apiece. FlushTransparent draws the sorted queue
// first, then the blocks, and empties both. Cached states have to be set through these methods,
// because a change made directly on the device leaves the cache wrong and later calls get skipped.
void CRenderDevice::SetRenderState(uint32_t state, uint32_t value) {
    if (state >= kRenderStateCount) {
        if (d3dDevice) d3dDevice->SetRenderState(state, value);
        return;
    }
    // A cached value counts only once its valid flag is set, so the first request for a state
    // reaches the device even if the array happens to hold the same number.
    if (renderStateValid[state] && renderStates[state] == value) return;
    if (d3dDevice) d3dDevice->SetRenderState(state, value);
    // The value is recorded with or without a device and without looking at the call's result: the
    // cache holds the last request, not a confirmed device state.
    renderStates[state] = value;
    renderStateValid[state] = true;
}

uint32_t CRenderDevice::GetCachedRenderState(uint32_t state) const {
    // Answers from the cache and never asks the device; states too high to be cached give
    // 0xFFFFFFFF.
    return state < kRenderStateCount ? renderStates[state] : 0xFFFFFFFFu;
}

void CRenderDevice::SetStageState(uint32_t stage, uint32_t state, uint32_t value) {
    // Both indices need their range check before the two-dimensional cache is touched; pairs
    // outside it go to the device uncached.
    if (stage >= kMaxTextureStages || state >= kTextureStageStateCount) {
        if (d3dDevice) d3dDevice->SetTextureStageState(stage, state, value);
        return;
    }
    if (stageStateValid[stage][state] && stageStates[stage][state] == value) return;
    if (d3dDevice) d3dDevice->SetTextureStageState(stage, state, value);
    stageStates[stage][state] = value;
    stageStateValid[stage][state] = true;
}

uint32_t CRenderDevice::GetCachedStageState(uint32_t stage, uint32_t state) const {
    if (stage >= kMaxTextureStages || state >= kTextureStageStateCount) return 0xFFFFFFFFu;
    return stageStates[stage][state];
}

void CRenderDevice::BindTexture(CTexture* texture, uint32_t stage) {
    if (stage >= kMaxTextureStages) return;
    // Recorded before the surface exists or is known to have failed, since other methods compare
    // against this pointer to skip a repeated bind.
    currentTexture[stage] = texture;
    // A null texture counts as wrapping. The address mode is sent only when the stage's clamp
    // choice flips.
    const uint8_t clamp = (texture && (texture->flags & kTexClamp)) ? 1 : 0;
    if (stageClamp[stage] != clamp) {
        stageClamp[stage] = clamp;
        SetStageState(stage, D3DTSS_ADDRESS, clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
    }
    // The alpha test is one switch for the whole device, not one per stage, so the last texture
    // bound at whichever stage decides it. Binding null turns it off.
    const bool keyed = texture && (texture->flags & kTexColourKeyed);
    if (keyed != alphaTestOn) {
        alphaTestOn = keyed;
        SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, keyed ? 1 : 0);
    }
    // Device copies are made the first time a texture is bound.
    if (texture && !texture->deviceSurface && !texture->surfaceFailed && IsDirect3D())
        CreateTextureSurface(texture);
    // A texture whose surface could not be made still has a null surface here, so the stage draws
    // untextured although currentTexture names the texture.
    if (d3dDevice) d3dDevice->SetTexture(stage, texture ? texture->deviceSurface : nullptr);
}

void CRenderDevice::SetBlendForTexture(CTexture* texture) {
    if (texture && !texture->deviceSurface && !texture->surfaceFailed && IsDirect3D())
        CreateTextureSurface(texture);
    const uint32_t f = texture ? texture->flags : 0;
    // Additive wins if both blend flags are set. One plus one adds the source to the screen; zero
    // with source colour multiplies them, so 0.5 over 0.8 gives 0.4; the default mixes by source
    // alpha, and a null texture uses it too.
    if (f & kTexAdditive) {
        SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    } else if (f & kTexMultiplicative) {
        SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO);
        SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_SRCCOLOR);
    } else {
        SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
}

void CRenderDevice::EnterTransparentMode() {
    if (transparentMode) return;
    transparentMode = true;
    // With depth writes off, a translucent surface cannot hide another one drawn after it. Depth
    // testing itself is left as it was.
    SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
    SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    // The flag has to change together with the state: BindTexture compares against it, and would
    // otherwise not switch the test back on for the next keyed texture.
    if (alphaTestOn) {
        alphaTestOn = false;
        SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    }
}

// Restores blending and depth writes but not the alpha test, which comes back with the next
// BindTexture of a keyed texture.
void CRenderDevice::LeaveTransparentMode() {
    if (!transparentMode) return;
    transparentMode = false;
    SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
}

void CRenderDevice::ResetStageDefaults() {
    // Code that changes these stage operations has to raise stageDefaultsDirty, or this returns
    // early and the change stays in force.
    if (!stageDefaultsDirty) return;
    stageDefaultsDirty = false;
    SetStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    SetStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Alpha comes from the texture alone, while colour is texture times the incoming vertex
    // colour.
    SetStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    SetStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    SetStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void CRenderDevice::ResetTexCoordIndex() {
    if (cachedTexCoordIndex != 0) {
        cachedTexCoordIndex = 0;
        SetStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    }
}

void CRenderDevice::SetTransform(uint32_t which, const QUMatrix* matrix) {
    // A null matrix leaves the device's transform as it was; SetWorldTransform is the one that
    // reads null as identity.
    if (!d3dDevice || !matrix) return;
    const Matrix m = ToDeviceMatrix(*matrix);
    d3dDevice->SetTransform(which, &m);
}

void CRenderDevice::SetWorldTransform(const QUMatrix* world) {
    if (world) {
        SetTransform(D3DTRANSFORMSTATE_WORLD, world);
    } else if (d3dDevice) {
        const Matrix id = Matrix::Identity();
        d3dDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &id);
    }
}

// ---------------------------------------------------------------------------------------------
// Transparency queue

void CRenderDevice::BeginLayer(float backClip) {
    // Emptying the buckets unlinks whatever is still queued, so a layer has to be flushed before
    // the next one begins.
    for (int& b : buckets) b = -1;
    // Spreads the depths from 0 to the back clip over 128 buckets. A back clip of 4096 gives
    // 0.03125 buckets per unit, which is also the fallback for a clip of zero or less.
    bucketScale = backClip > 0.0f ? 128.0f / backClip : 128.0f / 4096.0f;
}

void CRenderDevice::QueueTransparent(VertexBuffer* vb, uint32_t firstVertex, uint32_t vertexCount,
                                     uint32_t indexCount, CTexture* texture, const uint16_t* indices,
                                     uint32_t itemFlags, const QUMatrix* world, float itemDepth) {
    // Storage starts at 100 items, grows by 25 and is kept between layers. Items link by index
    // because a resize may move them.
    if (queue.empty()) queue.resize(100);
    if (queueCount >= static_cast<int>(queue.size())) queue.resize(queue.size() + 25);
    const int index = queueCount++;
    QUTransparentItem& item = queue[static_cast<std::size_t>(index)];
    // The item holds bare pointers, so the matrix, buffer, texture and index list must stay alive
    // and unchanged until FlushTransparent has drawn them.
    item.world = world;
    item.vertexBuffer = vb;
    item.texture = texture;
    item.indices = indices;
    item.firstVertex = firstVertex;
    item.vertexCount = vertexCount;
    item.indexCount = indexCount;
    item.flags = itemFlags;
    item.depth = itemDepth;
    item.next = -1;

    // The range is tested before rounding, since lround has no defined result for values too large
    // for it. At a scale of 0.03125, depth 1000 gives 31.25 and bucket 31; from 127.5 up, rounding
    // would give 128, one past the end.
    const float scaled = itemDepth * bucketScale;
    int b;
    if (!(scaled >= 0.0f))  // negative or not a number
        b = 0;
    else if (scaled >= 127.5f)
        b = 127;
    else
        b = static_cast<int>(std::lround(scaled));
    b = std::clamp(b, 0, 127);

    // Each bucket runs from the largest depth to the smallest; equal depths keep queue order.
    int prev = -1;
    int cur = buckets[b];
    // Insertion walks past items at least as deep. With 40 and 38 in the bucket, a new 39 lands
    // between them and a second 38 goes last.
    while (cur != -1 && queue[static_cast<std::size_t>(cur)].depth >= itemDepth) {
        prev = cur;
        cur = queue[static_cast<std::size_t>(cur)].next;
    }
    item.next = cur;
    if (prev == -1)
        buckets[b] = index;
    else
        queue[static_cast<std::size_t>(prev)].next = index;
}

void CRenderDevice::FlushTransparent() {
    ResetTexCoordIndex();
    // Pending triangles must be transformed while currentBatch and the counters still describe
    // them; only then can filling go back to the first block.
    ProcessBatch();
    ResetStageDefaults();
    currentBatch = firstBatch;
    batchProcessed = 0;
    batchPending = 0;

    // Looking at the first block is enough, because filling starts there and moves on only when it
    // runs out of room.
    const bool batched = firstBatch && firstBatch->count > 0;
    const bool anything = batched || queueCount > 0;
    if (anything) {
        // Repeated here because EnterTransparentMode returns at once, without touching the alpha
        // test, when the mode is already on.
        if (alphaTestOn) {
            alphaTestOn = false;
            SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
        }
        EnterTransparentMode();
    }

    // Bucket 127 holds the farthest items, so this order draws back to front, as alpha blending
    // needs.
    for (int b = 127; b >= 0; --b) {
        for (int i = buckets[b]; i != -1; i = queue[static_cast<std::size_t>(i)].next) {
            const QUTransparentItem& item = queue[static_cast<std::size_t>(i)];
            SetBlendForTexture(item.texture);
            if (currentTexture[0] != item.texture) BindTexture(item.texture, 0);
            SetRenderState(D3DRENDERSTATE_LIGHTING, (item.flags & kTransparentNoLighting) ? 0 : 1);
            SetWorldTransform(item.world);
            if (d3dDevice && item.vertexBuffer)
                d3dDevice->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, item.vertexBuffer, item.firstVertex,
                                                  item.vertexCount, item.indices, item.indexCount, 0);
        }
        buckets[b] = -1;
    }
    queueCount = 0;

    // Batched triangles are drawn in the order they were added, on top of the queued items, with
    // no depth sorting among themselves.
    for (QUTriangleBatch* block = firstBatch; block; block = block->next) {
        if (block->count == 0) continue;
        if (block->locked) {
            block->untransformed->Unlock();
            block->locked = false;
            block->lockedVertices = nullptr;
        }
        int start = 0;
        while (start < block->count) {
            CTexture* tex = block->textures[start];
            // Neighbouring triangles with the same texture share one draw: textures A, A, B give
            // six vertices from 0, then three from 6.
            int end = start + 1;
            while (end < block->count && block->textures[end] == tex) ++end;
            SetBlendForTexture(tex);
            if (currentTexture[0] != tex) BindTexture(tex, 0);
            if (d3dDevice && block->transformed)
                d3dDevice->DrawPrimitiveVB(D3DPT_TRIANGLELIST, block->transformed,
                                           static_cast<uint32_t>(start * 3),
                                           static_cast<uint32_t>((end - start) * 3), 0);
            start = end;
        }
        // Only the count is cleared; the block and its buffers stay in the chain for the next
        // layer.
        block->count = 0;
    }
    if (anything) LeaveTransparentMode();
}

// ---------------------------------------------------------------------------------------------
// Triangle batches

void CRenderDevice::CreateBatchBlock(QUTriangleBatch** slot) {
    auto* block = new QUTriangleBatch;
    if (direct3D) {
        VertexBufferDesc desc;
        desc.caps = D3DVBCAPS_SYSTEMMEMORY;
        desc.fvf = D3DFVF_LVERTEX;
        desc.numVertices = QUTriangleBatch::kTriangles * 3;
        direct3D->CreateVertexBuffer(&desc, &block->untransformed, 0);
        // Both buffers have the same size, so a vertex keeps its index when ProcessVertices moves
        // it from one to the other. Creation results are not tested here; the users check the
        // pointers.
        desc.fvf = D3DFVF_TLVERTEX;
        direct3D->CreateVertexBuffer(&desc, &block->transformed, 0);
    }
    *slot = block;
}

void CRenderDevice::ReleaseBatches() {
    QUTriangleBatch* block = firstBatch;
    while (block) {
        QUTriangleBatch* next = block->next;
        if (block->untransformed) {
            if (block->locked) block->untransformed->Unlock();
            block->untransformed->Release();
        }
        if (block->transformed) block->transformed->Release();
        delete block;
        block = next;
    }
    firstBatch = currentBatch = nullptr;
    batchProcessed = batchPending = 0;
}

// Reserves one triangle and returns where its three vertices go, or null when there is no room or
// no buffer. The caller must fill them before the next ProcessBatch, which unlocks the buffer and
// ends the pointer's life.
QULVertex* CRenderDevice::AllocBatchTriangle(CTexture* texture) {
    if (!currentBatch || !currentBatch->untransformed) return nullptr;
    if (currentBatch->count >= QUTriangleBatch::kTriangles) {
        // The pending range belongs to the full block, so it is transformed before currentBatch
        // moves on.
        ProcessBatch();
        if (!currentBatch->next) CreateBatchBlock(&currentBatch->next);
        currentBatch = currentBatch->next;
        batchProcessed = currentBatch->count;
        batchPending = 0;
        if (!currentBatch->untransformed || currentBatch->count >= QUTriangleBatch::kTriangles)
            return nullptr;
    }
    QUTriangleBatch* block = currentBatch;
    // The lock is held across calls, so a run of triangles costs one lock until ProcessBatch ends
    // it.
    if (!block->locked) {
        void* data = nullptr;
        if (Failed(block->untransformed->Lock(DDLOCK_WAIT, &data, nullptr)) || !data) return nullptr;
        block->locked = true;
        block->lockedVertices = static_cast<QULVertex*>(data);
    }
    QULVertex* slot = block->lockedVertices + block->count * 3;
    block->textures[block->count] = texture;
    ++block->count;
    ++batchPending;
    return slot;
}

void CRenderDevice::ProcessBatch() {
    if (batchPending <= 0 || !currentBatch) {
        batchPending = 0;
        return;
    }
    QUTriangleBatch* block = currentBatch;
    if (block->locked) {
        block->untransformed->Unlock();
        block->locked = false;
        block->lockedVertices = nullptr;
    }
    // Transforms just the triangles added since the last call, with the matrices the device holds
    // now, so this must run before the world transform changes. With 10 processed and 4 pending,
    // it converts vertices 30 to 41.
    if (block->transformed && block->untransformed && d3dDevice)
        block->transformed->ProcessVertices(D3DVOP_TRANSFORM | D3DVOP_CLIP,
                                            static_cast<uint32_t>(batchProcessed * 3),
                                            static_cast<uint32_t>(batchPending * 3), block->untransformed,
                                            static_cast<uint32_t>(batchProcessed * 3), d3dDevice, 0);
    batchProcessed += batchPending;
    batchPending = 0;
}

void CRenderDevice::AppendScreenQuads(const QUTLVertex* quads, int quadCount, CTexture* texture) {
    if (!quads || quadCount <= 0 || !currentBatch) return;
    // The quads skip the transform step and go straight into the screen-space buffer, so triangles
    // waiting in earlier slots are converted first.
    ProcessBatch();
    for (int q = 0; q < quadCount; ++q) {
        // Both halves of a quad must fit in one block; with a single slot left, that slot stays
        // empty and the next block is used.
        if (currentBatch->count + 2 > QUTriangleBatch::kTriangles) {
            if (!currentBatch->next) CreateBatchBlock(&currentBatch->next);
            currentBatch = currentBatch->next;
            batchProcessed = currentBatch->count;
            if (currentBatch->count + 2 > QUTriangleBatch::kTriangles) return;
        }
        QUTriangleBatch* block = currentBatch;
        if (!block->transformed) return;
        void* data = nullptr;
        if (Failed(block->transformed->Lock(DDLOCK_WAIT, &data, nullptr)) || !data) return;
        QUTLVertex* v = static_cast<QUTLVertex*>(data) + block->count * 3;
        const QUTLVertex* c = quads + 4 * q;
        // Corners 0, 1, 2 and 0, 2, 3 are written out in full, because batches are drawn without
        // an index list.
        v[0] = c[0], v[1] = c[1], v[2] = c[2];
        v[3] = c[0], v[4] = c[2], v[5] = c[3];
        block->transformed->Unlock();
        block->textures[block->count] = texture;
        block->textures[block->count + 1] = texture;
        block->count += 2;
        // Marks the quad as already processed, so a later ProcessBatch does not overwrite it from
        // the untransformed buffer.
        batchProcessed = block->count;
    }
}

void CRenderDevice::DrawFade(uint32_t colour, int x, int y, int w, int h) {
    if (!d3dDevice) return;
    SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
    SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
    SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    if (currentTexture[0]) BindTexture(nullptr, 0);
    const float l = static_cast<float>(x), t = static_cast<float>(y);
    const float r = static_cast<float>(x + w), b = static_cast<float>(y + h);
    // These vertices are already in screen pixels, so no matrix applies. For x 10, y 20, w 100 and
    // h 50, the fan runs from (10, 20) to (110, 70).
    const QUTLVertex fan[4] = {
        {l, t, 0.0f, 0.9999f, colour, 0, 0, 0},
        {r, t, 0.0f, 0.9999f, colour, 0, 1, 0},
        {r, b, 0.0f, 0.9999f, colour, 0, 1, 1},
        {l, b, 0.0f, 0.9999f, colour, 0, 0, 1},
    };
    d3dDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, fan, 4, 0);
    SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
}

void CRenderDevice::DrawPolyBuffer(CPolyBuffer* buffer) {
    // A locked buffer may be half written.
    if (!buffer || !d3dDevice || !buffer->HasBuffer() || !buffer->GetTriangleCount() || buffer->IsLocked())
        return;
    ResetTexCoordIndex();
    CTexture* texture = buffer->GetTexture();
    // Bound even when it is there already, for the alpha test its flags set (the translucent
    // flush before may have turned it off).
    BindTexture(texture, 0);
    ResetStageDefaults();
    LeaveTransparentMode();
    const bool translucent = texture && (texture->flags & kTexAlphaBlend);
    // A translucent buffer is drawn at once rather than queued, so it is not depth-sorted against
    // queued items; the caller's draw order decides.
    if (translucent) {
        SetBlendForTexture(texture);
        EnterTransparentMode();
    }
    d3dDevice->DrawPrimitiveVB(D3DPT_TRIANGLELIST, buffer->Buffer(), 0, buffer->GetTriangleCount() * 3, 0);
    if (translucent) LeaveTransparentMode();
}

bool CRenderDevice::ValidateMultiTexture() {
    if (!multiTexture || !d3dDevice) return false;
    SetStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    SetStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
    uint32_t passes = 0;
    // Asks the driver whether the two-stage blend set above works in a single pass. Stage 1 is
    // switched off again whatever the answer.
    const bool ok = Succeeded(d3dDevice->ValidateDevice(&passes)) && passes == 1;
    SetStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    SetStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    return ok;
}
