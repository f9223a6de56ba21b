#include "script/GameScriptWorld.h"

#include "assets/AssetMan.h"
#include "render/ParticleSystem.h"
#include "world/WorldContent.h"
#include "world/WorldObject.h"
#include "world/WorldServices.h"

bool CGameScriptWorld::IsAlive(const CWorldObject* object) {
    if (!m_content || !object) return false;
    for (const auto& o : m_content->GetObjectList())
        if (o.get() == object) return true;
    return false;
}

bool CGameScriptWorld::GetObjectsInVolume(const CWorldObject& self, CBoundingVolume& volume,
                                          std::vector<CWorldObject*>& found) {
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
    CParticleSystem::Spawn(definitionId, position, follow, lifetimeMs);
}

void CGameScriptWorld::PlayWorldObjectSound(int soundId, const CVector& position, int driverSlot) {
    if (m_content) m_content->Services().PlayWorldObjectSound(soundId, position, false, driverSlot);
}

void CGameScriptWorld::LoadSound(int soundId) {
    if (m_assets) m_assets->GetSound(soundId);
}
