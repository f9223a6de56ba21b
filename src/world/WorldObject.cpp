/*
 * Builds a placed object from its asset data and keeps mesh, bounding volumes and sprites
 * following its position and axes. The constructor only stores values; Create does the loading
 * through the world's services, so the world pointer has to be set before it, and LoadMesh takes
 * the starting position and forward axis from the new mesh. Afterwards SetPosition and
 * SetOrientation hand each change on, while Update advances highlight, lifetime, animation,
 * scripts, collision delay and children in that order. A lifetime that runs out only raises the
 * destroyed flag; the object is not deleted here.
 */
#include "world/WorldObject.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/ErrorMan.h"
#include "assets/MeshCache.h"
#include "assets/ObjectData.h"
#include "engine/Frame.h"
#include "render/Animator.h"
#include "render/BoundingVolume.h"
#include "render/MathHelpers.h"
#include "render/ShadowMan.h"
#include "render/Sprite.h"
#include "render/ZankMesh.h"
#include "world/ObjectScripts.h"
#include "world/WorldContent.h"
#include "world/WorldServices.h"

namespace {
constexpr int kMeshData = 50;
constexpr int kMeshOffsetData = 51;
constexpr int kMeshScaleData = 52;
constexpr int kMeshAnglesData = 53;
constexpr int kFrameNameData = 61;
constexpr int kAnimationData = 63;
constexpr int kShadowData = 364;
// The texture list that goes with set -1, the state of a freshly loaded mesh; set n follows at 151
// + n, so set 2 is read from 153.
constexpr int kTextureSetData = 150;
// A texture set lists the textures of one mesh: a few dozen at most.
constexpr int kMaxTextureSetEntries = 256;
}  // namespace

// The id is remapped before it is stored, so every later data lookup uses the new one. A lifetime
// of 0 or less never runs out.
CWorldObject::CWorldObject(int assetId, int32_t lifetimeMs, CWorldObject* parent, int32_t childKey)
    : m_assetId(RemapLegacyAssetId(assetId)), m_parent(parent), m_childKey(childKey), m_lifetime(lifetimeMs) {
    // AddChild calls Create without setting a world, so a child has to take it over here.
    if (parent) m_world = parent->m_world;
}

CWorldObject::~CWorldObject() {
    CWorldObject::Release();
    // The shadow manager was given this object's pointer, so it is told before the object goes.
    if (m_hasShadow)
        if (CShadowMan* shadows = GetGlobalShadowMan()) shadows->RemoveShadow(this);
    // The call takes the mesh itself, so it has to come before the reset below.
    if (m_mesh && m_world) m_world->Services().ReleaseMeshTextures(*m_mesh);
    // Children's meshes hang under this one's: they go first.
    m_children.clear();
    // Sprites and animator were set up on the mesh, so both go before it.
    m_sprites.reset();
    m_animator.reset();
    m_mesh.reset();
}

// The -1 given without a world or a data value is below 1, so LoadMesh falls back to an empty
// mesh.
int CWorldObject::GetTypeId() const {
    int32_t mesh = -1;
    if (m_world && m_world->Services().GetDataInt(m_assetId, kMeshData, mesh)) return mesh;
    return -1;
}

// Several old ids may share one piece: 1109 and 1194 both become 17292. An id outside the table
// comes back unchanged, and no result is itself a key, so remapping twice does no harm.
int CWorldObject::RemapLegacyAssetId(int id) {
    struct Pair {
        int from, to;
    };
    static const Pair kLegacy[] = {
        {1109, 17292}, {1194, 17292}, {1197, 17294}, {1195, 17294}, {1198, 17295}, {1196, 17295},
        {2100, 16292}, {2117, 16292}, {2113, 16294}, {2118, 16294}, {2114, 16295}, {2119, 16295},
        {3117, 15292}, {3170, 15292}, {3173, 15294}, {3171, 15294}, {3176, 15295}, {3172, 15295},
        {4101, 18292}, {4200, 18292}, {4207, 18294}, {4209, 18294}, {4206, 18295}, {4208, 18295},
    };
    for (const Pair& p : kLegacy)
        if (p.from == id) return p.to;
    return id;
}

