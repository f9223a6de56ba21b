/*
 * Gives the track file screen its way into the running game: the file store, the selector world's
 * mode and the editor's track. One static host object answers the calls and looks its targets up
 * each time, so all it keeps is a pointer to the managers. That pointer is set before the host is
 * published and cleared after it is withdrawn. A missing target gives null, false, kNone or a
 * skipped call.
 */
#include "program/TrackFileWiring.h"

#include <cstdlib>

#include "app/App.h"
#include "assets/AssetMan.h"
#include "assets/FileSaver.h"
#include "editor/EditorHost.h"
#include "editor/WorldConstructMan.h"
#include "program/EditorWiring.h"
#include "program/GameManagers.h"
#include "program/Managers.h"
#include "program/Worlds.h"
#include "render/EngineMan.h"
#include "screens/FrontEndWorlds.h"
#include "screens/TrackFilePanel.h"
#include "screens/TrackThumbnail.h"
#include "world/WorldContent.h"

namespace {

class CProgramTrackFileHost : public CTrackFileHost {
public:
    // Not owned, and null while the host is not installed. The managers passed at install must
    // therefore live until RemoveTrackFileHost.
    SOwnedManagers* managers = nullptr;

    CFileSaver* GetFileStore() override {
        // The application pointer is tested first, so ProgramManagers() is called only while there
        // is an application.
        CAssetMan* assets = g_pApp ? ProgramManagers().assetMan : nullptr;
        return assets ? assets->GetFileSaver() : nullptr;
    }
    int GetSelectorMode() override {
        CWorldTrackSelectorMan* world = Selector();
        return world ? world->GetMode() : CWorldTrackSelectorMan::kNone;
    }
    void SetSelectorMode(int mode) override {
        if (CWorldTrackSelectorMan* world = Selector()) world->SetMode(mode);
    }
    bool SaveWorkingCopy() override {
        if (!managers || !managers->worlds) return false;
        CWorldContent& world = managers->worlds->content;
        // A failed save ends here, before any picture is made. Past this point the answer is true
        // whatever becomes of the picture.
        if (!world.SaveTrack(CWorldConstructMan::kAutoSaveName, filestore::kSavedTracks)) return false;
        // A track without its picture is still saved: the track file screen shows the theme's.
        CEngineMan* engine = g_pApp ? ProgramManagers().engineMan : nullptr;
        if (CFileSaver* store = GetFileStore(); engine && store)
            CTrackThumbnail(*engine).Make("AutoSaved", world.GetGridSizeIndex(), *store);
        return true;
    }

    bool ReloadAutoSave() override {
        CWorldConstructMan* editor = EditorHost().GetWorld();
        return editor && editor->ReloadAutoSave();
    }
    void SetEditorTrackUnchanged() override {
        // New track and Load go on without asking until the loaded track is changed.
        if (CWorldConstructMan* editor = EditorHost().GetWorld()) editor->SetTrackSaved(true);
    }
    void SetEditorTrackName(const std::string& name) override {
        if (CWorldConstructMan* editor = EditorHost().GetWorld()) editor->SetTrackName(name);
    }
    void SetEditorTrackSaved() override {
        if (CWorldConstructMan* editor = EditorHost().GetWorld()) editor->SetTrackSaved(true);
        // Runs even when there is no editor world to mark as saved.
        NoteEditorTrackSaved();
    }

private:
    CWorldTrackSelectorMan* Selector() {
        if (!managers || !managers->worlds) return nullptr;
        // The cast gives null when the slot is empty or holds another class, and the callers treat
        // that as having no selector world.
        return dynamic_cast<CWorldTrackSelectorMan*>(
            managers->worlds->managers.GetManager(EWorldClass::TrackSelector));
    }
};

CProgramTrackFileHost g_trackFileHost;

}  // namespace

void InstallTrackFileHost(SOwnedManagers& managers) {
    g_trackFileHost.managers = &managers;
    // SKARVEL_SAVE_PAUSE_MS: every track save stops halfway for that long (the tests kill the
    // game there and look at what the save left).
    if (const char* pause = std::getenv("SKARVEL_SAVE_PAUSE_MS"); pause && *pause)
        if (CFileSaver* store = g_trackFileHost.GetFileStore()) store->SetWritePause(std::atoi(pause));
    SetTrackFileHost(&g_trackFileHost);
}

void RemoveTrackFileHost() {
    SetTrackFileHost(nullptr);
    g_trackFileHost.managers = nullptr;
}
