#pragma once
// The world's services over the game's asset manager and engine manager, as the program
// installs them. Either may be absent (tests, tools): the answers are then the defaults.
#include <functional>

#include "world/WorldServices.h"

class CAssetMan;
class CEngineMan;
class CGameSoundController;
class CGameStateMan;
class CRouteNodeMan;

class CAssetWorldServices : public CWorldServices {
public:
    CAssetWorldServices(CAssetMan* assets, CEngineMan* engine, CGameSoundController* sound = nullptr,
                        CGameStateMan* states = nullptr)
        : m_assets(assets), m_engine(engine), m_sound(sound), m_states(states) {}

    int GetObjectType(int assetId) override;
    bool GetDataInt(int assetId, int dataId, int32_t& out, int index) override;
    int GetDataCount(int assetId, int dataId) override;
    bool GetDataFloat(int assetId, int dataId, float& out, int index) override;
    bool GetDataVector(int assetId, int dataId, float out[3], int index) override;
    std::string GetDataString(int assetId, int dataId) override;
    int GetBoundingVolumes(int assetId, CBoundingVolumeDesc* out) override;
    int GetWorldTheme() override;
    void SetWorldTheme(int theme) override;
    int GetBaseplateId(bool largeGrid) override;
    int RemapPieceToTheme(int pieceId, int theme) override;
    bool SaveStoreFile(const char* name, int location, const void* data, std::size_t size) override;
    bool LoadStoreFile(int location, const char* name, std::vector<uint8_t>& out,
                       std::size_t maxBytes = SIZE_MAX) override;
    CMesh* CreateMeshInstance(int meshAssetId) override;
    CEntity* GetSceneRoot() override;
    void LightMesh(CMesh& mesh) override;
    bool GetLightingMode() override;
    void SetLighting(bool on) override;
    void SetConstructionLights(bool largeGrid) override;
    void ReleaseMeshTextures(CMesh& mesh) override;
    CVector GetTintColour(int which) override;
    int AddLight(const pf::Light& light) override;
    void RemoveLight(int handle) override;
    bool HasAssetPath(int assetId) override;
    float GetSoundHearingDistance() override;
    void PlayWorldObjectSound(int soundId, const CVector& at, bool loop, int driverSlot) override;
    CGameSoundController* GetSoundController() override { return m_sound; }
    CWorldObjectAsset* GetObjectAsset(int assetId) override;
    int GetGameState() override;
    // The route's state (a saved track's "complete" flag) comes from the route manager the
    // source names when asked; without one the route counts as broken.
    void SetRouteSource(std::function<const CRouteNodeMan*()> source) { m_route = std::move(source); }
    bool IsRouteBroken() override;

private:
    CAssetMan* m_assets;
    CEngineMan* m_engine;
    CGameSoundController* m_sound;
    CGameStateMan* m_states;
    std::function<const CRouteNodeMan*()> m_route;
};
