// The car's driving step: the driver's record turned into forces on the wheels and a direct turn
// of the body, the car's timers, skids, driving effects, taunts, the engine sound and the rules
// that put a car back on the track.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/UpdateTime.h"
#include "assets/ObjectAssets.h"
#include "assets/PieceTables.h"
#include "media/GameSoundController.h"
#include "render/MathHelpers.h"
#include "render/ParticleSystem.h"
#include "render/ShadowMan.h"
#include "render/Sprite.h"
#include "vehicle/CarObject.h"
#include "vehicle/CarPickupHelper.h"
#include "vehicle/RouteView.h"
#include "world/ContactPoint.h"
#include "world/RaceHost.h"
#include "world/RouteNodeMan.h"
#include "world/Terrain.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"
#include "world/WorldServices.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kReleased = -127;

CGameSoundController* Sound(const CWorldObject& o) {
    return o.GetWorld() ? o.GetWorld()->Services().GetSoundController() : nullptr;
}

CVector Turned(const CVector& v, const CVector& axis, float angle) {
    CVector out;
    RotateAroundAxis(v, out, axis, angle);
    return out;
}

// The low-speed boost of drive and brake: from x1 at standstill towards x(1 + extra) just below
// 0.6, and x1 again from 0.6 on.
float LowSpeedBoost(float force, float v, float extra) {
    if (v >= 0.6f) return force;
    return force + force * (1.0f - (0.6f - v) / 0.6f) * extra;
}

// The velocity a wheel takes when it follows the heading, for an update of dtMs: the heading's
// direction, with the change of the speed across the ground that the follow makes in a reference
// update, by the update's share. The follow keeps the wheel's speed but lays it along the
// heading, so that on a slope it rises with the car and a little of the speed across the ground
// goes in every update: in full at every update, a car climbing a ramp at 4 ms updates lost eight
// times as much of it as at 33 ms, and crawled over the top.
CVector FollowBySpeedKept(const CVector& v, CVector follow, uint32_t dtMs) {
    const float was = std::hypot(v.x, v.z), now = std::hypot(follow.x, follow.z);
    if (was <= 0.0f || now <= 0.0f) return follow;
    const float scale = was * PerReferenceUpdateFactor(now / was, dtMs) / now;
    follow.x *= scale;
    follow.z *= scale;
    return follow;
}

// After a hit the heading turns towards the direction the hit sent the car (d) for 100 ms,
// counted as at reference updates: the timer is set before the update's turn and counted down
// at the start of the next, so at 33 ms it turns in four updates, 132 ms. The lock on the
// steering lasts as long.
constexpr int32_t kHeadingAlignMs =
    int32_t((100 + kReferenceUpdateMs - 1) / kReferenceUpdateMs * kReferenceUpdateMs);

// A reference update's turn: the heading f (flat, unit) blended with d in as many steps as a
// reference update has physics units begun, d's part smaller in each.
CVector TurnTowards(CVector f, CVector d, float length) {
    const int steps = int(std::ceil(float(kReferenceUpdateMs) * GetPhysicsTimeScale()));
    for (int i = 0; i < steps; ++i) {
        d = d * 0.15f;
        f = f * 0.85f + d;
        f.SetLength(length);
        f.NormaliseIfNonZero();
    }
    return f;
}

// The turn of an update of dtMs. The steps of a reference update leave a share of the angle
// between the heading and d still to turn; an update of another length leaves that share raised
// to its own share of a reference update, so that the heading comes round as fast at any update
// length (the steps in full in every update turned a car at 6 ms updates twice as far in the
// 100 ms after a hit as at 33 ms). It is the share left that is raised, not the share turned: the
// latter swung a car at 8 ms updates most of the way round within a reference update.
CVector TurnTowardsDeflection(const CVector& f, const CVector& d, float length, uint32_t dtMs) {
    if (dtMs == kReferenceUpdateMs) return TurnTowards(f, d, length);
    CVector across(d.x, 0.0f, d.z);
    across -= f * across.Dot(f);
    if (!across.NormaliseIfNonZero()) return f;
    const auto angleTo = [&f, &across](const CVector& v) { return std::atan2(v.Dot(across), v.Dot(f)); };
    const CVector turned = TurnTowards(f, d, length);
    const float before = angleTo(CVector(d.x, 0.0f, d.z));
    const float after = angleTo(CVector(turned.x, 0.0f, turned.z));
    if (!(before > 0.0f) || !(after >= 0.0f)) return f;
    const float left = std::clamp((before - after) / before, 0.0f, 1.0f);
    const float turn = before * (1.0f - PerReferenceUpdateFactor(left, dtMs));
    return f * std::cos(turn) + across * std::sin(turn);
}

