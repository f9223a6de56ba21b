/*
 * File helpers for an installer that work relative to an open folder descriptor and refuse links
 * below it. OpenBelow walks to a folder, and the other calls then take that descriptor with a
 * single name. Contents are compared by size and CRC, with a cache that spares rereading unchanged
 * files. FolderLock keeps two runs out of the same folder. New files go through StagedFile: Open,
 * then Write or CopyFrom, then Commit, which syncs the temporary file and renames it into place.
 */
#include "launcher/InstallFiles.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace porvex {

namespace {

// Must be called before anything else can change errno.
std::string Errno() { return std::strerror(errno); }

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its dead number.
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.Release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (m_fd >= 0) ::close(m_fd);
}

// Links in this path are followed, unlike in OpenBelow: the starting folder is taken as the caller
// names it.
UniqueFd OpenFolder(const std::string& path) {
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Opens one path part after another, each relative to the folder before it. "data//./cars" opens
// data, then cars; an empty path yields a duplicate of root, so the caller's own descriptor stays
// open and separate.
UniqueFd OpenBelow(int root, const std::string& relative, bool create, std::vector<std::string>* made,
                   std::string& error, NoFolder* why) {
    // Set first, so that the early returns report Failed unless a later test finds a better
    // reason.
    if (why) *why = NoFolder::Failed;
    UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!current.Valid()) {
        error = Errno();
        return {};
    }
    std::string walked;
    for (std::size_t at = 0; at < relative.size();) {
        std::size_t end = relative.find('/', at);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        walked += (walked.empty() ? "" : "/") + part;
        if (part == "..") {
            error = walked + ": climbs out of the folder";
            return {};
        }
        // O_NOFOLLOW guards only the last part of a path, which is why the path is not opened in
        // one call: a link in the middle would be followed.
        int fd = ::openat(current.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            if (::mkdirat(current.Get(), part.c_str(), 0755) != 0) {
                error = walked + ": " + Errno();
                return {};
            }
            // Noted as soon as the folder exists, parents before children, so the list is right
            // even when a later part fails.
            if (made) made->push_back(walked);
            fd = ::openat(current.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            // Kept because LookAt makes a system call of its own that may overwrite errno. The
            // look is needed since opening a link with O_DIRECTORY may report ENOTDIR, just as a
            // plain file does.
            const int failure = errno;
            struct stat st;
            const Look look = LookAt(current.Get(), part, st);
            const bool link = look == Look::There && S_ISLNK(st.st_mode);
            error = walked + (link ? std::string(": is a link") : ": " + std::string(std::strerror(failure)));
            // A file standing where a folder would be holds nothing below it; a link there may
            // lead anywhere, and a folder that cannot be opened may hold anything.
            if (why && link) *why = NoFolder::Link;
            if (why && (failure == ENOENT || failure == ENAMETOOLONG ||
                        (failure == ENOTDIR && look == Look::There && !link && !S_ISDIR(st.st_mode))))
                *why = NoFolder::Missing;
            errno = failure;
            return {};
        }
        // Closes the parent, so the walk holds no more than two folders open however deep the path
        // is.
        current = UniqueFd(fd);
    }
    return current;
}

// Every failure to look counts as Missing, even a refused permission; LookAt tells those cases
// apart. A folder is Other.
EntryKind KindAt(int folder, const std::string& name) {
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Missing;
    if (S_ISLNK(st.st_mode)) return EntryKind::Link;
    return S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
}

// Does not follow a link but describes the link itself. The contents of st may be used only when
// the result is There.
Look LookAt(int folder, const std::string& name, struct stat& st) {
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return Look::There;
    return errno == ENOENT || errno == ENAMETOOLONG ? Look::Missing : Look::Failed;
}

// Reads at most limit bytes. A longer file is cut, not refused, and the caller learns of it only
// through truncated. After a failed read, out may hold the part read so far.
bool ReadBounded(int folder, const std::string& name, std::size_t limit, std::string& out, std::string& error,
                 bool* truncated) {
    out.clear();
    if (truncated) *truncated = false;
    // O_NONBLOCK: a FIFO opens at once (and is then refused) instead of waiting for a writer.
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        error = name + (errno == ELOOP ? std::string(": is a link") : ": " + Errno());
        return false;
    }
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = name + ": not a plain file";
        return false;
    }
    char buffer[1 << 16];
    while (out.size() < limit) {
        // With a limit of 100000, a full first read takes 65536 bytes and the next asks for no
        // more than 34464.
        const std::size_t want = std::min(sizeof buffer, limit - out.size());
        const ssize_t got = ::read(fd.Get(), buffer, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = name + ": " + Errno();
            return false;
        }
        if (got == 0) return true;
        out.append(buffer, std::size_t(got));
    }
    // The limit was reached, which alone does not show whether the file goes on: one of exactly
    // limit bytes gives nothing more here and is not truncated.
    if (truncated) {
        char one;
        *truncated = ::read(fd.Get(), &one, 1) > 0;
    }
    return true;
}

