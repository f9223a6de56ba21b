#pragma once
// What the asset manager needs of the layers above it: sound and music objects made from an
// asset's bytes, the script cache, the engine manager's answer to a new world theme, the
// campaign's current node and the end of the run. The game program installs a host that
// forwards to the real managers when it starts the asset manager and removes it when it stops
// it; until then every request fails quietly (no sound, no music, no scripts), which is how
// tests, tools and benchmarks run the asset manager.
#include <cstddef>
#include <cstdint>

#include "base/HostSlot.h"

class CSound;
class CMusic;
class CScriptCache;

class CAssetHost {
public:
    virtual ~CAssetHost() = default;

    // Whether sounds (music) can be opened at all; when not, the asset manager does not even
    // read their bytes.
    virtual bool OpensSounds() { return false; }
    virtual bool OpensMusic() { return false; }
    // A new sound from its bytes; null when the bytes are no valid sound.
    virtual CSound* OpenSound(int id, const uint8_t* data, size_t size) {
        (void)id;
        (void)data;
        (void)size;
        return nullptr;
    }
    virtual void DeleteSound(CSound* sound) { (void)sound; }
    // A new music segment from its bytes; null when it did not load.
    virtual CMusic* LoadMusic(int id, const uint8_t* data, size_t size) {
        (void)id;
        (void)data;
        (void)size;
        return nullptr;
    }
    virtual void DeleteMusic(CMusic* music) { (void)music; }

    // The script cache: made at start (null: no scripts), freed at stop, asked to parse a file.
    virtual CScriptCache* CreateScriptCache() { return nullptr; }
    virtual void DeleteScriptCache(CScriptCache* cache) { (void)cache; }
    virtual void ParseScript(CScriptCache* cache, int scriptFileId) {
        (void)cache;
        (void)scriptFileId;
    }

    // The event script of an object asset parsed into the cache (the result is not needed).
    virtual void ParseObjectScript(CScriptCache* cache, int objectAssetId) {
        (void)cache;
        (void)objectAssetId;
    }

    // The world theme changed (not in quiet mode): the engine manager's lighting follows it.
    virtual void WorldThemeChanged(int theme) { (void)theme; }
    // The campaign's current node, or -1 when there is no campaign.
    virtual int GetCampaignNode() { return -1; }
    // Ends the run after the current start (the file dictionary was missing).
    virtual void RequestQuit() {}
    // The type of the screen world shown (0 the workshop); -1 without a front end.
    virtual int GetScreenWorldType() { return -1; }
};

// The installed host; a do-nothing one when none is. The caller keeps ownership; null restores
// the do-nothing host.
inline CAssetHost& AssetHost() { return HostSlotOf<CAssetHost>().Get(); }
inline void SetAssetHost(CAssetHost* host) { HostSlotOf<CAssetHost>().Set(host); }
