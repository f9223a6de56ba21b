#include "app/program/TrackFileWiring.h"

#include "app/App.h"
#include "app/program/Managers.h"
#include "app/program/Worlds.h"
#include "assets/AssetMan.h"
#include "screens/FrontEndWorlds.h"
#include "screens/TrackFilePanel.h"

namespace {

// The track editor's world is not built yet: loading and saving copy the files, and the editor
// picks the working copy up when it opens.
class CProgramTrackFileHost : public CTrackFileHost {
public:
    SOwnedManagers* managers = nullptr;

    CFileSaver* GetFileStore() override {
        CAssetMan* assets = g_pApp ? g_pApp->GetAssetMan() : nullptr;
        return assets ? assets->GetFileSaver() : nullptr;
    }
    int GetSelectorMode() override {
        CWorldTrackSelectorMan* world = Selector();
        return world ? world->GetMode() : -1;
    }
    void SetSelectorMode(int mode) override {
        if (CWorldTrackSelectorMan* world = Selector()) world->SetMode(mode);
    }

private:
    CWorldTrackSelectorMan* Selector() {
        if (!managers || !managers->worlds) return nullptr;
        return dynamic_cast<CWorldTrackSelectorMan*>(
            managers->worlds->managers.GetManager(EWorldClass::TrackSelector));
    }
};

CProgramTrackFileHost g_trackFileHost;

}  // namespace

void InstallTrackFileHost(SOwnedManagers& managers) {
    g_trackFileHost.managers = &managers;
    SetTrackFileHost(&g_trackFileHost);
}

void RemoveTrackFileHost() {
    SetTrackFileHost(nullptr);
    g_trackFileHost.managers = nullptr;
}