// Reads from the descriptor's present position, so it must be freshly opened to cover the whole
// file.
bool FingerprintOf(int fd, Fingerprint& out) { return ReadWithCrc(fd, out.crc, out.size); }

bool FingerprintAt(int folder, const std::string& name, Fingerprint& out, timespec* modified) {
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (modified) *modified = st.st_mtim;
    return FingerprintOf(fd.Get(), out);
}

// Answers from the file's metadata where it can: a different size settles it without reading, and
// a file whose size and times match the cached ones is not read again.
FingerprintCache::Match FingerprintCache::Compare(int folder, const std::string& name,
                                                  const Fingerprint& want) {
    struct stat st;
    switch (LookAt(folder, name, st)) {
    case Look::Missing: return Match::Differs;
    case Look::Failed: return Match::Unreadable;
    case Look::There: break;
    }
    if (!S_ISREG(st.st_mode) || std::uint64_t(st.st_size) != want.size) return Match::Differs;
    const auto nanoseconds = [](const timespec& t) {
        return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    // Keyed by device and inode, so hard links to one file share an entry. A new entry starts as
    // not read and stays so if reading fails, which makes the next call try again.
    Known& known = m_known[{st.st_dev, st.st_ino}];
    // The change time is compared too, because a program can set the modification time back after
    // altering a file.
    if (!known.read || known.size != std::uint64_t(st.st_size) || known.modified != nanoseconds(st.st_mtim) ||
        known.changed != nanoseconds(st.st_ctim)) {
        UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened;
        // The name vanished or became a link after the look; that is a difference, not a read
        // failure.
        if (!fd.Valid()) return errno == ENOENT || errno == ELOOP ? Match::Differs : Match::Unreadable;
        if (::fstat(fd.Get(), &opened) != 0) return Match::Unreadable;
        if (!S_ISREG(opened.st_mode)) return Match::Differs;  // replaced since the look
        Fingerprint print;
        if (!FingerprintOf(fd.Get(), print)) return Match::Unreadable;
        // The times were taken before the bytes were read, so a write during the read that moves
        // them makes the next call read again.
        known = {nanoseconds(opened.st_mtim), nanoseconds(opened.st_ctim), print.size, true, print};
    }
    return known.print == want ? Match::Holds : Match::Differs;
}

// Judges the text alone and touches no file. An embedded zero byte is refused because system calls
// would stop there and use a shorter name than the one checked.
bool PlainRelative(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) return false;
    // The bound includes size() so that a trailing slash is caught: for "a/" the second round
    // starts at 2 and finds an empty part.
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string_view part(path.data() + at, end - at);
        if (part.empty() || part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

// "a/b/c" gives "a/b". A name without a slash gives an empty string, which OpenBelow takes as the
// root itself.
std::string ParentOf(const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string LeafOf(const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

std::string Shown(std::string_view name) {
    if (name.size() <= kShownBytes) return std::string(name);
    // A cut lands on a character's first byte, never inside a UTF-8 sequence.
    const auto start = [&](std::size_t at) {
        while (at > 0 && at < name.size() && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) --at;
        return at;
    };
    // For a limit of 120 bytes this keeps the first 80 and the last 30, joined by dots. Both cuts
    // move backwards, so the head may shrink and the tail may grow by a few bytes.
    const std::size_t head = start(kShownBytes * 2 / 3), tail = start(name.size() - kShownBytes / 4);
    return std::string(name.substr(0, head)) + "..." + std::string(name.substr(tail));
}

// Accepts both line endings: "a\r\nb\n" gives "a" and "b". A final newline adds no empty line, but
// blank lines in between are kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

bool InPlayersTracks(const std::string& relative) {
    constexpr std::string_view kPlayersTracks = "SavedTracks";
    // The size test comes first so that the index below stays in range. The name must be a whole
    // path part: "savedtracks/x" matches in any case, "SavedTracks2" does not.
    return relative.size() >= kPlayersTracks.size() &&
           ::strncasecmp(relative.c_str(), kPlayersTracks.data(), kPlayersTracks.size()) == 0 &&
           (relative.size() == kPlayersTracks.size() || relative[kPlayersTracks.size()] == '/');
}

bool Sync(int fd) {
    while (::fsync(fd) != 0)
        if (errno != EINTR) return false;
    return true;
}

// The lock is the flock on the open file, not the file's existence. The system drops it when the
// holder's process ends, so a lock file left by a crash can be taken over.
FolderLock::State FolderLock::Take(int folder, const std::string& name, std::string& error) {
    Release();
    // A holder removes the file when it is done: whoever locked the file it removed finds the
    // name gone (or another file at it) and tries again on the file now there.
    for (int tries = 0; tries < 100; ++tries) {
        // What stands at the name is looked at before anything is opened: the open of a device
        // may act on it, so only a regular file is opened (to read: a lock needs no more), and a
        // missing name is made anew, never opened through what was put there meanwhile.
        struct stat seen;
        UniqueFd fd;
        const bool existed = ::fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0;
        if (existed) {
            if (!S_ISREG(seen.st_mode)) {
                error = name + ": is a link or no file";
                return State::Failed;
            }
            // O_NONBLOCK: a FIFO put at the name since opens at once and is refused, never waited on.
            fd = UniqueFd(
                ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (!fd.Valid() && errno == ENOENT) continue;  // its holder removed it meanwhile
        } else if (errno == ENOENT) {
            fd = UniqueFd(::openat(folder, name.c_str(),
                                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
            if (!fd.Valid() && errno == EEXIST) continue;  // another made it meanwhile
        }
        struct stat st, now;
        // Also reached when the first look failed for some reason other than a missing name; errno
        // then still tells why.
        if (!fd.Valid()) {
            error = name + (errno == ELOOP ? std::string(": is a link or no file") : ": " + Errno());
            return State::Failed;
        }
        // A lock file this made and cannot hold goes again: nothing is left of a run refused here.
        const auto unmade = [&] {
            if (!existed) ::unlinkat(folder, name.c_str(), 0);
            return State::Failed;
        };
        if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            error = name + ": is a link or no file";
            return existed ? State::Failed : unmade();
        }
        if (existed && (st.st_dev != seen.st_dev || st.st_ino != seen.st_ino))
            continue;  // replaced between the look and the open
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            // The file stays even if this call made it, because another run locked it first and
            // now owns it.
            if (errno == EWOULDBLOCK) return State::Busy;
            error = name + ": " + Errno();
            return unmade();
        }
        // Suppose A holds the file, B opens it, and A then removes it and lets go. B now locks a
        // file without a name, while C can make and lock a new one. Only the holder of the file
        // still at the name may count as Held.
        if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino) {
            // An own duplicate, so Release can remove the file even after the caller has closed
            // its folder.
            m_folder = UniqueFd(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
            if (!m_folder.Valid()) {
                error = name + ": " + Errno();
                return unmade();
            }
            m_name = name;
            m_fd = std::move(fd);
            return State::Held;
        }
    }
    error = name + ": taken and removed by others again and again";
    return State::Failed;
}

void FolderLock::Release() {
    // Removed while still locked. Unlocking first would let another run take the file and then
    // lose its name to this call.
    if (m_fd.Valid()) ::unlinkat(m_folder.Get(), m_name.c_str(), 0);
    m_fd = UniqueFd();
    m_folder = UniqueFd();
}

// "a.dat" becomes ".a.dat.part" in the same folder, so the final rename never crosses file
// systems.
std::string StagedName(const std::string& name) { return "." + name + ".part"; }

bool StagedFile::Open(int folder, const std::string& name, mode_t mode, std::string& error) {
    Discard();
    // The descriptor is borrowed, not duplicated: the caller must keep the folder open until
    // Commit or Discard.
    m_folder = folder;
    m_name = name;
    m_temporary = StagedName(name);
    // Drops the file type bits, so a mode of 0100644 becomes 0644. It is applied only in Close;
    // until then the file is 0600.
    m_mode = mode & 07777;
    // Whatever a stopped install (or anybody) left under the temporary name goes: a link only as
    // the link.
    if (::unlinkat(folder, m_temporary.c_str(), 0) != 0 && errno != ENOENT) {
        error = m_temporary + ": " + Errno();
        return false;
    }
    m_fd = UniqueFd(
        ::openat(folder, m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!m_fd.Valid()) {
        error = m_temporary + ": " + Errno();
        return false;
    }
    return true;
}

bool StagedFile::Write(const void* data, std::size_t size, std::string& error) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(m_fd.Get(), p, size);
        if (put < 0 && errno == EINTR) continue;
        // A write may take fewer bytes than offered, so the loop goes on with the rest. Zero
        // counts as failure, or the loop might never end.
        if (put <= 0) {
            error = m_temporary + ": write failed (" + Errno() + ")";
            return false;
        }
        p += put;
        size -= std::size_t(put);
    }
    return true;
}

// Reads to the end in pieces, carrying the CRC from one to the next, and hands each piece to the
// sink if there is one. crc and size are set only on full success; a sink returning false ends the
// read as a failure.
bool ReadWithCrc(int fd, std::uint32_t& crc, std::uint64_t& size,
                 const std::function<bool(const char* data, std::size_t size)>& sink) {
    std::uint32_t sum = std::uint32_t(::crc32(0L, Z_NULL, 0));
    std::uint64_t total = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        sum = std::uint32_t(::crc32(sum, reinterpret_cast<const Bytef*>(buffer), uInt(got)));
        total += std::uint64_t(got);
        if (sink && !sink(buffer, std::size_t(got))) return false;
    }
    crc = sum;
    size = total;
    return true;
}

bool StagedFile::CopyFrom(int fd, std::string& error, std::uint32_t* crc, std::uint64_t* size) {
    std::uint32_t sum = 0;
    std::uint64_t total = 0;
    // Tells a failed write from a failed read, since ReadWithCrc returns false for both. Write has
    // already set its error, which must not be overwritten.
    bool writeFailed = false;
    const auto write = [&](const char* data, std::size_t n) {
        writeFailed = !Write(data, n, error);
        return !writeFailed;
    };
    if (!ReadWithCrc(fd, sum, total, write)) {
        if (!writeFailed) error = "read failed (" + Errno() + ")";
        return false;
    }
    if (crc) *crc = sum;
    if (size) *size = total;
    return true;
}

bool StagedFile::Close(std::string& error) {
    // Already closed: this succeeds as long as a staged file is still waiting to be renamed.
    if (!m_fd.Valid()) return !m_temporary.empty();
    // Synced before it can be put in place: after a crash of the machine a file that stands in
    // place holds its bytes, not nothing.
    if (::fchmod(m_fd.Get(), m_mode) != 0 || !Sync(m_fd.Get()) || ::close(m_fd.Release()) != 0) {
        // The message is built before Discard, which clears the name and may change errno.
        error = m_temporary + ": " + Errno();
        Discard();
        return false;
    }
    return true;
}

bool StagedFile::Commit(std::string& error) {
    if (m_temporary.empty()) {
        error = m_name + ": nothing staged";
        return false;
    }
    if (!Close(error)) return false;
    // The rename replaces any present file in one step: a reader opening the name finds the old
    // file or the complete new one.
    if (::renameat(m_folder, m_temporary.c_str(), m_folder, m_name.c_str()) != 0) {
        error = m_name + ": " + Errno();
        Discard();
        return false;
    }
    // Nothing is staged any more, so a later Discard removes nothing and a second Commit fails.
    m_temporary.clear();
    return true;
}

// May be called at any time and repeatedly. It removes only the temporary file, never one already
// in place.
void StagedFile::Discard() {
    if (m_fd.Valid()) m_fd = UniqueFd();
    if (m_folder >= 0 && !m_temporary.empty()) ::unlinkat(m_folder, m_temporary.c_str(), 0);
    m_temporary.clear();
}

}  // namespace porvex