// The landing particles of the world's theme.
int LandingParticles(const CWorldObject& car) {
    static constexpr int kByTheme[theme::kCount] = {9054, 9043, 9055, 9034};
    const int theme = car.GetWorld() ? car.GetWorld()->Services().GetWorldTheme() : theme::kJungle;
    return kByTheme[theme >= 0 && theme < theme::kCount ? theme : theme::kJungle];
}

}  // namespace

void CCarObject::Update(uint32_t dtMs) {
    if (RaceHost().IsPaused()) return;
    CActiveWorldObject::Update(dtMs);
    const int32_t dt = int32_t(dtMs);
    m_racing.aliveTime += dtMs;

    if (m_racing.respawnTimer != -1) {
        m_racing.respawnTimer -= dt;
        if (m_racing.respawnTimer < 0) Respawn(-1);
    }
    if (m_racing.spinnerShown && m_spinnerMesh)
        m_spinnerMesh->SetForward(Turned(m_spinnerMesh->GetForward(), CVector(0, 1, 0), float(dt) * 0.005f));
    if (m_racing.markerPending) {
        m_racing.markerPending = false;
        ShowPlayerMarker(3000);
    }
    if (m_racing.markerTimer >= 1) {
        m_racing.markerTimer -= dt;
    } else if (m_marker) {
        if (GetSpriteSet()) GetSpriteSet()->RemoveSprite(m_marker);
        m_marker = nullptr;
        m_racing.markerTimer = -1;
    }
    if (m_racing.immobiliseTimer >= 1) {
        m_racing.immobiliseTimer -= dt;
    } else {
        ShowImmobiliseMesh(false);
        m_racing.immobiliseTimer = -1;
    }

    // The record of this update; an immobilised car (or one without a driver) gets the
    // neutral one.
    SDriverControls controls = GetControls();
    if (m_racing.immobiliseTimer > 0) controls = SDriverControls{};
    m_racing.buttons[0] = controls.button0 && !m_racing.buttons[2];
    m_racing.buttons[1] = controls.button1 && !m_racing.buttons[3];
    m_racing.buttons[2] = controls.button0 != 0;
    m_racing.buttons[3] = controls.button1 != 0;
    if (controls.brake != kReleased) controls.throttle = kReleased;
    m_racing.controls = controls;
    PostDrivingTaunts(controls, dtMs);
    const float speed = GetVelocity().Length();
    if (speed > 1.9f && controls.throttle == kReleased) controls.brake = 63;  // engine braking
    if (m_racing.buttons[1] && IsFreeFormTest()) Respawn(-1);

    UpdateTimers(dtMs);
    AlignHeadingAfterHit(dtMs);
    UpdateSkid(controls.throttle, controls.steering, dtMs);
    ApplyThrottle(controls.throttle, dtMs);
    ApplyBrake(controls.brake);
    ApplySteering(controls.steering, controls.throttle, dtMs);
    AnimateWheels(dtMs);
    PoseWheelsAndBody(dtMs);
    SoundHorn(controls);
    UpdateDrivingEffects(dtMs);
    UpdateEffects(dtMs);

    if (GetPosition().y < -20.0f) {
        Respawn(-1);
    } else if (CCollisionRecorder* recorder = GetCollisionRecorder();
               recorder && recorder->GetCollisionFrequency() > 0.5f &&
               !(m_driver && m_driver->IsFinished())) {
        Respawn(-1);
    }
    if (m_racing.buttons[0] && m_pickups) {
        m_pickups->UseHeld();
        if (GetHeldPickupType() < 0) ShowPlayerMarker(1000);
    }
    if (m_pickups) m_pickups->Update(dtMs);
}

