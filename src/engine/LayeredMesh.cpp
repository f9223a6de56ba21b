/*
 * Keeps mesh positions and texture coordinates in a range of a pooled device vertex buffer and
 * draws them in several texture layers. Geometry comes from Reset and the setters, or whole from
 * BuildFromMesh; BuildBatches then groups faces into draws, and BuildStrips can turn those into
 * strips. The draw indices and batch textures are copies, so a changed face or texture shows only
 * after BuildBatches runs again. Begin stores the viewport in shared state, Prepare culls against
 * it, Render draws with it, and End clears it. A pool can vanish before its mesh, so methods check
 * that it is live.
 */
#include "engine/LayeredMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>

#include "engine/Mesh.h"
#include "engine/MeshDevice.h"
#include "engine/MeshRenderer.h"
#include "engine/RenderDevice.h"
#include "engine/Texture.h"
#include "engine/VertexBufferPool.h"
#include "engine/Viewport.h"

namespace {

// State of the scene pass in progress, shared by the visibility test and the drawing, so one pass
// runs at a time. With a null viewport or the software flag set Draw returns at once, which also
// holds for these initial values before Begin.
struct LayeredPass {
    CViewport* viewport = nullptr;
    bool software = true;
};
LayeredPass g_pass;

// The range's pool while the device that made it still has it.
CVertexBufferPool* LivePool(const CVertexRange* range) {
    // The pool pointer may dangle once its device is gone, so IsLive sees it before anything
    // dereferences it.
    return range && CVertexBufferPool::IsLive(range->pool) ? range->pool : nullptr;
}

// The device the mesh was made for, while it exists: a mesh may outlive it.
bool DeviceLive(const CRenderDevice* device) {
    // Only the address is compared with the list of existing devices; the device itself is not
    // touched, since it may already be destroyed.
    const std::vector<CRenderDevice*>& all = QUGetDevices();
    return device && std::find(all.begin(), all.end(), device) != all.end();
}

// Packs two 16-bit vertex numbers into one map key without collisions: 3 and 7 give 3 * 65536 + 7
// = 196615. The order counts, so undirected edges pass the smaller number first.
uint32_t Key(uint32_t a, uint32_t b) { return a << 16 | b; }

// One batch's faces (three corners each, any numbering) as one triangle strip. Greedy: a strip
// starts at the first free face that shares an edge with exactly one free face (else the first
// free face) and grows while a free face holds the last edge in the winding the next place in
// the strip draws; then the next start is joined on with degenerate triangles.
std::vector<uint16_t> StripFaces(const uint16_t* t, uint32_t faces) {
    std::vector<uint16_t> strip;
    if (!faces) return strip;
    // Faces by undirected edge and by directed edge (a corner and the next one, in face order).
    std::unordered_map<uint32_t, std::vector<uint32_t>> byEdge, byDirected;
    for (uint32_t f = 0; f < faces; ++f)
        for (int k = 0; k < 3; ++k) {
            const uint16_t a = t[f * 3 + k], b = t[f * 3 + (k + 1) % 3];
            // A degenerate face repeats a corner, and the edge from a vertex to itself joins
            // nothing.
            if (a == b) continue;
            std::vector<uint32_t>& u = byEdge[Key(std::min(a, b), std::max(a, b))];
            // Faces are visited in rising order, so comparing with the last entry is enough to
            // keep a face from being listed twice under one edge.
            if (u.empty() || u.back() != f) u.push_back(f);
            std::vector<uint32_t>& d = byDirected[Key(a, b)];
            if (d.empty() || d.back() != f) d.push_back(f);
        }
    std::vector<std::vector<uint32_t>> neighbours(faces);
    for (auto& [key, list] : byEdge)
        for (uint32_t f : list)
            for (uint32_t g : list)
                if (g != f) neighbours[f].push_back(g);
    std::vector<uint32_t> freeNeighbours(faces);
    std::set<uint32_t> withOne;  // free faces with exactly one free neighbour
    for (uint32_t f = 0; f < faces; ++f) {
        // A pair of faces sharing two edges appears twice here; the duplicates must go, because
        // the count is later lowered once per neighbour taken.
        std::vector<uint32_t>& n = neighbours[f];
        std::sort(n.begin(), n.end());
        n.erase(std::unique(n.begin(), n.end()), n.end());
        freeNeighbours[f] = static_cast<uint32_t>(n.size());
        if (n.size() == 1) withOne.insert(f);
    }
    std::vector<uint8_t> used(faces, 0);
    // Moves forward only, since a used face never becomes free again, so all the searches together
    // pass over the faces once.
    uint32_t firstFree = 0;
    // Marks a face as drawn and keeps the neighbour counts and withOne in step. A neighbour whose
    // count falls from 2 to 1 enters the set, and one that falls from 1 to 0 leaves it. Each face
    // must be taken just once or the unsigned counts would wrap.
    auto take = [&](uint32_t f) {
        used[f] = 1;
        withOne.erase(f);
        for (uint32_t g : neighbours[f]) {
            if (used[g]) continue;
            if (--freeNeighbours[g] == 1)
                withOne.insert(g);
            else
                withOne.erase(g);
        }
    };
    // The first free face holding the directed edge a -> b, and its third corner.
    auto faceWith = [&](uint16_t a, uint16_t b, uint32_t* face, uint16_t* third) {
        auto it = byDirected.find(Key(a, b));
        if (it == byDirected.end()) return false;
        for (uint32_t f : it->second) {
            if (used[f]) continue;
            for (int k = 0; k < 3; ++k)
                if (t[f * 3 + k] == a && t[f * 3 + (k + 1) % 3] == b) {
                    *face = f;
                    *third = t[f * 3 + (k + 2) % 3];
                    return true;
                }
        }
        return false;
    };
    auto sharesWithFree = [&](uint32_t self, uint16_t a, uint16_t b) {
        auto it = byEdge.find(Key(std::min(a, b), std::max(a, b)));
        if (it == byEdge.end()) return false;
        for (uint32_t g : it->second)
            if (g != self && !used[g]) return true;
        return false;
    };
    for (;;) {
        uint32_t start;
        // The set is ordered, so the lowest-numbered candidate wins and the same faces give the
        // same strip.
        if (!withOne.empty()) {
            start = *withOne.begin();
        } else {
            while (firstFree < faces && used[firstFree]) ++firstFree;
            if (firstFree == faces) break;
            start = firstFree;
        }
        take(start);
        // The start's corners turned so that its last two make the edge the strip goes on
        // across: one a free face holds in the winding that continues the strip, else one it
        // shares with a free face at all.
        const uint16_t* c = t + start * 3;
        int turn = -1;
        uint32_t unusedFace;
        uint16_t unusedCorner;
        // The strip's last edge will be corner r+1 to r+2, and a neighbour of matching winding
        // holds it reversed. For faces (0,1,2) and (2,1,3), turn 0 asks for 2 -> 1, which the
        // second face has, so the strip becomes 0 1 2 and then 3. The test fits either parity,
        // because the swap made when joining also swaps the order of the next lookup.
        for (int r = 0; r < 3 && turn < 0; ++r)
            if (faceWith(c[(r + 2) % 3], c[(r + 1) % 3], &unusedFace, &unusedCorner)) turn = r;
        for (int r = 0; r < 3 && turn < 0; ++r)
            if (sharesWithFree(start, c[(r + 1) % 3], c[(r + 2) % 3])) turn = r;
        // A face with no free neighbour can start at any corner; it forms a strip of its own.
        if (turn < 0) turn = 0;
        const uint16_t c0 = c[turn], c1 = c[(turn + 1) % 3], c2 = c[(turn + 2) % 3];
        if (strip.empty()) {
            strip.insert(strip.end(), {c0, c1, c2});
        } else {
            // The new face lands at the same parity as the strip's length: at an odd place the
            // device draws the last two corners the other way round.
            const bool odd = strip.size() & 1;
            const uint16_t last = strip.back();
            // Repeating the last index and doubling c0 makes four zero-area triangles between the
            // two pieces. Strip 0 1 2 3 joined to face (4,5,6) becomes 0 1 2 3 3 4 4 5 6: the
            // length was 4, and the new face sits at place 6, which is even as well.
            strip.insert(strip.end(), {last, c0, c0});
            strip.insert(strip.end(), {odd ? c2 : c1, odd ? c1 : c2});
        }
        for (;;) {
            const size_t n = strip.size();
            const uint16_t p = strip[n - 2], q = strip[n - 1];
            const bool odd = (n - 2) & 1;  // the place of the next triangle
            uint32_t face;
            uint16_t third;
            // At an odd place the device swaps the winding, so the face must hold the last edge as
            // q -> p there and as p -> q at an even place. Taking a face of the other winding
            // would turn it to face backwards.
            if (!(odd ? faceWith(q, p, &face, &third) : faceWith(p, q, &face, &third))) break;
            take(face);
            strip.push_back(third);
        }
    }
    return strip;
}

}  // namespace

