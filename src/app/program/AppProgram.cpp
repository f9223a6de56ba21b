// The application object's start, frame update, main loop and stop: the code that creates,
// drives and deletes every manager of the game.
#include "app/program/GameProgram.h"

#include "app/AppSettings.h"
#include "app/CommandLineParser.h"
#include "app/ErrorMan.h"
#include "app/EventMan.h"
#include "app/GameOptions.h"
#include "app/GameStateMan.h"
#include "app/PerformanceMonitor.h"
#include "app/Win.h"
#include "app/program/FirstScreen.h"
#include "app/program/StandIns.h"
#include "app/program/Trace.h"
#include "assets/AssetMan.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/window.h"
#include "render/AdaptiveSfxMan.h"
#include "render/EngineMan.h"
#include "render/ParticleSystem.h"
#include "render/ShadowMan.h"
#include "render/FirstScreen.h"

#include <unistd.h>

namespace {

// Frame times in milliseconds: emptied by StartManager and fed by Update in STATE_RACE alone, so
// menu and video passes do not count.
CUpdateTimingHistogram g_updateHistogram;
CProgramServices g_services;

// Takes the pointer by reference so that it can be nulled after the delete. A null manager is
// passed over without a trace, which lets StopManager run after a start that broke off half-way,
// or run twice.
template <typename T>
void StopAndDelete(T*& manager, const char* name)
{
    if (!manager)
        return;
    manager->StopManager();
    delete manager;
    manager = nullptr;
    TraceManagers(std::string("stop ") + name);
}

template <typename T>
void DeleteOnly(T*& object, const char* name)
{
    if (!object)
        return;
    delete object;
    object = nullptr;
    TraceManagers(std::string("stop ") + name);
}

CStandInManager* StartStandIn(const char* name)
{
    auto* m = new CStandInManager(name);
    m->StartManager();
    return m;
}

// The name is copied into a string first, because StopAndDelete writes it to the trace after the
// object that supplied it is gone.
void StopStandIn(CStandInManager*& m)
{
    if (!m)
        return;
    std::string name = m->GetName();
    StopAndDelete(m, name.c_str());
}

void StartupLog(CErrorMan* errorMan, const char* text)
{
    CErrorMan::Log(errorMan, 16, text);
}

}  // namespace

