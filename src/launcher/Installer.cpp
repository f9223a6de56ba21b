#include "launcher/Installer.h"

#include "launcher/InstallFiles.h"
#include "launcher/LauncherStrings.h"
#include "launcher/ProductInfo.h"
#include "platform/fs.h"
#include "platform/settings.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

namespace fs = std::filesystem;

namespace porvex {

namespace {

// Bounds of the lists read here: far above any real disc or install, far below trouble.
constexpr std::size_t kListLimit = 16u << 20;

// The disc's files that stay on the disc: the launcher and what only it uses.
bool StaysOnDisc(const std::string& relative) {
    static const char* const kOwn[] = {"Porvex", "_isetup", "libdsetup.so", kManifestName, kDiscListName};
    for (const char* own : kOwn)
        if (relative == own) return true;
    return relative == "redist" || relative.rfind("redist/", 0) == 0;
}

// Files the game makes beside itself when it may write there: the resource table's user list, the
// font it unpacks, its logs. Not the player's: the uninstall removes them with the game, when this
// install found them missing (a file of that name that was there before is somebody else's).
const char* const kGameMade[] = {
    "ZANK.usr",          "Balonxb.ttf",       "quorlo.log",        "app.log",      "3dman.log",
    "tex.log",           "fatalerror.log",    "fileaccess.log",    "data.log",     "performance.log",
    "WorldObject.log",   "FilterInclude.log", "FilterExclude.log", "IOTimer.log",  "IO1.log",
    "IO2.log",           "IO3.log",           "IO4.log",           "Workshop.log", "StartUp.log",
    "ScriptParsing.log", "Sound.log",         "RouteNode.log",     "Cache.log"};

bool GameMade(const std::string& relative) {
    for (const char* made : kGameMade)
        if (relative == made) return true;
    return false;
}

// Where the game saves the player's tracks (and their pictures). The game finds its folders
// whatever the case of their names, so a folder of another case is the player's as well.
constexpr std::string_view kPlayersTracks = "SavedTracks/";

bool InPlayersTracks(const std::string& relative) {
    return relative.size() > kPlayersTracks.size() &&
           ::strncasecmp(relative.c_str(), kPlayersTracks.data(), kPlayersTracks.size()) == 0;
}

// A library the run-time set-up (libdsetup.so) copied into the install's "runtime" folder, which
// it lists as made.
bool RuntimeLibrary(const std::string& relative) {
    constexpr std::string_view kRuntime = "runtime/";
    return relative.size() > kRuntime.size() && relative.compare(0, kRuntime.size(), kRuntime) == 0 &&
           relative.find('/', kRuntime.size()) == std::string::npos;
}

bool Inside(const fs::path& folder, const fs::path& path) {
    const std::string f = folder.string(), p = path.string();
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

// A relative path of plain names: no leading "/", no "", "." or ".." part, no NUL.
bool PlainRelative(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) return false;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part.empty() || part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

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

struct Fingerprint {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    bool operator==(const Fingerprint&) const = default;
};

bool FingerprintOf(int fd, Fingerprint& out) { return ReadWithCrc(fd, out.crc, out.size); }

// The regular file name in folder (never through a link); false when it is none or unreadable.
bool FingerprintAt(int folder, const std::string& name, Fingerprint& out, timespec* modified = nullptr) {
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (modified) *modified = st.st_mtim;
    return FingerprintOf(fd.Get(), out);
}

bool Later(const timespec& a, const timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// One line of a manifest.
struct ManifestEntry {
    enum class Kind { Copied, Made, Legacy, Bad } kind = Kind::Bad;
    std::string path;
    Fingerprint print;
};

std::string CopiedLine(const std::string& path, Fingerprint print) {
    char head[64];
    std::snprintf(head, sizeof head, "%s %" PRIu64 " %08" PRIx32 "\t", kManifestCopied, print.size,
                  print.crc);
    return head + path + "\n";
}

std::string MadeLine(const std::string& path) { return std::string(kManifestMade) + "\t" + path + "\n"; }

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
        if (std::sscanf(head.c_str() + std::strlen(kManifestCopied), " %llu %8x%c", &size, &crc, &tail) ==
            2) {
            entry.kind = ManifestEntry::Kind::Copied;
            entry.print = {size, std::uint32_t(crc)};
        }
    }
    return entry;
}

// Whether a manifest line may name its file at all. A "made" line only a file the game makes, or
// a library of the run-time set-up: it is removed as it is found. A line of an earlier build
// carries no fingerprint, so nothing in the folder where the game saves the player's tracks is
// taken from one.
bool MayName(const ManifestEntry& entry) {
    switch (entry.kind) {
    case ManifestEntry::Kind::Made: return GameMade(entry.path) || RuntimeLibrary(entry.path);
    case ManifestEntry::Kind::Legacy: return !InPlayersTracks(entry.path);
    default: return true;
    }
}

// A manifest's lines; false when the text is no manifest.
bool ParseManifest(const std::string& text, std::vector<ManifestEntry>& entries) {
    std::vector<std::string> lines = Lines(text);
    if (lines.empty() || (lines[0] != kManifestHeader && lines[0] != kManifestHeaderV1)) return false;
    const bool legacy = lines[0] == kManifestHeaderV1;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (!lines[i].empty()) entries.push_back(ParseEntry(lines[i], legacy));
    return true;
}

std::string ParentOf(const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string LeafOf(const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// How many free names are tried for the file an install replaces, while it waits aside.
constexpr int kAsideNames = 100;

std::string AsideName(const std::string& leaf, int n) {
    return "." + leaf + ".was" + (n ? std::to_string(n) : std::string());
}

// The journal of an install under way, beside the manifest. Every step is written down before it
// is taken, so that an install stopped at any moment (killed, the machine switched off) is
// finished or taken back by whatever runs next in the folder, the next install or the uninstall,
// and the folder is left whole or as it was. Its lines:
//   "root": the install made the install folder;
//   "folder\t<path>": a folder it makes; "stage\t<path>": a file it writes under its temporary
//   name (StagedName);
//   "place <aside> <size> <crc-32 in hex>\t<path>": a staged file it puts in place, the file
//   there before moved to AsideName(leaf, aside) first (-1: there was none);
//   "commit": the manifest stands, the install is to be finished; "undo": it is to be taken back.
constexpr const char* kJournalName = ".Uninst.isu.journal";
constexpr const char* kJournalHeader = "# Skarvel install journal 1";

struct Journal {
    struct Placed {
        std::string path;
        int aside = -1;
        Fingerprint print;  // of the file put in place
    };
    bool rootMade = false;
    std::vector<std::string> folders;  // outermost first
    std::vector<std::string> staged;
    std::vector<Placed> placed;  // in the order they were put in place
    bool committed = false;
};

std::string PlacedLine(const Journal::Placed& p) {
    char head[80];
    std::snprintf(head, sizeof head, "place %d %" PRIu64 " %08" PRIx32 "\t", p.aside, p.print.size,
                  p.print.crc);
    return head + p.path + "\n";
}

// "place <aside> <size> <crc>"
bool ParsePlaced(const std::string& head, Journal::Placed& p) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at <= head.size();) {
        std::size_t end = head.find(' ', at);
        if (end == std::string::npos) end = head.size();
        words.emplace_back(head.data() + at, end - at);
        at = end + 1;
    }
    const auto number = [](std::string_view word, auto& out, int base) {
        const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out, base);
        return ec == std::errc() && end == word.data() + word.size() && !word.empty();
    };
    return words.size() == 4 && words[0] == "place" && number(words[1], p.aside, 10) && p.aside >= -1 &&
           p.aside < kAsideNames && number(words[2], p.print.size, 10) && words[3].size() <= 8 &&
           number(words[3], p.print.crc, 16);
}

// False when the text is no journal. A last line without its line end was cut short by the stop:
// its step was never taken.
bool ParseJournal(std::string text, Journal& journal) {
    const std::size_t end = text.rfind('\n');
    text.resize(end == std::string::npos ? 0 : end + 1);
    const std::vector<std::string> lines = Lines(text);
    if (lines.empty()) return true;  // stopped before its first line
    if (lines[0] != kJournalHeader) return false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line == "root") {
            journal.rootMade = true;
            continue;
        }
        if (line == "commit" || line == "undo") {
            journal.committed = line == "commit";
            continue;
        }
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) return false;
        const std::string head = line.substr(0, tab), path = line.substr(tab + 1);
        Journal::Placed placed{path, -1, {}};
        if (!PlainRelative(path)) return false;
        if (head == "folder")
            journal.folders.push_back(path);
        else if (head == "stage")
            journal.staged.push_back(path);
        else if (ParsePlaced(head, placed))
            journal.placed.push_back(std::move(placed));
        else
            return false;
    }
    return true;
}