CLayeredMesh::CLayeredMesh(CRenderDevice* device) : m_device(device) {}

CLayeredMesh::CLayeredMesh(CRenderDevice* device, CEntity* parent) : CFrame(parent), m_device(device) {}

CLayeredMesh::~CLayeredMesh() { Clear(); }

// Returns the mesh to the empty state. The stage records, centre, radius and box limits are left
// alone, so stage settings made before Reset or BuildFromMesh survive it. Unlock comes first
// because it still needs the range.
void CLayeredMesh::Clear() {
    Unlock();
    if (m_range) {
        // The mesh owns its range: a live pool takes it back, and when the pool is gone only the
        // range object remains to be deleted.
        if (CVertexBufferPool* pool = LivePool(m_range))
            pool->Free(m_range);
        else
            delete m_range;
        m_range = nullptr;
    }
    m_layerCount = m_coordinateSets = 0;
    for (int l = 0; l < kMaxLayers; ++l) {
        m_layerTextures[l].clear();
        m_texCoordIndex[l] = 0;
    }
    m_vertexCount = m_faceCount = 0;
    m_faceIndices.clear();
    m_drawIndices.clear();
    m_batches.clear();
    m_stripped = false;
    m_axis[0].clear();
    m_axis[1].clear();
    m_axis[2].clear();
}