// Returns 0, or 1 with m_bQuit set when the assets or the engine fail. Nothing is undone on
// failure: what exists by then stays in the pointers and flags for StopManager to take down, and
// Run makes no pass because it tests m_bQuit first.
int CGameProgram::StartManager(CApp& app)
{
    StandIns& s = GetStandIns();
    SetShellServices(&g_services);

    g_updateHistogram.Clear();
    app.m_bModuleTaken = true;
    app.m_bQuit = false;

    // Parsed before the other objects are created, since its switches decide the splash, the
    // window mode, the asset options and whether sound, music and printing are started.
    app.m_pCommandLineParser = new CCommandLineParser;
    app.m_pCommandLineParser->Parse(CDStr(app.m_commandLine.c_str()));
    TraceManagers("create CCommandLineParser");
    const bool restarting = app.m_pCommandLineParser->IsRestart();
    if (!restarting)
        pf::OpenSplash("Zibo Skarvel", 525, 321);
    app.m_bRunning = false;

    app.m_pErrorMan = new CErrorMan;
    TraceManagers("create CErrorMan");
    StartupLog(app.m_pErrorMan, "Created CErrorMan ..\n");
    StartupLog(app.m_pErrorMan, "Creating CAppSettings ..");

    app.m_pAppSettings = new CAppSettings;
    TraceManagers("create CAppSettings");
    // Read once: the asset manager takes the same folder for its font file below.
    std::string installFolder;
    // Entering the folder makes relative file names resolve against it. A failure is only logged,
    // and the asset manager is still given the same folder name.
    if (app.m_pAppSettings->GetValue(kSettingPath, installFolder) && !installFolder.empty()) {
        if (::chdir(installFolder.c_str()) != 0)
            CErrorMan::LogFormatted(app.m_pErrorMan, -1, "CApp", "cannot enter %s", installFolder.c_str());
    }
    StartupLog(app.m_pErrorMan, "Created CAppSettings ..\n");
    pf::RepaintSplash();

    app.m_pGameOptions = new CGameOptions(app.m_pAppSettings);
    TraceManagers("create CGameOptions");
    // Option value 1 selects mode 1, any other value mode 0. This comes before CWin is created,
    // which takes the application's screen width and height.
    app.SetResolution(app.m_pGameOptions->Get(CGameOptions::OPTION_RESOLUTION) == 1 ? 1 : 0);

    app.m_pPerformanceMonitor = new CPerformanceMonitor;
    app.m_pPerformanceMonitor->Start(app.m_pCommandLineParser->IsSingleFrameTiming());
    TraceManagers("create CPerformanceMonitor");
    StartupLog(app.m_pErrorMan, "Created CPerformanceMonitor ..\n");

    app.m_pGameStateMan = new CGameStateMan(app.m_pAppSettings);
    app.m_pGameStateMan->StartManager();
    TraceManagers("create CGameStateMan");
    StartupLog(app.m_pErrorMan, "Created CGameStateMan ..\n");
    pf::RepaintSplash();

    StartupLog(app.m_pErrorMan, "Creating CWin ..");
    app.m_pWin = new CWin(app.m_iScreenWidth, app.m_iScreenHeight, app.m_pCommandLineParser->IsWindowed());
    TraceManagers("create CWin");
    StartupLog(app.m_pErrorMan, "Created CWin ..\n");
    pf::RepaintSplash();

    StartupLog(app.m_pErrorMan, "Creating CAssetMan ..");
    app.m_pAssetMan = new CAssetMan;
    TraceManagers("create CAssetMan");
    {
        CAssetMan::SOptions options;
        options.files = app.m_pCommandLineParser->GetFilesFlag();
        options.libraryMode = app.m_pCommandLineParser->GetResFilesFlag();
        options.binaryMesh = app.m_pCommandLineParser->GetBinaryMeshFlag();
        options.qafToQbf = app.m_pCommandLineParser->GetQafToQbfFlag();
        options.resolution = app.m_iResolution;
        options.installFolder = installFolder;
        // The asset option is overwritten only when the setting can be read; otherwise it keeps
        // its default from SOptions.
        int avis = -1;
        if (app.m_pAppSettings->GetInt(kSettingAvisInstalled, avis))
            options.avisInstalled = avis;
        app.m_pAssetMan->SetOptions(options);
        // A missing file dictionary lets the start go on and ends the run at the first pass.
        CAssetMan::Hooks().requestQuit = [] { pf::PostQuitMessage(0); };
    }
    // Without its resources nothing can be shown: a failed asset start ends start-up (after its
    // own message), rather than running on with every asset missing.
    if (app.m_pAssetMan->StartManager() == 1) {
        pf::CloseSplash();
        app.m_bQuit = true;
        return 1;
    }
    pf::RepaintSplash();

    StartupLog(app.m_pErrorMan, "Creating CEventMan ..");
    app.m_pEventMan = new CEventMan;
    app.m_pEventMan->StartManager();
    TraceManagers("create CEventMan");
    StartupLog(app.m_pErrorMan, "Created CEventMan ..\n");
    pf::RepaintSplash();

    StartupLog(app.m_pErrorMan, "Creating CEngineMan ..");
    app.m_pEngineMan = new CEngineMan;
    TraceManagers("create CEngineMan");
    app.m_pEngineMan->StartManager();
    TraceManagers("start CEngineMan");
    // The host looks the managers up through the application on each call and keeps no pointers to
    // them.
    InstallEngineHost();
    pf::RepaintSplash();
    s.particleDefinitions = true;

    StartupLog(app.m_pErrorMan, "Creating CIOMan..");
    s.ioManager = StartStandIn("CIOManager");
    pf::RepaintSplash();

    StartupLog(app.m_pErrorMan, "Creating CDriverMan ..");
    s.driverManager = StartStandIn("CDriverManager");
    pf::RepaintSplash();

    StartupLog(app.m_pErrorMan, "Creating CSoundManager..");
    // Created even when audio is disabled, only not started. StopManager calls stop on it either
    // way, so the class has to accept a stop without a start.
    s.soundController = new CStandInManager("CGameSoundController");
    if (!app.m_pCommandLineParser->IsAudioDisabled())
        s.soundController->StartManager();
    pf::RepaintSplash();

    StartupLog(app.m_pErrorMan, "Creating CMusicMan..");
    s.musicManager = new CStandInManager("CMusicManager");
    if (!app.m_pCommandLineParser->IsAudioDisabled())
        s.musicManager->StartManager();
    pf::RepaintSplash();

    pf::CloseSplash();

    // A null handle is only logged here; StartEngine then returns false for it, and that is what
    // ends start-up.
    if (!app.m_pWin->GetHandle())
        CErrorMan::LogFormatted(app.m_pErrorMan, -1, "CApp", "window setup failed");
    StartupLog(app.m_pErrorMan, "Starting Quorlo..");
    if (!StartEngine(app)) {
        app.m_bQuit = true;
        return 1;
    }

    // StartEngine may have fallen back to mode 0, so the option is written again from the mode in
    // use: an option of 1 whose device could not be created becomes 0.
    app.m_pGameOptions->Set(CGameOptions::OPTION_RESOLUTION, app.m_iResolution == 1 ? 1 : 0);

    StartupLog(app.m_pErrorMan, "Creating CWorldMan..");
    s.worldsCreated = true;
    TraceManagers("create CWorldMan::CreateWorldManagers");
    s.shadowMan = new CShadowMan;
    s.shadowMan->StartManager();
    // The global pointer does not own the manager; StopManager clears it before the delete so that
    // it does not dangle.
    SetGlobalShadowMan(s.shadowMan);
    StartupLog(app.m_pErrorMan, "Creating CSlideOutMan ..");
    s.slideOutMan = StartStandIn("CSlideOutMan");
    StartupLog(app.m_pErrorMan, "Creating CCampaignMan ..");
    s.campaignMan = StartStandIn("CCampaignMan");
    StartupLog(app.m_pErrorMan, "Creating CRouteNodeMan ..");
    s.routeNodeMan = StartStandIn("CRouteNodeMan");
    StartupLog(app.m_pErrorMan, "Creating CHelpManager ..");
    s.helpManager = StartStandIn("CHelpManager");
    StartupLog(app.m_pErrorMan, "Creating CPrintManager ..");
    s.printManager = new CStandInManager("CPrintManager");
    if (!app.m_pCommandLineParser->IsPrintingDisabled())
        s.printManager->StartManager();
    StartupLog(app.m_pErrorMan, "Creating CAdaptiveSfxMan ..");
    s.adaptiveSfxMan = new CAdaptiveSfxMan;
    TraceManagers("create CAdaptiveSfxMan");
    s.adaptiveSfxMan->StartManager();
    TraceManagers("start CAdaptiveSfxMan");
    s.scriptTables = true;
    StartupLog(app.m_pErrorMan, "Creating GameTimer ..");
    // The game timer exists only under a switch no option sets; it stays null.

    if (restarting || app.m_pCommandLineParser->IsNoIntroVideo()) {
        app.m_pGameStateMan->SetState(STATE_MAIN_SCREEN);
    } else {
        // The request is filled in before STATE_VIDEO is set. Video 5128 leads on to STATE_LOGO;
        // the zeros mean that neither a key nor a click ends it and that there is no delay, and -1
        // is the speech id.
        ShellServices().SetNextVideo(5128, STATE_LOGO, 0, 0, 0, -1);
        app.m_pGameStateMan->SetState(STATE_VIDEO);
    }

    app.m_bRunning = true;
    // A restart has already set the main screen above, so the options screen is the later of its
    // two requests.
    if (restarting)
        app.m_pGameStateMan->SetState(STATE_OPTIONS);
    // Cleared at the end, so that the value Run returns reflects a restart requested after this
    // start and not the one that led to it.
    app.m_bRestart = false;
    StartupLog(app.m_pErrorMan, "Created All Managers In CApp::StartManager ..\n");
    TraceManagers("running");
    return 0;
}

