/*
 * Takes cars that touch an entry sphere round a vertical loop and puts them down at the exit.
 * Update collects entering cars as riders at angle 0 and releases those past a full turn, while
 * Integrate moves each rider on by one physics step. Both share m_riders, which holds plain car
 * pointers, so ForgetDeleted has to drop a car before it is gone. Update does nothing beyond its
 * base step until Create has built the spheres.
 */
#include "vehicle/LoopTrackObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/MathHelpers.h"
#include "render/ParticleSystem.h"
#include "vehicle/CarObject.h"
#include "world/Force.h"
#include "world/RaceHost.h"

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTurn = 2.0f * kPi;
// The hub the rider's car stands at while its body goes round.
const CVector kHub(0.0f, 20.0f, 16.0f);
}  // namespace

CLoopTrackObject::CLoopTrackObject(int assetId) : CTrackObject(assetId) {}
CLoopTrackObject::~CLoopTrackObject() = default;

void CLoopTrackObject::Create() {
    CTrackObject::Create();
    m_entrySphere = stunt::MakeSphere(*this, 8.0f, CVector(25.0f, 0.0f, -7.0f));
    m_clearSphere = stunt::MakeSphere(*this, 8.0f, CVector());
}

CVector CLoopTrackObject::GetHubPosition() const { return GetPosition() + stunt::TurnWithPiece(*this, kHub); }

CVector CLoopTrackObject::GetExitPosition() const {
    return GetPosition() + stunt::TurnWithPiece(*this, m_exitOffset);
}

// Subtracts the hub's height because the car itself stands at the hub. At angle 0 this gives (-7,
// -20, 0), the bottom of the circle; at half a turn (0, 18, 0), the top; after the whole turn (7,
// -20, 0).
CVector CLoopTrackObject::PivotOffset(float theta) {
    return CVector(-7.0f + kSideDrift * theta / kTurn, 19.0f - kRadius * std::cos(theta) - kHub.y,
                   -kRadius * std::sin(theta));
}

// The sine runs from 0 up to 1 and back over one turn, so the angle grows in every step. The slow
// top stretches the whole turn to about 1.7 s, against 800 ms at the bottom's rate.
float CLoopTrackObject::NextAngle(float theta, uint32_t dtMs) {
    // Fastest at the bottom, 0.3 of that at the top.
    return theta + float(dtMs) / float(kTurnMs) * (1.0f - 0.7f * std::sin(theta / 2.0f)) * kTurn;
}

void CLoopTrackObject::Update(uint32_t dtMs) {
    CTrackObject::Update(dtMs);
    if (stunt::IsRacePaused() || !m_entrySphere) return;
    AddEnteringCars();
    ReleaseFinishedCars();
    ClearExit();
}

void CLoopTrackObject::AddEnteringCars() {
    stunt::PlaceOnPiece(*m_entrySphere, *this);
    for (CCarObject* car : stunt::CarsIn(*this, *m_entrySphere)) {
        if (std::any_of(m_riders.begin(), m_riders.end(), [car](const SRider& r) { return r.car == car; }))
            continue;
        car->SetCollisionDelay(2 * kTurnMs);
        car->SetStuntState(CCarObject::STUNT_LOOP);
        // Tested before the car is added, so a second car that joins a ride in progress does not
        // start the sound again.
        if (m_riders.empty()) stunt::PlayWorldSound(*this, 51161, false, car->GetDriverSlot());
        m_riders.push_back({car, 0.0f});
        const CVector at = GetPosition() + stunt::TurnWithPiece(*this, CVector(50.0f, 50.0f, -50.0f));
        RaceHost().NotifyStunt(at.x, at.y, at.z, car, 1900);
        car->PostTaunt(12);
        m_log.Enter(*car);
    }
}