uint32_t CLayeredMesh::Fvf() const {
    // The texture-coordinate count occupies its own bit field of the vertex format. It has to
    // agree with StrideDwords: two sets mean 3 + 2 * 2 = 7 floats, or 28 bytes, per vertex.
    return pf::D3DFVF_XYZ | (static_cast<uint32_t>(m_coordinateSets) << pf::D3DFVF_TEXCOUNT_SHIFT);
}

bool CLayeredMesh::Reset(uint32_t vertices, uint32_t faces, int layers, int coordinateSets) {
    Clear();
    if (vertices < 1 || vertices > kMaxVertices || faces > kMaxFaces || layers < 1 || layers > kMaxLayers ||
        coordinateSets < 1 || coordinateSets > kMaxCoordinateSets)
        return false;
    if (!DeviceLive(m_device) || !m_device->IsDirect3D()) return false;
    // Set before the buffer is asked for, because both Fvf and StrideDwords compute from it; put
    // back to 0 if no range is available.
    m_coordinateSets = coordinateSets;
    pf::VertexBufferDesc desc;
    desc.caps = pf::D3DVBCAPS_WRITEONLY | pf::D3DVBCAPS_DONOTCLIP;
    // Without hardware transform the processor reads the vertices itself, so the buffer goes in
    // system memory.
    if (!m_device->HasHardwareTnL()) desc.caps |= pf::D3DVBCAPS_SYSTEMMEMORY;
    desc.fvf = Fvf();
    desc.numVertices = vertices;
    m_range = QUGetVertexRange(m_device, desc, static_cast<uint32_t>(StrideDwords()) * 4);
    if (!m_range) {
        m_coordinateSets = 0;
        return false;
    }
    m_vertexCount = vertices;
    m_faceCount = faces;
    m_layerCount = layers;
    // A range may come back from a mesh freed before: start from zeros, not its vertices.
    if (float* v = Lock()) std::memset(v, 0, static_cast<size_t>(vertices) * StrideDwords() * 4);
    Unlock();
    m_faceIndices.assign(static_cast<size_t>(faces) * 3, 0);
    for (int l = 0; l < layers; ++l) {
        m_layerTextures[l].assign(faces, nullptr);
        // Layers beyond the last coordinate set share that set: four layers with two sets use 0,
        // 1, 1, 1.
        m_texCoordIndex[l] = std::min(l, coordinateSets - 1);
    }
    return true;
}

