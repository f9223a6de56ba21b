/*
 * Moves a world object by letting up to five contact points step on their own, then fitting one
 * rigid pose to where they ended. Create builds the points from asset values; forces and
 * velocities go to the points, and the object's own velocity is just their mean. In a frame,
 * Update saves the pose, StepContactPoints moves the points and refits the pose, and FinishStep
 * settles the collision timers and may put the saved pose back. Pose setters re-place the points
 * from their local offsets, so points and pose agree between steps.
 */
#include "world/ActiveWorldObject.h"

#include <algorithm>
#include <cmath>

#include "assets/ObjectAssets.h"
#include "assets/ObjectData.h"
#include "render/MathHelpers.h"
#include "world/CollisionRecorder.h"
#include "world/Terrain.h"
#include "world/TrackObject.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"
#include "world/WorldServices.h"

namespace {

const CVector kUp(0.0f, 1.0f, 0.0f);
const CVector kAssetForward(-1.0f, 0.0f, 0.0f);

CVector UnitOrZero(CVector v) {
    v.NormaliseIfNonZero();
    return v;
}

}  // namespace

CActiveWorldObject::CActiveWorldObject(int assetId, int32_t lifetimeMs)
    : CWorldObject(assetId, lifetimeMs, nullptr, -1) {}

// The qualified call spells out that this class's Release runs: during destruction the subclass
// part is already gone, so no further override could be reached.
CActiveWorldObject::~CActiveWorldObject() { CActiveWorldObject::Release(); }

SActiveAssetValues CActiveWorldObject::ReadAssetValues(CWorldContent* world, int assetId) {
    SActiveAssetValues v;
    if (!world) return v;
    // The asset record's decoder, over the world's services, from this class's defaults.
    struct ServicesData : IObjectData {
        explicit ServicesData(CWorldServices& s) : services(s) {}
        bool GetDataInt(int asset, int id, int32_t& out, int index) override {
            return services.GetDataInt(asset, id, out, index);
        }
        bool GetDataFloat(int asset, int id, float& out, int index) override {
            return services.GetDataFloat(asset, id, out, index);
        }
        bool GetDataVector(int asset, int id, float out[3], int index) override {
            return services.GetDataVector(asset, id, out, index);
        }
        CWorldServices& services;
    } data(world->Services());
    // Seeded with the defaults of SActiveAssetValues, so that a field the decoder leaves alone
    // comes back unchanged. The contact offsets are not seeded and start from the defaults of
    // SActivePhysics.
    SActivePhysics p;
    p.mass = v.mass;
    p.stepHeight = v.stepHeight;
    p.contactCount = int(v.contactCount);
    p.groundFriction = v.friction;
    p.value81 = v.value81;
    p.value82 = v.value82;
    p.gravity[0] = v.gravity.x;
    p.gravity[1] = v.gravity.y;
    p.gravity[2] = v.gravity.z;
    p.spring = v.spring;
    p.contactNet = int(v.netSize);
    ReadActivePhysics(data, assetId, p);

    v.mass = p.mass;
    v.stepHeight = p.stepHeight;
    // Clamped while still signed: -1 becomes 0 and 7 becomes 5. Cast first, -1 would turn into a
    // huge count.
    v.contactCount = uint32_t(std::clamp<int32_t>(p.contactCount, 0, int32_t(kMaxContacts)));
    // Point 0 is the centre, then the two rear points (78, 79), then the two front ones (76, 77).
    static constexpr int kSlot[kMaxContacts] = {0, 3, 4, 1, 2};  // data id - 75
    // Fills all five offsets whatever the contact count is. For example, i = 1 reads slot 3, which
    // is data 78, the first rear point.
    for (uint32_t i = 0; i < kMaxContacts; ++i) {
        const float* o = p.contacts[kSlot[i]];
        v.offsets[i].Set(o[0], o[1], o[2]);
    }
    v.friction = p.groundFriction;
    v.value81 = p.value81;
    v.value82 = p.value82;
    v.gravity.Set(p.gravity[0], p.gravity[1], p.gravity[2]);
    v.spring = p.spring;
    v.netSize = p.contactNet > 0 ? uint32_t(p.contactNet) : 0u;
    return v;
}

