/*
 * Gives the track editor one host object through which it reads the pointer, game state, camera
 * and worlds, and sends out sounds, help, settings and print requests. The host looks up managers
 * at each call, so a missing one leads to a neutral answer (0, -1, null, false) or to no action.
 * InstallEditorHost supplies the managers pointer that the world lookups go through, and
 * RemoveEditorHost withdraws the host before clearing that pointer. A saved flag, raised by
 * NoteEditorTrackSaved and taken by TakeJustSaved, carries one event to the editor.
 * MakeEditorPanel builds the panels the host later looks for by index.
 */
#include "program/EditorWiring.h"

#include <string>

#include "app/App.h"
#include "app/AppSettings.h"
#include "app/DStr.h"
#include "app/GameStateMan.h"
#include "app/PrintManager.h"
#include "app/ScreenMode.h"
#include "app/Win.h"
#include "assets/AssetMan.h"
#include "editor/ConstPanels.h"
#include "editor/EditorHost.h"
#include "editor/WorldConstructMan.h"
#include "engine/RenderDevice.h"
#include "media/GameSoundController.h"
#include "platform/text.h"
#include "program/GameManagers.h"
#include "program/Managers.h"
#include "program/Trace.h"
#include "program/Worlds.h"
#include "render/CameraController.h"
#include "render/EngineMan.h"
#include "render/ParticleSystem.h"
#include "screens/CampaignMan.h"
#include "screens/FrontEndWorlds.h"
#include "screens/TrackThumbnail.h"
#include "ui/HelpManager.h"
#include "ui/SlideOutMan.h"
#include "world/SpawningMan.h"
#include "world/WorldContent.h"

namespace {

// Holds no camera state: each call fetches the engine's controller again, so the object stays
// usable while the engine manager comes and goes. Without a controller the reads describe a view
// from the origin along negative y with up along x, two perpendicular unit vectors.
class CEngineEditorCamera : public CEditorCamera {
public:
    CCameraController* Controller() const {
        CEngineMan* engine = g_pApp ? ProgramManagers().engineMan : nullptr;
        return engine ? engine->GetCameraController() : nullptr;
    }
    CVector GetPosition() const override {
        CCameraController* c = Controller();
        return c ? c->GetPosition() : CVector(0.0f, 0.0f, 0.0f);
    }
    CVector GetDirection() const override {
        CCameraController* c = Controller();
        return c ? c->GetDirection() : CVector(0.0f, -1.0f, 0.0f);
    }
    CVector GetUp() const override {
        CCameraController* c = Controller();
        return c ? c->GetUp() : CVector(1.0f, 0.0f, 0.0f);
    }
    void SetPosition(const CVector& position) override {
        if (CCameraController* c = Controller()) c->SetPosition(position);
    }
    // The step count is converted to unsigned, so it must not be negative: -1 would become
    // 4294967295 steps.
    void MoveTo(int steps, const CVector& position, const CVector& direction, const CVector& up) override {
        if (CCameraController* c = Controller()) c->MoveTo(uint32_t(steps), position, direction, &up, true);
    }
    // No controller counts as not moving, so code that waits for a move to end is not held up.
    bool IsMoving() const override {
        CCameraController* c = Controller();
        return c && c->IsMoving();
    }
};

class CProgramEditorHost : public CEditorHost {
public:
    // Borrowed, not owned. It is null outside the span between install and removal, so the methods
    // that use it test both it and its worlds member.
    SOwnedManagers* managers = nullptr;
    bool justSaved = false;