float* CLayeredMesh::Lock() {
    // Locks are not counted: a second Lock returns the same pointer, and the first Unlock ends the
    // lock for everyone.
    if (m_locked) return m_locked;
    CVertexBufferPool* pool = LivePool(m_range);
    if (!pool) return nullptr;
    m_locked = static_cast<float*>(pool->Lock(m_range));
    return m_locked;
}

void CLayeredMesh::Unlock() {
    if (!m_locked) return;
    m_locked = nullptr;
    if (CVertexBufferPool* pool = LivePool(m_range)) pool->Unlock(m_range);
}

float* CLayeredMesh::VertexAt(uint32_t i) {
    if (i >= m_vertexCount || !m_locked) return nullptr;
    return m_locked + static_cast<size_t>(i) * StrideDwords();
}

void CLayeredMesh::SetVertexPosition(uint32_t i, float x, float y, float z) {
    // Locks only when the caller has not, and then releases only its own lock. Many vertices are
    // therefore cheaper to write between one Lock and one Unlock, and the caller's pointer stays
    // valid.
    const bool own = !m_locked;
    Lock();
    if (float* v = VertexAt(i)) {
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }
    if (own) Unlock();
}

void CLayeredMesh::SetVertexTexCoord(uint32_t i, int set, float u, float v) {
    if (set < 0 || set >= m_coordinateSets) return;
    const bool own = !m_locked;
    Lock();
    if (float* p = VertexAt(i)) {
        // The sets follow the three position floats, two floats each: set 1 is at 5 and 6.
        p[3 + set * 2] = u;
        p[4 + set * 2] = v;
    }
    if (own) Unlock();
}

QUVector CLayeredMesh::GetVertexPosition(uint32_t i) {
    const bool own = !m_locked;
    Lock();
    QUVector out{0, 0, 0};
    if (const float* v = VertexAt(i)) out = QUVector{v[0], v[1], v[2]};
    if (own) Unlock();
    return out;
}

void CLayeredMesh::GetVertexTexCoord(uint32_t i, int set, float* u, float* v) {
    // Zeros stand for an index out of range or a buffer that cannot be locked; either output
    // pointer may be null.
    float a = 0, b = 0;
    if (set >= 0 && set < m_coordinateSets) {
        const bool own = !m_locked;
        Lock();
        if (const float* p = VertexAt(i)) {
            a = p[3 + set * 2];
            b = p[4 + set * 2];
        }
        if (own) Unlock();
    }
    if (u) *u = a;
    if (v) *v = b;
}

bool CLayeredMesh::SetFace(uint32_t face, uint16_t a, uint16_t b, uint16_t c) {
    // Checking the corners here keeps the index arithmetic in BuildBatches within the mesh's own
    // vertices.
    if (face >= m_faceCount || a >= m_vertexCount || b >= m_vertexCount || c >= m_vertexCount) return false;
    uint16_t* f = &m_faceIndices[static_cast<size_t>(face) * 3];
    f[0] = a;
    f[1] = b;
    f[2] = c;
    return true;
}

const uint16_t* CLayeredMesh::GetFace(uint32_t face) const {
    return face < m_faceCount ? &m_faceIndices[static_cast<size_t>(face) * 3] : nullptr;
}

bool CLayeredMesh::SetFaceTexture(int layer, uint32_t face, CTexture* texture) {
    if (layer < 0 || layer >= m_layerCount || face >= m_faceCount) return false;
    m_layerTextures[layer][face] = texture;
    return true;
}

CTexture* CLayeredMesh::GetFaceTexture(int layer, uint32_t face) const {
    if (layer < 0 || layer >= m_layerCount || face >= m_faceCount) return nullptr;
    return m_layerTextures[layer][face];
}

