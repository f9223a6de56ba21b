/*
 * Lays textured quads on the ground as shadows of world objects and as skid marks of cars. The
 * manager loads one description per asset, builds a shadow from it and owns that shadow; UpdateAll
 * lays each shadow again at its owner's present place. Skid marks come from a pool filled
 * beforehand: AddSkidMarks lays a pair once, and it stays there until the pool comes round to it.
 * The quad and its shadow may go in either order, so each tells the other before it is gone.
 */
#include "render/ShadowMan.h"

#include <algorithm>
#include <cmath>

#include "assets/ObjectData.h"
#include "engine/Mesh.h"
#include "engine/Texture.h"
#include "render/EffectOwner.h"
#include "render/EngineMan.h"
#include "render/RaceWorldHost.h"
#include "render/ZankMesh.h"

namespace {
CShadowMan* g_globalShadowMan = nullptr;
}  // namespace

CShadowMan* GetGlobalShadowMan() { return g_globalShadowMan; }

// Stores the pointer only; the manager stays the caller's, and its destructor clears this entry.
void SetGlobalShadowMan(CShadowMan* shadows) { g_globalShadowMan = shadows; }

namespace {

// The two skid marks of a pair, in the car's local coordinates.
const CVector kSkidMarkOffsets[2] = {CVector(1.5f, 0.0f, 2.6f), CVector(-1.5f, 0.0f, 2.6f)};

// The quad of a shadow. The frame it hangs from owns it, and may be deleted before the shadow
// (when the scene goes): the quad then tells its shadow, which stops using it.
class CShadowMesh : public CZankMesh {
public:
    explicit CShadowMesh(CShadowMan::CShadow* shadow) : m_shadow(shadow) {}
    ~CShadowMesh() override {
        if (m_shadow) m_shadow->ForgetMesh();
    }
    // Called by the shadow before it deletes the quad, so that the quad's destructor does not call
    // back into a shadow that is being destroyed.
    void Release() { m_shadow = nullptr; }

private:
    CShadowMan::CShadow* m_shadow;
};

}  // namespace

// ---- one shadow ------------------------------------------------------------------------------

CShadowMan::CShadow::CShadow(const CShadowDesc& desc, CEffectOwner* owner) : m_owner(owner), m_desc(desc) {
    // With an invalid description or no texture there is no quad, and Lay then does nothing.
    if (m_desc.valid) m_meshMade = CreateShadowMesh();
}

CShadowMan::CShadow::~CShadow() {
    if (m_mesh) {
        // Detaches itself from its parent.
        static_cast<CShadowMesh*>(m_mesh)->Release();
        delete m_mesh;
    }
}

bool CShadowMan::CShadow::CreateShadowMesh() {
    m_texture = ObjectData().GetEngineTexture(m_desc.textureId);
    if (!m_texture) return false;
    if (m_blend) m_texture->flags |= kTexAlphaBlend;
    m_mesh = new CShadowMesh(this);
    m_mesh->SetVertexCount(4);
    QUMeshVertex* v = m_mesh->GetVertices();
    // The corners all start at one point; Lay gives them their places.
    for (int i = 0; i < 4; ++i) v[i] = QUMeshVertex{0, 0, 0, 0, 1, 0};
    m_mesh->SetFaceCount(2, 0);
    QUMeshFace* f = m_mesh->GetFaces(0);
    // The two triangles share the edge between corners 0 and 2 and run the same way round, so both
    // face the same side. Lay must get its corners in order around the quad.
    f[0] = QUMeshFace{{2, 1, 0}, m_texture, 0, {0, 0, 0, 1, 1, 1}};
    f[1] = QUMeshFace{{0, 3, 2}, m_texture, 0, {1, 1, 1, 0, 0, 0}};
    CEntity* root = RaceWorldHost().GetWorldRoot();
    if (!root && CEngineMan::Instance()) root = CEngineMan::Instance()->GetSceneRoot();
    // With no root at all the quad hangs nowhere, and the shadow's destructor still deletes it.
    if (root) root->AddChild(m_mesh);
    m_mesh->MarkDirty(CMesh::kDirtyRebuild);
    return true;
}