void CCarObject::UpdateTimers(uint32_t dtMs) {
    const float h = float(dtMs) * GetPhysicsTimeScale();
    m_racing.effectFirstMs = m_racing.effectClock.UntilNext();
    m_racing.effectUpdates = m_racing.effectClock.Advance(dtMs);
    m_racing.frameCounter += m_racing.effectUpdates;
    m_racing.stoppedTime = IsStopped() ? m_racing.stoppedTime + dtMs : 0;
    if (m_racing.startTimer != -1) {
        m_racing.startTimer += int32_t(dtMs);
        if (m_racing.startTimer > 199) m_racing.startTimer = -1;
    }
    int s = GetControls().steering;
    if (std::abs(s) < 10) s = 0;
    if (s == 0 || (m_racing.steeringAccumulator > 0.0f && s < 0) ||
        (m_racing.steeringAccumulator < 0.0f && s > 0))
        m_racing.steeringAccumulator = 0.0f;
    else
        m_racing.steeringAccumulator += float(s) * h / 127.0f;
}

void CCarObject::ApplyThrottle(int throttle, uint32_t dtMs) {
    if (m_racing.startTimer != -1 || !IsOnGround() || throttle == kReleased ||
        (IsStopped() && m_racing.stoppedTime <= 399)) {
        m_racing.driveSample = SCarRaceState::SDriveSample();
        return;
    }
    const CVector f = GetForward().Normalised();
    const float v = GetVelocity().Length();
    const float top = GetTopSpeed();
    const float full = m_asset->GetDriveForce() * float(throttle + 127) / 254.0f;
    const auto drive = [&](float speed) {
        float force = LowSpeedBoost(full, speed, 3.0f - 1.0f);
        force *= (1.0f - 0.1f) * (1.0f - (top > 0.0f ? speed / top : 1.0f)) + 0.1f;
        return force;
    };
    float force = drive(v);
    if (dtMs < kReferenceUpdateMs) {
        // The drive goes by the speed each reference update of driving begins with, as it does
        // at the reference length. Taken at each short update's start, the boost below 0.6 (up
        // to three times the drive) ended the moment the speed passed 0.6, where a reference
        // update begun just below it pushes three times for all of it: a car left the grid at
        // its own pace at each update length, and the first race's player lost it at 8 ms nearly
        // every time. The speed where a reference update begins within this update is today's
        // carried on at the last update's rate; this update's drive goes by the old speed until
        // then and by the new one after.
        SCarRaceState::SDriveSample& sample = m_racing.driveSample;
        if (sample.lastSpeed >= 0.0f && dtMs > 0) sample.rate = (v - sample.lastSpeed) / float(dtMs);
        sample.lastSpeed = v;
        const uint32_t into = sample.clock.UntilNext();
        const float was = sample.speed;
        if (sample.clock.Advance(dtMs) > 0) {
            sample.speed = v + sample.rate * float(into);
            force = (drive(was) * float(into) + drive(sample.speed) * float(dtMs - into)) / float(dtMs);
        } else {
            force = drive(sample.speed);
        }
    }
    if (v > top) return;
    const CForce push(f * force, CForce::kDrive);
    ApplyForceAt(push, 1);
    ApplyForceAt(push, 2);
}

void CCarObject::ApplyBrake(int brake) {
    if (m_racing.startTimer != -1 || !IsOnGround() || brake == kReleased) return;
    if (IsStopped() && m_racing.stoppedTime <= 799) return;
    const CVector back = GetForward().Normalised() * -1.0f;
    const float v = GetVelocity().Length();
    float b = LowSpeedBoost(m_asset->GetBrakeForce(), v, 2.0f);
    CVector force;
    if (!IsMovingForward()) {
        // Braking from a standstill or while rolling back reverses the car, up to 0.6 x top.
        if (v > GetTopSpeed() * 0.6f) return;
        force = back * m_asset->GetDriveForce();
    } else {
        if (v < 0.6f) b *= 5.0f;
        force = back * b;
        for (uint32_t i = 0; i < GetContactCount(); ++i) GetContactPoint(i)->BrakeToRest();
    }
    const CForce push(force, CForce::kDrive);
    ApplyForceAt(push, 1);
    ApplyForceAt(push, 2);
}

