#include "vehicle/CarObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/GameStateMan.h"
#include "assets/AssetMan.h"
#include "assets/ObjectAssets.h"
#include "assets/ObjectData.h"
#include "media/GameSoundController.h"
#include "render/MathHelpers.h"
#include "render/ParticleSystem.h"
#include "render/Random.h"
#include "render/ShadowMan.h"
#include "render/Sprite.h"
#include "render/ZankMesh.h"
#include "vehicle/CarPickupHelper.h"
#include "vehicle/JamTruck.h"
#include "vehicle/RouteView.h"
#include "world/ContactPoint.h"
#include "world/RaceHost.h"
#include "world/Terrain.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"
#include "world/WorldServices.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
int g_liveCars = 0;

// Race tyre textures by tyre type, in place of 60333 on the tyres.
constexpr int kRaceTyreTextures[3] = {60523, 60524, 60522};
constexpr int kRaceTyrePlaceholder = 60333;
constexpr int kSkinPlaceholder = 60466;
constexpr int kWorkshopTyrePlaceholder = 60465;
constexpr int kWorkshopSkinAsset = 60020;

CGameSoundController* Sound(const CWorldObject& o) {
    return o.GetWorld() ? o.GetWorld()->Services().GetSoundController() : nullptr;
}

// The height above which a workshop tyre sits, by wheel mesh.
float WorkshopWheelHeight(int mesh) {
    switch (mesh) {
    case 60460: return 8.64f;
    case 60461: return 13.45f;
    case 60462: return 18.7f;
    case 60463: return 29.58f;
    case 60464: return 29.64f;
    default: return 0.0f;
    }
}

CVector FromArray(const float v[3]) { return CVector(v[0], v[1], v[2]); }

}  // namespace

int CCarObject::LiveCount() { return g_liveCars; }

CCarObject::CCarObject(int assetId)
    : CActiveWorldObject(assetId, -1), m_tyreTextures{60480, 60481, 60482}, m_skinTextures(kSkins, 60470) {
    ++g_liveCars;
}

CCarObject::~CCarObject() {
    CCarObject::Release();
    --g_liveCars;
}

// ---------------------------------------------------------------------------------------------
// Set-up

void CCarObject::Create() {
    CActiveWorldObject::Release();
    m_ownAsset.reset();
    m_asset = nullptr;
    // A race's car keeps its own copy, whose parameters its effects may scale; elsewhere the
    // asset manager's shared record serves.
    if (!RaceHost().IsRaceActive() && GetWorld())
        m_asset = dynamic_cast<CCarAsset*>(GetWorld()->Services().GetObjectAsset(GetAssetId()));
    if (!m_asset) {
        m_ownAsset = std::make_unique<CCarAsset>();
        if (!m_ownAsset->Load(ObjectData(), GetAssetId())) ReportError("car asset could not be read");
        m_asset = m_ownAsset.get();
    }
    CActiveWorldObject::Create();

    m_driveForce = m_asset->GetDriveForce();
    m_brakeForce = m_asset->GetBrakeForce();
    const float tilt = m_asset->GetBodyTilt();
    m_rollFactor = tilt * 0.055f;
    m_pitchFactor = tilt * 0.055f;
    m_pitchRate = tilt * 0.0005f;
    m_droopLimit = m_asset->GetWheelTravel() * 0.001f;
    m_hubLiftFactor = m_asset->GetWheelTravel() * 0.027f;

    if (CCarAsset::IsOutsideWorkshop()) {
        BuildBodyPivot();
        BuildBody();
        BuildEffectMeshes();
    }
    m_pickups = std::make_unique<CCarPickupHelper>(*this);
    BuildWheels();
    const bool workshop = !CCarAsset::IsOutsideWorkshop();
    SetTextureSet(m_asset->GetSkin(), workshop ? kWorkshopSkinAsset : m_asset->GetSkinAsset());
    m_racing.headingAlignTimer = 0;
    m_racing.startTimer = 0;
    ShowPlayerMarker(3000);
    // The race world attaches the driver only after creation, and enters the race state after
    // placing the cars, so the marker is decided again at the car's first update.
    m_racing.markerPending = !m_marker;
    // A race draws its cars in the theme's flat car colour in place of the scene's lighting.
    if (auto* mesh = dynamic_cast<CZankMesh*>(GetMesh()); mesh && RaceHost().IsRaceActive() && GetWorld()) {
        const CVector tint = GetWorld()->Services().GetTintColour(CWorldServices::kTintCar);
        mesh->SetFlatColour(true, tint.x, tint.y, tint.z);
    }
}

