/*
 * Keeps the geometry, morph and keyframe state of a drawable scene node. Vertex and face arrays
 * live in the mesh's own stores or belong to the caller, and m_vertices points at the vertices
 * shown now, which with a morph is one key's slice of the store. Rebuild orders the faces by
 * texture and UpdateKeyframes picks the morph key and sets the local matrix; a new face order or
 * key leaves dirty bits for the draw path. Clones copy the geometry but share keyframe data and,
 * until they change, device data.
 */
#include "engine/Mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/MeshDevice.h"
#include "engine/MeshRenderer.h"
#include "engine/MeshTexture.h"

// upper_bound finds the first key after frame, so the key before it is in force. With keys at 0,
// 10 and 20, frame 15 finds index 2 and gives key 1. The clamp keeps the result below keyCount,
// and a morph without keys gives 0.
uint32_t QUMorph::KeyOfFrame(uint32_t frame) const {
    const auto after = std::upper_bound(keyFrames.begin(), keyFrames.end(), frame);
    const uint32_t key =
        after == keyFrames.begin() ? 0 : static_cast<uint32_t>(after - keyFrames.begin()) - 1;
    return keyCount ? std::min(key, keyCount - 1) : 0;
}

// Keeps keys sorted with one entry per frame: a key on a frame already present joins that entry,
// and a second key of the same channel there overwrites the first. values must hold four floats
// for rotation and three for the other channels.
void QUKeyData::Insert(uint32_t frame, int channel, const float* values) {
    const float f = static_cast<float>(frame);
    auto it = std::lower_bound(keys.begin(), keys.end(), f,
                               [](const QUKeyEntry& e, float v) { return e.frame < v; });
    if (it == keys.end() || it->frame != f) {
        QUKeyEntry e;
        e.frame = f;
        it = keys.insert(it, e);
    }
    switch (channel) {
    case 0:
        it->hasScale = true;
        std::memcpy(it->scale, values, sizeof it->scale);
        break;
    case 1:
        it->hasRotation = true;
        std::memcpy(it->rotation, values, sizeof it->rotation);
        break;
    default:
        it->hasPosition = true;
        std::memcpy(it->position, values, sizeof it->position);
        break;
    }
}

void QUKeyData::InsertAll(std::vector<Record> records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.frame < b.frame; });
    for (const Record& r : records) Insert(r.frame, r.channel, r.values);
}

namespace {
std::atomic<int> g_liveMeshes{0};
}  // namespace

CMesh::CMesh() : CFrame() { ++g_liveMeshes; }
CMesh::CMesh(CEntity* parent) : CFrame(parent) { ++g_liveMeshes; }

CMesh::~CMesh() {
    ReleaseDeviceData(this);
    --g_liveMeshes;
}

int CMesh::LiveCount() { return g_liveMeshes.load(); }

int CMesh::GetType() const { return kTypeMesh; }

void CMesh::FreeGeometry() {
    m_vertexStore.clear();
    m_vertices = nullptr;
    m_vertexCount = 0;
    for (int l = 0; l < 2; ++l) {
        m_faceStore[l].clear();
        m_faces[l] = nullptr;
        m_faceCount[l] = 0;
    }
}

// Any morph is dropped because its key slices would no longer match the store. Pointers taken from
// GetVertices before the call are invalid afterwards, and n = 0 leaves m_vertices null.
void CMesh::SetVertexCount(uint32_t n) {
    if (m_flags & kFlagCallerGeometry) m_vertices = nullptr;
    m_morph.reset();
    m_vertexStore.assign(n, QUMeshVertex{0, 0, 0, 0, 0, 1});
    m_vertices = n ? m_vertexStore.data() : nullptr;
    m_vertexCount = n;
}

void CMesh::SetFaceCount(uint32_t n, int list) {
    list &= 1;
    m_faceStore[list].assign(n, QUMeshFace{{0, 0, 0}, nullptr, 0, {0, 0, 0, 0, 0, 0}});
    m_faces[list] = n ? m_faceStore[list].data() : nullptr;
    m_faceCount[list] = n;
}