void CCarObject::ApplySteering(int steering, int throttle, uint32_t dtMs) {
    (void)throttle;
    if (m_racing.startTimer != -1 || m_racing.headingAlignTimer != 0) return;
    const float a = steering == 0 ? 0.0f : -float(steering) / 127.0f;
    RotateAboutAxis(CVector(0, 1, 0), m_asset->GetSteeringFactor() * a * 0.04f * float(dtMs));
    for (int i : {3, 4})
        if (CWheelContactPoint* wheel = Wheel(i)) wheel->SetSteering(a);

    // The wheels follow the new heading without losing speed.
    CContactPoint* front = GetContactPoint(3);
    if (!front) return;
    CVector f = GetForward();
    CVector w = front->GetVelocity();
    if (w.IsZero() || !f.NormaliseIfNonZero()) return;
    w.Normalise();
    const float angle = std::acos(std::clamp(w.Dot(f), -1.0f, 1.0f));
    if (std::isnan(angle) || !IsMovingForward() || angle <= 0.0f || m_racing.skidding || !IsOnGround())
        return;
    for (int i : {3, 4, 1, 2}) {
        CContactPoint* point = GetContactPoint(uint32_t(i));
        if (!point || point->GetVelocity().IsZero()) continue;
        const CVector v = point->GetVelocity();
        CVector follow = f * v.Length();
        follow.y = v.y;
        if (dtMs != kReferenceUpdateMs) follow = FollowBySpeedKept(v, follow, dtMs);
        point->SetVelocity(follow);
    }
}

void CCarObject::AlignHeadingAfterHit(uint32_t dtMs) {
    m_racing.headingAlignTimer = std::max(0, m_racing.headingAlignTimer - int32_t(dtMs));
    CCollisionRecorder* recorder = GetCollisionRecorder();
    if (!recorder) return;
    SCollisionEntry entry;
    const bool wall = recorder->FindCurrentByKind(CWorldObject::kCollisionWall, entry);
    const bool object = recorder->FindCurrentByKind(CWorldObject::kCollisionActive, entry);
    if (wall || object) {
        if (m_racing.headingAlignTimer == 0) m_racing.headingAlignClock = CReferenceUpdates();
        m_racing.headingAlignTimer = kHeadingAlignMs;
    }
    // The direction is taken where each reference update of the turn begins and held between:
    // a 33 ms update turns towards the way the hit sent the car for all of its time, where at
    // short updates the tyres' grip had laid the car's way back along its heading within a few
    // ms, and the heading came round a fraction as far (after a graze, 3 degrees at 8 ms
    // updates against 12 at 33 ms).
    const bool takeDirection = m_racing.headingAlignClock.Advance(dtMs) > 0;
    uint32_t persistence = 0;
    SCollisionEntry previous;
    if (!recorder->FindPreviousByKind(CWorldObject::kCollisionWall, previous, persistence))
        recorder->FindPreviousByKind(CWorldObject::kCollisionActive, previous, persistence);
    if (persistence >= 6) {
        m_racing.headingAlignTimer = 0;
        return;
    }
    if (m_racing.headingAlignTimer == 0) return;
    const CVector forward = GetForward();
    CVector f(forward.x, 0.0f, forward.z);
    const float length = f.Length();
    if (!f.NormaliseIfNonZero()) return;
    if (takeDirection && !recorder->GetPushOut(m_racing.headingAlignDirection))
        m_racing.headingAlignDirection = GetVelocity();
    CVector d = m_racing.headingAlignDirection;
    if (GetVelocity().Length() < 0.4f || !d.NormaliseIfNonZero()) return;
    if (d.Dot(f) < 0.0f) return;  // deflected backwards: no turn
    if (d.Dot(f) <= 0.25f) return;
    f = TurnTowardsDeflection(f, d, length, dtMs);
    f.y = forward.y;
    if (f.NormaliseIfNonZero()) SetAxes(f, GetUp());
}

