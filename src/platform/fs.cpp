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

bool ReadOwnFile(std::string_view path, std::vector<std::uint8_t>& out, std::size_t maxBytes) {
    out.clear();
    const std::string native = Resolve(path);
    if (native.empty()) return false;
    // Not through OpenNoWait: the name itself must not be followed, only the folders before it.
    const int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    std::FILE* f = nullptr;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) f = ::fdopen(fd, "rb");
    }
    if (!f) {
        ::close(fd);
        return false;
    }
    out.resize(std::min(static_cast<std::size_t>(st.st_size), maxBytes));
    const std::size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
    const bool ok = got == out.size() && !std::ferror(f);
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

namespace {

// The file a path finally names: symbolic links are followed (relative ones from their own
// folder), so that writing a linked file (dotfiles kept in a repository) changes the file the
// link points at and the link stays a link. A chain of more than 40 links is left as it is.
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

// True when the regular file at path holds exactly these bytes.
bool SameContents(const std::string& path, const struct stat& st, const void* data, std::size_t size) {
    if (static_cast<std::uint64_t>(st.st_size) != size) return false;
    std::vector<std::uint8_t> old;
    return ReadWholeFile(path, old) && old.size() == size &&
           (size == 0 || std::memcmp(old.data(), data, size) == 0);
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

void RemoveStaleTemporaries(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp.";
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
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
    for (const std::string& name : stale)
        ::unlink((slash == std::string::npos ? name : folder + name).c_str());
}

TemporaryFile::~TemporaryFile() { Discard(); }

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : m_stream(std::exchange(other.m_stream, nullptr)), m_name(std::exchange(other.m_name, {})),
      m_target(std::exchange(other.m_target, {})) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        Discard();
        m_stream = std::exchange(other.m_stream, nullptr);
        m_name = std::exchange(other.m_name, {});
        m_target = std::exchange(other.m_target, {});
    }
    return *this;
}

bool TemporaryFile::Create(const std::string& target, unsigned mode) {
    Discard();
    if (target.empty() || target.back() == '/') {
        errno = EINVAL;
        return false;
    }
    const std::string first = target + ".tmp." + std::to_string(::getpid());
    // A name that stands already is not this write's to open: a save of this file by an earlier
    // process of the same number, or a link, a FIFO or a device planted there. A fresh name is
    // taken instead; what stands there is left alone.
    constexpr int kTries = 16;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        std::string name = attempt == 0 ? first : first + "." + FreshEnding();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                              static_cast<mode_t>(mode));
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        // This open made the file, so it is a regular file; it is checked all the same before a
        // byte goes in, and only then does the descriptor block like any file's.
        errno = 0;
        struct stat st;
        const int flags = ::fcntl(fd, F_GETFL);
        std::FILE* stream = nullptr;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 &&
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
            stream = ::fdopen(fd, "wb");
        if (!stream) {
            const int error = errno != 0 ? errno : EINVAL;
            ::close(fd);
            ::unlink(name.c_str());
            errno = error;
            return false;
        }
        m_stream = stream;
        m_name = std::move(name);
        m_target = target;
        return true;
    }
    errno = EEXIST;
    return false;
}

bool TemporaryFile::PutInPlace(Sync sync) {
    if (!m_stream) return false;
    bool ok = std::fflush(m_stream) == 0 && !std::ferror(m_stream);
    if (ok && sync == Sync::Durable && ::fsync(::fileno(m_stream)) != 0) ok = false;
    if (std::fclose(m_stream) != 0) ok = false;
    m_stream = nullptr;
    if (ok && ::rename(m_name.c_str(), m_target.c_str()) != 0) ok = false;
    if (!ok) {
        const int error = errno;
        ::unlink(m_name.c_str());
        errno = error;
    }
    m_name.clear();
    m_target.clear();
    return ok;
}