void CMesh::AllocVertexColours(uint32_t n) { m_colours.assign(static_cast<size_t>(n) * 3, 255); }
void CMesh::AllocVertexSpecular(uint32_t n) { m_specular.assign(n, 0); }
void CMesh::AllocFaceSmoothing(uint32_t n) { m_smoothing.assign(n, 0); }

void CMesh::SetMorphStore(uint32_t totalVertices) {
    m_morph.reset();
    m_vertexStore.assign(totalVertices, QUMeshVertex{0, 0, 0, 0, 0, 1});
    m_vertices = totalVertices ? m_vertexStore.data() : nullptr;
    m_vertexCount = totalVertices;
}

// Attaches a morph to the vertices already in the store, which must hold the keys one after
// another with equal counts. A morph with no keys, no frames or fewer frame numbers than keys is
// discarded.
void CMesh::SetMorph(std::unique_ptr<QUMorph> morph) {
    // Dropping a morph shows the first key again.
    m_vertices = m_vertexStore.empty() ? m_vertices : m_vertexStore.data();
    m_morph = std::move(morph);
    if (!m_morph) return;
    const uint32_t total = static_cast<uint32_t>(m_vertexStore.size());
    if (m_morph->keyCount == 0 || m_morph->frameCount == 0 || m_morph->keyFrames.size() < m_morph->keyCount) {
        m_morph.reset();
        return;
    }
    m_morph->keyFrames.resize(m_morph->keyCount);
    m_morph->totalVertices = total;
    // The store is split evenly: 300 records with 3 keys give 100 vertices per key, so key 2
    // begins at record 200.
    m_vertexCount = total / m_morph->keyCount;
    m_morph->currentFrame = 0;
    m_vertices = m_vertexStore.data() + m_morph->KeyOfFrame(0) * m_vertexCount;
}

void CMesh::SetKeyframes(std::unique_ptr<QUKeyframes> keyframes) { m_keyframes = std::move(keyframes); }

// Points the mesh at arrays the caller owns. They are not copied, so they must stay alive until
// DetachGeometry or other geometry replaces them. The other face list is left as it was and now
// indexes the new vertices.
void CMesh::AttachGeometry(QUMeshFace* faces, uint32_t faceCount, QUMeshVertex* vertices, int,
                           uint32_t vertexCount, int list) {
    list &= 1;
    m_flags |= kFlagCallerGeometry;
    m_morph.reset();
    m_vertexStore.clear();
    m_vertices = vertices;
    m_vertexCount = vertexCount;
    m_faceStore[list].clear();
    m_faces[list] = faces;
    m_faceCount[list] = faceCount;
}

void CMesh::DetachGeometry(int list) {
    list &= 1;
    m_flags &= ~kFlagCallerGeometry;
    // The vertices go whichever list is named, because both lists index the same array. Nothing is
    // freed here.
    m_vertices = nullptr;
    m_vertexCount = 0;
    m_faces[list] = nullptr;
    m_faceCount[list] = 0;
}

// Colours and specular are measured against the stored count, which covers every morph key, and
// they only grow; smoothing gets exactly the length of list 0. Empty arrays stay empty, because
// that means the mesh lacks the component.
void CMesh::FixArraySizes() {
    if (!m_smoothing.empty() && m_smoothing.size() != m_faceCount[0]) m_smoothing.resize(m_faceCount[0], 0);
    const size_t stored = GetStoredVertexCount();
    if (!m_colours.empty() && m_colours.size() < stored * 3) m_colours.resize(stored * 3, 255);
    if (!m_specular.empty() && m_specular.size() < stored) m_specular.resize(stored, 0);
}

