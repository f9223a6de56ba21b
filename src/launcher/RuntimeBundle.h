#pragma once
// The run-time bundle's install, the work of the run-time check library's "DirectXSetupA"
// (libdsetup.so): the shared libraries of the disc's "redist" folder copied into the install
// folder's "runtime", where the game looks first, and listed as made in the install's manifest,
// so that the uninstall takes them away with the game.

#include <string>

namespace porvex {

// What InstallRuntimeBundle gives (and DirectXSetupA returns).
inline constexpr int kRuntimeInstalled = 0;
inline constexpr int kRuntimeNoSource = -1;        // no disc folder given
inline constexpr int kRuntimeBadBundle = -2;       // the bundle holds what cannot be installed
inline constexpr int kRuntimeNoBundle = -3;        // the disc has no "redist"
inline constexpr int kRuntimeNotInstalled = -4;    // no install folder, or no install's manifest in it
inline constexpr int kRuntimeNoFolder = -5;        // "runtime" cannot be made (a link, no folder)
inline constexpr int kRuntimeCopyFailed = -6;      // a library cannot be copied
inline constexpr int kRuntimeManifestFailed = -7;  // the manifest cannot be read or written
inline constexpr int kRuntimeFolderBusy = -8;      // an install or uninstall works in the folder
inline constexpr int kRuntimeStoppedInstall = -9;  // a stopped install there cannot be recovered

// Copies source/redist (but the check library itself) into install/runtime and adds the files
// to install's manifest, holding the install folder's lock (FolderLock) throughout, and never
// writing through a link planted in the install folder. An install stopped there is finished or
// taken back first, as the next install or the uninstall would: the manifest written next is the
// one that then stands. The bundle is judged whole before anything is made, as the disc's list
// is: a link leading out of the disc, anything but a regular file, a name the install folder
// cannot hold or one of the installer's own names refuses it (kRuntimeBadBundle). Then it is put
// in place as an install is, each step in the install's journal first, the libraries and the
// manifest listing them together: a failure takes it all back, and a stop is finished or taken
// back by the next install, uninstall or run-time set-up. An install folder without a manifest
// gets nothing.
int InstallRuntimeBundle(const std::string& source, const std::string& install);

}  // namespace porvex
