/*
 * Passes the horizontal push of nearby objects on to an owner that has run into them. Each Update
 * first empties the slots of objects out of range, then lists the active objects named by the
 * recorder's previous entries, and finally adds one combined force to the owner. The slots outlast
 * a collision, so an object goes on pushing until it leaves the range, is destroyed or is
 * forgotten. Start must set the owner first, as without one no object is in range.
 */
#include "world/Force.h"

#include "world/ActiveWorldObject.h"
#include "world/CollisionRecorder.h"

bool CForceTransferer::Start(CActiveWorldObject* owner, CCollisionRecorder* recorder, float distanceLimit) {
    Reset();
    m_owner = owner;
    m_recorder = recorder;
    m_distanceLimit = distanceLimit;
    m_started = true;
    return true;
}

void CForceTransferer::Reset() {
    m_started = false;
    m_owner = nullptr;
    m_recorder = nullptr;
    m_distanceLimit = 0.0f;
    for (auto& o : m_objects) o = nullptr;
}

// The limit is compared with the squared distance: a limit of 100 reaches just under 10 units.
bool CForceTransferer::IsInRange(const CActiveWorldObject* object) const {
    if (!object || !m_owner || object->IsDestroyed()) return false;
    const CVector d = object->GetPosition() - m_owner->GetPosition();
    return d.x * d.x + d.y * d.y + d.z * d.z < m_distanceLimit;
}

bool CForceTransferer::IsListed(const CWorldObject* object) const {
    for (const CActiveWorldObject* o : m_objects)
        if (o && o == object) return true;
    return false;
}

// An object hit at several points is listed once, so its force counts once. With all five slots
// taken, a further object is dropped silently.
void CForceTransferer::AddObject(CActiveWorldObject* object) {
    if (!object || object->IsDestroyed() || object == m_owner || IsListed(object)) return;
    for (auto& slot : m_objects) {
        if (!slot) {
            slot = object;
            return;
        }
    }
}

void CForceTransferer::PruneObjects() {
    for (auto& o : m_objects)
        if (o && !IsInRange(o)) o = nullptr;
}

void CForceTransferer::Forget(const CWorldObject* object) {
    for (auto& o : m_objects)
        if (o == object) o = nullptr;
}

void CForceTransferer::Update() {
    PruneObjects();
    if (m_recorder) {
        uint32_t indices[CCollisionLog::kEntries];
        uint32_t count = 0;
        m_recorder->GetPreviousIndicesOfKind(5, indices, count);
        for (uint32_t i = 0; i < count; ++i) {
            SCollisionEntry e;
            if (!m_recorder->GetPreviousEntry(indices[i], e)) continue;
            auto* other = dynamic_cast<CActiveWorldObject*>(e.other);
            if (other && IsInRange(other)) AddObject(other);
        }
    }
    for (const CActiveWorldObject* o : m_objects) {
        if (o) {
            // One call sums over all slots, so the loop stops at the first occupied one.
            TransferForces();
            break;
        }
    }
}

void CForceTransferer::TransferForces() {
    if (!m_owner) return;
    CVector sum;
    for (const CActiveWorldObject* o : m_objects) {
        if (!o) continue;
        CVector f = o->GetFrameForce();
        f.y = 0.0f;
        sum += f;
    }
    m_owner->ScaleForcesAndAdd(CForce(sum, CForce::kBody), 0.75f);
}
