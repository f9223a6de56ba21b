#include "world/ContactPoint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/MathHelpers.h"
#include "world/ActiveWorldObject.h"
#include "world/CollisionRecorder.h"
#include "world/RaceHost.h"

float GetPhysicsTimeScale() { return 0.04f; }

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

// The angle between two unit vectors; rounding past ±1 still gives an angle, never NaN.
float AngleBetween(const CVector& a, const CVector& b) {
    return std::acos(std::clamp(a.Dot(b), -1.0f, 1.0f));
}

// The race data is asked with whole coordinates; a point far out of the world still asks with
// a number an int holds.
int WholeCoordinate(float w) { return std::isfinite(w) ? int(std::clamp(w, -1.0e9f, 1.0e9f)) : 0; }

}  // namespace

void CContactPoint::Setup(const SContactPointDesc& d) {
    Reset();
    m_index = d.index;
    m_onGround = m_wasOnGround = d.onGround;
    m_offset = d.offset;
    m_gravity = d.gravity;
    m_spring = d.spring;
    m_position = d.ownerPosition + d.offset;
    m_velocity.Clear();
    m_previousVelocity.Clear();
    m_lastForceSum.Clear();
    m_frameForce.Clear();
    m_cachedGround = -1000000.0f;
    m_cachedGroundAt.Set(-1000000.0f, -1000000.0f, -1000000.0f);
    m_owner = d.owner;
    m_pendingVelocity.Clear();
    m_pending = false;
    m_setUp = 1;
}

void CContactPoint::Reset() {
    m_owner = nullptr;
    m_setUp = 0;
    m_index = -1;
}

void CContactPoint::BeginStep() {
    m_older = m_frameStart;
    m_frameStart = m_position;
}

void CContactPoint::RestoreStep() {
    if (m_onGround) m_velocity.y = m_previousVelocity.y;
    m_position = m_frameStart;
}

void CContactPoint::MoveTo(const CVector& position) {
    m_frameStart = m_position;
    m_position = position;
}

void CContactPoint::Settle(const CVector& position) {
    m_position = m_frameStart = m_older = position;
    m_velocity.Clear();
    m_previousVelocity.Clear();
    m_lastForceSum.Clear();
    m_forceSum.Clear();
    m_frameForce.Clear();
    m_pendingVelocity.Clear();
    m_pending = false;
    m_onGround = m_wasOnGround = true;
    m_groundNormal.Set(0.0f, 1.0f, 0.0f);
    m_cachedGround = -1000000.0f;
    m_cachedGroundAt.Set(-1000000.0f, -1000000.0f, -1000000.0f);
    m_step = 0.0f;
    m_stepMs = 0;
    m_frictionFreeMs = 0;
    ClearHint();
}

void CContactPoint::SetPendingVelocity(const CVector& v) {
    m_pendingVelocity = v;
    m_pending = true;
}

void CContactPoint::CommitVelocity() {
    if (!m_pending) return;
    m_velocity = m_pendingVelocity;
    m_pending = false;
}

void CContactPoint::AddForce(const CForce& force) {
    m_forceSum += force.GetVector();
    m_frameForce = m_forceSum;
}

void CContactPoint::Update(uint32_t dtMs) {
    if (m_onGround) {
        m_groundNormal = GetGroundNormal(m_position.x, m_position.z);
        if (m_groundNormal.y < 0.0f) m_groundNormal.y = 0.0f;
        ApplyGroundReaction(m_groundNormal);
    }
    const float h = float(dtMs) * GetPhysicsTimeScale();
    m_step = h;
    m_stepMs = dtMs;
    ApplyGroundFriction();
    AddForce(CForce(m_gravity, CForce::kBody));
    Integrate(h);
    UpdateGroundContact(h);
    m_forceSum.Clear();
}