void CCarObject::UpdateSkid(int throttle, int steering, uint32_t dtMs) {
    (void)throttle;
    (void)steering;
    const float v = GetVelocity().Length();
    const float top = GetTopSpeed();
    const CVector p = GetPosition();
    const float limit = (1.0f + (1.0f - (top > 0.0f ? v / top : 1.0f)) * 12.0f) * GetSlideThreshold() *
                        RaceHost().GetThemeSkidThreshold(int(p.x), int(p.z));
    if (m_racing.skidding && !m_racing.skidFresh) {
        m_racing.skidStopTimer += int32_t(dtMs);
        if (m_racing.skidStopTimer > 60) StopSkid();
    }
    if (v <= 1.4f) {
        m_racing.skidFresh = false;
        StopSkid();
        m_racing.steeringAccumulator = 0.0f;
        return;
    }
    if (std::abs(m_racing.steeringAccumulator) <= limit) {
        if (m_racing.skidding) {
            m_racing.skidFresh = false;
            m_racing.skidStopTimer = 0;
        }
    } else if (!m_racing.skidding) {
        StartSkid();
    }
}

void CCarObject::StartSkid() {
    const int slot = GetDriverSlot();
    if (CGameSoundController* sound = Sound(*this); sound && slot >= 0) sound->PlayCarSound(slot, 51055);
    m_racing.skidding = true;
    m_racing.skidFresh = true;
    m_racing.skidMarkTime = 0;
}

void CCarObject::StopSkid() {
    const int slot = GetDriverSlot();
    if (CGameSoundController* sound = Sound(*this); sound && slot >= 0 && m_racing.skidding)
        sound->StopCarSound(slot);
    m_racing.skidding = false;
}

void CCarObject::SoundHorn(const SDriverControls& controls) {
    (void)controls;
    if (m_racing.buttons[0] && GetHeldPickupType() < 0 && m_asset) PlayEventSound(m_asset->GetHornSound());
}

void CCarObject::UpdateDrivingEffects(uint32_t dtMs) {
    const float speed = GetVelocity().Length();
    const bool onGround = IsOnGround();
    const bool braking = m_racing.controls.brake != kReleased && speed > GetTopSpeed() * 0.35f &&
                         IsMovingForward() && !m_racing.skidding && onGround;
    const bool marking = m_racing.skidding && m_racing.skidMarkTime < 1000 && onGround;
    if (marking) m_racing.skidMarkTime += int32_t(dtMs);
    const bool twoWheels =
        m_racing.effectRunning[EFFECT_TWO_WHEELS] && m_racing.controls.throttle != kReleased;
    CShadowMan* shadows = GetGlobalShadowMan();
    // Once for each reference update that begins in this one: as much smoke and as many marks per
    // second at any update length. The marks lie where the car comes to be at that moment of the
    // update (it drives on from here through the update's steps), as evenly spaced as the
    // reference updates'.
    const uint32_t n = m_racing.effectUpdates;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t frame = m_racing.frameCounter - (n - 1 - i);
        const float atMs = float(m_racing.effectFirstMs + i * kReferenceUpdateMs);
        const CVector ahead = GetVelocity() * (atMs * GetPhysicsTimeScale());
        if (braking) {
            SpawnParticles(9001, GetPosition());
            PlayEventSound(51050);
        }
        if (marking) {
            if (shadows) shadows->AddSkidMarks(this, ahead);
            if (frame % 3 != 0) SpawnParticles(9001, GetPosition());
        }
        if (twoWheels) {
            const CVector at = GetVisualPosition();
            const CVector side = Turned(GetForward(), CVector(0, 1, 0), kPi / 2.0f) * 2.0f;
            SpawnParticles(9019, at + side);
            SpawnParticles(9019, at - side);
            if (onGround && shadows) shadows->AddSkidMarks(this, ahead);
        }
    }
}