void CCarObject::Release() {
    EndAllEffects();
    m_pickups.reset();
    if (m_marker && GetSpriteSet()) GetSpriteSet()->RemoveSprite(m_marker);
    m_marker = nullptr;
    if (m_driver) {
        // The driver keeps no pointer to a car that is gone.
        CCarDriver* driver = m_driver;
        m_driver = nullptr;
        driver->SetCar(nullptr);
    }
    m_ownAsset.reset();
    m_asset = nullptr;
    m_pivot = m_body = m_immobiliseMesh = m_spinnerMesh = nullptr;
    std::fill(std::begin(m_hubs), std::end(m_hubs), nullptr);
    std::fill(std::begin(m_tyres), std::end(m_tyres), nullptr);
    CActiveWorldObject::Release();
}

void CCarObject::RestartAt(const CVector& position, const CVector& forward) {
    // First what has to be undone on the way: the pickups, every effect (the handling's scaled
    // parameters come back, hidden meshes show again), a loop's or pit's hold (the world's other
    // objects release the car below), the skid's sound, the effect meshes and the player marker.
    CancelPickup(true);
    if (m_pickups) m_pickups->ClearCooldown();
    EndAllEffects();
    ClearStuntState();
    StopSkid();
    ShowImmobiliseMesh(false);
    ShowSpinnerMesh(false);
    if (m_marker && GetSpriteSet()) GetSpriteSet()->RemoveSprite(m_marker);
    m_marker = nullptr;
    // Then everything gathered while racing, at once: the car waits out the start timer again.
    m_racing = SCarRaceState{};
    for (int i : {3, 4})
        if (CWheelContactPoint* wheel = Wheel(i)) wheel->SetSteering(0.0f);
    // The front hubs as built: not turned by the last steering.
    for (int i : {0, 1})
        if (m_hubs[i]) m_hubs[i]->SetForward(CVector(0, 0, 1));
    CActiveWorldObject::RestartAt(position, forward);
    ShowPlayerMarker(3000);
    m_racing.markerPending = !m_marker;
}

void CCarObject::BuildBodyPivot() {
    if (!AddChild(kPivotAsset, kKeyPivot)) return;
    m_pivot = FindChild(kKeyPivot);
    ResetBodyPivot();
}

void CCarObject::BuildBody() {
    if (!m_pivot || !m_pivot->AddChild(m_asset->GetBodyAsset(), kKeyBody)) return;
    m_body = m_pivot->FindChild(kKeyBody);
    // A child starts far away; the body sits on the pivot's origin.
    m_body->SetOrientation(CVector(0, 0, -1), CVector(0, 1, 0));
    m_body->SetPosition(CVector(0, 0, 0));
}

void CCarObject::BuildEffectMeshes() {
    if (AddChild(kImmobiliseAsset, kKeyImmobilise)) m_immobiliseMesh = FindChild(kKeyImmobilise);
    if (AddChild(kSpinnerAsset, kKeySpinner)) m_spinnerMesh = FindChild(kKeySpinner);
    if (m_immobiliseMesh) m_immobiliseMesh->SetPosition(CVector(0, 0, 0));
    if (m_spinnerMesh) m_spinnerMesh->SetPosition(CVector(0, 0, 0));
    ShowImmobiliseMesh(false);
    ShowSpinnerMesh(false);
}

