// The game's entry: one running copy, the application object's start, main loop and stop, and
// the restart in place when the screen mode changed.
#include "app/App.h"
#include "app/program/FatalHook.h"
#include "app/program/GameProgram.h"
#include "app/program/PresentedPicture.h"
#include "app/program/Trace.h"
#include "base/BrevanMemory.h"
#include "base/BrevanReport.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/window.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kMutexName = "Mutex_Skarvel_Mutex";

// The base library's memory module lives from load to the normal end of the process.
struct MemoryModule {
    MemoryModule() { BrevanMemoryStartup(); }
    ~MemoryModule() { BrevanMemoryShutdown(); }
};
MemoryModule g_memoryModule;

void IgnoreReport(int, const char*) {}

bool Contains(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

}  // namespace

// 0: go on; 1: stop. The graphics layer must report the version the game was made for; any
// other (or none) asks the player whether to go on.
int CheckDirectXVersion()
{
    std::uint32_t version = 0, revision = 0;
    int result = pf::GetDirectXVersion(&version, &revision);
    if (result != 0 && version == 0x00040007)
        return 0;
    char text[256];
    std::snprintf(text, sizeof(text),
                  "Your current DX version = %d.%02d.%02d.%04d"
                  "\nThere might be problems, but shouldn't be.\nDo you still want to continue?",
                  static_cast<int>(version >> 16), static_cast<int>(version & 0xFFFF),
                  static_cast<int>(revision >> 16), static_cast<int>(revision & 0xFFFF));
    char caption[64];
    std::snprintf(caption, sizeof(caption), "Required DX version = %d.%02d", 4, 7);
    pf::MbAnswer answer = pf::MessageBox(text, caption, pf::MbIcon::Warning, pf::MbButtons::YesNo);
    return answer == pf::MbAnswer::Yes ? 0 : 1;
}

int main(int argc, char** argv)
{
    pf::SetCommandLine(argc, argv);
    const std::string commandLine = pf::CommandLine();
    const bool restarted = Contains(commandLine, pf::kRestartWord);

    // Scripted input: a restarted copy may follow a script of its own.
    const char* events = restarted ? std::getenv("SKARVEL_EVENTS_RESTART") : nullptr;
    if (!events || !*events)
        events = std::getenv("SKARVEL_EVENTS");
    if (events && *events) {
        std::string error;
        if (!pf::LoadEventScript(events, error)) {
            std::fprintf(stderr, "SKARVEL_EVENTS: %s\n", error.c_str());
            return 1;
        }
    }
    pf::InstallClockFromEnvironment();

    TraceManagers("process " + std::to_string(::getpid()) + " command line '" + commandLine + "'");

    pf::InstanceLock lock = pf::AcquireInstanceLock(kMutexName);
    if (lock == pf::InstanceLock::Failed)
        return 0;
    if (lock == pf::InstanceLock::AlreadyExists && !restarted) {
        TraceManagers("another copy is running: end");
        return 0;
    }
    if (pf::OtherInstancePid(kMutexName) != 0) {
        pf::RaiseOtherInstance(kMutexName);
        TraceManagers("another copy is running: raised it, end");
        return 0;
    }
    pf::InstallRaiseHandler();

    BrevanSetOutputHandler(&IgnoreReport);
    InstallEngineFatalHook();

    if (CheckDirectXVersion() == 1) {
        pf::ReleaseInstanceLock();
        return 0;
    }

    static CGameProgram program;
    CApp::SetProgram(&program);
    pf::SetPresentedImageSource(&ReadPresentedPicture);
    g_pApp = new CApp(commandLine);
    g_pApp->StartManager();
    const bool restart = g_pApp->Run(true);
    g_pApp->StopManager();
    delete g_pApp;
    g_pApp = nullptr;
    CApp::SetProgram(nullptr);
    pf::ShutdownSDL();

    if (restart) {
        // The line keeps its words and gains " RESTART" once, however often the game restarts.
        const std::string newLine = pf::BuildRestartCommandLine(commandLine);
        TraceManagers("restart with '" + newLine + "'");
        pf::ExecSelf(newLine);
        return 1;
    }
    pf::ReleaseInstanceLock();
    return 0;
}