void CCarObject::PostDrivingTaunts(const SDriverControls& controls, uint32_t dtMs) {
    const int32_t dt = int32_t(dtMs);
    m_racing.throttleHeld = controls.throttle != kReleased ? m_racing.throttleHeld + dt : 0;
    m_racing.brakeHeld = controls.brake != kReleased ? m_racing.brakeHeld + dt : 0;
    if (IsOnGround()) {
        if (m_racing.airTime > 400) {
            if (m_racing.airTime <= 1000) {
                PlayEventSound(51040);
                PostTaunt(27);
            } else {
                PostTaunt(27);
                PlayEventSound(51041);
            }
            SpawnParticles(LandingParticles(*this), GetPosition());
        }
        m_racing.airTime = 0;
    } else {
        m_racing.airTime += dt;
    }
    const float signedSpeed = GetSignedSpeed();
    if (m_racing.yawAccumulator > kPi / 10.0f)
        PostTaunt(5);
    else if (m_racing.yawAccumulator < -kPi / 10.0f)
        PostTaunt(4);
    else if (signedSpeed < -0.3f && controls.throttle == kReleased)
        PostTaunt(16);
    if (m_racing.brakeHeld > 0 && signedSpeed > 1.0f) PostTaunt(3);
    const float speed = GetVelocity().Length();
    PostTaunt(speed <= 0.1f ? 19 : 29);
    if (m_racing.airTime > 100 && GetPosition().y > 2.0f) {
        PostTaunt(8);
        PostTaunt(8);
    }
    if (m_racing.stoppedTime >= 5001 || speed < 0.13f) PostTaunt(30);
}

void CCarObject::StepContactPoints(uint32_t dtMs) {
    CActiveWorldObject::StepContactPoints(dtMs);
    const float y = GetYawChange();
    if (y == 0.0f) {
        m_racing.yawAccumulator = 0.0f;
    } else if ((y <= 0.1f && m_racing.yawAccumulator <= 0.1f) ||
               (y >= -0.1f && m_racing.yawAccumulator >= -0.1f)) {
        m_racing.yawAccumulator += y;
    } else {
        m_racing.yawAccumulator = 0.0f;
    }
}

void CCarObject::FinishStep(uint32_t dtMs) {
    CActiveWorldObject::FinishStep(dtMs);
    const float pitch = GetEnginePitch(m_racing.controls.throttle, dtMs);
    const int slot = GetDriverSlot();
    if (CGameSoundController* sound = Sound(*this); sound && slot >= 0)
        sound->SetCarPosition(slot, GetPosition().ToQU(), pitch);
}

float CCarObject::GetEnginePitch(int throttle, uint32_t dtMs) {
    // The pitch rises in the air and slews towards its target by a reference update's amount
    // in each reference update's time.
    const float share = PerReferenceUpdate(dtMs);
    const float top = GetTopSpeed();
    float p = top > 0.0f ? std::abs(GetVelocity().Length() / top) : 0.0f;
    if (!IsOnGround() && throttle > kReleased) p = m_racing.enginePitch + 0.01f * share;
    if (throttle > kReleased) p += 0.3f;
    p = std::clamp(p, m_racing.enginePitch - 0.02f * share, m_racing.enginePitch + 0.02f * share);
    m_racing.enginePitch = p;
    const float maximum = (m_asset ? m_asset->GetMaxEnginePitch() : 0.0f) + 0.3f;
    return std::max(0.0f, std::min(p + 1.0f, maximum));
}

// How many route nodes a respawn may step back to leave a stunt piece.
constexpr int kRespawnStepsBack = 6;

