/*
 * Turns a mesh's faces and vertices into a vertex buffer range, 16-bit indices and per-texture
 * batches for a Direct3D device. ConvertToDevice is the way in: by the mesh's dirty bits it keeps
 * the data, rewrites some components in place, or drops it and runs FullBuild, which splits face
 * corners into device vertices, writes them and calls BuildBatches. The records kept in maps tie
 * each device vertex to its source vertex, face and corner, and partial updates depend on them.
 * Clones share the data until they change.
 */
#include "engine/MeshDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "engine/EngineLog.h"
#include "engine/Mesh.h"
#include "engine/RenderDevice.h"
#include "engine/Texture.h"
#include "engine/VertexBufferPool.h"

namespace {

// x y z nx ny nz diffuse specular tu0 tv0 tu1 tv1, stride in dwords.
const QUVertexLayout kLayouts[] = {
    {0x112, 0, 1, 2, 3, 4, 5, -1, -1, 6, 7, -1, -1, 8},   {0x192, 0, 1, 2, 3, 4, 5, -1, 6, 7, 8, -1, -1, 9},
    {0x142, 0, 1, 2, -1, -1, -1, 3, -1, 4, 5, -1, -1, 6}, {0x1C2, 0, 1, 2, -1, -1, -1, 3, 4, 5, 6, -1, -1, 7},
    {0x212, 0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10},    {0x292, 0, 1, 2, 3, 4, 5, -1, 6, 7, 8, 9, 10, 11},
    {0x242, 0, 1, 2, -1, -1, -1, 3, -1, 4, 5, 6, 7, 8},   {0x2C2, 0, 1, 2, -1, -1, -1, 3, 4, 5, 6, 7, 8, 9},
};

bool TwoLayers(const CMesh* m) { return m->GetFaceCount(1) != 0 && m->GetFaceCount(1) == m->GetFaceCount(0); }

void PutFloat(uint32_t* v, int at, float f) {
    // A negative offset means the layout lacks the component.
    if (at >= 0) std::memcpy(&v[at], &f, 4);
}

// Packs red, green and blue below a zero top byte, so 255, 128, 0 gives 0xFF8000. A mesh without
// colours counts as white.
uint32_t Diffuse(const CMesh* m, uint32_t s) {
    const uint8_t* c = m->GetVertexColours();
    if (!c) return 0xFFFFFFu;
    return static_cast<uint32_t>(c[s * 3]) << 16 | static_cast<uint32_t>(c[s * 3 + 1]) << 8 | c[s * 3 + 2];
}

// Writes the components named by `what` (dirty bits) of device vertex i.
void WriteVertex(CMesh* m, const CMeshDeviceData& d, uint32_t* v, const QUBuildRecord& r, uint32_t what) {
    const QUVertexLayout& l = *d.layout;
    // GetVertices follows the current morph key, so rewriting the same records after a key change
    // picks up the new shape.
    const QUMeshVertex& s = m->GetVertices()[r.source];
    if (what & CMesh::kDirtyPosition) {
        PutFloat(v, l.x, s.x);
        PutFloat(v, l.y, s.y);
        PutFloat(v, l.z, s.z);
    }
    if ((what & CMesh::kDirtyNormal) && l.nx >= 0) {
        // A flat face's corners keep the face normal made when they were built.
        const bool flat = m->GetFaces(0)[r.face].flags & CMesh::kFaceFlat;
        PutFloat(v, l.nx, flat ? r.nx : s.nx);
        PutFloat(v, l.ny, flat ? r.ny : s.ny);
        PutFloat(v, l.nz, flat ? r.nz : s.nz);
    }
    if (what & CMesh::kDirtyUV0) {
        const float* uv = m->GetFaces(0)[r.face].uv;
        PutFloat(v, l.tu0, uv[r.corner * 2]);
        PutFloat(v, l.tv0, uv[r.corner * 2 + 1]);
    }
    if ((what & CMesh::kDirtyUV1) && l.tu1 >= 0 && r.face < m->GetFaceCount(1)) {
        const float* uv = m->GetFaces(1)[r.face].uv;
        PutFloat(v, l.tu1, uv[r.corner * 2]);
        PutFloat(v, l.tv1, uv[r.corner * 2 + 1]);
    }
    if ((what & CMesh::kDirtyColour) && l.diffuse >= 0) v[l.diffuse] = Diffuse(m, r.source);
    if ((what & CMesh::kDirtySpecular) && l.specular >= 0) {
        const uint32_t* sp = m->GetVertexSpecular();
        v[l.specular] = sp ? sp[r.source] : 0;
    }
}

// Every component a layout holds.
uint32_t AllComponents(const QUVertexLayout& l) {
    uint32_t w = CMesh::kDirtyPosition | CMesh::kDirtyUV0;
    if (l.nx >= 0) w |= CMesh::kDirtyNormal;
    if (l.tu1 >= 0) w |= CMesh::kDirtyUV1;
    if (l.diffuse >= 0) w |= CMesh::kDirtyColour;
    if (l.specular >= 0) w |= CMesh::kDirtySpecular;
    return w;
}

// Cuts the face list wherever the texture changes and makes each batch's indices relative to its
// lowest vertex. It can run again on finished data without touching the vertex buffer.
void BuildBatches(CMesh* m, CMeshDeviceData& d) {
    const uint32_t faces = m->GetFaceCount(0);
    const QUMeshFace* f = m->GetFaces(0);
    // Upload the textures the batches will bind.
    if (d.device && d.device->IsDirect3D())
        for (uint32_t i = 0; i < faces; ++i)
            if (CTexture* t = f[i].texture)
                if (!t->deviceSurface && !t->surfaceFailed) d.device->CreateTextureSurface(t);
    // Indices back to device vertex numbers, then into batches.
    for (const QUMeshBatch& b : d.batches) {
        // Finished batches hold relative indices, which must be undone before the batches are
        // cleared. With the range at 1000 and firstVertex 1040, rel is 40 and index 3 becomes 43
        // again. On the first build there are no batches and the indices already count from the
        // range's start.
        const uint32_t rel = b.firstVertex - static_cast<uint32_t>(d.pool->Start(d.range));
        for (uint32_t i = 0; i < b.indexCount; ++i)
            d.indices[b.indexStart + i] = static_cast<uint16_t>(d.indices[b.indexStart + i] + rel);
    }
    d.batches.clear();
    const int start = d.pool ? d.pool->Start(d.range) : 0;
    for (uint32_t i = 0; i < faces;) {
        QUMeshBatch b;
        b.firstFace = i;
        uint32_t j = i;
        while (j < faces && f[j].texture == f[i].texture) ++j;
        b.faceCount = j - i;
        b.indexStart = i * 3;
        b.indexCount = b.faceCount * 3;
        uint32_t lo = 0xFFFFFFFFu, hi = 0;
        for (uint32_t k = 0; k < b.indexCount; ++k) {
            lo = std::min<uint32_t>(lo, d.indices[b.indexStart + k]);
            hi = std::max<uint32_t>(hi, d.indices[b.indexStart + k]);
        }
        // Indices 40 to 52 give 13 vertices, and the loop below turns them into 0 to 12.
        b.vertexCount = hi - lo + 1;
        for (uint32_t k = 0; k < b.indexCount; ++k)
            d.indices[b.indexStart + k] = static_cast<uint16_t>(d.indices[b.indexStart + k] - lo);
        b.firstVertex = lo + static_cast<uint32_t>(start > 0 ? start : 0);
        d.batches.push_back(b);
        i = j;
    }
}

// Everything is built in a local object and handed to the mesh only at the end, so a failure
// leaves the mesh without device data and the destructor gives back any range already taken.
bool FullBuild(CMesh* m, CRenderDevice* device) {
    auto d = std::make_shared<CMeshDeviceData>();
    d->device = device;
    std::vector<QUBuildRecord> records;
    if (!BuildDeviceVertices(m, &records, &d->indices)) {
        QULog("ConvertToDevice", "Mesh %s needs more than 65536 device vertices - not drawn\n",
              m->GetName() ? m->GetName() : "");
        return false;
    }
    d->hasColours = m->GetVertexColours() != nullptr;
    d->hasSpecular = m->GetVertexSpecular() != nullptr;
    d->twoLayers = TwoLayers(m);
    d->layout = QUGetVertexLayout(QUChooseMeshFormat(d->hasColours, d->hasSpecular, d->twoLayers));
    d->deviceVertexCount = static_cast<uint32_t>(records.size());
    pf::VertexBufferDesc desc;
    desc.caps = pf::D3DVBCAPS_WRITEONLY | pf::D3DVBCAPS_DONOTCLIP;
    // Without hardware transform the processor reads the vertices itself, so they belong in system
    // memory.
    if (!device->HasHardwareTnL()) desc.caps |= pf::D3DVBCAPS_SYSTEMMEMORY;
    desc.fvf = d->layout->fvf;
    desc.numVertices = d->deviceVertexCount;
    d->range = QUGetVertexRange(device, desc, static_cast<uint32_t>(d->layout->strideDwords) * 4);
    if (!d->range) return false;
    d->pool = d->range->pool;
    uint32_t* base = static_cast<uint32_t*>(d->pool->Lock(d->range));
    if (!base) return false;
    const uint32_t all = AllComponents(*d->layout);
    for (size_t i = 0; i < records.size(); ++i) {
        uint32_t* v = base + i * d->layout->strideDwords;
        WriteVertex(m, *d, v, records[i], all & ~CMesh::kDirtyNormal);
        if (d->layout->nx >= 0) {
            PutFloat(v, d->layout->nx, records[i].nx);
            PutFloat(v, d->layout->ny, records[i].ny);
            PutFloat(v, d->layout->nz, records[i].nz);
        }
    }
    d->pool->Unlock(d->range);
    // Keeping the records costs memory, so only flagged meshes do; without them a change means a
    // full build.
    if (m->GetFlags() & CMesh::kFlagKeepMaps) d->maps = std::move(records);
    BuildBatches(m, *d);
    m->DeviceData() = d;
    m->SetOwnsDeviceData(true);
    return true;
}

}  // namespace

