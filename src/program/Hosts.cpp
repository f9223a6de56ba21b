/*
 * Connects the engine, the asset layer and the application shell to the running managers. The
 * engine, mesh and asset hosts are static objects that the install functions register and the
 * remove functions withdraw, while CProgramServices works mainly on the owned managers it was
 * given. Calls that need a missing manager are dropped or get a neutral answer. The asset host
 * also owns the script runtime: creating the script cache registers that runtime as the script
 * host, and deleting the cache withdraws it. SetScriptWorld supplies the content that scripts work
 * on.
 */
#include "program/Hosts.h"

#include "app/GameStateMan.h"
#include "base/GameRandom.h"
#include "editor/EditorHost.h"
#include "editor/WorldConstructMan.h"
#include "program/Managers.h"
#include "program/Trace.h"
#include "program/UiWiring.h"

#include <vector>

#include "app/App.h"
#include "app/EventMan.h"
#include "app/Message.h"
#include "app/ShellServices.h"
#include "app/Win.h"
#include "assets/AssetHost.h"
#include "assets/AssetMan.h"
#include "assets/Bitmap.h"
#include "assets/TrackFileList.h"
#include "media/MediaAssets.h"
#include "platform/window.h"
#include "program/GameManagers.h"
#include "race/WorldRaceMan.h"
#include "render/EngineHooks.h"
#include "render/EngineMan.h"
#include "render/ZankMesh.h"
#include "script/EventController.h"
#include "script/GameScriptWorld.h"
#include "script/ScriptCache.h"
#include "ui/HelpManager.h"
#include "world/ObjectScripts.h"

namespace {

class CProgramEngineHost : public CEngineHost {
public:
    bool TakeQueuedMessage(int id) override {
        CEventMan* events = g_pApp ? g_pApp->GetEventMan() : nullptr;
        return events && events->GetMessage(id, nullptr, true);
    }
    // The parameter is written only on success, so the caller's earlier value survives a false
    // return.
    bool TakeLatchedMessage(int id, double& param0) override {
        CEventMan* events = g_pApp ? g_pApp->GetEventMan() : nullptr;
        CMessage message;
        if (!events || !events->TakeLatched(id, &message)) return false;
        param0 = message.GetParam(0);
        return true;
    }
    // Without a window both coordinates keep what the caller put in them, so they should be
    // initialised before the call.
    void GetMouse(int& x, int& y) override {
        if (g_pApp && g_pApp->GetWin()) {
            x = g_pApp->GetWin()->GetMouseX();
            y = g_pApp->GetWin()->GetMouseY();
        }
    }
    float GetTimeScale() override { return g_pApp ? g_pApp->GetTimeScale() : 1.0f; }
    CBitmap* LoadBitmap(int id) override {
        CAssetMan* assets = g_pApp ? ProgramManagers().assetMan : nullptr;
        // The leading :: is needed because this method hides the free function of the same name.
        return assets ? ::LoadBitmap(*assets, id) : nullptr;
    }
};

CProgramEngineHost g_host;
CGameMeshHost g_meshHost;

class CProgramAssetHost : public CAssetHost {
public:
    void WorldThemeChanged(int) override {
        if (CEngineMan* engine = g_pApp ? ProgramManagers().engineMan : nullptr) engine->WorldThemeChanged();
    }
    // A missing file dictionary lets the start go on and ends the run at the first pass.
    void RequestQuit() override { pf::PostQuitMessage(0); }
    int GetScreenWorldType() override { return ShellServices().GetCurrentWorldType(); }
    // The final race has its own baseplate.
    int GetCampaignNode() override { return ShellServices().GetCampaignCurrentNode(); }
    bool OpensSounds() override { return true; }
    bool OpensMusic() override { return true; }
    CSound* OpenSound(int id, const uint8_t* data, size_t size) override {
        return OpenSoundAsset(id, data, size);
    }
    void DeleteSound(CSound* sound) override { DeleteSoundAsset(sound); }
    CMusic* LoadMusic(int id, const uint8_t* data, size_t size) override {
        return LoadMusicAsset(id, data, size);
    }
    void DeleteMusic(CMusic* music) override { DeleteMusicAsset(music); }

    // The script cache lives while the asset manager runs; world objects made meanwhile get
    // event controllers that read it and act on the program's script world.
    CScriptCache* CreateScriptCache() override {
        CAssetMan* assets = g_pApp ? ProgramManagers().assetMan : nullptr;
        if (!assets) return nullptr;
        // Each object is handed the one made before it: the cache gets the texts, and the runtime
        // gets the cache and the world. The runtime is registered last, once all it refers to is
        // ready. The returned cache stays owned here, so it must go back through DeleteScriptCache
        // and not be deleted by the caller.
        m_texts = std::make_unique<CAssetScriptTexts>(*assets);
        m_cache = std::make_unique<CScriptCache>(m_texts.get());
        m_cache->Init();
        m_world.SetAssets(assets);
        m_runtime = std::make_unique<CScriptRuntime>(m_cache.get(), m_world);
        SetScriptHost(m_runtime.get());
        return m_cache.get();
    }
    void DeleteScriptCache(CScriptCache* cache) override {
        // A pointer to some other cache is ignored. Null passes this test when no cache exists,
        // and the resets then find nothing to free.
        if (cache != m_cache.get()) return;
        // Runs against the order of creation: the runtime is withdrawn before it is destroyed, and
        // the cache goes before the texts, to which it was given a bare pointer.
        SetScriptHost(nullptr);
        m_runtime.reset();
        m_cache.reset();
        m_texts.reset();
        m_world.SetAssets(nullptr);
    }
    void ParseScript(CScriptCache* cache, int scriptFileId) override {
        if (cache) cache->GetScriptByFileId(scriptFileId);
    }
    void ParseObjectScript(CScriptCache* cache, int objectAssetId) override {
        if (cache) cache->GetScript(objectAssetId);
    }

