// The launcher's entry: one launcher at a time, a second one hands its "/P" to the first and
// ends; the first shows the dialog until it closes or is replaced by the game.
#include "launcher/LauncherDlg.h"
#include "launcher/LauncherStrings.h"
#include "launcher/SystemServices.h"
#include "platform/fs.h"
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    using namespace porvex;
    const std::string commandLine = pf::JoinCommandLine(argc, argv);
    const std::string name = LoadString(109);

    CSingleInstance instance;
    std::string error;
    if (!instance.Acquire(name, error)) {
        if (!error.empty()) {
            std::fprintf(stderr, "Porvex: cannot take the lock that keeps the launcher to one copy: %s\n",
                         error.c_str());
            return 1;
        }
        // Another launcher runs: it comes to the front, and performs its main action for "/P".
        CSingleInstance::Notify(name, HasPlaySwitch(commandLine) ? CSingleInstance::ERequest::Play
                                                                 : CSingleInstance::ERequest::Show);
        return 0;
    }

    const std::string self = pf::ModulePath();
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
        // FLTK draws on X (a Wayland desktop runs it through XWayland, which sets DISPLAY).
        std::fprintf(stderr,
                     "Porvex: no display (DISPLAY is not set): start the launcher on the desktop, or install "
                     "without it: %s/_isetup\n",
                     self.substr(0, self.rfind('/')).c_str());
        return 1;
    }
    const std::string folder = self.substr(0, self.rfind('/'));
    CPosixRunner runner;
    // The game's own single-instance lock tells whether it runs (src/program/WinMain.cpp).
    runner.SetInstanceLock("_kvr", "Mutex_Skarvel_Mutex");
    CRuntimeSetupLibrary setup;
    // The boxes are the dialog's own; the services reach them once it exists.
    struct Forward : CLauncherUi {
        CLauncherUi* to = nullptr;
        pf::MbAnswer Ask(const std::string& t, const std::string& c, pf::MbIcon i, pf::MbButtons b,
                         bool d) override {
            return to->Ask(t, c, i, b, d);
        }
        void BringToFront() override { to->BringToFront(); }
        void RefreshWaitCursor() override { to->RefreshWaitCursor(); }
    } forward;
    // The launcher works from its own folder, wherever it was started from: the read-me and the
    // web page shortcut it offers before an install are the ones beside it, never a file of
    // whatever folder the desktop or a shell happened to start it in.
    LauncherServices real{forward, runner, std::string(), folder, DiscCandidates(folder)};
    CLauncherDlg dialog(real, setup, instance);
    forward.to = &dialog;
    if (const char* script = std::getenv("SKARVEL_LAUNCHER_SCRIPT"); script && *script) {
        if (!dialog.LoadScript(script, error)) {
            std::fprintf(stderr, "Porvex: SKARVEL_LAUNCHER_SCRIPT: %s\n", error.c_str());
            return 1;
        }
    }
    return dialog.Run(commandLine);
}
