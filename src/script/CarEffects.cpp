/*
 * Reads each effect's script parameters in Init and passes them to the affected cars in Execute.
 * Parameters that a script leaves out keep the defaults from the header. Effects that need their
 * owner to be a car refuse in Init by returning false, yet Execute looks the car up again and does
 * nothing if there is none. The bounce alone works in two steps: Execute launches the car and
 * remembers it, and the next Update slows it and empties the list.
 */
#include "script/CarEffects.h"

#include <algorithm>
#include <cmath>

#include "base/GameRandom.h"
#include "render/Random.h"
#include "script/ScriptWorld.h"
#include "script/Triggers.h"
#include "world/WorldObject.h"

namespace {

using namespace scriptcode;  // the item codes the readers name

constexpr float kTwoPi = 6.2831855f;
constexpr int kBounceSound = 55038;

// The cars among the subjects other than the owner.
template <typename F>
void ForOtherCars(CScriptWorld& world, CWorldObject* owner, const std::vector<CWorldObject*>& subjects,
                  F&& f) {
    // Null entries, the owner and objects that are not cars are skipped, so callers can pass the
    // subjects unfiltered.
    for (CWorldObject* subject : subjects) {
        if (!subject || subject == owner) continue;
        if (CScriptCar* car = world.GetCar(*subject)) f(*car);
    }
}

}  // namespace

// ---- handling factors ---------------------------------------------------------------------

bool CCarParamsEffect::Init(const CScriptParser::ParamList& params, CWorldObject& owner,
                            CScriptWorld& world) {
    InitBase(owner, world, true);
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        if (index >= 0 && index < 7) {
            // A factor of (almost) 0 could never be undone: it keeps the smallest size, signed.
            float f = scriptparam::Scalar(kCarParamsEffect, index, v);
            // The sign survives: -0.0002 becomes -0.001, and 0 becomes 0.001. A factor of 0.01 is
            // large enough to stay as it is.
            if (std::fabs(f) < kSmallestFactor) f = std::signbit(f) ? -kSmallestFactor : kSmallestFactor;
            m_factors[index] = f;
        }
        if (index == 7) m_lifetime = scriptparam::Int(kCarParamsEffect, 7, v);
        if (index == 8) m_applyToOwner = scriptparam::Int(kCarParamsEffect, 8, v) != 0;
    });
    // Succeeds even if the owner is no car, since the effect may be meant for the subjects;
    // Execute tests the owner when it matters.
    return true;
}

void CCarParamsEffect::Execute(const std::vector<CWorldObject*>& subjects) {
    // With this flag the subjects are ignored altogether, even if the owner turns out not to be a
    // car.
    if (m_applyToOwner) {
        if (CScriptCar* car = m_world->GetCar(*m_owner)) car->StartParamsEffect(m_factors, m_lifetime);
        return;
    }
    ForOtherCars(*m_world, m_owner, subjects,
                 [this](CScriptCar& car) { car.StartParamsEffect(m_factors, m_lifetime); });
}

// ---- spin ---------------------------------------------------------------------------------

bool CCarSpinEffect::Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) {
    InitBase(owner, world, true);
    if (!world.GetCar(owner)) return false;
    static const CVector kAxes[3] = {CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1)};
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        if (index == 0) {
            const int axis = scriptparam::Int(kCarSpinEffect, 0, v);
            if (axis >= 0 && axis <= 2) m_axis = kAxes[axis];
            // The random axis is drawn once, here, so every run of this effect turns the car about
            // the same one.
            if (axis == 3) m_axis = kAxes[std::clamp(RandomInt(0, 2), 0, 2)];
        }
        if (index == 1) m_time = scriptparam::Int(kCarSpinEffect, 1, v);
        // Degrees become radians: 90 gives 0.25 * kTwoPi, about 1.57. The cast must come before
        // the division, as whole numbers would turn 90 / 360 into 0.
        if (index == 2) m_angle = float(scriptparam::Int(kCarSpinEffect, 2, v)) / 360.0f * kTwoPi;
    });
    return true;
}

