/*
 * Turns install manifests into entries, builds the lines they are made of, and decides which paths
 * such a line or a disc's file may carry. Reading runs from ReadManifest, which does the file
 * access, through ParseManifest to ParseEntry for each line; CopiedLine and MadeLine write the
 * form ParseEntry reads back. The name tests work on the text of a relative path alone, while
 * PlanCopies asks the file system, so that links are judged by where they end. The functions share
 * only constant tables, and hand results and messages back through their arguments.
 */
#include "launcher/Manifest.h"

#include "launcher/InstallJournal.h"
#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace fs = std::filesystem;

namespace porvex {

namespace {

// Files the game makes beside itself when it may write there: the resource table's user list, the
// font it unpacks, its logs. Not the player's: the uninstall removes them with the game, when this
// install found them missing (a file of that name that was there before is somebody else's).
const char* const kGameMade[] = {
    "ZANK.usr",          "Balonxb.ttf",       "quorlo.log",        "app.log",      "3dman.log",
    "tex.log",           "fatalerror.log",    "fileaccess.log",    "data.log",     "performance.log",
    "WorldObject.log",   "FilterInclude.log", "FilterExclude.log", "IOTimer.log",  "IO1.log",
    "IO2.log",           "IO3.log",           "IO4.log",           "Workshop.log", "StartUp.log",
    "ScriptParsing.log", "Sound.log",         "RouteNode.log",     "Cache.log"};

// Whether one part of a path is a name the installer keeps for its own work, in any letter case.
bool OwnNameAnyCase(const std::string& part) {
    if (pf::EqualNoCase(part, kJournalName) || pf::EqualNoCase(part, kLockName)) return true;
    std::string lower = part;
    for (char& c : lower) c = pf::LowerAscii(c);
    return InstallersOwnName(lower);  // the temporary and waiting-aside names
}

// The kind starts as Bad and changes only when the head before the first tab fits a known form. A
// line that fits none is still returned, with its path, rather than dropped. Later tabs belong to
// the path.
ManifestEntry ParseEntry(const std::string& line, bool legacy) {
    ManifestEntry entry;
    if (legacy) {
        entry.kind = ManifestEntry::Kind::Legacy;
        entry.path = line;
        return entry;
    }
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
        entry.path = line;
        return entry;
    }
    const std::string head = line.substr(0, tab);
    entry.path = line.substr(tab + 1);
    if (head == kManifestMade) {
        entry.kind = ManifestEntry::Kind::Made;
    } else if (head.rfind(std::string(kManifestCopied) + " ", 0) == 0) {
        unsigned long long size = 0;
        unsigned crc = 0;
        char tail = 0;
        // The trailing %c must find nothing: "copied 1234 0a1b2c3d" converts two fields and is
        // accepted, while a ninth hex digit lands in tail, makes the count 3 and leaves the entry
        // Bad.
        if (std::sscanf(head.c_str() + std::strlen(kManifestCopied), " %llu %8x%c", &size, &crc, &tail) ==
            2) {
            entry.kind = ManifestEntry::Kind::Copied;
            entry.print = {size, std::uint32_t(crc)};
        }
    }
    return entry;
}

}  // namespace

std::string CopiedLine(const std::string& path, Fingerprint print) {
    char head[64];
    // The CRC is padded to eight digits, so 0x1a2b is written as 00001a2b. The path follows
    // unescaped, so it must hold no line end.
    std::snprintf(head, sizeof head, "%s %" PRIu64 " %08" PRIx32 "\t", kManifestCopied, print.size,
                  print.crc);
    return head + path + "\n";
}

std::string MadeLine(const std::string& path) { return std::string(kManifestMade) + "\t" + path + "\n"; }

// Entries are appended to whatever the list holds, and blank lines are skipped. The first line
// must equal one of the two headers exactly; otherwise neither entries nor *legacy is touched.
bool ParseManifest(const std::string& text, std::vector<ManifestEntry>& entries, bool* legacy) {
    std::vector<std::string> lines = Lines(text);
    if (lines.empty() || (lines[0] != kManifestHeader && lines[0] != kManifestHeaderV1)) return false;
    const bool old = lines[0] == kManifestHeaderV1;
    if (legacy) *legacy = old;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (!lines[i].empty()) entries.push_back(ParseEntry(lines[i], old));
    return true;
}

bool ReadManifest(int folder, const std::string& name, const std::string& manifestPath,
                  std::vector<ManifestEntry>& entries, timespec& written, std::string& message,
                  std::string* text, bool* legacy) {
    std::string bytes, error;
    bool tooLong = false;
    struct stat st;
    // The type is tested before the read, so a link, a folder or a missing name ends here with the
    // same message as a failed read.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        !ReadBounded(folder, name, kListLimit, bytes, error, &tooLong)) {
        message = manifestPath + " is no install manifest";
        return false;
    }
    if (tooLong) {
        // Cut at the bound, its last line could name another file than it did.
        message = manifestPath + " is longer than " + std::to_string(kListLimit >> 20) +
                  " MB, more than any install writes";
        return false;
    }
    // ParseManifest only appends, so earlier entries must go first. The failures above leave the
    // caller's list as it was.
    entries.clear();
    if (!ParseManifest(bytes, entries, legacy)) {
        message = manifestPath + " is no install manifest";
        return false;
    }
    written = st.st_mtim;
    if (text) *text = std::move(bytes);
    return true;
}

