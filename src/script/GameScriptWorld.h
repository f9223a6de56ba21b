#pragma once
// The world scripts act on in the game: the shared world content (the current screen world's
// objects and, through its services, the world sounds), the asset manager's sound cache and the
// particle systems. Active
// objects and cars answer through the classes that make them moving objects and cars; until
// an object is one of those it takes no forces and starts no car effects.
#include "script/ScriptWorld.h"

class CAssetMan;
class CWorldContent;

class CGameScriptWorld : public CScriptWorld {
public:
    // Any of them may be null: what needs it then does nothing.
    CGameScriptWorld(CWorldContent* content, CAssetMan* assets) : m_content(content), m_assets(assets) {}
    void SetContent(CWorldContent* content) { m_content = content; }
    void SetAssets(CAssetMan* assets) { m_assets = assets; }

    bool IsAlive(const CWorldObject* object) override;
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
    CWorldContent* m_content;
    CAssetMan* m_assets;
};
