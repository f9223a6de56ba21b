/*
 * Holds the launcher's texts by number and the small parsers and builders for commands, paths,
 * file versions and web shortcuts. The functions share no state beyond the constant table, and bad
 * input comes back as an empty string or nullopt instead of an exception of their own. Some work
 * in pairs: FormatString fills in what LoadString finds, SplitCommand reads back what QuoteCommand
 * writes, and GetFileVersion finds the text that ParseFileVersion turns into numbers for
 * VersionAtLeast to compare.
 */
#include "launcher/LauncherStrings.h"

#include <cstring>
#include <fstream>

namespace porvex {

namespace {

struct Entry {
    int id;
    const char* text;
};

const Entry kStrings[] = {
    {101, "Skarvel Launcher"},
    {102, "Play"},
    {103, "Install"},
    {104, "Exit"},
    {105, "View readme file"},
    {106, "View help file"},
    {107, "Reinstall"},
    {108, "&About Porvex..."},
    {109, "Skarvel Mutex"},
    {110, "ReadmeUS.txt"},
    {112, "You need to restart your computer to complete this installation.  Do you want to restart now?"},
    {113, "Congratulations.  You have successfully installed %s"},
    {114, "Not all components have installed correctly.  Please reinstall."},
    {115,
     "A previous installation of this software has been detected.  Would you like to uninstall this "
     "version before proceeding? (Recommended)"},
    {116,
     "Certain required components of the software are not currently installed.  Do you wish to install "
     "them now? (Recommended)"},
    {117, "Are you sure you want to reinstall?"},
    // 120 to 124: what the game needs here is its set of run-time libraries (the check library
    // stands in for the old system's graphics run-time set-up); the boxes name those.
    {120, "Install run-time libraries"},
    {121,
     "The game's run-time libraries have not been detected. This software will not run without them.  Do you "
     "want to install the run-time libraries (%s) now? (Recommended)"},
    {122,
     "Only some of the game's run-time libraries have been detected. This software will not run without all "
     "of "
     "them.  Do you want to install the run-time libraries (%s) now? (Recommended)"},
    {123,
     "The run-time libraries (%s) are already installed. Reinstalling is only necessary if you have "
     "encountered "
     "problems with your existing installation.  Do you want to reinstall the run-time libraries now? (Not "
     "Recommended)"},
    {124,
     "Later versions of the game's run-time libraries have been detected.  Do you want to install the "
     "run-time libraries (%s) anyway? (Not Recommended)"},
    {130, "This will install QuickTime 3.0. Do you wish to continue? (Recommended)"},
    {131,
     "A previous install of QuickTime as been detected.  You only need to  reinstall QuickTime 3.0 if you "
     "have encountered problems. Do you wish to continue? (Not Recommended)"},
    {132,
     "A later version of QuickTime has been detected.  This will install QuickTime 3.0.  Do you wish to "
     "continue? (Not Recommended)"},
    {140, "Skarvel Web Page"},
    {141, "Please insert the %s CD into your CD-ROM drive."},
};

}  // namespace

// An unknown id such as 111 gives an empty text, never null, so the result can go straight into a
// std::string. The pointer stays valid for the whole run.
const char* LoadString(int id) {
    for (const Entry& e : kStrings)
        if (e.id == id) return e.text;
    return "";
}

// Replaces the first "%s" as plain text, not through printf, so a percent sign in arg does no
// harm. A text without the mark comes back unchanged.
std::string FormatString(int id, std::string_view arg) {
    std::string text = LoadString(id);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, arg);
    return text;
}

std::string QuoteCommand(const std::vector<std::string>& argv) {
    std::string out;
    for (const std::string& arg : argv) {
        if (!out.empty()) out += ' ';
        out += '\'';
        for (char c : arg) {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
            // added and a new one opened: it's becomes 'it'\''s'.
            if (c == '\'')
                out += "'\\''";
            else
                out += c;
        }
        out += '\'';
    }
    return out;
}

// Understands single quotes and backslashes only; double quotes and dollar signs are ordinary
// characters. An unclosed quote, a line break outside quotes or a missing program name gives
// nullopt.
std::optional<std::vector<std::string>> SplitCommand(std::string_view command) {
    std::vector<std::string> argv;
    std::string word;
    // Kept apart from word being empty, so that '' still yields an empty argument.
    bool inWord = false;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == ' ' || c == '\t') {
            if (inWord) argv.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '\'') {
            const std::size_t end = command.find('\'', i + 1);
            if (end == std::string_view::npos) return std::nullopt;
            // Appended, so touching pieces form one word: 'it'\''s' is read as it, then ', then s,
            // giving it's.
            word.append(command.substr(i + 1, end - i - 1));
            inWord = true;
            i = end;
        } else if (c == '\\' && i + 1 < command.size()) {
            word += command[++i];
            inWord = true;
        } else if (c == '\n' || c == '\r') {
            return std::nullopt;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) argv.push_back(word);
    if (argv.empty() || argv.front().empty()) return std::nullopt;
    return argv;
}

// An empty folder gives the name alone, since a slash added there would make it a path from the
// root.
std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

std::optional<FileVersion> ParseFileVersion(std::string_view text) {
    std::uint32_t parts[4] = {};
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t value = 0;
        std::size_t digits = 0;
        // Six digits at most keep value far from overflowing, and the test below then refuses what
        // does not fit 16 bits, such as 70000. Text after the fourth number is ignored.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6) {
            value = value * 10 + std::uint32_t(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || value > 0xFFFF) return std::nullopt;
        parts[i] = value;
        if (i < 3) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
    }
    return FileVersion{parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]};
}

std::optional<FileVersion> GetFileVersion(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Read in blocks; each block keeps the tail of the one before, so a marker across a block
    // boundary is found whole.
    const std::size_t kBlock = 1 << 20, kKeep = 64;
    const std::size_t markerLength = std::strlen(kFileVersionMarker);
    std::string buffer;
    std::string block(kBlock, '\0');
    while (in) {
        in.read(block.data(), std::streamsize(kBlock));
        const std::size_t got = std::size_t(in.gcount());
        if (got == 0) break;
        buffer.append(block.data(), got);
        std::size_t at = 0;
        while ((at = buffer.find(kFileVersionMarker, at)) != std::string::npos) {
            const std::size_t start = at + markerLength;
            const std::size_t end = buffer.find('\0', start);
            if (end == std::string::npos && in) break;  // the rest comes with the next block
            if (auto v = ParseFileVersion(
                    buffer.substr(start, (end == std::string::npos ? buffer.size() : end) - start)))
                return v;
            // A marker with no valid version after it is passed over and the search goes on behind
            // it.
            at = start;
        }
        if (buffer.size() > kKeep) buffer.erase(0, buffer.size() - kKeep);
    }
    return std::nullopt;
}

bool VersionAtLeast(FileVersion have, FileVersion minimum) {
    return have.ms > minimum.ms || (have.ms == minimum.ms && have.ls >= minimum.ls);
}

// Returns the first non-empty URL entry of the [InternetShortcut] section, or an empty string. The
// key is matched as "URL=" or "url=" only.
std::string ShortcutUrl(std::string_view text) {
    bool inSection = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        // Any other section header switches the search off again, so a URL line there is not
        // taken.
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[InternetShortcut]";
        } else if (inSection && line.size() > 4 &&
                   (line.substr(0, 4) == "URL=" || line.substr(0, 4) == "url=")) {
            return std::string(line.substr(4));
        }
    }
    return std::string();
}

}  // namespace porvex
