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

#include "assets/FileSaver.h"

// The grid size index of a track's header and of the world that holds it.
namespace gridsize {
constexpr int kSmall = 0;  // 8 x 8 cells
constexpr int kLarge = 1;  // 16 x 16 cells
}  // namespace gridsize

// The header of a current track record, checked once for everyone who reads one: the race's and
// the editor's reader (world/TrackFile.h) and the track lists. A list that took a record the
// reader refuses would offer a race on a track that never loads.
namespace trackrecord {

constexpr std::size_t kRecordSize = 65576;
constexpr int kCurrentVersion = 5;
constexpr std::size_t kRouteByteOffset = 65572;

// Grid size table by grid size index: 8 cells a side for gridsize::kSmall, 16 for
// gridsize::kLarge, 0 for any other index.
int GridCellsForIndex(int gridSizeIndex);

struct SHeader {
    int gridSizeIndex = -1;
    int theme = -1;
    int routeByte = 0;
};

// A version 5 record's header: at least a whole record of bytes, grid size index 0 or 1, a
// theme of 0 to 3. False (with why, when asked) for anything else, older versions included:
// they have a header of their own.
bool ReadCurrentHeader(const uint8_t* data, std::size_t size, SHeader& out, std::string* why = nullptr);

}  // namespace trackrecord

struct STrackEntry {
    std::string displayName;  // the base name without ".trk"
    // The base name as the lists show it, UTF-8: decided here, where the name is read (a file
    // name that is not UTF-8 reads one character a byte), so that fitting it to a line never
    // changes how it reads.
    std::string shownName;
    std::string fileName;  // as found in the location
    int gridSize = -1;     // gridsize::k*
    int theme = -1;        // 0 jungle, 1 ice, 2 desert, 3 city
    int flagByte = 0;
    int location = -1;
};

class CTrackFileList {
public:
    // A track record is exactly this long.
    static constexpr std::size_t kTrackBytes = trackrecord::kRecordSize;
    // Filter flags: the low 8 bits are a mask of grid size indices; 4 also takes records whose
    // flag byte is 0; 0x100 leaves out jungle tracks, 0x200 ice tracks.
    enum {
        kSmallGrids = 1 << gridsize::kSmall,
        kLargeGrids = 1 << gridsize::kLarge,
        kAnyFlagByte = 4,
        kNoJungle = 0x100,
        kNoIce = 0x200
    };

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
    bool ReadAutoSavedHeader(STrackEntry& entry) {
        return ReadTrackHeader("AutoSaved.trk", filestore::kSavedTracks, entry);
    }
    void SortEntries();

    // The header fields of a track record's bytes; false (grid size and theme -1) unless the
    // record has the exact length and a header the track reader takes.
    static bool ParseHeader(const uint8_t* bytes, std::size_t size, STrackEntry& entry);
    // A name found in a location that the list may offer: a file name inside that folder, never
    // a path. Names holding "/", a backslash, ":" or control bytes, and "." and "..", are
    // refused: the store turns a backslash into a separator, so such a name would reach a file
    // of another folder.
    static bool IsPlainFileName(const std::string& name);
    static bool Passes(const STrackEntry& entry, int flags);

private:
    void ScanNames(int location);

    CFileSaver& m_store;
    bool m_open = false;
    std::vector<std::string> m_names;
    std::vector<std::unique_ptr<STrackEntry>> m_entries;
};