// The centre is the average of the vertices, not the middle of their box, and the radius reaches
// the farthest one: vertices at x = 0, 0 and 3 give centre 1 and radius 2. With a morph only the
// key now shown is measured.
void CMesh::ComputeBounds() {
    if (m_vertices && m_vertexCount) {
        double sx = 0, sy = 0, sz = 0;
        for (uint32_t i = 0; i < m_vertexCount; ++i) {
            sx += m_vertices[i].x;
            sy += m_vertices[i].y;
            sz += m_vertices[i].z;
        }
        m_centre = QUVector{static_cast<float>(sx / m_vertexCount), static_cast<float>(sy / m_vertexCount),
                            static_cast<float>(sz / m_vertexCount)};
        float best = 0.0f;
        for (uint32_t i = 0; i < m_vertexCount; ++i) {
            float dx = m_vertices[i].x - m_centre.x, dy = m_vertices[i].y - m_centre.y,
                  dz = m_vertices[i].z - m_centre.z;
            best = std::max(best, dx * dx + dy * dy + dz * dz);
        }
        m_radius = std::sqrt(best);
    } else {
        m_centre = m_position;
        m_radius = 0.0f;
    }
    Invalidate();
    for (CEntity* c = m_firstChild; c; c = c->GetNextSibling())
        if (c->GetType() == CEntity::kTypeMesh) static_cast<CMesh*>(c)->ComputeBounds();
}

void CMesh::SetVisible(bool visible, bool recursive) {
    m_hidden = visible ? 0 : 1;
    if (!recursive) return;
    for (CEntity* c = m_firstChild; c; c = c->GetNextSibling())
        if (c->GetType() == CEntity::kTypeMesh) static_cast<CMesh*>(c)->SetVisible(visible, true);
}

void CMesh::GetPositionsRelative(CEntity* frame, const QUMeshVertex* vertices, float* out, uint32_t count) {
    TransformRelative(frame, vertices, out, count, false);
}

void CMesh::GetNormalsRelative(CEntity* frame, const QUMeshVertex* vertices, float* out, uint32_t count) {
    TransformRelative(frame, vertices, out, count, true);
}

// Builds one matrix from this mesh up to, but not including, frame and applies it to the given
// vertices, which need not be the mesh's own. A null frame carries the walk to the root. out needs
// room for count * 3 floats.
void CMesh::TransformRelative(CEntity* frame, const QUMeshVertex* vertices, float* out, uint32_t count,
                              bool normals) {
    QUMatrix m;
    GetLocalMatrix(&m);
    for (CEntity* p = m_parent; p && p != frame; p = p->GetParent()) p->PostMultiplyLocal(&m);
    // Directions must not be moved, so the translation is cleared. Any scale stays, so the results
    // may not have length one.
    if (normals) m.m[12] = m.m[13] = m.m[14] = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const QUMeshVertex& s = vertices[i];
        QUVector v = normals ? QUVector{s.nx, s.ny, s.nz} : QUVector{s.x, s.y, s.z}, o;
        MatTransformPoint(&m, &v, &o);
        out[i * 3] = o.x;
        out[i * 3 + 1] = o.y;
        out[i * 3 + 2] = o.z;
    }
}

void CMesh::CopyMeshData(CMesh* copy) const {
    // With a morph the vertices of all keys are copied, starting at the store rather than at
    // m_vertices, which may point into a later key.
    const uint32_t stored = m_morph ? m_morph->totalVertices : m_vertexCount;
    copy->m_vertexStore.assign(m_vertices ? (m_morph ? m_vertexStore.data() : m_vertices) : nullptr,
                               m_vertices ? (m_morph ? m_vertexStore.data() : m_vertices) + stored : nullptr);
    copy->m_vertexCount = m_vertexCount;
    copy->m_vertices = copy->m_vertexStore.empty() ? nullptr : copy->m_vertexStore.data();
    for (int l = 0; l < 2; ++l) {
        copy->m_faceStore[l].assign(m_faces[l], m_faces[l] ? m_faces[l] + m_faceCount[l] : nullptr);
        copy->m_faceCount[l] = m_faceCount[l];
        copy->m_faces[l] = copy->m_faceStore[l].empty() ? nullptr : copy->m_faceStore[l].data();
    }
    copy->m_colours = m_colours;
    copy->m_specular = m_specular;
    copy->m_smoothing = m_smoothing;
    copy->m_centre = m_centre;
    copy->m_radius = m_radius;
    if (m_morph) {
        // The copy's frame table points into its own copy of the key vertices, so a copy never
        // depends on its source staying alive.
        auto morph = std::make_unique<QUMorph>(*m_morph);
        morph->currentFrame = 0;
        copy->m_morph = std::move(morph);
        if (copy->m_vertices)
            copy->m_vertices =
                copy->m_vertexStore.data() + copy->m_morph->KeyOfFrame(0) * copy->m_vertexCount;
    }
    // The keys and matrix cache stay shared through the shared_ptr, while the shown frame and base
    // matrix become the copy's own.
    if (m_keyframes) copy->m_keyframes = std::make_unique<QUKeyframes>(*m_keyframes);
    copy->m_hidden = m_hidden;
    copy->m_flags = m_flags & ~kFlagCallerGeometry;
    copy->m_specularPower = m_specularPower;
    // The device data is shared until the copy's first change (ShareDeviceData keeps it alive).
    ShareDeviceData(this, copy);
}

