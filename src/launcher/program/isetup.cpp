// The set-up helper on the disc ("_isetup"): copies the game from the disc folder it lies in into
// the install folder and records it in the settings store. Says what went wrong on stderr, and in
// a box when a display is there (the launcher started it; nobody reads its terminal).
#include "launcher/Installer.h"
#include "launcher/ToolkitOptions.h"
#include "platform/process.h"

#include <FL/fl_ask.H>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const std::string self = pf::ModulePath();
    const std::string disc = argc > 1 ? argv[1] : self.substr(0, self.rfind('/'));
    const porvex::InstallResult result =
        porvex::InstallFromDisc(disc, porvex::DefaultInstallFolder(), std::string());
    std::fprintf(stderr, "_isetup: %s\n", result.message.c_str());
    // A box only where one can show (an empty DISPLAY names none: the toolkit would end the
    // program with its own complaint).
    const char* display = std::getenv("DISPLAY");
    if (!result.ok && display && *display && !std::getenv("SKARVEL_LAUNCHER_SCRIPT")) {
        porvex::KeepToolkitOptionsInMemory();
        fl_alert("Skarvel set-up: %s", result.message.c_str());
    }
    return result.ok ? 0 : 1;
}
