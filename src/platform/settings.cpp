#include "platform/settings.h"

#include "platform/fs.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace pf {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Values may hold any byte: backslash, line breaks and outer blanks are escaped so that one
// value stays one line and reads back byte for byte.
std::string Escape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        bool edge = i == 0 || i + 1 == value.size();
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        case ' ': out += edge ? "\\s" : " "; break;
        case '\t': out += "\\t"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        char e = text[i + 1];
        switch (e) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        case 's': out += ' '; break;
        case 't': out += '\t'; break;
        default:
            out += '\\';
            out += e;
            break;  // hand-written paths keep their backslashes
        }
        ++i;
    }
    return out;
}

bool ValidName(std::string_view name) {
    if (Trim(name).empty() || Trim(name).size() != name.size()) return false;
    return name.find_first_of("=[]\n\r") == std::string_view::npos;
}

// cut: the bytes end at the read's bound, not at the file's end; the line they end in is not
// whole and is left out.
std::vector<std::string> SplitLines(const std::vector<std::uint8_t>& bytes, bool cut) {
    std::vector<std::string> lines;
    std::string cur;
    for (std::uint8_t b : bytes) {
        if (b == '\n') {
            lines.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += static_cast<char>(b);
        }
    }
    if (!cur.empty() && !cut) lines.push_back(std::move(cur));
    return lines;
}

bool IsSectionLine(std::string_view line, std::string_view* name) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    if (name) *name = line.substr(1, line.size() - 2);
    return true;
}

bool IsComment(std::string_view line) {
    line = Trim(line);
    return line.empty() || line.front() == ';' || line.front() == '#';
}

// Range [begin, end) of the lines of the section named key; begin is the header line, or
// lines.size() when the section does not exist.
void FindSection(const std::vector<std::string>& lines, std::string_view key, std::size_t& begin,
                 std::size_t& end) {
    begin = end = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (IsSectionLine(lines[i], &name) && EqualNoCase(name, key)) {
            begin = i;
            end = i + 1;
            while (end < lines.size() && !IsSectionLine(lines[end], nullptr)) ++end;
            return;
        }
    }
}

bool SplitValueLine(std::string_view line, std::string_view& name, std::string_view& value) {
    if (IsComment(line) || IsSectionLine(line, nullptr)) return false;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    name = Trim(line.substr(0, eq));
    value = line.substr(eq + 1);
    while (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    return true;
}

// Longer than the coarsest tick of the file times (10 ms), with room for the clock read.
constexpr std::int64_t kSameTickNs = 50'000'000;

std::string LowerName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::int64_t Nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
}

// What the file's mode tells of a replacement: the file is missing (and its folder is there or
// can be made), or is a regular file not marked read-only.
bool ReplaceableByMode(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    }
    std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) return CreateDirectories(path.substr(0, slash));
    return true;
}

