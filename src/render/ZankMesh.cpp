/*
 * Works on whole trees of game meshes: it bakes light into vertex colours, rebuilds normals, and
 * changes visibility, textures and bounds. The tree operations go through ForEachMesh, which hands
 * each mesh below a node to a small function. Lighting reads the vertex normals, so these must be
 * up to date before it runs, and it is skipped while the track-loading flag is set. World
 * positions are not cached but worked out from the chain of parents at each request.
 */
#include "render/ZankMesh.h"

#include <algorithm>
#include <cmath>

#include "assets/MeshCache.h"
#include "render/EngineMan.h"

namespace {

// While this is set both tree lighting functions return at once, leaving vertex colours as they
// are; painting a flat colour still works.
bool g_trackLoading = false;

// Visits the node and then its children, depth first, calling fn on every mesh.
template <typename Fn>
void ForEachMesh(CEntity* node, Fn&& fn) {
    if (!node) return;
    if (node->GetType() == CEntity::kTypeMesh) fn(static_cast<CMesh*>(node));
    // The walk goes on below nodes that are not meshes, so meshes under a plain frame are reached
    // too.
    for (CEntity* c = node->GetFirstChild(); c; c = c->GetNextSibling()) ForEachMesh(c, fn);
}

// Writes three colour bytes per vertex: the ambient base first, then each light added on top.
// Earlier colours are lost, so lighting a mesh twice does not brighten it.
void LightMesh(CMesh* mesh, const std::vector<pf::Light>& lights, const float base[3]) {
    const uint32_t n = mesh->GetVertexCount();
    if (n == 0 || !mesh->GetVertices()) return;
    if (!mesh->GetVertexColours()) mesh->AllocVertexColours(n);
    uint8_t* colours = mesh->GetVertexColours();
    std::fill(colours, colours + 3 * n, 0);
    mesh->SetFlags(mesh->GetFlags() | CMesh::kFlagPreLit);
    mesh->MarkDirty(CMesh::kDirtyRebuild);

    std::vector<float> positions(3 * n), normals(3 * n);
    // Positions and normals are both fetched against the same null reference, since light
    // positions are subtracted from them directly and must be in the same space.
    mesh->GetPositionsRelative(nullptr, mesh->GetVertices(), positions.data(), n);
    mesh->GetNormalsRelative(nullptr, mesh->GetVertices(), normals.data(), n);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* c = colours + 3 * i;
        for (int k = 0; k < 3; ++k) c[k] = static_cast<uint8_t>(std::clamp(base[k], 0.0f, 1.0f) * 255.0f);
        QUVector p{positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]};
        QUVector nrm{normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]};
        // A zero normal stays zero (no diffuse light) instead of becoming NaN.
        VecNormalise(&nrm);
        for (const pf::Light& light : lights) AddLightToVertex(light, p, nrm, c);
    }
}

}  // namespace

CMesh* CGameMeshHost::CreateMesh() { return new CZankMesh(); }

// The clone is hung under the master's own parent, which makes it a sibling of the master; a
// master without a parent gives a loose clone.
CMesh* CGameMeshHost::CloneMesh(CMesh* master) {
    // Masters are game meshes; a plain engine mesh clones the engine's way.
    if (auto* game = dynamic_cast<CZankMesh*>(master)) return game->Clone(master->GetParent());
    return CMeshCacheHost::CloneMesh(master);
}

void CGameMeshHost::RefreshTree(CMesh* mesh) {
    if (auto* game = dynamic_cast<CZankMesh*>(mesh))
        game->RefreshTree();
    else
        CMeshCacheHost::RefreshTree(mesh);
}

void SetTrackLoading(bool loading) { g_trackLoading = loading; }

bool IsTrackLoading() { return g_trackLoading; }

// Adds one light's diffuse part, which falls off linearly to nothing at the range. A white point
// light of range 100 at distance 25, facing the vertex, has a = 0.75 and adds 191 to each channel;
// a channel already at 100 stops at 255. Lights of other types use their reversed direction, so d
// is then that vector's length.
void AddLightToVertex(const pf::Light& light, const QUVector& position, const QUVector& unitNormal,
                      uint8_t colour[3]) {
    QUVector l;
    if (light.type == pf::D3DLIGHT_POINT)
        l = {light.position.x - position.x, light.position.y - position.y, light.position.z - position.z};
    else
        l = {-light.direction.x, -light.direction.y, -light.direction.z};
    const float d = VecLength(&l);
    // The negated test also rejects NaN, and the zero test protects the division below.
    if (!(d < light.range) || d == 0.0f) return;
    l = {l.x / d, l.y / d, l.z / d};
    const float a = 1.0f - d / light.range;
    const float c = VecDot(&l, &unitNormal);
    if (!(c > 0.0f) || a == 0.0f) return;
    const float diffuse[3] = {light.diffuse.r, light.diffuse.g, light.diffuse.b};
    for (int k = 0; k < 3; ++k) {
        const float v = c * diffuse[k] * 255.0f * a;
        if (!(v > 0.0f)) continue;
        // The contribution is capped before the cast, so a very bright light cannot exceed what an
        // int holds.
        const int sum = colour[k] + static_cast<int>(std::min(v, 255.0f));
        colour[k] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
    }
}