std::span<const char* const> GameMadeFiles() { return kGameMade; }

// Compares the whole path, letter case included: "app.log" matches, "sub/app.log" does not.
bool GameMade(const std::string& relative) {
    for (const char* made : kGameMade)
        if (relative == made) return true;
    return false;
}

bool RuntimeLibrary(const std::string& relative) {
    const std::string runtime = std::string(kRuntimeFolder) + "/";
    // Something must follow the slash, and no further slash may: "runtime/libz.so" passes,
    // "runtime/" and "runtime/a/b" do not.
    return relative.size() > runtime.size() && relative.compare(0, runtime.size(), runtime) == 0 &&
           relative.find('/', runtime.size()) == std::string::npos;
}

bool NamesInstallersOwn(const std::string& relative) {
    // The manifest's name counts only as the whole path, whereas the names tested below count in
    // any part of it.
    if (pf::EqualNoCase(relative, kManifestName)) return true;
    for (std::size_t at = 0; at <= relative.size();) {
        const std::size_t end = std::min(relative.find('/', at), relative.size());
        if (OwnNameAnyCase(relative.substr(at, end - at))) return true;
        at = end + 1;
    }
    return false;
}

bool MayName(const ManifestEntry& entry) {
    if (InPlayersTracks(entry.path)) return false;
    // Only Made entries are narrowed by name. Copied, Legacy and Bad ones pass on their path
    // alone, so a true result does not mean the line was well formed.
    return entry.kind != ManifestEntry::Kind::Made || GameMade(entry.path) || RuntimeLibrary(entry.path);
}

bool Inside(const fs::path& folder, const fs::path& path) {
    const std::string f = folder.string(), p = path.string();
    // The slash test keeps "/disc2/a" from counting as inside "/disc". The folder must come
    // without a trailing slash, and is not inside itself.
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

std::string DiscNameProblem(const std::string& relative) {
    if (!PlainRelative(relative)) return "which is no path inside the disc";
    // A line end would end the file's manifest line there, and start another.
    if (relative.find_first_of("\r\n") != std::string::npos) return "a name no manifest line can hold";
    // The installer's own names would have one file's bytes put in another's place (".a.part" is
    // where "a" is written), and nothing an install writes may go among the player's tracks: no
    // uninstall would take it away.
    if (NamesInstallersOwn(relative)) return "a name the installer keeps for its own work";
    if (InPlayersTracks(relative)) return "in the folder of the player's saved tracks";
    return std::string();
}

bool PlanCopies(const fs::path& source, const std::string& disc, const std::vector<DiscFile>& files,
                std::vector<Planned>& plan, std::string& message) {
    std::error_code ec;
    for (const DiscFile& file : files) {
        // weakly_canonical accepts a path whose end does not exist, so a missing file gets as far
        // as the regular-file test and its own message.
        const fs::path from = fs::weakly_canonical(source / file.onDisc, ec);
        if (ec || !Inside(source, from)) {
            message = Shown(file.onDisc) + " on the disc is a link leading out of the disc folder " + disc;
            return false;
        }
        if (!fs::is_regular_file(fs::symlink_status(from, ec))) {
            message = Shown(file.onDisc) + " is missing from the disc folder " + disc + " or is no file";
            return false;
        }
        // Files planned before a failure stay in plan, so it is complete only when the function
        // returns true.
        plan.push_back({file.relative, from});
    }
    return true;
}

std::string FirstNameTooLong(const std::vector<std::string>& relatives, const fs::path& target) {
    for (const std::string& relative : relatives) {
        const std::string leaf = LeafOf(relative);
        // Both working names are built from the leaf, and the longer one sets the limit. If "a" is
        // staged as ".a.part", it needs 7 characters instead of 1.
        const std::size_t leafMost =
            std::max(StagedName(leaf).size(), AsideName(leaf, kAsideNames - 1).size());
        std::size_t partMost = leafMost;
        for (std::size_t at = 0; at <= relative.size();) {
            const std::size_t end = std::min(relative.find('/', at), relative.size());
            partMost = std::max(partMost, end - at);
            at = end + 1;
        }
        // PATH_MAX counts the terminating null, hence >=. With a limit of 4096, a target of 4000,
        // a slash, a relative path of 88 and 6 added characters make 4095 and fit; one more is
        // refused.
        if (partMost > NAME_MAX ||
            target.string().size() + 1 + relative.size() + (leafMost - leaf.size()) >= PATH_MAX)
            return relative;
    }
    return std::string();
}

}  // namespace porvex