void CCarObject::BuildWheels() {
    float positions[4][3];
    m_asset->GetWheel1Position(positions[0]);
    m_asset->GetWheel2Position(positions[1]);
    m_asset->GetWheel3Position(positions[2]);
    m_asset->GetWheel4Position(positions[3]);
    const int meshes[4] = {m_asset->GetWheelMesh12(), m_asset->GetWheelMesh12(), m_asset->GetWheelMesh34(),
                           m_asset->GetWheelMesh34()};
    const bool race = CCarAsset::IsOutsideWorkshop();
    for (int i = 0; i < 4; ++i) {
        if (race) {
            // Empty hubs on the pivot at the wheel positions, each carrying its tyre.
            if (!m_pivot || !m_pivot->AddChild(-1, kKeyHub1 + i)) continue;
            m_hubs[i] = m_pivot->FindChild(kKeyHub1 + i);
            m_hubs[i]->SetPosition(FromArray(positions[i]));
            if (m_hubs[i]->AddChild(meshes[i], kKeyTyre)) {
                m_tyres[i] = m_hubs[i]->FindChild(kKeyTyre);
                m_tyres[i]->SetPosition(CVector(0, 0, 0));
            }
        } else if (AddChild(meshes[i], i)) {
            m_tyres[i] = FindChild(i);
            CVector at = FromArray(positions[i]);
            at.y += WorkshopWheelHeight(meshes[i]);
            m_tyres[i]->SetPosition(at);
        }
    }
    const int skin = std::clamp(m_asset->GetSkin(), 0, kSkins - 1);
    const int tyre = std::clamp(m_asset->GetTyreType(), 0, kTyreTypes - 1);
    for (CWorldObject* tyreObject : m_tyres) {
        if (!tyreObject) continue;
        tyreObject->ReplaceTexture(kSkinPlaceholder, m_skinTextures[size_t(skin)]);
        if (race)
            tyreObject->ReplaceTexture(kRaceTyrePlaceholder, kRaceTyreTextures[tyre]);
        else
            tyreObject->ReplaceTexture(kWorkshopTyrePlaceholder, m_tyreTextures[size_t(tyre)]);
    }
}

int CCarObject::GetTypeId() const {
    // In the workshop the car's own mesh is what shows; elsewhere the body child carries the look.
    if (m_asset && !CCarAsset::IsOutsideWorkshop()) return m_asset->GetWorkshopValue();
    return 0;
}

std::unique_ptr<CContactPoint> CCarObject::CreateContactPoint(const SContactPointDesc& desc) {
    auto wheel = std::make_unique<CWheelContactPoint>();
    wheel->Setup(desc, kPi / 12.0f);
    return wheel;
}

float CCarObject::GetFriction() const {
    const float friction = CActiveWorldObject::GetFriction();
    return IsMovingForward() ? friction : friction * 4.0f;
}

float CCarObject::GetWheelGrip() const { return m_asset ? m_asset->GetWheelGrip() : 0.0f; }
// The handling factors' fifth scales the wheel grip (the pit's is 9).
bool CCarObject::IsWheelGripRaised() const {
    return m_racing.effectRunning[EFFECT_HANDLING] && m_racing.factors[4] > 1.0f;
}

bool CCarObject::SetTextureSet(int set, int assetId) {
    if (!CCarAsset::IsOutsideWorkshop()) return CActiveWorldObject::SetTextureSet(set, assetId);
    return m_body ? m_body->SetTextureSet(set, assetId) : false;
}

int CCarObject::GetAltAssetId(int index) const {
    if (index == 0) return 60221;
    if (index == 1) return 60220;
    return -1;
}

