#include "vehicle/CarPickupHelper.h"

#include <vector>

#include "base/GameRandom.h"
#include "render/BoundingVolume.h"
#include "render/MathHelpers.h"
#include "render/ParticleSystem.h"
#include "vehicle/CarObject.h"
#include "world/Force.h"
#include "world/RaceHost.h"
#include "world/WorldContent.h"

namespace {

// Handling factors in the order of StartParamsEffect: acceleration, braking, steering, grip, side
// grip, top speed, slide angle.
constexpr float kBoostFactors[7] = {1.4f, 1.0f, 2.0f, 1.0f, 1.0f, 1.1f, 1.0f};
constexpr float kSpinFactors[7] = {1.0f, 1.4f, 1.8f, 1.0f, 2.0f, 1.0f, 40.0f};
constexpr float kJamFactors[7] = {0.01f, 0.01f, 0.2f, 1.0f, 1.0f, 0.1f, 8.0f};

// What a random pickup becomes, by a draw modulo 8.
constexpr int kRandomTypes[8] = {kPickupSpinner,    kPickupBoost,      kPickupOilDropper, kPickupGlueDropper,
                                 kPickupMudDropper, kPickupIceDropper, kPickupJammer,     kPickupSpin};

constexpr int32_t kJamMs = 3000;
constexpr int32_t kImmobiliseMs = 2600;
constexpr uint32_t kPulseMs = 1000;
constexpr uint32_t kBlinkFromMs = CCarPickupHelper::kDurationMs - 3000;
constexpr uint32_t kBlinkMs = 300;
constexpr int kJamParticles = 9021;
const CVector kSplatOffset(-15, 5, 0);

// Where a splat dropper puts its splat: (-15, 5, 0) is 15 along the car's forward axis the wrong
// way and 5 up, that is behind the car. Read with -x forward (as the effect volumes' offsets are)
// it lay 15 ahead, where the dropper drove next, and the car was caught by its own splat.
CVector SplatDropPoint(const CCarObject& car) {
    CVector forward = car.GetForward(), up = car.GetUp();
    if (!forward.NormaliseIfNonZero()) forward = CVector(0, 0, -1);
    if (!up.NormaliseIfNonZero()) up = CVector(0, 1, 0);
    return car.GetPosition() + forward * kSplatOffset.x + up * kSplatOffset.y;
}

// The other cars inside a volume placed on the car, turned to its forward and the given up.
std::vector<CCarObject*> OtherCarsIn(CCarObject& car, CBoundingVolume& volume, const CVector& up) {
    std::vector<CCarObject*> cars;
    CWorldContent* world = car.GetWorld();
    if (!world) return cars;
    volume.SetPosition(car.GetPosition());
    volume.SetOrientation(car.GetForward(), up);
    std::vector<CWorldObject*> inside;
    world->GetObjectsInVolume(&car, volume, inside);
    for (CWorldObject* o : inside)
        if (auto* other = dynamic_cast<CCarObject*>(o); other && other != &car) cars.push_back(other);
    return cars;
}

}  // namespace

CCarPickupHelper::CCarPickupHelper(CCarObject& car)
    : m_car(car), m_sphere(std::make_unique<CBoundingSphere>()), m_box(std::make_unique<CBoundingBox>()) {
    CBoundingSphereDesc sphere;
    sphere.position = car.GetPosition();
    sphere.centreOffset = CVector(0, 4, -5);
    sphere.Radius() = 15.0f;
    m_sphere->Build(sphere);
    CBoundingBoxDesc box;
    box.position = car.GetPosition();
    box.centreOffset = CVector(-25, 3, 0);
    box.size[0] = 40.0f;
    box.size[1] = 20.0f;
    box.size[2] = 20.0f;
    m_box->Build(box);
    for (CBoundingVolume* v :
         {static_cast<CBoundingVolume*>(m_sphere.get()), static_cast<CBoundingVolume*>(m_box.get())}) {
        v->SetPosition(car.GetPosition());
        v->SetOrientation(CVector(-1, 0, 0), CVector(0, 1, 0));
    }
}

CCarPickupHelper::~CCarPickupHelper() {
    // The car is going: its effects go with it, only the particle system outlives it.
    ExpireParticles();
    m_active = m_held = kPickupNone;
}

void CCarPickupHelper::SetPickup(int type) {
    if (type == kPickupSurprise) type = kRandomTypes[GameRand() % 8];
    m_held = type;
}

void CCarPickupHelper::UseHeld() {
    if (m_held != kPickupNone) Activate();
}

void CCarPickupHelper::Activate() {
    if (m_active != kPickupNone) StopActive();
    // In a loop, or while a splat's cooldown runs, the pickup stays held for later.
    if (m_car.GetStuntState() == CCarObject::STUNT_LOOP || m_cooldown > 0) return;
    m_active = m_held;
    m_held = kPickupNone;
    m_activeTime = 0;
    RaceHost().OnPickupEvent(CRaceHost::kPickupUsed, m_car.GetDriverSlot(), m_active);
    Start();
    // A splat dropper's start is its whole effect.
    if (IsSplatType(m_active)) StopActive();
}

void CCarPickupHelper::Update(uint32_t dtMs) {
    if (m_cooldown > 0) {
        m_cooldown -= int32_t(dtMs);
        if (m_cooldown <= 0) m_cooldown = -1;
    }
    if (m_active == kPickupNone) return;
    m_activeTime += dtMs;
    if (m_activeTime > uint32_t(GetDuration(m_active)))
        StopActive();
    else
        Step(dtMs);
}

