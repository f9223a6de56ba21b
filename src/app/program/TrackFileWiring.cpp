/*
 * Gives the track file panel its file store, the track selector's mode and the editor's track
 * operations. The store comes from the asset manager through g_pApp, the selector from the
 * borrowed manager set, and the editor world from the editor host. The manager set must outlive
 * the installed host.
 */
#include "app/program/TrackFileWiring.h"

#include "app/App.h"
#include "app/program/EditorWiring.h"
#include "app/program/Managers.h"
#include "editor/EditorHost.h"
#include "editor/WorldConstructMan.h"
#include "app/program/Worlds.h"
#include "assets/AssetMan.h"
#include "screens/FrontEndWorlds.h"
#include "screens/TrackFilePanel.h"

namespace {

class CProgramTrackFileHost : public CTrackFileHost {
public:
    SOwnedManagers* managers = nullptr;

    CFileSaver* GetFileStore() override {
        CAssetMan* assets = g_pApp ? g_pApp->GetAssetMan() : nullptr;
        return assets ? assets->GetFileSaver() : nullptr;
    }
    int GetSelectorMode() override {
        CWorldTrackSelectorMan* world = Selector();
        // -1 tells the panel that there is no track selector.
        return world ? world->GetMode() : -1;
    }
    void SetSelectorMode(int mode) override {
        if (CWorldTrackSelectorMan* world = Selector()) world->SetMode(mode);
    }

    bool ReloadAutoSave() override {
        CWorldConstructMan* editor = EditorHost().GetWorld();
        return editor && editor->ReloadAutoSave();
    }
    void SetEditorTrackName(const std::string& name) override {
        if (CWorldConstructMan* editor = EditorHost().GetWorld()) editor->SetTrackName(name);
    }
    void SetEditorTrackSaved() override {
        if (CWorldConstructMan* editor = EditorHost().GetWorld()) editor->SetTrackSaved(true);
        // Noted even when there is no editor world to mark as saved.
        NoteEditorTrackSaved();
    }

private:
    CWorldTrackSelectorMan* Selector() {
        if (!managers || !managers->worlds) return nullptr;
        // The cast gives null when another kind of world manager sits in this place, and callers
        // treat that as no selector.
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
    // The host is withdrawn before its manager pointer is cleared.
    SetTrackFileHost(nullptr);
    g_trackFileHost.managers = nullptr;
}