CEntity* CMesh::Clone(CEntity* newParent, bool) {
    CMesh* copy = new CMesh(newParent);
    CopyBase(copy);
    CopyOrientation(copy);
    CopyMeshData(copy);
    for (CEntity* c = m_firstChild; c; c = c->GetNextSibling()) copy->AddChild(c->Clone(copy, false));
    copy->Invalidate();
    return copy;
}

namespace {

// Faces whose texture is colour-keyed go last, then grouped by texture, then by corners. A
// texture's place among the groups is where its first face stood, not its address: addresses
// change from run to run with what was allocated before, and faces of two textures that lie in
// one plane would then be drawn in another order, so a picture of the same mesh would differ.
struct FaceKey {
    bool keyed;
    uint32_t textureRank;
};

bool FaceLess(const QUMeshFace& a, const FaceKey& ka, const QUMeshFace& b, const FaceKey& kb) {
    if (ka.keyed != kb.keyed) return kb.keyed;
    if (ka.textureRank != kb.textureRank) return ka.textureRank < kb.textureRank;
    for (int i = 0; i < 3; ++i)
        if (a.v[i] != b.v[i]) return a.v[i] < b.v[i];
    return false;
}

// Each face's key: its texture's rank is the index of the first face with that texture.
std::vector<FaceKey> FaceKeys(const QUMeshFace* f, uint32_t n) {
    std::vector<FaceKey> keys(n);
    std::vector<std::pair<const CTexture*, uint32_t>> firstFace;
    for (uint32_t i = 0; i < n; ++i) {
        // Searches the textures met so far, with null counting as one of them. Textures A, A, B, A
        // get ranks 0, 0, 2, 0.
        auto it = std::find_if(firstFace.begin(), firstFace.end(),
                               [t = f[i].texture](const auto& e) { return e.first == t; });
        if (it == firstFace.end()) it = firstFace.insert(firstFace.end(), {f[i].texture, i});
        keys[i] = {f[i].texture && (MeshTextureFlags(f[i].texture) & 0x10), it->second};
    }
    return keys;
}

}  // namespace

// Brings the faces of each texture together, so that BuildBatches can draw it in a single batch.
// It has to run again after faces or their textures change for that to hold.
void CMesh::Rebuild(bool recursive) {
    const uint32_t n = m_faceCount[0];
    if (n > 1 && m_faces[0]) {
        // Sort a permutation, then apply it to list 0, to list 1 where it has the same index,
        // and to the smoothing groups, so that they stay paired with their faces.
        std::vector<uint32_t> order(n);
        for (uint32_t i = 0; i < n; ++i) order[i] = i;
        const QUMeshFace* f = m_faces[0];
        const std::vector<FaceKey> keys = FaceKeys(f, n);
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return FaceLess(f[a], keys[a], f[b], keys[b]); });
        // Faces are read from a copy, since writing in place would overwrite some still to be
        // moved. order[i] is the old place of the face that moves to i.
        std::vector<QUMeshFace> tmp(f, f + n);
        for (uint32_t i = 0; i < n; ++i) m_faces[0][i] = tmp[order[i]];
        if (m_faces[1] && m_faceCount[1]) {
            std::vector<QUMeshFace> t1(m_faces[1], m_faces[1] + m_faceCount[1]);
            for (uint32_t i = 0; i < n && i < m_faceCount[1]; ++i)
                if (order[i] < m_faceCount[1]) m_faces[1][i] = t1[order[i]];
        }
        if (m_smoothing.size() >= n) {
            std::vector<uint32_t> s(m_smoothing.begin(), m_smoothing.begin() + n);
            for (uint32_t i = 0; i < n; ++i) m_smoothing[i] = s[order[i]];
        }
        // The new order makes existing device indices and batches wrong, so ConvertToDevice has to
        // build them afresh.
        MarkDirty(kDirtyRebuild);
    }
    // Called by class name because CMesh overrides PropagateFlagB to call Rebuild, and a virtual
    // call would come back here endlessly.
    CEntity::PropagateFlagB(recursive);
}

