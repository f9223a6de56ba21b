#pragma once
// The set-up and uninstall helpers the launcher queues ("_isetup" on the disc, "_iuninst" in the
// install folder): install copies the game from its disc folder into the install folder, lists
// what it copied in a manifest and records "Path" and the uninstall command in the settings
// store; uninstall removes what the manifest lists, and nothing outside the install folder.

#include <string>
#include <vector>

namespace porvex {

inline constexpr const char* kManifestName = "Uninst.isu";
inline constexpr const char* kManifestHeader = "# Skarvel install manifest: files relative to this folder";

// $SKARVEL_INSTALL_DIR when set, else $XDG_DATA_HOME/zibo-skarvel, else
// $HOME/.local/share/zibo-skarvel.
std::string DefaultInstallFolder();

struct InstallResult {
    bool ok = false;
    std::string message;              // what went wrong, or what was done
    std::vector<std::string> copied;  // relative paths
};

// Copies the game from disc into installFolder (made when missing): every file of the disc but the
// launcher's own (the launcher, the set-up helper, the run-time check library and its bundle),
// each through a temporary name, its mode kept. Refuses a disc that holds no game ("_kvr" and
// "resource.cfg"). Then writes the manifest and the settings ("Path"; "UninstallString" =
// "<install>/_iuninst" "<install>/Uninst.isu", argv-quoted) in the store at settingsPath.
InstallResult InstallFromDisc(const std::string& disc, const std::string& installFolder,
                              const std::string& settingsPath);

struct UninstallResult {
    bool ok = false;
    std::vector<std::string> removed;  // absolute paths
    std::vector<std::string> refused;  // manifest lines not removed, each with the reason
    std::string message;
};

// Removes the files the manifest lists, then the folders they leave empty, the manifest and the
// settings values that name this install. A line that is absolute, climbs out with "..", or
// leads outside the manifest's folder through a link is refused and reported; only regular files
// and links (never what a link points to) are removed. Files the manifest does not list (saved
// tracks) stay, and with them their folders.
UninstallResult UninstallFromManifest(const std::string& manifestPath, const std::string& settingsPath);

}  // namespace porvex