// Takes the corners through the owner's matrix, or leaves them as they are without an owner, and
// then sets their heights from the ground.
void CShadowMan::CShadow::Lay(const CVector corners[4], const CVector& shift) {
    if (!m_mesh) return;
    QUMatrix world;
    if (m_owner)
        m_owner->GetWorldMatrix(&world);
    else
        MatIdentity(&world);
    // Added to the finished matrix, so the shift runs along the world's axes whichever way the
    // owner is turned.
    world.m[12] += shift.x;
    world.m[13] += shift.y;
    world.m[14] += shift.z;
    CRaceWorldHost& race = RaceWorldHost();
    const bool raceWorld = race.IsRaceWorldShown();
    // Used to find a step under the quad. Corners at 0.5, 0.5, 8.5 and 8.5 are 8 apart, more than
    // 5, so all four drop to 0.5 and the quad is not stretched up the step.
    float lowest = 1000.0f, highest = -1000.0f;
    QUMeshVertex* v = m_mesh->GetVertices();
    for (int k = 0; k < 4; ++k) {
        const QUVector in = corners[k].ToQU();
        QUVector p;
        MatTransformPoint(&world, &in, &p);
        v[k].x = p.x;
        v[k].z = p.z;
        if (raceWorld) {
            // The height that the matrix gave is dropped; the quad follows the terrain, raised by
            // 0.5. The hint is kept in the shadow because its next lookup is likely to be close
            // by.
            v[k].y = race.GetTerrainHeight(p.x, p.z, m_heightHint) + 0.5f;
            lowest = std::min(lowest, v[k].y);
            highest = std::max(highest, v[k].y);
        } else {
            v[k].y = 0.5f;
        }
    }
    // Over a step the shadow lies flat below it.
    if (raceWorld && highest - lowest > 5.0f)
        for (int k = 0; k < 4; ++k) v[k].y = lowest;
    // Only positions have changed, so this asks for less than the full rebuild a new quad needs.
    m_mesh->MarkDirty(CMesh::kDirtyPosition);
}

void CShadowMan::CShadow::Update() {
    const float w = m_desc.width, l = m_desc.length;
    const CVector corners[4] = {CVector(-w / 2, 0, -l / 2), CVector(w / 2, 0, -l / 2),
                                CVector(w / 2, 0, l / 2), CVector(-w / 2, 0, l / 2)};
    Lay(corners);
}

// ---- skid marks ------------------------------------------------------------------------------

CShadowMan::CCarSkidMark::CCarSkidMark(const CShadowDesc& desc, CEffectOwner* owner, const CVector& offset)
    : CShadow(desc, owner), m_offset(offset) {}

void CShadowMan::CCarSkidMark::Clear() {
    // Drops the link to the car, so a mark waiting in the pool does not refer to it.
    m_owner = nullptr;
    m_offset.Clear();
    if (m_mesh) m_mesh->SetHidden(true);
}

// The offset is added to the corners before the car's matrix, so the mark turns with the car's
// heading. UpdateAll does not visit skid marks, so the mark stays where it is laid while the car
// drives on.
void CShadowMan::CCarSkidMark::LayAt(const CVector& offset, CEffectOwner* car, const CVector& shift) {
    m_owner = car;
    m_offset = offset;
    if (m_mesh) m_mesh->SetHidden(false);
    const float w = m_desc.width, l = m_desc.length;
    const float x = offset.x, z = offset.z;
    const CVector corners[4] = {CVector(-w / 2 + x, 0, -l / 2 + z), CVector(w / 2 + x, 0, -l / 2 + z),
                                CVector(w / 2 + x, 0, l / 2 + z), CVector(-w / 2 + x, 0, l / 2 + z)};
    Lay(corners, shift);
}

// ---- the manager -----------------------------------------------------------------------------

CShadowMan::CShadowMan() { FillSkidMarkPool(); }

CShadowMan::~CShadowMan() {
    m_bStarted = false;
    RemoveAllShadows();
    DeleteSkidMarks();
    // Another manager may have been made the global one meanwhile; that one is left in place.
    if (GetGlobalShadowMan() == this) SetGlobalShadowMan(nullptr);
}

int CShadowMan::StartManager() {
    m_bStarted = true;
    return 0;
}

// The skid marks stay in their pool; only a reset or the destructor frees them.
int CShadowMan::StopManager() {
    RemoveAllShadows();
    m_bStarted = false;
    return 0;
}

// Valid only if the texture, the size and the offset can all be read and the width and length are
// finite numbers. The middle value of the size is not used, since the quad is flat.
CShadowDesc CShadowMan::LoadShadowDesc(int assetId) {
    CShadowDesc d;
    d.assetId = assetId;
    IObjectData& data = ObjectData();
    int32_t texture = 0;
    bool ok = data.GetDataInt(assetId, 364, texture);
    if (ok) {
        d.textureId = texture;
        float size[3];
        ok = data.GetDataVector(assetId, 366, size);
        if (ok && std::isfinite(size[0]) && std::isfinite(size[2])) {
            d.width = size[0];
            d.length = size[2];
        } else {
            ok = false;
        }
    }
    if (ok) {
        float offset[3];
        ok = data.GetDataVector(assetId, 365, offset);
        if (ok) d.offset.Set(offset[0], offset[1], offset[2]);
    }
    d.valid = ok;
    return d;
}

