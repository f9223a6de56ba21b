#pragma once
// File access inside one folder that never follows a link below it. The install folder is the
// player's: a link planted there (a sub-folder, a temporary name, the manifest) must not carry an
// install's write or an uninstall's removal anywhere else. The folder itself may be reached
// through links: the player chose that path. Plain POSIX calls only, so that the run-time check
// library (libdsetup.so) shares them without the launcher's other code.

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace porvex {

// The most of a list (the disc's list, a manifest, a journal) that is read: far above any real
// disc or install, far below trouble.
inline constexpr std::size_t kListLimit = 16u << 20;

// An owned file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

// The folder at path (links on the way are followed: it is the folder the caller names).
UniqueFd OpenFolder(const std::string& path);

// Why OpenBelow gave no folder: a part missing (or a file standing in a folder's place: nothing
// can be below it), a link in a part's place (never followed: nothing written through the folder
// is below it), or a part that could not be opened or looked at (what it holds is not known).
enum class NoFolder { Missing, Link, Failed };

// The sub-folder `relative` ("a/b"; "" is root itself) below root, each part opened without
// following a link. create: missing parts are made, and each one made is appended to *made
// (relative to root, outermost first). Invalid with error set (and errno) when a part is a link,
// no folder or cannot be opened, and *why telling which.
UniqueFd OpenBelow(int root, const std::string& relative, bool create, std::vector<std::string>* made,
                   std::string& error, NoFolder* why = nullptr);

// What is at name in folder, without following a link there. Missing for a name that cannot be
// looked at either: a caller that must tell the two apart asks LookAt.
enum class EntryKind { Missing, File, Link, Other };
EntryKind KindAt(int folder, const std::string& name);

// Looks at name in folder without following a link. Only nothing at the name is Missing (and a
// name too long for the file system, which can hold nothing there); any other failure (a folder
// that may not be searched, an input/output error) is Failed, errno telling why: what stands
// there is not known.
enum class Look { There, Missing, Failed };
Look LookAt(int folder, const std::string& name, struct stat& st);

// Reads the regular file name in folder (a link, a FIFO or a device is refused, never waited
// on) up to limit bytes; *truncated tells whether there was more.
bool ReadBounded(int folder, const std::string& name, std::size_t limit, std::string& out, std::string& error,
                 bool* truncated = nullptr);

// Reads fd to its end a block at a time, handing each block to sink (when given), and gives
// the CRC-32 and the length of all that was read. False when a read fails (errno tells why) or
// the sink refuses a block.
bool ReadWithCrc(int fd, std::uint32_t& crc, std::uint64_t& size,
                 const std::function<bool(const char* data, std::size_t size)>& sink = {});

// A file's size and CRC-32: what tells the file an install copied from one changed since.
struct Fingerprint {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    bool operator==(const Fingerprint&) const = default;
};

bool FingerprintOf(int fd, Fingerprint& out);
// The regular file name in folder (never through a link); false when it is none or unreadable.
bool FingerprintAt(int folder, const std::string& name, Fingerprint& out, timespec* modified = nullptr);

// Whether regular files hold what a list says they hold, each file read at most once while it
// stays as it was: a list may name one large file on every line, and a file of another size than
// the line says is never read at all.
class FingerprintCache {
public:
    // Holds: name in folder (never through a link) is a regular file holding want; Differs: it is
    // missing, another kind of file or holds something else; Unreadable: it cannot be looked at or
    // read (errno tells why), so whether it holds want is not known.
    enum class Match { Holds, Differs, Unreadable };
    Match Compare(int folder, const std::string& name, const Fingerprint& want);

private:
    struct Known {
        std::int64_t modified = 0, changed = 0;
        std::uint64_t size = 0;
        bool read = false;
        Fingerprint print;
    };
    std::map<std::pair<dev_t, ino_t>, Known> m_known;
};

// A relative path of plain names: no leading "/", no "", "." or ".." part, no NUL.
bool PlainRelative(const std::string& path);
// "a/b/c": "a/b" and "c"; a name without "/": "" and itself.
std::string ParentOf(const std::string& relative);
std::string LeafOf(const std::string& relative);
// The lines of text, without their line ends ("\n" or "\r\n").
std::vector<std::string> Lines(const std::string& text);
// A name (or path) as a message shows it: one longer than kShownBytes is cut in its middle
// ("..."), at a character's start, so that a list or a journal naming a name of any length
// still gives a message that can be read.
inline constexpr std::size_t kShownBytes = 160;
std::string Shown(std::string_view name);

// The folder where the game saves the player's tracks and their pictures, below an install
// folder, in any case of its name (the game finds its folders case-blind): no install, take-back
// or uninstall makes, writes or removes anything there, nor the folder itself.
bool InPlayersTracks(const std::string& relative);

// Makes what was written through fd (a file's bytes, a folder's names) last through a crash of
// the machine; false with errno set when it could not.
bool Sync(int fd);

// One install or uninstall at a time in a folder: an exclusive flock on a lock file in it, held
// until Release or the end of the object (and by nothing the program starts: the descriptor
// closes on exec). The file is there only while the lock is held, or after a stop.
class FolderLock {
public:
    enum class State { Held, Busy, Failed };
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() { Release(); }
    // Takes the lock on folder/name, making the file when missing; Busy when another holds it,
    // Failed with error when no lock can be had (a link or anything but a regular file at name,
    // which is looked at first and never opened: a device's open alone may act).
    State Take(int folder, const std::string& name, std::string& error);
    // Removes the lock file, still holding it (so that an empty folder can go next), then lets go.
    // Whoever locked the file removed finds it gone and takes the one at the name then.
    void Release();

private:
    UniqueFd m_folder, m_fd;  // the folder's own descriptor: the caller's may close first
    std::string m_name;
};

// The temporary name a file is written under beside name (".<name>.part").
std::string StagedName(const std::string& name);

// A file written under a temporary name (StagedName) beside its final name, and put in
// place by Commit. A link or file left at the temporary name is removed first (the link itself);
// the temporary file is made anew, never opened through anything already there.
class StagedFile {
public:
    // Opens folder/.<name>.part with mode bits mode (applied at the end, after the writes).
    bool Open(int folder, const std::string& name, mode_t mode, std::string& error);
    bool Write(const void* data, std::size_t size, std::string& error);
    // Copies everything from fd (read until its end; an empty file copies nothing).
    bool CopyFrom(int fd, std::string& error, std::uint32_t* crc = nullptr, std::uint64_t* size = nullptr);
    // Sets the mode, makes the bytes last (synced) and closes the temporary file (many can wait
    // staged, each without an open file).
    bool Close(std::string& error);
    // Closes when still open, and renames over name (a link at name is replaced, never followed).
    bool Commit(std::string& error);
    // Removes the temporary file when it was not committed.
    void Discard();
    ~StagedFile() { Discard(); }
    const std::string& Name() const { return m_name; }
    int Folder() const { return m_folder; }

private:
    int m_folder = -1;
    std::string m_name, m_temporary;
    mode_t m_mode = 0644;
    UniqueFd m_fd;
};

}  // namespace porvex
