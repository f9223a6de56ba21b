#include "launcher/RuntimeBundle.h"

#include "launcher/InstallFiles.h"
#include "launcher/InstallJournal.h"
#include "launcher/Manifest.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

namespace porvex {

namespace {

namespace fs = std::filesystem;

// The names in the folder fd (the folder itself stays open), sorted; false when it cannot be read.
bool Names(int fd, std::vector<std::string>& names) {
    DIR* dir = ::fdopendir(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!dir) return false;
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

// The bundle's libraries, each as it is installed ("runtime/<name>"), judged whole before anything
// is made, as the disc's list is: every one a regular file of the disc (a link leading out of it
// installs somebody else's file), with a name the install folder can hold beside the installer's
// own names for it, none of those own names, none a manifest line cannot hold.
bool PlanBundle(const fs::path& disc, int bundle, const fs::path& install, std::vector<Planned>& plan) {
    std::vector<std::string> names;
    if (!Names(bundle, names)) return false;
    std::vector<DiscFile> files;
    std::vector<std::string> relatives;
    for (const std::string& name : names) {
        if (name == kRuntimeCheckLibrary) continue;  // the launcher's own: it stays on the disc
        const std::string relative = std::string(kRuntimeFolder) + "/" + name;
        if (!DiscNameProblem(relative).empty()) return false;
        files.push_back({std::string(kBundleFolder) + "/" + name, relative});
        relatives.push_back(relative);
    }
    std::string message;
    return FirstNameTooLong(relatives, install).empty() &&
           PlanCopies(disc, disc.string(), files, plan, message);
}

}  // namespace

int InstallRuntimeBundle(const std::string& source, const std::string& install) {
    std::error_code ec;
    const fs::path disc = fs::canonical(source, ec);
    const UniqueFd discFd = ec ? UniqueFd() : OpenFolder(disc.string());
    std::string error;
    const UniqueFd bundle =
        discFd.Valid() ? OpenBelow(discFd.Get(), kBundleFolder, false, nullptr, error) : UniqueFd();
    if (!bundle.Valid()) return kRuntimeNoBundle;
    const fs::path target = install.empty() ? fs::path() : fs::absolute(install, ec).lexically_normal();
    UniqueFd root = install.empty() ? UniqueFd() : OpenFolder(install);
    if (!root.Valid()) return kRuntimeNotInstalled;
    // Not while an install or an uninstall works in the folder.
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
    // The bundle adds to an install: its manifest is what lists the libraries for the uninstall.
    // Without one nothing is made, as nothing would take it away.
    struct stat st;
    switch (LookAt(root.Get(), kManifestName, st)) {
    case Look::Missing: return kRuntimeNotInstalled;
    case Look::Failed: return kRuntimeManifestFailed;
    case Look::There: break;
    }
    std::vector<ManifestEntry> entries;
    std::string text;
    timespec written{};
    bool legacy = false;
    if (!ReadManifest(root.Get(), kManifestName, kManifestName, entries, written, message, &text, &legacy))
        return kRuntimeManifestFailed;
    std::vector<Planned> plan;
    if (!PlanBundle(disc, bundle.Get(), target, plan)) return kRuntimeBadBundle;

    // As an install: each step written down in the install's journal before it is taken, the
    // libraries and the manifest that lists them put in place together, so that a failure, or
    // a stop at any point, leaves nothing that no manifest lists.
    InstallTransaction t(UniqueFd(::fcntl(root.Get(), F_DUPFD_CLOEXEC, 0)), false);
    if (t.Root() < 0 || !t.Begin(error)) return kRuntimeCopyFailed;
    const int folder = t.Folder(kRuntimeFolder, error);
    if (folder < 0) return kRuntimeNoFolder;
    std::set<std::string> listed;
    for (const ManifestEntry& entry : entries) listed.insert(entry.path);
    if (!text.empty() && text.back() != '\n') text += '\n';
    for (const Planned& p : plan) {
        const UniqueFd from(::open(p.from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!from.Valid() || ::fstat(from.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return kRuntimeCopyFailed;
        InstallTransaction::Staged* staged = t.Stage(p.relative, folder, 0644, error);
        if (!staged || !staged->file->CopyFrom(from.Get(), error, &staged->print.crc, &staged->print.size) ||
            !staged->file->Close(error))
            return kRuntimeCopyFailed;
        if (listed.insert(p.relative).second) text += legacy ? p.relative + "\n" : MadeLine(p.relative);
    }
    if (!t.StageManifest(text, error)) return kRuntimeManifestFailed;
    if (!t.PlaceAll(error) || !t.Commit(error)) return kRuntimeCopyFailed;
    t.Done(error);  // what it replaced goes; left, the next run finishes it
    return kRuntimeInstalled;
}

}  // namespace porvex