SActiveAssetValues CActiveWorldObject::LoadAssetValues() { return ReadAssetValues(GetWorld(), GetAssetId()); }

void CActiveWorldObject::Create() {
    // Drops what an earlier Create built; otherwise a second call would append its points to the
    // old ones.
    CActiveWorldObject::Release();
    CWorldObject::Create();
    m_values = LoadAssetValues();
    // LoadAssetValues is virtual and may not have clamped, while the offsets and the local point
    // arrays hold only kMaxContacts entries.
    m_values.contactCount = std::min(m_values.contactCount, kMaxContacts);
    m_mass = m_values.mass;
    m_stepHeight = m_values.stepHeight;
    m_savedUp = kUp;
    m_savedForward.Set(0.0f, 0.0f, 1.0f);
    for (uint32_t i = 0; i < m_values.contactCount; ++i) {
        SContactPointDesc d;
        d.index = int32_t(i);
        d.offset = m_values.offsets[i];
        d.ownerPosition = GetPosition();
        d.onGround = true;
        d.owner = this;
        d.friction = m_values.friction;
        d.value81 = m_values.value81;
        d.value82 = m_values.value82;
        d.gravity = m_values.gravity;
        d.spring = m_values.spring;
        // CreateContactPoint can be overridden, and a null result is skipped. Later code therefore
        // goes by m_points.size(), not by the asset's contactCount.
        if (std::unique_ptr<CContactPoint> p = CreateContactPoint(d)) m_points.push_back(std::move(p));
    }
    const CVector* o = m_values.offsets;
    // The centre offset is where the mean of the points lies relative to the object's position. It
    // must average the same points as MeanOfCentrePoints, because FitPosition subtracts one from
    // the other; a mismatch would shift the object at each fit.
    switch (m_points.size()) {
    case 1: m_centreOffset = o[0]; break;
    case 3: m_centreOffset = (o[0] + o[1] + o[2]) / 3.0f; break;
    case 5: m_centreOffset = (o[1] + o[2] + o[3] + o[4]) * 0.25f; break;
    default: m_centreOffset.Clear(); break;
    }
    if (m_values.netSize != 0) {
        m_net = std::make_unique<CContactNet>();
        // A net that cannot be fitted is dropped, so a non-zero netSize does not guarantee that
        // GetContactNet returns one.
        if (!m_net->FitToVertices(m_values.netSize, m_values.offsets, m_values.contactCount)) m_net.reset();
    }
    m_transferer = std::make_unique<CForceTransferer>();
    // The transferer is likewise dropped when it cannot start, which is why its users here test
    // the pointer.
    if (!m_transferer->Start(this, GetCollisionRecorder(), kTransferDistance)) m_transferer.reset();
    if (CCollisionRecorder* r = GetCollisionRecorder()) r->EnableFrequency(true);
    SetCollisionKind(kCollisionActive);
}

void CActiveWorldObject::Release() {
    CWorldObject::Release();
    m_transferer.reset();
    m_points.clear();
    m_net.reset();
}

std::unique_ptr<CContactPoint> CActiveWorldObject::CreateContactPoint(const SContactPointDesc& desc) {
    auto p = std::make_unique<CContactPoint>();
    p->Setup(desc);
    return p;
}

void CActiveWorldObject::ForgetDeleted(const CWorldObject* other) {
    CWorldObject::ForgetDeleted(other);
    if (m_transferer) m_transferer->Forget(other);
}