void TemporaryFile::Discard() {
    if (m_stream) std::fclose(m_stream);
    m_stream = nullptr;
    if (!m_name.empty()) ::unlink(m_name.c_str());
    m_name.clear();
    m_target.clear();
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

// The place of a link, a device, a pipe or a socket taken by a new regular file: written under a
// temporary name beside it, then renamed over it. What stood there is never opened.
bool ReplaceNodeByFile(const std::string& node, const void* data, std::size_t size, Sync sync) {
    TemporaryFile file;
    return file.Create(node) && WriteTemporary(file, data, size, 0) && file.PutInPlace(sync);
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

}  // namespace

namespace {

// Who writes, which says what becomes of a name that holds no regular file.
enum class Writer {
    Any,    // links followed; a device or a pipe written through
    Store,  // links followed (the store checked where they lead); any other node replaced
    Own,    // a link, a device, a pipe or a socket replaced, never opened
};

bool WriteReplacing(std::string_view path, const void* data, std::size_t size, bool exactName,
                    int pauseMidwayMs, Sync sync, Writer writer, std::string_view stayIn = {}) {
    std::string target = Target(path, exactName);
    if (target.empty() || (size > 0 && !data)) return false;
    if (writer != Writer::Own) target = FollowLinks(target);
    if (!stayIn.empty()) {
        // Judged as written: the name written, its links followed to their end, must lie in the
        // folder; from here on the file is named by its path without links, so what is written is
        // what was judged (a link put in its place meanwhile is replaced, never followed).
        const std::optional<std::string> base = CanonicalFolder(Resolve(stayIn));
        const std::optional<std::string> file = CanonicalFile(target);
        if (!base || !file || !Below(*base, *file)) {
            errno = EACCES;
            return false;
        }
        target = *file;
    }
    if (writer != Writer::Any) {
        // The node goes; the file takes its place. A device would take the bytes for good, and a
        // pipe or a socket would refuse them and leave the game without its file.
        if (struct stat node; ::lstat(target.c_str(), &node) == 0 && !S_ISREG(node.st_mode)) {
            if (S_ISDIR(node.st_mode)) return false;
            return ReplaceNodeByFile(target, data, size, sync);
        }
    }
    struct stat st;
    const bool exists = StatPath(target, st);
    if (exists && !S_ISREG(st.st_mode)) {
        // A device, a pipe or a terminal is written through: replacing it by a regular file
        // would break it for everyone else (and, as root, break the system).
        // A FIFO nobody reads would hold the save for good: the open does not wait for one.
        if (S_ISDIR(st.st_mode)) return false;
        int fd = OpenNoWait(target, O_WRONLY);
        if (fd < 0) return false;
        bool ok = WriteAll(fd, data, size);
        return ::close(fd) == 0 && ok;
    }
    // Unchanged bytes are not written: the file keeps its time, and a folder the player cannot
    // write is no obstacle to a save that changes nothing.
    if (exists && SameContents(target, st, data, size)) return true;

    TemporaryFile file;
    if (!file.Create(target)) return false;
    if (exists) ::fchmod(::fileno(file.Stream()), st.st_mode & 07777);
    if (!WriteTemporary(file, data, size, pauseMidwayMs) || !file.PutInPlace(sync)) return false;
    RemoveStaleTemporaries(target);
    return true;
}

}  // namespace

bool WriteFileAtomic(std::string_view path, const void* data, std::size_t size, bool exactName,
                     int pauseMidwayMs) {
    return WriteReplacing(path, data, size, exactName, pauseMidwayMs, Sync::Durable, Writer::Any);
}

bool WriteStoreFileAtomic(std::string_view path, const void* data, std::size_t size, bool exactName,
                          int pauseMidwayMs, std::string_view stayIn) {
    return WriteReplacing(path, data, size, exactName, pauseMidwayMs, Sync::Durable, Writer::Store, stayIn);
}

bool WriteOwnFileAtomic(std::string_view path, const void* data, std::size_t size, Sync sync) {
    return WriteReplacing(path, data, size, false, 0, sync, Writer::Own);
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
