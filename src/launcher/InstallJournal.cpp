#include "launcher/InstallJournal.h"

#include "launcher/LauncherStrings.h"
#include "launcher/Manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>

namespace porvex {

namespace {

std::string Errno() { return std::strerror(errno); }

std::string JoinRelative(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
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

// The folders a recovery works in, each opened once below the install folder (never through a
// link) however many lines name it, and those it changed, to be synced once at its end.
class Folders {
public:
    explicit Folders(int root) : m_root(root) {}
    // The folder that holds relative; -1 when there is none, and -1 with error set when it cannot
    // be opened (what it holds is not known: the step cannot be taken).
    int Of(const std::string& relative, std::string& error) {
        auto [at, fresh] = m_open.try_emplace(ParentOf(relative));
        if (fresh) {
            std::string why;
            // Below a link in a folder's place lies nothing the install made: it never goes through one.
            NoFolder none = NoFolder::Missing;
            at->second.fd = OpenBelow(m_root, at->first, false, nullptr, why, &none);
            if (!at->second.fd.Valid() && none == NoFolder::Failed)
                at->second.error = "cannot open " + Shown(why);
        }
        error = at->second.error;
        return at->second.fd.Get();
    }
    void Changed(int folder) { m_changed.insert(folder); }
    // Makes the changes last; false with error when a folder could not be synced.
    bool SyncChanged(std::string& error) {
        for (const int folder : m_changed)
            if (!Sync(folder)) {
                error = "the install folder cannot be synced (" + Errno() + ")";
                return false;
            }
        m_changed.clear();
        return true;
    }

private:
    struct Opened {
        UniqueFd fd;
        std::string error;
    };
    int m_root;
    std::map<std::string, Opened> m_open;
    std::set<int> m_changed;
};

// Removes name from folder; a name already gone is no failure, nor one too long for the file
// system to hold (a file staged under it was never made).
bool RemoveGone(int folder, const std::string& name, int flags = 0) {
    return ::unlinkat(folder, name.c_str(), flags) == 0 || errno == ENOENT || errno == ENAMETOOLONG;
}

// Removes the journal once its steps are all taken; false with error when it stays.
bool RemoveJournal(int root, std::string& error) {
    if (RemoveGone(root, kJournalName)) return true;
    error = std::string(kJournalName) + " cannot be removed (" + Errno() + ")";
    return false;
}

bool RemoveStaged(Folders& folders, const Journal& journal, std::string& error) {
    for (const std::string& path : journal.staged) {
        if (InPlayersTracks(path)) continue;
        const int folder = folders.Of(path, error);
        if (folder < 0 && !error.empty()) return false;
        const std::string part = StagedName(LeafOf(path));
        if (folder < 0 || KindAt(folder, part) == EntryKind::Other) continue;
        if (!RemoveGone(folder, part)) {
            error = "cannot remove " + Shown(JoinRelative(ParentOf(path), part)) + " (" + Errno() + ")";
            return false;
        }
        folders.Changed(folder);
    }
    return true;
}

}  // namespace

std::string AsideName(const std::string& leaf, int n) {
    return "." + leaf + ".was" + (n ? std::to_string(n) : std::string());
}

bool InstallersOwnName(const std::string& name) {
    if (name == kJournalName || name == kLockName) return true;
    if (name.size() < 2 || name.front() != '.') return false;
    if (EndsWith(name, ".part") && name.size() >= std::string_view(".x.part").size()) return true;
    const std::size_t was = name.rfind(".was");
    return was != std::string::npos && was > 1 &&
           name.find_first_not_of("0123456789", was + 4) == std::string::npos;
}

std::string PlacedLine(const Journal::Placed& p) {
    char head[80];
    std::snprintf(head, sizeof head, "place %d %" PRIu64 " %08" PRIx32 "\t", p.aside, p.print.size,
                  p.print.crc);
    return head + p.path + "\n";
}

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

bool TakeBack(int root, const Journal& journal, std::string& error) {
    Folders folders(root);
    FingerprintCache prints;
    for (auto it = journal.placed.rbegin(); it != journal.placed.rend(); ++it) {
        if (InPlayersTracks(it->path)) continue;
        const int folder = folders.Of(it->path, error);
        if (folder < 0 && !error.empty()) return false;
        if (folder < 0) continue;
        const std::string leaf = LeafOf(it->path);
        if (it->aside >= 0) {
            // Moved aside: put back over whatever stands in its place. Not moved yet (the stop
            // came before): it never left.
            const std::string aside = AsideName(leaf, it->aside);
            struct stat st;
            const Look look = LookAt(folder, aside, st);
            if (look == Look::Missing) continue;
            if (look == Look::Failed || ::renameat(folder, aside.c_str(), folder, leaf.c_str()) != 0) {
                error = "cannot put back " + Shown(it->path) + " (" + Errno() + ")";
                return false;
            }
            folders.Changed(folder);
            continue;
        }
        // Added: it goes while it holds what was put there; one that cannot be read may.
        switch (prints.Compare(folder, leaf, it->print)) {
        case FingerprintCache::Match::Differs: continue;
        case FingerprintCache::Match::Unreadable:
            error = "cannot read " + Shown(it->path) + " (" + Errno() + ")";
            return false;
        case FingerprintCache::Match::Holds: break;
        }
        if (!RemoveGone(folder, leaf)) {
            error = "cannot remove " + Shown(it->path) + " (" + Errno() + ")";
            return false;
        }
        folders.Changed(folder);
    }
    if (!RemoveStaged(folders, journal, error)) return false;
    for (auto it = journal.folders.rbegin(); it != journal.folders.rend(); ++it) {
        if (InPlayersTracks(*it)) continue;
        const int folder = folders.Of(*it, error);
        if (folder < 0 && !error.empty()) return false;
        if (folder < 0) continue;
        // Only while empty: one that holds somebody's files (or is no folder) stays.
        if (!RemoveGone(folder, LeafOf(*it), AT_REMOVEDIR) && errno != ENOTEMPTY && errno != EEXIST &&
            errno != ENOTDIR) {
            error = "cannot remove the folder " + Shown(*it) + " (" + Errno() + ")";
            return false;
        }
        folders.Changed(folder);
    }
    return folders.SyncChanged(error);
}

bool Finish(int root, const Journal& journal, std::string& error) {
    Folders folders(root);
    for (const Journal::Placed& p : journal.placed) {
        if (p.aside < 0 || InPlayersTracks(p.path)) continue;
        const int folder = folders.Of(p.path, error);
        if (folder < 0 && !error.empty()) return false;
        if (folder < 0) continue;
        const std::string aside = AsideName(LeafOf(p.path), p.aside);
        if (!RemoveGone(folder, aside)) {
            error = "cannot remove " + Shown(JoinRelative(ParentOf(p.path), aside)) + " (" + Errno() + ")";
            return false;
        }
        folders.Changed(folder);
    }
    return RemoveStaged(folders, journal, error) && folders.SyncChanged(error);
}

bool Recover(int root, const std::string& rootPath, Journal& journal, std::string& message) {
    const EntryKind kind = KindAt(root, kJournalName);
    if (kind == EntryKind::Missing) return true;
    const std::string journalPath = JoinPath(rootPath, kJournalName);
    std::string text, error;
    bool tooLong = false;
    if (kind != EntryKind::File || !ReadBounded(root, kJournalName, kListLimit, text, error, &tooLong) ||
        tooLong || !ParseJournal(text, journal)) {
        message = journalPath + ", the record of an install that was stopped, cannot be read";
        return false;
    }
    if (!(journal.committed ? Finish(root, journal, error) : TakeBack(root, journal, error))) {
        message = "the install that was stopped in " + rootPath + " cannot be " +
                  (journal.committed ? "finished: " : "taken back: ") + error + "; its record " +
                  journalPath + " stays";
        return false;
    }
    if (!RemoveGone(root, kJournalName)) {
        message = "the install that was stopped in " + rootPath + " is " +
                  (journal.committed ? "finished" : "taken back") + ", but its record " + journalPath +
                  " cannot be removed (" + Errno() + ") and stays";
        return false;
    }
    return true;
}

InstallTransaction::InstallTransaction(UniqueFd root, bool rootMade) : m_root(std::move(root)) {
    m_journal.rootMade = rootMade;
}

InstallTransaction::~InstallTransaction() {
    std::string ignored;
    RollBack(ignored);
}

bool InstallTransaction::Begin(std::string& error) {
    m_log = UniqueFd(::openat(Root(), kJournalName,
                              O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!m_log.Valid()) {
        error = std::string(kJournalName) + ": " + Errno();
        return false;
    }
    // The journal's own name lasts too: a journal lost with the machine would leave its steps
    // without their record.
    if (!Note(std::string(kJournalHeader) + "\n" + (m_journal.rootMade ? "root\n" : ""), error) ||
        !SyncJournal(error))
        return false;
    if (!Sync(Root())) {
        error = "the install folder cannot be synced (" + Errno() + ")";
        return false;
    }
    return true;
}

int InstallTransaction::Folder(const std::string& relative, std::string& error) {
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

InstallTransaction::Staged* InstallTransaction::Stage(const std::string& relative, int folder, mode_t mode,
                                                      std::string& error) {
    if (!Note("stage\t" + relative + "\n", error)) return nullptr;
    m_journal.staged.push_back(relative);
    auto file = std::make_unique<StagedFile>();
    if (!file->Open(folder, LeafOf(relative), mode, error)) return nullptr;
    staged.push_back({std::move(file), relative, {}});
    return &staged.back();  // stays where it is: the deque moves nothing as it grows at its end
}

bool InstallTransaction::StageManifest(const std::string& text, std::string& error) {
    Staged* file = Stage(kManifestName, Root(), 0644, error);
    if (!file || !file->file->Write(text.data(), text.size(), error) || !file->file->Close(error))
        return false;
    file->print = {text.size(),
                   std::uint32_t(::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()),
                                         uInt(text.size())))};
    return true;
}

bool InstallTransaction::PlaceAll(std::string& error) {
    // Every step written down first, a line each, and synced once: then the renames.
    const std::size_t first = m_journal.placed.size();
    for (const Staged& s : staged) {
        const int folder = s.file->Folder();
        const std::string& name = s.file->Name();
        Journal::Placed placed{s.relative, -1, s.print};
        if (KindAt(folder, name) != EntryKind::Missing) {
            for (int n = 0; n < kAsideNames && placed.aside < 0; ++n)
                if (KindAt(folder, AsideName(name, n)) == EntryKind::Missing) placed.aside = n;
            if (placed.aside < 0) {
                error = "cannot put " + Shown(s.relative) +
                        " in place: no free name to keep the file it replaces";
                return false;
            }
        }
        if (!Note(PlacedLine(placed), error)) return false;
        m_journal.placed.push_back(std::move(placed));
    }
    if (!SyncJournal(error)) return false;
    for (std::size_t i = 0; i < staged.size(); ++i) {
        const Staged& s = staged[i];
        const Journal::Placed& placed = m_journal.placed[first + i];
        const int folder = s.file->Folder();
        const std::string& name = s.file->Name();
        if (placed.aside >= 0 &&
            ::renameat(folder, name.c_str(), folder, AsideName(name, placed.aside).c_str()) != 0) {
            error = "cannot put " + Shown(s.relative) + " in place: " + Errno();
            return false;
        }
        if (!s.file->Commit(error)) {
            error = "cannot put " + Shown(s.relative) + " in place: " + error;
            return false;
        }
    }
    return true;
}

bool InstallTransaction::Commit(std::string& error) {
    // The renames last before the journal says they are done: the folders they were made in, and
    // the folders the install made, in the folders that hold them (one holding only folders
    // among them: a folder lost with the machine takes everything below it along).
    std::set<std::string> changed{std::string()};
    for (const Staged& s : staged) changed.insert(ParentOf(s.relative));
    for (const std::string& made : m_journal.folders) changed.insert(ParentOf(made));
    for (const std::string& relative : changed) {
        UniqueFd opened;
        const auto known = m_folders.find(relative);
        int folder = relative.empty() ? Root() : known != m_folders.end() ? known->second.Get() : -1;
        if (folder < 0) {
            opened = OpenBelow(Root(), relative, false, nullptr, error);
            folder = opened.Get();
        }
        if (folder < 0 || !Sync(folder)) {
            error = "the install folder cannot be synced (" +
                    (folder < 0 ? Shown(relative) + ": " + error : Errno()) + ")";
            return false;
        }
    }
    if (!Note("commit\n", error) || !SyncJournal(error)) return false;
    m_journal.committed = true;
    return true;
}

bool InstallTransaction::Done(std::string& error) {
    m_done = true;
    return Finish(Root(), m_journal, error) && RemoveJournal(Root(), error);
}

bool InstallTransaction::RollBack(std::string& error) {
    if (m_done) return true;
    m_done = true;
    if (!m_log.Valid()) return true;  // nothing was begun
    // A stop from here on takes back too. Until the journal says so, a stop finishes the
    // install: nothing is taken back unless the line lasts, else a take-back stopped part-way and
    // then finished would leave old files and new ones mixed. The install stands instead.
    if (m_journal.committed && (!Note("undo\n", error) || !SyncJournal(error))) return false;
    staged.clear();  // their temporary files go
    return TakeBack(Root(), m_journal, error) && RemoveJournal(Root(), error);
}

bool InstallTransaction::Note(const std::string& text, std::string& error) {
    if (!m_broken && text.empty()) return true;
    // A write cut short goes on with the rest: the next write says why it cannot (a full disk).
    errno = EIO;
    for (std::size_t done = 0; !m_broken && done < text.size();) {
        const ssize_t put = ::write(m_log.Get(), text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += std::size_t(put);
        if (done == text.size()) return true;
    }
    m_broken = true;
    error = std::string(kJournalName) + ": cannot be written (" + Errno() + ")";
    return false;
}

bool InstallTransaction::SyncJournal(std::string& error) {
    if (!m_broken && Sync(m_log.Get())) return true;
    m_broken = true;
    error = std::string(kJournalName) + ": cannot be synced (" + Errno() + ")";
    return false;
}

}  // namespace porvex