    CGameScriptWorld& ScriptWorld() { return m_world; }

private:
    // The order of these members matters: C++ destroys them from last to first, so the runtime
    // goes before the world and the cache, and the cache before the texts.
    std::unique_ptr<CAssetScriptTexts> m_texts;
    std::unique_ptr<CScriptCache> m_cache;
    CGameScriptWorld m_world{nullptr, nullptr};
    std::unique_ptr<CScriptRuntime> m_runtime;
};

CProgramAssetHost g_assetHost;

}  // namespace

void InstallEngineHost() {
    SetEngineHost(&g_host);
    SetMeshCacheHost(&g_meshHost);
}

void RemoveEngineHost() {
    SetEngineHost(nullptr);
    SetMeshCacheHost(nullptr);
}

void InstallAssetHost() { SetAssetHost(&g_assetHost); }

void RemoveAssetHost() { SetAssetHost(nullptr); }

// The script world belongs to the static asset host and not to the runtime, so its content can be
// set before a script cache exists.
void SetScriptWorld(CWorldContent* content) { g_assetHost.ScriptWorld().SetContent(content); }

// ---- shell services -------------------------------------------------------------------------

bool CProgramServices::HasSlideOutMan() { return m_managers.slideOutMan != nullptr; }

// The slide-out manager gets the request even when the index is unchanged; only the record and the
// trace skip repeats. With 2 recorded, asking for 3 twice makes two SetSlideOut calls but one
// trace line. Without a manager the index is still recorded.
void CProgramServices::SetSlideOut(int index) {
    SOwnedManagers& s = m_managers;
    if (s.slideOutMan) s.slideOutMan->SetSlideOut(index);
    if (index == s.currentSlideOut) return;
    s.currentSlideOut = index;
    TraceManagers("slideout " + std::to_string(index));
}

void CProgramServices::ReloadAutoSave() {
    if (CWorldConstructMan* editor = EditorHost().GetWorld()) editor->ReloadAutoSave();
}

// The two end flags arrive as integers, and a value other than zero counts as true.
void CProgramServices::SetNextVideo(int videoId, int nextState, int keyEnds, int clickEnds, int timeMs,
                                    int speechId) {
    if (m_managers.screenPanels)
        m_managers.screenPanels->SetNextVideo(videoId, nextState, keyEnds != 0, clickEnds != 0, timeMs,
                                              speechId);
}

void CProgramServices::OnChar(unsigned char c) {
    if (m_managers.slideOutMan) m_managers.slideOutMan->OnChar(c);
}

void CProgramServices::ReshowSlideOuts() {
    if (m_managers.slideOutMan) m_managers.slideOutMan->Reshow();
}

// The button is recorded before the panels get the click, and also when there is no slide-out
// manager.
void CProgramServices::OnMouseDown(int x, int y, int button) {
    SetUiMouseButton(button, true);
    if (m_managers.slideOutMan) m_managers.slideOutMan->OnMouseDown(x, y, button);
}

// The panels are not told which button was released; that goes only to SetUiMouseButton.
void CProgramServices::OnMouseUp(int x, int y, int button) {
    SetUiMouseButton(button, false);
    if (m_managers.slideOutMan) m_managers.slideOutMan->OnMouseUp(x, y);
}

void CProgramServices::OnMouseWheel(int delta) {
    if (m_managers.slideOutMan) m_managers.slideOutMan->OnMouseWheel(delta);
}

bool CProgramServices::SetWorldType(int type) {
    SOwnedManagers& s = m_managers;
    // Before the worlds exist this only checks the range: 0 and 14 give true, -1 and 15 give
    // false, and nothing is switched or recorded.
    if (!s.worlds) return type >= 0 && type <= 14;
    const bool switched = s.worlds->managers.SetWorldType(type);
    // A switch can succeed and leave the same type in place, so the record and the trace change
    // only when the type differs from the last one recorded.
    if (switched && s.currentWorldType != s.worlds->managers.GetCurrentWorldType()) {
        s.currentWorldType = s.worlds->managers.GetCurrentWorldType();
        // Fetched after the switch and only for a race, so the earlier setup stays recorded while
        // other worlds are shown.
        if (type == CWorldManagers::kRaceType) s.raceSetup = s.worlds->managers.GetStoredRaceSetup();
        TraceManagers("world " + std::to_string(type));
    }
    return switched;
}