// Drops only what Create builds besides the mesh: mesh, sprites, animator, shadow and children
// stay.
void CWorldObject::Release() {
    m_volumes.clear();
    m_scripts.reset();
    m_recorder.reset();
    m_collisionKind = kCollisionNone;
}

void CWorldObject::RestartAt(const CVector& position, const CVector& forward) {
    if (m_world) m_world->ReleaseFromHolders(*this);
    if (!forward.IsZero()) SetOrientation(forward, CVector(0.0f, 1.0f, 0.0f));
    SetPosition(position);
    RestartClock();
    if (m_recorder) m_recorder->Reset();
    m_collisionDelay = 0;
}

void CWorldObject::RestartClock() {
    if (m_scripts) {
        // The events added to it since (a splat's, an effect's) go; its own script starts again.
        m_scripts->Clear();
        // Attach has to follow Clear; the other way round, the script just started would be
        // cleared with the rest.
        m_scripts->Attach(*this);
    }
    for (auto& c : m_children) c->RestartClock();
}

// Writes nothing for an object without a world or a frame name, as the log line could not tell
// which object it means.
void CWorldObject::ReportError(const char* message) const {
    if (!m_world) return;
    const std::string name = m_world->Services().GetDataString(m_assetId, kFrameNameData);
    if (name.empty()) return;
    CErrorMan::LogFormatted(nullptr, 0, "CWorldObject", "%s - From the world object %s", message,
                            name.c_str());
}

void CWorldObject::Create() {
    // The qualified call runs this class's release alone, not a derived override.
    CWorldObject::Release();
    // Placeholder pose: LoadMesh replaces position and forward with those of the mesh's frame, but
    // returns early without a world, and then these values stand.
    m_position.Set(-1000.0f, -1000.0f, -1000.0f);
    m_forward.Set(0.0f, 0.0f, 1.0f);
    m_up.Set(0.0f, 1.0f, 0.0f);
    m_animator.reset();
    if (m_world) {
        std::string text = m_world->Services().GetDataString(m_assetId, kAnimationData);
        if (!text.empty()) {
            // Upper case before parsing makes the case used in the data irrelevant. The lambda
            // takes unsigned char because toupper is undefined for negative char values.
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char c) { return char(std::toupper(c)); });
            // The animator has to exist before LoadMesh runs, since LoadMesh attaches it to the
            // new mesh.
            m_animator = CAnimator::Parse(text);
            if (!m_animator)
                ReportError("Animation loading failure");
            else
                m_animator->SetAnim(0);
        }
    }
    // GetTypeId is virtual, so a derived class can choose another mesh here.
    LoadMesh(GetTypeId());
    if (m_parent && m_parent->m_mesh && m_mesh) {
        // A child hangs under its parent's mesh and is placed relative to it.
        if (CEntity* old = m_mesh->GetParent()) old->Detach(m_mesh.get());
        m_parent->m_mesh->AddChild(m_mesh.get());
    }
    if (m_mesh) {
        // The up axis as the mesh frame holds it, a child's relative to its parent's mesh.
        QUVector facing{}, up{};
        if (m_parent && m_parent->m_mesh)
            m_mesh->GetOrientationRelative(m_parent->m_mesh.get(), &facing, &up);
        else
            m_mesh->GetOrientation(&facing, &up);
        const CVector u(up.x, up.y, up.z);
        // LoadMesh sets position and forward but not up, hence this step. A zero axis from the
        // frame is ignored and (0, 1, 0) stays.
        if (u.IsNonZero()) m_up = u.Normalised();
    }
    m_collisionDelay = 0;
    m_scripts = ScriptHost().CreateEventController();
    if (m_scripts) m_scripts->Attach(*this);
    m_recorder = std::make_unique<CCollisionRecorder>();
    m_recorder->Reset();
    if (m_world) {
        CBoundingVolumeDesc descs[5];
        const int n = m_world->Services().GetBoundingVolumes(m_assetId, descs);
        // The second test keeps the index inside the five descriptors whatever count comes back. A
        // descriptor of another kind, or one whose Build fails, adds no volume.
        for (int i = 0; i < n && i < 5; ++i) {
            std::unique_ptr<CBoundingVolume> v;
            if (descs[i].kind == CBoundingVolumeDesc::kSphere) v = std::make_unique<CBoundingSphere>();
            if (descs[i].kind == CBoundingVolumeDesc::kBox) v = std::make_unique<CBoundingBox>();
            if (v && v->Build(descs[i])) {
                // Each volume is placed by hand: SetPosition and SetOrientation return early on an
                // unchanged pose, so they would not correct it until the object moved.
                v->SetPosition(m_position);
                v->SetOrientation(m_forward, m_up);
                m_volumes.push_back(std::move(v));
            }
        }
    }
    // Overwrites the kind set by Release. A derived class that reports another kind has to set it
    // after this Create has run.
    m_collisionKind = kCollisionWall;
    if (m_mesh && m_world) m_world->Services().LightMesh(*m_mesh);
}

