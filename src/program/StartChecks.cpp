#include "program/StartChecks.h"

#include "base/BrevanResourceConfig.h"
#include "base/BrevanResourceLibrary.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/settings.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kConfigFile = "resource.cfg";
constexpr const char* kTableFile = "ZANK.rtb";
constexpr const char* kRebuild =
    "rebuild the content set (cmake --build build --target content) or point Path at a good copy";

// The library sets the asset manager opens, in its order.
const char* const kLibrarySets[] = {"[Library]",  "[Library2]", "[Library3]", "[Library4]",
                                    "[Library5]", "[Library6]", "[Library7]"};

std::string Join(const std::string& folder, const char* name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A switch variable: unset, empty, "0" or "1".
void CheckSwitch(const char* name, std::vector<std::string>& problems) {
    const char* value = std::getenv(name);
    if (!value || !*value || std::strcmp(value, "0") == 0 || std::strcmp(value, "1") == 0) return;
    problems.push_back(std::string(name) + "=" + value + " is not valid: use 1 (on) or 0 (off)");
}

}  // namespace

std::vector<std::string> EnvironmentProblems() {
    std::vector<std::string> problems;
    std::string error;
    pf::FrameMsFromEnvironment(&error);
    if (!error.empty()) problems.push_back(error);
    CheckSwitch("SKARVEL_DEBUG_OUTPUT", problems);
    CheckSwitch("SKARVEL_NO_VSYNC", problems);
    CheckSwitch("SKARVEL_INPUT_PLAYBACK", problems);
    CheckSwitch("SKARVEL_INPUT_RECORD", problems);
    return problems;
}

bool IsContentFolder(const std::string& folder) {
    return !folder.empty() && pf::IsDirectory(folder) &&
           (pf::IsRegularFile(Join(folder, kConfigFile)) || pf::IsRegularFile(Join(folder, kTableFile)));
}

ContentSearch FindContentFolder(const std::string& pathSetting, const std::string& programPath) {
    ContentSearch search;
    std::vector<std::string> candidates;
    if (!pathSetting.empty()) candidates.push_back(pf::FullPath(pathSetting));
    candidates.push_back(pf::CurrentDirectory());
    const std::size_t slash = programPath.rfind('/');
    if (slash != std::string::npos) {
        const std::string programDir = programPath.substr(0, slash == 0 ? 1 : slash);
        candidates.push_back(Join(programDir, "content"));
        candidates.push_back(programDir);
    }
    for (const std::string& c : candidates) {
        bool seen = false;
        for (const std::string& l : search.looked) seen |= l == c;
        if (seen) continue;
        search.looked.push_back(c);
        if (IsContentFolder(c)) {
            search.folder = c;
            break;
        }
    }
    return search;
}

std::string ContentProblem(const std::string& folder, std::unique_ptr<CBrevanResourceConfig>* checked) {
    const std::string config = Join(folder, kConfigFile);
    if (!pf::IsRegularFile(config)) return config + " is missing: " + kRebuild;
    auto cfg = std::make_unique<CBrevanResourceConfig>(pf::Resolve(config).c_str());
    if (!cfg->IsValid())
        return config + " is damaged (a token is too long or holds a zero byte): " + kRebuild;
    if (cfg->GetSetCount() == 0) return config + " names no resource library: " + kRebuild;
    for (const char* set : kLibrarySets) {
        const char* base = cfg->GetPath(set);
        if (!base) continue;
        // Opened through the configuration, as the asset manager opens them, so that the
        // libraries read here can be handed on rather than read again.
        CBrevanResourceLibrary* library = cfg->OpenLibrary(set, nullptr, false);
        if (!library) continue;
        std::string problem;
        // Every asset's first look is the main library; the others may be empty.
        if (library->Check(problem) && set == kLibrarySets[0] && library->Entries().empty())
            problem = pf::FullPath(CBrevanResourceLibrary::HeaderName(base, 1)) + " is missing";
        if (!problem.empty())
            return "the library " + std::string(set) + " of " + config + ": " + problem + "; " + kRebuild;
    }
    if (checked) *checked = std::move(cfg);
    // A content folder the player cannot write is no problem: what the game writes goes to the
    // player's own folder (platform/writefolder.h).
    return std::string();
}

namespace {

struct CheckedContent {
    std::string folder;
    std::unique_ptr<CBrevanResourceConfig> config;
};
CheckedContent g_checked;

}  // namespace

void KeepCheckedContent(const std::string& folder, std::unique_ptr<CBrevanResourceConfig> config) {
    g_checked = {folder, std::move(config)};
}

std::unique_ptr<CBrevanResourceConfig> TakeCheckedContent() {
    CheckedContent taken = std::move(g_checked);
    g_checked = {};
    // The configuration's paths are relative to the folder it was read in: elsewhere it is not
    // the configuration the asset manager would read.
    if (!taken.config || pf::CurrentDirectory() != taken.folder) return nullptr;
    return std::move(taken.config);
}

namespace {

// "user:group" of a file, by name where the system has one, else by number.
std::string OwnerOf(const struct stat& st) {
    const passwd* user = ::getpwuid(st.st_uid);
    const group* in = ::getgrgid(st.st_gid);
    return (user && user->pw_name ? std::string(user->pw_name) : std::to_string(st.st_uid)) + ":" +
           (in && in->gr_name ? std::string(in->gr_name) : std::to_string(st.st_gid));
}

}  // namespace

std::string SettingsProblem(const std::string& path) {
    const std::string fix = "; settings will not be saved (set SKARVEL_SETTINGS to a file you can write)";
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "the settings file " + path + " is a folder: remove it" + fix;
        if (!S_ISREG(st.st_mode)) return "the settings file " + path + " is not a regular file" + fix;
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return "the settings file " + path + " is read-only: make it writable" + fix;
        // Decided by what a read finds, not by the size seen here: the file may grow or shrink
        // in between, and the store writes nothing back of a file it could not read whole.
        const pf::Settings store(path);
        if (!store.ReadWhole()) {
            if (static_cast<std::uint64_t>(st.st_size) <= pf::Settings::kMaxFileBytes)
                return "the settings file " + path + " cannot be read; settings will not be saved this time";
            return "the settings file " + path + " is larger than " +
                   std::to_string(pf::Settings::kMaxFileBytes >> 20) +
                   " MB: only its start is read, and settings will not be saved this time";
        }
        // A file a run under sudo left to root, in the player's own folder: every write would
        // fail, since a replacement keeps the file's owner and group.
        if (!pf::Settings::CanKeepOwner(st.st_uid, st.st_gid))
            return "the settings file " + path + " belongs to " + OwnerOf(st) +
                   ", not to you: take it back (chown)" + fix;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (slash != std::string::npos && slash > 0 && !pf::CreateDirectories(folder))
        return "the settings folder " + folder + " cannot be made" + fix;
    // The folder the new file is made in (the one a link at the file leads to).
    if (!pf::Settings(path).CanWrite()) return "the settings folder of " + path + " cannot be written" + fix;
    return std::string();
}
