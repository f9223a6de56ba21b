// The uninstall helper in the install folder ("_iuninst <manifest>"): removes what the install
// copied and nothing outside the install folder; the player's saved tracks and settings stay.
#include "launcher/Installer.h"
#include "launcher/ToolkitOptions.h"

#include <FL/fl_ask.H>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: _iuninst <install manifest>\n");
        return 2;
    }
    const porvex::UninstallResult result = porvex::UninstallFromManifest(argv[1], std::string());
    for (const std::string& refused : result.refused)
        std::fprintf(stderr, "_iuninst: not removed: %s\n", refused.c_str());
    std::fprintf(stderr, "_iuninst: %s\n", result.message.c_str());
    // A box only where one can show (an empty DISPLAY names none: the toolkit would end the
    // program with its own complaint).
    const char* display = std::getenv("DISPLAY");
    if (!result.ok && display && *display && !std::getenv("SKARVEL_LAUNCHER_SCRIPT")) {
        std::string text = result.message;
        for (const std::string& refused : result.refused) text += "\n" + refused;
        porvex::KeepToolkitOptionsInMemory();
        fl_alert("Skarvel uninstall: %s", text.c_str());
    }
    return result.ok ? 0 : 1;
}