// Swaps the mesh and everything bound to it: shadow, sprites and the children's meshes come off
// the old one first and are set up again on the new one. The result is true even when no mesh
// could be had.
bool CWorldObject::LoadMesh(int meshAssetId) {
    if (m_hasShadow)
        if (CShadowMan* shadows = GetGlobalShadowMan()) shadows->RemoveShadow(this);
    m_hasShadow = false;
    m_sprites.reset();
    // The children's meshes hang under this one: they move to the new mesh.
    for (auto& c : m_children)
        if (m_mesh && c->m_mesh) m_mesh->Detach(c->m_mesh.get());
    m_mesh.reset();
    // A fresh mesh shows its own textures, so the next SetTextureSet has to start from the list of
    // set -1.
    m_textureSet = -1;
    // Without a world the object is left with no mesh at all, not even an empty one.
    if (!m_world) return true;
    if (meshAssetId >= 1) m_mesh.reset(m_world->Services().CreateMeshInstance(meshAssetId));
    if (!m_mesh) {
        // No mesh asset (or none to be had): an empty mesh keeps the object's frame.
        m_mesh = std::make_unique<CZankMesh>();
    } else {
        CWorldServices& s = m_world->Services();
        float v[3];
        if (s.GetDataVector(m_assetId, kMeshOffsetData, v) && (v[0] != 0 || v[1] != 0 || v[2] != 0))
            CMeshCache::TranslateMesh(m_mesh.get(), v[0], v[1], v[2]);
        if (s.GetDataVector(m_assetId, kMeshAnglesData, v) && (v[0] != 0 || v[1] != 0 || v[2] != 0))
            CMeshCache::RotateMesh(m_mesh.get(), v[0], v[1], v[2]);
        // Only the first value counts, as one scale for the whole mesh. A 1 would change nothing
        // and a 0 would flatten the mesh, so both are skipped, as are infinities and NaN.
        if (s.GetDataVector(m_assetId, kMeshScaleData, v) && v[0] != 0 && v[0] != 1 && std::isfinite(v[0]))
            CMeshCache::ScaleMesh(m_mesh.get(), v[0]);
    }
    // The object stands where its mesh's own frame puts it, facing where that frame faces.
    QUVector at{}, facing{};
    m_mesh->GetPosition(&at);
    m_mesh->GetDirection(&facing);
    m_position.Set(at.x, at.y, at.z);
    m_forward.Set(facing.x, facing.y, facing.z);
    const std::string name = m_world->Services().GetDataString(m_assetId, kFrameNameData);
    if (!name.empty()) m_mesh->SetName(name.c_str());
    if (CEntity* frame = m_world->GetWorldFrame()) frame->AddChild(m_mesh.get());
    // The children's meshes detached above come back under the new mesh; the child objects owned
    // them throughout.
    for (auto& c : m_children)
        if (c->m_mesh) m_mesh->AddChild(c->m_mesh.get());
    if (m_animator) m_animator->AttachToMesh(m_mesh.get());
    if (auto* zank = dynamic_cast<CZankMesh*>(m_mesh.get())) m_sprites = CSpriteSet::Create(m_assetId, zank);
    int32_t shadow = -1;
    // A missing value and a stored -1 both mean no shadow. The flag keeps AddShadow's answer, so a
    // refused shadow is not taken out later.
    if (m_world->Services().GetDataInt(m_assetId, kShadowData, shadow) && shadow != -1)
        if (CShadowMan* shadows = GetGlobalShadowMan()) m_hasShadow = shadows->AddShadow(this);
    return true;
}

