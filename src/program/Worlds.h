// The screen worlds of one run: the world content they share, the services it reaches the asset
// manager and the engine through, and the fifteen world managers with their switch. Made by the
// manager list's "CWorldMan worlds" entry, after the engine and before the panels.
#pragma once

#include <memory>

#include "program/FrontEndWiring.h"
#include "program/RaceWiring.h"
#include "race/DriverEntrants.h"
#include "world/AssetWorldServices.h"
#include "world/WorldContent.h"
#include "world/WorldMan.h"

class CApp;

// What the world switch needs of the shell: messages, game states, the race set-up, the
// theme, the game's random numbers and the input manager's recording.
class CProgramWorldHost : public CWorldSwitchHost {
public:
    // SKARVEL_INPUT_RECORD=1 (read once, here) makes every race record its players' input,
    // SKARVEL_INPUT_PLAYBACK=1 play it back instead; without either a race does neither.
    explicit CProgramWorldHost(CApp& app);
    void ClearMessages() override;
    int GetGameState() override;
    void GetRaceSetup(CRaceSetup* out) override;
    void SetWorldTheme(int theme) override;
    uint32_t DrawSeed() override;
    void Seed(uint32_t seed) override;
    void StopInputPlayback() override;
    void StartInputRecording() override;
    void PrepareLapOfHonour(CRaceSetup& setup) override;

private:
    CApp& m_app;
    bool m_playback = false;
    bool m_record = false;
    // SKARVEL_RACE_SEED_SALT: XORed into every race seed drawn, so that a scripted race can be
    // replayed with another draw of the computer drivers' chances (0: the game's own draw).
    uint32_t m_seedSalt = 0;
};

struct SProgramWorlds {
    explicit SProgramWorlds(CApp& app);
    ~SProgramWorlds();
    CAssetWorldServices services;
    CWorldContent content;
    // The race's drivers and cars; the race world reads them until the managers go.
    CDriverEntrants entrants;
    CProgramWorldHost host;
    CProgramFrontEndHost frontEnd;
    CWorldManagers managers;
    CProgramRaceShell raceShell;
    CProgramRaceFrontEnd raceFrontEnd;
};

// Makes the worlds and starts their managers; null when a manager fails to start.
std::unique_ptr<SProgramWorlds> CreateProgramWorlds(CApp& app);