// The folder that holds relative, opened below root without a link; invalid when there is none.
UniqueFd FolderOf(int root, const std::string& relative) {
    std::string error;
    return OpenBelow(root, ParentOf(relative), false, nullptr, error);
}

void RemoveStaged(int root, const Journal& journal) {
    for (const std::string& path : journal.staged) {
        const UniqueFd folder = FolderOf(root, path);
        const std::string part = StagedName(LeafOf(path));
        if (folder.Valid() && KindAt(folder.Get(), part) != EntryKind::Other)
            ::unlinkat(folder.Get(), part.c_str(), 0);
    }
}

// Takes back what the journal's install did, its last step first: every file it replaced is put
// back, every file it added goes, and every folder it made while empty. Whatever a journal says,
// nothing in the player's tracks is touched.
void TakeBack(int root, const Journal& journal) {
    for (auto it = journal.placed.rbegin(); it != journal.placed.rend(); ++it) {
        const UniqueFd folder = FolderOf(root, it->path);
        if (!folder.Valid() || InPlayersTracks(it->path)) continue;
        const std::string leaf = LeafOf(it->path);
        Fingerprint have;
        if (it->aside >= 0) {
            const std::string aside = AsideName(leaf, it->aside);
            if (KindAt(folder.Get(), aside) != EntryKind::Missing)
                ::renameat(folder.Get(), aside.c_str(), folder.Get(), leaf.c_str());
        } else if (FingerprintAt(folder.Get(), leaf, have) && have == it->print) {
            ::unlinkat(folder.Get(), leaf.c_str(), 0);
        }
    }
    RemoveStaged(root, journal);
    for (auto it = journal.folders.rbegin(); it != journal.folders.rend(); ++it)
        if (const UniqueFd folder = FolderOf(root, *it); folder.Valid())
            ::unlinkat(folder.Get(), LeafOf(*it).c_str(), AT_REMOVEDIR);  // only while empty
}

