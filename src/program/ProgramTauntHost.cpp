/*
 * Answers the taunt code's questions about cars, drivers and game state and passes on its sounds.
 * One static host object serves the whole program and holds no state; it reads the file's manager
 * pointer and g_pApp afresh on each call. InstallTauntHost must run before the race world can be
 * reached, and until then those questions get -1 or null.
 */
#include "program/ProgramTauntHost.h"

#include "app/App.h"
#include "app/GameStateMan.h"
#include "media/GameSoundController.h"
#include "media/TauntHost.h"
#include "program/GameManagers.h"
#include "program/Managers.h"
#include "program/Worlds.h"
#include "race/RaceEntrants.h"
#include "race/WorldRaceMan.h"
#include "vehicle/CarObject.h"

namespace {

const SOwnedManagers* g_managers = nullptr;

// Looked up per call rather than stored, so no pointer to a race world is held between calls. Null
// before installation, after removal, or when the manager registered for the race is of another
// class.
CWorldRaceMan* RaceWorld() {
    if (!g_managers || !g_managers->worlds) return nullptr;
    return dynamic_cast<CWorldRaceMan*>(g_managers->worlds->managers.GetManager(EWorldClass::Race));
}

class CProgramTauntHost : public CTauntHost {
public:
    // The cars of the race and their drivers.
    int GetDriverSlot(const CCarObject* car) override {
        const CCarDriver* driver = car ? car->GetDriver() : nullptr;
        return driver ? driver->GetSlot() : -1;
    }
    // Unlike the slot, the character comes from the race world's own record of the car, so -1 is
    // also the answer while there is no race world.
    int GetDriverCharacter(const CCarObject* car) override {
        CWorldRaceMan* race = RaceWorld();
        return race ? race->GetCharacterOfCar(car) : -1;
    }
    bool IsHumanDriver(const CCarObject* car) override {
        const CCarDriver* driver = car ? car->GetDriver() : nullptr;
        return driver && driver->IsHuman();
    }
    // On false, out keeps what the caller had in it.
    bool GetCarPosition(const CCarObject* car, STauntPoint& out) override {
        if (!car) return false;
        const CVector p = car->GetPosition();
        out = {p.x, p.y, p.z};
        return true;
    }
    // The first player's driver made the first car of the race.
    const CCarObject* GetFirstPlayerCar() override {
        CWorldRaceMan* race = RaceWorld();
        return race && race->GetCarCount() > 0 ? race->Entrants().GetCarObject(0) : nullptr;
    }
    // Without an application or state manager the race counts as not multiplayer.
    bool IsMultiplayerRace() override {
        CGameStateMan* states = g_pApp ? g_pApp->GetGameStateMan() : nullptr;
        return states && states->GetRaceMode() == RACE_MODE_MULTIPLAYER;
    }
    bool IsLapOfHonour() override {
        CGameStateMan* states = g_pApp ? g_pApp->GetGameStateMan() : nullptr;
        return states && states->GetState() == STATE_LAP_OF_HONOUR;
    }
    void PlayUISound(int soundId) override {
        if (CGameSoundController* sound = g_pApp ? ProgramManagers().gameSoundController : nullptr)
            sound->PlayUISound(soundId);
    }
};

CProgramTauntHost g_host;

}  // namespace

// The managers are kept by address, not copied. The pointer is set before the host is handed over,
// so the host is never registered without it.
void InstallTauntHost(const SOwnedManagers& managers) {
    g_managers = &managers;
    SetTauntHost(&g_host);
}

// Runs in the reverse order of the installation: the host is withdrawn first, then the pointer it
// reads is cleared.
void RemoveTauntHost() {
    SetTauntHost(nullptr);
    g_managers = nullptr;
}
