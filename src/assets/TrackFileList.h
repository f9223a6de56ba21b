#pragma once
// The saved tracks of one or more file-store locations, for the screens that let the player pick
// a track and for the choice of a random track: each "*.trk" of a location whose header passes a
// filter on grid size, theme and the record's flag byte. The working copy "AutoSaved.trk" is
// never listed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFileSaver;

struct STrackEntry {
    std::string displayName;  // the base name without ".trk"
    std::string fileName;     // as found in the location
    int gridSize = -1;        // 0: 8 x 8, 1: 16 x 16
    int theme = -1;           // 0 jungle, 1 ice, 2 desert, 3 city
    int flagByte = 0;
    int location = -1;
};

class CTrackFileList {
public:
    // A track record is exactly this long.
    static constexpr std::size_t kTrackBytes = 65576;
    // Filter flags: the low 8 bits are a grid-size mask; 4 also takes records whose flag byte is
    // 0; 0x100 leaves out jungle tracks, 0x200 ice tracks.
    enum { kAnyFlagByte = 4, kNoJungle = 0x100, kNoIce = 0x200 };

    // The list reads through the store's locations (the asset manager's file saver).
    explicit CTrackFileList(CFileSaver& store) : m_store(store) {}
    virtual ~CTrackFileList() { Close(); }

    virtual bool Open();
    virtual void Close();
    bool IsOpen() const { return m_open; }
    // Opens the list afresh with one location, or adds another.
    void Refresh(int location, int flags);
    void Build(int location, int flags);
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const STrackEntry& GetEntry(int index) const { return *m_entries[static_cast<std::size_t>(index)]; }
    // The last entry of that display name (exact case), or -1.
    int FindByName(const std::string& name) const;
    void AddEntry(std::unique_ptr<STrackEntry> entry) { m_entries.push_back(std::move(entry)); }
    bool ReadTrackHeader(const std::string& fileName, int location, STrackEntry& entry);
    bool ReadAutoSavedHeader(STrackEntry& entry) { return ReadTrackHeader("AutoSaved.trk", 1, entry); }
    void SortEntries();

    // The header fields of a track record's bytes; false (grid size and theme -1) unless the
    // record has the exact length.
    static bool ParseHeader(const uint8_t* bytes, std::size_t size, STrackEntry& entry);
    static bool Passes(const STrackEntry& entry, int flags);

private:
    void ScanNames(int location);

    CFileSaver& m_store;
    bool m_open = false;
    std::vector<std::string> m_names;
    std::vector<std::unique_ptr<STrackEntry>> m_entries;
};
