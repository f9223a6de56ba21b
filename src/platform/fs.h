#pragma once
// File-system calls for the game. Paths that come from data use "\" as separator and were
// written for a case-insensitive file system; every function here accepts such paths, turns
// them into native ones and resolves each component case-insensitively, so the rest of the game
// never handles the difference itself.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pf {

// Names (of files, settings, resource sets) compare ignoring ASCII case, as on the file system
// the data was written for; other bytes compare exactly.
char LowerAscii(char c);
bool EqualNoCase(std::string_view a, std::string_view b);

// "\" becomes "/"; nothing else changes. No look-up on disk.
std::string ToNative(std::string_view path);

// The native path of an existing file or directory that matches path, component by component
// (an exact match first, then a case-insensitive one; among several case-insensitive matches
// the first in byte order). Components that exist nowhere are kept as given, so the result is
// also the path at which a new file of that name is created.
// "Worlds\Jungle\A.TGA" finds "worlds/jungle/a.tga".
std::string Resolve(std::string_view path);

// As Resolve, but the last component is kept exactly as given: the file of that very name,
// for names a player chose, where two names differing only in case are two files.
std::string ResolveFolder(std::string_view path);

bool Exists(std::string_view path);
bool IsDirectory(std::string_view path);
bool IsRegularFile(std::string_view path);

// fopen of the resolved path with a C-library mode string; null on failure. The open never
// waits (a FIFO without a writer), and a file opened to be read ("r", "r+", "w+", "a+") must be
// a regular file or a folder (whose reads fail): anything else is refused. ReadWholeFile and
// ReadFileStart open the same way and read regular files only.
std::FILE* OpenFile(std::string_view path, const char* mode);

// The descriptor of open(2) on a native path (no look-up), opened the same way: it never waits
// (a FIFO without a writer), a file opened to be read must be a regular file or a folder, and the
// descriptor closes on exec. For the files that are no stream (locks). -1 on failure, errno set.
int OpenNoWait(const std::string& nativePath, int flags, unsigned mode = 0666);

// Size in bytes; -1 when the file does not exist or is not a regular file.
std::int64_t FileSize(std::string_view path);

// Whether a write waits for the disk to hold the bytes (fsync) before the file takes its name.
// NoWait is for a file the game makes again at every start and removes at its end, or a log:
// after a crash it is simply made again.
enum class Sync { Durable, NoWait };

// An open file descriptor, closed when it goes; it moves, and has one owner.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    void Reset(int fd = -1);

private:
    int m_fd = -1;
};

// A name in a folder that is open: once a file's folder is judged and opened, every later step of
// a write (the look at the name, the temporary, the rename) is made relative to the folder's
// descriptor, never by the path again, so what another user puts in place of a folder of the
// path meanwhile leads nowhere, and a link put at the name is replaced, never followed.
struct FolderEntry {
    UniqueFd folder;
    std::string leaf;  // the name in it; never "", "." or ".."
};

// The folder of native (a native path, no look-up) opened as the path gives it, its links
// followed (a folder the game or the player chose), and native's last name. False (errno set)
// when the folder cannot be opened or the path names no file in it.
bool OpenFolderOf(const std::string& native, FolderEntry& entry);

// The file a path finally names: symbolic links are followed (relative ones from their own
// folder), so that writing a linked file (dotfiles kept in a repository) changes the file the
// link points at and the link stays a link. A chain of more than 40 links is left as it is.
std::string FollowLinks(std::string path);

// A temporary made afresh beside entry's name, in its folder: "<name>.tmp.<pid>", or, when
// anything stands there already, "<name>.tmp.<pid>.<8 hex digits>" (a few tries). It is created
// with O_CREAT|O_EXCL|O_NOFOLLOW, never opened as found: a link, a FIFO or a device planted at its
// name takes no byte, holds nothing up and is never renamed into the file's place. The descriptor
// (open to write, closed on exec), its name in temp; -1 with errno set (EEXIST: every fresh name
// taken; ENAMETOOLONG: no room left for the ending within the file system's limit on a name).
int CreateTemporaryIn(const FolderEntry& entry, unsigned mode, std::string& temp);

