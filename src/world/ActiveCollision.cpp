// The second half of an active object's frame: the sweep of its horizontal move against the
// terrain, and the answers to walls, track pieces and other objects.
#include <algorithm>
#include <cmath>

#include "render/MathHelpers.h"
#include "world/ActiveWorldObject.h"
#include "world/CollisionRecorder.h"
#include "world/Terrain.h"
#include "world/TrackObject.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"

namespace {

CVector Horizontal(const CVector& v) { return CVector(v.x, 0.0f, v.z); }

CVector UnitOrZero(CVector v) {
    v.NormaliseIfNonZero();
    return v;
}

// A horizontal direction: y dropped, tiny components snapped, unit length unless zero.
CVector FlatDirection(const CVector& v) {
    CVector d = Horizontal(v);
    d.SnapToZero();
    d.NormaliseIfNonZero();
    return d;
}

// How far above the step height a moving object may still climb: faster objects take a little
// more in their stride.
float SweepMargin(float speed) {
    if (speed > 0.375f) return 0.465f;
    if (speed > 0.35f) return 0.395f;
    if (speed > 0.325f) return 0.385f;
    if (speed > 0.2f) return 0.3f;
    return 0.0f;
}

}  // namespace

void CActiveWorldObject::Integrate(uint32_t dtMs) {
    for (auto& p : m_points) p->ClearFrameForce();
    CVector n;
    if (!MoveAndCollide(dtMs, n)) {
        m_colliding = false;
        return;
    }
    CWorldObject* piece = nullptr;
    if (CWorldContent* world = GetWorld(); world && world->GetWorldGrid()) {
        const CVector at = GetPosition();
        piece =
            world->GetWorldGrid()->GetPiece(CWorldGrid::WorldToCellX(at.x), CWorldGrid::WorldToCellZ(at.z));
    }
    if (piece) piece->OnCollision(n * -1.0f, kCollisionActive, this);
    if (!m_colliding) {
        OnCollision(n, kCollisionWall, piece);
        m_colliding = true;
    } else {
        HandleCollision(n, kCollisionWall, piece);
    }
    PlaceVolumes(m_savedPosition, m_savedForward, m_savedUp);
}

bool CActiveWorldObject::MoveAndCollide(uint32_t dtMs, CVector& normal) {
    CVector sweepNormal;
    const bool sweepHit = SweepMove(dtMs, sweepNormal);
    bool netHit = false;
    CVector netNormal;
    if (m_net) {
        CVector at = GetPosition();
        if (!sweepHit) {
            float top = -1.0e30f;
            for (const auto& p : m_points) top = std::max(top, p->GetPosition().y);
            at.y = (m_points.empty() ? at.y : top) + 0.85f;
            m_net->SetPosition(at);
            m_net->SetOrientation(GetForward(), GetUp());
        } else {
            at.y = m_savedPosition.y;
            m_net->SetPosition(at);
            m_net->SetOrientation(m_savedForward, m_savedUp);
        }
        netHit = m_net->GetEdgeNormal(netNormal, 1.0f);
        if (sweepHit && !netHit) netHit = m_net->GetEdgeNormal(netNormal, 3.0f);
        netNormal.SnapToZero();
    }
    if (!sweepHit && !netHit) {
        normal.Clear();
        return false;
    }
    if (!netHit || netNormal.IsZero())
        normal = sweepHit ? sweepNormal : CVector();
    else
        normal = (!sweepHit || m_savedUp.y >= 1.0f) ? netNormal : sweepNormal;
    if (normal.IsZero()) normal = Horizontal(m_savedPosition - GetPosition());
    normal = FlatDirection(normal);
    return true;
}

CVector CActiveWorldObject::PositionFromPoints(const CVector* points, const CVector& base) const {
    return MeanOfCentrePoints(points) - base;
}

bool CActiveWorldObject::SweepMove(uint32_t dtMs, CVector& normal) {
    const float h = float(dtMs) * GetPhysicsTimeScale();
    normal.Clear();
    if (!(h > 0.0f) || m_points.empty()) return false;
    const CVector base = TurnOffset(m_centreOffset, m_savedForward, m_savedUp);
    const std::size_t count = m_points.size();
    CVector from[kMaxContacts], step[kMaxContacts];
    for (std::size_t i = 0; i < count; ++i) {
        from[i] = m_points[i]->GetFrameStartPosition();
        step[i] = Horizontal((m_stepped[i] - from[i]) / h);
    }
    const auto n = int(std::ceil(h));
    for (int j = 0; j < n; ++j) {
        const float fraction = j == n - 1 ? h - float(n - 1) : 1.0f;
        for (std::size_t i = 0; i < count; ++i) from[i] += step[i] * fraction;
        if (TestSweepStep(from, PositionFromPoints(from, base), normal)) return true;
    }
    return false;
}

