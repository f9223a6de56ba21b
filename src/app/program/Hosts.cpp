/*
 * Connects the engine manager and the asset manager to the running program. Two file-local objects
 * implement the host interfaces, and the install functions hand their addresses to the layers
 * below. Each request looks its manager up through g_pApp at the moment of the call and gives a
 * neutral answer when the application or that manager is not there. The hosts keep no state of
 * their own, so installing and removing only switches a pointer.
 */
#include "app/program/Hosts.h"

#include <vector>

#include "app/App.h"
#include "app/EventMan.h"
#include "app/Message.h"
#include "app/ShellServices.h"
#include "app/Win.h"
#include "assets/AssetHost.h"
#include "assets/AssetMan.h"
#include "assets/Bitmap.h"
#include "media/MediaAssets.h"
#include "render/EngineHooks.h"
#include "platform/window.h"
#include "render/EngineMan.h"

namespace {

class CProgramEngineHost : public CEngineHost {
public:
    bool TakeQueuedMessage(int id) override {
        CEventMan* events = g_pApp ? g_pApp->GetEventMan() : nullptr;
        return events && events->GetMessage(id, nullptr, true);
    }
    // Leaves param0 as the caller set it when no message was latched, so only a true result makes
    // it meaningful.
    bool TakeLatchedMessage(int id, double& param0) override {
        CEventMan* events = g_pApp ? g_pApp->GetEventMan() : nullptr;
        CMessage message;
        if (!events || !events->TakeLatched(id, &message))
            return false;
        param0 = message.GetParam(0);
        return true;
    }
    // Without an application or window the coordinates stay untouched; the caller must give them a
    // starting value.
    void GetMouse(int& x, int& y) override {
        if (g_pApp && g_pApp->GetWin()) {
            x = g_pApp->GetWin()->GetMouseX();
            y = g_pApp->GetWin()->GetMouseY();
        }
    }
    float GetTimeScale() override { return g_pApp ? g_pApp->GetTimeScale() : 1.0f; }
    int GetWorldTheme() override {
        return g_pApp && g_pApp->GetAssetMan() ? g_pApp->GetAssetMan()->GetWorldTheme() : 0;
    }
    CBitmap* LoadBitmap(int id) override {
        CAssetMan* assets = g_pApp ? g_pApp->GetAssetMan() : nullptr;
        // The leading :: is needed: inside the class the member LoadBitmap hides the free function
        // of the same name.
        return assets ? ::LoadBitmap(*assets, id) : nullptr;
    }
};

CProgramEngineHost g_host;

class CProgramAssetHost : public CAssetHost {
public:
    void WorldThemeChanged(int) override {
        // The theme number is not passed on, so the engine manager has to ask for it through
        // GetWorldTheme.
        if (CEngineMan* engine = g_pApp ? g_pApp->GetEngineMan() : nullptr)
            engine->WorldThemeChanged();
    }
    // A missing file dictionary lets the start go on and ends the run at the first pass.
    void RequestQuit() override { pf::PostQuitMessage(0); }
    int GetScreenWorldType() override { return ShellServices().GetCurrentWorldType(); }
    bool OpensSounds() override { return true; }
    bool OpensMusic() override { return true; }
    CSound* OpenSound(int id, const uint8_t* data, size_t size) override { return OpenSoundAsset(id, data, size); }
    void DeleteSound(CSound* sound) override { DeleteSoundAsset(sound); }
    CMusic* LoadMusic(int id, const uint8_t* data, size_t size) override { return LoadMusicAsset(id, data, size); }
    void DeleteMusic(CMusic* music) override { DeleteMusicAsset(music); }
};

CProgramAssetHost g_assetHost;

}  // namespace

void InstallEngineHost() {
    SetEngineHost(&g_host);
}

void RemoveEngineHost() {
    SetEngineHost(nullptr);
}

void InstallAssetHost() {
    SetAssetHost(&g_assetHost);
}

void RemoveAssetHost() {
    SetAssetHost(nullptr);
}
