#pragma once
// The set-up and uninstall helpers the launcher queues ("_isetup" on the disc, "_iuninst" in the
// install folder): install copies the game from its disc folder into the install folder, lists
// what it copied in a manifest and records "Path" and the uninstall command in the settings
// store; uninstall removes what the manifest lists, and nothing outside the install folder.

#include "launcher/Manifest.h"

#include <string>
#include <vector>

namespace porvex {

// $SKARVEL_INSTALL_DIR when set, else $XDG_DATA_HOME/zibo-skarvel, else
// $HOME/.local/share/zibo-skarvel.
std::string DefaultInstallFolder();

struct InstallResult {
    bool ok = false;
    std::string message;              // what went wrong, or what was done
    std::vector<std::string> copied;  // relative paths
    std::vector<std::string> kept;    // relative paths of files the player changed, left as they were
};

// Copies the game from disc into installFolder (made when missing): every file the disc's list
// names but the launcher's own (the launcher, the set-up helper, the run-time check library and
// its bundle), each through a temporary name, its mode kept. Refuses a disc that holds no game
// ("_kvr" and "resource.cfg") or no list, and a listed file that leads out of the disc through a
// link. A file in the install folder that the player changed since an earlier install (or that no
// install put there) stays as it is and is not listed. Writes never go through a link in the
// install folder. Then writes the manifest and the settings ("Path"; "UninstallString" =
// "<install>/_iuninst" "<install>/Uninst.isu", argv-quoted; an earlier build's entry goes) in the
// store at settingsPath, which must be writable before anything is made (and replaceable by a
// real write beside it, tried once the folder's lock is held, before anything is copied). Either
// all of that is done or nothing: a failure takes back what this install made, puts back every
// file it replaced and every settings value it changed. Each step is written down in a journal in the install
// folder before it is taken (InstallJournal.h): an install that was stopped (killed, or the
// machine switched off) is finished or taken back by the next install, or the uninstall, before
// they do anything else. One install or uninstall at a time in a folder: one that finds another
// running there changes nothing and says so. A disc list naming the installer's own names or a
// file among the player's tracks is refused, and one naming a file the install folder cannot
// hold with the installer's names for it (".<name>.part" past 255 bytes, a path past 4096).
InstallResult InstallFromDisc(const std::string& disc, const std::string& installFolder,
                              const std::string& settingsPath);

struct UninstallResult {
    bool ok = false;
    std::vector<std::string> removed;  // absolute paths
    std::vector<std::string> refused;  // manifest lines not removed, each with the reason
    std::vector<std::string> kept;     // absolute paths of files the player changed since the install
    std::string message;
    // When it ended well with the install folder kept: what holds it, the files no line named
    // (the player's saved tracks; not those in kept), relative to it: the first kLeftNamed, and
    // how many in all (counted up to kLeftCounted).
    static constexpr std::size_t kLeftNamed = 8, kLeftCounted = 10000;
    std::string folder;
    std::vector<std::string> left;
    std::size_t leftCount = 0;
};

// Removes the files the manifest lists, then the folders they lie in when empty, and last the
// uninstall entry, the manifest, the folder's lock, the uninstall program, the install folder
// when empty and "Path": stopped at any point, what is left is finished by something still there
// (the settings' uninstall entry, else the uninstall program, which run again finds the manifest
// gone and no entry naming the install, else the launcher's next start: FinishStoppedUninstall),
// and the settings never name a program that is gone. The folder's lock is taken before anything
// else: one that finds another install or uninstall running changes nothing, the settings file
// neither. A manifest that is a link is refused. A line that is absolute, climbs out with "..",
// leads outside the manifest's folder through a link, or names the installer's own files (its
// lock, journal, manifest, temporary names, in any letter case) is refused and reported, and so
// is one whose file (or a folder on its way) cannot be looked at: only a missing name is nothing
// there. Only regular files and links (never what a link points to) are removed, through the
// folder they were judged in, and a line is judged by the file it reaches (a "made" line must
// reach a file the game makes; no line reaches into the player's tracks). Files the manifest does
// not list (saved tracks), and copied files the player changed since, stay, and with them their
// folders. When a line was refused, its file could not be removed or a folder emptied could not
// go, the manifest and the settings values stay too, so that what is left is still recorded.
// Settings that name this install but cannot be replaced (proved by a write beside them that
// replaces nothing) refuse the uninstall before anything changes, a stopped install's take-back
// among it. A first install stopped before its manifest is taken back and the uninstall says so,
// and ends well.
UninstallResult UninstallFromManifest(const std::string& manifestPath, const std::string& settingsPath);

// The end of an uninstall that was stopped after its uninstall entry went: "Path" still names the
// install folder, which holds no manifest, no journal and no game, and nothing in it may be left
// that can run. When no uninstall entry names an install there, the uninstall's last steps are
// taken as its program would take them (the program when it is still there, the folder when
// empty, then "Path"; under the folder's lock, so nothing while an install or uninstall runs
// there); a folder gone takes "Path" with it. Run by the launcher at its start.
void FinishStoppedUninstall(const std::string& settingsPath);

}  // namespace porvex