bool CActiveWorldObject::TestSweepStep(CVector* points, const CVector& position, CVector& normal) {
    const float limit = position.y + m_stepHeight + SweepMargin(GetVelocity().Length());
    bool blocked[kMaxContacts] = {};
    bool any = false;
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const float g = m_points[i]->GetGroundHeight(points[i].x, points[i].z);
        if (g > points[i].y && g > limit) {
            blocked[i] = true;
            any = true;
        } else if (g > points[i].y) {
            points[i].y = g;  // the swept point climbs the step
        }
    }
    if (any) normal = WallNormal(blocked, points);
    return any;
}

CVector CActiveWorldObject::WallNormal(const bool* blocked, const CVector* /*points*/) const {
    const std::size_t n = m_points.size();
    if (n != 3 && n != 5) {
        CVector d = GetFrameDisplacement() * -1.0f;
        return d.IsZero() ? GetForward() * -1.0f : d;
    }
    float rise[kMaxContacts] = {};
    float most = -1.0e30f;
    for (std::size_t i = 1; i < n; ++i) {
        if (!blocked[i]) continue;
        const CVector d = m_points[i]->GetPosition() - m_points[i]->GetFrameStartPosition();
        const float run = Horizontal(d).Length();
        rise[i] = run == 0.0f ? 1000000.0f : d.y / run;
        most = std::max(most, rise[i]);
    }
    CVector sum;
    for (std::size_t i = 1; i < n; ++i)
        if (blocked[i] && rise[i] > 0.0f && rise[i] > 0.6f * most)
            sum += TurnOffset(m_points[i]->GetLocalOffset(), m_savedForward, m_savedUp);
    return UnitOrZero(sum * -1.0f);
}

// ---- responses ----

void CActiveWorldObject::OnCollision(const CVector& impulse, int32_t kind, CWorldObject* other) {
    StoreContactVelocities();
    float value = 0.0f;
    if (kind == kCollisionQuiet) {
        value = 0.0f;
    } else if (kind == kCollisionActive) {
        value = RespondToObjectHit(impulse, kind, other);
    } else {
        m_physicsEnabled = false;
        value = ReflectFromSurface(impulse, kind, other);
    }
    if (impulse.IsNonZero()) RecordCollision(impulse.Normalised(), value, kind, other);
}

void CActiveWorldObject::HandleCollision(const CVector& impulse, int32_t kind, CWorldObject* other) {
    float value = 0.0f;
    if (kind == kCollisionWall) {
        m_physicsEnabled = false;
        value = RespondToWallHit(impulse, kind, other);
    }
    if (CCollisionRecorder* r = GetCollisionRecorder(); r && impulse.IsNonZero())
        r->AddCollision(impulse.Normalised(), value, kind, other);
}

float CActiveWorldObject::ReflectFromSurface(const CVector& impulse, int32_t /*kind*/,
                                             CWorldObject* /*other*/) {
    const CVector n = UnitOrZero(Horizontal(impulse));
    if (n.IsZero()) return 0.0f;
    const CVector d = FlatDirection(GetVelocity());
    CVector r = d;
    if (d.IsNonZero()) {
        r = BounceVelocity(d, n, 1.0f);
        r.SnapToZero();
        r.NormaliseIfNonZero();
    }
    r = UnitOrZero(r + impulse * 0.25f);
    ApplyDeflection(r);
    return (1.0f - d.Dot(r)) * 0.5f;
}

float CActiveWorldObject::RespondToWallHit(const CVector& impulse, int32_t kind, CWorldObject* other) {
    CVector n;
    uint32_t p = 0;
    SCollisionEntry wall;
    CCollisionRecorder* rec = GetCollisionRecorder();
    if (rec && rec->FindPreviousByKind(kCollisionWall, wall, p))
        n = UnitOrZero(wall.direction);
    else
        n = UnitOrZero(Horizontal(impulse)), p = 0;
    // Four or five frames against the wall stop the object dead. From the sixth on it is left to
    // its own reaction (OnHit), which neither plain objects nor the car have: it keeps the
    // velocity its forces give it while its move is undone each frame, and the lift at the end of
    // the frame (CheckCollisionLog) takes it up the wall until the ninth.
    if (p >= 6) {
        OnHit(impulse, kind, other);
        return 0.0f;
    }
    if (p >= 4) {
        SetVelocity(CVector());
        return 0.0f;
    }
    // Slide along the wall and a little away from it.
    const CVector d = FlatDirection(GetVelocity());
    CVector r = d;
    if (d.IsNonZero()) r = BounceVelocity(d, n, 0.0f);
    r.SnapToZero();
    r = UnitOrZero(r + n * 0.5f);
    const float value = (1.0f - d.Dot(r)) * 0.5f;
    ApplyDeflection(r);
    return value;
}

