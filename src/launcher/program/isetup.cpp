// The set-up helper on the disc ("_isetup"): copies the game from the disc folder it lies in into
// the install folder and records it in the settings store. Says what went wrong on stderr, and in
// a box when a display is there (the launcher started it; nobody reads its terminal).
#include "launcher/Installer.h"
#include "launcher/LauncherDlg.h"
#include "platform/process.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string self = pf::ModulePath();
    const std::string disc = argc > 1 ? argv[1] : self.substr(0, self.rfind('/'));
    const porvex::InstallResult result =
        porvex::InstallFromDisc(disc, porvex::DefaultInstallFolder(), std::string());
    std::fprintf(stderr, "_isetup: %s\n", result.message.c_str());
    // Its success the launcher tells itself.
    if (!result.ok)
        porvex::TellInBox("_isetup", "The set-up did not finish: " + result.message + ".", "Skarvel set-up",
                          pf::MbIcon::Warning);
    return result.ok ? 0 : 1;
}
