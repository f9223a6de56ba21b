#pragma once
// The install's manifest and the disc's files: how the manifest reads and writes its lines, what a
// line may name, and which of a disc's files an install may copy (its list, and the run-time
// bundle of its "redist" folder). Shared by the set-up, the uninstall and the run-time set-up
// (libdsetup.so), which must judge a name as the others do.

#include "launcher/InstallFiles.h"

#include <time.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace porvex {

inline constexpr const char* kManifestName = "Uninst.isu";
// The manifest: the header, then a line per file, relative to the manifest's folder:
//   "copied <size> <crc-32 in hex>\t<path>": copied from the disc; removed only while it still
//                                           holds what was copied (else the player changed it);
//   "made\t<path>": made after the install by the game (its logs, user list, font) or by the
//                  run-time set-up ("runtime/<library>"); no other file is taken from such a
//                  line. Removed as it is.
// A manifest longer than 16 MB is none that an install wrote, and is refused whole.
inline constexpr const char* kManifestHeader = "# Skarvel install manifest 2: files relative to this folder";
inline constexpr const char* kManifestCopied = "copied";
inline constexpr const char* kManifestMade = "made";
// Manifests of earlier builds: a bare path a line, no fingerprints.
inline constexpr const char* kManifestHeaderV1 = "# Skarvel install manifest: files relative to this folder";

// The disc's list of what it is made of, written by the build (cmake/MakeDisc.cmake): the header,
// then a path a line, relative to the disc folder. An install copies these and nothing else, so
// whatever else lies in the disc folder stays there.
inline constexpr const char* kDiscListName = "Disc.lst";
inline constexpr const char* kDiscListHeader = "# Skarvel disc: the files an install copies";
// The disc's run-time bundle: the shared libraries the run-time set-up copies into the install's
// "runtime" folder (all but the run-time check library itself).
inline constexpr const char* kBundleFolder = "redist";
inline constexpr const char* kRuntimeFolder = "runtime";
inline constexpr const char* kRuntimeCheckLibrary = "libdsetup.so";

// One line of a manifest.
struct ManifestEntry {
    enum class Kind { Copied, Made, Legacy, Bad } kind = Kind::Bad;
    std::string path;
    Fingerprint print;
};

std::string CopiedLine(const std::string& path, Fingerprint print);
std::string MadeLine(const std::string& path);
// A manifest's lines; false when the text is no manifest. *legacy: it is an earlier build's.
bool ParseManifest(const std::string& text, std::vector<ManifestEntry>& entries, bool* legacy = nullptr);
// The manifest name in folder (a regular file, never through a link), its lines and the time it
// was written; false with the message (naming manifestPath) when it is none.
bool ReadManifest(int folder, const std::string& name, const std::string& manifestPath,
                  std::vector<ManifestEntry>& entries, timespec& written, std::string& message,
                  std::string* text = nullptr, bool* legacy = nullptr);

// The files the game makes beside itself (its logs, its user list, the font it unpacks).
std::span<const char* const> GameMadeFiles();
bool GameMade(const std::string& relative);
// A library the run-time set-up copied into "runtime", which it lists as made.
bool RuntimeLibrary(const std::string& relative);
// Whether a relative path names the installer's own files: a part of it is one of its own
// names (the lock, the journal, a temporary or waiting-aside name, in any letter case: an
// install folder may lie on a file system that finds names case-blind), or it is the manifest.
bool NamesInstallersOwn(const std::string& relative);
// Whether a manifest line may name its file at all. Nothing in the folder where the game saves
// the player's tracks is taken on any line's word: a "copied" line may carry a saved track's own
// size and CRC, and a line of an earlier build carries none. A "made" line only names a file the
// game makes, or a library of the run-time set-up: it is removed as it is found.
bool MayName(const ManifestEntry& entry);

// path lies below folder (both absolute and normal).
bool Inside(const std::filesystem::path& folder, const std::filesystem::path& path);

// Why a path of the disc may not be installed as relative, or "" when it may: no plain path, a
// name a manifest line cannot hold (a line end), a name the installer keeps for its own work, or
// one in the folder of the player's saved tracks (no uninstall would take it away).
std::string DiscNameProblem(const std::string& relative);

// A file of the disc and where on the disc it is read from.
struct Planned {
    std::string relative;        // in the install folder
    std::filesystem::path from;  // on the disc, its links resolved
};

// A file of the disc (its path there) to be installed as relative.
struct DiscFile {
    std::string onDisc, relative;
};

// Each file must be a regular file of the disc (source: the disc folder, canonical; disc: as the
// player named it). A link that stays inside is copied under its own name from what it points
// at; one that leads out of the disc would install somebody else's file. False with the message
// at the first that is neither.
bool PlanCopies(const std::filesystem::path& source, const std::string& disc,
                const std::vector<DiscFile>& files, std::vector<Planned>& plan, std::string& message);

// Whether every file can be installed into target as relative: each part of its path a name the
// file system holds, and the names the installer gives its file too (its temporary name, the
// names the file it replaces waits under), and its whole path in the install folder, with the
// longest of those, one the system takes. Checked before anything is made: a name that could not
// be staged would stop the work half-way. The first that cannot, or "".
std::string FirstNameTooLong(const std::vector<std::string>& relatives, const std::filesystem::path& target);

}  // namespace porvex