void CWorldObject::RemoveOwnShadow() {
    if (CShadowMan* shadows = GetGlobalShadowMan()) shadows->RemoveShadow(this);
    m_hasShadow = false;
}

// The early return keeps the object from being registered twice; after a refusal the flag stays
// false, so a later call tries again.
void CWorldObject::AddOwnShadow() {
    if (m_hasShadow) return;
    if (CShadowMan* shadows = GetGlobalShadowMan()) m_hasShadow = shadows->AddShadow(this);
}

void CWorldObject::GetWorldMatrix(QUMatrix* out) const {
    if (m_mesh) {
        m_mesh->GetWorldMatrix(out);
        return;
    }
    CEffectOwner::GetWorldMatrix(out);
}

void CWorldObject::SetOrientation(const CVector& forward, const CVector& up) {
    if (forward == m_forward && up == m_up) return;
    CVector u = up;
    const float d = u.Dot(forward);
    // Looking straight up with up along the same line leaves no sideways part to keep, so z
    // becomes the up axis.
    if ((d == 1.0f || d == -1.0f) && forward == CVector(0.0f, 1.0f, 0.0f)) {
        u.Set(0.0f, 0.0f, 1.0f);
    } else if (d != 0.0f) {
        // The double cross product keeps only the part of up at right angles to forward: forward
        // (0, 0, 1) with up (0, 1, 1) gives (0, 1, 0).
        u = forward.CrossProduct(u.CrossProduct(forward));
        if (u.IsZero() && forward.IsNonZero()) {
            // Up along the forward axis leaves no up at all: take the axis least along it.
            const CVector axis =
                std::fabs(forward.z) < std::fabs(forward.x) ? CVector(0, 0, 1) : CVector(1, 0, 0);
            // Looking straight down shows the case: forward (0, -1, 0) with up (0, 1, 0) has zero
            // x and z alike, so the x axis is taken and up becomes (1, 0, 0).
            u = forward.CrossProduct(axis.CrossProduct(forward));
        }
    }
    m_forward = forward;
    m_up = u;
    // A zero axis describes no orientation, so the mesh keeps its last one, though the stored axes
    // and the volumes still take the new values.
    if (m_mesh && !u.IsZero() && !forward.IsZero())
        m_mesh->SetOrientation(QUVector{forward.x, forward.y, forward.z}, QUVector{u.x, u.y, u.z});
    if (m_sprites) m_sprites->UpdatePositions();
    for (auto& v : m_volumes) v->SetOrientation(forward, u);
}

void CWorldObject::SetPosition(const CVector& position) {
    if (position == m_position) return;
    m_position = position;
    if (m_mesh) m_mesh->SetPositionXYZ(position.x, position.y, position.z);
    for (auto& v : m_volumes) v->SetPosition(position);
    // The sprites were created on the mesh, so they are refreshed after it has moved.
    if (m_sprites) m_sprites->UpdatePositions();
}

void CWorldObject::Rotate(const CVector& axis, float angle) {
    CVector f, u;
    RotateAroundAxis(m_forward, f, axis, angle);
    RotateAroundAxis(m_up, u, axis, angle);
    // Both axes make the same turn, and SetOrientation squares up against forward again if
    // rounding has tilted it.
    SetOrientation(f, u);
}

void CWorldObject::PlaceVolumes(const CVector& position, const CVector& forward, const CVector& up) {
    for (auto& v : m_volumes) {
        v->SetPosition(position);
        v->SetOrientation(forward, up);
    }
}

bool CWorldObject::Overlaps(CWorldObject& a, CWorldObject& b) {
    if (a.m_collisionDelay != 0 || b.m_collisionDelay != 0 || a.m_volumes.empty() || b.m_volumes.empty())
        return false;
    // The first touching pair settles it; with up to five volumes each, that is at most 25 tests.
    for (auto& vb : b.m_volumes)
        for (auto& va : a.m_volumes)
            if (BoundingVolumesIntersect(*va, *vb)) return true;
    return false;
}

// Unlike Overlaps, this ignores the collision delay. An object without volumes overlaps nothing.
bool CWorldObject::OverlapsVolume(CBoundingVolume& volume) {
    for (auto& v : m_volumes)
        if (BoundingVolumesIntersect(*v, volume)) return true;
    return false;
}

