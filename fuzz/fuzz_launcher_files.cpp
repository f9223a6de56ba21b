// The launcher's readers of outside bytes: the uninstall command stored in the settings, the web
// page shortcut, the game's version marker in its program file, the journal of a stopped install
// (finished or taken back without leaving the install folder), the install manifest (whose
// uninstall may remove only files of its own folder, "install/" in the working folder here, and
// of those no file of the player's tracks on the word of any line; one that refuses a line keeps
// the manifest and the uninstall entry), and the set-up's whole walk: a disc folder and an install
// folder built from the input (files, empty ones among them, folders, links inside and out, the
// disc's list and its run-time bundle, things planted in the install folder), installed, given
// the run-time bundle, installed again and uninstalled. Nothing outside the install folder may
// change, an install that fails leaves the install folder as it found it, one that succeeds holds
// the disc's bytes for every listed file, and every library the run-time set-up leaves is listed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "FuzzFiles.h"
#include "launcher/Installer.h"
#include "launcher/LauncherStrings.h"
#include "launcher/ProductInfo.h"
#include "launcher/RuntimeBundle.h"
#include "platform/settings.h"

namespace {

namespace fs = std::filesystem;

const char* const kNames[] = {"a",
                              "b",
                              "sub/a",
                              "sub/b",
                              "sub",
                              "_kvr",
                              "resource.cfg",
                              "Uninst.isu",
                              ".a.part",
                              ".resource.cfg.part",
                              "data.log",
                              "sub/deeper/c",
                              "..",
                              "sub/../a",
                              "Disc.lst",
                              "redist/x",
                              ".a.was",
                              ".Uninst.isu.journal",
                              "redist/.x.part",
                              "redist/.Uninst.isu.lock",
                              "redist/libdsetup.so"};
const char* const kTargets[] = {
    "a",       "sub", "sub/a",  "../outside",          "../outside/victim", "../install", "/nonexistent",
    "../disc", "b",   "sub/..", "../../outside/victim"};

// Nothing stands at path yet, and no link on the way: what the input plants must not itself
// write through an earlier plant (nor wait on a FIFO). A path that climbs ("sub/../a") is no
// place to plant: past a missing "sub" it would lead to whatever stands at "a".
bool Clear(const std::string& path) {
    struct stat st;
    std::string walked;
    bool missing = false;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        if (path.compare(at, end - at, "..") == 0) return false;
        walked = path.substr(0, end);
        at = end + 1;
        if (!missing && ::lstat(walked.c_str(), &st) != 0) missing = true;
        if (!missing && (end == path.size() || !S_ISDIR(st.st_mode))) return false;
    }
    return true;
}

std::string Pick(const char* const* table, std::size_t count, std::uint8_t byte) {
    return table[byte % count];
}

