/*
 * Serves the driver panels' requests by passing them on to the application's managers, the shell
 * services and the owned worlds. Application managers are looked up through g_pApp at each
 * request, so one that is absent leads to null, -1 or no action. Character videos are handed out
 * as objects that own both their player and the surface it draws into. The owned managers have to
 * stay alive until the host is removed.
 */
#include "app/program/DriverPanelWiring.h"

#include <memory>

#include "app/App.h"
#include "app/EventMan.h"
#include "app/GameStateMan.h"
#include "app/ShellServices.h"
#include "app/program/Managers.h"
#include "app/program/Worlds.h"
#include "assets/AssetMan.h"
#include "base/GameRandom.h"
#include "media/GameSoundController.h"
#include "media/VideoPlayer.h"
#include "platform/fs.h"
#include "render/EngineMan.h"
#include "screens/DriverPanelHost.h"
#include "screens/FrontEndWorlds.h"
#include "screens/ScreenPanels.h"

namespace {

// A character video played by the AVI player into a surface of its own.
class CAviPanelVideo : public CPanelVideo {
public:
    // Takes over the caller's reference to the frame surface; the destructor gives it back.
    CAviPanelVideo(std::unique_ptr<CAVIPlayer> player, pf::Surface* frame)
        : m_player(std::move(player)), m_frame(frame) {}
    ~CAviPanelVideo() override {
        // The player goes first because it was opened on this surface and must not outlive it.
        m_player.reset();
        if (m_frame) m_frame->Release();
    }
    // The first false from the player ends playback for good: later calls return false without
    // touching the player, and IsPlaying agrees.
    bool Update(int) override {
        if (!m_playing) return false;
        const bool shown = m_player->Update(0);
        if (!shown) m_playing = false;
        return shown;
    }
    pf::Surface* GetFrame() override { return m_frame; }
    bool IsPlaying() const override { return m_playing; }

private:
    std::unique_ptr<CAVIPlayer> m_player;
    pf::Surface* m_frame;
    bool m_playing = true;
};

class CProgramDriverPanelHost : public CDriverPanelHost {
public:
    // Not owned; null outside the span between installation and removal.
    SOwnedManagers* managers = nullptr;

    CGameStateMan* GetGameStateMan() override { return g_pApp ? g_pApp->GetGameStateMan() : nullptr; }
    int Rand() override { return GameRand(); }
    int GetCampaignNode() override { return ShellServices().GetCampaignCurrentNode(); }
    int GetSelectedTrackTheme() override {
        CGameStateMan* states = GetGameStateMan();
        return states ? states->GetHeldRaceSetup().worldTheme : -1;
    }
    void SetNextVideo(int videoId, int nextState, bool keyEnds, bool clickEnds, int delayMs,
                      int speechId) override {
        ShellServices().SetNextVideo(videoId, nextState, keyEnds ? 1 : 0, clickEnds ? 1 : 0, delayMs,
                                     speechId);
    }
    // Null before installation, without worlds, or when the manager found is of another class, so
    // the caller has to test it.
    CWorldWorkshopMan* GetWorkshopWorld() override {
        if (!managers || !managers->worlds) return nullptr;
        return dynamic_cast<CWorldWorkshopMan*>(managers->worlds->managers.GetManager(EWorldClass::Workshop));
    }
    void SpeakHelp(int id, int priority) override { screens::SpeakHelp(id, priority); }
    int GetCampaignProgress() override { return ShellServices().GetCampaignProgress(); }
    void PostMessage(int id) override {
        if (CEventMan* events = g_pApp ? g_pApp->GetEventMan() : nullptr) events->Post(id);
    }
    // The workshop's light over the podium: a white point light with a grey ambient part.
    int AddPanelLight() override {
        // Without an engine the handle is -1; otherwise it is the engine's own, to be handed back
        // to RemoveLight.
        CEngineMan* engine = Engine();
        if (!engine) return -1;
        pf::Light light;
        light.type = pf::D3DLIGHT_POINT;
        light.position = {0.0f, 100.0f, 0.0f};
        light.range = 400.0f;
        light.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        light.ambient = {0.64f, 0.64f, 0.64f, 1.0f};
        light.attenuation0 = 1.0f;
        return engine->AddLight(light, 2);
    }
    void RemoveLight(int handle) override {
        if (CEngineMan* engine = Engine()) engine->RemoveLight(handle);
    }
    void ZeroMainLights() override {
        if (CEngineMan* engine = Engine()) engine->ZeroMainLights();
    }
    // Returns a video already playing, or null. The checks up to the surface have nothing to give
    // back; after that a failure destroys the player before releasing the surface, the same order
    // as in the CAviPanelVideo destructor.
    std::unique_ptr<CPanelVideo> StartVideo(int videoId, int width, int height) override {
        CEngineMan* engine = Engine();
        CAssetMan* assets = g_pApp ? g_pApp->GetAssetMan() : nullptr;
        char path[1024] = {};
        if (!engine || !assets || !assets->GetVideoPath(videoId, path, sizeof path) ||
            !pf::IsRegularFile(path))
            return nullptr;
        pf::Surface* frame = engine->CreateDDSurface(width, height, nullptr);
        if (!frame) return nullptr;
        auto player = std::make_unique<CAVIPlayer>(engine->GetDirectDraw());
        // g_pApp needs no test here, since assets was obtained through it and is not null.
        if (CGameSoundController* sound = g_pApp->GetGameSoundController())
            player->SetMixer(sound->GetDirectSound());
        if (!player->Open(path, frame) || !player->PlayAt(-1, -1, false, 25)) {
            player.reset();
            frame->Release();
            return nullptr;
        }
        return std::make_unique<CAviPanelVideo>(std::move(player), frame);
    }

private:
    static CEngineMan* Engine() { return g_pApp ? g_pApp->GetEngineMan() : nullptr; }
};

CProgramDriverPanelHost g_driverPanelHost;

}  // namespace

// The managers are set before the host becomes reachable, and RemoveDriverPanelHost undoes the two
// steps in reverse, so the panels do not meet a half-set host.
void InstallDriverPanelHost(SOwnedManagers& managers) {
    g_driverPanelHost.managers = &managers;
    SetDriverPanelHost(&g_driverPanelHost);
}

void RemoveDriverPanelHost() {
    SetDriverPanelHost(nullptr);
    g_driverPanelHost.managers = nullptr;
}
