// The decal renderer: squares of every list of a chain, grouped by texture, in one vertex buffer
// that grows with the chain and lives until the device shuts down.
#include <algorithm>
#include <vector>

#include "engine/DecalList.h"
#include "engine/RenderDevice.h"
#include "engine/Texture.h"
#include "engine/Viewport.h"

namespace {

// Group table shared by all decal rendering: entry 0 is untextured, texture k's entry is the
// group index stored in the texture; kept for the rest of the run.
struct DecalGroup {
    int count = 0;
    CTexture* texture = nullptr;
};
std::vector<DecalGroup> g_groups;
int g_groupsUsed = 1;

// The device's decal buffer and its index list.
struct DecalBuffer {
    pf::VertexBuffer* vertices = nullptr;
    std::vector<uint16_t> indices;
    int capacity = 0;  // squares
};

int GroupOf(CTexture* texture) {
    if (!texture) return 0;
    if (texture->decalGroup <= 0 || texture->decalGroup >= static_cast<int>(g_groups.size()) ||
        g_groups[texture->decalGroup].texture != texture) {
        if (g_groupsUsed >= static_cast<int>(g_groups.size())) g_groups.resize(g_groups.size() + 64);
        texture->decalGroup = g_groupsUsed++;
        g_groups[texture->decalGroup].texture = texture;
    }
    return texture->decalGroup;
}

// Room for at least n squares; false when the device cannot make the buffer.
bool EnsureCapacity(CRenderDevice* device, int squares) {
    auto* buffer = static_cast<DecalBuffer*>(device->decalData);
    if (!buffer) {
        buffer = new DecalBuffer;
        device->decalData = buffer;
    }
    if (squares <= buffer->capacity && buffer->vertices) return true;
    if (buffer->vertices) {
        buffer->vertices->Release();
        buffer->vertices = nullptr;
    }
    const int capacity = squares + 256;
    pf::VertexBufferDesc desc;
    desc.caps = pf::D3DVBCAPS_WRITEONLY | pf::D3DVBCAPS_DONOTCLIP;
    if (!device->HasHardwareTnL()) desc.caps |= pf::D3DVBCAPS_SYSTEMMEMORY;
    desc.fvf = pf::D3DFVF_LVERTEX;
    desc.numVertices = static_cast<uint32_t>(capacity) * 4;
    if (!device->GetDirect3D() ||
        pf::Failed(device->GetDirect3D()->CreateVertexBuffer(&desc, &buffer->vertices, 0))) {
        buffer->vertices = nullptr;
        buffer->capacity = 0;
        return false;
    }
    // 16-bit indices count from each draw's first vertex, so one list serves every group.
    const int indexed = std::min(capacity, 16383);
    buffer->indices.resize(static_cast<size_t>(indexed) * 6);
    for (int i = 0; i < indexed; ++i) {
        const uint16_t b = static_cast<uint16_t>(4 * i);
        uint16_t* q = &buffer->indices[static_cast<size_t>(i) * 6];
        q[0] = b;
        q[1] = b + 1;
        q[2] = b + 2;
        q[3] = b;
        q[4] = b + 2;
        q[5] = b + 3;
    }
    buffer->capacity = capacity;
    return true;
}

}  // namespace

int QUDecalBufferCapacity(const CRenderDevice* device) {
    const auto* buffer = device ? static_cast<const DecalBuffer*>(device->decalData) : nullptr;
    return buffer && buffer->vertices ? buffer->capacity : 0;
}

