/*
 * Answers the taunt code's questions about the race mode and game state and passes its sounds to
 * the game sound controller. Managers are looked up on each call; without them both questions
 * answer false and a sound request is dropped.
 */
#include "app/program/ProgramTauntHost.h"

#include "app/App.h"
#include "app/GameStateMan.h"
#include "media/GameSoundController.h"
#include "media/TauntHost.h"

namespace {

class CProgramTauntHost : public CTauntHost {
public:
    bool IsMultiplayerRace() override {
        CGameStateMan* states = g_pApp ? g_pApp->GetGameStateMan() : nullptr;
        // Race mode 4 is the one counted as multiplayer.
        return states && states->GetRaceMode() == 4;
    }
    bool IsLapOfHonour() override {
        CGameStateMan* states = g_pApp ? g_pApp->GetGameStateMan() : nullptr;
        return states && states->GetState() == STATE_LAP_OF_HONOUR;
    }
    void PlayUISound(int soundId) override {
        if (CGameSoundController* sound = g_pApp ? g_pApp->GetGameSoundController() : nullptr)
            sound->PlayUISound(soundId);
    }
};

CProgramTauntHost g_host;

}  // namespace

void InstallTauntHost() { SetTauntHost(&g_host); }

void RemoveTauntHost() { SetTauntHost(nullptr); }