// The disc and the install folder from the input: op byte, then one or two argument bytes.
void BuildFolders(const std::uint8_t* data, std::size_t size) {
    std::error_code ec;
    fs::remove_all("disc", ec);
    fs::remove_all("install", ec);
    fs::remove_all("outside", ec);
    fs::create_directories("disc", ec);
    fs::create_directories("outside", ec);
    WriteInput("outside/victim", reinterpret_cast<const std::uint8_t*>("keep"), 4);
    WriteInput("disc/_kvr", data, 0);
    WriteInput("disc/resource.cfg", data, 0);
    std::string list = std::string(porvex::kDiscListHeader) + "\n";
    static const std::uint8_t kBytes[8] = {'s', 'k', 'a', 'r', 'v', 'e', 'l', '\n'};
    constexpr std::size_t kNameCount = sizeof kNames / sizeof *kNames;
    constexpr std::size_t kTargetCount = sizeof kTargets / sizeof *kTargets;
    for (std::size_t at = 0; at + 2 < size && at < 96; at += 3) {
        const std::string name = Pick(kNames, kNameCount, data[at + 1]);
        const std::uint8_t arg = data[at + 2];
        const std::string inDisc = "disc/" + name, inInstall = "install/" + name;
        if (data[at] % 7 != 5 &&
            !Clear(data[at] % 7 == 3 || data[at] % 7 == 4 || (data[at] % 7 == 6 && arg & 1) ? inInstall
                                                                                            : inDisc))
            continue;
        switch (data[at] % 7) {
        case 0:  // a file on the disc, maybe empty
            fs::create_directories(fs::path(inDisc).parent_path(), ec);
            WriteInput(inDisc, kBytes, arg % 8);
            break;
        case 1:  // a link on the disc
            fs::create_directories(fs::path(inDisc).parent_path(), ec);
            fs::create_symlink(Pick(kTargets, kTargetCount, arg), inDisc, ec);
            break;
        case 2:  // a folder on the disc
            fs::create_directories(inDisc, ec);
            break;
        case 3:  // a link planted in the install folder
            fs::create_directories(fs::path(inInstall).parent_path(), ec);
            fs::create_symlink(Pick(kTargets, kTargetCount, arg), inInstall, ec);
            break;
        case 4:  // a file already in the install folder
            fs::create_directories(fs::path(inInstall).parent_path(), ec);
            WriteInput(inInstall, kBytes, arg % 4);
            break;
        case 5:  // a line of the disc's list
            list += name + "\n";
            break;
        case 6:  // a FIFO on the disc or in the install folder
            fs::create_directories(fs::path(arg & 1 ? inInstall : inDisc).parent_path(), ec);
            ::mkfifo((arg & 1 ? inInstall : inDisc).c_str(), 0600);
            break;
        }
    }
    if (!fs::exists(fs::symlink_status("disc/Disc.lst", ec)))
        WriteInput("disc/Disc.lst", reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
}

// Every entry below folder with its kind and bytes (the target of a link), but leftovers at a
// temporary name (".<name>.part") and the journal of a stopped install, which any install may
// clear away. Empty when it is missing.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder, ec))) return out;
    out[""] = "folder";
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if ((name.size() > 6 && name.front() == '.' && name.compare(name.size() - 5, 5, ".part") == 0) ||
            name == ".Uninst.isu.journal")
            continue;
        const fs::file_status st = it->symlink_status(ec);
        std::string& v = out[it->path().string()];
        v = std::to_string(int(st.type())) + " " + std::to_string(int(st.permissions())) + " ";
        if (fs::is_symlink(st)) {
            v += fs::read_symlink(it->path(), ec).string();
        } else if (fs::is_regular_file(st)) {
            std::ifstream in(it->path(), std::ios::binary);
            v.append(std::istreambuf_iterator<char>(in), {});
        }
    }
    return out;
}

std::string Text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A regular file reached through real folders only.
bool PlainFile(const std::string& path) {
    struct stat st;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        if (path.compare(at, end - at, "..") == 0 || ::lstat(path.substr(0, end).c_str(), &st) != 0)
            return false;
        if (end == path.size()) return S_ISREG(st.st_mode);
        if (!S_ISDIR(st.st_mode)) return false;
        at = end + 1;
    }
    return false;
}

// The disc's files the launcher keeps to itself.
bool LaunchersOwn(const std::string& name) {
    return name == "Porvex" || name == "_isetup" || name == "libdsetup.so" || name == "Uninst.isu" ||
           name == "Disc.lst" || name == "redist" || name.rfind("redist/", 0) == 0;
}

// An install: one that fails leaves the install folder and the settings as they were; one that
// succeeds holds the disc's bytes in a file of its own for every file the disc lists, but those
// the player changed.
void Install() {
    const auto before = Snapshot("install");
    const std::string settings = Text("settings.ini");
    const porvex::InstallResult r = porvex::InstallFromDisc("disc", "install", "settings.ini");
    if (!r.ok && (Snapshot("install") != before || Text("settings.ini") != settings)) __builtin_trap();
    if (!r.ok) return;
    const std::set<std::string> kept(r.kept.begin(), r.kept.end());
    std::istringstream list(Text("disc/Disc.lst"));
    std::string line;
    std::getline(list, line);  // the header
    while (std::getline(list, line))
        if (!line.empty() && !LaunchersOwn(line) && !kept.count(line) &&
            (!PlainFile("install/" + line) ||
             Text(("install/" + line).c_str()) != Text(("disc/" + line).c_str())))
            __builtin_trap();
}

