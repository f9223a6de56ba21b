#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

namespace pf {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

namespace {

bool StatPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

std::string JoinPath(const std::string& base, std::string_view name) {
    if (base.empty()) return std::string(name);
    if (base.back() == '/') return base + std::string(name);
    return base + "/" + std::string(name);
}

// The name in folder dir that equals name ignoring case; the first in byte order when several do.
bool FindNoCase(const std::string& dir, std::string_view name, std::string& found) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool any = false;
    while (dirent* e = ::readdir(d)) {
        std::string_view entry(e->d_name);
        if (EqualNoCase(entry, name) && (!any || entry < std::string_view(found))) {
            found.assign(entry);
            any = true;
        }
    }
    ::closedir(d);
    return any;
}

}  // namespace

std::string ToNative(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string Resolve(std::string_view path) {
    std::string native = ToNative(path);
    struct stat st;
    if (native.empty() || StatPath(native, st)) return native;

    std::string result;
    std::size_t pos = 0;
    if (native[0] == '/') {
        result = "/";
        pos = 1;
    }
    bool resolving = true;
    while (pos < native.size()) {
        std::size_t next = native.find('/', pos);
        if (next == std::string::npos) next = native.size();
        std::string_view comp(native.data() + pos, next - pos);
        if (!comp.empty()) {
            std::string candidate = JoinPath(result, comp);
            if (resolving && comp != "." && comp != ".." && !StatPath(candidate, st)) {
                std::string found;
                if (FindNoCase(result, comp, found))
                    candidate = JoinPath(result, found);
                else
                    resolving = false;  // the rest does not exist: keep it as given
            }
            result = std::move(candidate);
        }
        pos = next + 1;
    }
    if (native.back() == '/' && !result.empty() && result.back() != '/') result += '/';
    return result;
}

std::string ResolveFolder(std::string_view path) {
    std::string native = ToNative(path);
    const std::size_t slash = native.rfind('/');
    if (slash == std::string::npos) return native;
    if (slash == 0) return native;
    return JoinPath(Resolve(native.substr(0, slash)), std::string_view(native).substr(slash + 1));
}

namespace {
std::string Target(std::string_view path, bool exactName) {
    return exactName ? ResolveFolder(path) : Resolve(path);
}
}  // namespace

bool Exists(std::string_view path) {
    struct stat st;
    return StatPath(Resolve(path), st);
}

bool IsDirectory(std::string_view path) {
    struct stat st;
    return StatPath(Resolve(path), st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(std::string_view path) {
    struct stat st;
    return StatPath(Resolve(path), st) && S_ISREG(st.st_mode);
}

namespace {

// The open(2) flags of a C-library mode string ("rb", "w+", "ab", ...); false for a mode fopen
// would refuse too.
bool OpenFlags(const char* mode, int& flags) {
    switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: return false;
    }
    for (const char* m = mode + 1; *m; ++m) {
        if (*m == '+')
            flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
        else if (*m == 'x')
            flags |= O_EXCL;
        else if (*m == 'e')
            flags |= O_CLOEXEC;
    }
    return true;
}

}  // namespace

// The one way the game opens a file. A pipe without a writer (or a reader) would block in
// open(2), and a read from it would wait for ever, so the open never blocks, and a file opened
// to be read must be a regular file: a FIFO or a device standing where a track, a recording or
// the settings are expected is refused like a missing file. A folder still opens as fopen opens
// it (its reads fail, which its readers report as a damaged file; it cannot wait). Once open,
// the descriptor blocks again, as every reader expects of a file.
int OpenNoWait(const std::string& native, int flags, unsigned mode) {
    const int fd = ::open(native.c_str(), flags | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return -1;
    struct stat st;
    const bool reads = (flags & O_ACCMODE) != O_WRONLY;
    if (::fstat(fd, &st) != 0 || (reads && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::FILE* OpenFile(std::string_view path, const char* mode) {
    int flags = 0;
    if (!mode || !OpenFlags(mode, flags)) return nullptr;
    std::string native = Resolve(path);
    if (native.empty()) return nullptr;
    const int fd = OpenNoWait(native, flags);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

std::int64_t FileSize(std::string_view path) {
    struct stat st;
    if (!StatPath(Resolve(path), st) || !S_ISREG(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool ReadWholeFile(std::string_view path, std::vector<std::uint8_t>& out) {
    return ReadFileStart(path, out, SIZE_MAX);
}

bool ReadFileStart(std::string_view path, std::vector<std::uint8_t>& out, std::size_t maxBytes,
                   bool exactName) {
    out.clear();
    const std::string native = Target(path, exactName);
    const int fd = native.empty() ? -1 : OpenNoWait(native, O_RDONLY);
    std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (!f) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return false;
    }
    out.resize(std::min(static_cast<std::size_t>(st.st_size), maxBytes));
    std::size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
    bool ok = got == out.size() && !std::ferror(f);
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

void UniqueFd::Reset(int fd) {
    if (m_fd >= 0 && m_fd != fd) ::close(m_fd);
    m_fd = fd;
}

bool OpenFolderOf(const std::string& native, FolderEntry& entry) {
    const std::size_t slash = native.rfind('/');
    entry.leaf = slash == std::string::npos ? native : native.substr(slash + 1);
    entry.folder.Reset();
    if (entry.leaf.empty() || entry.leaf == "." || entry.leaf == "..") {
        errno = EISDIR;
        return false;
    }
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    entry.folder.Reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return entry.folder.Valid();
}

std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) return path;
        std::string link(buf.data(), static_cast<std::size_t>(n));
        std::size_t slash = path.rfind('/');
        if (link.empty() || link[0] == '/' || slash == std::string::npos)
            path = link;
        else
            path = path.substr(0, slash + 1) + link;
    }
    return path;
}

namespace {

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The whole of the regular file open as fd (size bytes long when it was looked at), at most
// maxBytes of it: false (errno set) when it is larger (EFBIG), changes size meanwhile or fails.
bool ReadDescriptor(int fd, std::size_t size, std::size_t maxBytes, std::vector<std::uint8_t>& out) {
    out.clear();
    if (size > maxBytes) {
        errno = EFBIG;
        return false;
    }
    out.resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, out.data() + got, size - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;  // cut short meanwhile
            out.clear();
            return false;
        }
        got += std::size_t(n);
    }
    return true;
}

// The regular file at entry's name read whole, as the game's own file is: what stands there is
// looked at without following a link and opened only when it is a regular file, then checked
// again on the descriptor (a node put in its place in between is not read).
bool ReadEntry(const FolderEntry& entry, std::vector<std::uint8_t>& out, std::size_t maxBytes) {
    out.clear();
    const int folder = entry.folder.Get();
    struct stat st;
    if (::fstatat(folder, entry.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    const auto refuse = [](const struct stat& node) {
        errno = S_ISLNK(node.st_mode) ? ELOOP : S_ISDIR(node.st_mode) ? EISDIR : EINVAL;
        return false;
    };
    if (!S_ISREG(st.st_mode)) return refuse(st);
    const UniqueFd fd(
        ::openat(folder, entry.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) return false;
    if (::fstat(fd.Get(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) return refuse(st);
    return ReadDescriptor(fd.Get(), std::size_t(st.st_size), maxBytes, out);
}

// True when the regular file open as fd (st) holds exactly these bytes.
bool SameContents(int fd, const struct stat& st, const void* data, std::size_t size) {
    if (static_cast<std::uint64_t>(st.st_size) != size) return false;
    std::vector<std::uint8_t> old;
    return ReadDescriptor(fd, size, size, old) && (size == 0 || std::memcmp(old.data(), data, size) == 0);
}

// The process id in what follows "<name>.tmp." in a temporary's name: "<pid>", or
// "<pid>.<8 hex digits>" for a fresh name. False for any other ending.
bool TemporaryOwner(std::string_view ending, pid_t& pid) {
    const std::size_t dot = ending.find('.');
    const std::string_view digits = ending.substr(0, dot);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    if (dot != std::string_view::npos) {
        const std::string_view fresh = ending.substr(dot + 1);
        if (fresh.size() != 8 || fresh.find_first_not_of("0123456789abcdef") != std::string_view::npos)
            return false;
    }
    pid = pid_t(std::stol(std::string(digits)));
    return pid > 0;
}

// Eight random hex digits for a fresh temporary name.
std::string FreshEnding() {
    std::uint32_t value = 0;
    if (::getrandom(&value, sizeof value, 0) != ssize_t(sizeof value)) {
        static std::uint32_t counter = 0;
        value = std::uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (++counter * 2654435761u);
    }
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

}  // namespace

bool ReadOwnFile(std::string_view path, std::vector<std::uint8_t>& out, std::size_t maxBytes) {
    out.clear();
    const std::string native = Resolve(path);
    FolderEntry entry;
    if (native.empty()) {
        errno = ENOENT;
        return false;
    }
    return OpenFolderOf(native, entry) && ReadEntry(entry, out, maxBytes);
}

int CreateTemporaryIn(const FolderEntry& entry, unsigned mode, std::string& temp) {
    temp.clear();
    if (!entry.folder.Valid() || entry.leaf.empty()) {
        errno = EINVAL;
        return -1;
    }
    const std::string first = entry.leaf + ".tmp." + std::to_string(::getpid());
    // A name that stands already is not this write's to open: a save of this file by an earlier
    // process of the same number, or a link, a FIFO or a device planted there. A fresh name is
    // taken instead; what stands there is left alone.
    constexpr int kTries = 16;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        std::string name = attempt == 0 ? first : first + "." + FreshEnding();
        const int fd = ::openat(entry.folder.Get(), name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                static_cast<mode_t>(mode));
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // This open made the file, so it is a regular file; it is checked all the same before a
        // byte goes in, and only then does the descriptor block like any file's.
        errno = 0;
        struct stat st;
        const int flags = ::fcntl(fd, F_GETFL);
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 &&
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) {
            temp = std::move(name);
            return fd;
        }
        const int error = errno != 0 ? errno : EINVAL;
        ::close(fd);
        ::unlinkat(entry.folder.Get(), name.c_str(), 0);
        errno = error;
        return -1;
    }
    errno = EEXIST;
    return -1;
}

void RemoveStaleTemporaries(const FolderEntry& entry) {
    if (!entry.folder.Valid() || entry.leaf.empty()) return;
    const std::string prefix = entry.leaf + ".tmp.";
    const int listing = ::openat(entry.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!d) {
        if (listing >= 0) ::close(listing);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        pid_t pid = 0;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            !TemporaryOwner(name.substr(prefix.size()), pid))
            continue;
        if (pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH) stale.emplace_back(name);
    }
    ::closedir(d);
    for (const std::string& name : stale) ::unlinkat(entry.folder.Get(), name.c_str(), 0);
}

void RemoveStaleTemporaries(const std::string& path) {
    FolderEntry entry;
    if (OpenFolderOf(path, entry)) RemoveStaleTemporaries(entry);
}

TemporaryFile::~TemporaryFile() { Discard(); }

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : m_stream(std::exchange(other.m_stream, nullptr)), m_place(std::move(other.m_place)),
      m_name(std::exchange(other.m_name, {})), m_target(std::exchange(other.m_target, {})) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        Discard();
        m_stream = std::exchange(other.m_stream, nullptr);
        m_place = std::move(other.m_place);
        m_name = std::exchange(other.m_name, {});
        m_target = std::exchange(other.m_target, {});
    }
    return *this;
}

bool TemporaryFile::Create(const std::string& target, unsigned mode) {
    Discard();
    FolderEntry place;
    if (target.empty() || target.back() == '/') {
        errno = EINVAL;
        return false;
    }
    if (!OpenFolderOf(target, place) || !Create(std::move(place), mode)) return false;
    m_target = target;
    return true;
}

bool TemporaryFile::Create(FolderEntry place, unsigned mode) {
    Discard();
    std::string name;
    const int fd = CreateTemporaryIn(place, mode, name);
    if (fd < 0) return false;
    std::FILE* stream = ::fdopen(fd, "wb");
    if (!stream) {
        const int error = errno;
        ::close(fd);
        ::unlinkat(place.folder.Get(), name.c_str(), 0);
        errno = error;
        return false;
    }
    m_stream = stream;
    m_name = std::move(name);
    m_target = place.leaf;
    m_place = std::move(place);
    return true;
}

bool TemporaryFile::PutInPlace(Sync sync) {
    if (!m_stream) return false;
    bool ok = std::fflush(m_stream) == 0 && !std::ferror(m_stream);
    if (ok && sync == Sync::Durable && ::fsync(::fileno(m_stream)) != 0) ok = false;
    if (std::fclose(m_stream) != 0) ok = false;
    m_stream = nullptr;
    const int folder = m_place.folder.Get();
    if (ok && ::renameat(folder, m_name.c_str(), folder, m_place.leaf.c_str()) != 0) ok = false;
    if (!ok) {
        const int error = errno;
        ::unlinkat(folder, m_name.c_str(), 0);
        errno = error;
    }
    m_name.clear();
    m_target.clear();
    m_place = {};
    return ok;
}

void TemporaryFile::Discard() {
    if (m_stream) std::fclose(m_stream);
    m_stream = nullptr;
    if (!m_name.empty()) ::unlinkat(m_place.folder.Get(), m_name.c_str(), 0);
    m_name.clear();
    m_target.clear();
    m_place = {};
}

namespace {

// Writes size bytes into the temporary; with pauseMidwayMs, the first half reaches the file and
// the write stops that long before the second half.
bool WriteTemporary(TemporaryFile& file, const void* data, std::size_t size, int pauseMidwayMs) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t first = size;
    if (pauseMidwayMs > 0 && size > 1) first = size / 2;
    if (first > 0 && std::fwrite(bytes, 1, first, file.Stream()) != first) return false;
    if (first == size) return true;
    if (std::fflush(file.Stream()) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMidwayMs));
    return std::fwrite(bytes + first, 1, size - first, file.Stream()) == size - first;
}

// A new file of these bytes at entry's name: made afresh beside it and renamed over whatever
// stands there (a link, a FIFO, a device is replaced itself, never opened) but a folder. A regular
// file there gives the new one its mode, and one that holds the bytes already is left alone (its
// time does not change, and a folder the player cannot write is no obstacle to a save that changes
// nothing). alsoMode: permission bits the file gets besides those it keeps.
bool ReplaceEntry(const FolderEntry& entry, const void* data, std::size_t size, int pauseMidwayMs, Sync sync,
                  mode_t alsoMode = 0) {
    if (size > 0 && !data) {
        errno = EINVAL;
        return false;
    }
    const int folder = entry.folder.Get();
    struct stat st;
    bool keepMode = false;
    if (::fstatat(folder, entry.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        keepMode = S_ISREG(st.st_mode);
        const UniqueFd old(keepMode ? ::openat(folder, entry.leaf.c_str(),
                                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                                    : -1);
        struct stat now;
        if (old.Valid() && ::fstat(old.Get(), &now) == 0 && S_ISREG(now.st_mode) &&
            SameContents(old.Get(), now, data, size))
            return (now.st_mode & alsoMode) == alsoMode ||
                   ::fchmod(old.Get(), (now.st_mode & 07777) | alsoMode) == 0;
    }
    TemporaryFile file;
    if (!file.Create(FolderEntry{UniqueFd(::fcntl(folder, F_DUPFD_CLOEXEC, 0)), entry.leaf})) return false;
    if (keepMode || alsoMode)
        ::fchmod(::fileno(file.Stream()), ((keepMode ? st.st_mode : 0644) & 07777) | alsoMode);
    if (!WriteTemporary(file, data, size, pauseMidwayMs) || !file.PutInPlace(sync)) return false;
    RemoveStaleTemporaries(entry);
    return true;
}

// realpath of an existing folder, with a "/" at its end.
std::optional<std::string> CanonicalFolder(const std::string& folder) {
    char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string out = real;
    std::free(real);
    struct stat st;
    if (::stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    if (out.back() != '/') out += '/';
    return out;
}

// The absolute path without links or dots of a file that may not exist yet: its nearest
// existing folder made canonical, the missing names after it kept (never "." or "..", which
// could lead anywhere once made).
std::optional<std::string> CanonicalFile(const std::string& path) {
    std::string head = path.empty() ? "." : path;
    std::vector<std::string> missing;
    for (;;) {
        while (head.size() > 1 && head.back() == '/') head.pop_back();
        struct stat st;
        if (::lstat(head.c_str(), &st) == 0) break;
        const std::size_t slash = head.rfind('/');
        const std::string name = slash == std::string::npos ? head : head.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") return std::nullopt;
        missing.push_back(name);
        head = slash == std::string::npos ? "." : (slash == 0 ? "/" : head.substr(0, slash));
    }
    // What exists: its folder made canonical, its own name kept (a link was followed already).
    if (missing.empty()) {
        const std::size_t slash = head.rfind('/');
        const std::string name = slash == std::string::npos ? head : head.substr(slash + 1);
        if (name == "." || name == "..") return std::nullopt;
        const std::optional<std::string> folder =
            CanonicalFolder(slash == std::string::npos ? "." : (slash == 0 ? "/" : head.substr(0, slash)));
        if (!folder) return std::nullopt;
        return *folder + name;
    }
    const std::optional<std::string> folder = CanonicalFolder(head);
    if (!folder) return std::nullopt;
    std::string out = *folder;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (it != missing.rbegin()) out += '/';
        out += *it;
    }
    return out;
}

// Whether file (canonical) lies below the canonical folder base (which ends in "/").
bool Below(const std::string& base, const std::string& file) {
    return file.size() > base.size() && file.compare(0, base.size(), base) == 0;
}

// The names of a path in order ("\" or "/" between them), empty ones left out.
std::vector<std::string> NamesOf(std::string_view path) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find_first_of("/\\", at), path.size());
        if (end > at) names.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

// The name in the open folder that is name exactly, else the first in byte order that equals it
// ignoring case; name itself when none does.
std::string FindNoCaseIn(int folder, const std::string& name) {
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!d) {
        if (listing >= 0) ::close(listing);
        return name;
    }
    std::string found;
    bool any = false;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view entry(e->d_name);
        if (EqualNoCase(entry, name) && (!any || entry < std::string_view(found))) {
            found.assign(entry);
            any = true;
        }
    }
    ::closedir(d);
    return any ? found : name;
}

// The path of an open folder as the system names it, with a "/" at its end; "" when it is not
// known.
std::string PathOfFolder(int folder) {
    char buf[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(folder);
    const ssize_t n = ::readlink(self.c_str(), buf, sizeof buf);
    if (n <= 0 || std::size_t(n) >= sizeof buf || buf[0] != '/') return {};
    std::string out(buf, std::size_t(n));
    if (out.back() != '/') out += '/';
    return out;
}

// The text of the link name in the open folder; false when it cannot be read.
bool LinkText(int folder, const std::string& name, std::string& text) {
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlinkat(folder, name.c_str(), buf.data(), buf.size());
    if (n < 0) return false;
    if (n == 0 || std::size_t(n) >= buf.size()) {
        errno = n == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    text.assign(buf.data(), std::size_t(n));
    return true;
}

// Walks path, a name at a time, from the open folder base: each folder is opened relative to the
// one before it without following a link, and a link met on the way is read and its text walked
// in its place, as the system would follow it, but never above base: a ".." there, or an absolute
// link that names no place below base's own path, refuses the walk (EXDEV), as do more than 40
// links (ELOOP). exactLast: the last name as given (a link's text always is); any other is matched
// ignoring case when no name has it exactly. make: missing folders are made (the rest is known to
// stay below base: nothing below a missing folder exists yet, and no "." or ".." is among it).
// lastIsFolder: the last name is a folder too, and out.folder is it (out.leaf empty); else out is
// the folder that holds the last name, and the name, which is not opened.
bool WalkBelow(int base, std::string_view path, bool exactLast, bool make, bool lastIsFolder,
               FolderEntry& out) {
    struct Step {
        std::string name;
        bool exact;
    };
    std::deque<Step> steps;
    for (std::string& name : NamesOf(path)) steps.push_back({std::move(name), false});
    if (exactLast && !steps.empty()) steps.back().exact = true;
    std::vector<UniqueFd> folders;  // the walk so far: base first
    folders.emplace_back(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (!folders.back().Valid()) return false;
    std::string leaf;
    int links = 0;
    while (!steps.empty()) {
        const Step step = std::move(steps.front());
        steps.pop_front();
        const bool last = steps.empty();
        if (step.name == "." || step.name == "..") {
            if (step.name == "..") {
                if (folders.size() == 1) {
                    errno = EXDEV;
                    return false;
                }
                folders.pop_back();
            }
            continue;
        }
        const int here = folders.back().Get();
        const std::string name = step.exact ? step.name : FindNoCaseIn(here, step.name);
        struct stat st;
        if (::fstatat(here, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return false;
            if (last && !lastIsFolder) {
                leaf = name;
                break;
            }
            // Nothing below a missing folder exists: the rest is judged by its names, then made.
            for (const Step& rest : steps)
                if (rest.name == "." || rest.name == "..") {
                    errno = EXDEV;
                    return false;
                }
            if (!make) {
                errno = ENOENT;
                return false;
            }
            std::vector<std::string> missing{name};
            for (const Step& rest : steps) missing.push_back(rest.name);
            if (!lastIsFolder) {
                leaf = missing.back();
                missing.pop_back();
            }
            for (const std::string& folder : missing) {
                if (::mkdirat(folders.back().Get(), folder.c_str(), 0755) != 0 && errno != EEXIST)
                    return false;
                UniqueFd made(::openat(folders.back().Get(), folder.c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!made.Valid()) return false;
                folders.push_back(std::move(made));
            }
            steps.clear();
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            std::string text;
            if (++links > 40) {
                errno = ELOOP;
                return false;
            }
            if (!LinkText(here, name, text)) return false;
            if (text[0] == '/') {
                // Absolute: only a place below base's own path, walked from base.
                const std::string basePath = PathOfFolder(folders.front().Get());
                if (basePath.empty() || (text + "/").compare(0, basePath.size(), basePath) != 0) {
                    errno = EXDEV;
                    return false;
                }
                text.erase(0, std::min(basePath.size(), text.size()));
                folders.resize(1);
            }
            std::vector<std::string> names = NamesOf(text);
            for (auto it = names.rbegin(); it != names.rend(); ++it) steps.push_front({std::move(*it), true});
            continue;
        }
        if (last && !lastIsFolder) {
            leaf = name;
            break;
        }
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        // Opened without following: a link put in the folder's place since the look is refused.
        UniqueFd next(::openat(here, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid()) return false;
        folders.push_back(std::move(next));
    }
    if (!lastIsFolder && leaf.empty()) {
        errno = EISDIR;  // the walk ended at a folder
        return false;
    }
    out.folder = std::move(folders.back());
    out.leaf = std::move(leaf);
    return true;
}

// The name of the store's folder, reached from root as WalkBelow walks: the location's folder
// below root, then the name below the location's folder. A name with "." or ".." among its parts
// is a path, refused before anything is made.
bool OpenStoreEntry(const StoreFolder& folder, std::string_view name, bool exactName, bool make,
                    FolderEntry& out) {
    for (const std::string& part : NamesOf(name))
        if (part == "." || part == "..") {
            errno = EXDEV;
            return false;
        }
    const std::string rootPath = ToNative(folder.root);
    const UniqueFd root(
        ::open(rootPath.empty() ? "." : rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FolderEntry location;
    return root.Valid() && WalkBelow(root.Get(), folder.below, false, make, true, location) &&
           WalkBelow(location.folder.Get(), name, exactName, make, false, out);
}

}  // namespace

bool WriteFileAtomic(std::string_view path, const void* data, std::size_t size, bool exactName,
                     int pauseMidwayMs) {
    const std::string target = FollowLinks(Target(path, exactName));
    FolderEntry entry;
    if (target.empty() || !OpenFolderOf(target, entry)) return false;
    if (struct stat st; ::fstatat(entry.folder.Get(), entry.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
        // A device, a pipe or a terminal named on purpose is written through: replacing it by a
        // regular file would break it for everyone else (and, as root, break the system). A FIFO
        // nobody reads would hold the write for good: the open does not wait for one.
        const UniqueFd fd(::openat(entry.folder.Get(), entry.leaf.c_str(),
                                   O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat now;
        if (!fd.Valid() || ::fstat(fd.Get(), &now) != 0) return false;
        if (!S_ISREG(now.st_mode)) {
            const int flags = ::fcntl(fd.Get(), F_GETFL);
            return flags >= 0 && ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) == 0 &&
                   WriteAll(fd.Get(), data, size);
        }
        // A regular file now: replaced as any other.
    }
    return ReplaceEntry(entry, data, size, pauseMidwayMs, Sync::Durable);
}

bool WriteOwnFileAtomic(std::string_view path, const void* data, std::size_t size, Sync sync) {
    const std::string native = Resolve(path);
    FolderEntry entry;
    return !native.empty() && OpenFolderOf(native, entry) && ReplaceEntry(entry, data, size, 0, sync);
}

bool WriteStoreFileAtomic(const StoreFolder& folder, std::string_view name, const void* data,
                          std::size_t size, bool exactName, int pauseMidwayMs) {
    FolderEntry entry;
    return OpenStoreEntry(folder, name, exactName, true, entry) &&
           ReplaceEntry(entry, data, size, pauseMidwayMs, Sync::Durable, S_IWUSR);
}

bool ReadStoreFile(const StoreFolder& folder, std::string_view name, std::vector<std::uint8_t>& out,
                   std::size_t maxBytes, bool exactName) {
    out.clear();
    FolderEntry entry;
    return OpenStoreEntry(folder, name, exactName, false, entry) && ReadEntry(entry, out, maxBytes);
}

std::FILE* OpenOwnFileToAppend(std::string_view path, bool newOnly) {
    const std::string native = Resolve(path);
    if (native.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    // What stands at the name and is no file of the game's own is refused before it is opened (a
    // device may act on an open alone), and again once open, in case it changed between.
    const auto ownFile = [](const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; };
    if (struct stat st; ::lstat(native.c_str(), &st) == 0 && (newOnly || !ownFile(st))) {
        errno = newOnly ? EEXIST : EINVAL;
        return nullptr;
    }
    const int fd = ::open(native.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC |
                              (newOnly ? O_EXCL : 0),
                          0644);
    if (fd < 0) return nullptr;
    struct stat st;
    const int flags = ::fcntl(fd, F_GETFL);
    std::FILE* f = nullptr;
    if (::fstat(fd, &st) == 0 && ownFile(st) && flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        f = ::fdopen(fd, "ab");
    if (!f) {
        ::close(fd);
        errno = EINVAL;
    }
    return f;
}

bool StaysInFolder(std::string_view folder, std::string_view path, bool exactName) {
    const std::optional<std::string> base = CanonicalFolder(Resolve(folder));
    const std::optional<std::string> file = CanonicalFile(FollowLinks(Target(path, exactName)));
    return base && file && Below(*base, *file);
}

bool DeleteFile(std::string_view path, bool exactName) {
    std::string native = Target(path, exactName);
    struct stat st;
    if (native.empty() || ::lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(native.c_str()) == 0;
}

bool CreateDirectory(std::string_view path) {
    std::string native = Resolve(path);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    if (native.empty()) return false;
    if (::mkdir(native.c_str(), 0755) == 0) return true;
    struct stat st;
    return errno == EEXIST && StatPath(native, st) && S_ISDIR(st.st_mode);
}

bool CreateDirectories(std::string_view path) {
    std::string native = Resolve(path);
    if (native.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(native, ec);
    struct stat st;
    return StatPath(native, st) && S_ISDIR(st.st_mode);
}

bool CopyFile(std::string_view from, std::string_view to, bool overwrite) {
    std::string src = Resolve(from);
    std::string dst = Resolve(to);
    std::error_code ec;
    auto opt =
        overwrite ? std::filesystem::copy_options::overwrite_existing : std::filesystem::copy_options::none;
    if (overwrite && IsReadOnly(to)) return false;
    return std::filesystem::copy_file(src, dst, opt, ec) && !ec;
}

bool MoveFile(std::string_view from, std::string_view to) {
    std::string src = Resolve(from);
    std::string dst = Resolve(to);
    struct stat st;
    if (!StatPath(src, st) || StatPath(dst, st)) return false;  // the target must not exist yet
    return ::rename(src.c_str(), dst.c_str()) == 0;
}

bool IsReadOnly(std::string_view path) {
    struct stat st;
    if (!StatPath(Resolve(path), st)) return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool SetReadOnly(std::string_view path, bool readOnly) {
    std::string native = Resolve(path);
    struct stat st;
    if (!StatPath(native, st)) return false;
    mode_t mode = st.st_mode & 07777;
    if (readOnly)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    return ::chmod(native.c_str(), mode) == 0;
}

bool GetFileTime(std::string_view path, std::int64_t& seconds) {
    struct stat st;
    if (!StatPath(Resolve(path), st)) return false;
    seconds = static_cast<std::int64_t>(st.st_mtime);
    return true;
}

bool SetFileTime(std::string_view path, std::int64_t seconds) {
    std::string native = Resolve(path);
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, native.c_str(), times, 0) == 0;
}

bool SetFileTimeToNow(std::string_view path) {
    std::string native = Resolve(path);
    return ::utimensat(AT_FDCWD, native.c_str(), nullptr, 0) == 0;
}

int MissingFileError(std::string_view path) {
    std::string native = Resolve(path);
    std::size_t slash = native.rfind('/');
    if (slash == std::string::npos) return kErrorFileNotFound;
    std::string dir = slash == 0 ? "/" : native.substr(0, slash);
    struct stat st;
    return (StatPath(dir, st) && S_ISDIR(st.st_mode)) ? kErrorFileNotFound : kErrorPathNotFound;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*" || pattern == "*") return true;
    // Iterative matcher with one back-tracking point for the last "*".
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<FindEntry> FindFiles(std::string_view pattern) {
    std::vector<FindEntry> out;
    std::string native = ToNative(pattern);
    std::size_t slash = native.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
    std::string wild = slash == std::string::npos ? native : native.substr(slash + 1);
    if (wild.empty()) wild.push_back('*');
    std::string folder = dir.empty() ? std::string(".") : Resolve(dir);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        if (!WildcardMatch(wild, name)) continue;
        struct stat st;
        if (!StatPath(JoinPath(folder, name), st)) continue;
        FindEntry entry;
        entry.name.assign(name);
        entry.isDirectory = S_ISDIR(st.st_mode);
        entry.size = static_cast<std::int64_t>(st.st_size);
        entry.modified = static_cast<std::int64_t>(st.st_mtime);
        out.push_back(std::move(entry));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const FindEntry& a, const FindEntry& b) { return a.name < b.name; });
    return out;
}

std::string CurrentDirectory() {
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    return ec ? std::string(".") : cwd;
}

bool SetCurrentDirectory(std::string_view path) {
    std::string native = Resolve(path);
    return !native.empty() && ::chdir(native.c_str()) == 0;
}

std::string FullPath(std::string_view path) {
    std::string native = Resolve(path);
    if (native.empty()) return CurrentDirectory();
    std::error_code ec;
    auto full = std::filesystem::absolute(native, ec);
    if (ec) return native;
    return full.lexically_normal().string();
}

std::string_view FileNamePart(std::string_view path) {
    std::size_t pos = path.find_last_of("/\\");
    return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

std::vector<std::string> RemovableMediaRoots() {
    std::string user;
    if (const char* name = std::getenv("USER"); name && *name) user = name;
    if (user.empty())
        if (const passwd* entry = getpwuid(getuid())) user = entry->pw_name ? entry->pw_name : "";
    if (user.empty() || user.find('/') != std::string::npos || user == "." || user == "..") return {};
    return {"/run/media/" + user, "/media/" + user};
}

std::string FirstRemovableMedium(const std::vector<std::string>& roots) {
    // The medium's folder begins the paths the game builds, where "\" parts folders: a folder
    // whose name holds one ("..\..\srv") would be read as a path elsewhere, so it is not offered.
    const auto nameable = [](std::string_view name) { return name.find('\\') == std::string_view::npos; };
    for (const std::string& root : roots) {
        if (root.empty() || !nameable(root)) continue;
        for (const FindEntry& e : FindFiles(root + "/*"))
            if (e.isDirectory && nameable(e.name)) return root + "/" + e.name;
    }
    return {};
}

}  // namespace pf
