#pragma once
// File-system calls for the game. Paths that come from data use "\" as separator and were
// written for a case-insensitive file system; every function here accepts such paths, turns
// them into native ones and resolves each component case-insensitively, so the rest of the game
// never handles the difference itself.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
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

// A file made afresh under a temporary name beside the file it is to become, then put in that
// file's place whole (renamed over it): every file the game writes is made this way, so a failed
// or cut-off write never leaves a damaged file behind. The name is "<name>.tmp.<pid>", or, when
// anything stands there already, "<name>.tmp.<pid>.<8 hex digits>" (a few tries). The temporary
// is always created, never opened as found: a link, a FIFO or a device planted at its name takes
// no byte, holds nothing up and is never renamed into the file's place. A temporary that a save
// killed halfway left behind is removed by the next save of its file (RemoveStaleTemporaries).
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

    // target: the native path of the file to be (no look-up), kept until the temporary is put in
    // its place; mode: the new file's permission bits (less the umask). False, errno set, when no
    // temporary can be made: a missing or unwritable folder, a name that has no room left for the
    // temporary's ending within the file system's limit on a name (ENAMETOOLONG), every fresh name
    // taken (EEXIST).
    bool Create(const std::string& target, unsigned mode = 0644);
    // The open temporary, a buffered stream; null before Create and after PutInPlace or Discard.
    std::FILE* Stream() const { return m_stream; }
    const std::string& Name() const { return m_name; }
    // The file the temporary becomes (Create's target); "" when none is open.
    const std::string& Target() const { return m_target; }
    // Every byte written out (Durable: onto the disk as well), the file closed and renamed over
    // the target, whatever stands there but a folder (a link is replaced itself). False when a
    // step failed, an earlier write to the stream among them, or nothing was open: the temporary
    // is then removed and the target stays as it was.
    bool PutInPlace(Sync sync);
    void Discard();  // closed and removed

private:
    std::FILE* m_stream = nullptr;
    std::string m_name;
    std::string m_target;
};

// Removes the temporaries of the file at path (a native path) that writers now gone left
// behind; those of a process still running are its own and stay.
void RemoveStaleTemporaries(const std::string& path);

// Whole-file helpers. WriteFileAtomic writes a TemporaryFile beside the target and puts it in
// place, so a failed write never leaves a damaged file behind. A symbolic link is
// followed and the file it names is written (the link stays); a target that is not a regular
// file (a device, a pipe) is written through, never replaced; a file that already holds the
// bytes is left alone (its time does not change).
// ReadFileStart reads at most maxBytes from the start of the file: a file of a fixed-size record
// is never read whole, however large it claims to be.
bool ReadWholeFile(std::string_view path, std::vector<std::uint8_t>& out);
// exactName: the file's own name is matched exactly (see ResolveFolder). pauseMidwayMs: the
// write stops that long halfway through its bytes (a slow medium, for tests of what a kill in
// the middle of a save leaves behind).
bool ReadFileStart(std::string_view path, std::vector<std::uint8_t>& out, std::size_t maxBytes,
                   bool exactName = false);
// The game's own files (its user list, its logs) are read as they are written: a symbolic link at
// the name is never followed (a list linked to a file only root may read would become a copy of
// that file's bytes, written by the game as its own), nor is anything that is no regular file
// read. False (out empty) for a missing file, a link, a FIFO, a device, a folder.
bool ReadOwnFile(std::string_view path, std::vector<std::uint8_t>& out, std::size_t maxBytes = SIZE_MAX);
bool WriteFileAtomic(std::string_view path, const void* data, std::size_t size, bool exactName = false,
                     int pauseMidwayMs = 0);
// The game's own files (the font it unpacks, the user list, its logs) are written the same way,
// except that whatever stands at the name and is no regular file (a symbolic link, a device, a
// pipe, a socket) is replaced by the file, never written through: nothing outside the game's
// folder takes the bytes, and no device either.
bool WriteOwnFileAtomic(std::string_view path, const void* data, std::size_t size, Sync sync = Sync::Durable);

// One of the game's own files that grows in place (the engine's log, a resource library's new
// pair), opened to append to it ("ab"), made when missing. Only a regular file with no other
// name is opened: a symbolic link (even one that leads nowhere yet), a second name of a file, a
// FIFO (never waited on), a device or a socket at the name is refused. newOnly: refused when
// anything stands at the name. Null (errno set) when refused or on failure.
std::FILE* OpenOwnFileToAppend(std::string_view path, bool newOnly = false);

// A file of the game's track store (the working copy, a saved track, its picture): written as
// WriteFileAtomic writes, a link followed, except that what stands at the name and is no regular
// file (a device, a pipe, a socket) is replaced by the file, never written through: a track is a
// file, and a device would take its bytes for good.
// stayIn (when not empty): the folder the file must lie in. The name is judged as it is written:
// the very name (exactName: exactly as given) with its links followed to the file they end at,
// which must lie in stayIn; that file's own path, without links, is then what is written, and
// nothing on the way is followed again. False when it leads out.
bool WriteStoreFileAtomic(std::string_view path, const void* data, std::size_t size, bool exactName = false,
                          int pauseMidwayMs = 0, std::string_view stayIn = {});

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
