/*
 * Builds sound and music objects from raw bytes; the caller owns the result and ends it with the
 * matching Delete function.
 */
#include "media/MediaAssets.h"

#include "media/Music.h"
#include "media/Sound.h"

#include <memory>

CSound* OpenSoundAsset(int id, const std::uint8_t* data, std::size_t size) {
    auto sound = std::make_unique<CSound>();
    // Null data is refused before a vector is built from it; on failure the unique_ptr frees the
    // object.
    if (!data || !sound->Open(id, std::vector<std::uint8_t>(data, data + size))) return nullptr;
    return sound.release();
}

void DeleteSoundAsset(CSound* sound) { delete sound; }

CMusic* LoadMusicAsset(int id, const std::uint8_t* data, std::size_t size) {
    auto music = std::make_unique<CMusic>();
    if (!data || !music->Load(id, std::vector<std::uint8_t>(data, data + size))) return nullptr;
    return music.release();
}

void DeleteMusicAsset(CMusic* music) { delete music; }