// kLayouts has a row for each combination QUChooseMeshFormat can return, and FullBuild relies on
// that by using the result without a null check. A new format needs a new row.
const QUVertexLayout* QUGetVertexLayout(uint32_t fvf) {
    for (const QUVertexLayout& l : kLayouts)
        if (l.fvf == fvf) return &l;
    return nullptr;
}

uint32_t QUChooseMeshFormat(bool colours, bool specular, bool twoLayers) {
    uint32_t fvf = pf::D3DFVF_XYZ | (colours ? pf::D3DFVF_DIFFUSE : pf::D3DFVF_NORMAL);
    if (specular) fvf |= pf::D3DFVF_SPECULAR;
    return fvf | (twoLayers ? pf::D3DFVF_TEX2 : pf::D3DFVF_TEX1);
}

CMeshDeviceData::~CMeshDeviceData() {
    // The pool may be gone before the data that used it, so it is asked for first; in that case
    // the range is deleted directly.
    if (pool && range && CVertexBufferPool::IsLive(pool))
        pool->Free(range);
    else
        delete range;
}

// Gives each distinct corner one device vertex and writes three indices per face. Smooth corners
// merge when source, u and v agree within a texture run, while flat faces get three vertices of
// their own to carry the face normal. A square of two smooth triangles with matching u and v needs
// 4 vertices, a flat one 6. The mesh must have at least one vertex, which ConvertToDevice checks.
bool BuildDeviceVertices(const CMesh* mesh, std::vector<QUBuildRecord>* records,
                         std::vector<uint16_t>* indices) {
    records->clear();
    const uint32_t faces = mesh->GetFaceCount(0);
    const QUMeshFace* f = mesh->GetFaces(0);
    const QUMeshVertex* v = mesh->GetVertices();
    const uint32_t nv = mesh->GetVertexCount();
    indices->assign(static_cast<size_t>(faces) * 3, 0);
    // Per texture run: the first device vertex of each (source, u, v).
    struct Key {
        uint32_t s, u, v;
        bool operator==(const Key& o) const { return s == o.s && u == o.u && v == o.v; }
    };
    struct Hash {
        size_t operator()(const Key& k) const {
            return (size_t(k.s) * 73856093u) ^ (size_t(k.u) * 19349663u) ^ k.v;
        }
    };
    std::unordered_map<Key, uint32_t, Hash> run;
    for (uint32_t i = 0; i < faces; ++i) {
        // Starting over at each texture change keeps batches from sharing vertices, so each one
        // spans a range of its own.
        if (i == 0 || f[i].texture != f[i - 1].texture) run.clear();
        const bool flat = f[i].flags & CMesh::kFaceFlat;
        QUVector n{0, 0, 1};
        if (flat) {
            const QUMeshVertex &p0 = v[f[i].v[0] % nv], &p1 = v[f[i].v[1] % nv], &p2 = v[f[i].v[2] % nv];
            QUVector a{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z}, b{p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
            VecCross(&n, &a, &b);
            VecNormalise(&n);
        }
        for (int c = 0; c < 3; ++c) {
            // A corner index past the end becomes vertex 0 instead of reading outside the array.
            const uint32_t s = f[i].v[c] < nv ? f[i].v[c] : 0;
            uint32_t ub, vb;
            // Comparing bits rather than floats keeps equality in step with the hash, even for
            // NaN.
            std::memcpy(&ub, &f[i].uv[c * 2], 4);
            std::memcpy(&vb, &f[i].uv[c * 2 + 1], 4);
            uint32_t index;
            auto it = flat ? run.end() : run.find(Key{s, ub, vb});
            if (it != run.end()) {
                index = it->second;
            } else {
                index = static_cast<uint32_t>(records->size());
                // Indices are 16 bits wide, so 65535 is the last usable number. The arrays are
                // left partly filled on failure.
                if (index >= 65536) return false;
                QUBuildRecord r;
                r.source = s;
                r.face = i;
                r.corner = c;
                if (flat) {
                    r.nx = n.x;
                    r.ny = n.y;
                    r.nz = n.z;
                } else {
                    r.nx = v[s].nx;
                    r.ny = v[s].ny;
                    r.nz = v[s].nz;
                    run.emplace(Key{s, ub, vb}, index);
                }
                r.tu0 = f[i].uv[c * 2];
                r.tv0 = f[i].uv[c * 2 + 1];
                records->push_back(r);
            }
            (*indices)[static_cast<size_t>(i) * 3 + c] = static_cast<uint16_t>(index);
        }
    }
    return true;
}

void ConvertToDevice(CMesh* mesh, CRenderDevice* device) {
    if (!device || !device->IsDirect3D() || !mesh->GetFaceCount(0) || !mesh->GetVertices() ||
        !mesh->GetVertexCount())
        return;
    uint32_t dirty = mesh->GetDirty();
    // A reference to the mesh's own pointer, so it turns null when ReleaseDeviceData runs and the
    // checks below see that.
    std::shared_ptr<CMeshDeviceData>& d = mesh->DeviceData();
    // Data shared with a clone's source is never written: a changed clone builds its own.
    if (dirty && !mesh->OwnsDeviceData()) ReleaseDeviceData(mesh);
    if (dirty & CMesh::kDirtyRebuild) {
        ReleaseDeviceData(mesh);
        dirty &= ~CMesh::kDirtyRebuild;
    }
    if (d && d->device != device) ReleaseDeviceData(mesh);
    if (d && dirty) {
        // Partial updates need the maps and a format that still fits the mesh.
        const bool sameFormat = d->hasColours == (mesh->GetVertexColours() != nullptr) &&
                                d->hasSpecular == (mesh->GetVertexSpecular() != nullptr) &&
                                d->twoLayers == TwoLayers(mesh);
        if (d->maps.empty() || !sameFormat) {
            ReleaseDeviceData(mesh);
            // The first change to a mesh without maps costs a full build, and this flag makes that
            // build keep them, so later changes can be written in place.
            mesh->SetFlags(mesh->GetFlags() | CMesh::kFlagKeepMaps);
        }
    }
    if (!d) {
        // A failed build leaves d null, so the next call tries again.
        FullBuild(mesh, device);
    } else if (dirty) {
        if (dirty & CMesh::kDirtyBatches) BuildBatches(mesh, *d);
        // Bits for components the layout lacks are dropped, so a change of normals alone locks
        // nothing on a mesh with vertex colours.
        const uint32_t what = dirty & AllComponents(*d->layout);
        if (what) {
            uint32_t* base = static_cast<uint32_t*>(d->pool->Lock(d->range));
            if (base) {
                for (size_t i = 0; i < d->maps.size(); ++i)
                    WriteVertex(mesh, *d, base + i * d->layout->strideDwords, d->maps[i], what);
                d->pool->Unlock(d->range);
            }
        }
    }
    mesh->ClearDirty();
}

void ReleaseDeviceData(CMesh* mesh) {
    mesh->DeviceData().reset();
    mesh->SetOwnsDeviceData(false);
}

void ShareDeviceData(const CMesh* source, CMesh* copy) {
    // A source not yet built hands over null, and the copy then builds and owns its data at its
    // first conversion.
    copy->DeviceData() = const_cast<CMesh*>(source)->DeviceData();
    copy->SetOwnsDeviceData(false);
}
