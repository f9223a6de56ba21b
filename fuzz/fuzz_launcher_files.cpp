// The launcher's readers of outside bytes: the uninstall command stored in the settings, the web
// page shortcut, the game's version marker in its program file, the install manifest (whose
// uninstall may remove only files of its own folder, "install/" in the working folder here), and
// the set-up's whole walk: a disc folder and an install folder built from the input (files, empty
// ones among them, folders, links inside and out, the disc's list, things planted in the install
// folder), installed twice and uninstalled. Nothing outside the install folder may change.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzFiles.h"
#include "launcher/Installer.h"
#include "launcher/LauncherStrings.h"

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
                              "redist/x"};
const char* const kTargets[] = {"a",          "sub",          "sub/a",   "../outside", "../outside/victim",
                                "../install", "/nonexistent", "../disc", "b",          "sub/.."};

// Nothing stands at path yet, and no link on the way: what the input plants must not itself
// write through an earlier plant (nor wait on a FIFO).
bool Clear(const std::string& path) {
    struct stat st;
    std::string walked;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        walked = path.substr(0, end);
        at = end + 1;
        if (::lstat(walked.c_str(), &st) != 0) return true;
        if (end == path.size() || !S_ISDIR(st.st_mode)) return false;
    }
    return false;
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

    // A manifest in an install folder holding one file; a file beside the folder that no manifest
    // may remove.
    std::error_code ec;
    fs::remove_all("install", ec);
    fs::create_directories("install/GameTracks", ec);
    WriteInput("install/GameTracks/a.trk", data, 0);
    WriteInput("outside.txt", data, 0);
    const std::string manifest = std::string(porvex::kManifestHeader) + "\n" + text;
    WriteInput("install/Uninst.isu", reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size());
    porvex::UninstallFromManifest("install/Uninst.isu", "settings.ini");
    if (!fs::exists("outside.txt")) __builtin_trap();

    // The set-up's walk over folders built from the input.
    BuildFolders(data, size);
    porvex::InstallFromDisc("disc", "install", "settings.ini");
    if (!OutsideUntouched()) __builtin_trap();
    porvex::InstallFromDisc("disc", "install", "settings.ini");
    porvex::UninstallFromManifest("install/Uninst.isu", "settings.ini");
    if (!OutsideUntouched()) __builtin_trap();
    return 0;
}