bool CLayeredMesh::SetStageRecord(int layer, const StageRecord& record) {
    // The limit is kMaxLayers and not the current layer count, so a layer's settings can be given
    // before the geometry exists.
    if (layer < 0 || layer >= kMaxLayers) return false;
    m_stageRecords[layer] = record;
    return true;
}

bool CLayeredMesh::GetStageRecord(int layer, StageRecord* record) const {
    if (layer < 0 || layer >= kMaxLayers || !record) return false;
    *record = m_stageRecords[layer];
    return true;
}

bool CLayeredMesh::BuildFromMesh(const CMesh* mesh, int layers, int coordinateSets) {
    if (!mesh) return false;
    QUMatrix local;
    MatIdentity(&local);
    mesh->GetLocalMatrix(&local);
    // The matrix is taken before the checks, so a failed build still moves the frame, while the
    // old geometry is dropped.
    SetLocalMatrix(local);
    Clear();
    if (coordinateSets == -1) coordinateSets = layers;
    if (layers < 1 || layers > kMaxLayers || coordinateSets < 1 || coordinateSets > kMaxCoordinateSets)
        return false;
    const uint32_t faces = mesh->GetFaceCount(0);
    if (!faces || faces > kMaxFaces || !mesh->GetVertices() || !mesh->GetVertexCount()) return false;
    std::vector<QUBuildRecord> records;
    std::vector<uint16_t> indices;
    // Each record is one device vertex: the source vertex that gives its position, and a face and
    // corner that give its texture coordinates.
    if (!BuildDeviceVertices(mesh, &records, &indices) || records.empty()) return false;
    if (!Reset(static_cast<uint32_t>(records.size()), faces, layers, coordinateSets)) return false;
    // Must follow Reset, which fills the face list with zeros.
    m_faceIndices = indices;
    // The records name faces by number and those numbers are used in both lists, so list 1 is read
    // only when it has as many faces as list 0. Otherwise layer 1 keeps null textures and set 1
    // keeps Reset's zeros.
    const bool second = coordinateSets >= 2 && layers > 1 && mesh->GetFaceCount(1) == faces;
    float* base = Lock();
    if (!base) {
        Clear();
        return false;
    }
    const QUMeshVertex* source = mesh->GetVertices();
    const QUMeshFace* list0 = mesh->GetFaces(0);
    const QUMeshFace* list1 = second ? mesh->GetFaces(1) : nullptr;
    for (size_t i = 0; i < records.size(); ++i) {
        const QUBuildRecord& r = records[i];
        float* v = base + i * StrideDwords();
        v[0] = source[r.source].x;
        v[1] = source[r.source].y;
        v[2] = source[r.source].z;
        v[3] = list0[r.face].uv[r.corner * 2];
        v[4] = list0[r.face].uv[r.corner * 2 + 1];
        if (list1) {
            v[5] = list1[r.face].uv[r.corner * 2];
            v[6] = list1[r.face].uv[r.corner * 2 + 1];
        }
    }
    Unlock();
    for (uint32_t f = 0; f < faces; ++f) {
        m_layerTextures[0][f] = list0[f].texture;
        if (list1) m_layerTextures[1][f] = list1[f].texture;
    }
    BuildBatches();
    return true;
}

