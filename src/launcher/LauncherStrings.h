#pragma once
// The launcher's string table (English, United Kingdom) by id, and the small text helpers its
// descriptors share: argv quoting of stored commands, the game's file version, the web page
// shortcut.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace porvex {

// The text of a string id; "" for an id the table lacks.
const char* LoadString(int id);
// text with its first "%s" replaced by arg.
std::string FormatString(int id, std::string_view arg);

// Commands are stored in the settings as argv quoted for a POSIX shell ('...' with '\'' for a
// quote), so a path with blanks or quotes comes back whole. Split refuses an unterminated quote
// and an empty command (nullopt); bare words split at blanks.
std::string QuoteCommand(const std::vector<std::string>& argv);
std::optional<std::vector<std::string>> SplitCommand(std::string_view command);

// folder joined with name by one "/", whether or not folder ends in one.
std::string JoinPath(std::string_view folder, std::string_view name);

// The game's file version: the marker "SKARVEL_FILEVERSION=a.b.c.d" built into the program
// (ELF files carry no version resource). ms = a<<16|b, ls = c<<16|d.
struct FileVersion {
    std::uint32_t ms = 0, ls = 0;
};
inline constexpr const char* kFileVersionMarker = "SKARVEL_FILEVERSION=";
std::optional<FileVersion> ParseFileVersion(std::string_view text);  // "0.1.4.5"
// The version in the file at path; nullopt when the file or its marker is missing.
std::optional<FileVersion> GetFileVersion(const std::string& path);
// MS greater, or MS equal and LS not smaller.
bool VersionAtLeast(FileVersion have, FileVersion minimum);

// The URL= line of an Internet shortcut's [InternetShortcut] section; "" when there is none.
std::string ShortcutUrl(std::string_view fileText);

}  // namespace porvex
