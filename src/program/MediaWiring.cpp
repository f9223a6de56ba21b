/*
 * Answers the sound and music classes' questions by looking up the current managers on every call.
 * A manager that is not yet made or already deleted gives null, false or 0, so sound and music can
 * start and stop at different times.
 */
#include "program/MediaWiring.h"

#include "app/App.h"
#include "assets/AssetMan.h"
#include "media/GameSoundController.h"
#include "media/MediaHost.h"
#include "program/GameManagers.h"
#include "program/Managers.h"
#include "render/EngineMan.h"

namespace {

class CProgramMediaHost : public CMediaHost {
public:
    // The music chooses nothing while there is no campaign manager.
    bool HasCampaign() override { return managers && managers->campaignMan != nullptr; }
    void DebugText(const char* text) override {
        if (CEngineMan* engine = ProgramManagers().engineMan) engine->AddDebugText(text);
    }
    CSound* GetSound(int id) override { return Assets() ? Assets()->GetSound(id) : nullptr; }
    CMusic* GetMusic(int id) override { return Assets() ? Assets()->GetMusic(id) : nullptr; }
    bool LoadAsset(int id, std::vector<std::uint8_t>& out) override {
        out.clear();
        return Assets() && Assets()->LoadAsset(id, out);
    }
    // Looked up afresh each time: once the sound controller is deleted the answer turns null,
    // while the music manager may still be stopping.
    pf::snd::Session* GetSoundSession() override {
        CGameSoundController* controller = managers ? managers->gameSoundController.get() : nullptr;
        return controller ? controller->GetLibraryHandle() : nullptr;
    }
    int GetWorldTheme() override { return Assets() ? Assets()->GetWorldTheme() : 0; }
    const SOwnedManagers* managers = nullptr;

private:
    CAssetMan* Assets() const { return managers ? managers->assetMan.get() : nullptr; }
};

CProgramMediaHost g_mediaHost;

}  // namespace

// Keeps the address, so the managers must outlive the installation. The pointer is set before the
// host is published, and removal goes the other way round.
void InstallMediaHost(const SOwnedManagers& managers) {
    g_mediaHost.managers = &managers;
    SetMediaHost(&g_mediaHost);
}
void RemoveMediaHost() {
    SetMediaHost(nullptr);
    g_mediaHost.managers = nullptr;
}
