#pragma once
// What the campaign's world map and the panels at the end of a race need around them: the
// campaign, the race world (the lap of honour's state and the winner), whether a campaign track
// can be read, and the sounds that go past the interface host (stopping the interface sound, a spoken line during the
// race with the music ducked). The game program installs one over the race world and the sound
// and music managers; every default does nothing or answers "none", so tests install their own.
#include "base/HostSlot.h"

class CCampaignMan;
class CSlideOut;

class CRacePanelHost {
public:
    virtual ~CRacePanelHost() = default;

    // The campaign the world map shows and the lap of honour unlocks from; null without one.
    virtual CCampaignMan* GetCampaign() { return nullptr; }

    // The race world.
    // The race world's race state becomes the lap of honour's.
    virtual void SetLapOfHonourState() {}
    struct SWinner {
        int character = -2;
        int kind = -1;  // 0 human, 1 computer
        int carId = -1;
        int skin = -1;
        int tyre = -1;
        int slot = -1;  // the car slot, which is the player's number for a human
    };
    virtual SWinner GetWinner() { return {}; }

    // The campaign: whether the track of a node can be read and is a track (a damaged or
    // missing file keeps the player on the map with a message).
    virtual bool CanLoadCampaignTrack(int /*node*/) { return true; }

    // Sounds.
    virtual void StopUISound() {}
    // Plays a spoken line while a race runs (the sound controller refuses speech then), with
    // the music ducked to 0.8 for 5000 ms.
    virtual void PlayRaceSpeech(int /*id*/) {}

    // Printing: the race-end panel's print button asks for the screen with the panel on it; a
    // request without a printer only says so (the print manager speaks its line).
    virtual bool IsPrintingAvailable() { return false; }
    virtual bool PrintScreen(CSlideOut& /*panel*/) { return false; }
};

// The installed host, a do-nothing one when none is. The caller keeps ownership.
inline CRacePanelHost& RacePanelHost() { return HostSlotOf<CRacePanelHost>().Get(); }
inline void SetRacePanelHost(CRacePanelHost* host) { HostSlotOf<CRacePanelHost>().Set(host); }
