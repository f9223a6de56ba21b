#pragma once
// What the shadows and the effects level take from the race world, which lives above the
// rendering layer: whether the race world is the screen world shown, its terrain heights, the
// frame its objects hang from and its high-detail flag. The world manager installs a host while
// it runs; without one there is no race world (shadows lie at height 0.5 under the engine's
// scene root).
#include "base/HostSlot.h"

class CEntity;

class CRaceWorldHost {
public:
    virtual ~CRaceWorldHost() = default;
    virtual bool IsRaceWorldShown() { return false; }
    // The terrain's height at (x, z); the hint caches the triangle found last for the caller.
    virtual float GetTerrainHeight(float x, float z, int& hint) {
        (void)x, (void)z, (void)hint;
        return 0.0f;
    }
    // The frame that shadow meshes hang from; null: the engine manager's scene root.
    virtual CEntity* GetWorldRoot() { return nullptr; }
    virtual void SetHighDetail(bool on) { (void)on; }
};

// The installed host, or a do-nothing one. The caller keeps ownership.
inline CRaceWorldHost& RaceWorldHost() { return HostSlotOf<CRaceWorldHost>().Get(); }
inline void SetRaceWorldHost(CRaceWorldHost* host) { HostSlotOf<CRaceWorldHost>().Set(host); }