void CLayeredMesh::BuildBatches() {
    m_batches.clear();
    m_drawIndices.clear();
    m_stripped = false;
    CVertexBufferPool* pool = LivePool(m_range);
    if (!pool || !m_faceCount) return;
    if (m_device->IsDirect3D()) {  // the pool lives with its device
        // A texture used by many faces is met many times; the two flags keep it from being created
        // again or retried after a failure.
        for (int l = 0; l < m_layerCount; ++l)
            for (CTexture* t : m_layerTextures[l])
                if (t && !t->deviceSurface && !t->surfaceFailed) m_device->CreateTextureSurface(t);
    }
    const int start = std::max(pool->Start(m_range), 0);
    // The batches renumber this copy, so m_faceIndices keeps counting from the mesh's first vertex
    // and the batches can be rebuilt at any time.
    m_drawIndices = m_faceIndices;
    auto sameTextures = [&](uint32_t a, uint32_t b) {
        for (int l = 0; l < m_layerCount; ++l)
            if (m_layerTextures[l][a] != m_layerTextures[l][b]) return false;
        return true;
    };
    // Only neighbouring faces are merged and nothing is sorted, so textures A A B A make three
    // batches. Setting faces in texture order keeps the number of draws low.
    for (uint32_t i = 0; i < m_faceCount;) {
        uint32_t j = i + 1;
        while (j < m_faceCount && sameTextures(i, j)) ++j;
        Batch b;
        for (int l = 0; l < m_layerCount; ++l) b.textures.push_back(m_layerTextures[l][i]);
        b.firstFace = i;
        b.faceCount = j - i;
        b.indexStart = i * 3;
        b.indexCount = b.faceCount * 3;
        uint16_t* idx = m_drawIndices.data() + b.indexStart;
        // Indices are rebased to the smallest vertex in the batch. With 10 12 11 12 10 15 and a
        // range starting at 100, the batch covers 6 vertices from 110 and its indices become 0 2 1
        // 2 0 5. They stay within 16 bits wherever the range lies in the buffer.
        const auto [lo, hi] = std::minmax_element(idx, idx + b.indexCount);
        const uint16_t first = *lo;
        b.vertexCount = static_cast<uint32_t>(*hi) - first + 1;
        for (uint32_t k = 0; k < b.indexCount; ++k) idx[k] = static_cast<uint16_t>(idx[k] - first);
        b.firstVertex = first + static_cast<uint32_t>(start);
        m_batches.push_back(std::move(b));
        i = j;
    }
}

bool CLayeredMesh::BuildStrips() {
    // StripFaces reads three indices per face, so strips made earlier must first become lists
    // again.
    if (m_stripped) BuildBatches();
    if (m_batches.empty() || !LivePool(m_range)) return false;
    std::vector<uint16_t> strips;
    std::vector<std::pair<uint32_t, uint32_t>> places;  // start and count per batch
    for (const Batch& b : m_batches) {
        std::vector<uint16_t> s = StripFaces(m_drawIndices.data() + b.indexStart, b.faceCount);
        // A strip of n indices draws n - 2 triangles, joins included. Leaving here is harmless to
        // the lists, since the batches and draw indices are still unchanged.
        if (s.size() < 3 || s.size() - 2 > kMaxDrawTriangles) return false;
        places.emplace_back(static_cast<uint32_t>(strips.size()), static_cast<uint32_t>(s.size()));
        strips.insert(strips.end(), s.begin(), s.end());
    }
    // Reached only when every batch has its strip. The first vertex and vertex count stay as they
    // are, because a strip uses the same vertices as its list.
    for (size_t i = 0; i < m_batches.size(); ++i) {
        m_batches[i].indexStart = places[i].first;
        m_batches[i].indexCount = places[i].second;
    }
    m_drawIndices = std::move(strips);
    m_stripped = true;
    m_device->stripFaces += m_faceCount;
    m_device->stripIndices += m_drawIndices.size();
    return true;
}

void CLayeredMesh::ComputeBounds() {
    m_centre = QUVector{0, 0, 0};
    m_radius = 0.0f;
    const bool own = !m_locked;
    // If the buffer cannot be locked the radius stays 0, which the visibility test takes as never
    // culled.
    if (m_vertexCount && Lock()) {
        double sx = 0, sy = 0, sz = 0;
        for (uint32_t i = 0; i < m_vertexCount; ++i) {
            const float* v = VertexAt(i);
            sx += v[0];
            sy += v[1];
            sz += v[2];
        }
        // The centre is the mean of the vertices, not the middle of their extent, so the sphere
        // encloses them all but need not be the smallest. Vertices at x = 0, 0 and 3 give centre 1
        // and radius 2, where 1.5 would do.
        m_centre = QUVector{static_cast<float>(sx / m_vertexCount), static_cast<float>(sy / m_vertexCount),
                            static_cast<float>(sz / m_vertexCount)};
        float most = 0.0f;
        for (uint32_t i = 0; i < m_vertexCount; ++i) {
            const float* v = VertexAt(i);
            const float dx = v[0] - m_centre.x, dy = v[1] - m_centre.y, dz = v[2] - m_centre.z;
            most = std::max(most, dx * dx + dy * dy + dz * dz);
        }
        m_radius = std::sqrt(most);
    }
    if (own) Unlock();
    Invalidate();
    // A child of another type is passed over together with whatever hangs below it.
    for (CEntity* c = m_firstChild; c; c = c->GetNextSibling()) {
        if (c->GetType() == CEntity::kTypeMesh)
            static_cast<CMesh*>(c)->ComputeBounds();
        else if (c->GetType() == CEntity::kTypeLayeredMesh)
            static_cast<CLayeredMesh*>(c)->ComputeBounds();
    }
}

