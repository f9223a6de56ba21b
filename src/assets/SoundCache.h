#pragma once
// Sounds by asset id with a use count each and the total size of what it loaded. Like the other
// caches of the asset manager it keeps every sound until it is deleted and forgets a failed
// load, so the next request tries again. The game keeps its sounds in the asset manager's slots
// (CAssetMan::GetSound) and makes no sound cache; tools may.
#include <cstddef>
#include <vector>

class CSound;
class IAssetSource;

class CSoundCache {
public:
    explicit CSoundCache(IAssetSource& source) : m_source(source) {}
    // Deletes every sound (through the asset host, which made them).
    virtual ~CSoundCache();
    CSoundCache(const CSoundCache&) = delete;
    CSoundCache& operator=(const CSoundCache&) = delete;

    // The cached sound of the id (one more use), else the asset opened as a new sound; null when
    // the asset is missing or no valid sound.
    CSound* Get(int id);
    // Requests answered from the cache since the sound was loaded; -1 when it is not cached.
    int GetUseCount(int id) const;
    // Bytes of every sound loaded.
    size_t GetTotalSize() const { return m_totalSize; }
    size_t GetCount() const { return m_entries.size(); }

private:
    struct SEntry {
        CSound* sound;
        int id;
        int uses;
    };
    IAssetSource& m_source;
    std::vector<SEntry> m_entries;
    size_t m_totalSize = 0;
};
