/*
 * Connects the driver panels to the running program: game state, campaign, help speech, printing,
 * lights and character videos. One static host serves them all, registered by
 * InstallDriverPanelHost() and withdrawn by RemoveDriverPanelHost(). It finds the application and
 * engine anew on each call and answers null, -1 or false, or does nothing, when they are missing.
 * A video is handed out as an object owning both its player and the surface it plays into, so the
 * receiver ends it by deleting that object.
 */
#include "program/DriverPanelWiring.h"

#include <cstdio>
#include <memory>

#include "app/App.h"
#include "app/EventMan.h"
#include "app/GameStateMan.h"
#include "app/PrintManager.h"
#include "app/ScreenMode.h"
#include "app/ShellServices.h"
#include "assets/AssetMan.h"
#include "base/GameRandom.h"
#include "engine/RenderDevice.h"
#include "media/GameSoundController.h"
#include "media/VideoPlayer.h"
#include "platform/fs.h"
#include "program/GameManagers.h"
#include "program/Managers.h"
#include "program/Worlds.h"
#include "render/EngineMan.h"
#include "screens/DriverInfoPanel.h"
#include "screens/DriverPanelHost.h"
#include "screens/FrontEndWorlds.h"
#include "screens/ScreenPanels.h"
#include "ui/Overlay.h"
#include "ui/SlideOut.h"

namespace {

// A character video played by the AVI player into a surface of its own.
class CAviPanelVideo : public CPanelVideo {
public:
    // Takes over the caller's reference to frame without adding one; the destructor gives it back.
    CAviPanelVideo(std::unique_ptr<CAVIPlayer> player, pf::Surface* frame)
        : m_player(std::move(player)), m_frame(frame) {}
    ~CAviPanelVideo() override {
        // The player was opened on the frame, so it goes first. Left to the member's own
        // destruction, it would outlive the Release() below.
        m_player.reset();
        if (m_frame) m_frame->Release();
    }
    // The elapsed time is ignored. The first update that shows nothing ends the video for good:
    // later calls return false without touching the player, while GetFrame() still gives the
    // surface.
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
    CWorldWorkshopMan* GetWorkshopWorld() override {
        if (!managers || !managers->worlds) return nullptr;
        // The cast gives null both when there is no workshop manager and when the one found is of
        // another class.
        return dynamic_cast<CWorldWorkshopMan*>(managers->worlds->managers.GetManager(EWorldClass::Workshop));
    }
    void SpeakHelp(int id, int priority) override { screens::SpeakHelp(id, priority); }
    int GetCampaignProgress() override { return ShellServices().GetCampaignProgress(); }
    void PostMessage(int id) override {
        if (CEventMan* events = g_pApp ? g_pApp->GetEventMan() : nullptr) events->Post(id);
    }
    bool IsPrintingAvailable() override {
        CPrintManager* print = g_pApp ? g_pApp->GetPrintManager() : nullptr;
        return print && print->IsPrintingAvailable();
    }
    // The screen as the last frame left it in the back buffer. The driver information's panel
    // and its video frame are drawn over it first, so that the page shows them whatever the
    // frame held.
    bool PrintScreen(CSlideOut& panel, pf::Surface* frame, int x, int y) override {
        CPrintManager* print = g_pApp ? g_pApp->GetPrintManager() : nullptr;
        CEngineMan* engine = Engine();
        if (!print) return false;
        print->SetPrintBusy(true);
        pf::Surface* back = engine && engine->GetDevice() ? engine->GetDevice()->GetBackBuffer() : nullptr;
        // g_pApp needs no test here: print could not be non-null without it.
        const bool small = g_pApp->GetResolution() == kScreen640;
        const pf::Rect screen{0, 0, small ? 640 : 800, small ? 480 : 600};
        // Only the driver information panel is drawn over the back buffer; for other panels the
        // page shows the last frame as it is.
        const bool driverInfo = dynamic_cast<CDriverInfoSlideOut*>(&panel) != nullptr;
        if (back && driverInfo) {
            if (CCompoundOverlay* overlay = panel.GetOverlay()) overlay->BlitTo(back);
            // A frame that does not fit is left out whole, not clipped. On a 640 by 480 screen a
            // 200 by 150 frame at 440, 330 ends exactly at the edge and is drawn; at 441, 330 it
            // would reach 641 and is skipped.
            if (frame && x >= 0 && y >= 0 && x + int(frame->Width()) <= screen.right &&
                y + int(frame->Height()) <= screen.bottom) {
                pf::Rect at{x, y, x + int(frame->Width()), y + int(frame->Height())};
                CEngineMan::Blt(back, &at, frame, nullptr, pf::DDBLT_WAIT, nullptr);
            }
        }
        // Without a back buffer the request still goes in, so that a missing printer is spoken.
        const bool requested = print->PrintRect(back, screen, false);
        if (requested && driverInfo) std::fputs("Printing screen\n", stderr);
        return requested;
    }