void CWorldObject::Update(uint32_t dtMs) {
    UpdateHighlight(dtMs);
    if (m_lifetime > 0) {
        m_elapsed += dtMs;
        // The limit has to be passed, not just reached: with a lifetime of 1000 and steps of 500
        // the flag rises on the third update. The rest of that update still runs.
        if (m_elapsed > uint32_t(m_lifetime)) m_destroyed = true;
    }
    if (m_animator && m_animating && m_mesh) m_mesh->UpdateKeyframes(m_animator->Update(), true);
    if (m_scripts) m_scripts->Update(dtMs);
    if (m_collisionDelay != 0 && m_collisionDelay != UINT32_MAX) {
        // UINT32_MAX marks a delay that has run out but still waits for free space. A delay of 100
        // with steps of 40 goes to 60, then 20, then the mark; comparing first keeps the unsigned
        // subtraction from wrapping.
        m_collisionDelay = dtMs >= m_collisionDelay ? UINT32_MAX : m_collisionDelay - dtMs;
    }
    if (m_collisionDelay == UINT32_MAX) {
        // Left out until it no longer overlaps anything that moves.
        m_collisionDelay = 0;
        if (m_world && m_world->OverlapsActiveObject(*this)) m_collisionDelay = UINT32_MAX;
    }
    UpdateChildren(dtMs);
}

// The size is read again each round, so a child added during the pass gets its first update in the
// same pass.
void CWorldObject::UpdateChildren(uint32_t dtMs) {
    // By index: a child's update may add a child to this object.
    for (std::size_t i = 0; i < m_children.size(); ++i) m_children[i]->Update(dtMs);
}

void CWorldObject::OnCollision(const CVector& impulse, int32_t kind, CWorldObject* other) {
    if (impulse.IsZero()) {
        // A zero impulse has no direction to normalise, so up with magnitude 0 is recorded
        // instead. The qualified call goes straight to this class's version, past any override.
        CWorldObject::RecordCollision(CVector(0.0f, 1.0f, 0.0f), 0.0f, kind, other);
    } else {
        CWorldObject::RecordCollision(impulse.Normalised(), impulse.Length(), kind, other);
    }
}

void CWorldObject::RecordCollision(const CVector& direction, float magnitude, int32_t kind,
                                   CWorldObject* other) {
    // Before Create and after Release there is no recorder, and the collision is dropped.
    if (m_recorder) m_recorder->AddCollision(direction, magnitude, kind, other);
}

// Animation ---------------------------------------------------------------------------------

void CWorldObject::PlayAnimation(int track) {
    if (!m_animator) return;
    m_animating = false;
    m_animator->SetAnim(track);
    m_animator->Resume();
    // Playing a track turns animation on even after EnableAnimation(false).
    m_animating = true;
}

int CWorldObject::GetCurrentAnimId() const { return m_animator ? m_animator->GetCurrentAnimId() : -1; }

float CWorldObject::GetAnimFrame() const { return m_animator ? m_animator->GetCurrentFrame() : -1.0f; }

// Children ----------------------------------------------------------------------------------

bool CWorldObject::AddChild(int assetId, int32_t key) {
    // Keys are unique within one parent: a second child under the same key is refused before
    // anything is made.
    if (FindChild(key)) return false;
    auto child = std::make_unique<CWorldObject>(assetId, -1, this, key);
    // Create hangs the child's mesh under this object's mesh, so the parent should have its own by
    // now; otherwise the child's stays under the world's frame.
    child->Create();
    m_children.push_back(std::move(child));
    return true;
}

CWorldObject* CWorldObject::FindChild(int32_t key) const {
    for (const auto& c : m_children)
        if (c->m_childKey == key) return c.get();
    return nullptr;
}

// Textures ----------------------------------------------------------------------------------

bool CWorldObject::ReplaceTexture(int oldTextureId, int newTextureId) {
    auto* mesh = dynamic_cast<CZankMesh*>(m_mesh.get());
    if (!mesh) return false;
    CTexture* from = ObjectData().GetEngineTexture(oldTextureId);
    CTexture* to = ObjectData().GetEngineTexture(newTextureId);
    // Both textures have to be found before the mesh is touched.
    if (!from || !to) return false;
    return mesh->ReplaceTexture(from, to);
}

