/*
 * Runs a car through a one-way chain of timed states: driving, tipping, lying, finished. Each
 * unpaused Update adds the frame time to m_stateTime, lets AdvanceState move on when the state's
 * time is up, then has Pose derive the body's tilt and bounce from the same clock. RecordCollision
 * is the other way out of driving and restarts that clock. Create has to come first, because a new
 * object starts as finished and Update then does nothing beyond the base car's work.
 */
#include "vehicle/JamTruck.h"

#include <cmath>
#include <numbers>
#include <string>

#include "assets/PieceTables.h"
#include "render/MathHelpers.h"
#include "render/ParticleSystem.h"
#include "render/Random.h"
#include "world/RaceHost.h"
#include "world/WorldContent.h"
#include "world/WorldServices.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// The body's bounce period, and how far it bounces and sways at top speed.
constexpr float kBouncePeriodMs = 380.0f;
constexpr float kBounceHeight = 0.65f;
constexpr float kSwayAngle = kPi / 12.0f;
const CVector kAhead(0.0f, 0.0f, -1.0f);

}  // namespace

CJamTruck::SThemeLook CJamTruck::GetThemeLook(int theme) {
    switch (theme) {
    case theme::kJungle: return {60558, 60559, 12203, 51089};
    case theme::kDesert: return {60516, 60556, 12200, 51084};
    case theme::kCity: return {60517, 60557, 12201, 51087};
    default: return {kPaintTexture, kLoadTexture, 12202, 51089};
    }
}

CJamTruck::CJamTruck(int assetId) : CCarObject(assetId) {}

CJamTruck::~CJamTruck() = default;

void CJamTruck::Create() {
    CCarObject::Create();
    m_state = STATE_DRIVING;
    m_stateTime = 0;
    // The fresh truck passes through whatever it was put down on.
    SetCollisionDelay(kCreateDelayMs);
    const SThemeLook look = GetThemeLook(GetWorld() ? GetWorld()->Services().GetWorldTheme() : theme::kIce);
    // The look is carried by the body (the truck's own mesh shows only in the workshop).
    for (CWorldObject* o : {static_cast<CWorldObject*>(this), GetBody()}) {
        if (!o) continue;
        // The ice look names the very textures being replaced, so its swaps are skipped.
        if (look.paint != kPaintTexture) o->ReplaceTexture(kPaintTexture, look.paint);
        if (look.load != kLoadTexture) o->ReplaceTexture(kLoadTexture, look.load);
    }
}

void CJamTruck::RecordCollision(const CVector& direction, float magnitude, int32_t kind,
                                CWorldObject* other) {
    (void)direction, (void)magnitude, (void)kind, (void)other;
    // Later hits are ignored, so they cannot restart the fall or dump a second load.
    if (m_state != STATE_DRIVING) return;
    m_state = STATE_TIPPING;
    m_stateTime = 0;
    RaceHost().OnJamTruckChanged(*this, m_state);
}

void CJamTruck::Update(uint32_t dtMs) {
    CCarObject::Update(dtMs);
    // A pause freezes the state and smoke clocks, but the base car has already been updated by
    // then.
    if (RaceHost().IsPaused() || m_state == STATE_FINISHED) return;
    // The race hears of the truck once it stands where the spawner put it.
    if (!m_reportedSpawn) {
        m_reportedSpawn = true;
        RaceHost().OnJamTruckChanged(*this, STATE_DRIVING);
    }
    m_stateTime += dtMs;
    AdvanceState();
    if (m_state == STATE_FINISHED) return;
    Pose();
    m_smokeClock += dtMs;
    // The clock starts at 1000 against a limit of 3000, so the first puff comes once a little over
    // 2000 ms have run.
    if (m_smokeClock > m_nextSmoke) {
        for (int i = 0; i < 3; ++i) CParticleSystem::Spawn(kSmokeSystem, GetPosition(), nullptr, -1.0f);
        m_smokeClock = 0;
        m_nextSmoke = uint32_t(RandomInt(2000, 5000));
    }
}

void CJamTruck::AdvanceState() {
    const uint32_t duration = m_state == STATE_DRIVING   ? kDrivingMs
                              : m_state == STATE_TIPPING ? kTippingMs
                                                         : kLyingMs;
    // At most one state is left per call and the excess time is dropped, so even a very long frame
    // cannot skip the tipping state and its dump.
    if (m_stateTime <= duration) return;
    m_stateTime = 0;
    switch (m_state) {
    case STATE_DRIVING:
        m_state = STATE_TIPPING;
        RaceHost().OnJamTruckChanged(*this, m_state);
        break;
    case STATE_TIPPING:
        m_state = STATE_LYING;
        DumpLoad();
        break;
    default:
        m_state = STATE_FINISHED;
        RaceHost().OnJamTruckChanged(*this, m_state);
        // No driver may watch or target the truck once it is gone; the world deletes it at the
        // start of the next frame, and the spawner forgets it then.
        RaceHost().RemoveCarFromDrivers(this);
        SetDestroyed();
        break;
    }
}

void CJamTruck::DumpLoad() {
    const SThemeLook look = GetThemeLook(GetWorld() ? GetWorld()->Services().GetWorldTheme() : theme::kIce);
    const CVector at = GetPosition();
    if (CWorldContent* world = GetWorld()) {
        if (!world->CreateObjectAt(look.splat, at.x, at.y, at.z, kSplatLifetimeMs))
            ReportError(
                ("The jam truck's splat " + std::to_string(look.splat) + " could not be made").c_str());
        world->Services().PlayWorldObjectSound(look.dumpSound, at, false, 0);
    }
    // Cars drive through the fallen truck.
    SetCollisionDelay(kDumpDelayMs);
    // AdvanceState has already set the lying state, so that is what the race is told here.
    RaceHost().OnJamTruckChanged(*this, m_state);
}

void CJamTruck::Pose() {
    ResetBodyPivot();
    CWorldObject* pivot = GetBodyPivot();
    // Done before the pivot check, so a truck without a pivot is stopped as well.
    if (m_state == STATE_LYING) SetVelocity(CVector(0.0f, 0.0f, 0.0f));
    if (!pivot) return;
    const float t = float(m_stateTime);
    float roll = kPi / 2.0f, lift = 0.0f;
    if (m_state == STATE_DRIVING) {
        const float top = GetTopSpeed();
        const float r = top > 0.0f ? GetVelocity().Length() / top : 0.0f;
        // One bounce takes 380 ms and one sway four times that, 1520 ms. At top speed and t = 95
        // the phase is a quarter turn: lift is the full 0.65, while the roll is 15 * sin(22.5),
        // about 5.7 degrees.
        const float phase = 2.0f * kPi * t / kBouncePeriodMs;
        lift = kBounceHeight * r * std::sin(phase);
        roll = kSwayAngle * r * std::sin(phase / 4.0f);
    } else if (m_state == STATE_TIPPING) {
        // Grows evenly from upright to a quarter turn: 200 of 400 ms gives 45 degrees.
        // AdvanceState has run first, so t never exceeds 400 here.
        roll = t / float(kTippingMs) * kPi / 2.0f;
    }
    CVector up;
    RotateAroundAxis(CVector(0.0f, 1.0f, 0.0f), up, kAhead, roll);
    pivot->SetOrientation(kAhead, up.Normalised());
    pivot->SetPosition(CVector(0.0f, lift, 0.0f));
}
