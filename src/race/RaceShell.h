#pragma once
// What the race world needs of the application around it: the game state and race mode, the
// latched input messages, the command line's test switches, the race's sounds and music, texts,
// the terrain, the asset manager, the route manager and the race trace. The program installs its answer while the
// screen worlds exist; tests install fakes. Every default does nothing: no state changes, no
// input, silence.
#include <cstdint>
#include <string>

#include "base/HostSlot.h"

class CAssetMan;
class CRouteNodeMan;

class CRaceShell {
public:
    virtual ~CRaceShell() = default;

    virtual int GetGameState() { return -1; }
    virtual void SetGameState(int state) { (void)state; }
    virtual int GetRaceMode() { return 2; }
    // Latched messages: 1 mouse moved, 2 mouse clicked, 6 key down (param the key code). Taking
    // one clears it.
    virtual bool TakeMessage(int id, int& param) {
        (void)id, (void)param;
        return false;
    }
    virtual void SetKeyPressed(int key) { (void)key; }
    virtual void PostMessage(int id) { (void)id; }
    virtual bool IsQFTest() { return false; }
    virtual bool IsFreeForm() { return false; }
    // The asset manager (texture flags of the terrain, the taunt pictures); null without one.
    virtual CAssetMan* GetAssetMan() { return nullptr; }
    // The seed the world switch drew for this race (kept for its lap of honour).
    virtual uint32_t GetRaceSeed() { return 0; }
    virtual int GetCampaignCurrentNode() { return -1; }
    virtual bool IsDebugInfo() { return false; }

    virtual void PlayUISound(int id) { (void)id; }
    virtual void StartRaceSounds(int players, bool multiplayer) { (void)players, (void)multiplayer; }
    virtual void StopRaceSounds() {}
    virtual void SetSoundsPaused(bool on) { (void)on; }
    virtual void SetMusicPaused(bool on) { (void)on; }
    virtual std::string LoadText(int id) {
        (void)id;
        return {};
    }
    virtual int GetWorldTheme() { return 0; }
    virtual void SetWorldTheme(int theme, bool quiet) { (void)theme, (void)quiet; }
    // The video the next entry into the video state plays, the state after it and the speech
    // that state starts with (-1 none).
    virtual void SetNextVideo(int video, int nextState, int speech) {
        (void)video, (void)nextState, (void)speech;
    }
    virtual void ResetSkidMarks() {}
    virtual void DestroyParticles() {}
    virtual void UpdateShadows() {}
    virtual void PreloadRaceAssets() {}

    // Terrain height at (x, z) of the race world's topography; 0 without one.
    virtual float GetTerrainHeight(float x, float z) {
        (void)x, (void)z;
        return 0.0f;
    }
    // The application's route manager; null: the race world keeps its own.
    virtual CRouteNodeMan* GetRouteNodeMan() { return nullptr; }

    // One line of the race trace (tab-separated fields, no line end).
    virtual void TraceRace(const std::string& line) { (void)line; }
    // Whether race trace lines are kept: the cars' frame-by-frame lines are made only then.
    virtual bool IsTracingRace() { return false; }
};

inline CRaceShell& RaceShell() { return HostSlotOf<CRaceShell>().Get(); }
// The caller keeps ownership; null removes it.
inline void SetRaceShell(CRaceShell* shell) { HostSlotOf<CRaceShell>().Set(shell); }