// Needs the engine manager and an open window, or returns false at once. If the current mode
// yields no device, mode 0 becomes the application's mode and is tried once; only a second failure
// is passed on to StartManager.
bool CGameProgram::StartEngine(CApp& app)
{
    CEngineMan* engine = app.m_pEngineMan;
    if (!engine || !app.m_pWin || !app.m_pWin->GetHandle())
        return false;
    SDL_Window* window = app.m_pWin->GetHandle()->GetSDLWindow();
    const bool fullScreen = !app.m_pCommandLineParser->IsWindowed();
    if (!engine->CreateDevice(window, fullScreen, app.m_iResolution)) {
        app.SetResolution(0);
        app.m_bResolutionFallback = true;
        if (!engine->CreateDevice(window, fullScreen, 0))
            return false;
    }
    // The scene has to follow the device, and the first screen the scene, because it hangs its
    // mesh under the scene root.
    engine->CreateScene();
    // Until the front end builds its screens, the main screen's picture stands in for them.
    GetFirstScreen().Show(*engine, app.m_pAssetMan, app.m_iResolution);
    return true;
}

// Does not simply reverse the creation order: the error manager and the command-line parser go
// near the end, and the shell services are withdrawn last. Pointers and flags are tested and reset
// step by step, which covers a partial start and a second call.
int CGameProgram::StopManager(CApp& app)
{
    StandIns& s = GetStandIns();
    app.m_bRunning = false;
    // Read before it is cleared below: the closing trace is written for the first stop after a
    // start, not for a repeat.
    const bool first = app.m_bModuleTaken;

    if (s.particleDefinitions) {
        s.particleDefinitions = false;
        CParticleSystem::FreeDefinitions();
        TraceManagers("stop CParticleSystem::FreeDefinitions");
    }
    DeleteOnly(app.m_pWin, "CWin");
    if (app.m_pGameTimer) {
        // Never created in this game.
        app.m_pGameTimer = nullptr;
    }
    StopAndDelete(s.adaptiveSfxMan, "CAdaptiveSfxMan");
    if (s.scriptTables) {
        s.scriptTables = false;
        TraceManagers("stop CScriptParser::FreeTables");
    }
    StopAndDelete(app.m_pGameStateMan, "CGameStateMan");
    if (s.worldsCreated) {
        s.worldsCreated = false;
        s.currentWorldType = -1;
        SetGlobalShadowMan(nullptr);
        delete s.shadowMan;
        s.shadowMan = nullptr;
        TraceManagers("stop CWorldMan::DestroyWorldManagers");
    }
    StopStandIn(s.slideOutMan);
    s.currentSlideOut = -1;
    StopAndDelete(app.m_pAssetMan, "CAssetMan");
    StopStandIn(s.soundController);
    StopStandIn(s.musicManager);
    StopStandIn(s.printManager);
    StopStandIn(s.helpManager);
    // Hide needs a live engine manager to delete the overlay and reset the background, so it has
    // to come before the engine manager is stopped.
    if (app.m_pEngineMan)
        GetFirstScreen().Hide(*app.m_pEngineMan);
    StopAndDelete(app.m_pEngineMan, "CEngineMan");
    // Removed only after the engine manager is deleted, so that its stop can still reach the host.
    RemoveEngineHost();
    DeleteOnly(app.m_pPerformanceMonitor, "CPerformanceMonitor");
    DeleteOnly(app.m_pEventMan, "CEventMan");
    StopStandIn(s.driverManager);
    StopStandIn(s.ioManager);
    StopStandIn(s.routeNodeMan);
    StopStandIn(s.campaignMan);
    DeleteOnly(app.m_pAppSettings, "CAppSettings");
    DeleteOnly(app.m_pGameOptions, "CGameOptions");
    DeleteOnly(app.m_pErrorMan, "CErrorMan");
    if (app.m_pCommandLineParser) {
        app.m_pCommandLineParser->ClearParsed();
        DeleteOnly(app.m_pCommandLineParser, "CCommandLineParser");
    }
    app.m_bModuleTaken = false;
    if (first)
        TraceManagers("stopped");
    SetShellServices(nullptr);
    return 0;
}