void CCarObject::RecordCollision(const CVector& direction, float magnitude, int32_t kind,
                                 CWorldObject* other) {
    CActiveWorldObject::RecordCollision(direction, magnitude, kind, other);
    if (m_driver && !direction.IsZero() && kind != kCollisionQuiet)
        m_driver->ApplyForceFeedback(int(direction.x * 100.0f), int(direction.y * 100.0f),
                                     int(direction.z * 100.0f), 10000);
    const float speed = GetVelocity().Length();
    if (speed <= 1.75f) {
        PlayEventSound(51074 + RandomInt(0, 4));
        return;
    }
    PostTaunt(22);
    SpawnParticles(9001, GetPosition());
    SpawnParticles(9001, GetPosition());
    PlayEventSound(51094 + RandomInt(0, 2));
}

// ---------------------------------------------------------------------------------------------
// Driver, asset parameters, tyres and skins

void CCarObject::SetDriver(CCarDriver* driver) {
    m_driver = driver;
    if (!driver) return;
    driver->SetCar(this);
    const int slot = driver->GetSlot();
    if (CGameSoundController* sound = Sound(*this); sound && slot >= 0 && m_asset)
        sound->ReplaceCarSound(slot, m_asset->GetEngineSound());
}

void CCarObject::ForgetDriver(const CCarDriver* driver) {
    if (m_driver == driver) m_driver = nullptr;
}

SDriverControls CCarObject::GetControls() const {
    SDriverControls controls;
    if (m_driver) m_driver->GetControls(controls);
    return controls;
}

bool CCarObject::CanCollectPickup() const {
    return m_pickups && m_pickups->CanCollect() && m_driver && m_driver->CanCollectPickups() &&
           GetFactoryType() != CJamTruck::kFactoryType;
}

void CCarObject::CollectPickup(int type) {
    // A type from hand-edited data or a script outside the table is not taken.
    if (!m_pickups || type < CCarPickupHelper::kMinType || type > CCarPickupHelper::kMaxType) return;
    m_pickups->SetPickup(type);
    PlayEventSound(51093);
    RaceHost().OnPickupEvent(CRaceHost::kPickupCollected, GetDriverSlot(), m_pickups->GetHeldType());
}

int CCarObject::GetHeldPickupType() const { return m_pickups ? m_pickups->GetHeldType() : -1; }

int CCarObject::GetActivePickupType() const { return m_pickups ? m_pickups->GetActiveType() : -1; }

void CCarObject::CancelPickup(bool alsoHeld) {
    if (m_pickups) m_pickups->Cancel(alsoHeld);
}

void CCarObject::SetPickupTimer(int32_t ms) {
    if (m_pickups) m_pickups->SetCooldown(ms);
}

int32_t CCarObject::GetPickupTimer() const { return m_pickups ? m_pickups->GetCooldown() : -1; }

void CCarObject::SetButtonPressed(int i) {
    if (i >= 0 && i < 4) m_racing.buttons[i] = true;
}

float CCarObject::GetAcceleration() const { return m_asset ? m_asset->GetDriveForce() : 0.0f; }
float CCarObject::GetBraking() const { return m_asset ? m_asset->GetBrakeForce() : 0.0f; }
float CCarObject::GetTopSpeed() const { return m_asset ? m_asset->GetTopSpeed() : 0.0f; }
float CCarObject::GetSlideThreshold() const { return m_asset ? m_asset->GetSlideThreshold() : 0.0f; }
float CCarObject::GetGripRating() const { return m_asset ? m_asset->GetGripDisplayRating() : 0.0f; }
float CCarObject::GetSpeedRating() const { return m_asset ? m_asset->GetSpeedDisplayRating() : 0.0f; }
int CCarObject::GetTyreType() const { return m_asset ? m_asset->GetTyreType() : 0; }

bool CCarObject::ReplaceTyreTexture(int oldTexture, int newTexture) {
    if (oldTexture == newTexture) return false;
    for (CWorldObject* tyre : m_tyres)
        if (!tyre) return false;
    for (CWorldObject* tyre : m_tyres) tyre->ReplaceTexture(oldTexture, newTexture);
    return true;
}