// The install stands: the files it replaced go.
void Finish(int root, const Journal& journal) {
    for (const Journal::Placed& p : journal.placed)
        if (const UniqueFd folder = FolderOf(root, p.path);
            folder.Valid() && p.aside >= 0 && !InPlayersTracks(p.path))
            ::unlinkat(folder.Get(), AsideName(LeafOf(p.path), p.aside).c_str(), 0);
    RemoveStaged(root, journal);
}

// Finishes or takes back an install that was stopped before it was done, as the journal it left in
// the install folder (root, at rootPath) says; nothing when it left none. False with the message
// when the journal cannot be read: it stays, and with it everything it records.
bool Recover(int root, const std::string& rootPath, Journal& journal, std::string& message) {
    const EntryKind kind = KindAt(root, kJournalName);
    if (kind == EntryKind::Missing) return true;
    std::string text, error;
    bool tooLong = false;
    if (kind != EntryKind::File || !ReadBounded(root, kJournalName, kListLimit, text, error, &tooLong) ||
        tooLong || !ParseJournal(text, journal)) {
        message =
            JoinPath(rootPath, kJournalName) + ", the record of an install that was stopped, cannot be read";
        return false;
    }
    if (journal.committed)
        Finish(root, journal);
    else
        TakeBack(root, journal);
    ::unlinkat(root, kJournalName, 0);
    return true;
}

// The install under way, each step written down in its journal before it is taken, so that a
// failure (or the next run, after a stop) can take it back and leave the install folder as it was.
class InstallTransaction {
public:
    // A file waiting under its temporary name to be put in place.
    struct Staged {
        std::unique_ptr<StagedFile> file;
        std::string relative;
        Fingerprint print;
    };

