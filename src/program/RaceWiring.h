// The race world's way to the application (CRaceShell over CApp's managers) and the race trace
// (SKARVEL_TRACE_RACE). Installed with the screen worlds, removed with them.
#pragma once

#include <string>

#include <memory>

#include "program/GameManagers.h"
#include "race/RaceFrontEnd.h"
#include "race/RaceShell.h"

struct CRaceSetup;
class CApp;
class CRaceSlideOut;
class CSlideOut;
class CSlideOutMan;
class CWorldManagers;
class CWorldRaceMan;
class CZankMessageBox;

class CProgramRaceShell : public CRaceShell {
public:
    CProgramRaceShell(CApp& app, CWorldManagers& worlds) : m_app(app), m_worlds(worlds) {}

    int GetGameState() override;
    void SetGameState(int state) override;
    int GetRaceMode() override;
    bool TakeMessage(int id, int& param) override;
    void SetKeyPressed(int key) override;
    void PostMessage(int id) override;
    bool IsQFTest() override;
    bool IsFreeForm() override;
    CAssetMan* GetAssetMan() override { return ProgramManagers().assetMan; }
    bool IsDebugInfo() override;
    uint32_t GetRaceSeed() override;
    int GetCampaignCurrentNode() override;
    void PlayUISound(int id) override;
    void StartRaceSounds(int players, bool multiplayer) override;
    void StopRaceSounds() override;
    void SetSoundsPaused(bool on) override;
    void SetMusicPaused(bool on) override;
    std::string LoadText(int id) override;
    int GetWorldTheme() override;
    void SetWorldTheme(int theme, bool quiet) override;
    void SetNextVideo(int video, int nextState, int speech) override;
    void ResetSkidMarks() override;
    void DestroyParticles() override;
    void UpdateShadows() override;
    void PreloadRaceAssets() override;
    CRouteNodeMan* GetRouteNodeMan() override;
    void TraceRace(const std::string& line) override;
    bool IsTracingRace() override;

private:
    CApp& m_app;
    CWorldManagers& m_worlds;
};

// The race display's part of the front end, over slide-out 3 (and slide-out 4, the race
// options) of the slide-out manager; the message box and the campaign keep the defaults.
class CProgramRaceFrontEnd : public CRaceFrontEnd {
public:
    CProgramRaceFrontEnd(CApp& app, CWorldManagers& worlds) : m_app(app), m_worlds(worlds) {}

    bool HasRaceDisplay() override { return Display() != nullptr; }
    bool IsRaceDisplayShown() override;
    bool IsRaceOptionsHidden() override;
    void PrepareRace() override;
    bool StartTrafficLight() override;
    void RemoveRaceOverlays() override;
    pf::Surface* GetTauntSurface(bool lapOfHonour) override;
    void GetTauntPosition(bool lapOfHonour, int& x, int& y) override;
    void ClearPlayerPanels() override;
    void AddPlayerPanel(int player, int laps, CCarObject* car) override;
    void UpdatePlayerPanel(int slot, int place, int lap, CCarObject* car) override;

    // The campaign: a won race frees the next one; the map's line after a campaign race.
    void SetCampaignNodeState(int node, int state) override;
    void SetWorldMapSpeech(int kind) override;
    int GetCurrentCampaignNode() override;

    // The race's one message box (a track that cannot be loaded, a campaign track with an open
    // route), over the race's screen.
    void ShowMessageBox(int textA, int textB, int layout) override;
    int PollMessageBox() override;

private:
    CRaceSlideOut* Display();
    CWorldRaceMan* Race();

    CApp& m_app;
    CWorldManagers& m_worlds;
    std::shared_ptr<CZankMessageBox> m_box;
};

// The race's panels for the slide-out manager's factory: the race display (3) and the in-race
// menu (4); null for the others.
std::unique_ptr<CSlideOut> MakeRacePanel(int index, int dataId, CSlideOutMan* manager, bool help,
                                         CWorldManagers* worlds);

// SKARVEL_RACE_TRACK=<file>: every race runs on that game track (folder "GameTracks") whatever
// the menus chose, with four drivers when the set-up has none (a developer's fixed race).
void ApplyDeveloperRace(CRaceSetup& setup);

// Appends one line to the file SKARVEL_TRACE_RACE names (nothing when it is unset).
void TraceRaceLine(const std::string& line);
// Whether SKARVEL_TRACE_RACE names a file.
bool IsRaceTraced();
