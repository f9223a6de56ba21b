/*
 * Turns what a script asks for into calls on the game's own classes, and lets the request fall
 * away when the object or the world cannot take it. Objects arrive as CWorldObject and are
 * narrowed by dynamic_cast to a car or an active object, so the wrong kind ends in a null, a
 * default value or no call. World requests go through m_content, which SetContent may swap, while
 * terrain comes from the race host and particles from their own system. Cars are handed out as
 * adapters that live in m_cars until the content is set again.
 */
#include "script/GameScriptWorld.h"

#include "assets/AssetMan.h"
#include "render/ParticleSystem.h"
#include "vehicle/CarObject.h"
#include "world/ActiveWorldObject.h"
#include "world/Force.h"
#include "world/RaceHost.h"
#include "world/Terrain.h"
#include "world/WorldContent.h"
#include "world/WorldObject.h"
#include "world/WorldServices.h"

// The car effects of a script, started on a car of the game.
class CGameScriptWorld::CCarAdapter : public CScriptCar {
public:
    // Borrowed, and null until GetCar fills it in. The methods below use it unchecked, so an
    // adapter is only usable while the car it points at exists.
    CCarObject* car = nullptr;
    bool IsButtonPressed(int index) override { return car->IsButtonPressed(index); }
    void StartParamsEffect(const float factors[7], int lifetimeMs) override {
        car->StartParamsEffect(factors, lifetimeMs);
    }
    void StartSpin(float angle, int timeMs, const CVector& axis, bool decay) override {
        car->StartSpin(angle, timeMs, axis, decay);
    }
    void StartRumble(float intensity, int timeMs) override { car->StartRumble(intensity, timeMs); }
    void CollectPickup(int type) override { car->CollectPickup(type); }
    void StartTurnTable(int timeMs) override { car->StartTurnTable(timeMs); }
    void StartOnTwoWheels(int timeMs) override { car->StartOnTwoWheels(timeMs); }
    void StartInvisibility(int timeMs, bool wheelsToo) override { car->StartInvisibility(timeMs, wheelsToo); }
    void StartCrazy(int timeMs, int periodMs, float height, bool sprite) override {
        car->StartCrazy(timeMs, periodMs, height, sprite);
    }
    float GetTopSpeed() override { return car->GetTopSpeed(); }
    int GetDriverSlot() override { return car->GetDriverSlot(); }
    void Respawn(int delayMs) override { car->Respawn(delayMs); }
};

CGameScriptWorld::CGameScriptWorld(CWorldContent* content, CAssetMan* assets)
    : m_content(content), m_assets(assets) {}

// Defined here and not in the header because destroying m_cars needs the full CCarAdapter type,
// which only this file has.
CGameScriptWorld::~CGameScriptWorld() = default;

void CGameScriptWorld::SetContent(CWorldContent* content) {
    m_content = content;
    // The adapters point at objects of the old content, so they go with it. A CScriptCar pointer
    // taken from GetCar before this call must not be used after it.
    m_cars.clear();
}

CScriptCar* CGameScriptWorld::GetCar(CWorldObject& object) {
    auto* car = dynamic_cast<CCarObject*>(&object);
    if (!car) return nullptr;
    // The first request for an object makes an empty slot and fills it; later ones find the same
    // adapter, so the returned pointer stays the same for that object.
    std::unique_ptr<CCarAdapter>& adapter = m_cars[&object];
    if (!adapter) adapter = std::make_unique<CCarAdapter>();
    adapter->car = car;
    return adapter.get();
}

bool CGameScriptWorld::IsActive(CWorldObject& object) { return dynamic_cast<CActiveWorldObject*>(&object); }

CVector CGameScriptWorld::GetVelocity(CWorldObject& object) {
    auto* active = dynamic_cast<CActiveWorldObject*>(&object);
    // The default vector does not tell a caller that the object takes no velocity; IsActive does.
    return active ? active->GetVelocity() : CVector();
}

void CGameScriptWorld::SetVelocity(CWorldObject& object, const CVector& velocity) {
    if (auto* active = dynamic_cast<CActiveWorldObject*>(&object)) active->SetVelocity(velocity);
}

// A push from outside, like gravity and the slopes: every contact point takes it, on the ground
// or not.
void CGameScriptWorld::ApplyForce(CWorldObject& object, const CVector& force) {
    if (auto* active = dynamic_cast<CActiveWorldObject*>(&object))
        active->ApplyForce(CForce(force, CForce::kBody));
}

// The pointer is only compared with the list, not followed, so it may belong to an object that is
// already gone. The search is linear in the number of objects.
bool CGameScriptWorld::IsAlive(const CWorldObject* object) {
    if (!m_content || !object) return false;
    for (const auto& o : m_content->GetObjectList())
        if (o.get() == object) return true;
    return false;
}

bool CGameScriptWorld::GetTerrainHeight(float x, float z, float& height) {
    const CWorldTopography* terrain = RaceHost().GetTopography();
    // Without terrain the caller's height is left as it was, so the result has to be tested before
    // height is read.
    if (!terrain) return false;
    height = terrain->GetHeightAt(x, z, nullptr, nullptr);
    return true;
}

bool CGameScriptWorld::GetObjectsInVolume(const CWorldObject& self, CBoundingVolume& volume,
                                          std::vector<CWorldObject*>& found) {
    // Cleared before the world is tested, so a false result also leaves no old entries. False
    // means there was no created world to search; true with an empty list means nothing was found.
    found.clear();
    if (!m_content || !m_content->IsCreated()) return false;
    m_content->GetObjectsInVolume(&self, volume, found);
    return true;
}

CWorldObject* CGameScriptWorld::CreateObjectAt(int assetId, const CVector& position, int lifetimeMs) {
    if (!m_content || !m_content->IsCreated()) return nullptr;
    return m_content->CreateObjectAt(assetId, position.x, position.y, position.z, lifetimeMs);
}

std::size_t CGameScriptWorld::CountObjects() { return m_content ? m_content->GetObjectList().size() : 0; }

CObjectScripts* CGameScriptWorld::GetEventController(CWorldObject& object) {
    return object.GetEventController();
}

void CGameScriptWorld::SpawnParticles(int definitionId, const CVector& position, float lifetimeMs,
                                      CWorldObject* follow) {
    // Spawn takes the followed object before the lifetime, the other way round from this method's
    // own parameters.
    CParticleSystem::Spawn(definitionId, position, follow, lifetimeMs);
}

void CGameScriptWorld::PlayWorldObjectSound(int soundId, const CVector& position, int driverSlot) {
    if (m_content) m_content->Services().PlayWorldObjectSound(soundId, position, false, driverSlot);
}

void CGameScriptWorld::LoadSound(int soundId) {
    if (m_assets) m_assets->GetSound(soundId);
}