void CContactPoint::Integrate(float h) {
    if (CCollisionRecorder* rec = m_owner ? m_owner->GetCollisionRecorder() : nullptr) {
        SCollisionEntry hit;
        uint32_t persistence = 0;
        if (rec->FindPreviousByKind(CWorldObject::kCollisionActive, hit, persistence)) {
            // A point does not push on into another object it has hit.
            const float d = m_forceSum.Dot(hit.direction);
            if (d < 0.0f) m_forceSum -= hit.direction * d;
            // Nor can it move an object pinned against a wall.
            SCollisionEntry wall;
            CCollisionRecorder* otherRec = hit.other ? hit.other->GetCollisionRecorder() : nullptr;
            if (otherRec && otherRec->FindPreviousByKind(CWorldObject::kCollisionWall, wall, persistence) &&
                wall.direction.Dot(hit.direction) >= 0.0f) {
                m_forceSum.Clear();
                m_velocity.Clear();
            }
        }
    }
    m_lastForceSum = m_forceSum;
    const CVector old = m_velocity;
    m_previousVelocity = old;
    m_velocity = old + m_forceSum * h;
    // A brake brings a point to a standstill, never through it. The brake near a standstill was
    // tuned at reference updates, where its step from below 0.6 ends within the stop speed; a
    // longer update's step carried a braking car through zero into reverse (in the mud pit at
    // 50 ms it never came to rest), a shorter one's could end just past it.
    if (m_brakingToRest && m_stepMs != kReferenceUpdateMs &&
        old.x * m_velocity.x + old.z * m_velocity.z < 0.0f) {
        m_velocity.x = 0.0f;
        m_velocity.z = 0.0f;
    }
    m_brakingToRest = false;
    m_position += (old + m_velocity) * (h * 0.5f);
}

void CContactPoint::UpdateGroundContact(float h) {
    m_wasOnGround = m_onGround;
    float g;
    if (m_position.x == m_cachedGroundAt.x && m_position.z == m_cachedGroundAt.z) {
        g = m_cachedGround;
    } else {
        g = GetGroundHeight(m_position.x, m_position.z);
        m_cachedGround = g;
        m_cachedGroundAt = m_position;
    }
    m_onGround = m_position.y < g;
    if (!m_onGround && m_forceSum.y <= 0.0f && WouldLand(g, h)) m_onGround = true;
    if (m_onGround) {
        m_position.y = g;
        m_velocity.y = 0.0f;
    } else {
        LiftOffGround(g);
    }
}

bool CContactPoint::WouldLand(float ground, float h) const {
    // A point that would land within one physics unit is taken as landed: one that ends the
    // update less than 1.0 x h above the ground. Tuned at reference updates, the rule looks at the
    // point after a whole reference update of its move: the step down off a road's edge onto the
    // ground beside it (a quarter of a unit) is bridged, a wheel that rises or runs down a slope
    // at more than a unit a unit leaves the ground. A shorter update looks at the point where it
    // would be after a reference update, carried on at its velocity, over the ground there:
    // looked at where it is, a 6 ms update took a wheel over the road's edge for airborne, and a
    // car with a wheel on a kerb and two off the road was fitted to a pose under the ground.
    const float reference = float(kReferenceUpdateMs) * GetPhysicsTimeScale();
    if (!(h < reference)) return m_position.y < ground + 1.0f * h;
    const CVector at = m_position + m_velocity * (reference - h);
    float there = ground;
    if (!PeekGroundHeight(at.x, at.z, there)) there = ground;
    return at.y < there + 1.0f * reference;
}

void CContactPoint::LiftOffGround(float ground) {
    if (!m_wasOnGround) return;
    m_velocity.y = 0.0f;
    if (m_position.y - ground > 1.0f && m_owner && m_owner->GetContactCount() != 0)
        m_velocity.y = 0.55f * float(m_owner->CountGroundContacts()) / float(m_owner->GetContactCount());
}

float CContactPoint::GroundScale() const {
    return m_spring * RaceHost().GetThemeSpringFactor(WholeCoordinate(m_position.x), WholeCoordinate(m_position.z));
}

void CContactPoint::ApplyGroundReaction(const CVector& normal) {
    if (normal.IsZero()) return;
    CVector f;
    if (!m_owner || m_owner->GetVelocity().Length() <= 1.0f) f = normal * GroundScale();
    // Only the horizontal part of the slope pushes the point, downhill.
    f.y = 0.0f;
    if (f.IsNonZero()) AddForce(CForce(f, CForce::kBody));
}