    InstallTransaction(UniqueFd root, bool rootMade) : m_root(std::move(root)) {
        m_journal.rootMade = rootMade;
    }
    ~InstallTransaction() {
        if (!m_done) RollBack();
    }
    int Root() const { return m_root.Get(); }
    // Starts the journal; false with error when it cannot be written.
    bool Begin(std::string& error) {
        m_log = UniqueFd(::openat(Root(), kJournalName,
                                  O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!m_log.Valid()) {
            error = std::string(kJournalName) + ": " + std::strerror(errno);
            return false;
        }
        return Note(std::string(kJournalHeader) + "\n" + (m_journal.rootMade ? "root\n" : ""), error);
    }
    // The folder relative below the install folder, made when missing; -1 with error when a part
    // of it is a link or no folder.
    int Folder(const std::string& relative, std::string& error) {
        if (auto it = m_folders.find(relative); it != m_folders.end()) return it->second.Get();
        for (std::size_t end = 0; end != std::string::npos;) {
            end = relative.find('/', end + 1);
            const std::string part = relative.substr(0, end);
            if (!part.empty() && KindAt(Root(), part) == EntryKind::Missing) {
                if (!Note("folder\t" + part + "\n", error)) return -1;
                m_journal.folders.push_back(part);
            }
        }
        UniqueFd fd = OpenBelow(Root(), relative, true, nullptr, error);
        if (!fd.Valid()) return -1;
        const int raw = fd.Get();
        m_folders.emplace(relative, std::move(fd));
        return raw;
    }
    // Opens relative (in folder) under its temporary name, to be written and put in place; null
    // with error when it cannot be.
    Staged* Stage(const std::string& relative, int folder, mode_t mode, std::string& error) {
        if (!Note("stage\t" + relative + "\n", error)) return nullptr;
        m_journal.staged.push_back(relative);
        auto file = std::make_unique<StagedFile>();
        if (!file->Open(folder, LeafOf(relative), mode, error)) return nullptr;
        staged.push_back({std::move(file), relative, {}});
        return &staged.back();
    }
    std::vector<Staged> staged;  // waiting to be put in place, the manifest last
    // Puts a staged file in place. The file it replaces is first moved aside under a free name
    // beside it, to be put back should the install fail later.
    bool Place(Staged& s, std::string& error) {
        const int folder = s.file->Folder();
        const std::string name = s.file->Name();
        Journal::Placed placed{s.relative, -1, s.print};
        if (KindAt(folder, name) != EntryKind::Missing) {
            for (int n = 0; n < kAsideNames && placed.aside < 0; ++n)
                if (KindAt(folder, AsideName(name, n)) == EntryKind::Missing) placed.aside = n;
            if (placed.aside < 0) {
                error = name + ": no free name to keep the file it replaces";
                return false;
            }
        }
        if (!Note(PlacedLine(placed), error)) return false;
        m_journal.placed.push_back(placed);
        if (placed.aside >= 0 &&
            ::renameat(folder, name.c_str(), folder, AsideName(name, placed.aside).c_str()) != 0) {
            error = name + ": " + std::strerror(errno);
            return false;
        }
        return s.file->Commit(error);
    }
    // Everything is in place: from here on a stop finishes the install.
    bool Commit(std::string& error) {
        if (!Note("commit\n", error)) return false;
        m_journal.committed = true;
        return true;
    }
    // The install stands: the files it replaced go, and then its journal.
    void Done() {
        m_done = true;
        Finish(Root(), m_journal);
        ::unlinkat(Root(), kJournalName, 0);
    }
    void RollBack() {
        if (m_done) return;
        m_done = true;
        if (!m_log.Valid()) return;  // nothing was begun
        std::string ignored;
        if (m_journal.committed) Note("undo\n", ignored);  // a stop from here on takes back too
        staged.clear();                                    // their temporary files go
        TakeBack(Root(), m_journal);
        ::unlinkat(Root(), kJournalName, 0);
    }

private:
    // Appends to the journal. After a failed write nothing more is appended: a line cut short
    // must stay the last.
    bool Note(const std::string& text, std::string& error) {
        if (!m_broken && ::write(m_log.Get(), text.data(), text.size()) == ssize_t(text.size())) return true;
        m_broken = true;
        error = std::string(kJournalName) + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }

    UniqueFd m_root, m_log;
    std::map<std::string, UniqueFd> m_folders;
    Journal m_journal;
    bool m_broken = false;
    bool m_done = false;
};

// What the disc is made of: its list, every name a plain path inside the disc (the files that
// stay on the disc left out). False with the message when the list is missing or wrong.
bool ReadDiscList(int discFolder, const std::string& disc, std::set<std::string>& listed, std::string& error,
                  std::string& message) {
    std::string listText;
    bool tooLong = false;
    if (!ReadBounded(discFolder, kDiscListName, kListLimit, listText, error, &tooLong) || tooLong) {
        message = "the disc folder " + disc + " has no usable list of its files (" +
                  (tooLong ? std::string(kDiscListName) + ": too long" : error) + "): nothing was installed";
        return false;
    }
    std::vector<std::string> lines = Lines(listText);
    if (lines.empty() || lines[0] != kDiscListHeader) {
        message = std::string(kDiscListName) + " on " + disc + " is no disc list: nothing was installed";
        return false;
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty() || StaysOnDisc(lines[i])) continue;
        if (!PlainRelative(lines[i])) {
            message = std::string(kDiscListName) + " names \"" + lines[i] +
                      "\", which is no path inside the disc: nothing was installed";
            return false;
        }
        listed.insert(lines[i]);
    }
    return true;
}

// A listed file and where on the disc it is read from.
struct Planned {
    std::string relative;
    fs::path from;
};

// Each listed file must be a file of the disc. A link that stays inside is copied under its own
// name from what it points at; one that leads out of the disc would install somebody else's
// file, and refuses the disc.
bool PlanCopies(const fs::path& source, const std::string& disc, const std::set<std::string>& listed,
                std::vector<Planned>& plan, std::string& message) {
    std::error_code ec;
    for (const std::string& relative : listed) {
        const fs::path from = fs::weakly_canonical(source / relative, ec);
        if (ec || !Inside(source, from)) {
            message = relative + " on the disc is a link leading out of the disc folder " + disc +
                      ": nothing was installed";
            return false;
        }
        if (!fs::is_regular_file(fs::symlink_status(from, ec))) {
            message = relative + " is missing from the disc folder " + disc +
                      " or is no file: nothing was installed";
            return false;
        }
        plan.push_back({relative, from});
    }
    return true;
}

// The install folder opened, made when missing with the folders of its path that this install
// makes in madeAbove, outermost last. Not valid, with the message, when it cannot be made.
UniqueFd MakeInstallFolder(const fs::path& target, std::vector<fs::path>& madeAbove, std::string& message) {
    std::error_code ec;
    for (fs::path up = target; !up.empty() && !fs::exists(fs::symlink_status(up, ec));
         up = up.parent_path()) {
        madeAbove.push_back(up);
        if (up == up.parent_path()) break;
    }
    fs::create_directories(target, ec);
    UniqueFd rootFd = OpenFolder(target.string());
    if (!rootFd.Valid()) {
        message = "the install folder " + target.string() +
                  " cannot be made: " + (ec ? ec.message() : std::string(std::strerror(errno)));
        for (const fs::path& made : madeAbove) fs::remove(made, ec);
    }
    return rootFd;
}

// The previous install's manifest, which tells which files are ours to replace.
struct PreviousInstall {
    std::map<std::string, ManifestEntry> entries;
    std::string text;
    timespec time{};

    // Ours: what the previous install copied and nobody changed since.
    bool Ours(const std::string& relative, Fingerprint have, timespec modified) const {
        const auto it = entries.find(relative);
        if (it == entries.end()) return false;
        switch (it->second.kind) {
        case ManifestEntry::Kind::Copied: return it->second.print == have;
        case ManifestEntry::Kind::Legacy: return !Later(modified, time);
        default: return false;
        }
    }
};

