#pragma once
// What the panels that set up a race's drivers (pre-race pods, driver information, workshop)
// need around them: the game state manager's set-up, the game's random numbers, the campaign's
// current node, the theme of the track chosen last, the video panel's next video, the workshop
// world, printing, the panel light and the character videos. The game program installs one over
// the real managers; every default does nothing or answers "none", so tests install their own.
#include <memory>

#include "base/HostSlot.h"

class CGameStateMan;
class CWorldWorkshopMan;
class CSlideOut;
namespace pf {
class Surface;
}  // namespace pf

// A video played into a surface of its own, one frame per step.
class CPanelVideo {
public:
    virtual ~CPanelVideo() = default;
    // One step of dtMs: true when a new frame is in the surface.
    virtual bool Update(int dtMs) = 0;
    virtual pf::Surface* GetFrame() = 0;
    virtual bool IsPlaying() const = 0;
};

class CDriverPanelHost {
public:
    virtual ~CDriverPanelHost() = default;
    virtual CGameStateMan* GetGameStateMan() { return nullptr; }
    // 0 to 32767.
    virtual int Rand() { return 0; }
    // The campaign's current node; -1 none.
    virtual int GetCampaignNode() { return -1; }
    // The world theme of the track chosen last (0 jungle, 1 ice, 2 desert, 3 city); -1 none.
    virtual int GetSelectedTrackTheme() { return -1; }
    // The video panel plays videoId, then enters nextState.
    virtual void SetNextVideo(int /*videoId*/, int /*nextState*/, bool /*keyEnds*/, bool /*clickEnds*/,
                              int /*delayMs*/, int /*speechId*/) {}
    virtual CWorldWorkshopMan* GetWorkshopWorld() { return nullptr; }
    // The campaign's progress (0 to 21), which unlocks cars and skins.
    virtual int GetCampaignProgress() { return 0; }
    // A help line spoken through the help manager at a priority.
    virtual void SpeakHelp(int /*id*/, int /*priority*/) {}
    // Posts an event message (4 shows the pointer).
    virtual void PostMessage(int /*id*/) {}

    virtual bool IsPrintingAvailable() { return false; }
    // Prints the screen: the panel's picture with, when given, a video frame at (x, y) over it.
    virtual bool PrintScreen(CSlideOut& /*panel*/, pf::Surface* /*frame*/, int /*x*/, int /*y*/) {
        return false;
    }

    // The workshop's point light; -1 when no light slot is free.
    virtual int AddPanelLight() { return -1; }
    virtual void RemoveLight(int /*handle*/) {}
    virtual void ZeroMainLights() {}

    // A video asset started into a surface of width x height with its first frame in it; null
    // when the video is missing or cannot be played.
    virtual std::unique_ptr<CPanelVideo> StartVideo(int /*videoId*/, int /*width*/, int /*height*/) {
        return nullptr;
    }
};

// The installed host, a do-nothing one when none is. The caller keeps ownership.
inline CDriverPanelHost& DriverPanelHost() { return HostSlotOf<CDriverPanelHost>().Get(); }
inline void SetDriverPanelHost(CDriverPanelHost* host) { HostSlotOf<CDriverPanelHost>().Set(host); }
