#include "launcher/Installer.h"

#include "launcher/LauncherStrings.h"
#include "launcher/ProductInfo.h"
#include "platform/fs.h"
#include "platform/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace porvex {

namespace {

// The disc's files that stay on the disc: the launcher and what only it uses.
bool StaysOnDisc(const std::string& relative) {
    static const char* const kOwn[] = {"Porvex", "_isetup", "libdsetup.so", kManifestName};
    for (const char* own : kOwn)
        if (relative == own) return true;
    return relative == "redist" || relative.rfind("redist/", 0) == 0;
}

// Copies one file through a temporary name beside the target, keeping its mode bits.
bool CopyKeepingMode(const fs::path& from, const fs::path& to, std::string& error) {
    struct stat st;
    if (::stat(from.c_str(), &st) != 0) {
        error = from.string() + ": " + std::strerror(errno);
        return false;
    }
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    const fs::path temporary = to.parent_path() / ("." + to.filename().string() + ".part");
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!in || !out) {
            error = (in ? temporary : from).string() + ": " + std::strerror(errno);
            return false;
        }
        out << in.rdbuf();
        out.flush();
        if (!out) {
            error = temporary.string() + ": write failed (" + std::strerror(errno) + ")";
            out.close();
            fs::remove(temporary, ec);
            return false;
        }
    }
    ::chmod(temporary.c_str(), st.st_mode & 07777);
    fs::rename(temporary, to, ec);
    if (ec) {
        error = to.string() + ": " + ec.message();
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

// Files the game makes beside itself when it may write there: the resource table's user list, the
// font it unpacks, its logs. Not the player's: the uninstall removes them with the game.
const char* const kGameMade[] = {
    "ZANK.usr",          "Balonxb.ttf",       "quorlo.log",        "app.log",      "3dman.log",
    "tex.log",           "fatalerror.log",    "fileaccess.log",    "data.log",     "performance.log",
    "WorldObject.log",   "FilterInclude.log", "FilterExclude.log", "IOTimer.log",  "IO1.log",
    "IO2.log",           "IO3.log",           "IO4.log",           "Workshop.log", "StartUp.log",
    "ScriptParsing.log", "Sound.log",         "RouteNode.log",     "Cache.log"};

bool Inside(const fs::path& folder, const fs::path& path) {
    const std::string f = folder.string(), p = path.string();
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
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
    const fs::path source = fs::weakly_canonical(disc, ec);
    if (!pf::IsRegularFile(JoinPath(disc, "resource.cfg")) || !pf::IsRegularFile(JoinPath(disc, "_kvr"))) {
        result.message = "the disc folder " + disc + " holds no game (" +
                         (pf::IsRegularFile(JoinPath(disc, "_kvr")) ? "resource.cfg" : "_kvr") +
                         " is missing): nothing was installed";
        return result;
    }
    const fs::path target = fs::absolute(installFolder, ec);
    fs::create_directories(target, ec);
    if (!fs::is_directory(target, ec)) {
        result.message = "the install folder " + target.string() + " cannot be made: " + ec.message();
        return result;
    }
    if (fs::weakly_canonical(target, ec) == source || Inside(source, fs::weakly_canonical(target, ec))) {
        result.message = "the install folder " + target.string() + " lies on the disc folder " + disc;
        return result;
    }
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(source, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string relative = fs::relative(it->path(), source, ec).string();
        if (StaysOnDisc(relative)) {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ec)) files.push_back(relative);
    }
    std::sort(files.begin(), files.end());
    for (const std::string& relative : files) {
        std::string error;
        if (!CopyKeepingMode(source / relative, target / relative, error)) {
            result.message = "cannot copy " + relative + ": " + error;
            return result;
        }
        result.copied.push_back(relative);
    }
    std::string manifest = std::string(kManifestHeader) + "\n";
    for (const std::string& relative : result.copied) manifest += relative + "\n";
    for (const char* made : kGameMade)
        if (std::find(result.copied.begin(), result.copied.end(), made) == result.copied.end())
            manifest += std::string(made) + "\n";
    const std::string manifestPath = (target / kManifestName).string();
    if (!pf::WriteFileAtomic(manifestPath, manifest.data(), manifest.size())) {
        result.message = "cannot write " + manifestPath;
        return result;
    }
    pf::Settings game(settingsPath, pf::kSettingsKey);
    pf::Settings uninstall(settingsPath, kUninstallKey);
    if (!game.WriteString("Path", target.string()) ||
        !uninstall.WriteString(kUninstallValue,
                               QuoteCommand({(target / "_iuninst").string(), manifestPath}))) {
        result.message = "cannot write the settings file " + game.Path();
        return result;
    }
    result.ok = true;
    result.message = "installed " + std::to_string(result.copied.size()) + " files into " + target.string();
    return result;
}

