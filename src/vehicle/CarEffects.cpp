// The car's timed effects and stunt state, the player marker and immobilising, and the wheel and
// body animation. All of it moves the drawn hierarchy (the body pivot, the hubs, the tyres), never
// the physical car.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/GameStateMan.h"
#include "assets/ObjectAssets.h"
#include "render/MathHelpers.h"
#include "render/Random.h"
#include "render/Sprite.h"
#include "vehicle/CarObject.h"
#include "vehicle/CarPickupHelper.h"
#include "world/ContactPoint.h"
#include "world/WorldContent.h"
#include "world/WorldServices.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// The value a throttle or brake holds while released; the tilt and the wheel lock compare against
// it, not against 0.
constexpr int kReleased = -127;

// A car with no world counts as outside the race, so callers need no null check of their own.
bool InRaceState(const CWorldObject& o) {
    return o.GetWorld() && o.GetWorld()->Services().GetGameState() == STATE_RACE;
}

CVector Turned(const CVector& v, const CVector& axis, float angle) {
    CVector out;
    RotateAroundAxis(v, out, axis, angle);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stunt state and effects

bool CCarObject::SetStuntState(int state) {
    // Only the state being left is tested, not the new one. From STUNT_LOOP (6) or STUNT_PIT (8)
    // this returns false, and the stunt effects' Start methods then give up before they write to
    // their slot.
    if (m_racing.stuntState < -1 || m_racing.stuntState > 4) return false;  // held by a loop or pit piece
    m_racing.stuntState = state;
    return true;
}

// Writes the state directly instead of going through SetStuntState, so it lets go of a loop or pit
// state as well.
void CCarObject::ClearStuntState() {
    m_racing.stuntState = STUNT_NONE;
    ResetBodyPivot();
}

// The rest pose is forward -z, up +y, no offset. GetVisualForward, GetVisualUp and
// GetVisualPosition convert from this same frame, so the two must stay in step.
void CCarObject::ResetBodyPivot() {
    if (!m_pivot) return;
    m_pivot->SetOrientation(CVector(0, 0, -1), CVector(0, 1, 0));
    m_pivot->SetPosition(CVector(0, 0, 0));
}

// Spin, bob and rumble shut each other out because all three move the pivot. The state is claimed
// before the slot is filled, so a refused start leaves the effect's data as it was.
void CCarObject::StartSpin(float strength, int32_t durationMs, const CVector& axis, bool decay) {
    if (m_racing.effectRunning[EFFECT_SPIN] || m_racing.effectRunning[EFFECT_BOB] ||
        m_racing.effectRunning[EFFECT_RUMBLE])
        return;
    if (!SetStuntState(STUNT_SPIN)) return;
    m_racing.spinStrength = strength;
    m_racing.spinAxis = axis;
    m_racing.spinDecay = decay;
    m_racing.effectRunning[EFFECT_SPIN] = true;
    m_racing.effectElapsed[EFFECT_SPIN] = 0;
    m_racing.effectDuration[EFFECT_SPIN] = durationMs;
    PostTaunt(strength <= 12.0f ? 12 : 11);
}

void CCarObject::StartRumble(float amplitude, int32_t durationMs) {
    if (m_racing.effectRunning[EFFECT_SPIN] || m_racing.effectRunning[EFFECT_BOB] ||
        m_racing.effectRunning[EFFECT_RUMBLE])
        return;
    // The boost and the spin pickups own the body while they run.
    const int pickup = GetActivePickupType();
    // This test comes before SetStuntState, so a car under either pickup keeps the stunt state it
    // has.
    if (pickup == kPickupBoost || pickup == kPickupSpin) return;
    if (!SetStuntState(STUNT_RUMBLE)) return;
    // Too slow to shake: the state says rumble all the same, but nothing runs.
    if (GetVelocity().Length() < 0.4f) return;
    m_racing.rumbleAmplitude = amplitude;
    m_racing.effectRunning[EFFECT_RUMBLE] = true;
    m_racing.effectElapsed[EFFECT_RUMBLE] = 0;
    m_racing.effectDuration[EFFECT_RUMBLE] = durationMs;
}

// There is no test for a running lean: a second call restarts the time. leanAngle is left alone,
// so the body goes on from its present lean without a jump.
void CCarObject::StartTurnTable(int32_t durationMs) {
    if (!SetStuntState(STUNT_LEAN)) return;
    m_racing.effectRunning[EFFECT_LEAN] = true;
    m_racing.effectElapsed[EFFECT_LEAN] = 0;
    m_racing.effectDuration[EFFECT_LEAN] = durationMs;
}

// Works like StartTurnTable: a repeated call restarts the time and the tilt carries on from
// tiltAngle.
void CCarObject::StartOnTwoWheels(int32_t durationMs) {
    if (!SetStuntState(STUNT_TWO_WHEELS)) return;
    m_racing.effectRunning[EFFECT_TWO_WHEELS] = true;
    m_racing.effectElapsed[EFFECT_TWO_WHEELS] = 0;
    m_racing.effectDuration[EFFECT_TWO_WHEELS] = durationMs;
}

// Takes no stunt state, so it can run beside a spin or a rumble; only the bob keeps it out. A
// repeated call restarts the time.
void CCarObject::StartInvisibility(int32_t durationMs, bool wheelsToo) {
    if (m_racing.effectRunning[EFFECT_BOB]) return;
    m_racing.effectRunning[EFFECT_INVISIBILITY] = true;
    m_racing.effectElapsed[EFFECT_INVISIBILITY] = 0;
    m_racing.effectDuration[EFFECT_INVISIBILITY] = durationMs;
    SetMeshVisible(m_body, false);
    RemoveOwnShadow();
    if (wheelsToo)
        for (CWorldObject* hub : m_hubs) SetMeshVisible(hub, false);
}

// Besides the other body effects, a held pickup or invisibility also refuses the start.
void CCarObject::StartCrazy(int32_t durationMs, int32_t periodMs, float height, bool withSprite) {
    if (m_racing.effectRunning[EFFECT_SPIN] || m_racing.effectRunning[EFFECT_BOB] ||
        m_racing.effectRunning[EFFECT_RUMBLE] || m_racing.effectRunning[EFFECT_INVISIBILITY] ||
        GetHeldPickupType() >= 0)
        return;
    if (!SetStuntState(STUNT_BOB)) return;
    m_racing.bobPeriod = periodMs;
    m_racing.bobHeight = height;
    m_racing.effectRunning[EFFECT_BOB] = true;
    m_racing.effectElapsed[EFFECT_BOB] = 0;
    m_racing.effectDuration[EFFECT_BOB] = durationMs;
    // The pointer is kept so that EndEffect can take the sprite out again; it stays null when no
    // sprite was asked for.
    if (withSprite && GetSpriteSet())
        m_bobSprite = GetSpriteSet()->AddSprite(8.0f, 9516, CVector(0, 8, 0), 1.0f, 1.0f, 1.0f);
}

// The factors are multiplied into the asset's own parameters, so a second start while one runs
// must be refused: it would overwrite the factors that the end needs to undo the first.
void CCarObject::StartParamsEffect(const float factors[7], int32_t durationMs) {
    if (!m_asset || m_racing.effectRunning[EFFECT_HANDLING] || m_racing.effectRunning[EFFECT_INVISIBILITY])
        return;
    // The end divides by each factor: a change it could not undo (a factor of 0, or one so small
    // that its reciprocal is not finite, or a factor that is not finite itself) is refused. Small
    // factors are not: the crazy handling scales the steering by 0.0001.
    for (int i = 0; i < 7; ++i)
        if (!std::isfinite(factors[i]) || !std::isfinite(1.0f / factors[i])) return;
    std::copy(factors, factors + 7, m_racing.factors);
    m_racing.effectRunning[EFFECT_HANDLING] = true;
    m_racing.effectElapsed[EFFECT_HANDLING] = 0;
    m_racing.effectDuration[EFFECT_HANDLING] = durationMs;
    m_asset->ScaleParameters(factors[0], factors[1], factors[2], factors[3], factors[4], factors[5],
                             factors[6]);
}

// Does nothing for an idle slot, so calling it twice undoes the handling factors only once. The
// slot is marked idle first, then the effect's mark on the car is removed.
void CCarObject::EndEffect(int slot) {
    if (slot < 0 || slot >= kEffectSlots || !m_racing.effectRunning[slot]) return;
    m_racing.effectRunning[slot] = false;
    m_racing.effectElapsed[slot] = 0;
    m_racing.effectDuration[slot] = 0;
    switch (slot) {
    case EFFECT_SPIN: ClearStuntState(); break;
    case EFFECT_RUMBLE:
        if (m_pivot) m_pivot->SetPosition(CVector(0, 0, 0));
        ClearStuntState();
        break;
    case EFFECT_LEAN:
        ClearStuntState();
        // Zeroed so that the next lean starts from level.
        m_racing.leanAngle = 0.0f;
        break;
    case EFFECT_TWO_WHEELS:
        ClearStuntState();
        m_racing.tiltAngle = 0.0f;
        break;
    case EFFECT_INVISIBILITY:
        SetMeshVisible(m_body, true);
        // All hubs are shown again, whether or not the start hid them.
        for (CWorldObject* hub : m_hubs) SetMeshVisible(hub, true);
        AddOwnShadow();
        break;
    case EFFECT_BOB:
        if (m_bobSprite && GetSpriteSet()) GetSpriteSet()->RemoveSprite(m_bobSprite);
        m_bobSprite = nullptr;
        ClearStuntState();
        break;
    case EFFECT_HANDLING:
        // Undoes the start's scaling by the reciprocals: a parameter scaled by 0.25 is now scaled
        // by 4. StartParamsEffect has already refused factors for which this would not work.
        if (m_asset)
            m_asset->ScaleParameters(1.0f / m_racing.factors[0], 1.0f / m_racing.factors[1],
                                     1.0f / m_racing.factors[2], 1.0f / m_racing.factors[3],
                                     1.0f / m_racing.factors[4], 1.0f / m_racing.factors[5],
                                     1.0f / m_racing.factors[6]);
        std::fill(std::begin(m_racing.factors), std::end(m_racing.factors), 0.0f);
        break;
    default: break;
    }
}

// Idle slots are skipped, so a loop or pit state with no stunt effect running is still set
// afterwards.
void CCarObject::EndAllEffects() {
    for (int i = 0; i < kEffectSlots; ++i) EndEffect(i);
}

// Moves each running effect on by one update, then ends those whose time is up. The blocks share
// one pivot and their order matters: the lean and the two-wheel tilt reset it, discarding what an
// earlier block did to it in this update.
void CCarObject::UpdateEffects(uint32_t dtMs) {
    const int32_t dt = int32_t(dtMs);
    // The lean's and the tilt's steps are a reference update's, taken in its time.
    const float share = PerReferenceUpdate(dtMs);
    if (m_racing.effectRunning[EFFECT_SPIN]) {
        // At least 1, since the duration is a divisor below.
        const int32_t duration = std::max(1, m_racing.effectDuration[EFFECT_SPIN]);
        // This update's part of the turn: strength 12 over 1000 ms gives 0.24 for a 20 ms update.
        // With decay that is 0.48 at the start, 0.24 halfway and 0 at the end.
        float angle = float(dt) / float(duration) * m_racing.spinStrength;
        // With decay the turn slows to nothing; the total stays the strength.
        if (m_racing.spinDecay)
            angle *= 2.0f * (1.0f - float(m_racing.effectElapsed[EFFECT_SPIN]) / float(duration));
        // The turns add up on the pivot from update to update, so it is not reset here; EndEffect
        // straightens it. A zero axis gives no turn, but the time still runs.
        if (m_pivot && !m_racing.spinAxis.IsZero()) m_pivot->Rotate(m_racing.spinAxis, angle);
        m_racing.effectElapsed[EFFECT_SPIN] += dt;
    }
    if (m_racing.effectRunning[EFFECT_RUMBLE]) {
        // A new shake each reference update, the body held in it between: as many shakes a
        // second at any update length.
        if (m_pivot && m_racing.effectUpdates > 0) {
            // The height is drawn afresh each time, while the two small turns start from the
            // present forward and so add up until the effect ends. The turn about z shows only
            // once the forward has left that axis.
            m_pivot->SetPosition(CVector(0, RandomFloat(0.0f, m_racing.rumbleAmplitude), 0));
            CVector forward = m_pivot->GetForward();
            forward = Turned(forward, CVector(1, 0, 0), RandomFloat(-0.07f, 0.07f));
            forward = Turned(forward, CVector(0, 0, 1), RandomFloat(-0.07f, 0.07f));
            m_pivot->SetForward(forward);
        }
        PostTaunt(m_racing.rumbleAmplitude > 0.5f ? 7 : 6);
        m_racing.effectElapsed[EFFECT_RUMBLE] += dt;
    }
    if (m_racing.effectRunning[EFFECT_BOB]) {
        const int32_t elapsed = m_racing.effectElapsed[EFFECT_BOB],
                      duration = m_racing.effectDuration[EFFECT_BOB];
        const float period = float(std::max(1, m_racing.bobPeriod));
        // Swings by 1 either side of bobHeight. With height 3 and period 1000, at 250 ms the sine
        // is 1 and y is 4; the fade-in then scales it by 250/400 to 2.5.
        float y = std::sin(2.0f * kPi * float(elapsed) / period) * 1.0f + m_racing.bobHeight;
        // Faded in over the first 400 ms and out over the last 400 ms.
        if (elapsed < 400) y *= float(elapsed) / 400.0f;
        // Both fades apply at once in a bob shorter than 800 ms: at 200 of 500 ms y is scaled by
        // 0.5 and then by 0.75.
        if (duration - elapsed < 400) y *= float(std::max(0, duration - elapsed)) / 400.0f;
        if (m_pivot) m_pivot->SetPosition(CVector(0, y, 0));
        m_racing.effectElapsed[EFFECT_BOB] += dt;
    }
    // Only the time runs here; the parameters were scaled at the start and are scaled back by
    // EndEffect.
    if (m_racing.effectRunning[EFFECT_HANDLING]) m_racing.effectElapsed[EFFECT_HANDLING] += dt;
    if (m_racing.effectRunning[EFFECT_INVISIBILITY]) {
        m_racing.effectElapsed[EFFECT_INVISIBILITY] += dt;
        PostTaunt(20);
    }
    if (m_racing.effectRunning[EFFECT_LEAN]) {
        m_racing.effectElapsed[EFFECT_LEAN] += dt;
        // The angle below is the whole lean, not a step, so the pivot must start from rest or the
        // leans would pile up.
        ResetBodyPivot();
        float a = std::clamp(m_racing.yawAccumulator * 0.27f, -kPi / 4.0f, kPi / 4.0f);
        // The lean follows its target by at most 0.1 per reference update. With yawAccumulator 2
        // the target is 0.54; from 0.3 the lean goes to 0.4, 0.5 and then 0.54.
        a = std::clamp(a, m_racing.leanAngle - 0.1f * share, m_racing.leanAngle + 0.1f * share);
        if (m_pivot) {
            m_pivot->Rotate(CVector(0, 0, -1), a);
            // Raises the body in proportion to the lean, up to 1.2 at a full lean to either side.
            m_pivot->SetPosition(CVector(0, std::abs(a / (kPi / 4.0f) * 1.2f), 0));
        }
        m_racing.leanAngle = a;
    }
    if (m_racing.effectRunning[EFFECT_TWO_WHEELS]) {
        float tilt = m_racing.tiltAngle;
        // A released throttle takes off 0.21 per reference update, but the climb below still adds
        // its 0.004375: a tilt of 0.5 becomes 0.29 and then 0.294375.
        if (m_racing.controls.throttle == kReleased) tilt = std::max(0.0f, tilt - 0.07f * 3.0f * share);
        m_racing.effectElapsed[EFFECT_TWO_WHEELS] += dt;
        ResetBodyPivot();
        // The tilt climbs slowly towards a quarter of pi and snaps to it once within 0.07, so it
        // settles there exactly.
        const float target = kPi / 4.0f;
        if (tilt < target - 0.07f)
            tilt += 0.07f * 0.0625f * share;
        else if (tilt > target + 0.07f)
            tilt -= 0.0625f * tilt * share;
        else
            tilt = target;
        tilt = std::clamp(tilt, -kPi / 4.0f, kPi / 4.0f);
        // Full lift is 2.4, or 6 for this one asset; it shrinks with the tilt as in the lean.
        const float lift = GetAssetId() == 60008 ? 2.4f * 2.5f : 2.4f;
        if (m_pivot) {
            m_pivot->Rotate(CVector(1, 0, 0), tilt);
            m_pivot->SetPosition(CVector(0, std::abs(tilt / (kPi / 4.0f) * lift), 0));
        }
        m_racing.tiltAngle = tilt;
    }
    // Ends an effect only once its time is exceeded: 100 ms at 20 ms updates ends on the sixth
    // update, at 120, not on the fifth. This runs after all the blocks, so the last step is undone
    // by EndEffect in the same call.
    for (int i = 0; i < kEffectSlots; ++i)
        if (m_racing.effectRunning[i] && m_racing.effectElapsed[i] > m_racing.effectDuration[i]) EndEffect(i);
}

void CCarObject::ShowPlayerMarker(int32_t ms) {
    // A marker already up, or a timer still running, makes this call do nothing; the time is not
    // extended.
    if (!InRaceState(*this) || m_racing.markerTimer >= 1 || m_marker) return;
    if (!m_driver || !m_driver->IsHuman() || m_driver->GetSlot() < 0 || m_driver->GetSlot() > 3) return;
    if (!GetSpriteSet()) return;
    // Each slot has its own sprite number: slot 2 takes 60304. The slot test above keeps the sum
    // within 60302 to 60305.
    m_marker =
        GetSpriteSet()->AddSprite(4.0f, 60302 + m_driver->GetSlot(), CVector(0, 10, 0), 1.0f, 1.0f, 1.0f);
    m_racing.markerTimer = ms;
}

// Replaces the time left, does not add to it. The mesh stays shown until ShowImmobiliseMesh(false)
// is called.
void CCarObject::Immobilise(int32_t ms) {
    m_racing.immobiliseTimer = ms;
    ShowImmobiliseMesh(true);
}

void CCarObject::CutSpeed(const CVector& velocity) {
    SetVelocity(velocity);
    // Kept, the drive's sample went on from the speed before the cut at short updates, and the
    // drive boosted the car as if it were still moving at it.
    m_racing.driveSample = SCarRaceState::SDriveSample();
}

void CCarObject::ShowImmobiliseMesh(bool on) { SetMeshVisible(m_immobiliseMesh, on); }

void CCarObject::ShowSpinnerMesh(bool on) {
    // Stays false for a car that has no spinner object, even when asked to show it.
    m_racing.spinnerShown = on && m_spinnerMesh;
    SetMeshVisible(m_spinnerMesh, on);
}

// Accepts null and objects without a mesh, so callers pass optional parts unchecked.
void CCarObject::SetMeshVisible(CWorldObject* object, bool on) {
    if (object && object->GetMesh()) object->GetMesh()->SetVisible(on, true);
}

// ---------------------------------------------------------------------------------------------
// Wheel and body animation

float CCarObject::GetSignedSpeed() const {
    const float speed = GetVelocity().Length();
    return IsMovingForward() ? speed : -speed;
}

// The speed lost since the previous velocity, negated when the car is not moving forward: 5 down
// to 4 gives 1 going forward and -1 in reverse. It covers a whole update, so PoseWheelsAndBody
// divides it by the update's share.
float CCarObject::GetDeceleration() const {
    const float d = GetPreviousVelocity().Length() - GetVelocity().Length();
    return IsMovingForward() ? d : -d;
}

float CCarObject::GetYawChange() const {
    // While this timer is not 0 the heading's change is not counted as a turn.
    if (m_racing.headingAlignTimer != 0) return 0.0f;
    CVector saved = GetSavedForward(), now = GetForward();
    // Both headings are flattened so that pitching on a slope is not read as turning. A heading
    // that points straight up or down has nothing left to normalise and gives 0.
    saved.y = 0.0f;
    now.y = 0.0f;
    if (!saved.NormaliseIfNonZero() || !now.NormaliseIfNonZero()) return 0.0f;
    // Rounding can put the dot product of two unit vectors just past 1, where acos gives NaN,
    // hence the clamp.
    const float angle = std::acos(std::clamp(saved.Dot(now), -1.0f, 1.0f));
    if (std::isnan(angle)) return 0.0f;
    // acos gives only the size; the side comes from the cross product's y. Turning from -z towards
    // -x is positive.
    return saved.CrossProduct(now).y < 0.0f ? -angle : angle;
}

// Takes the pivot's forward out of the rest frame and into the car's. With the pivot at rest the
// result is the car's own forward.
CVector CCarObject::GetVisualForward() const {
    if (!m_pivot) return GetForward();
    CVector axis = m_pivot->GetForward();
    ChangeFrameOfPointsByFrames(&axis, 1, CVector(0, 0, -1), CVector(0, 1, 0), GetForward(), GetUp());
    return axis;
}

CVector CCarObject::GetVisualUp() const {
    if (!m_pivot) return GetUp();
    CVector axis = m_pivot->GetUp();
    ChangeFrameOfPointsByFrames(&axis, 1, CVector(0, 0, -1), CVector(0, 1, 0), GetForward(), GetUp());
    return axis;
}

CVector CCarObject::GetVisualPosition() const {
    if (!m_pivot) return GetPosition();
    // The offset is in the car's frame, so it is turned before it is added: a body lift goes along
    // the car's up, not the world's.
    CVector offset = m_pivot->GetPosition();
    ChangeFrameOfPointsByFrames(&offset, 1, CVector(0, 0, -1), CVector(0, 1, 0), GetForward(), GetUp());
    return GetPosition() + offset;
}

void CCarObject::AnimateWheels(uint32_t dtMs) {
    // During a collision the wheels hold their last pose.
    if (IsColliding()) return;
    // A tyre turns by the speed, and an airborne wheel drops, a reference update's amount in each
    // reference update's time.
    const float share = PerReferenceUpdate(dtMs);
    // Hubs 1 and 2 are the front wheels (points 3 and 4) and roll about +x; 3 and 4 the rear.
    static const CVector kRollAxis[4] = {CVector(1, 0, 0), CVector(1, 0, 0), CVector(-1, 0, 0),
                                         CVector(-1, 0, 0)};
    // Hubs and contact points are numbered differently: m_hubs[0] belongs to point 3 and m_hubs[2]
    // to point 1.
    static constexpr int kPointOfHub[4] = {3, 4, 1, 2};
    const float s = GetSignedSpeed();
    // A car braking while it moves forward locks its wheels.
    if (s != 0.0f && (m_racing.controls.brake == kReleased || !IsMovingForward()))
        for (int i = 0; i < 4; ++i)
            if (m_tyres[i]) m_tyres[i]->Rotate(kRollAxis[i], s * 1.0f * share);
    // Below this speed the front hubs keep the angle they last had.
    if (GetVelocity().Length() > 0.05f) {
        // Both front hubs take the steer angle of this one wheel, or 0 when it is absent.
        CWheelContactPoint* wheel = Wheel(3);
        float angle = (wheel ? wheel->GetSteerAngle() : 0.0f) * 1.8f;
        if (!IsMovingForward()) angle = -angle;
        for (int i = 0; i < 2; ++i) {
            if (!m_hubs[i]) continue;
            // Put straight first, so that the angle is the whole steer and does not build up over
            // updates.
            m_hubs[i]->SetForward(CVector(0, 0, 1));
            m_hubs[i]->Rotate(CVector(0, 1, 0), angle);
        }
    }
    if (!m_asset) return;
    float rest[3];
    m_asset->GetWheel3Position(rest);
    // Wheel 3's rest height sets the lowest point for all four hubs.
    const float lowest = rest[1] - m_droopLimit;
    for (int i = 0; i < 4; ++i) {
        CContactPoint* point = GetContactPoint(uint32_t(kPointOfHub[i]));
        if (!point || point->IsOnGround() || !m_hubs[i]) continue;
        CVector at = m_hubs[i]->GetPosition();
        // Drops by 0.2 per reference update and stops at the limit: from 0.6 with a limit of 0.5
        // the hub goes to 0.5, not 0.4.
        at.y = std::max(lowest, at.y - 0.2f * share);
        m_hubs[i]->SetPosition(at);
    }
}

void CCarObject::PoseWheelsAndBody(uint32_t dtMs) {
    // Comes to 1 for a 25 ms update, so the limits on roll and pitch below are steps per 25 ms.
    const float h = 0.04f * float(dtMs);
    // The body leans into the turn and tips under braking by the turn and the loss of speed of a
    // reference update: what this update's turn and loss come to in that time.
    const float share = PerReferenceUpdate(dtMs);
    if (share <= 0.0f) return;  // no time: the pose stands
    const float y = GetYawChange() / share;
    if (IsOnGround() && m_asset) {
        float rest[4][3];
        m_asset->GetWheel1Position(rest[0]);
        m_asset->GetWheel2Position(rest[1]);
        m_asset->GetWheel3Position(rest[2]);
        m_asset->GetWheel4Position(rest[3]);
        // Back to rest before the lift, which would otherwise add up from one update to the next.
        for (int i = 0; i < 4; ++i)
            if (m_hubs[i]) m_hubs[i]->SetPosition(CVector(rest[i][0], rest[i][1], rest[i][2]));
        // The hubs on the outside of the turn rise.
        const float r = y * m_hubLiftFactor;
        const auto lift = [this](int hub, float by) {
            if (!m_hubs[hub]) return;
            CVector at = m_hubs[hub]->GetPosition();
            at.y += by;
            m_hubs[hub]->SetPosition(at);
        };
        // The rear hub on the raised side gets the full lift and the front one half. With y 0.1
        // and a factor of 2, m_hubs[3] rises by 0.2 and m_hubs[1] by 0.1. For a negative y the
        // sign is turned, so the other side rises too.
        if (y >= 0.0f) {
            lift(3, r);
            lift(1, r / 2.0f);
        } else {
            lift(2, -r);
            lift(0, -r / 2.0f);
        }
    }
    // From here on the car need not be on the ground: the body's roll and pitch go on in the air.
    if (!m_body) return;
    // Roll and pitch are whole angles, so the body starts straight each update. They turn m_body,
    // not the pivot, and so do not show in GetVisualForward or GetVisualUp.
    m_body->SetOrientation(CVector(0, 0, -1), CVector(0, 1, 0));
    // Moves towards its target by at most 0.02 per 25 ms: from 0 with a target of 0.1, a 50 ms
    // update reaches 0.04.
    const float roll =
        std::clamp(y * m_rollFactor, m_racing.bodyRoll - 0.02f * h, m_racing.bodyRoll + 0.02f * h);
    m_body->Rotate(CVector(0, 0, -1), roll);
    m_racing.bodyRoll = roll;
    const float pitch =
        std::clamp(GetDeceleration() / share * m_pitchFactor, m_racing.bodyPitch - m_pitchRate * h,
                   m_racing.bodyPitch + m_pitchRate * h);
    m_body->Rotate(CVector(1, 0, 0), pitch);
    // Kept, like bodyRoll, as the point from which the next update's step is limited.
    m_racing.bodyPitch = pitch;
}