// False with the message when the manifest's name holds a link or no file; a manifest that
// cannot be read, or is longer than any install writes, counts as none.
bool ReadPreviousInstall(int root, PreviousInstall& previous, std::string& error, std::string& message) {
    const EntryKind manifestKind = KindAt(root, kManifestName);
    if (manifestKind == EntryKind::Link || manifestKind == EntryKind::Other) {
        message = "the install folder's " + std::string(kManifestName) + " is a link or no file";
        return false;
    }
    if (manifestKind == EntryKind::File) {
        std::vector<ManifestEntry> entries;
        struct stat st;
        if (::fstatat(root, kManifestName, &st, AT_SYMLINK_NOFOLLOW) == 0) previous.time = st.st_mtim;
        bool tooLong = false;
        if (ReadBounded(root, kManifestName, kListLimit, previous.text, error, &tooLong) && !tooLong &&
            ParseManifest(previous.text, entries))
            for (ManifestEntry& e : entries)
                if (PlainRelative(e.path) && MayName(e)) previous.entries[e.path] = e;
    }
    return true;
}

// What the copies did: the files the install folder now holds from the disc with their
// fingerprints, and those kept as the player changed them.
struct CopyOutcome {
    std::map<std::string, Fingerprint> copied;
    std::vector<std::string>& kept;
};

