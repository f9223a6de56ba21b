#include "launcher/Installer.h"

#include "launcher/InstallFiles.h"
#include "launcher/InstallJournal.h"
#include "launcher/LauncherStrings.h"
#include "launcher/ProductInfo.h"
#include "platform/fs.h"
#include "platform/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>

namespace fs = std::filesystem;

namespace porvex {

namespace {

// The disc's files that stay on the disc: the launcher and what only it uses.
bool StaysOnDisc(const std::string& relative) {
    static const char* const kOwn[] = {"Porvex", "_isetup", "libdsetup.so", kManifestName, kDiscListName};
    for (const char* own : kOwn)
        if (relative == own) return true;
    return relative == "redist" || relative.rfind("redist/", 0) == 0;
}

// The uninstall program in the install folder, which the settings' uninstall entry runs.
constexpr const char* kUninstaller = "_iuninst";

bool Later(const timespec& a, const timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// "1 file", "2 files".
std::string Count(std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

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
        const std::string& line = lines[i];
        if (const std::string problem = DiscNameProblem(line); !problem.empty()) {
            message = std::string(kDiscListName) + " names \"" + Shown(line) + "\", " + problem +
                      ": nothing was installed";
            return false;
        }
        listed.insert(line);
    }
    return true;
}

// The listed files, each a file of the disc (a link leading out of the disc refuses it) whose
// name the install folder can hold. False with the message at the first that is not.
bool PlanListed(const fs::path& source, const std::string& disc, const std::set<std::string>& listed,
                const fs::path& target, std::vector<Planned>& plan, std::string& message) {
    const std::vector<std::string> names(listed.begin(), listed.end());
    if (const std::string tooLong = FirstNameTooLong(names, target); !tooLong.empty()) {
        message = std::string(kDiscListName) + " names \"" + Shown(tooLong) +
                  "\", a name too long to install into " + target.string() + ": nothing was installed";
        return false;
    }
    std::vector<DiscFile> files;
    for (const std::string& relative : listed) files.push_back({relative, relative});
    if (!PlanCopies(source, disc, files, plan, message)) {
        message += ": nothing was installed";
        return false;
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
            message = "cannot write " + Shown(p.relative) + " into the install folder (" + error + ")";
            return false;
        }
        UniqueFd from(::open(p.from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        if (!from.Valid() || ::fstat(from.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            message = "cannot read " + Shown(p.relative) + " on the disc: " + std::strerror(errno);
            return false;
        }
        const EntryKind there = KindAt(folder, leaf);
        if (there == EntryKind::Link || there == EntryKind::Other) {
            message = Shown(p.relative) + " in the install folder is a link or no file";
            return false;
        }
        if (there == EntryKind::File) {
            Fingerprint have, want;
            timespec modified{};
            if (!FingerprintAt(folder, leaf, have, &modified) || !FingerprintOf(from.Get(), want) ||
                ::lseek(from.Get(), 0, SEEK_SET) != 0) {
                message = "cannot read " + Shown(p.relative);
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
            message = "cannot copy " + Shown(p.relative) + ": " + error;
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
    for (const char* made : GameMadeFiles())
        if (!listed.count(made) &&
            (previous.entries.count(made) || KindAt(t.Root(), made) == EntryKind::Missing))
            manifest += MadeLine(made);
    return manifest;
}

// Settings values changed one after another, each remembered as it was, so that a failure part
// way can put back those already changed, and take away the sections and the file the changes
// made.
class SettingsEdit {
public:
    explicit SettingsEdit(std::string path)
        : m_path(std::move(path)), m_fileHad(pf::Exists(pf::Settings(m_path).Path())) {}
    // Sets the value, or deletes it when value is empty; true when it is so (a value to delete
    // that is not there is no failure).
    bool Set(const char* key, const char* name, const std::optional<std::string>& value) {
        pf::Settings settings(m_path, key);
        Was was{key, name, false, {}, settings.HasKey()};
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
            if (!it->keyHad) all = settings.DeleteKeyIfEmpty() && all;
        }
        m_changed.clear();
        if (const std::string file = pf::Settings(m_path).Path();
            all && !m_fileHad && pf::FileSize(file) == 0)
            all = pf::DeleteFile(file, true);
        return all;
    }

private:
    struct Was {
        const char* key;
        const char* name;
        bool had;
        std::string value;
        bool keyHad;  // the section was there
    };
    std::string m_path;
    bool m_fileHad;
    std::vector<Was> m_changed;
};

// A settings value that may name an install, by its key and name.
struct SettingName {
    const char* key;
    const char* name;
    bool path;  // names the install folder ("Path"), else the command that uninstalls it
};
constexpr SettingName kInstallValues[] = {{pf::kSettingsKey, "Path", true},
                                          {kUninstallKey, kUninstallValue, false},
                                          {kOldUninstallKey, kUninstallValue, false}};

// Whether value, of the settings value which, names the install in folder with its manifest:
// Unknown when the path it names cannot be looked at.
enum class Naming { No, Yes, Unknown };
Naming NamesInstall(const SettingName& which, const std::string& value, const fs::path& folder,
                    const fs::path& manifest) {
    std::error_code ec;
    fs::path named;
    if (which.path) {
        named = fs::weakly_canonical(value, ec);
    } else {
        const auto argv = SplitCommand(value);
        if (!argv || argv->size() < 2) return Naming::No;
        named = fs::weakly_canonical((*argv)[1], ec);
    }
    if (ec) return Naming::Unknown;
    return named == (which.path ? folder : manifest) ? Naming::Yes : Naming::No;
}

// The settings values that name (or may name) the install in folder with its manifest: "Path",
// and the uninstall entry where this build keeps it and where earlier builds did.
std::vector<SettingName> NamesOfInstall(const std::string& settingsPath, const fs::path& folder,
                                        const fs::path& manifest) {
    std::vector<SettingName> named;
    for (const SettingName& which : kInstallValues)
        if (std::string value; pf::Settings(settingsPath, which.key).ReadString(which.name, value) &&
                               NamesInstall(which, value, folder, manifest) != Naming::No)
            named.push_back(which);
    return named;
}

// Deletes the settings values of which kind (the folder's path, or the uninstall entries) that
// still name the install when they are deleted; the settings file and every other value (the
// player's, another install's) stay. False when one could not be deleted, or could not be told
// from another install's.
bool DeleteValuesNaming(const std::string& settingsPath, bool path, const fs::path& folder,
                        const fs::path& manifest) {
    bool deleted = true;
    for (const SettingName& which : kInstallValues) {
        if (which.path != path) continue;
        bool unknown = false;
        deleted = pf::Settings(settingsPath, which.key)
                      .DeleteValueIf(which.name,
                                     [&](const std::string& value) {
                                         const Naming naming = NamesInstall(which, value, folder, manifest);
                                         unknown |= naming == Naming::Unknown;
                                         return naming == Naming::Yes;
                                     }) &&
                  !unknown && deleted;
    }
    return deleted;
}

// What a settings file that cannot be written is, for the player.
std::string UnwritableSettings() {
    return "it is read-only, larger than " + std::to_string(pf::Settings::kMaxFileBytes >> 20) +
           " MB or cannot be read, and is left as it is";
}

// A folder that lines of the manifest lie in: where it leads with its links resolved, and, once
// a line needs it, the folder opened below the install folder (never through a link).
struct LineFolder {
    fs::path real;
    bool opened = false;
    UniqueFd fd;         // not valid: missing, or failed
    std::string failed;  // why it cannot be looked at: what it holds is not known
};

// A file a line judged to go: the folder it lies in, its name there, and which file it was when
// judged, so that what goes is what was judged.
struct Judged {
    std::string line;
    fs::path real;
    int folder = -1;  // a LineFolder's
    std::string leaf;
    dev_t device = 0;
    ino_t inode = 0;
};

// One uninstall, in its steps: the manifest read, each line judged, the files judged to go
// removed, and the last steps, which take away the settings values, the manifest, the lock and
// the uninstall program in an order that leaves, stopped at any point, something that can still
// finish the work.
class Uninstall {
public:
    Uninstall(const std::string& manifestPath, const std::string& settingsPath, UninstallResult& result)
        : m_manifestPath(manifestPath), m_settingsPath(settingsPath), m_result(result) {}

    UninstallResult& Run();

private:
    UninstallResult& Refuse(const std::string& why) {
        m_result.message = why + ": nothing was removed";
        return m_result;
    }
    // The manifest's lines; false with the message when it is none.
    bool Read();
    // Whether the line is to go, and the file it reaches when so; refused and kept lines are said
    // in the result.
    void Judge(const ManifestEntry& entry);
    LineFolder& FolderOf(const fs::path& parent);
    void Remove();
    // The settings values, the manifest, the lock, the uninstall program, the folder.
    UninstallResult& Finish(const std::string& done);
    std::string Summary() const;
    // What the install folder still holds, once the uninstall is done.
    void NoteWhatIsLeft();

    const std::string m_manifestPath, m_settingsPath;
    UninstallResult& m_result;
    fs::path m_folder, m_manifest;
    std::string m_name;  // the manifest's name in the install folder
    UniqueFd m_folderFd;
    FolderLock m_lock;
    std::vector<ManifestEntry> m_entries;
    timespec m_installed{};
    std::map<std::string, LineFolder> m_lineFolders;  // by the folder's path as the lines spell it
    FingerprintCache m_prints;
    std::unordered_set<std::string> m_seen;           // a line said again finds what the first one left
    std::set<std::string, std::greater<>> m_folders;  // deepest first
    std::vector<Judged> m_remove;
    std::vector<Judged> m_last;  // the uninstall program: after the settings and the manifest
};

bool Uninstall::Read() {
    return ReadManifest(m_folderFd.Get(), m_name, m_manifestPath, m_entries, m_installed, m_result.message);
}

LineFolder& Uninstall::FolderOf(const fs::path& parent) {
    auto [at, fresh] = m_lineFolders.try_emplace(parent.string());
    std::error_code ec;
    if (fresh) {
        // Only a part that is missing (or a file in a folder's place) resolves as missing; a folder
        // on the way that may not be searched leaves the rest unknown.
        at->second.real = fs::weakly_canonical(parent, ec);
        if (ec) at->second.failed = Shown(parent.lexically_relative(m_folder).string()) + ": " + ec.message();
    }
    return at->second;
}

void Uninstall::Judge(const ManifestEntry& entry) {
    const std::string& line = entry.path;
    if (!m_seen
             .insert(std::to_string(int(entry.kind)) + " " + std::to_string(entry.print.size) + " " +
                     std::to_string(entry.print.crc) + "\t" + line)
             .second)
        return;
    auto refuse = [&](const std::string& why) { m_result.refused.push_back(Shown(line) + why); };
    if (entry.kind == ManifestEntry::Kind::Bad) return refuse(": no manifest line");
    const fs::path relative(line);
    bool climbs = false;
    for (const fs::path& part : relative) climbs |= part == "..";
    if (relative.is_absolute() || climbs) return refuse(": outside the install folder " + m_folder.string());
    // The installer's own files go only as the uninstall's last steps: a line naming one (the
    // lock, first of all) would take them before their time.
    const auto ownName = ": a name the installer keeps for its own work";
    if (NamesInstallersOwn(line)) return refuse(ownName);
    if (entry.kind != ManifestEntry::Kind::Legacy && !MayName(entry))
        return refuse(entry.kind == ManifestEntry::Kind::Made
                          ? ": no file the game makes"
                          : ": in the folder of the player's saved tracks");
    // The folder that holds it, with every link resolved, must still lie in the install folder:
    // a link planted in its place could lead anywhere.
    const fs::path path = m_folder / relative;
    LineFolder& parent = FolderOf(path.parent_path());
    // Only a missing name is nothing there: a line whose file cannot be looked at is refused, and
    // the manifest that records it stays.
    const auto unknown = [&](const std::string& why) { refuse(": cannot be looked at (" + why + ")"); };
    if (!parent.failed.empty()) return unknown(parent.failed);
    std::error_code ec;
    if (parent.real != m_folder && !Inside(m_folder, parent.real)) {
        if (fs::exists(fs::symlink_status(path, ec)))
            refuse(": leads outside the install folder " + m_folder.string());
        return;
    }
    const fs::path real = parent.real / path.filename();
    // The line is judged by the file it reaches, not by its text: a folder link inside the
    // install folder may lead it into the player's tracks, or onto the installer's own files.
    const ManifestEntry reached{entry.kind, real.lexically_relative(m_folder).string(), entry.print};
    if (!parent.opened) {
        parent.opened = true;
        std::string error;
        NoFolder none = NoFolder::Missing;
        parent.fd = OpenBelow(m_folderFd.Get(), parent.real.lexically_relative(m_folder).string(), false,
                              nullptr, error, &none);
        if (!parent.fd.Valid() && none != NoFolder::Missing) parent.failed = Shown(error);
    }
    if (!parent.failed.empty()) return unknown(parent.failed);
    const std::string leaf = real.filename().string();
    // Nothing there, nothing to remove: a manifest of many such lines costs a look each. (The
    // folders it lay in are looked at still: a stopped uninstall may have emptied them.)
    struct stat st;
    bool there = false;
    if (parent.fd.Valid()) switch (LookAt(parent.fd.Get(), leaf, st)) {
        case Look::There: there = true; break;
        case Look::Missing: break;
        case Look::Failed: return unknown(std::strerror(errno));
        }
    if (NamesInstallersOwn(reached.path)) {
        if (there) refuse(": leads to " + reached.path + ownName);
        return;
    }
    if (!MayName(reached)) {
        if (!there) return;
        if (entry.kind == ManifestEntry::Kind::Legacy)
            m_result.kept.push_back(real.string());
        else
            refuse(": leads to " + reached.path +
                   (entry.kind == ManifestEntry::Kind::Made
                        ? ", no file the game makes"
                        : ", in the folder of the player's saved tracks"));
        return;
    }
    for (fs::path up = real.parent_path(); up != m_folder && Inside(m_folder, up); up = up.parent_path())
        if (!m_folders.insert(up.string()).second) break;  // and the folders above it, already
    if (!there) return;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return refuse(": not a file");
    // A copied file goes only while it holds what was copied; one the player changed since (or
    // replaced by a link) is the player's now. A line of an earlier build carries no
    // fingerprint: its file goes while it is no newer than the manifest.
    bool remove = true;
    if (entry.kind == ManifestEntry::Kind::Copied) {
        const FingerprintCache::Match match = m_prints.Compare(parent.fd.Get(), leaf, entry.print);
        if (match == FingerprintCache::Match::Unreadable) return unknown(std::strerror(errno));
        remove = match == FingerprintCache::Match::Holds;
    } else if (entry.kind == ManifestEntry::Kind::Legacy && !GameMade(reached.path) && S_ISREG(st.st_mode))
        remove = !Later(st.st_mtim, m_installed);  // earlier builds wrote the manifest after the copy
    if (!remove) {
        m_result.kept.push_back(real.string());
        return;
    }
    Judged judged{line, real, parent.fd.Get(), leaf, st.st_dev, st.st_ino};
    // The program the settings' uninstall entry runs outlives the entry: a stop after it went
    // would leave an entry that runs nothing.
    (reached.path == kUninstaller ? m_last : m_remove).push_back(std::move(judged));
}

// Removes the judged file, while it is still the file that was judged. False with why when it
// could not be removed; true when it is gone (by this removal or another's).
bool RemoveJudged(const Judged& file, std::string& why) {
    struct stat now;
    switch (LookAt(file.folder, file.leaf, now)) {
    case Look::Missing: return true;
    case Look::Failed: why = std::strerror(errno); return false;
    case Look::There: break;
    }
    if (now.st_dev != file.device || now.st_ino != file.inode) {
        why = "changed while the uninstall ran";
        return false;
    }
    if (::unlinkat(file.folder, file.leaf.c_str(), 0) == 0 || errno == ENOENT) return true;
    why = std::strerror(errno);
    return false;
}

void Uninstall::Remove() {
    for (const Judged& file : m_remove) {
        if (std::string why; !RemoveJudged(file, why))
            m_result.refused.push_back(Shown(file.line) + ": cannot be removed (" + why + ")");
        else
            m_result.removed.push_back(file.real.string());
    }
    // The folders the lines lay in, deepest first, each while empty, from the folder above it
    // (never through a link).
    // One that holds anything (the player's files, or a file kept) stays; one that cannot be
    // removed for another reason stays recorded, with the manifest.
    for (const std::string& f : m_folders) {
        const fs::path folder(f);
        std::string error;
        NoFolder none = NoFolder::Missing;
        const UniqueFd above =
            OpenBelow(m_folderFd.Get(), folder.parent_path().lexically_relative(m_folder).string(), false,
                      nullptr, error, &none);
        if (!above.Valid() && none != NoFolder::Failed) continue;  // nothing of the install below
        if (above.Valid() && (::unlinkat(above.Get(), folder.filename().c_str(), AT_REMOVEDIR) == 0 ||
                              errno == ENOENT || errno == ENOTEMPTY || errno == EEXIST || errno == ENOTDIR))
            continue;
        m_result.refused.push_back(Shown(folder.lexically_relative(m_folder).string()) +
                                   ": the folder cannot be removed (" +
                                   (above.Valid() ? std::string(std::strerror(errno)) : Shown(error)) + ")");
    }
}

void Uninstall::NoteWhatIsLeft() {
    std::error_code ec;
    m_result.folder = m_folder.string();
    const std::set<std::string> kept(m_result.kept.begin(), m_result.kept.end());
    // Never through a link: the walk names what lies in the folder, not what a link leads to.
    for (auto it =
             fs::recursive_directory_iterator(m_folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator() &&
         m_result.leftCount < UninstallResult::kLeftCounted;
         it.increment(ec)) {
        if ((it->is_directory(ec) && !it->is_symlink(ec)) || kept.count(it->path().string())) continue;
        if (m_result.left.size() < UninstallResult::kLeftNamed)
            m_result.left.push_back(it->path().lexically_relative(m_folder).string());
        ++m_result.leftCount;
    }
}

std::string Uninstall::Summary() const {
    return "removed " + Count(m_result.removed.size(), "file") + " from " + m_folder.string() +
           (m_result.kept.empty()
                ? std::string()
                : "; kept " + Count(m_result.kept.size(), "file") + " changed since the install");
}

UninstallResult& Uninstall::Finish(const std::string& done) {
    const auto said = [&](const std::string& more) { return done.empty() ? Summary() + more : done + more; };
    if (!m_result.refused.empty()) {
        // What is left stays recorded: the manifest and the settings that lead to it stay.
        m_result.message = said("; refused " + Count(m_result.refused.size(), "line") +
                                ", so the manifest and the uninstall entry stay");
        return m_result;
    }
    // The uninstall entries go first, and only those that still name this install when they are
    // written (an install into another folder may have taken them meanwhile). Stopped after
    // them, the uninstall program is still here to finish the rest.
    if (!DeleteValuesNaming(m_settingsPath, false, m_folder, m_manifest)) {
        m_result.message = said(", but the settings file " + pf::Settings(m_settingsPath).Path() +
                                " could not be updated: it still names the install, and its manifest stays");
        return m_result;
    }
    // Then the manifest and the lock, then the program: stopped between them, the program finds
    // the manifest gone and no uninstall entry naming the install, and finishes what is left.
    if (::unlinkat(m_folderFd.Get(), m_name.c_str(), 0) != 0 && errno != ENOENT) {
        m_result.message =
            said(", but its manifest cannot be removed (" + std::string(std::strerror(errno)) + ")");
        return m_result;
    }
    m_lock.Release();
    for (const Judged& program : m_last) {
        if (std::string why; !RemoveJudged(program, why)) {
            m_result.refused.push_back(Shown(program.line) + ": cannot be removed (" + why + ")");
            m_result.message = said("; " + m_result.refused.back());
            return m_result;
        }
        m_result.removed.push_back(program.real.string());
    }
    // Then the folder when empty, and last the "Path" that names it: stopped between the program
    // and this, nothing in the folder can run, and the launcher's next start finds "Path" naming
    // a folder that holds no install, and finishes (FinishStoppedUninstall).
    if (::rmdir(m_folder.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST) {
        m_result.message = said(", but the folder " + m_folder.string() + " cannot be removed (" +
                                std::strerror(errno) + ")");
        return m_result;
    }
    NoteWhatIsLeft();
    if (!DeleteValuesNaming(m_settingsPath, true, m_folder, m_manifest)) {
        m_result.message = said(", but the settings file " + pf::Settings(m_settingsPath).Path() +
                                " could not be updated: it still names the install folder");
        return m_result;
    }
    m_result.ok = true;
    m_result.message = said("");
    return m_result;
}

UninstallResult& Uninstall::Run() {
    std::error_code ec;
    const fs::path given = fs::absolute(m_manifestPath, ec);
    m_folder = fs::weakly_canonical(given.parent_path(), ec);
    m_manifest = m_folder / given.filename();
    m_name = given.filename().string();
    m_folderFd = OpenFolder(m_folder.string());
    const std::string noManifest = m_manifestPath + " is no install manifest";
    if (!m_folderFd.Valid()) return Refuse(noManifest);
    // The manifest itself, not what a link in its place points at: the folder it lies in is the
    // install folder. It may be missing while an install stopped half-way has it aside, or once
    // an uninstall stopped at its end took it, leaving the program to finish.
    struct stat st;
    const auto unknown = [&](const char* name) -> UninstallResult& {
        return Refuse(m_folder.string() + "/" + name + " cannot be looked at (" + std::strerror(errno) + ")");
    };
    const Look manifestLook = LookAt(m_folderFd.Get(), m_name, st);
    if (manifestLook == Look::Failed) return unknown(m_name.c_str());
    if (manifestLook == Look::There && S_ISLNK(st.st_mode))
        return Refuse(m_manifestPath + " is a link, not an install manifest");
    // Without it, what may be left here: a stopped install's journal, or the end of a stopped
    // uninstall: its program, or nothing but "Path" naming the folder.
    const bool ours = m_name == kManifestName;
    const auto namedByPath = [&] {
        std::string path;
        std::error_code lookFailed;
        return pf::Settings(m_settingsPath).ReadString("Path", path) &&
               fs::weakly_canonical(path, lookFailed) == m_folder;
    };
    if (manifestLook == Look::Missing &&
        !(ours && (KindAt(m_folderFd.Get(), kJournalName) != EntryKind::Missing ||
                   KindAt(m_folderFd.Get(), kUninstaller) == EntryKind::File || namedByPath())))
        return Refuse(noManifest);
    // The folder's lock before anything else, even a look at the settings: another install or
    // uninstall running here is waited for by nobody, and changes nothing of this one's.
    std::string error;
    switch (m_lock.Take(m_folderFd.Get(), kLockName, error)) {
    case FolderLock::State::Held: break;
    case FolderLock::State::Busy:
        return Refuse("another install or uninstall is running in " + m_folder.string());
    case FolderLock::State::Failed:
        return Refuse("cannot lock the install folder " + m_folder.string() + " (" + error + ")");
    }
    // The settings values that name this install go with it, so they must be writable before
    // anything changes (a stopped install taken back among it): else they would name an install
    // that is gone. A file that cannot be read whole may name it past what is read. The proof
    // writes beside the file and leaves it as it is.
    const std::vector<SettingName> named = NamesOfInstall(m_settingsPath, m_folder, m_manifest);
    std::string why;
    if (const pf::Settings game(m_settingsPath); named.empty() ? !game.ReadWhole() : !game.ProveWrite(why))
        return Refuse("cannot remove this install from the settings file " + game.Path() + ": " +
                      (why.empty() ? UnwritableSettings()
                                   : "it cannot be replaced (" + why + "), and is left as it is"));
    // An install stopped half-way is finished or taken back first: its own files would otherwise
    // count as the player's, and its leftovers keep the folder. What stands then is the manifest
    // to go by.
    bool tookBack = false;
    const Look journalLook = LookAt(m_folderFd.Get(), kJournalName, st);
    if (journalLook == Look::Failed) return unknown(kJournalName);
    if (ours && journalLook == Look::There) {
        Journal journal;
        if (!Recover(m_folderFd.Get(), m_folder.string(), journal, m_result.message))
            return Refuse(m_result.message);
        tookBack = !journal.committed;
    }
    const Look standing = LookAt(m_folderFd.Get(), m_name, st);
    if (standing == Look::Failed) return unknown(m_name.c_str());
    if (standing == Look::Missing) {
        // A first install stopped before its manifest, now taken back whole: nothing of it is
        // left but its folder, which goes when empty.
        if (tookBack)
            return Finish("took back the install into " + m_folder.string() +
                          " that was stopped before it was done: nothing of it is left");
        // An uninstall stopped after its entry and the manifest went: the program finishes.
        // While an uninstall entry still names the install, the manifest was lost otherwise, and
        // nothing is taken on a guess.
        if (std::any_of(named.begin(), named.end(), [](const SettingName& n) { return !n.path; }))
            return Refuse(noManifest);
        const std::string leaf = kUninstaller;
        switch (LookAt(m_folderFd.Get(), leaf, st)) {
        case Look::Failed: return unknown(kUninstaller);
        case Look::Missing: break;
        case Look::There:
            if (S_ISREG(st.st_mode))
                m_last.push_back({leaf, m_folder / leaf, m_folderFd.Get(), leaf, st.st_dev, st.st_ino});
        }
        return Finish(std::string());
    }
    if (!Read()) return Refuse(m_result.message);
    for (const ManifestEntry& entry : m_entries) Judge(entry);
    Remove();
    return Finish(std::string());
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
    const fs::path target = fs::absolute(installFolder, ec).lexically_normal();
    if (!ReadDiscList(discFd.Get(), disc, listed, error, result.message) ||
        !PlanListed(source, disc, listed, target, plan, result.message))
        return result;

    if (fs::weakly_canonical(target, ec) == source || Inside(source, fs::weakly_canonical(target, ec))) {
        result.message = "the install folder " + target.string() + " lies on the disc folder " + disc;
        return result;
    }
    // A settings file that could not record the install is found before anything is made (one
    // read only in part is never rewritten: its end would be lost); one that only a real write
    // finds out, under the folder's lock below.
    const pf::Settings game(settingsPath, pf::kSettingsKey);
    const auto settingsRefuse = [&](const std::string& why) {
        result.message = "cannot record the install in the settings file " + game.Path() + ": " +
                         (why.empty() ? UnwritableSettings()
                                      : "it cannot be replaced (" + why + "), and is left as it is") +
                         ": nothing was installed";
        return result;
    };
    if (!game.CanWrite()) return settingsRefuse(std::string());
    std::vector<fs::path> madeAbove;
    UniqueFd rootFd = MakeInstallFolder(target, madeAbove, result.message);
    if (!rootFd.Valid()) return result;
    // One install or uninstall at a time in the folder: two would take each other's work for a
    // stopped one's and take it back.
    FolderLock lock;
    switch (lock.Take(rootFd.Get(), kLockName, error)) {
    case FolderLock::State::Held: break;
    case FolderLock::State::Busy:
        result.message =
            "another install or uninstall is running in " + target.string() + ": nothing was installed";
        return result;  // the folders are the other one's now
    case FolderLock::State::Failed:
        for (const fs::path& made : madeAbove) fs::remove(made, ec);
        result.message =
            "cannot lock the install folder " + target.string() + " (" + error + "): nothing was installed";
        return result;
    }
    // The settings tried by a real write beside them, as the uninstall tries them: a file marked
    // immutable, a full or read-only file system pass the mode bits, and would be met only after
    // every file was copied. Under the lock: a run refused because another works here writes
    // nothing.
    if (std::string why; !game.ProveWrite(why)) {
        lock.Release();
        for (const fs::path& made : madeAbove) fs::remove(made, ec);
        return settingsRefuse(why);
    }
    // What a stopped install left is finished or taken back before this one looks at the folder.
    Journal stopped;
    if (!Recover(rootFd.Get(), target.string(), stopped, message)) {
        result.message = message + ": nothing was installed";
        return result;
    }
    const bool rootMade = !madeAbove.empty() || (stopped.rootMade && !stopped.committed);
    auto fail = [&](InstallTransaction& t, const std::string& why) {
        result.copied.clear();
        result.kept.clear();
        std::string undo;
        if (!t.RollBack(undo)) {
            result.message = why + "; and " + undo + ", so the install is not taken back whole: its record " +
                             JoinPath(target.string(), kJournalName) +
                             " stays, for the next install or the uninstall to finish or take back";
            return result;
        }
        lock.Release();
        for (const fs::path& made : madeAbove) fs::remove(made, ec);  // only when empty
        if (rootMade) fs::remove(target, ec);
        result.message = why + ": nothing was installed";
        return result;
    };
    InstallTransaction t(std::move(rootFd), rootMade);
    if (!t.Begin(error))
        return fail(t, "cannot write into the install folder " + target.string() + ": " + error);
    // The folders made for the install last through a crash of the machine, as its journal does:
    // each in the folder that holds it.
    for (const fs::path& made : madeAbove)
        if (const UniqueFd parent = OpenFolder(made.parent_path().string());
            !parent.Valid() || !Sync(parent.Get()))
            return fail(
                t, "cannot sync the folder " + made.parent_path().string() + ": " + std::strerror(errno));

    PreviousInstall previous;
    if (!ReadPreviousInstall(t.Root(), previous, error, message)) return fail(t, message);
    CopyOutcome outcome{{}, result.kept};
    if (!StageCopies(t, plan, previous, outcome, error, message)) return fail(t, message);
    const std::string manifestPath = (target / kManifestName).string();
    if (!t.StageManifest(ManifestText(t, outcome, listed, previous), error))
        return fail(t, "cannot write " + manifestPath + ": " + error);
    // All staged: now in place, together, the manifest last.
    if (!t.PlaceAll(error)) return fail(t, error);
    if (!t.Commit(error))
        return fail(t, "cannot write into the install folder " + target.string() + ": " + error);

    // The uninstall entry of earlier builds named the install this one replaces: it goes.
    SettingsEdit edit(settingsPath);
    if (!edit.Set(pf::kSettingsKey, "Path", target.string()) ||
        !edit.Set(kUninstallKey, kUninstallValue,
                  QuoteCommand({(target / kUninstaller).string(), manifestPath})) ||
        !edit.Set(kOldUninstallKey, kUninstallValue, std::nullopt)) {
        const bool putBack = edit.PutBack();
        return fail(t, "cannot write the settings file " + pf::Settings(settingsPath).Path() +
                           (putBack ? std::string() : ", nor put back what was written there"));
    }
    std::string left;
    const bool finished = t.Done(left);
    for (const auto& [relative, print] : outcome.copied) result.copied.push_back(relative);
    result.ok = true;
    result.message = "installed " + Count(result.copied.size(), "file") + " into " + target.string();
    if (!result.kept.empty()) {
        result.message +=
            "; kept " + Count(result.kept.size(), "file") + " changed since they were installed:";
        for (const std::string& k : result.kept) result.message += " " + Shown(k);
    }
    if (!finished)
        result.message += "; " + left + ", left with the install's record " +
                          JoinPath(target.string(), kJournalName) +
                          " for the next install or the uninstall to finish";
    return result;
}

UninstallResult UninstallFromManifest(const std::string& manifestPath, const std::string& settingsPath) {
    UninstallResult result;
    Uninstall(manifestPath, settingsPath, result).Run();
    return result;
}

void FinishStoppedUninstall(const std::string& settingsPath) {
    std::string value;
    if (!pf::Settings(settingsPath).ReadString("Path", value) || value.empty() || value.front() != '/')
        return;
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(value, ec);
    if (ec) return;
    const fs::path manifest = folder / kManifestName;
    // An uninstall entry that names an install there runs its own program, which finishes.
    const std::vector<SettingName> named = NamesOfInstall(settingsPath, folder, manifest);
    if (std::any_of(named.begin(), named.end(), [](const SettingName& n) { return !n.path; })) return;
    const UniqueFd fd = OpenFolder(folder.string());
    if (!fd.Valid()) {
        if (errno == ENOENT) DeleteValuesNaming(settingsPath, true, folder, manifest);  // the folder went
        return;
    }
    // An install there, or one stopped half-way, is no uninstall's end.
    struct stat st;
    for (const char* install : {kManifestName, kJournalName, "_kvr"})
        if (LookAt(fd.Get(), install, st) != Look::Missing) return;
    // What the uninstall program would do, run again: the folder when empty, then "Path".
    UninstallFromManifest(manifest.string(), settingsPath);
}

}  // namespace porvex