int CCarObject::GetTyreTexture() const {
    const int type = std::clamp(GetTyreType(), 0, kTyreTypes - 1);
    return CCarAsset::IsOutsideWorkshop() ? kRaceTyreTextures[type] : m_tyreTextures[size_t(type)];
}

bool CCarObject::SetTyreType(int type) {
    // Negative types (a race set-up's unset -1) would index before the tables.
    if (!m_asset || type < 0 || type >= int(m_tyreTextures.size()) || type == m_asset->GetTyreType())
        return false;
    const int old = std::clamp(m_asset->GetTyreType(), 0, kTyreTypes - 1);
    ReplaceTyreTexture(m_tyreTextures[size_t(old)], m_tyreTextures[size_t(type)]);
    m_asset->SetTyreType(type);
    if (CCarAsset::IsOutsideWorkshop()) ReplaceTyreTexture(kRaceTyreTextures[old], kRaceTyreTextures[type]);
    return true;
}

void CCarObject::ApplySkin(int skin) {
    if (!m_asset) return;
    const int skinAsset = m_asset->GetSkinAsset();
    if (skin == -2) {
        const int fallback = m_asset->GetSkin();
        if (m_skin != fallback && m_body) m_body->SetTextureSet(fallback, skinAsset);
        m_skin = fallback;
        return;
    }
    if (skin != -1 && skin != m_skin && m_body) m_body->SetTextureSet(skin, skinAsset);
    m_skin = skin;
}

bool CCarObject::SetSkin(int skin) {
    if (!m_asset || skin < 0 || skin >= kSkins || skin == m_asset->GetSkin()) return false;
    const int old = std::clamp(m_asset->GetSkin(), 0, kSkins - 1);
    ReplaceTyreTexture(m_skinTextures[size_t(old)], m_skinTextures[size_t(skin)]);
    const bool workshop = !CCarAsset::IsOutsideWorkshop();
    // The asset keeps the skin across a reload: Reload re-reads everything else.
    m_asset->SetSkin(skin);
    SetTextureSet(skin, workshop ? kWorkshopSkinAsset : m_asset->GetSkinAsset());
    return true;
}

bool CCarObject::ReloadAsset(int assetId) { return m_asset && m_asset->Reload(ObjectData(), assetId); }

void CCarObject::SpawnSideParticles(int system, float lifetimeMs) {
    // Offsets in the car's own frame: the particle module carries them with the car.
    CParticleSystem::Spawn(system, CVector(1.5f, 0.0f, 0.0f), this, lifetimeMs);
    CParticleSystem::Spawn(system, CVector(-1.5f, 0.0f, 0.0f), this, lifetimeMs);
}

void CCarObject::PlayEventSound(int soundId) {
    const int slot = GetDriverSlot();
    if (CGameSoundController* sound = Sound(*this); sound && slot >= 0)
        sound->PlayCarEventSound(soundId, slot);
}

void CCarObject::SpawnParticles(int system, const CVector& position) {
    // A system with an owner takes its position in the owner's frame and places every particle
    // through the owner's world matrix; the callers here name world points (the car, a point
    // beside its body), so the point is taken into the car's frame first, or the particles would
    // stand near twice the car's position.
    QUMatrix world, inverse;
    GetWorldMatrix(&world);
    CVector local = position;
    if (MatInvert(&world, &inverse)) {
        QUVector in = position.ToQU(), out;
        MatInverseTransformPoint(&inverse, &in, &out);
        local.SetFromValues(out);
    } else {
        local = position - GetPosition();
    }
    CParticleSystem::Spawn(system, local, this, -1.0f);
}

void CCarObject::PostTaunt(int event) { RaceHost().PostTauntEvent(this, event); }

CWheelContactPoint* CCarObject::Wheel(int index) const {
    return dynamic_cast<CWheelContactPoint*>(GetContactPoint(uint32_t(index)));
}

bool CCarObject::IsFreeFormTest() const { return RaceHost().IsFreeFormTest() && GetDriverSlot() == 0; }