// A file made afresh under a temporary name beside the file it is to become (CreateTemporaryIn),
// then put in that file's place whole (renamed over it, relative to its folder's descriptor):
// every file the game writes is made this way, so a failed or cut-off write never leaves a damaged
// file behind. A temporary that a save killed halfway left behind is removed by the next save of
// its file (RemoveStaleTemporaries).
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();  // a temporary that was not put in place is removed
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // The temporary goes with the move (a temporary moved over is removed first); the one moved
    // from holds none.
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;

    // target: the native path of the file to be (no look-up); its folder is opened now, once, and
    // kept until the temporary is put in its place. mode: the new file's permission bits (less the
    // umask). False, errno set, when no temporary can be made: a missing or unwritable folder, a
    // name with no room for the ending, every fresh name taken.
    bool Create(const std::string& target, unsigned mode = 0644);
    // The same in a folder opened already (the folder goes with it).
    bool Create(FolderEntry place, unsigned mode = 0644);
    // The open temporary, a buffered stream; null before Create and after PutInPlace or Discard.
    std::FILE* Stream() const { return m_stream; }
    // The temporary's name in its folder.
    const std::string& Name() const { return m_name; }
    // The file the temporary becomes (Create's target, or the name in its folder); "" when none is
    // open.
    const std::string& Target() const { return m_target; }
    // Every byte written out (Durable: onto the disk as well), the file closed and renamed over
    // the name in its folder, whatever stands there but a folder (a link is replaced itself). False
    // when a step failed, an earlier write to the stream among them, or nothing was open: the
    // temporary is then removed and the target stays as it was.
    bool PutInPlace(Sync sync);
    void Discard();  // closed and removed

private:
    std::FILE* m_stream = nullptr;
    FolderEntry m_place;
    std::string m_name;  // the temporary's, in m_place's folder
    std::string m_target;
};

// Removes the temporaries of the file at entry (or at path, a native path) that writers now gone
// left behind; those of a process still running are its own and stay.
void RemoveStaleTemporaries(const FolderEntry& entry);
void RemoveStaleTemporaries(const std::string& path);

// Whole-file helpers. WriteFileAtomic writes a TemporaryFile beside the target and puts it in
// place, so a failed write never leaves a damaged file behind. It is for a file named on purpose
// (a tool's output, a screenshot): a symbolic link is followed and the file it names is written
// (the link stays); a target that is not a regular file (a device, a pipe) is written through,
// never replaced; a file that already holds the bytes is left alone (its time does not change).
// ReadFileStart reads at most maxBytes from the start of the file: a file of a fixed-size record
// is never read whole, however large it claims to be.
bool ReadWholeFile(std::string_view path, std::vector<std::uint8_t>& out);
// exactName: the file's own name is matched exactly (see ResolveFolder).
bool ReadFileStart(std::string_view path, std::vector<std::uint8_t>& out, std::size_t maxBytes,
                   bool exactName = false);
// The game's own files (its user list, its logs) are read as they are written: a symbolic link at
// the name is never followed (a list linked to a file only root may read would become a copy of
// that file's bytes, written by the game as its own), nor is anything that is no regular file
// opened. A file larger than maxBytes is not read. False (out empty, errno set) when it is not
// read: ENOENT for a missing file (or folder) only; ELOOP for a link, EISDIR for a folder, EINVAL
// for a FIFO, a device or a socket, EFBIG past maxBytes, or the system's error.
bool ReadOwnFile(std::string_view path, std::vector<std::uint8_t>& out, std::size_t maxBytes);
// pauseMidwayMs: the write stops that long halfway through its bytes (a slow medium, for tests of
// what a kill in the middle of a save leaves behind).
bool WriteFileAtomic(std::string_view path, const void* data, std::size_t size, bool exactName = false,
                     int pauseMidwayMs = 0);
// The game's own files (the font it unpacks, the user list, its logs, the resource table): the
// folder of path is opened once, and the file made afresh in it and renamed over its name;
// whatever stands at the name and is no regular file (a symbolic link, a device, a pipe, a
// socket) is replaced by the file, never opened: nothing outside the game's folder takes the
// bytes, and no device either. A file that already holds the bytes is left alone.
bool WriteOwnFileAtomic(std::string_view path, const void* data, std::size_t size, Sync sync = Sync::Durable);

// One of the game's own files that grows in place (the engine's log, a resource library's new
// pair), opened to append to it ("ab"), made when missing. Only a regular file with no other
// name is opened: a symbolic link (even one that leads nowhere yet), a second name of a file, a
// FIFO (never waited on), a device or a socket at the name is refused. newOnly: refused when
// anything stands at the name. Null (errno set) when refused or on failure.
std::FILE* OpenOwnFileToAppend(std::string_view path, bool newOnly = false);

