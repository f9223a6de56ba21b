#pragma once
// What the race world and its results need of the front end, which sits above them in the
// screens layer: the race display panel (slide-out 3) with its start lights and player panels,
// the game's message box and the campaign. The front end installs its answer when it creates its
// panels and removes it when it destroys them; without one there is no race display (the
// start-lights request stays raised), no message box and no campaign. Videos and the world
// switch go through the shell services (app/ShellServices.h).
#include "base/HostSlot.h"

class CCarObject;
namespace pf {
class Surface;
}

class CRaceFrontEnd {
public:
    virtual ~CRaceFrontEnd() = default;

    // Race display panel.
    virtual bool HasRaceDisplay() { return false; }
    // The race display is in view (slid in); a pending restart or exit waits for it.
    virtual bool IsRaceDisplayShown() { return false; }
    // The race options panel exists and is out of view: a pause may open it.
    virtual bool IsRaceOptionsHidden() { return false; }
    virtual void PrepareRace() {}
    // False when there is no race display to start the lights on.
    virtual bool StartTrafficLight() { return false; }
    virtual void RemoveRaceOverlays() {}
    // The surface the taunt monitor draws on: the race display's overlay, or the lap of honour
    // panel's; null while that panel has none.
    virtual pf::Surface* GetTauntSurface(bool lapOfHonour) {
        (void)lapOfHonour;
        return nullptr;
    }
    // Where on that surface the monitor's frame goes (its top-left corner); (0, 0) unless the
    // panel says otherwise.
    virtual void GetTauntPosition(bool lapOfHonour, int& x, int& y) {
        (void)lapOfHonour;
        x = y = 0;
    }
    virtual void ClearPlayerPanels() {}
    virtual void AddPlayerPanel(int player, int laps, CCarObject* car) {
        (void)player;
        (void)laps;
        (void)car;
    }
    virtual void UpdatePlayerPanel(int slot, int place, int lap, CCarObject* car) {
        (void)slot;
        (void)place;
        (void)lap;
        (void)car;
    }

    // The message box: text ids A and B, button layout 0, 1 or 2. Poll: -1 not open, 0 open,
    // 1 or 2 the answer (which closes it).
    virtual void ShowMessageBox(int textA, int textB, int layout) {
        (void)textA;
        (void)textB;
        (void)layout;
    }
    virtual int PollMessageBox() { return -1; }

    // Campaign.
    virtual void SetCampaignNodeState(int node, int state) {
        (void)node;
        (void)state;
    }
    virtual void SetWorldMapSpeech(int kind) { (void)kind; }
    virtual int GetCurrentCampaignNode() { return -1; }
};

inline CRaceFrontEnd& RaceFrontEnd() { return HostSlotOf<CRaceFrontEnd>().Get(); }
// The caller keeps ownership; null removes it.
inline void SetRaceFrontEnd(CRaceFrontEnd* frontEnd) { HostSlotOf<CRaceFrontEnd>().Set(frontEnd); }