void CLoopTrackObject::ReleaseFinishedCars() {
    // The index stays put after an erase, since the next rider moves into the freed place. The car
    // pointer is copied first because the erase removes the record.
    for (std::size_t i = 0; i < m_riders.size();) {
        if (m_riders[i].angle <= kTurn) {
            ++i;
            continue;
        }
        CCarObject* car = m_riders[i].car;
        m_riders.erase(m_riders.begin() + std::ptrdiff_t(i));
        car->ClearStuntState();
        car->SetPosition(GetExitPosition());
        car->SetVelocity(car->GetForward() * kExitSpeed);
        m_log.Leave(*car);
    }
}

void CLoopTrackObject::ClearExit() {
    CVector beyond = m_exitOffset;
    beyond.z += 20.0f;
    m_clearSphere->SetPosition(GetPosition() + stunt::TurnWithPiece(*this, beyond));
    const CVector from = GetPosition() + m_clearSphere->GetWorldCentre();
    for (CWorldObject* o : stunt::ObjectsIn(*this, *m_clearSphere)) {
        auto* object = dynamic_cast<CActiveWorldObject*>(o);
        // The limit lies above the exit speed, 2.0 against 1.9, so a car just put down also counts
        // as slow if it reaches the sphere.
        if (!object || object->GetVelocity().Length() >= kClearSpeed) continue;
        CVector away = object->GetPosition() - from;
        if (!away.NormaliseIfNonZero()) continue;
        object->ApplyForce(CForce(away * kClearForce, CForce::kBody));
    }
}

void CLoopTrackObject::Integrate(uint32_t dtMs) {
    CTrackObject::Integrate(dtMs);
    m_sparksDue = m_sparks.Advance(dtMs);
    for (SRider& r : m_riders) Carry(r, dtMs);
}

// Pins the car to the hub anew in each step, with no velocity to carry it off. The body is placed
// at the current angle before the angle advances, so a new rider starts at the bottom.
void CLoopTrackObject::Carry(SRider& rider, uint32_t dtMs) {
    CCarObject& car = *rider.car;
    const float theta = rider.angle;
    car.SetAxes(stunt::Backward(*this), CVector(0, 1, 0));
    car.SetPosition(GetHubPosition());
    car.SetVelocity(CVector(0, 0, 0));
    // The turn below is the full angle from the rest pose, not a step, so the pivot must be reset
    // first or the rotations would add up.
    car.ResetBodyPivot();
    if (CWorldObject* pivot = car.GetBodyPivot()) {
        const CVector offset = PivotOffset(theta);
        pivot->SetPosition(offset);
        // The body pitches through one whole turn.
        CVector forward, up;
        RotateAroundAxis(pivot->GetForward(), forward, CVector(1, 0, 0), theta);
        RotateAroundAxis(CVector(0, 1, 0), up, CVector(1, 0, 0), theta);
        pivot->SetOrientation(forward, up);
        CVector spark = offset + CVector(-4.0f, -20.0f, -16.0f);
        spark = CVector(-spark.x, spark.y, -spark.z);
        if (m_sparksDue > 0) CParticleSystem::Spawn(9034, spark, this, -1.0f);
    }
    // Advances even when the car has no body pivot, so such a car is released as well.
    rider.angle = NextAngle(theta, dtMs);
}

void CLoopTrackObject::ForgetDeleted(const CWorldObject* other) {
    CTrackObject::ForgetDeleted(other);
    m_riders.erase(
        std::remove_if(m_riders.begin(), m_riders.end(), [other](const SRider& r) { return r.car == other; }),
        m_riders.end());
    m_log.Forget(other);
}

void CLoopTrackObject::ReleaseAllHeld() {
    // The loop goes while cars ride it: they are no longer held and fall back into the race.
    for (const SRider& r : m_riders) r.car->ClearStuntState();
    m_riders.clear();
}

// Lets one car go where it is, without the move to the exit or the exit speed. A car that is not
// riding is left alone.
void CLoopTrackObject::ReleaseHeld(CWorldObject& other) {
    const auto rider =
        std::find_if(m_riders.begin(), m_riders.end(), [&other](const SRider& r) { return r.car == &other; });
    if (rider == m_riders.end()) return;
    rider->car->ClearStuntState();
    m_riders.erase(rider);
    m_log.Leave(other);
}