    // The workshop's light over the podium: a white point light with a grey ambient part.
    int AddPanelLight() override {
        CEngineMan* engine = Engine();
        if (!engine) return -1;
        pf::Light light;
        light.type = pf::D3DLIGHT_POINT;
        light.position = {0.0f, 100.0f, 0.0f};
        light.range = 400.0f;
        light.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        light.ambient = {0.64f, 0.64f, 0.64f, 1.0f};
        light.attenuation0 = 1.0f;
        // The result is the handle that RemoveLight() passes back to the engine; -1 stands for no
        // engine.
        return engine->AddLight(light, 2);
    }
    void RemoveLight(int handle) override {
        if (CEngineMan* engine = Engine()) engine->RemoveLight(handle);
    }
    void ZeroMainLights() override {
        if (CEngineMan* engine = Engine()) engine->ZeroMainLights();
    }
    // Returns a video that is already playing, or null when any step fails. The path is looked up
    // and checked on disk before a surface is made, so a missing file costs nothing to undo.
    std::unique_ptr<CPanelVideo> StartVideo(int videoId, int width, int height) override {
        CEngineMan* engine = Engine();
        CAssetMan* assets = g_pApp ? ProgramManagers().assetMan : nullptr;
        char path[1024] = {};
        if (!engine || !assets || !assets->GetVideoPath(videoId, path, sizeof path) ||
            !pf::IsRegularFile(path))
            return nullptr;
        pf::Surface* frame = engine->CreateDDSurface(width, height, nullptr);
        if (!frame) return nullptr;
        auto player = std::make_unique<CAVIPlayer>(engine->GetDirectDraw());
        // Without a sound controller no mixer is set, and the video is still started.
        if (CGameSoundController* sound = ProgramManagers().gameSoundController)
            player->SetMixer(sound->GetDirectSound());
        if (!player->Open(path, frame) || !player->PlayAt(-1, -1, false, 25)) {
            // Same order as in ~CAviPanelVideo(): player first, then its surface. No
            // CAviPanelVideo owns the frame yet, so it has to be released by hand.
            player.reset();
            frame->Release();
            return nullptr;
        }
        return std::make_unique<CAviPanelVideo>(std::move(player), frame);
    }

private:
    // g_pApp is tested first, so ProgramManagers() is not consulted without an application.
    static CEngineMan* Engine() { return g_pApp ? ProgramManagers().engineMan : nullptr; }
};

// Static, so the registered pointer stays valid between install and remove; only its managers
// field changes.
CProgramDriverPanelHost g_driverPanelHost;

}  // namespace

void InstallDriverPanelHost(SOwnedManagers& managers) {
    // Set before the host is registered, so that GetWorkshopWorld() can find the worlds from the
    // first call.
    g_driverPanelHost.managers = &managers;
    SetDriverPanelHost(&g_driverPanelHost);
}

void RemoveDriverPanelHost() {
    // Unregistered first, the reverse of the install order, so that the registered host is never
    // one without managers.
    SetDriverPanelHost(nullptr);
    g_driverPanelHost.managers = nullptr;
}
