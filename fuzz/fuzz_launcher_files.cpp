// The launcher's readers of outside bytes: the uninstall command stored in the settings, the web
// page shortcut, the game's version marker in its program file, and the install manifest (whose
// uninstall may remove only files of its own folder, "install/" in the working folder here).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzFiles.h"
#include "launcher/Installer.h"
#include "launcher/LauncherStrings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    porvex::SplitCommand(text);
    porvex::ShortcutUrl(text);
    porvex::ParseFileVersion(text);
    WriteInput("program", data, size);
    porvex::GetFileVersion("program");

    // A manifest in an install folder holding one file; a file beside the folder that no manifest
    // may remove.
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories("install/GameTracks", ec);
    WriteInput("install/GameTracks/a.trk", data, 0);
    WriteInput("outside.txt", data, 0);
    const std::string manifest = std::string(porvex::kManifestHeader) + "\n" + text;
    WriteInput("install/Uninst.isu", reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size());
    porvex::UninstallFromManifest("install/Uninst.isu", "settings.ini");
    if (!fs::exists("outside.txt")) __builtin_trap();
    return 0;
}
