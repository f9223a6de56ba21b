/*
 * Lets the media layer ask whether a campaign exists and write debug text. The host borrows the
 * program's manager set by address, so that set must stay alive until RemoveMediaHost.
 */
#include "app/program/MediaWiring.h"

#include "app/App.h"
#include "app/program/Managers.h"
#include "media/MediaHost.h"
#include "render/EngineMan.h"

namespace {

class CProgramMediaHost : public CMediaHost {
public:
    // The music chooses nothing while there is no campaign manager.
    bool HasCampaign() override { return managers && managers->campaignMan != nullptr; }
    void DebugText(const char* text) override {
        if (g_pApp && g_pApp->GetEngineMan()) g_pApp->GetEngineMan()->AddDebugText(text);
    }
    const SOwnedManagers* managers = nullptr;
};

CProgramMediaHost g_mediaHost;

}  // namespace

void InstallMediaHost(const SOwnedManagers& managers) {
    g_mediaHost.managers = &managers;
    SetMediaHost(&g_mediaHost);
}
void RemoveMediaHost() {
    // The host is taken out first and its pointer cleared second, the reverse of installing.
    SetMediaHost(nullptr);
    g_mediaHost.managers = nullptr;
}
