#pragma once
// The world scripts act on in the game: the shared world content (the current screen world's
// objects and, through its services, the world sounds), the asset manager's sound cache and the
// particle systems. Active objects take velocities and forces; cars take the timed car effects
// through an adapter over CCarObject.
#include <map>
#include <memory>

#include "script/ScriptWorld.h"

class CAssetMan;
class CWorldContent;

class CGameScriptWorld : public CScriptWorld {
public:
    // Any of them may be null: what needs it then does nothing.
    CGameScriptWorld(CWorldContent* content, CAssetMan* assets);
    ~CGameScriptWorld() override;
    void SetContent(CWorldContent* content);
    void SetAssets(CAssetMan* assets) { m_assets = assets; }

    bool IsActive(CWorldObject& object) override;
    CVector GetVelocity(CWorldObject& object) override;
    void SetVelocity(CWorldObject& object, const CVector& velocity) override;
    void ApplyForce(CWorldObject& object, const CVector& force) override;
    CScriptCar* GetCar(CWorldObject& object) override;
    bool IsAlive(const CWorldObject* object) override;
    // The race world's terrain, while a race has one.
    bool GetTerrainHeight(float x, float z, float& height) override;
    bool GetObjectsInVolume(const CWorldObject& self, CBoundingVolume& volume,
                            std::vector<CWorldObject*>& found) override;
    CWorldObject* CreateObjectAt(int assetId, const CVector& position, int lifetimeMs) override;
    std::size_t CountObjects() override;
    void SpawnParticles(int definitionId, const CVector& position, float lifetimeMs,
                        CWorldObject* follow) override;
    void PlayWorldObjectSound(int soundId, const CVector& position, int driverSlot) override;
    void LoadSound(int soundId) override;
    CObjectScripts* GetEventController(CWorldObject& object) override;

private:
    class CCarAdapter;

    CWorldContent* m_content;
    CAssetMan* m_assets;
    // One adapter per object ever asked about, pointed at its car on every request (an address
    // the world reuses for a new car gets the new one).
    std::map<const CWorldObject*, std::unique_ptr<CCarAdapter>> m_cars;
};
