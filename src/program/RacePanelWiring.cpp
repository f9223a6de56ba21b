#include "program/RacePanelWiring.h"

#include <vector>
#include "app/ScreenMode.h"
#include "program/Managers.h"

#include "app/App.h"
#include "app/PrintManager.h"
#include "app/RaceSetup.h"
#include "assets/PieceTables.h"
#include "engine/RenderDevice.h"
#include "media/GameSoundController.h"
#include "media/Music.h"
#include "program/GameManagers.h"
#include "race/WorldRaceMan.h"
#include "render/EngineMan.h"
#include "screens/RaceEndPanels.h"
#include "screens/RacePanelHost.h"
#include "ui/Overlay.h"
#include "ui/SlideOut.h"
#include "world/TrackFile.h"

namespace {

class CProgramRacePanelHost : public CRacePanelHost {
public:
    SOwnedManagers* managers = nullptr;

    CCampaignMan* GetCampaign() override { return managers ? managers->campaignMan.get() : nullptr; }

    bool CanLoadCampaignTrack(int node) override {
        CRaceSetup setup;
        InitRaceSetup(&setup);
        if (!managers || !managers->campaignMan || !managers->campaignMan->FillRaceSetup(node, setup))
            return false;
        std::vector<uint8_t> bytes;
        if (!managers->worlds ||
            !managers->worlds->services.LoadStoreFile(setup.trackFolder, setup.trackFile, bytes) ||
            bytes.empty())
            return false;
        CPieceTables tables;
        tables.Build({}, {});
        trackfile::STrackLayout layout;
        return trackfile::ParseTrackRecord(bytes.data(), bytes.size(), setup.worldTheme, tables, layout,
                                           nullptr);
    }
    // The race world enters the lap of honour's state itself as it starts it.
    void SetLapOfHonourState() override {}
    SWinner GetWinner() override {
        CWorldRaceMan* race = Race();
        if (!race) return {};
        const CWorldRaceMan::SWinner w = race->GetWinnerRecord();
        return {w.character, w.kind, w.carId, w.skin, w.tyreType, w.slot};
    }

    void StopUISound() override {
        if (CGameSoundController* sound = Sound()) sound->StopUISound();
    }
    void PlayRaceSpeech(int id) override {
        if (managers && managers->musicManager) managers->musicManager->Duck(0.8f, 5000);
        CGameSoundController* sound = Sound();
        if (!sound) return;
        // The controller refuses speech while a race runs: the flag is lifted for this line.
        const bool racing = sound->IsRaceRunning();
        sound->SetRaceOn(false);
        sound->PlaySpeech(id, false);
        sound->SetRaceOn(racing);
    }

    bool IsPrintingAvailable() override {
        CPrintManager* print = g_pApp ? g_pApp->GetPrintManager() : nullptr;
        return print && print->IsPrintingAvailable();
    }
    // The screen as the last frame left it in the back buffer, with the panel drawn over it
    // first, so that the page shows the panel whatever the frame held.
    bool PrintScreen(CSlideOut& panel) override {
        CPrintManager* print = g_pApp ? g_pApp->GetPrintManager() : nullptr;
        if (!print) return false;
        print->SetPrintBusy(true);
        CEngineMan* engine = ProgramManagers().engineMan;
        pf::Surface* back = engine && engine->GetDevice() ? engine->GetDevice()->GetBackBuffer() : nullptr;
        if (back)
            if (CCompoundOverlay* overlay = panel.GetOverlay()) overlay->BlitTo(back);
        const bool small = g_pApp->GetResolution() == kScreen640;
        // Without a back buffer the request still goes in, so that a missing printer is spoken.
        return print->PrintRect(back, pf::Rect{0, 0, small ? 640 : 800, small ? 480 : 600}, false);
    }

private:
    CWorldRaceMan* Race() const {
        if (!managers || !managers->worlds) return nullptr;
        return dynamic_cast<CWorldRaceMan*>(managers->worlds->managers.GetManager(EWorldClass::Race));
    }
    CGameSoundController* Sound() const { return managers ? managers->gameSoundController.get() : nullptr; }
};

CProgramRacePanelHost g_racePanelHost;

}  // namespace

void InstallRacePanelHost(SOwnedManagers& managers) {
    g_racePanelHost.managers = &managers;
    SetRacePanelHost(&g_racePanelHost);
}

void RemoveRacePanelHost() {
    SetRacePanelHost(nullptr);
    g_racePanelHost.managers = nullptr;
}

void PrepareLapOfHonour(CSlideOutMan* panels, CRaceSetup& setup) {
    // Without the panel (a screen mode without layouts) the set-up stays as it is.
    CSlideOut* panel = panels ? panels->FindSlideOut(14) : nullptr;
    if (auto* honour = dynamic_cast<CLapOfHonourSlideOut*>(panel)) honour->PrepareLapOfHonour(setup);
}