// One frame. The picture is drawn before the event manager and the game state are updated, so it
// shows what the previous frame left; the quit message is looked for last, after both updates.
void CGameProgram::Update(CApp& app)
{
    StandIns& s = GetStandIns();
    if (!app.m_pPerformanceMonitor)
        return;  // start-up ended early: there is nothing to update
    pf::FrameTick();
    app.m_pPerformanceMonitor->Tick();
    const int ms = app.m_pPerformanceMonitor->GetFrameMs();
    // Scale for per-frame steps, with 30 frames a second as 1: 60 frames a second give 0.5 and 15
    // give 2, so a scaled step covers the same distance per second. It relies on GetFps being
    // above 0.
    app.m_fTimeScale = 30.0f / app.m_pPerformanceMonitor->GetFps();

    // Texture cache surface check and help update: their managers are not built yet.
    if (app.m_pGameStateMan && app.m_pGameStateMan->GetState() == STATE_RACE)
        g_updateHistogram.Record(ms);
    // Input poll: stand-in.
    if (s.slideOutMan && app.m_pEventMan) {
        // The panels take the latched click and move of the last dispatch.
        app.m_pEventMan->TakeLatched(ZANKMSG_UI_MOUSE_CLICKED, nullptr);
        app.m_pEventMan->TakeLatched(ZANKMSG_UI_MOUSE_MOVED, nullptr);
    }
    if (app.m_pEngineMan)
        app.m_pEngineMan->UpdateOverlays();
    // Drivers (unless the race is paused): stand-in.
    if (app.m_pEngineMan)
        app.m_pEngineMan->RenderFrame();
    // World tick: stand-in.
    if (app.m_pEventMan)
        app.m_pEventMan->Update();
    // Game sound: stand-in.
    if (app.m_pGameStateMan)
        app.m_pGameStateMan->Update();
    // Help, music, print: stand-ins.

    if (app.m_pEventMan && app.m_pEventMan->GetMessage(ZANKMSG_QUIT, nullptr, true)) {
        // Music off (stand-in), then the quit message that ends the loop in this same pass.
        pf::PostQuitMessage(0);
    }
}