int CProgramServices::GetCurrentWorldType() {
    return m_managers.worlds ? m_managers.worlds->managers.GetCurrentWorldType() : -1;
}

// False tells the caller that there was no current world to update.
bool CProgramServices::UpdateCurrentWorld(uint32_t dtMs) {
    CWorldMan* world = m_managers.worlds ? m_managers.worlds->managers.GetCurrentWorld() : nullptr;
    if (!world) return false;
    world->Update(dtMs);
    return true;
}

// The race world is looked up by its class and not as the current world, so a result does not mean
// that a race is being shown.
CWorldRaceMan* CProgramServices::GetWorldRaceMan() {
    if (!m_managers.worlds) return nullptr;
    return dynamic_cast<CWorldRaceMan*>(m_managers.worlds->managers.GetManager(EWorldClass::Race));
}

void CProgramServices::DrawTaunts() {
    if (CWorldRaceMan* race = GetWorldRaceMan()) race->DrawTaunts();
}

// Stops and starts the same manager object instead of making a new one, so references to it remain
// valid.
void CProgramServices::RestartInput() {
    if (CIOManager* io = m_managers.ioManager.get()) {
        io->StopManager();
        io->StartManager();
    }
}

// Asked of the class and not of an object, so unlike the controller assignments it needs no input
// manager.
int CProgramServices::GetDeviceCount() { return CIOManager::GetDeviceCount(); }

int CProgramServices::GetControllerAssignment(int player) {
    return m_managers.ioManager ? m_managers.ioManager->GetControllerAssignment(player) : -1;
}

void CProgramServices::SetControllerAssignment(int player, int value) {
    if (m_managers.ioManager) m_managers.ioManager->SetControllerAssignment(player, value);
}

// Without an asset manager the answer is false and the path buffer is left untouched.
bool CProgramServices::GetVideoPath(int videoId, char* path, std::size_t size) {
    return m_managers.assetMan && m_managers.assetMan->GetVideoPath(videoId, path, size);
}

// The result shares ownership of the mixer and is empty when there is no sound controller.
std::shared_ptr<pf::snd::Mixer> CProgramServices::GetSoundMixer() {
    return m_managers.gameSoundController ? m_managers.gameSoundController->GetDirectSound() : nullptr;
}

void CProgramServices::RecreatePointer() {
    if (g_pApp && ProgramManagers().engineMan) ProgramManagers().engineMan->RecreatePointer();
}

int CProgramServices::GetWorldTheme() {
    CAssetMan* assets = g_pApp ? ProgramManagers().assetMan : nullptr;
    return assets ? assets->GetWorldTheme() : 0;
}

bool CProgramServices::ListRandomRaceTracks(int filterFlags, std::vector<TrackEntry>& out) {
    CAssetMan* assets = g_pApp ? ProgramManagers().assetMan : nullptr;
    if (!assets || !assets->GetFileSaver()) return false;
    CTrackFileList list(*assets->GetFileSaver());
    list.Refresh(filestore::kCampaignTracks, filterFlags);
    list.Build(filestore::kGameTracks, filterFlags);
    // Cleared only after the checks have passed, so a false return leaves the caller's list as it
    // was. True can still come with no entries. Each name is stored with its location, because the
    // list is asked for both campaign and game tracks.
    out.clear();
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back({list.GetEntry(i).fileName, list.GetEntry(i).location});
    return true;
}

int CProgramServices::Rand() { return GameRand(); }

void CProgramServices::SpeakHelp(int id, int priority) {
    if (CHelpManager* help = CHelpManager::Instance()) help->Speak(id, priority);
}

void CProgramServices::SetMusicVolume(int volume) {
    if (CMusicManager* music = m_managers.musicManager.get()) music->SetVolume(volume);
}

// The volume is cut to one byte, so callers must stay within 0 to 255: 255 passes unchanged, but
// 256 would become 0.
void CProgramServices::SetSoundVolume(int volume) {
    if (CGameSoundController* sound = m_managers.gameSoundController.get())
        sound->SetVolume(static_cast<std::uint8_t>(volume));
}

void CProgramServices::ApplyEffectsLevel(int level) {
    if (CAdaptiveSfxMan* sfx = m_managers.adaptiveSfxMan.get()) sfx->ApplyEffectsLevel(level);
}

int CProgramServices::GetCampaignProgress() {
    return m_managers.campaignMan ? m_managers.campaignMan->GetProgress() : 0;
}

// Without a campaign this gives -1, whereas the progress falls back to 0. The asset host passes
// this answer on to the asset layer.
int CProgramServices::GetCampaignCurrentNode() {
    return m_managers.campaignMan ? m_managers.campaignMan->GetCurrentNode() : -1;
}

// The tests run from left to right, so the setup is dereferenced only once it is known not to be
// null. False covers a missing campaign, a null setup and a node the campaign cannot fill in.
bool CProgramServices::FillCampaignRaceSetup(int node, CRaceSetup* setup) {
    return m_managers.campaignMan && setup && m_managers.campaignMan->FillRaceSetup(node, *setup);
}