void CCarSpinEffect::Execute(const std::vector<CWorldObject*>& subjects) {
    (void)subjects;
    // No axis (4, or left out): a spin about nothing is no spin.
    if (m_axis == CVector()) return;
    if (CScriptCar* car = m_world->GetCar(*m_owner)) car->StartSpin(m_angle, m_time, m_axis, true);
}

// ---- rumble -------------------------------------------------------------------------------

bool CCarRumbleEffect::Init(const CScriptParser::ParamList& params, CWorldObject& owner,
                            CScriptWorld& world) {
    CEffect::Init(params, owner, world);
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        if (index == 0) m_intensity = scriptparam::Scalar(kCarRumbleEffect, 0, v);
        if (index == 1) m_time = float(scriptparam::Int(kCarRumbleEffect, 1, v));
    });
    return true;
}

// The owner itself does not rumble. An intensity left out of the script is passed on as 0.
void CCarRumbleEffect::Execute(const std::vector<CWorldObject*>& subjects) {
    ForOtherCars(*m_world, m_owner, subjects,
                 [this](CScriptCar& car) { car.StartRumble(m_intensity, int(m_time)); });
}

// ---- pickup -------------------------------------------------------------------------------

bool CCarPickupEffect::Init(const CScriptParser::ParamList& params, CWorldObject& owner,
                            CScriptWorld& world) {
    CEffect::Init(params, owner, world);
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        if (index == 0) m_type = scriptparam::Int(kCarPickupEffect, 0, v);
        if (index == 1) m_time = scriptparam::Int(kCarPickupEffect, 1, v);
    });
    return true;
}

void CCarPickupEffect::Execute(const std::vector<CWorldObject*>& subjects) {
    // The range is tested here and not in Init, so a script with a bad or absent type still loads
    // and its effect simply hands over nothing.
    if (m_type < 0 || m_type > kLastPickupType) return;
    ForOtherCars(*m_world, m_owner, subjects, [this](CScriptCar& car) { car.CollectPickup(m_type); });
}

// ---- two wheels ---------------------------------------------------------------------------

bool CCarOnTwoWheelsEffect::Init(const CScriptParser::ParamList& params, CWorldObject& owner,
                                 CScriptWorld& world) {
    CEffect::Init(params, owner, world);
    if (!world.GetCar(owner)) return false;
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        if (index == 0) m_type = scriptparam::Int(kCarOnTwoWheelsEffect, 0, v);
        if (index == 1) m_time = scriptparam::Int(kCarOnTwoWheelsEffect, 1, v);
    });
    return true;
}

// Acts on the owner alone. A type other than the two tested below starts nothing.
void CCarOnTwoWheelsEffect::Execute(const std::vector<CWorldObject*>& subjects) {
    (void)subjects;
    CScriptCar* car = m_world->GetCar(*m_owner);
    if (!car) return;
    if (m_type == kTurnTable) car->StartTurnTable(m_time);
    if (m_type == kOnTwoWheels) car->StartOnTwoWheels(m_time);
}

// ---- crazy --------------------------------------------------------------------------------

bool CCarCrazyEffect::Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) {
    CEffect::Init(params, owner, world);
    if (!world.GetCar(owner)) return false;
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        if (index == 0) m_type = scriptparam::Int(kCarCrazyEffect, 0, v);
        if (index == 1) m_time = scriptparam::Int(kCarCrazyEffect, 1, v);
    });
    return true;
}

void CCarCrazyEffect::Execute(const std::vector<CWorldObject*>& subjects) {
    (void)subjects;
    CScriptCar* car = m_world->GetCar(*m_owner);
    if (!car) return;
    switch (m_type) {
    case kInvisible: car->StartInvisibility(m_time, true); break;
    case kCrazySteering: car->StartCrazy(m_time, 1000, 6.0f, true); break;
    case kInvisibleOrCrazy:
        // Drawn anew on every run, so the same effect can hide the car once and upset its driving
        // the next time.
        if (GameRand() % 2 == 0) {
            // The hidden body lasts a fixed 10000 here, whatever time the script gave; the other
            // outcome uses m_time.
            car->StartInvisibility(10000, false);
        } else {
            static const float kFactors[7] = {0.01f, 0.01f, 0.0001f, 5.0f, 1.0f, 1.0f, 1.0f};
            // Steering and handling get the same time, so that both parts of the effect are
            // started for equally long.
            car->StartCrazy(m_time, 400, 6.0f, true);
            car->StartParamsEffect(kFactors, m_time);
        }
        break;
    default: break;
    }
}

