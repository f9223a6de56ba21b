// What the shell (settings, game states, the window procedure, the event manager) needs of the
// subsystems built above it: the slide-out panels and screen worlds of the front end, the race
// world, the campaign, the track list, input, sound, music, effects level and the engine's
// pointer. The shell cannot call upward, so it calls these; the game program installs an
// implementation that forwards to the real managers. Every operation here does nothing (or
// answers "nothing there") until one is installed.
#pragma once

#include "app/ScreenWorlds.h"
#include "base/HostSlot.h"

namespace pf::snd {
class Mixer;
}

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CRaceSetup;

class CShellServices {
public:
    virtual ~CShellServices() = default;

    // Slide-out panels.
    virtual bool HasSlideOutMan() { return false; }
    virtual void SetSlideOut(int /*index*/) {}
    virtual void ReshowSlideOuts() {}
    virtual void OnChar(unsigned char /*c*/) {}
    virtual void OnMouseDown(int /*x*/, int /*y*/, int /*button*/) {}
    virtual void OnMouseUp(int /*x*/, int /*y*/, int /*button*/) {}
    virtual void OnMouseWheel(int /*delta*/) {}
    // The video panel's next video.
    virtual void SetNextVideo(int /*videoId*/, int /*nextState*/, int /*flag1*/, int /*flag2*/,
                              int /*timeMs*/, int /*speechId*/) {}

    // SetWorldType switches the current world (types 0 to 14).
    virtual bool SetWorldType(int /*type*/) { return true; }
    virtual int GetCurrentWorldType() { return -1; }
    // The current world's update (not its tick), for the game timer's message; false when there
    // is no current world.
    virtual bool UpdateCurrentWorld(uint32_t /*dtMs*/) { return false; }
    // The track editor world's reload of its working copy.
    virtual void ReloadAutoSave() {}

    // Race world.
    virtual void DrawTaunts() {}
    virtual bool IsRacePaused() { return false; }

    // Engine: the software mouse pointer rebuilt after the game was inactive.
    virtual void RecreatePointer() {}

    // Input devices: enumerated devices + 2; RestartInput stops and starts the input manager,
    // which enumerates the devices again.
    virtual int GetDeviceCount() { return 4; }
    virtual void RestartInput() {}
    // A player's controller assignment, as the input manager keeps it; -1 without one.
    virtual int GetControllerAssignment(int /*player*/) { return -1; }
    virtual void SetControllerAssignment(int /*player*/, int /*value*/) {}
    // The front end's videos: the file of a video asset, and the sound mixer their soundtracks
    // play through (null when the sound did not start).
    virtual bool GetVideoPath(int /*videoId*/, char* /*path*/, std::size_t /*size*/) { return false; }
    virtual std::shared_ptr<pf::snd::Mixer> GetSoundMixer() { return nullptr; }

    // Campaign.
    virtual int GetCampaignProgress() { return 0; }
    virtual int GetCampaignCurrentNode() { return -1; }
    virtual bool FillCampaignRaceSetup(int /*node*/, CRaceSetup* /*setup*/) { return false; }

    // Assets: the current world theme, and the tracks of the two folders a random race picks
    // from (campaign folder 4 refreshed, then game folder 5) under the track-list filter flags.
    // False when the list cannot be made.
    struct TrackEntry {
        std::string fileName;
        int folder = -1;
    };
    virtual int GetWorldTheme() { return 0; }
    virtual bool ListRandomRaceTracks(int /*filterFlags*/, std::vector<TrackEntry>& /*out*/) { return false; }

    // The game's one random generator (0 to 32767).
    virtual int Rand() { return 0; }

    // A help line spoken by the help manager at a priority.
    virtual void SpeakHelp(int /*id*/, int /*priority*/) {}

    // Options applied when they are set.
    virtual void SetMusicVolume(int /*volume*/) {}
    virtual void SetSoundVolume(int /*volume*/) {}
    virtual void ApplyEffectsLevel(int /*level*/) {}
};

// The installed services; a do-nothing instance when none is. The game program installs its own
// at start and removes them at stop; the caller keeps ownership; null restores the do-nothing
// instance.
inline CShellServices& ShellServices() { return HostSlotOf<CShellServices>().Get(); }
inline void SetShellServices(CShellServices* services) { HostSlotOf<CShellServices>().Set(services); }