// The folder a file of the game's track store must stay in: root, a folder the game chose at its
// start (its own, the player's, a medium's; its path's links followed, as the player may have
// made them), and below, the path from it to the location's own folder ("SavedTracks/Images",
// "\" or "/" between names; "" for root itself).
struct StoreFolder {
    std::string root;
    std::string below;
};
// A file of the track store (the working copy, a saved track, its picture), name (which may hold
// folders) in folder. The folders below root and in name are walked one by one, each opened
// relative to the one before it without following a link; a link met on the way (at a folder or
// at the name itself) is read and followed only while it stays below the folder it is met in:
// below root for the location's folders, below the location's folder for the name, the leaf's
// link included (a player's second name for a track of the folder). Missing folders below root
// are made once the name is judged (never root itself: a medium pulled out is not made anew).
// Whatever stands at the name the walk ends at (a FIFO, a device, a link put there meanwhile) is
// replaced by the file, never opened; a folder there is never replaced. The file keeps the mode of
// the one it replaces, and is always writable by its owner. exactName: the name's own
// last part exactly as given (another letter case is another file); every other part is matched
// ignoring case when no name has it exactly, as the data's paths are. False (errno set) when the
// write fails; EXDEV when the name, a link or a folder on the way leads out of its folder.
bool WriteStoreFileAtomic(const StoreFolder& folder, std::string_view name, const void* data,
                          std::size_t size, bool exactName = false, int pauseMidwayMs = 0);
// A file of the track store read as a save copies it: reached as WriteStoreFileAtomic reaches a
// name (nothing made), and opened only when it is a regular file (without following a link at its
// name, checked again on the descriptor). False (out empty, errno set) when it is not read: EXDEV
// when it leads out of its folder, EFBIG past maxBytes.
bool ReadStoreFile(const StoreFolder& folder, std::string_view name, std::vector<std::uint8_t>& out,
                   std::size_t maxBytes, bool exactName = false);

// True when the file path names (following its symbolic links, even to a file not made yet) lies
// in folder or below it. A link in a folder that leads out of it, or a path through ".." out of
// it, answers false; so does a folder that does not exist. exactName: the path's own name is
// taken exactly as given (see ResolveFolder), as a write of exactly that name takes it.
bool StaysInFolder(std::string_view folder, std::string_view path, bool exactName = false);

// A missing file is a failure (false). A symbolic link is removed itself, even one that leads
// nowhere; what it names stays.
bool DeleteFile(std::string_view path, bool exactName = false);
bool CreateDirectory(std::string_view path);    // one level; true if it already exists
bool CreateDirectories(std::string_view path);  // every missing level
bool CopyFile(std::string_view from, std::string_view to, bool overwrite);
bool MoveFile(std::string_view from, std::string_view to);

// Read-only as a property of the file's mode bits (root ignores them when writing, so a failed
// write is no test of it).
bool IsReadOnly(std::string_view path);
bool SetReadOnly(std::string_view path, bool readOnly);

// File times in seconds since 1970 (UTC). Linux keeps no settable creation time: the
// modification time stands in for every file time.
bool GetFileTime(std::string_view path, std::int64_t& seconds);
bool SetFileTime(std::string_view path, std::int64_t seconds);
bool SetFileTimeToNow(std::string_view path);

// Error codes in the numbering the game's callers test: 2 = the file is missing but its
// folder exists, 3 = the folder is missing too.
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
int MissingFileError(std::string_view path);

// Directory search. pattern is a folder and a wildcard name ("Tracks\*.trk", "dir\*.*");
// "*" and "?" match case-insensitively and "*.*" matches every name, with or without a dot.
// "." and ".." are never listed. Entries come sorted by name (byte order) so that every run
// sees the same order.
struct FindEntry {
    std::string name;  // file name only, as stored on disk
    bool isDirectory = false;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // seconds since 1970
};
std::vector<FindEntry> FindFiles(std::string_view pattern);
bool WildcardMatch(std::string_view pattern, std::string_view name);  // case-insensitive

std::string CurrentDirectory();  // no trailing separator
bool SetCurrentDirectory(std::string_view path);
std::string FullPath(std::string_view path);  // absolute, normalised; cwd for ""

// Removable media (USB sticks, memory cards, discs) as the desktop mounts them for the user:
// one folder per medium under each of these roots ("/run/media/<user>", "/media/<user>").
std::vector<std::string> RemovableMediaRoots();
// The first medium's folder (roots in order, media by name), without a trailing separator;
// "" when none is mounted. A folder whose name holds a backslash is passed over: the game's
// paths would read it as folders.
std::string FirstRemovableMedium(const std::vector<std::string>& roots);

// Last component of a path, for either separator.
std::string_view FileNamePart(std::string_view path);

}  // namespace pf