void CLayeredMesh::ComputeBox() {
    // Sized to the vertex count before the lock, so the arrays hold zeros if the buffer cannot be
    // read.
    for (std::vector<float>& a : m_axis) a.assign(m_vertexCount, 0.0f);
    m_boxMin = m_boxMax = QUVector{0, 0, 0};
    const bool own = !m_locked;
    if (m_vertexCount && Lock()) {
        for (uint32_t i = 0; i < m_vertexCount; ++i) {
            const float* v = VertexAt(i);
            for (int a = 0; a < 3; ++a) m_axis[a][i] = v[a];
        }
        auto [x0, x1] = std::minmax_element(m_axis[0].begin(), m_axis[0].end());
        auto [y0, y1] = std::minmax_element(m_axis[1].begin(), m_axis[1].end());
        auto [z0, z1] = std::minmax_element(m_axis[2].begin(), m_axis[2].end());
        m_boxMin = QUVector{*x0, *y0, *z0};
        m_boxMax = QUVector{*x1, *y1, *z1};
    }
    if (own) Unlock();
}

CEntity* CLayeredMesh::Clone(CEntity* newParent, bool) {
    auto* copy = new CLayeredMesh(m_device, newParent);
    CopyBase(copy);
    CopyOrientation(copy);
    copy->m_hidden = m_hidden;
    copy->m_centre = m_centre;
    copy->m_radius = m_radius;
    // The copy gets a range of its own, filled with zeros. If Reset fails it stays without
    // geometry but still receives the children.
    if (m_vertexCount && copy->Reset(m_vertexCount, m_faceCount, m_layerCount, m_coordinateSets)) {
        copy->m_faceIndices = m_faceIndices;
        for (int l = 0; l < m_layerCount; ++l) copy->m_layerTextures[l] = m_layerTextures[l];
    }
    for (CEntity* c = m_firstChild; c; c = c->GetNextSibling()) copy->AddChild(c->Clone(copy, false));
    copy->Invalidate();
    return copy;
}

void CLayeredMesh::Prepare(CRenderContext* context, bool update) {
    // Read before UpdateWorld, which may change it. The world centre is kept only when update is
    // set and the matrix was already valid, and it must be current before the visibility test
    // below.
    const bool wasValid = m_worldValid != 0;
    const bool childUpdate = UpdateWorld(update, true);
    if (!update || !wasValid) {
        QUVector c = m_centre;
        MatTransformPoint(&m_worldMatrix, &c, &m_worldCentre);
    }
    CLayeredMeshRenderer::TestVisibility(this);
    for (CEntity* c = m_firstChild; c; c = c->GetNextSibling()) c->Prepare(context, childUpdate);
}

void CLayeredMesh::Render(CRenderContext* context, bool update) {
    const bool childUpdate = UpdateWorld(update, false);
    // Culling covers this mesh's own sphere only, so the children are rendered either way and
    // judge their own visibility.
    if (!m_culled) CLayeredMeshRenderer::Draw(this);
    for (CEntity* c = m_firstChild; c; c = c->GetNextSibling()) c->Render(context, childUpdate);
}

// ---------------------------------------------------------------------------------------------
// Renderer

void CLayeredMeshRenderer::Begin(CViewport* viewport, bool software) {
    g_pass.viewport = viewport;
    g_pass.software = software;
}

void CLayeredMeshRenderer::End() { g_pass.viewport = nullptr; }