// Order matters here: the base sets the pose, the points are placed from it, and only then does
// each point settle where it stands. SavePose comes after m_supported is cleared, so a later
// restore returns to this resting state and not to the one before the restart.
void CActiveWorldObject::RestartAt(const CVector& position, const CVector& forward) {
    CWorldObject::RestartAt(position, forward);
    PlaceContactPoints();
    for (auto& p : m_points) p->Settle(p->GetPosition());
    for (CVector& s : m_stepped) s.Clear();
    m_supported = false;
    m_physicsEnabled = true;
    m_colliding = false;
    m_hitPushMs = kReferenceUpdateMs;
    // A full reference update since the last hit means no contact is in progress, so the next hit
    // counts as a first one.
    m_sinceHitMs = kReferenceUpdateMs;
    m_hitPushed = false;
    m_contactClock = CReferenceUpdates();
    m_contactMs = m_contactPushedMs = 0;
    m_capDue = true;
    SavePose();
    if (CCollisionRecorder* r = GetCollisionRecorder()) r->EnableFrequency(true);
    if (m_transferer) m_transferer->Start(this, GetCollisionRecorder(), kTransferDistance);
}

// ---- pose ----

CVector CActiveWorldObject::TurnOffset(const CVector& offset, const CVector& forward, const CVector& up) {
    CVector v = offset;
    // Maps the asset's axes onto the given ones: an offset of (-2, 0, 0) ends up 2 along forward,
    // and (0, 1, 0) ends up 1 along up.
    v.ChangeFrame(kAssetForward, kUp, forward, up);
    return v;
}

// Puts the points back into the rigid shape: local offset, turned to the current axes, added to
// the position. Whatever positions they had are overwritten, so anything that needs the stepped
// positions must read them first.
void CActiveWorldObject::PlaceContactPoints() {
    if (m_points.empty()) return;
    CVector at[kMaxContacts];
    const std::size_t n = m_points.size();
    for (std::size_t i = 0; i < n; ++i) at[i] = m_points[i]->GetLocalOffset();
    ChangeFrameOfPoints(at, int(n), kAssetForward, kUp, GetForward(), GetUp());
    for (std::size_t i = 0; i < n; ++i) m_points[i]->SetPosition(GetPosition() + at[i]);
}

void CActiveWorldObject::SetPosition(const CVector& position) {
    CWorldObject::SetPosition(position);
    PlaceContactPoints();
}

void CActiveWorldObject::SetOrientation(const CVector& forward, const CVector& up) {
    CWorldObject::SetOrientation(forward, up);
    PlaceContactPoints();
}

void CActiveWorldObject::SetAxes(const CVector& forward, const CVector& up) {
    CWorldObject::SetOrientation(forward, up);
    PlaceContactPoints();
}

void CActiveWorldObject::SetFacing(const CVector& forward) {
    CWorldObject::SetForward(forward);
    PlaceContactPoints();
}

// Turns both axes by the same angle, which keeps the angle between them, and leaves the position
// alone. The points are placed once, after both axes are set.
void CActiveWorldObject::RotateAboutAxis(const CVector& axis, float angle) {
    CVector f, u;
    RotateAroundAxis(GetForward(), f, axis, angle);
    RotateAroundAxis(GetUp(), u, axis, angle);
    CWorldObject::SetOrientation(f, u);
    PlaceContactPoints();
}

void CActiveWorldObject::SavePose() {
    m_savedPosition = GetPosition();
    m_savedForward = GetForward();
    m_savedUp = GetUp();
    m_savedSupported = m_supported;
}

// Uses the base setters so that the points are not re-placed from the pose; RestoreStep takes each
// of them back itself. The volumes have to be moved back as well, since they follow the pose.
void CActiveWorldObject::RestoreSavedPose() {
    CWorldObject::SetPosition(m_savedPosition);
    CWorldObject::SetOrientation(m_savedForward, m_savedUp);
    m_supported = m_savedSupported;
    for (auto& p : m_points) p->RestoreStep();
    PlaceVolumes(m_savedPosition, m_savedForward, m_savedUp);
}

// ---- the frame ----

void CActiveWorldObject::Update(uint32_t dtMs) {
    // The pose and the points' step state are saved before the base update, so that a restore in
    // FinishStep also undoes movement made there.
    SavePose();
    for (auto& p : m_points) p->BeginStep();
    CWorldObject::Update(dtMs);
}