    // Anything other than kScreen800, a missing application included, reads as kScreen640, so
    // callers have just two modes to handle.
    int GetResolution() override {
        return g_pApp && g_pApp->GetResolution() == kScreen800 ? kScreen800 : kScreen640;
    }
    int GetMouseX() override { return g_pApp && g_pApp->GetWin() ? g_pApp->GetWin()->GetMouseX() : 0; }
    int GetMouseY() override { return g_pApp && g_pApp->GetWin() ? g_pApp->GetWin()->GetMouseY() : 0; }
    int GetGameState() override { return States() ? States()->GetState() : -1; }
    int GetPreviousState() override { return States() ? States()->GetPreviousState() : -1; }
    void SetState(int state) override {
        if (States()) States()->SetState(state);
    }
    int GetCurrentWorldType() override {
        return managers && managers->worlds ? managers->worlds->managers.GetCurrentWorldType() : -1;
    }
    // The null test comes first because a null argument would otherwise match a world list that
    // has no current world.
    bool IsCurrentWorld(const CWorldConstructMan* world) override {
        return world && managers && managers->worlds && managers->worlds->managers.GetCurrentWorld() == world;
    }
    CEventMan* GetEvents() override { return g_pApp ? g_pApp->GetEventMan() : nullptr; }
    CRouteNodeMan* GetRoute() override { return g_pApp ? ProgramManagers().routeNodeMan : nullptr; }
    // Null tells the editor that there is no camera at the moment. A pointer kept from an earlier
    // call still works, since the adapter finds its controller by itself.
    CEditorCamera* GetCamera() override { return m_camera.Controller() ? &m_camera : nullptr; }
    // The cast gives null both for an empty Construct entry and for one of another class, so
    // callers need a single null test.
    CWorldConstructMan* GetWorld() override {
        if (!managers || !managers->worlds) return nullptr;
        return dynamic_cast<CWorldConstructMan*>(
            managers->worlds->managers.GetManager(EWorldClass::Construct));
    }
    CConstSlideOut* GetPanel() override {
        CSlideOutMan* man = g_pApp ? ProgramManagers().slideOutMan : nullptr;
        return man ? dynamic_cast<CConstSlideOut*>(man->FindSlideOut(0)) : nullptr;
    }
    // Both conditions count: with panel 0 current but a box open the answer is false.
    bool IsPanelInFront() override {
        CSlideOutMan* man = g_pApp ? ProgramManagers().slideOutMan : nullptr;
        return man && man->GetCurrentIndex() == 0 && !man->IsBoxOpen();
    }
    void Speak(int id, int priority) override {
        // The trace shows what the editor said (the route's status after a placement).
        TraceManagers("editor speech " + std::to_string(id));
        // The trace line is written even when there is no help manager to speak.
        if (CHelpManager* help = CHelpManager::Instance()) help->Speak(id, priority);
    }
    void SetHoverHelp(int id) override {
        if (CHelpManager* help = CHelpManager::Instance()) help->SetHoverItem(id);
    }
    void ClearHoverHelp(int id) override {
        if (CHelpManager* help = CHelpManager::Instance()) help->ClearHoverItem(id);
    }
    void PlayUISound(int id) override {
        if (CGameSoundController* sound = Sound()) sound->PlayUISound(id);
    }
    void StartAmbience() override {
        if (CGameSoundController* sound = Sound()) sound->StartAmbience();
    }
    void StopAmbience() override {
        if (CGameSoundController* sound = Sound()) sound->StopAmbience();
    }
    void SpawnParticles(int id, const CVector& at) override {
        CParticleSystem::Spawn(id, at, nullptr, -1.0f);
    }
    void ResetPickups() override {
        if (CWorldConstructMan* world = GetWorld())
            if (CSpawningMan* spawning = world->Content().GetSpawningMan()) spawning->ResetPickups();
    }
    // The engine gets its own current mode back, so the lights are set again without changing the
    // lighting choice.
    void RefreshLights() override {
        if (CEngineMan* engine = g_pApp ? ProgramManagers().engineMan : nullptr)
            engine->SetLighting(engine->GetLightingMode(), true);
    }
    // False means that the settings or the named value are missing. The length limit holds for
    // each setting read here, not just for names, so a longer value comes back shortened while the
    // stored one is left alone.
    bool GetSetting(const std::string& name, std::string& value) override {
        CAppSettings* settings = g_pApp ? g_pApp->GetAppSettings() : nullptr;
        if (!settings || !settings->GetValue(name, value)) return false;
        // A hand-edited value is cut to the longest name the editor keeps.
        if (value.size() > CWorldConstructMan::kMaxNameLength)
            value.resize(CWorldConstructMan::kMaxNameLength);
        return true;
    }
    void SetSetting(const std::string& name, const std::string& value) override {
        if (CAppSettings* settings = g_pApp ? g_pApp->GetAppSettings() : nullptr)
            settings->SetValue(name, value);
    }
    // A text that cannot be loaded comes back as an empty string, which a caller cannot tell from
    // a text that is itself empty.
    std::string LoadText(int id) override {
        CAssetMan* assets = g_pApp ? ProgramManagers().assetMan : nullptr;
        CDStr text;
        return assets && assets->LoadAssetText(id, text) ? std::string(text.Str()) : std::string();
    }
    int GetCampaignProgress() override {
        CCampaignMan* campaign = g_pApp ? ProgramManagers().campaignMan : nullptr;
        return campaign ? campaign->GetProgress() : 0;
    }
    bool IsPieceLocked(int key, int group) override {
        CCampaignMan* campaign = g_pApp ? ProgramManagers().campaignMan : nullptr;
        return campaign && campaign->IsPieceLocked(key, group);
    }
    // On a failed lookup the fallback parameter is returned rather than the local value, so
    // whatever the lookup may have written there is ignored. GetDataInt works the same way.
    float GetDataFloat(int assetId, int dataId, float fallback) override {
        CAssetMan* assets = g_pApp ? ProgramManagers().assetMan : nullptr;
        float value = fallback;
        return assets && assets->GetDataFloat(assetId, dataId, value) ? value : fallback;
    }
    int GetDataInt(int assetId, int dataId, int fallback) override {
        CAssetMan* assets = g_pApp ? ProgramManagers().assetMan : nullptr;
        int32_t value = fallback;
        return assets && assets->GetDataInt(assetId, dataId, value) ? int(value) : fallback;
    }
    bool IsPrintingAvailable() override {
        CPrintManager* print = g_pApp ? g_pApp->GetPrintManager() : nullptr;
        return print && print->IsPrintingAvailable();
    }
    void PrintScreen(const std::string& name) override;
    // The checks come before the thumbnail object is made, because the engine and the file saver
    // are passed on by reference and must exist. The name is fixed, so each call makes the
    // thumbnail for "AutoSaved".
    void MakeThumbnail() override {
        CEngineMan* engine = g_pApp ? ProgramManagers().engineMan : nullptr;
        CAssetMan* assets = g_pApp ? ProgramManagers().assetMan : nullptr;
        CWorldConstructMan* world = GetWorld();
        if (!engine || !assets || !assets->GetFileSaver() || !world) return;
        CTrackThumbnail thumbnail(*engine);
        thumbnail.Make("AutoSaved", world->Content().GetGridSizeIndex(), *assets->GetFileSaver());
    }
    void SetSelectorMode(int mode) override {
        if (!managers || !managers->worlds) return;
        if (auto* selector = dynamic_cast<CWorldTrackSelectorMan*>(
                managers->worlds->managers.GetManager(EWorldClass::TrackSelector)))
            selector->SetMode(mode);
    }
    // Reading lowers the flag, so one save is reported once however often the caller asks.
    // IsJustSaved looks without lowering it.
    bool TakeJustSaved() override {
        const bool saved = justSaved;
        justSaved = false;
        return saved;
    }
    bool IsJustSaved() override { return justSaved; }

private:
    static CGameStateMan* States() { return g_pApp ? g_pApp->GetGameStateMan() : nullptr; }
    static CGameSoundController* Sound() { return g_pApp ? ProgramManagers().gameSoundController : nullptr; }
    CEngineEditorCamera m_camera;
};

// Writes the track's name into the back buffer itself and then hands that surface to the print
// manager. The caption needs a 16-bit surface, a font and an available printer; if one is lacking,
// the print request still goes out, without a caption.
void CProgramEditorHost::PrintScreen(const std::string& name) {
    CPrintManager* print = g_pApp ? g_pApp->GetPrintManager() : nullptr;
    CEngineMan* engine = g_pApp ? ProgramManagers().engineMan : nullptr;
    if (!print) return;
    print->SetPrintBusy(true);
    // GetResolution gives one of two modes, so the page is either 640 by 480 or 800 by 600.
    const bool small = GetResolution() == kScreen640;
    const int width = small ? 640 : 800, height = small ? 480 : 600;
    pf::Surface* back = engine && engine->GetDevice() ? engine->GetDevice()->GetBackBuffer() : nullptr;
    CAssetMan* assets = ProgramManagers().assetMan;
    pf::text::Font* font = assets ? assets->GetFont(0) : nullptr;
    // Without a printer the request only says so: nothing is written over the screen.
    if (back && font && back->Format().rgbBitCount == 16 && print->IsPrintingAvailable()) {
        pf::SurfaceDesc desc;
        // A failed lock costs only the caption. After a successful one, the surface has to be
        // unlocked before PrintRect is given it.
        if (!pf::Failed(back->Lock(nullptr, &desc, pf::DDLOCK_WAIT, nullptr))) {
            pf::text::Target target;
            target.pixels = static_cast<uint16_t*>(desc.surface);
            // The pitch counts bytes, not pixels, and may exceed the visible row: 640 pixels of 16
            // bits take 1280 bytes, but the next row starts wherever the pitch says.
            target.pitchBytes = desc.pitch;
            target.width = int(desc.width);
            target.height = int(desc.height);
            // The masks come from the surface because 16-bit formats differ, for example in having
            // five or six bits of green.
            target.redMask = uint16_t(desc.pixelFormat.rBitMask);
            target.greenMask = uint16_t(desc.pixelFormat.gBitMask);
            target.blueMask = uint16_t(desc.pixelFormat.bBitMask);
            // The track's name, black on white, across the top of the page.
            pf::text::DrawText(font, target, {0, 10, width, 60}, " " + name + " ", 0x000000,
                               pf::text::kCenter | pf::text::kVCenter | pf::text::kSingleLine, true,
                               0xFFFFFF);
            back->Unlock(nullptr);
        }
    }
    print->PrintRect(back, pf::Rect{0, 0, width, height}, false);
}

// A static object, so the pointer given to SetEditorHost stays valid between install and removal.
CProgramEditorHost g_editorHost;

}  // namespace

