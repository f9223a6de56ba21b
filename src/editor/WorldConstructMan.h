#pragma once
// The track editor's world (type 2). Its screens, cursor modes and panels come with the editor;
// until then it runs the world's passes the editor runs: objects and the active objects' steps,
// without the collision pass.
#include "world/WorldMan.h"

class CWorldConstructMan : public CWorldMan {
public:
    using CWorldMan::CWorldMan;
    void Update(uint32_t dtMs) override;
    // The base tick runs the base update; the editor's runs its own.
    void Tick(uint32_t dtMs) override {
        PreUpdate();
        Update(dtMs);
    }
};
