#pragma once
// What the sound and music classes need of the rest of the game: assets by id, the game state
// and race mode, the world theme, the campaign's node, the race's final lap, the engine
// manager's debug line and the game's random numbers. The default answers come from the
// application object's own managers (game state, error log) and say "nothing there" for the rest
// (assets, the sound controller, race results, engine manager); the game program installs a host
// that answers those too, and tests install their own.
#include <cstdint>
#include <vector>

#include "base/HostSlot.h"

class CSound;
class CMusic;
namespace pf::snd {
class Session;
}

class CMediaHost {
public:
    virtual ~CMediaHost() = default;
    virtual CSound* GetSound(int id);
    virtual CMusic* GetMusic(int id);
    virtual bool LoadAsset(int id, std::vector<std::uint8_t>& out);
    // The game sound controller's library handle (null without a started sound manager).
    virtual pf::snd::Session* GetSoundSession();
    virtual int GetWorldTheme();
    virtual int GetGameState();
    virtual int GetRaceMode();
    // False when there is no campaign manager (the music then chooses nothing).
    virtual bool HasCampaign();
    virtual int GetCampaignCurrentNode();
    virtual bool IsFinalLap() { return false; }
    virtual void DebugText(const char* /*text*/) {}
    // The game's one random generator, 0 to 32767.
    virtual int Rand();
    // Log texts of the sound classes (the error manager's log 18).
    virtual void Log(const char* text);
};

// The installed host; the default one until SetMediaHost. The caller keeps ownership; null
// restores the default.
inline CMediaHost& MediaHost() { return HostSlotOf<CMediaHost>().Get(); }
inline void SetMediaHost(CMediaHost* host) { HostSlotOf<CMediaHost>().Set(host); }
