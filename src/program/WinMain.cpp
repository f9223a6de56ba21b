// The game's entry: one running copy, the application object's start, main loop and stop, and
// the restart in place when the screen mode changed.
#include "app/App.h"
#include "app/AppSettings.h"
#include "base/BrevanMemory.h"
#include "base/BrevanReport.h"
#include "base/BrevanResourceConfig.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/fs.h"
#include "platform/print.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "platform/writefolder.h"
#include "program/FatalHook.h"
#include "program/GameProgram.h"
#include "program/PresentedPicture.h"
#include "program/StartChecks.h"
#include "program/Trace.h"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The game's file version. The launcher counts the game as installed from 0.1.4.5 on and reads
// this line from the program file, which carries no version resource.
extern "C" __attribute__((used)) const char kSkarvelFileVersion[] = "SKARVEL_FILEVERSION=0.1.4.5";

namespace {

constexpr const char* kMutexName = "Mutex_Skarvel_Mutex";

// The base library's memory module lives from load to the normal end of the process.
struct MemoryModule {
    MemoryModule() { BrevanMemoryStartup(); }
    ~MemoryModule() { BrevanMemoryShutdown(); }
};
MemoryModule g_memoryModule;

void IgnoreReport(int, const char*) {}

bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

// 0: go on; 1: stop. The graphics layer must report the version the game was made for; any
// other (or none) asks the player whether to go on.
int CheckDirectXVersion() {
    std::uint32_t version = 0, revision = 0;
    int result = pf::GetDirectXVersion(&version, &revision);
    if (result != 0 && version == 0x00040007) return 0;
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

namespace {

// The display chosen at start, removed again whichever way main returns.
struct InstalledDisplay {
    std::unique_ptr<pf::Display> owned;
    ~InstalledDisplay() { pf::SetDisplay(nullptr); }
};

// One line on stderr through the base library's problem report.
void Problem(const std::string& text) { BrevanReportProblem(text.c_str()); }

// Finds the content, makes it the current folder and checks what the start needs of it.
// False (the problem said) when the game cannot start on it.
bool EnterContentFolder() {
    std::string pathSetting;
    pf::Settings(std::string(), pf::kSettingsKey).ReadString(kSettingPath, pathSetting);
    const ContentSearch search = FindContentFolder(pathSetting, pf::ModulePath());
    if (search.folder.empty()) {
        std::string looked;
        for (const std::string& l : search.looked) looked += (looked.empty() ? "" : ", ") + l;
        Problem("no game content (resource.cfg, ZANK.rtb) found; looked in " + looked +
                ". Start the game in its content folder (cd build/content && ../_kvr), or set "
                "Path=<content folder> in " +
                pf::Settings::DefaultPath());
        return false;
    }
    if (!pf::SetCurrentDirectory(search.folder)) {
        Problem("cannot enter the content folder " + search.folder + ": check its permissions");
        return false;
    }
    if (!pathSetting.empty() && search.folder != search.looked.front())
        Problem("the Path setting " + pathSetting + " holds no game content; using " + search.folder);
    std::unique_ptr<CBrevanResourceConfig> checked;
    const std::string problem = ContentProblem(search.folder, &checked);
    if (!problem.empty()) {
        Problem(problem);
        return false;
    }
    // The libraries are read once: the asset manager takes over those the check read.
    KeepCheckedContent(pf::CurrentDirectory(), std::move(checked));
    // What the game writes goes beside the content, or, when the player cannot write there (an
    // install for every user), into the player's own folder.
    const pf::WriteFolderChoice writes = pf::ChooseWriteFolder(search.folder);
    if (!writes.error.empty()) {
        Problem(writes.error);
        return false;
    }
    pf::SetWriteFolder(writes.folder);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    pf::PlaceHeapInLargePages();
    pf::SetCommandLine(argc, argv);
    pf::InstallHangUpHandler();
    const std::string commandLine = pf::CommandLine();
    const bool restarted = Contains(commandLine, pf::kRestartWord);

    // Values the player set wrongly are refused before anything starts, each in one line.
    std::vector<std::string> problems = EnvironmentProblems();
    std::string displayError;
    const InstalledDisplay display{pf::InstallDisplayFromEnvironment(displayError)};
    if (!display.owned) problems.push_back(displayError);
    for (const std::string& p : problems) Problem(p);
    if (!problems.empty()) return 1;

    // Scripted input: a restarted copy may follow a script of its own.
    const char* events = restarted ? std::getenv("SKARVEL_EVENTS_RESTART") : nullptr;
    if (!events || !*events) events = std::getenv("SKARVEL_EVENTS");
    if (events && *events) {
        std::string error;
        if (!pf::LoadEventScript(events, error)) {
            Problem(std::string("SKARVEL_EVENTS: ") + error);
            return 1;
        }
    }
    pf::InstallClockFromEnvironment();
    const bool printerFromEnvironment = pf::InstallPrinterFromEnvironment();

    TraceManagers("process " + std::to_string(::getpid()) + " command line '" + commandLine + "'");

    std::string lockError;
    pf::InstanceLock lock = pf::AcquireInstanceLock(kMutexName, &lockError);
    if (lock == pf::InstanceLock::Failed) {
        Problem("cannot take the lock that keeps the game to one copy: " + lockError);
        return 1;
    }
    if (lock == pf::InstanceLock::AlreadyExists && !restarted) {
        // The game the player wanted is running: this start did no harm and ends normally, its
        // line saying where the game is.
        TraceManagers("another copy is running: end");
        const int pid = pf::OtherInstancePid(kMutexName);
        Problem("the game is already running" +
                (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) +
                ": switch to it, or end it before starting another");
        return 0;
    }
    if (pf::OtherInstancePid(kMutexName) != 0) {
        pf::RaiseOtherInstance(kMutexName);
        TraceManagers("another copy is running: raised it, end");
        return 0;
    }
    pf::InstallRaiseHandler();
    // The print manager asks at its start whether there is a default printer: the question
    // (CUPS loaded, the print system asked) runs beside the start from here on.
    if (!printerFromEnvironment) pf::PrepareSystemPrinter();

    if (!EnterContentFolder()) {
        pf::ReleaseInstanceLock();
        return 1;
    }
    if (const std::string settings = SettingsProblem(pf::Settings::DefaultPath()); !settings.empty())
        Problem(settings);  // the game runs on its defaults

    BrevanSetOutputHandler(&IgnoreReport);
    InstallEngineFatalHook();

    if (CheckDirectXVersion() == 1) {
        pf::ReleaseInstanceLock();
        return 0;
    }

    static CGameProgram program;
    static CPresentedPicture picture;
    CApp::SetProgram(&program);
    pf::SetPresentedImageSource(&picture);
    g_pApp = new CApp(commandLine);
    // A start that ended early has said why (its box and its line); it is no normal end.
    const bool started = g_pApp->StartManager() == 0;
    const bool restart = g_pApp->Run(true);
    g_pApp->StopManager();
    delete g_pApp;
    g_pApp = nullptr;
    CApp::SetProgram(nullptr);
    pf::SetPresentedImageSource(nullptr);
    pf::ShutdownSDL();

    if (restart && started) {
        // The line keeps its words and gains " RESTART" once, however often the game restarts.
        const std::string newLine = pf::BuildRestartCommandLine(commandLine);
        TraceManagers("restart with '" + newLine + "'");
        pf::ExecSelf(newLine);
        Problem("cannot restart the game (" + pf::ModulePath() + "): " + std::strerror(errno));
        return 1;
    }
    pf::ReleaseInstanceLock();
    // A script that gave up waiting for the game is no normal end either.
    return started && !pf::ScriptFailed() ? 0 : 1;
}
