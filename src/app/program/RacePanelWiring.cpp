#include "app/program/RacePanelWiring.h"

#include "app/program/Managers.h"
#include "media/GameSoundController.h"
#include "media/Music.h"
#include "screens/RaceEndPanels.h"
#include "screens/RacePanelHost.h"

namespace {

class CProgramRacePanelHost : public CRacePanelHost {
public:
    SOwnedManagers* managers = nullptr;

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

private:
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