void CCarPickupHelper::StopActive() {
    if (m_active == kPickupNone) return;
    const int type = m_active;
    End();
    m_active = kPickupNone;
    m_activeTime = 0;
    RaceHost().OnPickupEvent(CRaceHost::kPickupEnded, m_car.GetDriverSlot(), type);
}

void CCarPickupHelper::Cancel(bool dropHeld) {
    StopActive();
    if (dropHeld) m_held = kPickupNone;
}

void CCarPickupHelper::Start() {
    switch (m_active) {
    case kPickupSpinner:
        m_car.PlayEventSound(51085);
        m_car.ShowSpinnerMesh(true);
        break;
    case kPickupBoost:
        m_car.PlayEventSound(51092);
        m_car.StartOnTwoWheels(kDurationMs);
        m_car.StartParamsEffect(kBoostFactors, kDurationMs);
        break;
    case kPickupOilDropper:
    case kPickupGlueDropper:
    case kPickupIceDropper:
    case kPickupMudDropper: DropSplat(); break;
    case kPickupJammer:
        m_car.PlayEventSound(51081);
        m_pulseClock = 0;
        m_pulseOn = true;
        break;
    case kPickupSpin:
        m_car.PlayEventSound(51090);
        m_savedTexture = m_car.GetTyreTexture();
        m_car.StartTurnTable(kDurationMs);
        m_car.StartParamsEffect(kSpinFactors, kDurationMs);
        m_car.ReplaceTyreTexture(m_savedTexture, kSpinTexture);
        m_showingPickupTexture = true;
        m_blinkClock = m_blinkStep = 0;
        break;
    default: break;
    }
}

void CCarPickupHelper::Step(uint32_t dtMs) {
    switch (m_active) {
    case kPickupSpinner: StepSpinner(); break;
    case kPickupBoost: StepBoost(); break;
    case kPickupJammer: StepJammer(dtMs); break;
    case kPickupSpin: StepSpin(dtMs); break;
    default: break;
    }
}

void CCarPickupHelper::End() {
    switch (m_active) {
    case kPickupSpinner: m_car.ShowSpinnerMesh(false); break;
    case kPickupBoost: m_car.EndAllEffects(); break;
    case kPickupJammer:
        ExpireParticles();
        m_pulseOn = false;
        break;
    case kPickupSpin:
        // Ended in its blink phase the tyres may show their own texture already.
        if (m_showingPickupTexture) m_car.ReplaceTyreTexture(kSpinTexture, m_savedTexture);
        m_showingPickupTexture = false;
        m_savedTexture = -1;
        m_car.EndAllEffects();
        break;
    default: break;
    }
}

void CCarPickupHelper::StepSpinner() {
    // The spinner's sphere stays upright; the jammer's box below tilts with the car.
    for (CCarObject* other : OtherCarsIn(m_car, *m_sphere, CVector(0, 1, 0)))
        if (!other->IsCollisionDelayed()) other->Respawn(-1);
    m_car.ShowSpinnerMesh(m_car.IsNotInLoop());
}

void CCarPickupHelper::StepBoost() {
    if (m_car.GetVelocity().Length() < 2.0f) {
        CVector forward = m_car.GetForward();
        if (forward.NormaliseIfNonZero()) m_car.ApplyForce(CForce(forward * 0.1f, CForce::kBody));
    }
    m_car.PostTaunt(10);
}

void CCarPickupHelper::StepJammer(uint32_t dtMs) {
    m_pulseClock += dtMs;
    if (m_pulseClock > kPulseMs) {
        if (m_pulseOn) ExpireParticles();
        m_pulseClock = 0;
        m_pulseOn = !m_pulseOn;
    }
    if (!m_car.IsNotInLoop()) m_pulseOn = false;
    if (!m_pulseOn) return;
    if (!CParticleSystem::IsActive(m_particles)) {
        // (0, 3, -6) in the car's own frame: the module carries it with the car.
        CParticleSystem* system = CParticleSystem::Spawn(kJamParticles, CVector(0, 3, -6), &m_car, 1000.0f);
        m_particles = system ? system->GetHandle() : CParticleHandle();
    }
    for (CCarObject* other : OtherCarsIn(m_car, *m_box, m_car.GetUp())) {
        other->PlayEventSound(51080);
        other->CancelPickup(true);
        other->StartParamsEffect(kJamFactors, kJamMs);
        other->Immobilise(kImmobiliseMs);
    }
}

void CCarPickupHelper::StepSpin(uint32_t dtMs) {
    m_blinkClock += dtMs;
    if (m_blinkClock <= kBlinkFromMs) return;
    m_blinkStep += dtMs;
    if (m_blinkStep <= kBlinkMs) return;
    m_blinkStep = 0;
    if (m_showingPickupTexture)
        m_car.ReplaceTyreTexture(kSpinTexture, m_savedTexture);
    else
        m_car.ReplaceTyreTexture(m_savedTexture, kSpinTexture);
    m_showingPickupTexture = !m_showingPickupTexture;
}

void CCarPickupHelper::DropSplat() {
    static constexpr int kSplat[11] = {-1, -1, 12200, 12201, 12202, -1, -1, -1, -1, -1, 12203};
    static constexpr int kSound[11] = {-1, -1, 51083, 51086, 51089, -1, -1, -1, -1, -1, 55038};
    if (CWorldContent* world = m_car.GetWorld()) {
        const CVector at = SplatDropPoint(m_car);
        world->CreateObjectAt(kSplat[m_active], at.x, at.y, at.z, 10000);
    }
    m_car.PlayEventSound(kSound[m_active]);
}

void CCarPickupHelper::ExpireParticles() {
    if (CParticleSystem* system = CParticleSystem::Find(m_particles)) system->Expire();
    m_particles = CParticleHandle();
}
