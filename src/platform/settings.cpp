#include "platform/settings.h"

#include "platform/fs.h"

#include <sys/stat.h>
#include <cstdlib>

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

std::vector<std::string> SplitLines(const std::vector<std::uint8_t>& bytes) {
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
    if (!cur.empty()) lines.push_back(std::move(cur));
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

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    lines = SplitLines(bytes);
    return true;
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

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += '\n';
    }
    return WriteFileAtomic(path, text.data(), text.size());
}

}  // namespace

Settings::Settings(std::string path, std::string key)
    : m_path(path.empty() ? DefaultPath() : std::move(path)), m_key(std::move(key)) {}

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

bool Settings::WriteString(std::string_view name, std::string_view value) {
    if (!ValidName(name) || !Writable(m_path)) return false;
    std::vector<std::string> lines;
    struct stat st;
    if (::stat(m_path.c_str(), &st) == 0 && !ReadLines(m_path, lines))
        return false;  // never replace a file we could not read
    std::string line = std::string(name) + "=" + Escape(value);
    std::size_t begin, end;
    FindSection(lines, m_key, begin, end);
    if (begin == lines.size()) {
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + m_key + "]");
        lines.push_back(line);
        return WriteLines(m_path, lines);
    }
    for (std::size_t i = begin + 1; i < end; ++i) {
        std::string_view n, v;
        if (SplitValueLine(lines[i], n, v) && EqualNoCase(n, name)) {
            lines[i] = line;
            return WriteLines(m_path, lines);
        }
    }
    // Append after the section's last value, before any blank lines that separate sections.
    std::size_t at = end;
    while (at > begin + 1 && Trim(lines[at - 1]).empty()) --at;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
    return WriteLines(m_path, lines);
}

bool Settings::ReadString(std::string_view name, std::string& out) const {
    std::vector<std::string> lines;
    if (!ReadLines(m_path, lines)) return false;
    std::size_t begin, end;
    FindSection(lines, m_key, begin, end);
    if (begin == lines.size()) return false;
    for (std::size_t i = begin + 1; i < end; ++i) {
        std::string_view n, v;
        if (SplitValueLine(lines[i], n, v) && EqualNoCase(n, name)) {
            out = Unescape(v);
            return true;
        }
    }
    return false;
}

bool Settings::DeleteValue(std::string_view name) {
    if (!Writable(m_path)) return false;
    std::vector<std::string> lines;
    if (!ReadLines(m_path, lines)) return false;
    std::size_t begin, end;
    FindSection(lines, m_key, begin, end);
    for (std::size_t i = begin + 1; i < end && begin < lines.size(); ++i) {
        std::string_view n, v;
        if (SplitValueLine(lines[i], n, v) && EqualNoCase(n, name)) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            return WriteLines(m_path, lines);
        }
    }
    return false;
}

std::vector<std::string> Settings::ValueNames() const {
    std::vector<std::string> names;
    std::vector<std::string> lines;
    if (!ReadLines(m_path, lines)) return names;
    std::size_t begin, end;
    FindSection(lines, m_key, begin, end);
    for (std::size_t i = begin + 1; i < end && begin < lines.size(); ++i) {
        std::string_view n, v;
        if (SplitValueLine(lines[i], n, v)) names.emplace_back(n);
    }
    return names;
}

}  // namespace pf