void CActiveWorldObject::StepContactPoints(uint32_t dtMs) {
    m_physicsEnabled = true;
    m_stepMs = dtMs;
    // No hit has pushed for a whole reference update, so the contact is over and its clock and
    // totals start afresh.
    if (m_sinceHitMs >= kReferenceUpdateMs) {
        m_contactClock = CReferenceUpdates();
        m_contactMs = m_contactPushedMs = 0;
    }
    m_capDue = m_contactClock.Advance(dtMs) > 0;
    m_contactMs += dtMs;
    // With 10 ms updates and a reference of 33, a first hit gets max(10, 33) - 0 = 33. After that
    // push the second update gives 33 - 33 = 0, and at 40 ms of contact the share is 40 - 33 = 7.
    // The unsigned subtraction cannot wrap: a push raises the pushed total exactly to that
    // maximum, and the contact time only grows until both are reset.
    m_hitPushMs = std::max(m_contactMs, kReferenceUpdateMs) - m_contactPushedMs;
    if (CCollisionRecorder* r = GetCollisionRecorder()) r->EndStep(dtMs);
    // Runs before the points step because it works on their force sums, through GetFrameForce and
    // ScaleForcesAndAdd.
    if (m_transferer) m_transferer->Update();
    for (auto& p : m_points) p->Update(dtMs);
    LiftOnTakeOff();
    // Keeps where each point went by itself; FitPoseToContacts ends by snapping the points back to
    // the rigid shape.
    for (std::size_t i = 0; i < m_points.size(); ++i) m_stepped[i] = m_points[i]->GetPosition();
    FitPoseToContacts();
}

void CActiveWorldObject::FinishStep(uint32_t dtMs) {
    // The push time is booked once per update, however many hits set the flag. The flag is read
    // here and on the next line, so it may be cleared only after both.
    if (m_hitPushed) m_contactPushedMs += m_hitPushMs;
    // Capped at the reference length, which is all StepContactPoints compares with, so the counter
    // cannot overflow on a long drive without hits.
    m_sinceHitMs = m_hitPushed ? 0 : std::min(m_sinceHitMs + dtMs, kReferenceUpdateMs);
    m_hitPushed = false;
    for (auto& p : m_points) p->CommitVelocity();
    // Physics was switched off by a collision response during this frame, so the move is taken
    // back. StepContactPoints switches it on again in the next frame.
    if (!m_physicsEnabled) RestoreSavedPose();
    CheckCollisionLog();
}

// Acts only in the update in which a five-point object loses its last ground contact, and not when
// it is nearly level (up.y above 0.99 is a tilt of under about 8 degrees). The vertical speed is
// replaced, not added to, while x and z are kept.
void CActiveWorldObject::LiftOnTakeOff() {
    if (m_points.size() != 5 || CountPreviousGroundContacts() == 0 || CountGroundContacts() != 0) return;
    if (GetUp().y > 0.99f) return;
    // Leaving a ramp tilted: the object is thrown up, the front a little less than the rest.
    for (std::size_t i = 0; i < 5; ++i) {
        CVector v = m_points[i]->GetVelocity();
        v.y = i < 3 ? 0.55f : 0.45f;
        m_points[i]->SetVelocity(v);
    }
}

// Support needs more than half of the points on the ground: 1 of 1, 2 of 3 or 3 of 5. Any other
// number of points is never supported.
bool CActiveWorldObject::IsSupportedBy(uint32_t onGround) const {
    switch (m_points.size()) {
    case 1: return onGround >= 1;
    case 3: return onGround >= 2;
    case 5: return onGround >= 3;
    default: return false;
    }
}

uint32_t CActiveWorldObject::CountGroundContacts() const {
    uint32_t n = 0;
    for (const auto& p : m_points) n += p->IsOnGround() ? 1 : 0;
    return n;
}

uint32_t CActiveWorldObject::CountPreviousGroundContacts() const {
    uint32_t n = 0;
    for (const auto& p : m_points) n += p->WasOnGround() ? 1 : 0;
    return n;
}

// For a unit vector 0.707 is the cosine of 45 degrees. The sign test is needed too: an upside-down
// normal with y = -0.9 would pass the magnitude test alone.
bool CActiveWorldObject::IsTooSteep(const CVector& up) { return up.y <= 0.0f || std::fabs(up.y) <= 0.707f; }

