#pragma once
// What the engine manager takes from the managers around it: the window's mouse, the event
// manager's pointer messages, the frame's time scale and the asset manager's bitmaps (the world
// theme it asks of the shell services, like every layer that does not hold the asset manager).
// The game program installs a host that forwards to the real managers; until then the engine
// manager runs on its own (no messages, mouse at its last position, no bitmaps), which is also
// how tests and benchmarks drive it.
#include <cstdint>

#include "base/HostSlot.h"

class CBitmap;
class COverlayBase;

class CEngineHost {
public:
    virtual ~CEngineHost() = default;
    // The event manager's queue: removes one waiting message of the id, true when there was one.
    virtual bool TakeQueuedMessage(int id) {
        (void)id;
        return false;
    }
    // The event manager's latched message of the id, taken with its first parameter.
    virtual bool TakeLatchedMessage(int id, double& param0) {
        (void)id;
        (void)param0;
        return false;
    }
    // Leaves x and y unchanged when there is no window.
    virtual void GetMouse(int& x, int& y) {
        (void)x;
        (void)y;
    }
    virtual float GetTimeScale() { return 1.0f; }
    // A new bitmap of the asset, or null when it is missing or damaged.
    virtual CBitmap* LoadBitmap(int id) {
        (void)id;
        return nullptr;
    }
    // A new compound overlay of the asset (the front end's class), or null.
    virtual COverlayBase* CreateCompoundOverlay(int assetId, int value) {
        (void)assetId, (void)value;
        return nullptr;
    }
};

// The installed host; a do-nothing one when none is. The caller keeps ownership.
inline CEngineHost& EngineHost() { return HostSlotOf<CEngineHost>().Get(); }
inline void SetEngineHost(CEngineHost* host) { HostSlotOf<CEngineHost>().Set(host); }

// Engine-wide clean-ups the engine manager runs when it stops.
void DestroyAllEngineTextures();
void DestroyAllParticleSystems();
void UpdateAllParticleSystems(uint32_t dtMs);