// Stages a copy of each planned file that the install folder does not hold already and that is
// not the player's (changed since the previous install put it there). False with the message at
// the first file that cannot be copied.
bool StageCopies(InstallTransaction& t, const std::vector<Planned>& plan, const PreviousInstall& previous,
                 CopyOutcome& outcome, std::string& error, std::string& message) {
    for (const Planned& p : plan) {
        const std::string leaf = LeafOf(p.relative);
        const int folder = t.Folder(ParentOf(p.relative), error);
        if (folder < 0) {
            message = "cannot write " + p.relative + " into the install folder (" + error + ")";
            return false;
        }
        UniqueFd from(::open(p.from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        if (!from.Valid() || ::fstat(from.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            message = "cannot read " + p.relative + " on the disc: " + std::strerror(errno);
            return false;
        }
        const EntryKind there = KindAt(folder, leaf);
        if (there == EntryKind::Link || there == EntryKind::Other) {
            message = p.relative + " in the install folder is a link or no file";
            return false;
        }
        if (there == EntryKind::File) {
            Fingerprint have, want;
            timespec modified{};
            if (!FingerprintAt(folder, leaf, have, &modified) || !FingerprintOf(from.Get(), want) ||
                ::lseek(from.Get(), 0, SEEK_SET) != 0) {
                message = "cannot read " + p.relative;
                return false;
            }
            if (have == want) {  // holds the disc's file already
                outcome.copied[p.relative] = want;
                continue;
            }
            if (!previous.Ours(p.relative, have, modified)) {
                outcome.kept.push_back(p.relative);
                continue;
            }
        }
        InstallTransaction::Staged* staged = t.Stage(p.relative, folder, st.st_mode, error);
        if (!staged || !staged->file->CopyFrom(from.Get(), error, &staged->print.crc, &staged->print.size) ||
            !staged->file->Close(error)) {
            message = "cannot copy " + p.relative + ": " + error;
            return false;
        }
        outcome.copied[p.relative] = staged->print;
    }
    return true;
}

// The new manifest: what this install copied; what the previous one copied and this disc no
// longer has, while it is ours; and the files the game makes that are not the player's. Looking at
// the previous install's files makes no folder: a line may name one that never was.
std::string ManifestText(const InstallTransaction& t, const CopyOutcome& outcome,
                         const std::set<std::string>& listed, const PreviousInstall& previous) {
    std::string manifest = std::string(kManifestHeader) + "\n";
    for (const auto& [relative, print] : outcome.copied) manifest += CopiedLine(relative, print);
    const std::set<std::string> kept(outcome.kept.begin(), outcome.kept.end());
    for (const auto& [relative, entry] : previous.entries) {
        if (listed.count(relative) || kept.count(relative) || GameMade(relative)) continue;
        std::string error;
        const UniqueFd folder = OpenBelow(t.Root(), ParentOf(relative), false, nullptr, error);
        Fingerprint have;
        timespec modified{};
        if (folder.Valid() && FingerprintAt(folder.Get(), LeafOf(relative), have, &modified) &&
            previous.Ours(relative, have, modified))
            manifest += CopiedLine(relative, have);
        else if (entry.kind == ManifestEntry::Kind::Made)
            manifest += MadeLine(relative);
    }
    for (const char* made : kGameMade)
        if (!listed.count(made) &&
            (previous.entries.count(made) || KindAt(t.Root(), made) == EntryKind::Missing))
            manifest += MadeLine(made);
    return manifest;
}

// Settings values changed one after another, each remembered as it was, so that a failure part
// way can put back those already changed.
class SettingsEdit {
public:
    explicit SettingsEdit(std::string path) : m_path(std::move(path)) {}
    // Sets the value, or deletes it when value is empty; true when it is so (a value to delete
    // that is not there is no failure).
    bool Set(const char* key, const char* name, const std::optional<std::string>& value) {
        pf::Settings settings(m_path, key);
        Was was{key, name, false, {}};
        was.had = settings.ReadString(name, was.value);
        if (value ? was.had && was.value == *value : !was.had) return true;
        if (!(value ? settings.WriteString(name, *value) : settings.DeleteValue(name))) return false;
        m_changed.push_back(std::move(was));
        return true;
    }
    // Puts back every value changed, the last first; false when one could not be.
    bool PutBack() {
        bool all = true;
        for (auto it = m_changed.rbegin(); it != m_changed.rend(); ++it) {
            pf::Settings settings(m_path, it->key);
            all =
                (it->had ? settings.WriteString(it->name, it->value) : settings.DeleteValue(it->name)) && all;
        }
        m_changed.clear();
        return all;
    }

private:
    struct Was {
        const char* key;
        const char* name;
        bool had;
        std::string value;
    };
    std::string m_path;
    std::vector<Was> m_changed;
};

// A settings value, by its key and name.
struct SettingName {
    const char* key;
    const char* name;
};

// The settings values that name the install in folder with its manifest: "Path", and the
// uninstall entry where this build keeps it and where earlier builds did.
std::vector<SettingName> NamesOfInstall(const std::string& settingsPath, const fs::path& folder,
                                        const fs::path& manifest) {
    std::vector<SettingName> named;
    std::error_code ec;
    std::string value;
    if (pf::Settings(settingsPath, pf::kSettingsKey).ReadString("Path", value) &&
        fs::weakly_canonical(value, ec) == folder)
        named.push_back({pf::kSettingsKey, "Path"});
    for (const char* key : {kUninstallKey, kOldUninstallKey}) {
        if (!pf::Settings(settingsPath, key).ReadString(kUninstallValue, value)) continue;
        const auto argv = SplitCommand(value);
        if (argv && argv->size() >= 2 && fs::weakly_canonical((*argv)[1], ec) == manifest)
            named.push_back({key, kUninstallValue});
    }
    return named;
}

// What a settings file that cannot be written is, for the player.
std::string UnwritableSettings() {
    return "it is read-only, larger than " + std::to_string(pf::Settings::kMaxFileBytes >> 20) +
           " MB or cannot be read, and is left as it is";
}

}  // namespace

std::string DefaultInstallFolder() {
    if (const char* dir = std::getenv("SKARVEL_INSTALL_DIR"); dir && *dir) return dir;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return JoinPath(data, "zibo-skarvel");
    const char* home = std::getenv("HOME");
    return JoinPath(home && *home ? home : "/tmp", ".local/share/zibo-skarvel");
}

InstallResult InstallFromDisc(const std::string& disc, const std::string& installFolder,
                              const std::string& settingsPath) {
    InstallResult result;
    std::error_code ec;
    if (!pf::IsRegularFile(JoinPath(disc, "resource.cfg")) || !pf::IsRegularFile(JoinPath(disc, "_kvr"))) {
        result.message = "the disc folder " + disc + " holds no game (" +
                         (pf::IsRegularFile(JoinPath(disc, "_kvr")) ? "resource.cfg" : "_kvr") +
                         " is missing): nothing was installed";
        return result;
    }
    const fs::path source = fs::canonical(disc, ec);
    const UniqueFd discFd = OpenFolder(source.string());
    if (ec || !discFd.Valid()) {
        result.message = "the disc folder " + disc + " cannot be read: nothing was installed";
        return result;
    }
    std::string error, message;
    std::set<std::string> listed;
    std::vector<Planned> plan;
    if (!ReadDiscList(discFd.Get(), disc, listed, error, result.message) ||
        !PlanCopies(source, disc, listed, plan, result.message))
        return result;

    const fs::path target = fs::absolute(installFolder, ec).lexically_normal();
    if (fs::weakly_canonical(target, ec) == source || Inside(source, fs::weakly_canonical(target, ec))) {
        result.message = "the install folder " + target.string() + " lies on the disc folder " + disc;
        return result;
    }
    // A settings file that could not record the install is found before anything is made (one
    // read only in part is never rewritten: its end would be lost).
    if (const pf::Settings game(settingsPath, pf::kSettingsKey); !game.CanWrite()) {
        result.message = "cannot record the install in the settings file " + game.Path() + ": " +
                         UnwritableSettings() + ": nothing was installed";
        return result;
    }
    std::vector<fs::path> madeAbove;
    UniqueFd rootFd = MakeInstallFolder(target, madeAbove, result.message);
    if (!rootFd.Valid()) return result;
    // What a stopped install left is finished or taken back before this one looks at the folder.
    Journal stopped;
    if (!Recover(rootFd.Get(), target.string(), stopped, message)) {
        for (const fs::path& made : madeAbove) fs::remove(made, ec);
        result.message = message + ": nothing was installed";
        return result;
    }
    const bool rootMade = !madeAbove.empty() || (stopped.rootMade && !stopped.committed);
    auto fail = [&](InstallTransaction& t, const std::string& why) {
        t.RollBack();
        for (const fs::path& made : madeAbove) fs::remove(made, ec);  // only when empty
        if (rootMade) fs::remove(target, ec);
        result.copied.clear();
        result.kept.clear();
        result.message = why + ": nothing was installed";
        return result;
    };
    InstallTransaction t(std::move(rootFd), rootMade);
    if (!t.Begin(error))
        return fail(t, "cannot write into the install folder " + target.string() + ": " + error);

    PreviousInstall previous;
    if (!ReadPreviousInstall(t.Root(), previous, error, message)) return fail(t, message);
    CopyOutcome outcome{{}, result.kept};
    if (!StageCopies(t, plan, previous, outcome, error, message)) return fail(t, message);
    const std::string manifestPath = (target / kManifestName).string();
    {
        const std::string manifest = ManifestText(t, outcome, listed, previous);
        InstallTransaction::Staged* file = t.Stage(kManifestName, t.Root(), 0644, error);
        if (!file || !file->file->Write(manifest.data(), manifest.size(), error) || !file->file->Close(error))
            return fail(t, "cannot write " + manifestPath + ": " + error);
        file->print = {manifest.size(), std::uint32_t(::crc32(::crc32(0L, Z_NULL, 0),
                                                              reinterpret_cast<const Bytef*>(manifest.data()),
                                                              uInt(manifest.size())))};
    }
    // All staged: now in place, together, the manifest last.
    for (InstallTransaction::Staged& staged : t.staged)
        if (!t.Place(staged, error)) return fail(t, "cannot put " + staged.relative + " in place: " + error);
    if (!t.Commit(error))
        return fail(t, "cannot write into the install folder " + target.string() + ": " + error);

    // The uninstall entry of earlier builds named the install this one replaces: it goes.
    SettingsEdit edit(settingsPath);
    if (!edit.Set(pf::kSettingsKey, "Path", target.string()) ||
        !edit.Set(kUninstallKey, kUninstallValue,
                  QuoteCommand({(target / "_iuninst").string(), manifestPath})) ||
        !edit.Set(kOldUninstallKey, kUninstallValue, std::nullopt)) {
        const bool putBack = edit.PutBack();
        return fail(t, "cannot write the settings file " + pf::Settings(settingsPath).Path() +
                           (putBack ? std::string() : ", nor put back what was written there"));
    }
    t.Done();
    for (const auto& [relative, print] : outcome.copied) result.copied.push_back(relative);
    result.ok = true;
    result.message = "installed " + std::to_string(result.copied.size()) + " files into " + target.string();
    if (!result.kept.empty()) {
        result.message +=
            "; kept " + std::to_string(result.kept.size()) + " files changed since they were installed:";
        for (const std::string& k : result.kept) result.message += " " + k;
    }
    return result;
}

UninstallResult UninstallFromManifest(const std::string& manifestPath, const std::string& settingsPath) {
    UninstallResult result;
    std::error_code ec;
    const fs::path given = fs::absolute(manifestPath, ec);
    const fs::path folder = fs::weakly_canonical(given.parent_path(), ec);
    const fs::path manifest = folder / given.filename();
    const UniqueFd folderFd = OpenFolder(folder.string());
    // An install stopped half-way is finished or taken back first: its own files would otherwise
    // count as the player's, and its leftovers keep the folder.
    if (folderFd.Valid() && given.filename() == kManifestName) {
        Journal stopped;
        if (!Recover(folderFd.Get(), folder.string(), stopped, result.message)) {
            result.message += ": nothing was removed";
            return result;
        }
        if (stopped.rootMade && !stopped.committed) fs::remove(folder, ec);  // only when empty
    }
    // The manifest itself, not what a link in its place points at: the folder it lies in is the
    // install folder.
    struct stat st;
    if (::lstat(given.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result.message =
            manifestPath +
            (::lstat(given.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? " is a link, not an install manifest"
                                                                     : " is no install manifest") +
            ": nothing was removed";
        return result;
    }
    const timespec installed = st.st_mtim;
    std::string text, error;
    std::vector<ManifestEntry> entries;
    bool tooLong = false;
    if (folderFd.Valid() &&
        ReadBounded(folderFd.Get(), given.filename().string(), kListLimit, text, error, &tooLong) &&
        tooLong) {
        // Cut at the bound, its last line could name another file than it did.
        result.message = manifestPath + " is longer than " + std::to_string(kListLimit >> 20) +
                         " MB, more than any install writes: nothing was removed";
        return result;
    }
    if (!folderFd.Valid() || !error.empty() || !ParseManifest(text, entries)) {
        result.message = manifestPath + " is no install manifest: nothing was removed";
        return result;
    }
    // The settings values that name this install go with it, so they must be writable before
    // anything goes: else they would name an install that is gone. A file that cannot be read
    // whole may name it past what is read.
    const std::vector<SettingName> named = NamesOfInstall(settingsPath, folder, manifest);
    if (const pf::Settings game(settingsPath); named.empty() ? !game.ReadWhole() : !game.CanWrite()) {
        result.message = "cannot remove this install from the settings file " + game.Path() + ": " +
                         UnwritableSettings() + ": nothing was removed";
        return result;
    }
    std::set<std::string, std::greater<>> folders;  // deepest first
    std::map<std::string, fs::path> resolved;       // each line's folder, with its links resolved
    for (const ManifestEntry& entry : entries) {
        const std::string& line = entry.path;
        if (entry.kind == ManifestEntry::Kind::Bad) {
            result.refused.push_back(line + ": no manifest line");
            continue;
        }
        if (entry.kind == ManifestEntry::Kind::Made && !MayName(entry)) {
            result.refused.push_back(line + ": no file the game makes");
            continue;
        }
        const fs::path relative(line);
        bool climbs = false;
        for (const fs::path& part : relative) climbs |= part == "..";
        if (relative.is_absolute() || climbs) {
            result.refused.push_back(line + ": outside the install folder " + folder.string());
            continue;
        }
        const fs::path path = folder / relative;
        // Nothing there, nothing to remove: a manifest of many such lines costs a look each.
        if (!fs::exists(fs::symlink_status(path, ec))) continue;
        // The folder that holds it, with every link resolved, must still lie in the install
        // folder: a link planted in its place could lead anywhere.
        auto [at, fresh] = resolved.try_emplace(path.parent_path().string());
        if (fresh) at->second = fs::weakly_canonical(path.parent_path(), ec);
        const fs::path& parent = at->second;
        if (parent != folder && !Inside(folder, parent)) {
            result.refused.push_back(line + ": leads outside the install folder " + folder.string());
            continue;
        }
        const fs::path real = parent / path.filename();
        if (real == manifest) continue;  // goes last
        // The line is judged by the file it reaches, not by its text: a folder link inside the
        // install folder may lead a "made" line into the player's tracks.
        const ManifestEntry reached{entry.kind, real.lexically_relative(folder).string(), entry.print};
        if (entry.kind == ManifestEntry::Kind::Made && !MayName(reached)) {
            result.refused.push_back(line + ": leads to " + reached.path + ", no file the game makes");
            continue;
        }
        const fs::file_status status = fs::symlink_status(real, ec);
        if (!fs::exists(status)) continue;
        if (!fs::is_regular_file(status) && !fs::is_symlink(status)) {
            result.refused.push_back(line + ": not a file");
            continue;
        }
        // A copied file goes only while it holds what was copied; one the player changed since
        // (or replaced by a link) is the player's now. A line of an earlier build does not take
        // the player's saved tracks.
        bool remove = true;
        const UniqueFd parentFd = OpenFolder(parent.string());
        Fingerprint have;
        timespec modified{};
        const bool file =
            parentFd.Valid() && FingerprintAt(parentFd.Get(), real.filename().string(), have, &modified);
        if (entry.kind == ManifestEntry::Kind::Copied)
            remove = file && have == entry.print;
        else if (entry.kind == ManifestEntry::Kind::Legacy && !MayName(reached))
            remove = false;
        else if (entry.kind == ManifestEntry::Kind::Legacy && file && !GameMade(reached.path))
            remove = !Later(modified, installed);  // earlier builds wrote the manifest after the copy
        if (!remove) {
            result.kept.push_back(real.string());
            continue;
        }
        if (!fs::remove(real, ec) && ec) {
            result.refused.push_back(line + ": cannot be removed (" + ec.message() + ")");
            continue;
        }
        result.removed.push_back(real.string());
        for (fs::path up = real.parent_path(); up != folder && Inside(folder, up); up = up.parent_path())
            if (!folders.insert(up.string()).second) break;  // and the folders above it, already
    }
    for (const std::string& f : folders)
        if (fs::is_directory(fs::symlink_status(f, ec)) && fs::is_empty(f, ec)) fs::remove(f, ec);
    const std::string removed =
        "removed " + std::to_string(result.removed.size()) + " files from " + folder.string();
    const std::string kept = result.kept.empty() ? std::string()
                                                 : "; kept " + std::to_string(result.kept.size()) +
                                                       " files changed since the install";
    if (!result.refused.empty()) {
        // What is left stays recorded: the manifest and the settings that lead to it stay.
        result.message = removed + "; refused " + std::to_string(result.refused.size()) +
                         " lines, so the manifest and the uninstall entry stay" + kept;
        return result;
    }
    ::unlinkat(folderFd.Get(), given.filename().c_str(), 0);
    if (fs::is_empty(folder, ec)) fs::remove(folder, ec);

    // The settings values go only when they name this install; the settings file and every
    // other value (the player's) stay.
    SettingsEdit edit(settingsPath);
    bool updated = true;
    for (const SettingName& value : named) updated = edit.Set(value.key, value.name, std::nullopt) && updated;
    if (!updated) {
        result.message = removed + kept + ", but the settings file " + pf::Settings(settingsPath).Path() +
                         " could not be updated: it still names the removed install";
        return result;
    }
    result.ok = true;
    result.message = removed + kept;
    return result;
}

}  // namespace porvex