// Between the two installs, as the input's last byte says: the disc's files change, so that the
// reinstall replaces what the first install put; a folder stands at the manifest's temporary
// name; the settings file may not be written. The last two make the reinstall fail at its end.
void BetweenInstalls(std::uint8_t how) {
    if (how & 1)
        for (const char* name : kNames)
            if (const std::string path = std::string("disc/") + name; PlainFile(path)) {
                std::remove(path.c_str());
                WriteInput(path, reinterpret_cast<const std::uint8_t*>("changed"), 7);
            }
    std::error_code ec;
    if (how & 2 && fs::is_directory(fs::symlink_status("install", ec)) && Clear("install/.Uninst.isu.part"))
        fs::create_directories("install/.Uninst.isu.part/x", ec);
    if (how & 4) ::chmod("settings.ini", 0444);
}

// The run-time set-up over the disc's bundle: whatever it answers, every file it leaves in the
// install's "runtime" folder is one the manifest lists, so that the uninstall takes it away.
void RuntimeSetUp() {
    porvex::InstallRuntimeBundle("disc", "install");
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status("install/runtime", ec))) return;
    const std::string manifest = Text("install/Uninst.isu");
    for (auto it = fs::directory_iterator("install/runtime", ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        if (manifest.find("\truntime/" + it->path().filename().string() + "\n") == std::string::npos)
            __builtin_trap();
}

bool OutsideUntouched() {
    std::error_code ec;
    std::size_t entries = 0;
    for (auto it = fs::directory_iterator("outside", ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        ++entries;
    struct stat st;
    return entries == 1 && ::lstat("outside/victim", &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    porvex::SplitCommand(text);
    porvex::ShortcutUrl(text);
    porvex::ParseFileVersion(text);
    WriteInput("program", data, size);
    porvex::GetFileVersion("program");

    // A manifest (of this build, or of an earlier one for inputs of odd length) in an install
    // folder holding one file of the game's and a track the player saved, recorded in the
    // settings; a file beside the folder that no manifest may remove.
    std::error_code ec;
    fs::remove_all("install", ec);
    fs::remove("settings.ini", ec);
    fs::create_directories("install/GameTracks", ec);
    fs::create_directories("install/SavedTracks", ec);
    WriteInput("install/GameTracks/a.trk", data, 0);
    WriteInput("install/SavedTracks/mine.trk", reinterpret_cast<const uint8_t*>("mine"), 4);
    WriteInput("outside.txt", data, 0);
    const std::string manifest =
        std::string(size % 2 ? porvex::kManifestHeaderV1 : porvex::kManifestHeader) + "\n" + text;
    WriteInput("install/Uninst.isu", reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size());
    // The journal a stopped install left, finished or taken back before the uninstall, for every
    // other pair of input lengths.
    if (size % 4 >= 2) {
        const std::string journal = "# Skarvel install journal 1\n" + text;
        WriteInput("install/.Uninst.isu.journal", reinterpret_cast<const uint8_t*>(journal.data()),
                   journal.size());
    }
    const std::string entry =
        porvex::QuoteCommand({"install/_iuninst", fs::absolute("install/Uninst.isu").string()});
    pf::Settings(std::string("settings.ini"), porvex::kUninstallKey)
        .WriteString(porvex::kUninstallValue, entry);
    const porvex::UninstallResult u = porvex::UninstallFromManifest("install/Uninst.isu", "settings.ini");
    if (!fs::exists("outside.txt")) __builtin_trap();
    // No line takes the player's track, not even one with its own fingerprint.
    if (!fs::exists("install/SavedTracks/mine.trk")) __builtin_trap();
    if (!u.refused.empty()) {
        std::string kept;
        pf::Settings(std::string("settings.ini"), porvex::kUninstallKey)
            .ReadString(porvex::kUninstallValue, kept);
        if (u.ok || !fs::exists(fs::symlink_status("install/Uninst.isu", ec)) || kept != entry)
            __builtin_trap();
    }

    // The set-up's walk over folders built from the input.
    BuildFolders(data, size);
    Install();
    if (!OutsideUntouched()) __builtin_trap();
    RuntimeSetUp();
    if (!OutsideUntouched()) __builtin_trap();
    BetweenInstalls(size ? data[size - 1] : 0);
    Install();
    ::chmod("settings.ini", 0644);
    porvex::UninstallFromManifest("install/Uninst.isu", "settings.ini");
    if (!OutsideUntouched()) __builtin_trap();
    return 0;
}