// Returns whether a restart is wanted. With loop false it only reports that flag; otherwise it
// alternates one Update with a full drain of the message queue until m_bQuit is set.
bool CGameProgram::Run(CApp& app, bool loop)
{
    if (!loop)
        return app.m_bRestart;
    // Selects the peeking passes: 0, 15, 30 and so on. Being unsigned, it may wrap around in a
    // long run.
    unsigned pass = 0;
    while (!app.m_bQuit) {
        Update(app);
        pf::EndOfUpdate();
        // Every fifteenth pass peeks first and then takes; the others take directly. Both empty
        // the queue before the quit flag is looked at again.
        const bool peekThenGet = (pass++ % 15) == 0;
        pf::Message msg;
        for (;;) {
            if (peekThenGet) {
                if (!pf::PeekMessage(msg, false))
                    break;
                // The peek passed false and left the message in the queue, so it has to be taken
                // here or the loop would meet it again for ever.
                pf::GetMessage(msg);
            } else if (!pf::PeekMessage(msg, true)) {
                break;
            }
            pf::TranslateMessage(msg);
            pf::DispatchMessage(msg);
            // Quit does not break out of the drain: messages behind it are still dispatched, and
            // the outer loop ends when it next tests the flag.
            if (msg.id == pf::MSG_QUIT)
                app.m_bQuit = true;
            // A pending print would be printed here (print manager not built yet).
        }
        // TakeRaiseRequest stands first in the condition, so a request is used up even when there
        // is no window to raise.
        if (pf::TakeRaiseRequest() && app.m_pWin && app.m_pWin->GetHandle())
            app.m_pWin->GetHandle()->Raise();
    }
    return app.m_bRestart;
}
