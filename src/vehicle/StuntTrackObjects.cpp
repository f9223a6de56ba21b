/*
 * Runs the track pieces that act on cars inside their volumes: they roll them, fire them, sink
 * them, push them aside or send them back to the route. Each piece's Update runs the base step,
 * stops there while the race is paused or its volumes are missing, then places the volumes on the
 * piece and acts on the cars found in them. A CStuntLog tells the race when a car enters or leaves
 * a stunt, and a CLetGo spares a car the piece has just put back. Records keep plain car pointers
 * between updates, so ForgetDeleted must clear them before a car is gone.
 */
#include "vehicle/StuntTrackObjects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/UpdateTime.h"
#include "assets/PieceTables.h"
#include "base/GameRandom.h"
#include "media/GameSoundController.h"
#include "render/MathHelpers.h"
#include "render/ParticleSystem.h"
#include "vehicle/CarObject.h"
#include "world/ContactPoint.h"
#include "world/Force.h"
#include "world/RaceHost.h"
#include "world/WorldContent.h"
#include "world/WorldServices.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
const CVector kUp(0.0f, 1.0f, 0.0f);

bool Contains(const std::vector<CCarObject*>& cars, const CWorldObject* car) {
    return std::find(cars.begin(), cars.end(), car) != cars.end();
}

// Builds a union without duplicates, so a car that is in several volumes of a piece is listed once
// for CStuntLog::KeepOnly.
void AddTo(std::vector<const CWorldObject*>& list, const std::vector<CCarObject*>& cars) {
    for (CCarObject* c : cars)
        if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
}

// Leaves out the vertical part, so that a car merely falling or bouncing on the spot does not
// count as moving.
float HorizontalSpeed(const CCarObject& car) {
    CVector v = car.GetVelocity();
    v.y = 0.0f;
    return v.Length();
}