// The file can be replaced: as its mode tells, and its owner and group a replacement can keep (a
// file a run under sudo left to root, in the player's own folder, cannot be written by the
// player), in a folder this process may write (the one a link at the file leads to).
bool Writable(const std::string& path) {
    if (!ReplaceableByMode(path)) return false;
    if (struct stat st; ::stat(path.c_str(), &st) == 0 && !Settings::CanKeepOwner(st.st_uid, st.st_gid))
        return false;
    const std::string target = FollowLinks(path);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The store's write lock: an exclusive lock on the folder the file lies in, which every writer of
// the game's programs takes for its whole read, change and rename, so that none of them writes
// over a value another one has just written. Waited for a while, never for good: a writer holds
// it for a file's write, and one that ends lets go of it. (A file system without such locks
// writes without it; the look at the file before the rename still finds most changes.)
class WriteLock {
public:
    explicit WriteLock(int folder) {
        constexpr auto kWait = std::chrono::seconds(10);
        const auto until = std::chrono::steady_clock::now() + kWait;
        for (;;) {
            if (::flock(folder, LOCK_EX | LOCK_NB) == 0) {
                m_folder = folder;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            if (std::chrono::steady_clock::now() >= until) {
                m_busy = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~WriteLock() {
        if (m_folder >= 0) ::flock(m_folder, LOCK_UN);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    // Another writer held it all the while.
    bool Busy() const { return m_busy; }

private:
    int m_folder = -1;
    bool m_busy = false;
};

// The extended attributes of fd by name; empty when it has none or the file system keeps none.
std::vector<std::string> AttributeNames(int fd) {
    std::vector<std::string> names;
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0) return names;
        std::string list(std::size_t(size), '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) continue;  // one was added meanwhile
        if (got < 0) return names;
        for (std::size_t at = 0; at < std::size_t(got);) {
            const std::size_t end = list.find('\0', at);
            if (end == std::string::npos || end == at) break;
            names.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return names;
    }
    return names;
}

bool AttributeValue(int fd, const std::string& name, std::string& value) {
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.assign(std::size_t(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(std::size_t(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
    return false;
}

// Makes the fresh file fd what the file it is to replace (was, open as old) is besides its bytes:
// the same owner, extended attributes and mode. An attribute the fresh file holds already (a
// security label given at its making) needs no setting. 0, or the error of what could not be
// kept.
int TakeOver(int fd, int old, const struct stat& was) {
    struct stat now;
    if (::fstat(fd, &now) != 0) return errno;
    if ((now.st_uid != was.st_uid || now.st_gid != was.st_gid) && ::fchown(fd, was.st_uid, was.st_gid) != 0)
        return errno;
    for (const std::string& name : AttributeNames(old)) {
        std::string value, have;
        if (!AttributeValue(old, name, value)) continue;  // gone meanwhile
        if (AttributeValue(fd, name, have) && have == value) continue;
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return errno;
    }
    return ::fchmod(fd, was.st_mode & 07777) == 0 ? 0 : errno;
}

// The file that is to take leaf's place, written whole under a fresh name beside it: the bytes,
// then the owner, extended attributes and mode of the file there (was; none when it is missing),
// synced. 0 with the name in temp, or the error (nothing left behind).
int WriteBeside(const FolderEntry& place, const struct stat* was, const std::string& bytes,
                std::string& temp) {
    const UniqueFd old(
        was ? ::openat(place.folder.Get(), place.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
            : -1);
    if (was && !old.Valid()) return errno;
    const int fd = CreateTemporaryIn(place, was ? 0600 : 0644, temp);
    if (fd < 0) return errno;
    const UniqueFd file(fd);
    int err = 0;
    for (std::size_t at = 0; at < bytes.size() && !err;) {
        const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (put > 0)
            at += std::size_t(put);
        else if (put < 0 && errno != EINTR)
            err = errno;
        else if (put == 0)
            err = EIO;
    }
    if (!err && was) err = TakeOver(fd, old.Get(), *was);
    if (!err && ::fsync(fd) != 0) err = errno;
    if (err) ::unlinkat(place.folder.Get(), temp.c_str(), 0);
    return err;
}

// What a rename over the file (was, at place) would meet besides what a write beside it finds:
// a file marked immutable or append-only, a sticky folder that keeps it for its owner, a file
// mounted in its place. 0 or the error the rename would give.
int RenameRefusal(const FolderEntry& place, const struct stat& was) {
    const UniqueFd file(
        ::openat(place.folder.Get(), place.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (int flags = 0; file.Valid() && ::ioctl(file.Get(), FS_IOC_GETFLAGS, &flags) == 0 &&
                       (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0)
        return EPERM;
    struct stat folder;
    if (::fstat(place.folder.Get(), &folder) != 0) return errno;
    const uid_t me = ::geteuid();
    if ((folder.st_mode & S_ISVTX) && me != 0 && me != was.st_uid && me != folder.st_uid) return EPERM;
#ifdef STATX_ATTR_MOUNT_ROOT
    // (Not told by the device numbers: an overlay file system gives its files another one than
    // their folder.)
    struct statx x {};
    if (::statx(place.folder.Get(), place.leaf.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &x) == 0 &&
        (x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (x.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return EBUSY;
#endif
    return 0;
}

}  // namespace

bool Settings::CanKeepOwner(std::uint32_t uid, std::uint32_t gid) {
    if (::geteuid() == 0) return true;
    if (uid != ::geteuid()) return false;
    if (gid == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(std::size_t(std::max(count, 0)));
    if (count <= 0 || ::getgroups(count, groups.data()) < 0) return false;
    return std::find(groups.begin(), groups.end(), gid_t(gid)) != groups.end();
}

Settings::Settings(std::string path, std::string key, std::size_t maxFileBytes)
    : m_path(path.empty() ? DefaultPath() : std::move(path)), m_key(std::move(key)),
      m_maxFileBytes(maxFileBytes) {}

std::string Settings::DefaultPath() {
    const char* explicitPath = std::getenv("SKARVEL_SETTINGS");
    if (explicitPath && *explicitPath) return explicitPath;
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.config";
    }
    return base + "/skarvel/settings.ini";
}

Settings::FileStamp Settings::Look() const {
    FileStamp now;
    struct stat st;
    if (::stat(m_path.c_str(), &st) == 0) {
        now.exists = true;
        now.device = static_cast<std::uint64_t>(st.st_dev);
        now.inode = static_cast<std::uint64_t>(st.st_ino);
        now.size = static_cast<std::uint64_t>(st.st_size);
        now.modified = Nanoseconds(st.st_mtim);
        now.changed = Nanoseconds(st.st_ctim);
    } else {
        // Only a missing file reads as empty: one that cannot be looked at may hold anything.
        now.unknown = errno != ENOENT && errno != ENOTDIR;
    }
    return now;
}

bool Settings::Load() const {
    const FileStamp now = Look();
    if (m_loaded && m_trusted && now == m_stamp) return true;
    Forget();
    if (now.unknown) return false;
    // Read after the look: a change in between makes the next look differ and read again.
    if (now.exists) {
        // One byte past the bound tells a file that goes on from one that ends there, whatever
        // its size was when it was looked at.
        std::vector<std::uint8_t> bytes;
        if (!ReadFileStart(m_path, bytes, m_maxFileBytes + 1)) return false;
        m_cut = bytes.size() > m_maxFileBytes;
        if (m_cut) bytes.resize(m_maxFileBytes);
        m_openEnd = !m_cut && !bytes.empty() && bytes.back() != '\n';
        m_lines = SplitLines(bytes, m_cut);
    }
    FindSection(m_lines, m_key, m_sectionBegin, m_sectionEnd);
    for (std::size_t i = m_sectionBegin + 1; i < m_sectionEnd; ++i) {
        std::string_view n, v;
        if (SplitValueLine(m_lines[i], n, v)) m_index.emplace(LowerName(n), i);
    }
    m_stamp = now;
    m_loaded = true;
    // A file's times move in clock ticks of some milliseconds: a file changed in place within
    // the tick of its last change keeps its size and times. A copy of a file that changed that
    // recently is therefore not trusted, and read again at the next call. (A file dated well
    // into the future is trusted: a change would date it now.)
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    const std::int64_t age = Nanoseconds(clock) - std::max(now.modified, now.changed);
    m_trusted = age > kSameTickNs || age < -kSameTickNs;
    return true;
}

void Settings::Forget() const {
    m_loaded = false;
    m_cut = false;
    m_openEnd = false;
    m_lines.clear();
    m_index.clear();
    m_sectionBegin = m_sectionEnd = 0;
}

bool Settings::ReadWhole() const { return Load() && !m_cut; }

bool Settings::CanWrite() const { return Writable(m_path) && ReadWhole(); }

bool Settings::ProveWrite(std::string& why) const {
    why.clear();
    // An owner that cannot be kept, a folder that cannot be written: found by the write itself,
    // with the system's reason.
    if (!ReplaceableByMode(m_path) || !ReadWhole()) return false;
    const std::string target = FollowLinks(m_path);
    FolderEntry place;
    int err = OpenFolderOf(target, place) ? 0 : (errno ? errno : EINVAL);
    struct stat was;
    const bool exists =
        !err && ::fstatat(place.folder.Get(), place.leaf.c_str(), &was, AT_SYMLINK_NOFOLLOW) == 0;
    if (!err && exists) err = RenameRefusal(place, was);
    std::vector<std::uint8_t> bytes;
    if (!err && exists && !ReadFileStart(target, bytes, m_maxFileBytes + 1)) err = errno ? errno : EIO;
    if (!err) {
        // As many bytes as the file holds (as a short settings file when it is missing), so that
        // a full disk shows; the copy only proves the write, and goes.
        std::string copy = exists ? std::string(bytes.begin(), bytes.end()) : std::string(4096, '\n');
        std::string temp;
        err = WriteBeside(place, exists ? &was : nullptr, copy, temp);
        if (!err) ::unlinkat(place.folder.Get(), temp.c_str(), 0);
    }
    RemoveStaleTemporaries(place);
    if (err) why = std::strerror(err);
    return !err;
}

bool Settings::HasKey() const { return Load() && m_sectionBegin < m_lines.size(); }

bool Settings::DeleteKeyIfEmpty() {
    if (!Writable(m_path)) return false;
    return Change([this] {
        if (m_sectionBegin == m_lines.size()) return Edit::Unchanged;
        return EraseSectionIfEmpty() ? Edit::Changed : Edit::Refused;
    });
}

bool Settings::EraseSectionIfEmpty() {
    for (std::size_t i = m_sectionBegin + 1; i < m_sectionEnd; ++i)
        if (!Trim(m_lines[i]).empty()) return false;
    std::size_t from = m_sectionBegin;
    // A write that adds a section at the end puts a blank line before it when the line before is
    // none: that line goes with it.
    if (m_sectionEnd == m_lines.size() && from > 0 && Trim(m_lines[from - 1]).empty() &&
        (from == 1 || !Trim(m_lines[from - 2]).empty()))
        --from;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(from),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(m_sectionEnd));
    return true;
}

bool Settings::Change(const std::function<Edit()>& edit) {
    FolderEntry place;
    if (!OpenFolderOf(FollowLinks(m_path), place)) return false;
    const WriteLock lock(place.folder.Get());
    if (lock.Busy()) return false;
    // Another program's change between the read and the rename: read again, change again. (The
    // game's own writers wait for the lock instead; this is for an editor or the like.)
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!Load()) return false;  // never replace a file we could not read
        switch (edit()) {
        case Edit::Unchanged: return true;
        case Edit::Refused: return false;
        case Edit::Changed: break;
        }
        switch (Store()) {
        case Stored::Done: return true;
        case Stored::Failed: return false;
        case Stored::Changed: break;
        }
    }
    return false;
}

Settings::Stored Settings::Store() {
    // A file known only in part is never replaced: what lies past the bound would be lost.
    if (m_cut) {
        Forget();
        return Stored::Failed;
    }
    std::string text;
    for (const auto& l : m_lines) {
        text += l;
        text += '\n';
    }
    // A file that ends without a line end keeps so: a value rewritten with one of the same
    // length leaves a file of exactly the bound as large as it was.
    if (m_openEnd && !text.empty()) text.pop_back();
    const FileStamp read = m_stamp;
    // The file on disk is read again at the next call: what it holds after the rename is
    // whatever the last writer of any program put there.
    Forget();
    // Past the bound the file would be read only in part from then on, and never written again.
    m_passedBound = text.size() > m_maxFileBytes;
    if (m_passedBound) return Stored::Failed;
    FolderEntry place;
    if (!OpenFolderOf(FollowLinks(m_path), place)) return Stored::Failed;
    struct stat was;
    const bool exists = ::fstatat(place.folder.Get(), place.leaf.c_str(), &was, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISREG(was.st_mode)) return Stored::Failed;
    std::string temp;
    if (WriteBeside(place, exists ? &was : nullptr, text, temp) != 0) return Stored::Failed;
    // Looked at again after the sync, the slow part: a file another program changed meanwhile
    // is not written over.
    if (!(Look() == read)) {
        ::unlinkat(place.folder.Get(), temp.c_str(), 0);
        return Stored::Changed;
    }
    const Stored stored = PutInPlace(place, temp, read);
    if (stored == Stored::Done) {
        ::fsync(place.folder.Get());  // the new name lasts through a crash of the machine
        RemoveStaleTemporaries(place);
    }
    return stored;
}

Settings::Stored Settings::PutInPlace(const FolderEntry& place, const std::string& temp,
                                      const FileStamp& read) {
    const int folder = place.folder.Get();
    const char* name = place.leaf.c_str();
    const auto drop = [&](Stored stored) {
        ::unlinkat(folder, temp.c_str(), 0);
        return stored;
    };
    if (!read.exists) {
        // Nothing to displace: the name must still be free, or another program's new file stands.
        if (::renameat2(folder, temp.c_str(), folder, name, RENAME_NOREPLACE) == 0) return Stored::Done;
        if (errno == EEXIST) return drop(Stored::Changed);
        if (errno != EINVAL && errno != ENOSYS) return drop(Stored::Failed);
    } else {
        // Swapped in one step with the file there, so that the file displaced is still at hand:
        // the one read goes; one another program put there since the last look (or changed in
        // place) is put back, and the change is made again on it.
        struct stat mine;
        if (::fstatat(folder, temp.c_str(), &mine, AT_SYMLINK_NOFOLLOW) != 0) return drop(Stored::Failed);
        if (::renameat2(folder, temp.c_str(), folder, name, RENAME_EXCHANGE) == 0) {
            struct stat displaced;
            if (::fstatat(folder, temp.c_str(), &displaced, AT_SYMLINK_NOFOLLOW) != 0 ||
                (std::uint64_t(displaced.st_dev) == read.device &&
                 std::uint64_t(displaced.st_ino) == read.inode &&
                 std::uint64_t(displaced.st_size) == read.size &&
                 Nanoseconds(displaced.st_mtim) == read.modified))
                return drop(Stored::Done);
            if (::renameat2(folder, temp.c_str(), folder, name, RENAME_EXCHANGE) == 0) {
                // What came out is this store's file, unless a third program replaced it in the
                // meantime: then that one, the latest, stands.
                struct stat out;
                if (::fstatat(folder, temp.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 &&
                    (out.st_dev != mine.st_dev || out.st_ino != mine.st_ino))
                    ::renameat2(folder, temp.c_str(), folder, name, RENAME_EXCHANGE);
            }
            return drop(Stored::Changed);
        }
        if (errno == ENOENT) return drop(Stored::Changed);  // removed meanwhile
        if (errno != EINVAL && errno != ENOSYS) return drop(Stored::Failed);
    }
    // A file system that cannot swap two names: the plain rename, over whatever stands.
    if (::renameat(folder, temp.c_str(), folder, name) != 0) return drop(Stored::Failed);
    return Stored::Done;
}

bool Settings::WriteString(std::string_view name, std::string_view value) {
    m_passedBound = false;
    if (!ValidName(name) || !Writable(m_path)) return false;
    const std::string line = std::string(name) + "=" + Escape(value);
    return Change([&] {
        if (m_sectionBegin == m_lines.size()) {
            if (!m_lines.empty() && !Trim(m_lines.back()).empty()) m_lines.emplace_back();
            m_lines.push_back("[" + m_key + "]");
            m_lines.push_back(line);
            return Edit::Changed;
        }
        if (auto it = m_index.find(LowerName(name)); it != m_index.end()) {
            if (m_lines[it->second] == line) return Edit::Unchanged;
            m_lines[it->second] = line;
            return Edit::Changed;
        }
        // Append after the section's last value, before any blank lines that separate sections.
        std::size_t at = m_sectionEnd;
        while (at > m_sectionBegin + 1 && Trim(m_lines[at - 1]).empty()) --at;
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), line);
        return Edit::Changed;
    });
}

bool Settings::ReadString(std::string_view name, std::string& out) const {
    if (!Load()) return false;
    auto it = m_index.find(LowerName(name));
    if (it == m_index.end()) return false;
    std::string_view n, v;
    SplitValueLine(m_lines[it->second], n, v);
    out = Unescape(v);
    return true;
}

bool Settings::DeleteValue(std::string_view name) {
    if (!Writable(m_path)) return false;
    return Change([&] {
        auto it = m_index.find(LowerName(name));
        if (!m_stamp.exists || it == m_index.end()) return Edit::Refused;
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(it->second));
        return Edit::Changed;
    });
}

bool Settings::DeleteValueIf(std::string_view name, const std::function<bool(const std::string&)>& still) {
    // A file read only in part may hold the value past what is read.
    if (!ReadWhole()) return false;
    // Nothing to delete needs no write: a file that cannot be written is no failure then. Judged
    // on the lines just read: a look again that fails would make the value seem missing.
    const auto found = m_index.find(LowerName(name));
    if (found == m_index.end()) return true;
    std::string_view foundName, foundValue;
    SplitValueLine(m_lines[found->second], foundName, foundValue);
    if (!still(Unescape(foundValue))) return true;
    if (!Writable(m_path)) return false;
    return Change([&] {
        auto it = m_index.find(LowerName(name));
        if (!m_stamp.exists || it == m_index.end()) return Edit::Unchanged;
        std::string_view n, v;
        SplitValueLine(m_lines[it->second], n, v);
        if (!still(Unescape(v))) return Edit::Unchanged;
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(it->second));
        --m_sectionEnd;
        EraseSectionIfEmpty();  // when that was its last
        return Edit::Changed;
    });
}

std::vector<std::string> Settings::ValueNames() const {
    std::vector<std::string> names;
    if (!Load()) return names;
    for (std::size_t i = m_sectionBegin + 1; i < m_sectionEnd; ++i) {
        std::string_view n, v;
        if (SplitValueLine(m_lines[i], n, v)) names.emplace_back(n);
    }
    return names;
}

}  // namespace pf