void CContactPoint::ApplyGroundFriction() {
    const float s = CVector(m_velocity.x, 0.0f, m_velocity.z).Length();
    // A point slower than friction takes away in a step stops. The speed was 0.05 at the tuned
    // update; kept at 0.05 for every update, short updates stopped a car for good: from a
    // standstill one 6 ms step of full throttle gives about 0.04, which the next step took away,
    // so below 10 ms a frame no car left the grid.
    //
    // The step that stops it takes no friction, and a push from a standstill (a car moving off)
    // has that whole step free of it: a reference update at the reference length. A shorter
    // update leaves the rest of that reference update free too: with only its own step free, a
    // car left the grid slower the shorter the updates.
    if (s < kStopSpeed * PerReferenceUpdate(m_stepMs)) {
        m_velocity.x = 0.0f;
        m_velocity.z = 0.0f;
        m_frictionFreeMs = m_stepMs < kReferenceUpdateMs ? kReferenceUpdateMs - m_stepMs : 0;
        return;
    }
    const uint32_t free = std::min(m_frictionFreeMs, m_stepMs);
    m_frictionFreeMs -= free;
    if (!m_onGround) return;
    CVector f(-m_velocity.x, 0.0f, -m_velocity.z);
    if (!f.NormaliseIfNonZero()) return;
    float friction = m_owner ? m_owner->GetFriction() : 0.0f;
    if (free > 0) friction *= float(m_stepMs - free) / float(m_stepMs);
    AddForce(CForce(f * friction, CForce::kFriction));
}

void CContactPoint::SortContactRecords(SContactRecord* r, int n, int mode) {
    if (!r || n < 2) return;
    const auto bubble = [&](auto swapIf) {
        for (int pass = 0; pass < n - 1; ++pass)
            for (int i = 0; i < n - 1; ++i)
                if (swapIf(r[i], r[i + 1])) std::swap(r[i], r[i + 1]);
    };
    switch (mode) {
    case 1:
        bubble([](const SContactRecord& a, const SContactRecord& b) {
            if (a.onGround != b.onGround) return a.onGround && !b.onGround;
            return a.position.y > b.position.y;
        });
        break;
    case 2:
        std::sort(r, r + n,
                  [](const SContactRecord& a, const SContactRecord& b) { return a.index < b.index; });
        break;
    case 3:
        bubble([](const SContactRecord& a, const SContactRecord& b) { return a.position.y > b.position.y; });
        break;
    default: break;
    }
}

// ---- CWheelContactPoint ----

void CWheelContactPoint::Setup(const SContactPointDesc& desc, float steerLimit) {
    CContactPoint::Setup(desc);
    m_steerLimit = steerLimit;
    m_steerAngle = 0.0f;
}

void CWheelContactPoint::AddForce(const CForce& force) {
    // A wheel off the ground has nothing to grip on.
    if (force.GetKind() != CForce::kFriction || m_onGround) m_forceSum += force.GetVector();
    m_frameForce = m_forceSum;
}

void CWheelContactPoint::ApplyGroundReaction(const CVector& normal) {
    CVector h(normal.x, 0.0f, normal.z);
    if (h.IsZero()) return;
    h *= GroundScale();
    CVector along(normal.x, 0.0f, normal.z);
    along.Normalise();
    CVector forward = m_owner ? m_owner->GetForward() : CVector(0, 0, 1);
    forward.y = 0.0f;
    float a = 0.0f;
    if (forward.NormaliseIfNonZero()) a = AngleBetween(along, forward);
    if (a > kHalfPi) a = std::numbers::pi_v<float> - a;
    // 1 when the slope runs along the car, 0 when across: a wheel rolls down only along its car.
    const float t = std::fabs((kHalfPi - a) / kHalfPi);
    if (!m_owner || m_owner->GetVelocity().Length() <= 1.0f)
        h *= t;
    else
        h.Clear();
    if (h.IsNonZero()) AddForce(CForce(h, CForce::kBody));
}

