#pragma once
// What the engine draws: up to eight root entities, one decal-list chain per root, a background
// entity, the ambient colour and a table of 100 lights (at most 8 on).
#include <cstdint>
#include <vector>

#include "platform/d3d.h"

class CEntity;
class CDecalList;

class CScene {
public:
    static constexpr int kRoots = 8;
    static constexpr int kLights = 100;
    static constexpr int kMaxLightsOn = 8;

    CScene();
    ~CScene();
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    // Root i, or the background entity for i = -1; null outside 0..7.
    CEntity* GetRoot(int i) const;
    void SetRoot(int i, CEntity* entity);
    void SetBackground(CEntity* entity) { m_background = entity; }
    CEntity* GetBackground() const { return m_background; }
    void SetBackgroundFog(bool fog) { m_backgroundFog = fog; }
    bool GetBackgroundFog() const { return m_backgroundFog; }
    void SetAmbient(uint32_t colour) { m_ambient = colour; }
    uint32_t GetAmbient() const { return m_ambient; }

    // Newest first; each root has its own chain.
    void AddDecalList(CDecalList* list, int root);
    void RemoveDecalList(CDecalList* list, int root);
    const std::vector<CDecalList*>& GetDecalChain(int root) const;
    void AddOtherDecalList(CDecalList* list);
    void RemoveOtherDecalList(CDecalList* list);

    bool GetLight(int i, pf::Light* out) const;
    void SetLight(int i, const pf::Light& light);
    void RemoveLight(int i);
    bool EnableLight(int i);
    void DisableLight(int i);
    bool IsLightEnabled(int i) const;
    int GetLightsOn() const { return m_lightsOn; }
    // -1 undefined, 0 defined and off, 1 on.
    int GetLightState(int i) const { return (i >= 0 && i < kLights) ? m_lightState[i] : -1; }

private:
    CEntity* m_roots[kRoots] = {};
    std::vector<CDecalList*> m_chains[kRoots];
    std::vector<CDecalList*> m_other;
    uint32_t m_ambient = 0xFFFFFF;
    CEntity* m_background = nullptr;
    bool m_backgroundFog = false;
    pf::Light m_lights[kLights];
    int8_t m_lightState[kLights];
    int m_lightsOn = 0;
};