void CActiveWorldObject::ApplyDeflection(const CVector& r) {
    if (CCollisionRecorder* rec = GetCollisionRecorder()) rec->SetPushOut(r);
    const bool airborne = CountPreviousGroundContacts() == 0;
    const CVector unit = UnitOrZero(r);
    for (auto& p : m_points) {
        const float s = Horizontal(p->GetVelocity()).Length();
        if (s == 0.0f) {
            p->SetVelocity(CVector());
            continue;
        }
        // A quarter of the speed goes in each reference update of the hit, so that a car sliding
        // along a wall for a while keeps as much of it at any frame time.
        const float length = airborne ? 0.3f : std::max(s * PerReferenceUpdateFactor(0.75f, m_stepMs), 0.3f);
        p->SetVelocity(unit * length);
    }
}

float CActiveWorldObject::RespondToObjectHit(const CVector& impulse, int32_t /*kind*/, CWorldObject* other) {
    CVector n = UnitOrZero(Horizontal(impulse));
    if (n.IsZero()) return 0.0f;
    const CVector m = GetPreviousVelocity();
    const CVector mh = Horizontal(m);
    auto* active = dynamic_cast<CActiveWorldObject*>(other);
    const CVector otherAt =
        active ? active->GetSavedPosition() : (other ? other->GetPosition() : GetPosition());
    const CVector c = UnitOrZero(Horizontal(GetPosition() - otherAt));
    const float mn = mh.Dot(n), mc = mh.Dot(c);
    // Moving against the hit normal but away from the other's centre: the centres decide.
    if (c.IsNonZero() && ((mn > 0.0f && mc < 0.0f) || (mn < 0.0f && mc > 0.0f))) n = c;
    // An object at rest has no heading: it takes the hit as a glancing one.
    const float a = UnitOrZero(mh).Dot(n);
    const int mode = a > 0.707f ? kHitPushed : (a > -0.707f ? kHitGlancing : kHitHeadOn);
    // Met head on or glancing, the object's move of this update is undone (FinishStep).
    if (mode != kHitPushed) m_physicsEnabled = false;
    m_hitPushed = true;
    CVector v = ObjectHitVelocity(mode, active, n);
    if (v.IsZero() || v.Length() < 0.25f)
        v = n * 0.25f;
    else if (const float cap = m_capDue ? 1.5f : std::max(1.5f, mh.Length()); v.Length() > cap)
        v.SetLength(cap);
    v.y = m.y;
    for (auto& p : m_points) p->SetPendingVelocity(v);
    return (1.0f - UnitOrZero(mh).Dot(UnitOrZero(v))) * 0.5f;
}

CVector CActiveWorldObject::ObjectHitVelocity(int mode, const CActiveWorldObject* other,
                                              const CVector& n) const {
    const CVector r = Horizontal(GetPreviousVelocity());
    const CVector u = UnitOrZero(r);
    const CVector o = other ? Horizontal(other->GetPreviousVelocity()) : CVector();
    // A hit takes (head on) or gives (pushed) speed by the share of a reference update its push
    // stands for (m_hitPushMs): the first of a contact a whole one, the later ones the time the
    // contact has lasted since, so that as much goes in the same time at any frame time, whether
    // short updates meet the other object in each of them or in every few.
    const float share = PerReferenceUpdate(m_hitPushMs);
    CVector v;
    switch (mode) {
    case kHitHeadOn: v = r - u * (0.8f * share); break;
    case kHitGlancing: {
        // The push away from the other goes by that share too: in full every update, 6 ms
        // frames gave two cars that brushed in a corner five such pushes in the time a 33 ms
        // update gives one, which flung them off their line into the next car.
        CVector w = r + n * r.Dot(n);
        const float e = std::max(w.Length(), 0.25f);
        w += n * e;
        v = share >= 1.0f ? w : r + (w - r) * share;
        break;
    }
    default: {  // kHitPushed
        v = r + u * (0.1f * share);
        // A heavier other adds its weight's part in each reference update of the push too.
        const float otherMass = other ? other->GetMass() : m_mass;
        const CVector q = u * ((otherMass - m_mass) * 0.5f);
        if (u.Dot(q) > 0.0f) v += q * share;
        const float pusher = o.Length();
        if (v.Length() < pusher) v = (v.IsNonZero() ? UnitOrZero(v) : UnitOrZero(o)) * (0.85f * pusher);
        break;
    }
    }
    return v;
}

void CActiveWorldObject::CheckCollisionLog() {
    CCollisionRecorder* r = GetCollisionRecorder();
    if (!r) return;
    SCollisionEntry e;
    uint32_t p = 0;
    if (r->FindPreviousByKind(kCollisionQuiet, e, p)) RespondToLoggedHit(e.direction);
    p = 0;
    if (!r->FindPreviousByKind(kCollisionWall, e, p)) p = 0;
    if (p > 3 && p < 10) {
        // Grinding on into a wall: lift the object over it bit by bit (by the reference update).
        CVector at = GetPosition();
        at.y += float(p - 3) * 0.75f * PerReferenceUpdate(m_stepMs);
        SetPosition(at);
    }
}

void CActiveWorldObject::RespondToLoggedHit(const CVector& push) {
    // One unit along the push a reference update.
    SetPosition(GetPosition() + push * (1.0f * PerReferenceUpdate(m_stepMs)));
}