// ---- bounce off ---------------------------------------------------------------------------

bool CCarBounceOffEffect::Init(const CScriptParser::ParamList& params, CWorldObject& owner,
                               CScriptWorld& world) {
    CEffect::Init(params, owner, world);
    if (!world.GetCar(owner)) return false;
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        if (index == 0) m_factor = scriptparam::Scalar(kCarBounceOffEffect, 0, v);
    });
    return true;
}

// A speed of 30 with a top speed of 40 gives 0.75. The result is not capped, so a car above its
// top speed gives more than 1.
float CCarBounceOffEffect::Ratio(CWorldObject& object, const CVector& velocity) const {
    CScriptCar* car = m_world->GetCar(object);
    // An object that is no car counts as having no top speed. The negated test below also catches
    // NaN, which a plain "top <= 0" would let through.
    const float top = car ? car->GetTopSpeed() : 0.0f;
    // A car without a top speed gets no push rather than an endless one.
    if (!(top > 0.0f) || !std::isfinite(top)) return 0.0f;
    const float ratio = velocity.Length() / top;
    return std::isfinite(ratio) ? ratio : 0.0f;
}

// Bounces the first subject only, and it may be the owner, as no test excludes it here.
void CCarBounceOffEffect::Execute(const std::vector<CWorldObject*>& subjects) {
    if (subjects.empty() || !subjects.front()) return;
    CWorldObject& subject = *subjects.front();
    CScriptCar* car = m_world->GetCar(subject);
    if (!car) return;
    CVector velocity = m_world->GetVelocity(subject);
    // A car that already moves up or down is left alone, so one in the air is not launched again
    // by a further run.
    if (velocity.y != 0.0f) return;
    const float ratio = Ratio(subject, velocity);
    // Faster cars fly higher: a ratio of 0.75 with a factor of 4 gives an upward speed of 3.
    velocity.y = ratio * m_factor;
    m_world->SetVelocity(subject, velocity);
    // The spin takes longer at speed: a ratio of 0.75 gives 875. That car makes one full turn
    // about y; above 0.8 the turn is about x, and at 0.4 or less there is none.
    const int time = int(ratio * 500.0f + 500.0f);
    if (ratio > 0.8f)
        car->StartSpin(kTwoPi, time, CVector(1.0f, 0.0f, 0.0f), true);
    else if (ratio > 0.4f)
        car->StartSpin(kTwoPi, time, CVector(0.0f, 1.0f, 0.0f), true);
    m_bounced.push_back(&subject);
    m_world->PlayWorldObjectSound(kBounceSound, subject.GetPosition(), car->GetDriverSlot());
}

// Finishes the bounces begun since the last call: the sideways speed drops to a quarter, for
// example from 20 to 5, and the upward push is set again.
void CCarBounceOffEffect::Update(int dtMs) {
    (void)dtMs;
    // IsAlive must be asked first, as it takes just the pointer, while IsDestroyed already reads
    // the object.
    for (CWorldObject* object : m_bounced) {
        // A car the world removed since the bounce is not touched again.
        if (!m_world->IsAlive(object) || object->IsDestroyed()) continue;
        CVector velocity = m_world->GetVelocity(*object);
        // Taken from the velocity before the cut, so the slowing below does not weaken the upward
        // push.
        const float ratio = Ratio(*object, velocity);
        velocity = CVector(velocity.x * 0.25f, ratio * m_factor, velocity.z * 0.25f);
        m_world->SetVelocity(*object, velocity);
    }
    // Emptied so that a bounce is slowed once and no pointer is kept for later updates.
    m_bounced.clear();
}