void CLayeredMeshRenderer::TestVisibility(CLayeredMesh* mesh) {
    mesh->SetCulled(
        mesh->GetRadius() != 0.0f &&
        CMeshRenderer::IsSphereOutsideView(g_pass.viewport, mesh->GetWorldCentre(), mesh->GetRadius()));
}

namespace {

// One layer on one stage: its coordinate set, its stage record and its texture.
void SetStage(CRenderDevice* device, uint32_t stage, const CLayeredMesh& mesh, int layer, CTexture* texture) {
    const uint32_t set = static_cast<uint32_t>(mesh.GetTexCoordIndex(layer));
    device->SetStageState(stage, pf::D3DTSS_TEXCOORDINDEX, set);
    if (stage == 0) device->cachedTexCoordIndex = set;  // so that the next mesh puts it back to 0
    CLayeredMesh::StageRecord r;
    mesh.GetStageRecord(layer, &r);
    // In the order of the record's first six values; the seventh is not sent to the device.
    const uint32_t states[6] = {pf::D3DTSS_COLORARG1, pf::D3DTSS_COLORARG2, pf::D3DTSS_COLOROP,
                                pf::D3DTSS_ALPHAARG1, pf::D3DTSS_ALPHAARG2, pf::D3DTSS_ALPHAOP};
    for (int i = 0; i < 6; ++i) device->SetStageState(stage, states[i], static_cast<uint32_t>(r.values[i]));
    // Bound every pass, even when it is there already: the bind also sets the alpha test its
    // flags ask for, which another texture's bind or the translucent flush may have changed.
    device->BindTexture(texture, stage);
}

}  // namespace

void CLayeredMeshRenderer::Draw(CLayeredMesh* mesh) {
    if (mesh->IsHidden() || !mesh->GetVertexCount() || mesh->Batches().empty()) return;
    if (!g_pass.viewport || g_pass.software) return;
    CRenderDevice* device = g_pass.viewport->Device();
    // The vertices live in a buffer of the device the mesh was made for.
    if (!device || device != mesh->Device() || !device->GetD3DDevice()) return;
    const CVertexRange* range = mesh->Range();
    if (!range || !CVertexBufferPool::IsLive(range->pool)) return;
    pf::VertexBuffer* buffer = range->pool->Buffer();
    pf::Device* d3d = device->GetD3DDevice();
    device->SetRenderState(pf::D3DRENDERSTATE_LIGHTING, 0);
    device->LeaveTransparentMode();
    device->SetWorldTransform(&mesh->WorldMatrix());
    const uint32_t type = mesh->IsStripped() ? pf::D3DPT_TRIANGLESTRIP : pf::D3DPT_TRIANGLELIST;
    const int layers = mesh->GetLayerCount();
    for (const CLayeredMesh::Batch& b : mesh->Batches()) {
        // Two layers go into one draw when the device has multitexturing, and a layer left over
        // gets a draw of its own. Five layers take three draws per batch, as 0+1, 2+3 and 4, or
        // five draws without multitexturing.
        for (int l = 0; l < layers;) {
            SetStage(device, 0, *mesh, l, b.textures[static_cast<size_t>(l)]);
            if (device->multiTexture && layers - l >= 2) {
                SetStage(device, 1, *mesh, l + 1, b.textures[static_cast<size_t>(l + 1)]);
                l += 2;
            } else {
                // Stage 1 may still hold the settings of an earlier pair, which would otherwise be
                // blended into this single layer.
                device->SetStageState(1, pf::D3DTSS_COLOROP, pf::D3DTOP_DISABLE);
                device->SetStageState(1, pf::D3DTSS_ALPHAOP, pf::D3DTOP_DISABLE);
                l += 1;
            }
            device->MarkStageDefaultsDirty();
            // The indices count from firstVertex, as BuildBatches left them, so the buffer offset
            // is passed here and is not part of the indices.
            d3d->DrawIndexedPrimitiveVB(type, buffer, b.firstVertex, b.vertexCount,
                                        mesh->DrawIndices().data() + b.indexStart, b.indexCount, 0);
        }
    }
    // The stages as every other drawable expects to find them.
    device->ResetStageDefaults();
    device->ResetTexCoordIndex();
}