void CMesh::UpdateKeyframes(float frame, bool recursive) {
    if (recursive)
        for (CEntity* c = m_firstChild; c; c = c->GetNextSibling()) c->WalkChildrenA(frame, true);

    if (m_morph && m_morph->frameCount) {
        long k = std::lround(frame);
        const long fc = static_cast<long>(m_morph->frameCount);
        // The remainder keeps the sign of k: with 10 frames, -3 stays -3 and the next line turns
        // it into 7.
        k %= fc;
        if (k < 0) k += fc;
        if (static_cast<uint32_t>(k) != m_morph->currentFrame) {
            m_morph->currentFrame = static_cast<uint32_t>(k);
            QUMeshVertex* v =
                m_vertexStore.data() + m_morph->KeyOfFrame(static_cast<uint32_t>(k)) * m_vertexCount;
            // Several frames can show the same key, so only a real change of key costs a device
            // update.
            if (v != m_vertices) {
                m_vertices = v;
                MarkDirty(kDirtyPosition | kDirtyNormal);
            }
        }
    }

    if (!m_keyframes || !m_keyframes->data) return;
    QUKeyframes& kf = *m_keyframes;
    QUKeyData& d = *kf.data;
    if (!std::isfinite(frame)) return;
    // Frames 0 to lastFrame make one cycle. With lastFrame 10 the period is 11, so frame 25 gives
    // 3 and frame -1 gives 10.
    const float period = static_cast<float>(d.lastFrame) + 1.0f;
    float f = std::fmod(frame, period);
    if (f < 0) f += period;
    // Past lastFrame there is nothing to blend toward, so 10.5 becomes -0.5 and then 0, the start
    // of the next cycle.
    if (f > static_cast<float>(d.lastFrame)) f -= period;
    if (f < 0) f = 0;
    if (f == kf.shownFrame) return;
    kf.shownFrame = f;
    // The cache has one matrix per whole frame, so 3.2 and 3.7 both use cell 3.
    const uint32_t cell = std::min(static_cast<uint32_t>(f), d.lastFrame);
    if (!d.cached.empty() && d.cached[cell]) {
        SetLocalMatrix(d.cache[cell]);
        return;
    }

    // Per channel: the last key at or before f and the first after it. Past the last key of a
    // channel its value is held, rather than blending back toward an earlier key.
    const QUKeyEntry* prev[3] = {nullptr, nullptr, nullptr};
    const QUKeyEntry* next[3] = {nullptr, nullptr, nullptr};
    for (const QUKeyEntry& e : d.keys) {
        const bool has[3] = {e.hasScale, e.hasRotation, e.hasPosition};
        for (int c = 0; c < 3; ++c) {
            if (!has[c]) continue;
            if (e.frame <= f)
                prev[c] = &e;
            else if (!next[c])
                next[c] = &e;
        }
        // The keys are sorted, so once every channel has a later key, no further entry can be at
        // or before f.
        if (next[0] && next[1] && next[2]) break;
    }
    // Gives the blend weight: keys at 10 and 20 with f = 15 give 0.5. Without a later key it is 0,
    // which holds the earlier value.
    auto tOf = [f](const QUKeyEntry* p, const QUKeyEntry* n) {
        if (!n || n == p || n->frame == p->frame) return 0.0f;
        return (f - p->frame) / (n->frame - p->frame);
    };

    QUMatrix r;
    if (prev[1]) {
        const QUKeyEntry* n = next[1] ? next[1] : prev[1];
        QUQuaternion a{prev[1]->rotation[0], prev[1]->rotation[1], prev[1]->rotation[2],
                       prev[1]->rotation[3]};
        QUQuaternion b{n->rotation[0], n->rotation[1], n->rotation[2], n->rotation[3]};
        QUQuaternion q;
        QuatSlerp(&q, &a, &b, tOf(prev[1], next[1]));
        MatFromQuaternion(&r, &q);
    } else {
        // Before a channel's first key, base supplies rotation and position, and the scale factors
        // stay 1.
        r = kf.base;
    }
    float s[3] = {1, 1, 1};
    if (prev[0]) {
        const float t = tOf(prev[0], next[0]);
        const QUKeyEntry* n = next[0] ? next[0] : prev[0];
        for (int i = 0; i < 3; ++i) s[i] = prev[0]->scale[i] + (n->scale[i] - prev[0]->scale[i]) * t;
    }
    QUVector tr{kf.base.m[12], kf.base.m[13], kf.base.m[14]};
    if (prev[2]) {
        const float t = tOf(prev[2], next[2]);
        const QUKeyEntry* n = next[2] ? next[2] : prev[2];
        tr = QUVector{prev[2]->position[0] + (n->position[0] - prev[2]->position[0]) * t,
                      prev[2]->position[1] + (n->position[1] - prev[2]->position[1]) * t,
                      prev[2]->position[2] + (n->position[2] - prev[2]->position[2]) * t};
    }
    QUMatrix local;
    MatIdentity(&local);
    // Multiplying whole rows scales along the mesh's own axes before the turn. Only the 3 by 3
    // part of r is used, so base's translation cannot get in beside tr.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) local.m[row * 4 + col] = s[row] * r.m[row * 4 + col];
    local.m[12] = tr.x;
    local.m[13] = tr.y;
    local.m[14] = tr.z;
    SetLocalMatrix(local);
    if (!d.cached.empty()) {
        d.cached[cell] = 1;
        d.cache[cell] = local;
    }
}

