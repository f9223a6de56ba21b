#include "launcher/RuntimeBundle.h"

#include "launcher/InstallFiles.h"
#include "launcher/InstallJournal.h"
#include "launcher/Installer.h"

#include <fcntl.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

namespace porvex {

int InstallRuntimeBundle(const std::string& source, const std::string& install) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path redist = fs::path(source) / "redist";
    if (!fs::is_directory(redist, ec)) return kRuntimeNoBundle;
    const UniqueFd root = install.empty() ? UniqueFd() : OpenFolder(install);
    if (!root.Valid()) return kRuntimeNotInstalled;
    // Not while an install or an uninstall works in the folder.
    std::string error;
    FolderLock lock;
    if (lock.Take(root.Get(), kLockName, error) != FolderLock::State::Held) return kRuntimeFolderBusy;
    // A stopped reinstall's new manifest may stand where its take-back puts the old one back:
    // lines added to it now would be lost with it, and their files left to no uninstall.
    Journal stopped;
    std::string message;
    if (!Recover(root.Get(), install, stopped, message)) return kRuntimeStoppedInstall;
    if (stopped.rootMade && !stopped.committed) {  // taken back whole: no game is installed here
        lock.Release();
        fs::remove(install, ec);  // only when empty
        return kRuntimeNotInstalled;
    }
    // "runtime" and everything written into it never through a link planted in the install folder.
    std::vector<std::string> made;
    const UniqueFd lib = OpenBelow(root.Get(), "runtime", true, &made, error);
    if (!lib.Valid()) return kRuntimeNoFolder;
    std::vector<std::string> copied;
    for (const auto& entry : fs::directory_iterator(redist, ec)) {
        if (!entry.is_regular_file() || entry.path().filename() == "libdsetup.so") continue;
        const UniqueFd from(::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC));
        StagedFile to;
        if (!from.Valid() || !to.Open(lib.Get(), entry.path().filename().string(), 0644, error) ||
            !to.CopyFrom(from.Get(), error) || !to.Commit(error))
            return kRuntimeCopyFailed;
        copied.push_back("runtime/" + entry.path().filename().string());
    }
    // The install's manifest lists them too, so that uninstalling the game removes them.
    std::string all;
    if (KindAt(root.Get(), kManifestName) != EntryKind::File) return kRuntimeInstalled;
    if (!ReadBounded(root.Get(), kManifestName, kListLimit, all, error)) return kRuntimeManifestFailed;
    const bool legacy = all.rfind(kManifestHeaderV1, 0) == 0;
    std::set<std::string> listed;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) listed.insert(line.substr(line.find('\t') + 1));
    if (!all.empty() && all.back() != '\n') all += '\n';
    for (const std::string& name : copied)
        if (!listed.count(name)) all += (legacy ? "" : std::string(kManifestMade) + "\t") + name + "\n";
    StagedFile manifest;
    if (!manifest.Open(root.Get(), kManifestName, 0644, error) ||
        !manifest.Write(all.data(), all.size(), error) || !manifest.Commit(error))
        return kRuntimeManifestFailed;
    return kRuntimeInstalled;
}

}  // namespace porvex