// Sums the raw cross products of the faces around each vertex, so larger faces weigh more, then
// normalises the sum. With no faces or vertices the old normals are kept.
void ComputeMeshNormals(CMesh* mesh) {
    const uint32_t faces = mesh->GetFaceCount(0);
    const uint32_t n = mesh->GetVertexCount();
    QUMeshVertex* v = mesh->GetVertices();
    const QUMeshFace* f = mesh->GetFaces(0);
    if (faces == 0 || !v || !f) return;
    std::vector<QUVector> sum(n, QUVector{0, 0, 0});
    for (uint32_t i = 0; i < faces; ++i) {
        const uint32_t i0 = f[i].v[0], i1 = f[i].v[1], i2 = f[i].v[2];
        // A face with an index outside the vertex array is left out whole.
        if (i0 >= n || i1 >= n || i2 >= n) continue;
        QUVector a{v[i0].x - v[i1].x, v[i0].y - v[i1].y, v[i0].z - v[i1].z};
        QUVector b{v[i0].x - v[i2].x, v[i0].y - v[i2].y, v[i0].z - v[i2].z};
        QUVector nrm;
        VecCross(&nrm, &a, &b);
        // The test is on the raw product, which grows with area, so it drops upright faces and
        // also tiny ones: a level triangle with legs of 0.05 has only 0.0025 here. A vertex with
        // no other faces ends with a zero normal and takes no diffuse light.
        if (std::fabs(nrm.y) <= 0.01f) continue;
        for (uint32_t idx : {i0, i1, i2}) {
            sum[idx].x += nrm.x;
            sum[idx].y += nrm.y;
            sum[idx].z += nrm.z;
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        VecNormalise(&sum[i]);  // zero stays zero
        v[i].nx = sum[i].x;
        v[i].ny = sum[i].y;
        v[i].nz = sum[i].z;
    }
}

CZankMesh::CZankMesh() = default;

// The engine entity's destructor detaches the mesh from its parent.
CZankMesh::~CZankMesh() = default;

// Copies this mesh and its whole subtree. With a null newParent only the returned pointer holds
// the copy.
CZankMesh* CZankMesh::Clone(CEntity* newParent) {
    auto* copy = new CZankMesh();
    if (newParent) newParent->AddChild(copy);
    CopyBase(copy);
    CopyOrientation(copy);
    CopyMeshData(copy);
    for (CEntity* c = GetFirstChild(); c; c = c->GetNextSibling()) copy->AddChild(c->Clone(copy, false));
    copy->Invalidate();
    return copy;
}

void ApplyLightingToTree(CEntity* root, const std::vector<pf::Light>& lights) {
    if (g_trackLoading) return;
    // Ambient is the strongest value per channel, not the sum: reds of 0.3 and 0.5 give 0.5. An
    // empty light list therefore turns the tree black.
    float base[3] = {0, 0, 0};
    for (const pf::Light& l : lights) {
        base[0] = std::max(base[0], l.ambient.r);
        base[1] = std::max(base[1], l.ambient.g);
        base[2] = std::max(base[2], l.ambient.b);
    }
    ForEachMesh(root, [&](CMesh* m) { LightMesh(m, lights, base); });
}

void ApplySceneLightingToTree(CEntity* root) {
    if (g_trackLoading) return;
    std::vector<pf::Light> lights;
    if (CEngineMan* engine = CEngineMan::Instance()) lights = engine->GetActiveLights();
    ApplyLightingToTree(root, lights);
}

void CZankMesh::ApplySceneLighting() { ApplySceneLightingToTree(this); }

void CZankMesh::ApplyLighting(const std::vector<pf::Light>& lights) { ApplyLightingToTree(this, lights); }

void CZankMesh::SetFlatColour(bool flat, float r, float g, float b) {
    // Turning flat colour off ignores r, g and b and bakes the scene's lights again. During track
    // loading that does nothing, so the flat colour stays.
    if (!flat) {
        ApplySceneLighting();
        return;
    }
    ForEachMesh(this, [&](CMesh* m) {
        const uint32_t n = m->GetVertexCount();
        if (n == 0) return;
        m->AllocVertexColours(n);
        uint8_t* c = m->GetVertexColours();
        m->SetFlags(m->GetFlags() | CMesh::kFlagPreLit);
        m->MarkDirty(CMesh::kDirtyColour);
        const uint8_t rgb[3] = {static_cast<uint8_t>(std::clamp(r, 0.0f, 1.0f) * 255.0f),
                                static_cast<uint8_t>(std::clamp(g, 0.0f, 1.0f) * 255.0f),
                                static_cast<uint8_t>(std::clamp(b, 0.0f, 1.0f) * 255.0f)};
        for (uint32_t i = 0; i < n; ++i) std::copy(rgb, rgb + 3, c + 3 * i);
    });
}

// Sets the flag on each mesh separately, so showing the tree also shows a child that had been
// hidden on its own.
void CZankMesh::SetVisible(bool visible) {
    ForEachMesh(this, [&](CMesh* m) { m->SetHidden(!visible); });
}

// Compares texture pointers in face set 0 of each mesh. The result tells whether a face matched,
// but the meshes are marked for rebuilding either way.
bool CZankMesh::ReplaceTexture(CTexture* oldTexture, CTexture* newTexture) {
    bool changed = false;
    ForEachMesh(this, [&](CMesh* m) {
        QUMeshFace* f = m->GetFaces(0);
        for (uint32_t i = 0; f && i < m->GetFaceCount(0); ++i) {
            if (f[i].texture == oldTexture) {
                f[i].texture = newTexture;
                changed = true;
            }
        }
        m->ClearDirty();
        m->MarkDirty(CMesh::kDirtyRebuild);
    });
    return changed;
}

void CZankMesh::MarkTreeChanged() {
    ForEachMesh(this, [](CMesh* m) {
        m->ClearDirty();
        m->MarkDirty(CMesh::kDirtyRebuild);
    });
}

void CZankMesh::ComputeNormals(bool recursive) {
    if (!recursive) {
        ComputeMeshNormals(this);
        return;
    }
    ForEachMesh(this, [](CMesh* m) { ComputeMeshNormals(m); });
}

void CZankMesh::RefreshTree() {
    ForEachMesh(this, [](CMesh* m) {
        m->ComputeBounds();
        ComputeMeshNormals(m);
    });
}

// Multiplies from this node up to the root, the mesh's own matrix first; the order matters once a
// parent is rotated. A mesh at (1, 0, 0) under an unrotated parent at (10, 0, 0) ends at (11, 0,
// 0). The product is written over its own first operand.
void CZankMesh::ComputeWorldMatrix(QUMatrix* out) const {
    MatIdentity(out);
    for (const CEntity* node = this; node; node = node->GetParent()) {
        QUMatrix local;
        MatIdentity(&local);
        node->GetLocalMatrix(&local);
        MatMultiply(out, out, &local);
    }
}

void CZankMesh::GetWorldRotation(QUMatrix* out) const {
    ComputeWorldMatrix(out);
    // Elements 12 to 14 hold the translation; any scale in the chain stays in the result.
    out->m[12] = out->m[13] = out->m[14] = 0.0f;
}

// Walks the parent chain for each point, so for many points it is cheaper to fetch the matrix
// once.
void CZankMesh::TransformPoint(QUVector* out, const QUVector& v) const {
    QUMatrix m;
    ComputeWorldMatrix(&m);
    MatTransformPoint(&m, &v, out);
}

float CZankMesh::GetMaxY() {
    // This start value is also the answer for a tree without vertices, so callers must expect it.
    float best = -100000.0f;
    ForEachMesh(this, [&](CMesh* m) {
        const uint32_t n = m->GetVertexCount();
        if (n == 0 || !m->GetVertices()) return;
        std::vector<float> p(3 * n);
        m->GetPositionsRelative(nullptr, m->GetVertices(), p.data(), n);
        for (uint32_t i = 0; i < n; ++i) best = std::max(best, p[3 * i + 1]);
    });
    return best;
}

// Scales the stored radius and keeps the centre. Calls accumulate: a factor of 2 given twice makes
// the radius four times as large.
void CZankMesh::ScaleBoundingRadius(float factor) {
    ForEachMesh(this, [&](CMesh* m) { m->SetBounds(m->GetCentre(), m->GetRadius() * factor); });
}
