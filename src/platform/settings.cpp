#include "platform/settings.h"

#include "platform/fs.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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

// The file can be replaced: its folder can be made, and an existing file is a regular file
// that is not marked read-only.
bool Writable(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    }
    std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) return CreateDirectories(path.substr(0, slash));
    return true;
}

}  // namespace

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

bool Settings::Load() const {
    FileStamp now;
    struct stat st;
    if (::stat(m_path.c_str(), &st) == 0) {
        now.exists = true;
        now.device = static_cast<std::uint64_t>(st.st_dev);
        now.inode = static_cast<std::uint64_t>(st.st_ino);
        now.size = static_cast<std::uint64_t>(st.st_size);
        now.modified = Nanoseconds(st.st_mtim);
        now.changed = Nanoseconds(st.st_ctim);
    }
    if (m_loaded && m_trusted && now == m_stamp) return true;
    Forget();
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

bool Settings::TryReplace(std::string& why) const {
    why.clear();
    if (!CanWrite()) return false;
    // The file a write replaces: a link's target (the link stays).
    std::string target = m_path;
    if (char* real = ::realpath(m_path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat before;
    const bool exists = ::stat(target.c_str(), &before) == 0;
    std::vector<std::uint8_t> bytes;
    if (exists && !ReadFileStart(target, bytes, m_maxFileBytes + 1)) {
        why = std::strerror(errno ? errno : EIO);
        return false;
    }
    // Nothing to copy: as much as a short settings file, so that a full disk shows.
    if (!exists) bytes.assign(4096, '\n');
    TemporaryFile temp;
    if (!temp.Create(target, 0600)) {
        why = std::strerror(errno);
        return false;
    }
    std::FILE* out = temp.Stream();
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0 &&
              (!exists || ::fchmod(::fileno(out), before.st_mode & 07777) == 0);
    int err = ok ? 0 : (errno ? errno : EIO);
    // The file as it was read, or another writer has just replaced it (which tells as much).
    if (struct stat now; ok && exists && ::stat(target.c_str(), &now) == 0 && now.st_ino == before.st_ino &&
                         now.st_dev == before.st_dev && now.st_size == before.st_size &&
                         Nanoseconds(now.st_mtim) == Nanoseconds(before.st_mtim)) {
        errno = 0;
        ok = temp.PutInPlace(Sync::Durable);
        err = ok ? 0 : (errno ? errno : EIO);
    } else if (ok) {
        // Nothing to replace, or not the file that was read: the copy only proves that a whole
        // file of this size can be written here, and goes.
        errno = 0;
        ok = ::fsync(::fileno(out)) == 0;
        err = ok ? 0 : (errno ? errno : EIO);
        temp.Discard();
    }
    if (!ok) why = std::strerror(err);
    return ok;
}

bool Settings::HasKey() const { return Load() && m_sectionBegin < m_lines.size(); }

bool Settings::DeleteKeyIfEmpty() {
    if (!Writable(m_path) || !Load()) return false;
    if (m_sectionBegin == m_lines.size()) return true;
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
    return Store();
}

bool Settings::Store() {
    // A file known only in part is never replaced: what lies past the bound would be lost.
    if (m_cut) {
        Forget();
        return false;
    }
    std::string text;
    for (const auto& l : m_lines) {
        text += l;
        text += '\n';
    }
    // A file that ends without a line end keeps so: a value rewritten with one of the same
    // length leaves a file of exactly the bound as large as it was.
    if (m_openEnd && !text.empty()) text.pop_back();
    // The file on disk is read again at the next call: what it holds after the rename is
    // whatever the last writer of any program put there.
    Forget();
    // Past the bound the file would be read only in part from then on, and never written again.
    m_passedBound = text.size() > m_maxFileBytes;
    if (m_passedBound) return false;
    return WriteFileAtomic(m_path, text.data(), text.size());
}

bool Settings::WriteString(std::string_view name, std::string_view value) {
    m_passedBound = false;
    if (!ValidName(name) || !Writable(m_path)) return false;
    if (!Load()) return false;  // never replace a file we could not read
    std::string line = std::string(name) + "=" + Escape(value);
    if (m_sectionBegin == m_lines.size()) {
        if (!m_lines.empty() && !Trim(m_lines.back()).empty()) m_lines.emplace_back();
        m_lines.push_back("[" + m_key + "]");
        m_lines.push_back(line);
        return Store();
    }
    if (auto it = m_index.find(LowerName(name)); it != m_index.end()) {
        m_lines[it->second] = line;
        return Store();
    }
    // Append after the section's last value, before any blank lines that separate sections.
    std::size_t at = m_sectionEnd;
    while (at > m_sectionBegin + 1 && Trim(m_lines[at - 1]).empty()) --at;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), line);
    return Store();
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
    if (!Writable(m_path) || !Load() || !m_stamp.exists) return false;
    auto it = m_index.find(LowerName(name));
    if (it == m_index.end()) return false;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(it->second));
    return Store();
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
