#include "program/Worlds.h"

#include "app/App.h"
#include "app/EventMan.h"
#include "app/GameStateMan.h"
#include "app/Message.h"
#include "assets/AssetMan.h"
#include "base/GameRandom.h"
#include "editor/WorldConstructMan.h"
#include "input/IOManager.h"
#include "program/GameManagers.h"
#include "program/RacePanelWiring.h"
#include "race/WorldRaceMan.h"
#include "render/EngineMan.h"
#include "screens/FrontEndWorlds.h"
#include "vehicle/VehicleTypes.h"
#include "world/RouteNodeMan.h"

#include <cstdlib>
#include <cstring>

namespace {

bool SwitchOn(const char* name) {
    const char* value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

uint32_t Number(const char* name) {
    const char* value = std::getenv(name);
    return value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : 0;
}

}  // namespace

CProgramWorldHost::CProgramWorldHost(CApp& app)
    : m_app(app), m_playback(SwitchOn("SKARVEL_INPUT_PLAYBACK")), m_record(SwitchOn("SKARVEL_INPUT_RECORD")),
      m_seedSalt(Number("SKARVEL_RACE_SEED_SALT")) {}

void CProgramWorldHost::ClearMessages() {
    CEventMan* events = m_app.GetEventMan();
    if (!events) return;
    // A switch drops what was meant for the old screen, but a request to quit (the window's close,
    // read at the end of this update) is the player's, not the screen's: dropping it would ignore
    // a close that arrives in the update in which the screen changes.
    const bool quitWaiting = events->GetWaitingCount(ZANKMSG_QUIT) > 0;
    events->ClearAll();
    if (quitWaiting) events->Post(ZANKMSG_QUIT);
}

int CProgramWorldHost::GetGameState() {
    return m_app.GetGameStateMan() ? m_app.GetGameStateMan()->GetState() : -1;
}

void CProgramWorldHost::GetRaceSetup(CRaceSetup* out) {
    if (m_app.GetGameStateMan()) m_app.GetGameStateMan()->GetRaceSetup(out);
    if (out) ApplyDeveloperRace(*out);
}

void CProgramWorldHost::SetWorldTheme(int theme) {
    if (ProgramManagers().assetMan && theme >= 0 && theme < 4)
        ProgramManagers().assetMan->SetWorldTheme(theme, false);
}

uint32_t CProgramWorldHost::DrawSeed() { return static_cast<uint32_t>(GameRand()) ^ m_seedSalt; }

void CProgramWorldHost::Seed(uint32_t seed) { GameSeed(seed); }

void CProgramWorldHost::StopInputPlayback() {
    if (ProgramManagers().ioManager) ProgramManagers().ioManager->PlaybackAll(false);
}

void CProgramWorldHost::StartInputRecording() {
    CIOManager* io = ProgramManagers().ioManager;
    if (!io) return;
    // Only when asked (replays and bug reports) a race entered records what its players do
    // (IO1.log to IO4.log in the content folder); a playback run reads those records back in
    // place of the devices, from the same update on, so that the same race set-up and seed
    // drive the same race. A plain game reads its devices and writes nothing.
    if (m_playback)
        io->PlaybackAll(true);
    else if (m_record)
        io->RecordAll(true);
}

void CProgramWorldHost::PrepareLapOfHonour(CRaceSetup& setup) {
    ::PrepareLapOfHonour(ProgramManagers().slideOutMan, setup);
}

SProgramWorlds::SProgramWorlds(CApp& app)
    : services(ProgramManagers().assetMan, ProgramManagers().engineMan, ProgramManagers().gameSoundController,
               app.GetGameStateMan()),
      content(services), entrants(content, ProgramManagers().driverManager), host(app), frontEnd(app),
      managers(content, host), raceShell(app, managers), raceFrontEnd(app, managers) {
    SetRaceShell(&raceShell);
    SetRaceFrontEnd(&raceFrontEnd);
    services.SetRouteSource([]() -> const CRouteNodeMan* { return ProgramManagers().routeNodeMan; });
}

SProgramWorlds::~SProgramWorlds() {
    managers.DestroyWorldManagers();
    SetRaceFrontEnd(nullptr);
    SetRaceShell(nullptr);
    content.DestroyWorld();
}

std::unique_ptr<SProgramWorlds> CreateProgramWorlds(CApp& app) {
    auto worlds = std::make_unique<SProgramWorlds>(app);
    CEngineMan* engine = ProgramManagers().engineMan;
    CFrontEndWorldHost& frontEnd = worlds->frontEnd;
    CDriverEntrants& entrants = worlds->entrants;
    const bool made = worlds->managers.CreateWorldManagers(
        [engine, &frontEnd, &entrants](EWorldClass c, CWorldContent& content) -> std::unique_ptr<CWorldMan> {
            if (c == EWorldClass::Race) {
                auto race = std::make_unique<CWorldRaceMan>(content, engine);
                race->SetEntrants(&entrants);
                return race;
            }
            if (c == EWorldClass::Construct) return std::make_unique<CWorldConstructMan>(content);
            return MakeFrontEndWorld(c, content, frontEnd);
        });
    if (!made) return nullptr;
    RegisterVehicleObjectTypes(worlds->content.Types());
    worlds->content.CreateWorld();
    return worlds;
}