UninstallResult UninstallFromManifest(const std::string& manifestPath, const std::string& settingsPath) {
    UninstallResult result;
    std::error_code ec;
    const fs::path manifest = fs::weakly_canonical(fs::absolute(manifestPath, ec), ec);
    const fs::path folder = manifest.parent_path();
    std::ifstream in(manifest);
    std::string line;
    if (!in || !std::getline(in, line) || line != kManifestHeader) {
        result.message = manifestPath + " is no install manifest: nothing was removed";
        return result;
    }
    std::set<fs::path, std::greater<>> folders;  // deepest first
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const fs::path relative(line);
        bool climbs = false;
        for (const fs::path& part : relative) climbs |= part == "..";
        if (relative.is_absolute() || climbs) {
            result.refused.push_back(line + ": outside the install folder " + folder.string());
            continue;
        }
        const fs::path path = folder / relative;
        // The folder that holds it, with every link resolved, must still lie in the install
        // folder: a link planted in its place could lead anywhere.
        const fs::path parent = fs::weakly_canonical(path.parent_path(), ec);
        if (parent != folder && !Inside(folder, parent)) {
            result.refused.push_back(line + ": leads outside the install folder " + folder.string());
            continue;
        }
        const fs::path real = parent / path.filename();
        const fs::file_status status = fs::symlink_status(real, ec);
        if (!fs::exists(status)) continue;
        if (!fs::is_regular_file(status) && !fs::is_symlink(status)) {
            result.refused.push_back(line + ": not a file");
            continue;
        }
        if (fs::remove(real, ec)) result.removed.push_back(real.string());
        for (fs::path up = real.parent_path(); up != folder && Inside(folder, up); up = up.parent_path())
            folders.insert(up);
    }
    in.close();
    for (const fs::path& f : folders)
        if (fs::is_directory(f, ec) && fs::is_empty(f, ec)) fs::remove(f, ec);
    fs::remove(manifest, ec);
    if (fs::is_empty(folder, ec)) fs::remove(folder, ec);

    // The settings values go only when they name this install; the settings file and every
    // other value (the player's) stay.
    pf::Settings game(settingsPath, pf::kSettingsKey);
    std::string path;
    if (game.ReadString("Path", path) && fs::weakly_canonical(path, ec) == folder) game.DeleteValue("Path");
    pf::Settings uninstall(settingsPath, kUninstallKey);
    std::string command;
    if (uninstall.ReadString(kUninstallValue, command)) {
        const auto argv = SplitCommand(command);
        if (argv && argv->size() >= 2 && fs::weakly_canonical((*argv)[1], ec) == manifest)
            uninstall.DeleteValue(kUninstallValue);
    }
    result.ok = result.refused.empty();
    result.message = "removed " + std::to_string(result.removed.size()) + " files from " + folder.string();
    if (!result.refused.empty())
        result.message += "; refused " + std::to_string(result.refused.size()) + " lines";
    return result;
}

}  // namespace porvex
