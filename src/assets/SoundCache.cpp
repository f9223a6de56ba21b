#include "assets/SoundCache.h"

#include <cstdint>

#include "assets/AssetHost.h"
#include "assets/DataFile.h"

CSoundCache::~CSoundCache() {
    for (const SEntry& e : m_entries) AssetHost().DeleteSound(e.sound);
    m_entries.clear();
    m_totalSize = 0;
}

CSound* CSoundCache::Get(int id) {
    // A linear walk, as the list holds the few sounds one tool asks for.
    for (SEntry& e : m_entries)
        if (e.id == id) {
            ++e.uses;
            return e.sound;
        }
    std::vector<uint8_t> bytes;
    if (!m_source.LoadAsset(id, bytes)) return nullptr;
    // The host answers null for bytes that are no valid sound, having deleted what it made.
    CSound* sound = AssetHost().OpenSound(id, bytes.data(), bytes.size());
    if (!sound) return nullptr;
    m_totalSize += bytes.size();
    m_entries.push_back(SEntry{sound, id, 0});
    return sound;
}

int CSoundCache::GetUseCount(int id) const {
    for (const SEntry& e : m_entries)
        if (e.id == id) return e.uses;
    return -1;
}