void CCarObject::Respawn(int delayMs) {
    if (m_racing.aliveTime <= 199) return;
    if (m_pickups) m_pickups->ClearCooldown();
    if (delayMs != -1) {
        m_racing.respawnTimer = delayMs;
        return;
    }
    m_racing.respawnTimer = -1;
    // The car leaves this place in a moment: the system stays where it was, owned by no one.
    CParticleSystem::Spawn(9071, GetPosition() + CVector(0, 5, 0), nullptr, -1.0f);
    if (IsFreeFormTest() && !m_racing.buttons[1]) return;
    m_racing.enginePitch = 0.0f;
    CancelPickup(true);
    m_racing.bodyPitch = m_racing.bodyRoll = 0.0f;
    if (m_driver && m_driver->IsHuman()) ShowPlayerMarker(1000);

    // Back to the centre of the last node the driver reached; without a route, or a node, the
    // car is put back where it is.
    CRouteView& route = RouteView();
    SRouteNodeInfo node;
    int n = m_driver ? m_driver->GetLastReachedNode() : 0;
    CVector target = GetPosition();
    float nodeY = 0.0f;
    bool haveNode =
        route.GetNodeCount() > 0 && route.GetNode(std::clamp(n, 0, route.GetNodeCount() - 1), node);
    // Not onto a stunt piece but onto the road before it: put back on the piece at a standstill
    // (on the timed death's gate, in the pit, on the fans) a car was taken again, or stood on
    // the piece's roof, over and over, before it got going.
    for (int back = 0; haveNode && node.routeKind == CRouteNodeMan::kRouteSpecial && back < kRespawnStepsBack;
         ++back) {
        const int previous = n - 1 < 0 ? (route.IsRouteBroken() ? -1 : route.GetNodeCount() - 1) : n - 1;
        SRouteNodeInfo before;
        if (previous < 0 || !route.GetNode(previous, before)) break;
        n = previous;
        node = before;
    }
    if (haveNode) {
        target = node.centre;
        nodeY = node.centre.y;
        if (!route.IsRouteBroken() && m_driver) {
            // A watched car in the same cell: put this one 8 units away from it.
            const CVector cell = CWorldGrid::WorldToCell(target);
            for (int i = 0; i < m_driver->GetWatchedCarCount(); ++i) {
                const CDrivenCar* other = m_driver->GetWatchedCar(i);
                if (!other) continue;
                const CVector otherCell = CWorldGrid::WorldToCell(other->GetCarPosition());
                if (otherCell.x != cell.x || otherCell.z != cell.z) continue;
                const CVector o = other->GetCarPosition();
                const CVector options[4] = {
                    CVector(target.x + 8, 0, target.z), CVector(target.x - 8, 0, target.z),
                    CVector(target.x, 0, target.z + 8), CVector(target.x, 0, target.z - 8)};
                int best = 0;
                float bestDistance = -1.0f;
                for (int k = 0; k < 4; ++k) {
                    const float d = (CVector(options[k].x, o.y, options[k].z) - o).Length();
                    if (d > bestDistance) bestDistance = d, best = k;
                }
                target = options[best];
                nodeY = 0.0f;
                break;
            }
        }
    }
    // Without a node the car drops back onto the ground where it is.
    float ground = 0.0f;
    if (CWorldTopography* topography = RaceHost().GetTopography())
        ground = topography->GetHeightAt(target.x, target.z, nullptr, nullptr);
    target.y = ground + 25.0f + nodeY;
    SetPosition(target);

    if (haveNode) {
        int from = n, to = n + 1;
        const int k = route.FindNodeInCell(target, n + 1);
        if (k >= 0) from = k, to = k + 1;
        const int count = route.GetNodeCount();
        SRouteNodeInfo a, b;
        const auto wrap = [count](int i) { return i < 0 ? count - 1 : (i >= count ? 0 : i); };
        if (route.GetNode(wrap(from), a) && route.GetNode(wrap(to), b)) {
            CVector direction = b.centre - a.centre;
            if (direction.NormaliseIfNonZero()) SetAxes(direction, CVector(0, 1, 0));
        }
        if (m_driver) m_driver->SetRouteNodeIndex(to);
    }
    ResetBodyPivot();
    SetVelocity(CVector(0, 0, 0));
    SetCollisionDelay(3000);
    SetPhysicsEnabled(true);
    m_racing.aliveTime = 0;
    if (CCollisionRecorder* recorder = GetCollisionRecorder()) recorder->ClearFrequency();
    for (uint32_t i = 0; i < GetContactCount(); ++i) {
        CContactPoint* point = GetContactPoint(i);
        point->MoveTo(point->GetPosition());
    }
    SpawnParticles(9007, target);
    PlayEventSound(50026);
    if (m_driver) m_driver->OnCarReset();
    RaceHost().OnCarRespawned(*this);
}
