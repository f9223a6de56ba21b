#pragma once
// The store of plain files outside the resource table: seven numbered locations, each a
// directory ending in a separator, and whole-file operations on them by location and name
// (the name may hold subdirectories). Track files, their thumbnails and the track lists go
// through it. Failures go to the error manager's log (channel 4) and the boolean result.
#include <cstdint>
#include <string>
#include <vector>

// The store's locations, by the numbers the race set-up's track folder and the track lists keep.
namespace filestore {
constexpr int kWorkingFolder = 0;   // the game's own folder
constexpr int kSavedTracks = 1;     // "SavedTracks": the player's tracks and the working copy
constexpr int kRemovableMedia = 2;  // the USB stick or other medium the desktop mounted
constexpr int kSavedImages = 3;     // the saved tracks' thumbnails
constexpr int kCampaignTracks = 4;  // "CampaignTracks"
constexpr int kGameTracks = 5;      // "GameTracks"
constexpr int kGameImages = 6;      // the game tracks' thumbnails
}  // namespace filestore

class CFileSaver {
public:
    static constexpr int kLocations = filestore::kGameImages + 1;
    static constexpr int kErrorLogChannel = 4;
    // Error code of LocationExists for a location that cannot be read (no disk in the drive).
    static constexpr int kErrorNotReady = 31;

    CFileSaver();
    ~CFileSaver();

    // Stores path as the location's directory, with a backslash added when it ends in none.
    void SetDirectory(const char* path, int location);
    const std::string& GetDirectory(int location) const;
    // A second directory the location also lists and reads from, behind its own (the install's
    // saved tracks when the game writes into a folder of the player's own); "" for none.
    void SetReadAlsoDirectory(const char* path, int location);
    std::string BuildPath(const char* name, int location) const;
    // The path a file of the location is read from: its own directory's, or the second
    // directory's when only that one holds the file.
    std::string ReadPath(const char* name, int location) const;

    // Writes the file through a temporary name (WriteWholeFile), so a failed save never leaves a
    // damaged file in place of a good one, making the missing folders below the location's root
    // (its text up to the first backslash after the first character: the game's or the player's
    // folder, the medium's own folder), never the root itself, so a medium pulled out is not made
    // anew. Whatever stands at the name and is no file (a device, a pipe) is replaced by it.
    //
    // exactName (here and below): the file of exactly that name, where the player's names that
    // differ only in case are two files; otherwise a name matches any case, as the data does.
    bool SaveFile(const char* name, int location, const void* data, std::uint32_t size,
                  bool exactName = false);
    // The whole file in a block from new[] that the caller releases with delete[]; on failure
    // data is null and size 0.
    bool LoadFile(int location, const char* name, std::uint8_t*& data, std::uint32_t& size);
    // At most maxBytes from the file's start (a track is one fixed-size record).
    bool LoadFile(int location, const char* name, std::vector<std::uint8_t>& data,
                  std::size_t maxBytes = SIZE_MAX, bool exactName = false);
    bool DeleteFile(int location, const char* name, bool exactName = false);
    // Copies over an existing target; the copy is always writable. The source is read as the
    // game's own file: reached within its location's folder (a link at its name that leads out of
    // it refuses the copy), a regular file, at most kMaxCopyBytes.
    bool CopyFile(int sourceLocation, const char* sourceName, int targetLocation, const char* targetName,
                  bool exactTarget = false);
    // Appends the names matching pattern ("*.*" when null), "." and ".." first when they
    // match; false when nothing at all was found.
    bool ScanDirectory(std::vector<std::string>& list, int location, const char* pattern);
    // Whether the location can be read: a drive root such as "a:\" must exist, any other
    // location its own directory. error (optional) gets 0, or kErrorNotReady.
    bool LocationExists(int location, int* error);
    // The location is the removable medium mounted under the roots (see pf::RemovableMediaRoots):
    // every LocationExists looks for it again, so a stick plugged in while the game runs is
    // found, and one pulled out reads as a drive that is not ready.
    void SetMediaLocation(int location, std::vector<std::string> roots);

    // The most a copy reads: a track and its picture are far smaller.
    static constexpr std::size_t kMaxCopyBytes = std::size_t(16) << 20;

    // Writes name (which may hold folders) in folder, a location's directory, as
    // pf::WriteStoreFileAtomic writes it: the folder opened once from its root and walked, the file
    // made beside its name and renamed over it, never written through what stands there; a name
    // that leads out of the folder (through a link or "..") is refused, and said in the log.
    static bool WriteWholeFile(const std::string& folder, const char* name, const void* data,
                               std::uint32_t size, bool exactName = false, int pauseMidwayMs = 0);
    // Every save and copy of this store stops that long halfway through writing: a slow disk for
    // the tests of a game killed in the middle of a save. 0 (the default) writes at once.
    void SetWritePause(int milliseconds) { m_writePauseMs = milliseconds > 0 ? milliseconds : 0; }
    static bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data,
                              std::size_t maxBytes = SIZE_MAX, bool exactName = false);

private:
    bool Valid(int location) const { return location >= 0 && location < kLocations; }
    // The directory a file of the location is read from (see ReadPath).
    const std::string& ReadDirectory(const char* name, int location) const;
    bool Unmounted(int location) const { return location == m_mediaLocation && m_dirs[location].empty(); }

    std::string m_dirs[kLocations];
    std::string m_readAlso[kLocations];
    int m_mediaLocation = -1;
    std::vector<std::string> m_mediaRoots;
    int m_writePauseMs = 0;
};