// The pointer is filled in before the host is published, so no call through it finds the managers
// missing. Lowering the flag drops a save noted before this install. The managers must live until
// RemoveEditorHost.
void InstallEditorHost(SOwnedManagers& managers) {
    g_editorHost.managers = &managers;
    g_editorHost.justSaved = false;
    SetEditorHost(&g_editorHost);
}

// Takes the reverse order of the install: the host is withdrawn first, then forgets the managers.
// Call it before they are destroyed, since the host holds a bare pointer.
void RemoveEditorHost() {
    SetEditorHost(nullptr);
    g_editorHost.managers = nullptr;
}

void NoteEditorTrackSaved() { g_editorHost.justSaved = true; }

// The caller owns the panel. Index 0 must stay the CConstSlideOut: GetPanel casts slide-out 0 to
// that class and IsPanelInFront tests for index 0, so renumbering here would break both.
std::unique_ptr<CSlideOut> MakeEditorPanel(int index, int dataId, CSlideOutMan* man, bool help) {
    switch (index) {
    case 0: return std::make_unique<CConstSlideOut>(dataId, man, help);
    case 1: return std::make_unique<CConstrLoadSaveSlideOut>(dataId, man, help);
    case 2: return std::make_unique<CConstrNewSlideOut>(dataId, man, help);
    default: return nullptr;
    }
}
