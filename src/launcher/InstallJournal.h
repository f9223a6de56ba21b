#pragma once
// The journal of an install under way, beside the manifest in the install folder. Every step is
// written down before it is taken, and the journal is synced before the step's renames and before
// the install counts as done, so that an install stopped at any moment (killed, the machine
// switched off) is finished or taken back by whatever runs next in the folder, the next install
// or the uninstall, and the folder is left whole or as it was. Its lines:
//   "root": the install made the install folder;
//   "folder\t<path>": a folder it makes; "stage\t<path>": a file it writes under its temporary
//   name (StagedName);
//   "place <aside> <size> <crc-32 in hex>\t<path>": a staged file it puts in place, the file
//   there before moved to AsideName(leaf, aside) first (-1: there was none);
//   "commit": the manifest stands, the install is to be finished; "undo": it is to be taken back.
// Whatever a line says, nothing in the player's tracks (InPlayersTracks) is touched.

#include "launcher/InstallFiles.h"

#include <sys/types.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace porvex {

inline constexpr const char* kJournalName = ".Uninst.isu.journal";
inline constexpr const char* kJournalHeader = "# Skarvel install journal 1";
// The install folder's lock (FolderLock), held by every install and uninstall there while it
// runs: a journal is finished or taken back only by whoever holds it.
inline constexpr const char* kLockName = ".Uninst.isu.lock";
// How many free names are tried for the file an install replaces, while it waits aside.
inline constexpr int kAsideNames = 100;

// The name the file leaf waits under while its replacement is put in place (".<leaf>.was<n>").
std::string AsideName(const std::string& leaf, int n);
// Whether name is one the installer keeps for its own work in a folder: a temporary name
// (".<x>.part"), the name of a file waiting aside (".<x>.was", ".<x>.was<n>"), the journal or
// the lock.
bool InstallersOwnName(const std::string& name);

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

std::string PlacedLine(const Journal::Placed& placed);
// False when the text is no journal. A last line without its line end was cut short by the stop:
// its step was never taken.
bool ParseJournal(std::string text, Journal& journal);

// Takes back what the journal's install did in the folder root, its last step first: every file
// it replaced is put back, every file it added goes (while it holds what was put there), and every
// folder it made while empty. False with error at the first step that fails, naming its file: the
// steps after it are not taken.
bool TakeBack(int root, const Journal& journal, std::string& error);
// The install stands: the files it replaced go, and its temporary files. False with error at the
// first file that cannot be removed.
bool Finish(int root, const Journal& journal, std::string& error);

// Finishes or takes back an install that was stopped before it was done, as the journal it left
// in the install folder (root, at rootPath) says; nothing when it left none. The caller holds the
// folder's lock. False with the message when the journal cannot be read, a step of it cannot be
// taken or the journal cannot be removed at the end: it stays, and with it everything it records.
// A file staged under a name too long for the file system was never made: nothing to take back.
bool Recover(int root, const std::string& rootPath, Journal& journal, std::string& message);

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

    InstallTransaction(UniqueFd root, bool rootMade);
    ~InstallTransaction();
    InstallTransaction(const InstallTransaction&) = delete;
    InstallTransaction& operator=(const InstallTransaction&) = delete;

    int Root() const { return m_root.Get(); }
    // Starts the journal; false with error when it cannot be written.
    bool Begin(std::string& error);
    // The folder relative below the install folder, made when missing; -1 with error when a part
    // of it is a link or no folder.
    int Folder(const std::string& relative, std::string& error);
    // Opens relative (in folder) under its temporary name, to be written and put in place; null
    // with error when it cannot be. What it gives stays valid while the transaction lives, more
    // files staged after it or not.
    Staged* Stage(const std::string& relative, int folder, mode_t mode, std::string& error);
    // Stages the install's manifest, text, in the install folder; false with error when it
    // cannot be written.
    bool StageManifest(const std::string& text, std::string& error);
    // Puts every staged file in place, in order. The file each replaces is first moved aside
    // under a free name beside it, to be put back should the install fail later. False with
    // error naming the file that could not be put in place.
    bool PlaceAll(std::string& error);
    // Everything is in place: from here on a stop finishes the install.
    bool Commit(std::string& error);
    // The install stands: the files it replaced go, and then its journal. False with error when
    // one could not go: the journal stays, for the next run to finish.
    bool Done(std::string& error);
    // Takes back everything this install did, and its journal. False with error naming the file
    // that could not be put back: the journal stays, with what is left to take back. After the
    // commit nothing is taken back unless the journal can say so first: when it cannot (a full
    // disk) the install stands, false with error, its journal left for the next run to finish.
    bool RollBack(std::string& error);

    std::deque<Staged> staged;  // waiting to be put in place, the manifest last

private:
    // Appends to the journal. After a failed write nothing more is appended: a line cut short
    // must stay the last.
    bool Note(const std::string& text, std::string& error);
    bool SyncJournal(std::string& error);

    UniqueFd m_root, m_log;
    std::map<std::string, UniqueFd> m_folders;
    Journal m_journal;
    bool m_broken = false;
    bool m_done = false;
};

}  // namespace porvex