void CWheelContactPoint::ApplyGroundFriction() {
    CContactPoint::ApplyGroundFriction();
    // A wheel in the air has no grip: nothing below is worked out for it.
    if (!m_onGround) return;
    CVector v(m_velocity.x, 0.0f, m_velocity.z);
    if (v.IsZero() || !m_owner) return;
    CVector r = m_owner->GetForward();
    r.y = 0.0f;
    r.NormaliseIfNonZero();
    if (!m_owner->IsMovingForward()) RotateAroundAxis(r, r, CVector(0, 1, 0), std::numbers::pi_v<float>);
    v.Normalise();
    float a = AngleBetween(v, r);
    CVector side;
    RotateAroundAxis(r, side, CVector(0, 1, 0), r.CrossProduct(v).y > 0.0f ? -kHalfPi : kHalfPi);
    a = std::fabs(a);
    if (a > kHalfPi) a -= kHalfPi;
    const int x = WholeCoordinate(m_position.x), z = WholeCoordinate(m_position.z);
    float grip = a / kHalfPi * RaceHost().GetThemeSideGrip(x, z) * std::min(1.0f, m_velocity.Length() / 1.7f) *
                 m_owner->GetWheelGrip() * RaceHost().GetThemeWheelGrip(x, z);
    // Under a raised grip (the pit multiplies it by 9) one step of grip may swing the wheel's
    // sideways slide over to the other side, but never to a faster slide than it had: unbounded,
    // the slide grew each step, side to side, until the car shook itself into the pit's walls and
    // bounced back the way it came. Ordinary grip is not bounded so: its occasional overshoot
    // settles by itself, and the cars' pace (a campaign's first race is won by a length) rests on it.
    const float sideways = std::fabs(CVector(m_velocity.x, 0.0f, m_velocity.z).Dot(side));
    if (m_step > 0.0f && m_owner->IsWheelGripRaised()) {
        grip = std::min(grip, 2.0f * sideways / m_step);
    } else if (m_step > 0.0f && m_stepMs < kReferenceUpdateMs && sideways > 0.0f) {
        // The grip was tuned as one step a reference update, which takes a share of the slide
        // away at once. Stepped in short updates the same force took less in the same time, as
        // each step left a smaller slide for the next to grip on: the slide grew, and a car at
        // 8 ms held 6% less speed round a turn at full lock (2% at half lock), and lapped a
        // campaign race some 3% slower than at 33 ms. A short update takes the share of the slide
        // that leaves, over a reference update, what the reference step leaves; of a reference
        // step that would swing the slide over to the other side, the size of the slide it leaves.
        const float reference = float(kReferenceUpdateMs) * GetPhysicsTimeScale();
        const float left = std::min(std::fabs(1.0f - grip * reference / sideways), 1.0f);
        grip = sideways * (1.0f - PerReferenceUpdateFactor(left, m_stepMs)) / m_step;
    }
    CVector force = side * grip;
    // Nor does the grip pull the wheel back into another object it has hit, for a reference
    // update after the hit. The update right after a hit drops every push into the other
    // (Integrate): at 33 ms that is all of the next 33 ms, in which the car slides clear at the
    // sideways speed the hit gave it, and its heading comes round towards that way. At short
    // updates the grip, taken as above, laid the car's way back along its heading within a few
    // ms, and two cars that grazed turned apart half as far as at 33 ms. Every other push is
    // left to the one update: held for a reference update at 2 ms, a touch on the grid flung a
    // car sideways at some 240 units a second.
    SCollisionEntry hit;
    float share = 0.0f;
    if (CCollisionRecorder* rec = m_owner->GetCollisionRecorder();
        rec && m_stepMs < kReferenceUpdateMs && rec->FindRecentActiveHit(m_stepMs, hit, share)) {
        const float d = force.Dot(hit.direction);
        if (d < 0.0f) force -= hit.direction * (d * share);
    }
    AddForce(CForce(force, CForce::kFriction));
}