// Turns on the matrix cache and fills it by playing the whole frames through UpdateKeyframes. The
// data is shared, so the first mesh to get here does this for its clones too. Afterwards this mesh
// is left in the pose of lastFrame until the next update.
void CMesh::AllocateAnimBuffers() {
    if (m_keyframes && m_keyframes->data && m_keyframes->data->cached.empty()) {
        QUKeyData& d = *m_keyframes->data;
        // A non-empty array is what switches the cache on, so it must be sized before the loop or
        // UpdateKeyframes would store nothing.
        d.cached.assign(static_cast<size_t>(d.lastFrame) + 1, 0);
        d.cache.assign(static_cast<size_t>(d.lastFrame) + 1, QUMatrix{});
        for (uint32_t i = 0; i <= d.lastFrame; ++i) UpdateKeyframes(static_cast<float>(i), false);
    }
    CEntity::WalkChildrenB();
}

void CMesh::Prepare(CRenderContext* context, bool update) {
    // Read before UpdateWorld, which may change it, because the world centre must be recomputed
    // when the matrix was not valid on entry.
    const bool wasValid = m_worldValid != 0;
    const bool childUpdate = UpdateWorld(update, true);
    if (!update || !wasValid) {
        QUVector c = m_centre;
        MatTransformPoint(&m_worldMatrix, &c, &m_worldCentre);
    }
    CMeshRenderer::TestVisibility(this);
    for (CEntity* c = m_firstChild; c; c = c->GetNextSibling()) c->Prepare(context, childUpdate);
}

void CMesh::Render(CRenderContext* context, bool update) {
    const bool childUpdate = UpdateWorld(update, false);
    // The culled flag holds back this mesh's own triangles only; its children are still visited.
    if (!m_culled) CMeshRenderer::Draw(this);
    for (CEntity* c = m_firstChild; c; c = c->GetNextSibling()) c->Render(context, childUpdate);
}
