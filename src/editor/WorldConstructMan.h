#pragma once
// The track editor's world (type 2). Its screens, cursor modes and panels come with the editor;
// until then it runs the world's passes the editor runs: objects and the active objects' steps,
// without the collision pass. It keeps the working track in "AutoSaved.trk": loaded on entering,
// saved on leaving by any way out.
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
    void Activate() override;
    void Deactivate() override;
    // Loads the working copy; a missing or refused one leaves an empty flat track (false).
    bool ReloadAutoSave();

    static constexpr const char* kWorkingCopy = "AutoSaved.trk";
    static constexpr int kWorkingCopyLocation = 1;

private:
    bool m_active = false;
};