// Changes the caller's records: it may level heights and reorders them for five points. A single
// point gives straight up. FitPoseToContacts relies on the last record still being one the normal
// was taken from.
CVector CActiveWorldObject::FitGroundNormal(SContactRecord* r, uint32_t onGround) const {
    CVector up = kUp;
    if (m_points.size() == 3) {
        UpwardTriangleNormal(up, r[0].position, r[1].position, r[2].position);
    } else if (m_points.size() == 5) {
        CVector corners[4] = {r[1].position, r[2].position, r[3].position, r[4].position};
        bool centreBelow = !IsAboveContactPlane(corners, 4, r[0].position);
        // Exactly three points touch and the centre is one of them, so the centre has to stay a
        // candidate for the plane.
        if (onGround == 3 && r[0].onGround) centreBelow = false;
        if (!m_supported) {
            // Level each side pair, so that one low point does not roll the object over.
            r[1].position.y = r[2].position.y;
            r[3].position.y = r[4].position.y;
        }
        // Sorting all five lets the centre point land among the last three records, which define
        // the plane. The other branch sorts from record 1 on, so the centre stays in record 0 and
        // out of the normal.
        if ((!centreBelow || onGround < 3) && onGround > 0)
            CContactPoint::SortContactRecords(r, 5, 1);
        else
            CContactPoint::SortContactRecords(r + 1, 4, 1);
        UpwardTriangleNormal(up, r[2].position, r[3].position, r[4].position);
    }
    // Points in one line span no plane, so a zero normal falls back to straight up.
    DefaultIfZero(up, kUp);
    return up;
}

// Needs the records in point order. Three points give the direction from point 0 to the middle of
// 1 and 2; five give the mean of the two rear-to-front lines, 1 to 3 and 2 to 4. One point has no
// direction and keeps the current heading.
CVector CActiveWorldObject::FitForward(const SContactRecord* r) const {
    CVector f = GetForward();
    if (m_points.size() == 3) f = (r[1].position + r[2].position) * 0.5f - r[0].position;
    if (m_points.size() == 5) f = ((r[3].position - r[1].position) + (r[4].position - r[2].position)) * 0.5f;
    if (f.IsZero()) f = m_savedForward;
    f.NormaliseIfNonZero();
    return f;
}

CVector CActiveWorldObject::MeanOfCentrePoints(const CVector* points) const {
    // The same points as the centre offset: with five, point 0 stays out of both, so that an
    // object whose centre point is off the middle of the others does not creep.
    const std::size_t n = m_points.size();
    const std::size_t first = n == 5 ? 1 : 0;
    CVector sum;
    for (std::size_t i = first; i < n; ++i) sum += points[i];
    return n > first ? sum / float(n - first) : sum;
}

// Solves the pose backwards: the mean of the points equals the position plus the turned centre
// offset. If that offset turns to 2 along forward, the position lies 2 behind the mean.
CVector CActiveWorldObject::FitPosition(const SContactRecord* r, const CVector& forward,
                                        const CVector& up) const {
    CVector at[kMaxContacts];
    for (std::size_t i = 0; i < m_points.size(); ++i) at[i] = r[i].position;
    return MeanOfCentrePoints(at) - TurnOffset(m_centreOffset, forward, up);
}

void CActiveWorldObject::FitPoseToContacts() {
    const auto n = uint32_t(m_points.size());
    if (n == 0) return;
    SContactRecord r[kMaxContacts];
    uint32_t g = 0;
    for (uint32_t i = 0; i < n; ++i) {
        r[i].index = int32_t(i);
        r[i].position = m_points[i]->GetPosition();
        r[i].onGround = m_points[i]->IsOnGround();
        g += r[i].onGround ? 1 : 0;
    }
    m_supported = IsSupportedBy(g);
    CVector up = FitGroundNormal(r, g);
    const bool steep = IsTooSteep(up);
    // On too steep a fit both axes stay as they were at the frame's start, but the position still
    // follows the points.
    if (steep) up = m_savedUp;
    // Must be read before the next sort, which changes which record comes last.
    const CVector plane = r[n - 1].position;
    // With all points on one plane, the differences FitForward takes lie in that plane and so
    // stand at right angles to up.
    for (uint32_t i = 0; i < n; ++i) r[i].position.HeightOnPlane(plane, up);
    // FitForward reads records 1 to 4 as particular rear and front points, so the order left by
    // FitGroundNormal cannot be used.
    CContactPoint::SortContactRecords(r, int(n), 2);
    const CVector forward = steep ? m_savedForward : FitForward(r);
    const CVector position = FitPosition(r, forward, up);
    CWorldObject::SetPosition(position);
    CWorldObject::SetOrientation(forward, up);
    PlaceContactPoints();
}