void PlayCarSound(const CWorldObject& piece, int soundId, int driverSlot) {
    CGameSoundController* sound =
        piece.GetWorld() ? piece.GetWorld()->Services().GetSoundController() : nullptr;
    // A negative driver slot has no car sound, and a piece outside a world has no sound
    // controller; both cases stay silent.
    if (sound && driverSlot >= 0) sound->PlayCarEventSound(soundId, driverSlot);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers shared by the stunt pieces, the loop and the water piece

namespace stunt {

std::unique_ptr<CBoundingSphere> MakeSphere(const CWorldObject& piece, float radius, const CVector& offset) {
    CBoundingSphereDesc desc;
    desc.position = piece.GetPosition();
    desc.centreOffset = offset;
    desc.Radius() = radius;
    auto sphere = std::make_unique<CBoundingSphere>();
    sphere->Build(desc);
    sphere->SetCentreOffset(offset);
    return sphere;
}

std::unique_ptr<CBoundingBox> MakeBox(const CWorldObject& piece, float sx, float sy, float sz,
                                      const CVector& offset) {
    CBoundingBoxDesc desc;
    desc.position = piece.GetPosition();
    desc.centreOffset = offset;
    desc.size[0] = sx;
    desc.size[1] = sy;
    desc.size[2] = sz;
    auto box = std::make_unique<CBoundingBox>();
    box->Build(desc);
    // Only a starting direction: PlaceOnPiece turns the box to the piece before the pieces here
    // query it.
    box->SetOrientation(CBoundingVolume::DefaultDirection, CBoundingVolume::DefaultUp);
    box->SetCentreOffset(offset);
    return box;
}

// Has to run before a volume is queried, as the volume does not follow the piece by itself. The up
// direction is fixed, so volumes stay upright.
void PlaceOnPiece(CBoundingVolume& volume, const CWorldObject& piece) {
    volume.SetPosition(piece.GetPosition());
    volume.SetOrientation(piece.GetForward(), kUp);
}

// A piece outside a world finds nothing, so the callers' loops simply do not run.
std::vector<CWorldObject*> ObjectsIn(const CWorldObject& piece, CBoundingVolume& volume) {
    std::vector<CWorldObject*> inside;
    if (CWorldContent* world = piece.GetWorld()) world->GetObjectsInVolume(&piece, volume, inside);
    return inside;
}

std::vector<CCarObject*> CarsIn(const CWorldObject& piece, CBoundingVolume& volume) {
    std::vector<CCarObject*> cars;
    for (CWorldObject* o : ObjectsIn(piece, volume))
        if (auto* car = dynamic_cast<CCarObject*>(o)) cars.push_back(car);
    return cars;
}

// Turns an offset but does not move it, so callers add the piece's position for a world point. For
// a piece that faces +z, half a turn from rotation 0, (0, 2, 48) becomes (0, 2, -48).
CVector TurnWithPiece(const CWorldObject& piece, const CVector& offset) {
    // The piece's mesh stands in the frame of its forward with up (0, 1, 0); rotation 0 faces -z.
    CVector v = offset;
    ChangeFrameOfPointsByFrames(&v, 1, CVector(0.0f, 0.0f, -1.0f), kUp, piece.GetForward(), kUp);
    return v;
}

// Reverses only the horizontal part of the forward direction; y keeps its sign, so this is the
// exact opposite only for a level piece.
CVector Backward(const CWorldObject& piece) {
    const CVector f = piece.GetForward();
    return CVector(-f.x, f.y, -f.z);
}

// Falls back to the jungle theme when the piece is in no world, so callers can choose effects
// without a check.
int Theme(const CWorldObject& piece) {
    return piece.GetWorld() ? piece.GetWorld()->Services().GetWorldTheme() : theme::kJungle;
}

void PlayWorldSound(const CWorldObject& piece, int soundId, bool loop, int driverSlot) {
    if (CWorldContent* world = piece.GetWorld())
        world->Services().PlayWorldObjectSound(soundId, piece.GetPosition(), loop, driverSlot);
}

bool IsRacePaused() { return RaceHost().IsPaused(); }

// Reports a car once however often it is called, so pieces may call it in every update while the
// car is in the stunt.
void CStuntLog::Enter(const CWorldObject& car) {
    if (Has(&car)) return;
    m_cars.push_back(&car);
    RaceHost().OnStuntEntered(m_piece, car);
}

// Reports only a car that was entered before, which keeps the race's entered and left calls in
// pairs.
void CStuntLog::Leave(const CWorldObject& car) {
    auto it = std::find(m_cars.begin(), m_cars.end(), &car);
    if (it == m_cars.end()) return;
    m_cars.erase(it);
    RaceHost().OnStuntLeft(m_piece, car);
}

// Ends the stunt for each logged car missing from the list. It never adds one, so a car that
// touches a volume without an Enter stays unreported. The logged pointers are dereferenced here,
// so deleted cars must have gone through Forget first.
void CStuntLog::KeepOnly(const std::vector<const CWorldObject*>& still) {
    for (std::size_t i = 0; i < m_cars.size();) {
        const CWorldObject* car = m_cars[i];
        if (std::find(still.begin(), still.end(), car) != still.end()) {
            ++i;
            continue;
        }
        m_cars.erase(m_cars.begin() + std::ptrdiff_t(i));
        RaceHost().OnStuntLeft(m_piece, *car);
    }
}

// Drops the car without telling the race it left, because the object is on its way out and must
// not be handed on.
void CStuntLog::Forget(const CWorldObject* car) {
    m_cars.erase(std::remove(m_cars.begin(), m_cars.end(), car), m_cars.end());
}

bool CStuntLog::Has(const CWorldObject* car) const {
    return std::find(m_cars.begin(), m_cars.end(), car) != m_cars.end();
}

void CLetGo::Add(const CWorldObject& car) {
    // Removes an older record first, so that a car put back twice has one record with both times
    // at zero.
    Forget(&car);
    m_cars.push_back({&car, false, 0, 0});
}

// Keeps a record while the car is on its way to the volume, up to kWaitMs, and then while it is
// inside, up to kPassMs. Once it has been inside and leaves, the record goes at once, and the
// piece acts on its next visit. The list must hold the cars as found: with spared cars already
// filtered out, a car still inside would look as if it had left.
void CLetGo::Update(const std::vector<CCarObject*>& inside, uint32_t dtMs) {
    for (std::size_t i = 0; i < m_cars.size();) {
        SCar& c = m_cars[i];
        const bool in = Contains(inside, c.car);
        c.beenInside = c.beenInside || in;
        if (c.beenInside)
            c.insideMs += dtMs;
        else
            c.waitedMs += dtMs;
        if ((in && c.insideMs <= kPassMs) || (!c.beenInside && c.waitedMs <= kWaitMs)) {
            ++i;
            continue;
        }
        m_cars.erase(m_cars.begin() + std::ptrdiff_t(i));
    }
}

bool CLetGo::Has(const CWorldObject* car) const {
    return std::any_of(m_cars.begin(), m_cars.end(), [car](const SCar& c) { return c.car == car; });
}

void CLetGo::Forget(const CWorldObject* car) {
    m_cars.erase(std::remove_if(m_cars.begin(), m_cars.end(), [car](const SCar& c) { return c.car == car; }),
                 m_cars.end());
}

}  // namespace stunt

// ---------------------------------------------------------------------------------------------
// Barrel

CBarrelStuntObject::CBarrelStuntObject(int assetId) : CTrackObject(assetId) {}
CBarrelStuntObject::~CBarrelStuntObject() = default;

void CBarrelStuntObject::Create() {
    CTrackObject::Create();
    float radius = 0.0f;
    int32_t axis = -1;
    if (CWorldContent* world = GetWorld()) {
        CWorldServices& s = world->Services();
        s.GetDataFloat(GetAssetId(), 357, radius);
        s.GetDataInt(GetAssetId(), 360, m_rollDuration);
        s.GetDataInt(GetAssetId(), 361, axis);
        s.GetDataInt(GetAssetId(), 362, m_rollDirection);
    }
    // The radius comes from asset data, so a negative or non-finite value is turned into 0 before
    // the sphere is built from it.
    if (!std::isfinite(radius) || radius < 0.0f) radius = 0.0f;
    m_rollDuration = std::max<int32_t>(m_rollDuration, 0);
    // An axis value outside 0 to 2, such as the -1 it starts with when there is no data, leaves
    // the member's own axis in place.
    if (axis == 0) m_rollAxis = CVector(1, 0, 0);
    if (axis == 1) m_rollAxis = CVector(0, 1, 0);
    if (axis == 2) m_rollAxis = CVector(0, 0, 1);
    m_rollSphere = stunt::MakeSphere(*this, radius, m_rollOffset);
    m_centreSphere = stunt::MakeSphere(*this, kCentreRadius, CVector());
    m_catchBox = stunt::MakeBox(*this, 16.0f, 10.0f, 16.0f, CVector(32.0f, -12.0f, 0.0f));
}

void CBarrelStuntObject::Update(uint32_t dtMs) {
    CTrackObject::Update(dtMs);
    if (stunt::IsRacePaused() || !m_rollSphere) return;
    for (CBoundingVolume* v : {static_cast<CBoundingVolume*>(m_rollSphere.get()),
                               static_cast<CBoundingVolume*>(m_centreSphere.get()),
                               static_cast<CBoundingVolume*>(m_catchBox.get())})
        stunt::PlaceOnPiece(*v, *this);
    std::vector<const CWorldObject*> touching;
    // A car that fell short of the landing is put back on the route.
    const std::vector<CCarObject*> caught = stunt::CarsIn(*this, *m_catchBox);
    for (CCarObject* car : caught) car->Respawn(-1);
    const std::vector<CCarObject*> centre = stunt::CarsIn(*this, *m_centreSphere);
    for (CCarObject* car : centre)
        car->ApplyForce(CForce(stunt::Backward(*this) * kCentrePush, CForce::kBody));
    const std::vector<CCarObject*> rolling = stunt::CarsIn(*this, *m_rollSphere);
    // The list is built afresh in each update. A car that left the sphere, landed or became too
    // slow is not carried over, so its clock starts anew when it next qualifies.
    std::vector<SRolling> stillRolling;
    for (CCarObject* car : rolling) {
        if (car->IsOnGround() || HorizontalSpeed(*car) <= m_minRollSpeed) continue;
        const auto was = std::find_if(m_rolling.begin(), m_rolling.end(),
                                      [car](const SRolling& r) { return r.car == car; });
        // Takes over the clock of a car that was already rolling. The roll is started only in
        // updates where a reference update falls due, and once even if several do, so short
        // updates do not start more rolls.
        SRolling r = was == m_rolling.end() ? SRolling{car, {}} : *was;
        if (r.rolls.Advance(dtMs) > 0) Roll(*car);
        stillRolling.push_back(r);
    }
    m_rolling = std::move(stillRolling);
    AddTo(touching, caught);
    AddTo(touching, centre);
    // Takes every car in the roll sphere, also those on the ground, so a logged roll ends only
    // when the car is clear of all three volumes.
    AddTo(touching, rolling);
    m_log.KeepOnly(touching);
}

// Can run repeatedly for one car while it stays in the air in the sphere. The spin is one whole
// turn, its sign set by the direction value, and the lift replaces the vertical speed while the
// horizontal speed is kept.
void CBarrelStuntObject::Roll(CCarObject& car) {
    car.StartSpin(m_rollDirection == 0 ? 2.0f * kPi : -2.0f * kPi, m_rollDuration, m_rollAxis, false);
    CVector v = car.GetVelocity();
    v.y = kRollLift;
    car.SetVelocity(v);
    car.PostTaunt(12);
    car.SpawnSideParticles(9028, 350.0f);
    const CVector at = GetPosition() + stunt::TurnWithPiece(*this, CVector(0.0f, 2.0f, 48.0f));
    RaceHost().NotifyStunt(at.x, at.y, at.z, &car, m_rollDuration + 1200);
    const int slot = car.GetDriverSlot();
    switch (stunt::Theme(*this)) {
    case theme::kJungle:
        CParticleSystem::Spawn(9067, CVector(0.0f, -7.5f, 32.0f), this, -1.0f);
        CParticleSystem::Spawn(9066, CVector(0.0f, -7.5f, 32.0f), this, -1.0f);
        stunt::PlayWorldSound(*this, 51171, false, slot);
        break;
    case theme::kIce:
        // Starts an animation only from animation 0, so a repeated roll or a second car does not
        // restart one already playing.
        if (GetCurrentAnimId() == 0) {
            // One of the two roll animations, evenly: a draw modulo 2 (RandomInt(0, 1) would
            // give 1 only for the generator's top value).
            PlayAnimation(GameRand() % 2 + 1);
            EnableAnimation(true);
        }
        PlayCarSound(*this, 51174, slot);
        break;
    case theme::kDesert:
        CParticleSystem::Spawn(9068, CVector(0.0f, -7.0f, 32.0f), this, -1.0f);
        stunt::PlayWorldSound(*this, 51172, false, slot);
        break;
    case theme::kCity:
        if (GetCurrentAnimId() == 0) {
            PlayAnimation(1);
            EnableAnimation(true);
            CParticleSystem::Spawn(9064, CVector(0.0f, 7.5f, 25.0f), this, -1.0f);
            CParticleSystem::Spawn(9065, CVector(0.0f, 7.5f, 25.0f), this, -1.0f);
        }
        stunt::PlayWorldSound(*this, 51173, false, slot);
        break;
    default: break;
    }
    m_log.Enter(car);
}

void CBarrelStuntObject::ForgetDeleted(const CWorldObject* other) {
    CTrackObject::ForgetDeleted(other);
    m_log.Forget(other);
    m_rolling.erase(std::remove_if(m_rolling.begin(), m_rolling.end(),
                                   [other](const SRolling& r) { return r.car == other; }),
                    m_rolling.end());
}

// ---------------------------------------------------------------------------------------------
// Cannon

CCannonTrackObject::CCannonTrackObject(int assetId) : CStuntTrackObject(assetId) {}
CCannonTrackObject::~CCannonTrackObject() = default;

void CCannonTrackObject::Create() {
    CTrackObject::Create();
    m_barrelBox = stunt::MakeBox(*this, 20.0f, 15.0f, 14.0f, m_boxOffset);
}

// Moves a car's record through three stages: loaded and held still, fired once the time passes
// kHoldMs, then kept as a lockout until kLockoutMs. The time runs on from loading, so the lockout
// includes the hold, and a record gets its first dtMs in the same update that creates it.
void CCannonTrackObject::Update(uint32_t dtMs) {
    CTrackObject::Update(dtMs);
    if (stunt::IsRacePaused() || !m_barrelBox) return;
    stunt::PlaceOnPiece(*m_barrelBox, *this);
    for (CCarObject* car : stunt::CarsIn(*this, *m_barrelBox)) {
        const bool loaded =
            std::any_of(m_loaded.begin(), m_loaded.end(), [car](const SLoaded& r) { return r.car == car; });
        if (loaded) continue;
        m_loaded.push_back({car, 0, true});
        m_log.Enter(*car);
    }
    for (SLoaded& r : m_loaded) {
        r.time += dtMs;
        if (!r.holding) continue;
        // It rests in the barrel until it is fired.
        r.car->SetCollisionDelay(100);
        r.car->SetVelocity(CVector(0, 0, 0));
        if (r.time > kHoldMs) {
            Fire(*r.car);
            r.holding = false;
        }
    }
    // A car fired is not loaded again until its record goes.
    for (std::size_t i = 0; i < m_loaded.size();) {
        if (m_loaded[i].time <= kLockoutMs) {
            ++i;
            continue;
        }
        // The pointer is taken before the erase, and the index is not moved on, since the next
        // record slides into this place.
        CCarObject* car = m_loaded[i].car;
        m_loaded.erase(m_loaded.begin() + std::ptrdiff_t(i));
        m_log.Leave(*car);
    }
}

void CCannonTrackObject::Fire(CCarObject& car) {
    // The direction gives the horizontal speed alone; its vertical part is overwritten by the
    // fixed lift. The car then starts from the mouth, wherever in the box it was held.
    CVector v = stunt::Backward(*this) * kFireSpeed;
    v.y = kFireLift;
    car.SetVelocity(v);
    car.SetPosition(GetPosition() + stunt::TurnWithPiece(*this, m_mouthOffset));
    // The effect gets the unturned offset together with the piece, while the car's position above
    // needs the offset turned and added to the piece's position.
    CParticleSystem::Spawn(9023, m_mouthOffset, this, -1.0f);
    const int theme = stunt::Theme(*this);
    if (theme == theme::kIce || theme == theme::kCity) {
        PlayAnimation(1);
        EnableAnimation(true);
    }
    stunt::PlayWorldSound(*this, 51159, false, car.GetDriverSlot());
}

void CCannonTrackObject::ForgetDeleted(const CWorldObject* other) {
    CTrackObject::ForgetDeleted(other);
    m_loaded.erase(std::remove_if(m_loaded.begin(), m_loaded.end(),
                                  [other](const SLoaded& r) { return r.car == other; }),
                   m_loaded.end());
    m_log.Forget(other);
}

// Drops the record without firing. The lockout goes with it, so a car still in the box is loaded
// again at the next update.
void CCannonTrackObject::ReleaseHeld(CWorldObject& other) {
    const auto loaded = std::find_if(m_loaded.begin(), m_loaded.end(),
                                     [&other](const SLoaded& r) { return r.car == &other; });
    if (loaded == m_loaded.end()) return;
    m_loaded.erase(loaded);
    m_log.Leave(other);
}

// ---------------------------------------------------------------------------------------------
// The pit

CDoDTrackObject::CDoDTrackObject(int assetId) : CStuntTrackObject(assetId) {}
CDoDTrackObject::~CDoDTrackObject() = default;

void CDoDTrackObject::Create() {
    CTrackObject::Create();
    m_pitBox = stunt::MakeBox(*this, 43.0f, 20.0f, 21.0f, CVector(16.0f, 0.0f, 0.0f));
}

// Maps the threshold linearly to a factor from 1.6 down to 0.4: 9.9 gives 1.6, 10.9 gives 1.0 and
// 11.9 gives 0.4. Values outside are clamped, and a non-finite one counts as 9.9.
float CDoDTrackObject::HandlingFactor(float slideThreshold) {
    const float v = std::clamp(std::isfinite(slideThreshold) ? slideThreshold : 9.9f, 9.9f, 11.9f);
    const float t = (v - 9.9f) / (11.9f - 9.9f);
    return 1.0f - 0.6f * (2.0f * t - 1.0f);
}

// Keeps two lists: m_caught for the cars in the pit and m_sinking for those that also became too
// slow. Each sinking car is in m_caught too, and both lists are cut down to the cars inside before
// new ones are added.
void CDoDTrackObject::Update(uint32_t dtMs) {
    CTrackObject::Update(dtMs);
    if (stunt::IsRacePaused() || !m_pitBox) return;
    stunt::PlaceOnPiece(*m_pitBox, *this);
    std::vector<CCarObject*> inside = stunt::CarsIn(*this, *m_pitBox);
    // A car this pit has just put back passes through it (stunt::CLetGo).
    m_letGo.Update(inside, dtMs);
    inside.erase(
        std::remove_if(inside.begin(), inside.end(), [this](CCarObject* c) { return m_letGo.Has(c); }),
        inside.end());
    // Also clears up after a respawn: the sinking code leaves the car in m_caught, and here it is
    // gone from the filtered list, so its stunt state and log entry end.
    for (std::size_t i = 0; i < m_caught.size();) {
        CCarObject* car = m_caught[i].car;
        if (Contains(inside, car)) {
            ++i;
            continue;
        }
        car->ClearStuntState();
        m_caught.erase(m_caught.begin() + std::ptrdiff_t(i));
        m_log.Leave(*car);
    }
    m_sinking.erase(std::remove_if(m_sinking.begin(), m_sinking.end(),
                                   [&inside](const SHeld& r) { return !Contains(inside, r.car); }),
                    m_sinking.end());

    const int theme = stunt::Theme(*this);
    for (CCarObject* car : inside) {
        // Works on a copy because one factor is scaled for each car; scaling the member itself
        // would add up over cars and updates. The effect lasts 200 ms and is renewed while the car
        // is inside, so it runs out soon after the car leaves.
        float factors[7];
        std::copy(std::begin(m_handling), std::end(m_handling), factors);
        factors[3] *= HandlingFactor(car->GetSlideThreshold());
        car->StartParamsEffect(factors, 200);
        car->SetStuntState(CCarObject::STUNT_PIT);
        if (std::none_of(m_caught.begin(), m_caught.end(), [car](const SHeld& r) { return r.car == car; })) {
            m_caught.push_back({car, 0});
            m_log.Enter(*car);
        }
        if (HorizontalSpeed(*car) >= m_stopSpeed) continue;
        car->PostTaunt(11);
        // A car already sinking does not start the particles and the looping sound again. It goes
        // on sinking even if it picks up speed, until it leaves the pit or is put back.
        if (std::any_of(m_sinking.begin(), m_sinking.end(), [car](const SHeld& r) { return r.car == car; }))
            continue;
        m_sinking.push_back({car, 0});
        CParticleSystem::Spawn(theme == theme::kIce ? 9045 : 9033, car->GetPosition(), nullptr, 2300.0f);
        stunt::PlayWorldSound(*this, theme == theme::kCity ? 51151 : 51150, true, 0);
    }

    // The sinking cars tip and go under; below the final depth they are put back on the route.
    // The tip and the sink are by the update's length, so that a car goes under in the same
    // time at any frame rate (about 5 s).
    const float share = PerReferenceUpdate(dtMs);
    for (std::size_t i = 0; i < m_sinking.size();) {
        SHeld& r = m_sinking[i];
        r.time += dtMs;
        CVector v = r.car->GetVelocity();
        // Takes away the horizontal speed so that the car cannot drive out while it sinks; the
        // vertical speed is left as it is.
        r.car->SetVelocity(CVector(0.0f, v.y, 0.0f));
        CWorldObject* pivot = r.car->GetBodyPivot();
        bool respawn = false;
        if (pivot) {
            CVector f = pivot->GetForward(), turned;
            // Each update turns the pivot a little further from where the last one left it, so the
            // steps must be scaled by share. Half a reference update gives half the tip.
            RotateAroundAxis(f, turned, CVector(1, 0, 0), kTipPitch * share);
            RotateAroundAxis(turned, f, CVector(0, 0, 1), kTipRoll * share);
            pivot->SetForward(f);
            // For the first 500 ms the car only tips. After that the pivot is lowered too, and the
            // car is put back once it lies below m_finalDepth.
            if (r.time > 500) {
                CVector p = pivot->GetPosition();
                p.y -= kSinkStep * share;
                pivot->SetPosition(p);
                respawn = p.y < m_finalDepth;
            }
        }
        if (!respawn) {
            ++i;
            continue;
        }
        // r refers into the vector and is no longer valid after the erase, so the pointer is
        // copied out for the calls that follow.
        CCarObject* car = r.car;
        m_sinking.erase(m_sinking.begin() + std::ptrdiff_t(i));
        car->Respawn(-1);
        m_letGo.Add(*car);
    }
    // The caught cars settle into the pit, but no deeper than the caught depth.
    for (const SHeld& r : m_caught) {
        CWorldObject* pivot = r.car->GetBodyPivot();
        if (!pivot) continue;
        CVector p = pivot->GetPosition();
        const float settle = kSettleStep * share;
        // Leaves out a step that would reach the depth, so the body stops just above it and is not
        // snapped to it. A sinking car, already lower, is no longer moved here.
        if (p.y - settle <= kCaughtDepth) continue;
        p.y -= settle;
        pivot->SetPosition(p);
    }
}

void CDoDTrackObject::ForgetDeleted(const CWorldObject* other) {
    CTrackObject::ForgetDeleted(other);
    const auto named = [other](const SHeld& r) { return r.car == other; };
    m_caught.erase(std::remove_if(m_caught.begin(), m_caught.end(), named), m_caught.end());
    m_sinking.erase(std::remove_if(m_sinking.begin(), m_sinking.end(), named), m_sinking.end());
    m_log.Forget(other);
    m_letGo.Forget(other);
}

void CDoDTrackObject::RestartClock() {
    CStuntTrackObject::RestartClock();
    m_letGo.Clear();
}

// The stunt state is cleared through m_caught alone, which is enough because each sinking car is
// in that list as well.
void CDoDTrackObject::ReleaseAllHeld() {
    for (const SHeld& r : m_caught) r.car->ClearStuntState();
    m_caught.clear();
    m_sinking.clear();
}

// ---------------------------------------------------------------------------------------------
// Side force

CSideForceTrackObject::CSideForceTrackObject(int assetId) : CStuntTrackObject(assetId) {}
CSideForceTrackObject::~CSideForceTrackObject() = default;

void CSideForceTrackObject::Create() {
    CTrackObject::Create();
    m_pushBox = stunt::MakeBox(*this, 27.0f, 10.0f, 40.0f, CVector(0.0f, 0.0f, -10.0f));
    m_dropBox = stunt::MakeBox(*this, 20.0f, 25.0f, 20.0f, CVector(0.0f, -10.0f, -32.0f));
}

// Without its boxes the piece stays in place but no longer pushes or drops cars, since Update
// returns early.
void CSideForceTrackObject::Release() {
    m_pushBox.reset();
    m_dropBox.reset();
}

// Grows in step with the update's length, so a car is moved equally far per second at any frame
// rate. The axis is multiplied by 4 times the strength for 25 ms and by 8 times for 50 ms.
CVector CSideForceTrackObject::PushStep(uint32_t dtMs) const {
    return stunt::TurnWithPiece(*this, m_pushAxis) * (2.0f * m_pushStrength * 2.0f * float(dtMs) / 25.0f);
}

void CSideForceTrackObject::Update(uint32_t dtMs) {
    CTrackObject::Update(dtMs);
    if (stunt::IsRacePaused() || !m_pushBox || !m_dropBox) return;
    stunt::PlaceOnPiece(*m_pushBox, *this);
    stunt::PlaceOnPiece(*m_dropBox, *this);
    std::vector<const CWorldObject*> touching;
    std::vector<CCarObject*> pushed = stunt::CarsIn(*this, *m_pushBox);
    std::vector<CCarObject*> dropped = stunt::CarsIn(*this, *m_dropBox);
    // A car this piece has just dropped and put back passes it (stunt::CLetGo): put back on the
    // piece at a standstill, it would be pushed off again before it got going.
    std::vector<CCarObject*> inEither = pushed;
    for (CCarObject* car : dropped)
        if (!Contains(inEither, car)) inEither.push_back(car);
    m_letGo.Update(inEither, dtMs);
    const auto letGo = [this](CCarObject* c) { return m_letGo.Has(c); };
    pushed.erase(std::remove_if(pushed.begin(), pushed.end(), letGo), pushed.end());
    dropped.erase(std::remove_if(dropped.begin(), dropped.end(), letGo), dropped.end());
    for (CCarObject* car : pushed) {
        // A car in the air is neither pushed nor entered in the log. The push shifts the position
        // directly and leaves the velocity alone.
        if (!car->IsOnGround()) continue;
        car->SetPosition(car->GetPosition() + PushStep(dtMs));
        m_log.Enter(*car);
    }
    const int theme = stunt::Theme(*this);
    for (CCarObject* car : dropped) {
        car->Respawn(-1);
        m_letGo.Add(*car);
        if (theme == theme::kJungle || theme == theme::kIce)
            stunt::PlayWorldSound(*this, 51163, false, car->GetDriverSlot());
    }
    AddTo(touching, pushed);
    // A car pushed off into the drop box stays logged for this update. Once put back it is spared
    // and missing from both lists, so the next update reports that it left.
    AddTo(touching, dropped);
    m_log.KeepOnly(touching);
}

void CSideForceTrackObject::ForgetDeleted(const CWorldObject* other) {
    CTrackObject::ForgetDeleted(other);
    m_log.Forget(other);
    m_letGo.Forget(other);
}

void CSideForceTrackObject::RestartClock() {
    CStuntTrackObject::RestartClock();
    m_letGo.Clear();
}

// ---------------------------------------------------------------------------------------------
// Timed death

CTimedDeathTrackObject::STiming CTimedDeathTrackObject::TimingOfTheme(int theme) {
    // The active and idle times add up to 5500 ms in each theme, so the themes differ in how the
    // cycle is divided and not in its length.
    switch (theme) {
    case theme::kIce: return {2500, 3000, 6.5f, 9.5f};
    case theme::kDesert: return {4300, 1200, 6.5f, 9.9f};
    case theme::kCity: return {4700, 800, 7.5f, 9.5f};
    default: return {4500, 1000, 6.5f, 9.5f};
    }
}

CTimedDeathTrackObject::CTimedDeathTrackObject(int assetId) : CStuntTrackObject(assetId) {}
CTimedDeathTrackObject::~CTimedDeathTrackObject() = default;

// Starts in the idle phase with the clock at zero, so the first activation comes only after the
// whole idle time. The timing is read from the theme once, here.
void CTimedDeathTrackObject::Create() {
    CTrackObject::Create();
    m_timing = TimingOfTheme(stunt::Theme(*this));
    m_clock = 0;
    m_active = false;
    m_killSphere = stunt::MakeSphere(*this, kKillRadius, CVector());
    PlayAnimation(0);
    EnableAnimation(true);
}

void CTimedDeathTrackObject::Release() { m_killSphere.reset(); }

// On ice the whole active phase is deadly. In the other themes the animation frame decides, with
// both limits excluded: in the desert, with limits 6.5 and 9.9, frame 7 kills and frame 9.9 does
// not.
bool CTimedDeathTrackObject::IsDeadly() const {
    if (stunt::Theme(*this) == theme::kIce) return m_active;
    const float frame = GetAnimFrame();
    return frame > m_timing.windowLow && frame < m_timing.windowHigh;
}

void CTimedDeathTrackObject::Update(uint32_t dtMs) {
    CTrackObject::Update(dtMs);
    if (stunt::IsRacePaused() || !m_killSphere) return;
    m_clock += int32_t(dtMs);
    // At most one change of phase happens in an update, and the clock restarts from zero without
    // carrying over the excess, so a phase can last up to one update longer than its time.
    if (m_active && m_clock > m_timing.activeMs) {
        m_active = false;
        m_clock = 0;
    } else if (!m_active && m_clock > m_timing.idleMs) {
        m_active = true;
        m_clock = 0;
        Activate();
    }
    stunt::PlaceOnPiece(*m_killSphere, *this);
    const std::vector<CCarObject*> inside = stunt::CarsIn(*this, *m_killSphere);
    // Brought up to date before the loop asks it, so a car whose pass has just run out can be
    // killed in this same update.
    m_letGo.Update(inside, dtMs);
    std::vector<const CWorldObject*> touching;
    for (CCarObject* car : inside) {
        car->PostTaunt(11);
        m_log.Enter(*car);
        // A car this piece has put back passes it once (stunt::CLetGo): put back under the
        // crusher, it would be killed again at the next drop before it got going.
        if (IsDeadly() && !m_letGo.Has(car)) KillCar(*car);
    }
    AddTo(touching, inside);
    m_log.KeepOnly(touching);
}

void CTimedDeathTrackObject::Activate() {
    PlayAnimation(1);
    EnableAnimation(true);
    const int theme = stunt::Theme(*this);
    if (theme == theme::kIce) {
        // The ice effects get a lifetime 1400 ms shorter than the active phase, so they stop
        // before the piece ceases to be deadly.
        const float lifetime = float(m_timing.activeMs - 1400);
        CParticleSystem::Spawn(9042, CVector(-12.0f, 6.0f, 0.0f), this, lifetime);
        CParticleSystem::Spawn(9041, CVector(12.0f, 6.0f, 0.0f), this, lifetime);
    }
    if (theme == theme::kJungle || theme == theme::kDesert) stunt::PlayWorldSound(*this, 51168, false, 0);
    if (theme == theme::kCity) stunt::PlayWorldSound(*this, 51167, false, 0);
}

void CTimedDeathTrackObject::KillCar(CCarObject& car) {
    if (stunt::Theme(*this) == theme::kDesert)
        stunt::PlayWorldSound(*this, 51164, false, car.GetDriverSlot());
    // A car just put back (its collision delay still runs) is not killed again.
    if (car.IsCollisionDelayed()) return;
    car.Respawn(-1);
    // Recorded after the respawn, so if the car is put back inside the sphere, the next updates
    // let it drive out.
    m_letGo.Add(car);
}

void CTimedDeathTrackObject::ForgetDeleted(const CWorldObject* other) {
    CTrackObject::ForgetDeleted(other);
    m_log.Forget(other);
    m_letGo.Forget(other);
}

// Brings the piece back to the state Create leaves it in, idle with the clock at zero, but keeps
// the sphere and the timing. Spared cars are forgotten, as their times belong to the run before.
void CTimedDeathTrackObject::RestartClock() {
    CStuntTrackObject::RestartClock();
    m_clock = 0;
    m_active = false;
    m_letGo.Clear();
    PlayAnimation(0);
    EnableAnimation(true);
}
