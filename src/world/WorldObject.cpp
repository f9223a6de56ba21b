#include "world/WorldObject.h"

#include <cmath>

#include "render/BoundingVolume.h"

#include "world/WorldContent.h"
#include "world/WorldServices.h"

CWorldObject::CWorldObject(int assetId, int32_t lifetimeMs, CWorldObject* parent, int32_t childKey)
    : m_assetId(RemapLegacyAssetId(assetId)), m_parent(parent), m_childKey(childKey), m_lifetime(lifetimeMs) {
}

CWorldObject::~CWorldObject() {
    CWorldObject::Release();
    m_mesh.reset();
}

int CWorldObject::GetTypeId() const {
    int32_t mesh = -1;
    if (m_world && m_world->Services().GetDataInt(m_assetId, 50, mesh)) return mesh;
    return -1;
}

bool CWorldObject::LoadMesh(int meshAssetId) {
    m_mesh.reset();
    if (!m_world || meshAssetId < 1) return true;
    m_mesh.reset(m_world->Services().CreateMeshInstance(meshAssetId));
    if (!m_mesh) return true;
    if (CEntity* frame = m_world->GetWorldFrame()) frame->AddChild(m_mesh.get());
    m_mesh->SetPositionXYZ(m_position.x, m_position.y, m_position.z);
    m_mesh->SetOrientation(QUVector{m_forward.x, m_forward.y, m_forward.z}, QUVector{m_up.x, m_up.y, m_up.z});
    m_world->Services().LightMesh(*m_mesh);
    return true;
}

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

void CWorldObject::Release() {
    m_volumes.clear();
    m_recorder.reset();
    m_collisionKind = -1;
}

void CWorldObject::Create() {
    CWorldObject::Release();
    m_position.Set(-1000.0f, -1000.0f, -1000.0f);
    m_forward.Set(0.0f, 0.0f, 1.0f);
    m_up.Set(0.0f, 1.0f, 0.0f);
    m_collisionDelay = 0;
    m_recorder = std::make_unique<CCollisionRecorder>();
    m_recorder->Reset();
    LoadMesh(GetTypeId());
    if (m_world) {
        CBoundingVolumeDesc descs[5];
        const int n = m_world->Services().GetBoundingVolumes(m_assetId, descs);
        for (int i = 0; i < n && i < 5; ++i) {
            std::unique_ptr<CBoundingVolume> v;
            if (descs[i].kind == 0) v = std::make_unique<CBoundingSphere>();
            if (descs[i].kind == 1) v = std::make_unique<CBoundingBox>();
            if (v && v->Build(descs[i])) {
                v->SetPosition(m_position);
                v->SetOrientation(m_forward, m_up);
                m_volumes.push_back(std::move(v));
            }
        }
    }
    m_collisionKind = 1;
}

void CWorldObject::SetOrientation(const CVector& forward, const CVector& up) {
    if (forward == m_forward && up == m_up) return;
    CVector u = up;
    const float d = u.Dot(forward);
    if ((d == 1.0f || d == -1.0f) && forward == CVector(0.0f, 1.0f, 0.0f)) {
        u.Set(0.0f, 0.0f, 1.0f);
    } else if (d != 0.0f) {
        u = forward.CrossProduct(u.CrossProduct(forward));
        if (u.IsZero() && forward.IsNonZero()) {
            // Up along the forward axis leaves no up at all: take the axis least along it.
            const CVector axis =
                std::fabs(forward.z) < std::fabs(forward.x) ? CVector(0, 0, 1) : CVector(1, 0, 0);
            u = forward.CrossProduct(axis.CrossProduct(forward));
        }
    }
    m_forward = forward;
    m_up = u;
    for (auto& v : m_volumes) v->SetOrientation(forward, u);
    if (m_mesh && !u.IsZero() && !forward.IsZero())
        m_mesh->SetOrientation(QUVector{forward.x, forward.y, forward.z}, QUVector{u.x, u.y, u.z});
}

void CWorldObject::SetPosition(const CVector& position) {
    if (position == m_position) return;
    m_position = position;
    if (m_mesh) m_mesh->SetPositionXYZ(position.x, position.y, position.z);
    for (auto& v : m_volumes) v->SetPosition(position);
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
    for (auto& vb : b.m_volumes)
        for (auto& va : a.m_volumes)
            if (BoundingVolumesIntersect(*va, *vb)) return true;
    return false;
}

bool CWorldObject::OverlapsVolume(CBoundingVolume& volume) {
    for (auto& v : m_volumes)
        if (BoundingVolumesIntersect(*v, volume)) return true;
    return false;
}

void CWorldObject::Update(uint32_t dtMs) {
    if (m_lifetime > 0) {
        m_elapsed += dtMs;
        if (m_elapsed > uint32_t(m_lifetime)) m_destroyed = true;
    }
    if (m_collisionDelay != 0 && m_collisionDelay != UINT32_MAX) {
        m_collisionDelay = dtMs >= m_collisionDelay ? UINT32_MAX : m_collisionDelay - dtMs;
    }
    if (m_collisionDelay == UINT32_MAX) {
        // Left out until it no longer overlaps anything that moves.
        m_collisionDelay = 0;
        if (m_world && m_world->OverlapsActiveObject(*this)) m_collisionDelay = UINT32_MAX;
    }
}

void CWorldObject::OnCollision(const CVector& impulse, int32_t kind, CWorldObject* other) {
    if (impulse.IsZero()) {
        CWorldObject::RecordCollision(CVector(0.0f, 1.0f, 0.0f), 0.0f, kind, other);
    } else {
        CWorldObject::RecordCollision(impulse.Normalised(), impulse.Length(), kind, other);
    }
}

void CWorldObject::RecordCollision(const CVector& direction, float magnitude, int32_t kind,
                                   CWorldObject* other) {
    if (m_recorder) m_recorder->AddCollision(direction, magnitude, kind, other);
}