// ---- velocities and forces ----

CVector CActiveWorldObject::GetVelocity() const {
    CVector sum;
    for (const auto& p : m_points) sum += p->GetVelocity();
    return m_points.empty() ? sum : sum / float(m_points.size());
}

CVector CActiveWorldObject::GetPreviousVelocity() const {
    CVector sum;
    for (const auto& p : m_points) sum += p->GetPreviousVelocity();
    return m_points.empty() ? sum : sum / float(m_points.size());
}

void CActiveWorldObject::SetVelocity(const CVector& v) {
    for (auto& p : m_points) p->SetVelocity(v);
}

// Strictly greater, so an object standing still or sliding exactly sideways does not count as
// moving forward.
bool CActiveWorldObject::IsMovingForward() const { return GetVelocity().Dot(GetForward()) > 0.0f; }

// Each point receives the whole force, not a share. As the object's velocity is the mean of the
// points, the object responds as one point would. With physics off the force is dropped.
void CActiveWorldObject::ApplyForce(const CForce& force) {
    if (!m_physicsEnabled) return;
    for (auto& p : m_points) p->AddForce(force);
}

// For five points, part of the force is passed on. A force of 4 along forward at rear point 1 also
// gives 4 to front point 3 and 2 to the centre; a sideways force goes to point 2 instead of 3. The
// part along neither direction stays with the hit point alone. Other point counts, and point 0,
// get the plain force only.
void CActiveWorldObject::ApplyForceAt(const CForce& force, uint32_t index) {
    if (index >= m_points.size()) return;
    m_points[index]->AddForce(force);
    if (m_points.size() != 5 || index == 0) return;
    // The shares along and beside the object keep the points moving as one.
    static const uint32_t kAlong[5] = {0, 3, 4, 1, 2};
    static const uint32_t kBeside[5] = {0, 2, 1, 4, 3};
    const CVector f = UnitOrZero(GetForward());
    const CVector s = UnitOrZero(f.CrossProduct(GetUp()));
    const CVector along = f * force.GetVector().Dot(f);
    const CVector beside = s * force.GetVector().Dot(s);
    m_points[kAlong[index]]->AddForce(CForce(along, CForce::kDrive));
    m_points[kBeside[index]]->AddForce(CForce(beside, CForce::kDrive));
    m_points[0]->AddForce(CForce(along * 0.5f, CForce::kDrive));
    m_points[0]->AddForce(CForce(beside * 0.5f, CForce::kDrive));
}

CVector CActiveWorldObject::GetFrameForce() const {
    CVector sum;
    for (const auto& p : m_points) sum += p->GetFrameForce();
    return m_points.empty() ? sum : sum / float(m_points.size());
}

// Applied per point: a force sum of 10 with factor 0.5 and an added force of 2 becomes 7.
void CActiveWorldObject::ScaleForcesAndAdd(const CForce& force, float factor) {
    for (auto& p : m_points) p->SetForceSum(p->GetForceSum() * factor + force.GetVector());
}

void CActiveWorldObject::StoreContactVelocities() {
    CCollisionRecorder* r = GetCollisionRecorder();
    if (!r) return;
    // The recorder is handed the array without a count, so it is always full size; entries beyond
    // the object's points stay zero.
    CVector v[kMaxContacts];
    for (std::size_t i = 0; i < m_points.size(); ++i) v[i] = m_points[i]->GetVelocity();
    r->SetContactVectors(v);
}