void RenderDecal(const std::vector<CDecalList*>& chain, const QUMatrix& view, CViewport* viewport) {
    CRenderDevice* device = viewport ? viewport->Device() : nullptr;
    if (!device || !device->GetD3DDevice()) return;
    device->ResetTexCoordIndex();
    device->LeaveTransparentMode();
    device->SetRenderState(pf::D3DRENDERSTATE_LIGHTING, 0);
    device->ResetStageDefaults();
    device->ProcessBatch();
    if (chain.empty()) return;

    if (g_groups.empty()) g_groups.resize(64);
    for (DecalGroup& g : g_groups) g.count = 0;
    if (device->GetBoundTexture(0)) device->BindTexture(nullptr, 0);
    // Queued items keep a pointer to their world matrix until the layer is flushed.
    static QUMatrix identity;
    MatIdentity(&identity);
    device->SetWorldTransform(&identity);
    device->SetRenderState(pf::D3DRENDERSTATE_SHADEMODE, pf::D3DSHADE_FLAT);
    device->SetRenderState(pf::D3DRENDERSTATE_FOGENABLE, 0);

    // Counting pass.
    int total = 0;
    for (const CDecalList* list : chain) {
        if (!list || list->GetMode() != CDecalList::ScaleWithDistance) continue;
        total += list->GetCount();
        for (int i = 0; i < list->GetCount(); ++i) {
            CTexture* t = list->GetDecals()[i].texture;
            ++g_groups[GroupOf(t)].count;
        }
    }
    if (total > 0 && EnsureCapacity(device, total)) {
        auto* buffer = static_cast<DecalBuffer*>(device->decalData);
        QULVertex* vertices = nullptr;
        if (pf::Succeeded(buffer->vertices->Lock(pf::DDLOCK_WAIT | pf::DDLOCK_WRITEONLY,
                                                 reinterpret_cast<void**>(&vertices), nullptr))) {
            std::vector<int> start(g_groupsUsed), next(g_groupsUsed);
            int running = 0;
            for (int g = 0; g < g_groupsUsed; ++g) {
                start[g] = next[g] = running;
                running += g_groups[g].count;
            }
            // The camera's right and up vectors are the view matrix's first two columns.
            const float right[3] = {view.m[0], view.m[4], view.m[8]};
            const float up[3] = {view.m[1], view.m[5], view.m[9]};
            for (const CDecalList* list : chain) {
                if (!list || list->GetMode() != CDecalList::ScaleWithDistance) continue;
                for (int i = 0; i < list->GetCount(); ++i) {
                    const int g = GroupOf(list->GetDecals()[i].texture);
                    QUDecalVertex corners[4];
                    BuildDecalCorners(*list, i, right, up, corners);
                    QULVertex* out = vertices + 4 * next[g]++;
                    for (int k = 0; k < 4; ++k)
                        out[k] = {corners[k].x,      corners[k].y,        corners[k].z, 0,
                                  corners[k].colour, corners[k].specular, corners[k].u, corners[k].v};
                    // Flat shading takes the first corner's colour; give the others the same
                    // rather than leaving them unset.
                    for (int k = 1; k < 4; ++k) out[k].colour = out[0].colour;
                }
            }
            buffer->vertices->Unlock();

            for (int g = 0; g < g_groupsUsed; ++g) {
                int squares = g_groups[g].count;
                int first = start[g];
                CTexture* texture = g == 0 ? nullptr : g_groups[g].texture;
                while (squares > 0) {
                    const int n = std::min(squares, static_cast<int>(buffer->indices.size() / 6));
                    if (texture && (texture->flags & kTexAlphaBlend)) {
                        device->QueueTransparent(buffer->vertices, static_cast<uint32_t>(first) * 4,
                                                 static_cast<uint32_t>(n) * 4, static_cast<uint32_t>(n) * 6,
                                                 texture, buffer->indices.data(), kTransparentNoLighting,
                                                 &identity, 0.0f);
                    } else {
                        if (device->GetBoundTexture(0) != texture) device->BindTexture(texture, 0);
                        device->GetD3DDevice()->DrawIndexedPrimitiveVB(
                            pf::D3DPT_TRIANGLELIST, buffer->vertices, static_cast<uint32_t>(first) * 4,
                            static_cast<uint32_t>(n) * 4, buffer->indices.data(),
                            static_cast<uint32_t>(n) * 6, 0);
                    }
                    squares -= n;
                    first += n;
                }
            }
        }
    }
    device->SetRenderState(pf::D3DRENDERSTATE_SHADEMODE, pf::D3DSHADE_GOURAUD);
}

void QUReleaseDecalBuffer(CRenderDevice* device) {
    auto* buffer = static_cast<DecalBuffer*>(device->decalData);
    if (!buffer) return;
    if (buffer->vertices) buffer->vertices->Release();
    delete buffer;
    device->decalData = nullptr;
}