std::vector<int> CWorldObject::ReadTextureSet(int assetId, int set) const {
    std::vector<int> ids;
    if (!m_world || set < -1) return ids;
    // Only the values the file holds: past them the data file answers the declared default.
    const int count = m_world->Services().GetDataCount(assetId, kTextureSetData + 1 + set);
    // A negative count gives no usable length, so up to 256 entries are tried until a read fails.
    // A count of 3 reads 3, a count of 1000 stops at 256.
    const int limit = count < 0 ? kMaxTextureSetEntries : std::min(count, kMaxTextureSetEntries);
    for (int i = 0; i < limit; ++i) {
        int32_t id = 0;
        if (!m_world->Services().GetDataInt(assetId, kTextureSetData + 1 + set, id, i)) break;
        ids.push_back(id);
    }
    return ids;
}

bool CWorldObject::SetTextureSet(int set, int assetId) {
    const std::vector<int> next = ReadTextureSet(assetId, set);
    // Textures are swapped by what the mesh shows now, so the list of the current set is needed
    // too. With current 10, 11, 12 and next 20, 21, the first two are replaced and 12 stays.
    const std::vector<int> current = ReadTextureSet(assetId, m_textureSet);
    bool ok = true;
    // Lists of unequal length: only the common pairs.
    for (std::size_t i = 0; i < next.size() && i < current.size(); ++i)
        if (!ReplaceTexture(current[i], next[i])) ok = false;
    // The new set is recorded even when a swap failed and the result is false, so the next change
    // starts from this list.
    m_textureSet = set;
    return ok;
}

// Highlight ---------------------------------------------------------------------------------

CVector CWorldObject::TintColour(int which) const {
    return m_world ? m_world->Services().GetTintColour(which) : CVector(1, 1, 1);
}

void CWorldObject::SetFlatColour(bool flat, const CVector& c) {
    if (auto* mesh = dynamic_cast<CZankMesh*>(m_mesh.get())) mesh->SetFlatColour(flat, c.x, c.y, c.z);
}

void CWorldObject::SetHighlight(int mode) {
    // Asking again for the running mode must not restart its pulse.
    if (mode == m_highlightMode) return;
    m_highlightMode = mode;
    switch (mode) {
    case kHighlightSteady:
        SetFlatColour(true, TintColour(CWorldServices::kTintC));
        m_highlightTimer = -1;
        m_highlightPulse = false;
        break;
    case kHighlightPulseB:
        SetFlatColour(false, CVector());
        SetFlatColour(true, TintColour(CWorldServices::kTintB));
        // The timer counts down from 2000, so a pulse starts at full brightness.
        m_highlightTimer = kHighlightPeriodMs;
        m_highlightPulse = true;
        break;
    case kHighlightPulseA:
        SetFlatColour(true, TintColour(CWorldServices::kTintA));
        m_highlightTimer = kHighlightPeriodMs;
        m_highlightPulse = true;
        break;
    default:
        SetFlatColour(false, CVector());
        m_highlightTimer = -1;
        m_highlightPulse = false;
        break;
    }
}

void CWorldObject::UpdateHighlight(uint32_t dtMs) {
    if (m_highlightMode != kHighlightPulseA && m_highlightMode != kHighlightPulseB) return;
    // Capping the step at one period keeps the cast to a signed value in range after a very long
    // update.
    m_highlightTimer -= int32_t(std::min<uint32_t>(dtMs, kHighlightPeriodMs));
    // The overshoot is dropped, not carried over: 10 ms left and a step of 16 gives -6, which
    // becomes 2000.
    if (m_highlightTimer < 0) m_highlightTimer = kHighlightPeriodMs;
    if (!m_highlightPulse) {
        SetFlatColour(false, CVector());
        return;
    }
    // Full brightness at 0 and 2000 ms, half at 1000.
    const float f =
        m_highlightTimer > 1000 ? (m_highlightTimer - 1000) / 1000.0f : (1000 - m_highlightTimer) / 1000.0f;
    const CVector tint =
        TintColour(m_highlightMode == kHighlightPulseA ? CWorldServices::kTintA : CWorldServices::kTintB);
    // The brightness falls and rises in a straight line: at 1500 and at 500 ms f is 0.5, so the
    // tint is scaled by 0.75.
    SetFlatColour(true, tint * (0.5f + 0.5f * f));
}