// Failed loads are kept as well, with valid false, so an asset without shadow data is looked up
// only once.
const CShadowDesc& CShadowMan::FindShadowDesc(int assetId) {
    for (const CShadowDesc& d : m_descriptions)
        if (d.assetId == assetId) return d;
    m_descriptions.push_front(LoadShadowDesc(assetId));
    return m_descriptions.front();
}

std::unique_ptr<CShadowMan::CShadow> CShadowMan::CreateShadow(CEffectOwner* object) {
    if (!object) return nullptr;
    const CShadowDesc& desc = FindShadowDesc(object->GetAssetId());
    if (!desc.valid) return nullptr;
    return std::make_unique<CShadow>(desc, object);
}

// Returns true without adding anything while shadows are disabled, so false means that no shadow
// could be made for the object. An object added twice has two shadows, and RemoveShadow takes away
// one a call.
bool CShadowMan::AddShadow(CEffectOwner* object) {
    if (m_disabled) return true;
    std::unique_ptr<CShadow> shadow = CreateShadow(object);
    if (!shadow) return false;
    m_shadows.push_back(std::move(shadow));
    return true;
}

bool CShadowMan::RemoveShadow(CEffectOwner* object) {
    if (m_disabled) return true;
    for (auto it = m_shadows.begin(); it != m_shadows.end(); ++it)
        if ((*it)->GetOwner() == object) {
            m_shadows.erase(it);
            return true;
        }
    return false;
}

void CShadowMan::UpdateAll() {
    for (auto& shadow : m_shadows) shadow->Update();
}

void CShadowMan::RemoveAllShadows() { m_shadows.clear(); }

CShadowDesc CShadowMan::SkidMarkDesc() {
    CShadowDesc d;
    int theme = CEngineMan::CurrentTheme();
    // A theme outside 0 to 3 uses the texture of theme 0, which keeps the index inside the table.
    if (theme < 0 || theme > 3) theme = 0;
    d.textureId = kSkidTextures[theme];
    d.width = kSkidSize;
    d.length = kSkidSize;
    d.valid = true;
    return d;
}

std::unique_ptr<CShadowMan::CCarSkidMark> CShadowMan::CreateSkidMark(CEffectOwner* object,
                                                                     const CVector& offset) {
    const CShadowDesc desc = SkidMarkDesc();
    if (!desc.valid) return nullptr;
    return std::make_unique<CCarSkidMark>(desc, object, offset);
}

// Makes the quads ahead of time, hidden and without a car, so that laying a mark only moves an
// existing one.
void CShadowMan::FillSkidMarkPool() {
    for (int i = 0; i < m_budget; ++i) {
        auto mark = CreateSkidMark(nullptr, CVector());
        if (!mark) break;
        if (mark->GetMesh()) mark->GetMesh()->SetHidden(true);
        m_skidMarks.push_back(std::move(mark));
    }
}

void CShadowMan::DeleteSkidMarks() { m_skidMarks.clear(); }

bool CShadowMan::AddSkidMarks(CEffectOwner* car, const CVector& shift) {
    // A pair needs at least three marks in the pool.
    if (m_budget < 3 || m_skidMarks.size() < 2) return true;
    for (const CVector& offset : kSkidMarkOffsets) {
        // The front holds the mark laid longest ago, and a used one goes to the back: a, b, c, d
        // becomes c, d, a, b after one pair. A pool of 6 therefore shows the last three pairs.
        std::unique_ptr<CCarSkidMark> mark = std::move(m_skidMarks.front());
        m_skidMarks.pop_front();
        mark->Clear();
        mark->LayAt(offset, car, shift);
        m_skidMarks.push_back(std::move(mark));
    }
    return true;
}

// Wipes the marks on the ground and builds new ones, which take the texture of the current theme
// and hang from the current root.
void CShadowMan::ResetSkidMarks() {
    DeleteSkidMarks();
    FillSkidMarkPool();
}

void CShadowMan::SetSkidMarkBudget(int n) {
    // The pool is refilled after the budget is set, because the fill loop counts up to it.
    m_budget = std::clamp(n, 0, kMaxBudget);
    ResetSkidMarks();
}
