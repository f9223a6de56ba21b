// The application object's start, frame update, main loop and stop: the code that creates,
// drives and deletes every manager of the game.
#include "app/App.h"

#include "app/AppSettings.h"
#include "app/CommandLineParser.h"
#include "app/ErrorMan.h"
#include "app/EventMan.h"
#include "app/GameOptions.h"
#include "app/GameStateMan.h"
#include "app/PerformanceMonitor.h"
#include "app/Win.h"
#include "app/program/StandIns.h"
#include "app/program/Trace.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/window.h"

#include <unistd.h>

namespace {

CUpdateTimingHistogram g_updateHistogram;
CProgramServices g_services;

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

CApp::CApp(const std::string& commandLine) : m_commandLine(commandLine) {}

CApp::~CApp()
{
    m_commandLine.clear();
    StopManager();
}

int CApp::StartManager()
{
    StandIns& s = GetStandIns();
    SetShellServices(&g_services);

    g_updateHistogram.Clear();
    m_bModuleTaken = true;
    m_bQuit = false;

    m_pCommandLineParser = new CCommandLineParser;
    m_pCommandLineParser->Parse(CDStr(m_commandLine.c_str()));
    TraceManagers("create CCommandLineParser");
    const bool restarting = m_pCommandLineParser->IsRestart();
    if (!restarting)
        pf::OpenSplash("Zibo Skarvel", 525, 321);
    m_bRunning = false;

    m_pErrorMan = new CErrorMan;
    TraceManagers("create CErrorMan");
    StartupLog(m_pErrorMan, "Created CErrorMan ..\n");
    StartupLog(m_pErrorMan, "Creating CAppSettings ..");

    m_pAppSettings = new CAppSettings;
    TraceManagers("create CAppSettings");
    char path[400];
    if (m_pAppSettings->GetValueToBuffer("Path", path, sizeof(path)) && path[0]) {
        if (::chdir(path) != 0)
            CErrorMan::LogFormatted(m_pErrorMan, -1, "CApp", "cannot enter %s", path);
    }
    StartupLog(m_pErrorMan, "Created CAppSettings ..\n");
    pf::RepaintSplash();

    m_pGameOptions = new CGameOptions(m_pAppSettings);
    TraceManagers("create CGameOptions");
    SetResolution(m_pGameOptions->Get(CGameOptions::OPTION_RESOLUTION) == 1 ? 1 : 0);

    m_pPerformanceMonitor = new CPerformanceMonitor;
    m_pPerformanceMonitor->Start(m_pCommandLineParser->IsSingleFrameTiming());
    TraceManagers("create CPerformanceMonitor");
    StartupLog(m_pErrorMan, "Created CPerformanceMonitor ..\n");

    m_pGameStateMan = new CGameStateMan(m_pAppSettings);
    m_pGameStateMan->StartManager();
    TraceManagers("create CGameStateMan");
    StartupLog(m_pErrorMan, "Created CGameStateMan ..\n");
    pf::RepaintSplash();

    StartupLog(m_pErrorMan, "Creating CWin ..");
    m_pWin = new CWin(m_iScreenWidth, m_iScreenHeight, m_pCommandLineParser->IsWindowed());
    TraceManagers("create CWin");
    StartupLog(m_pErrorMan, "Created CWin ..\n");
    pf::RepaintSplash();

    StartupLog(m_pErrorMan, "Creating CAssetMan ..");
    s.assetMan = StartStandIn("CAssetMan");
    pf::RepaintSplash();

    StartupLog(m_pErrorMan, "Creating CEventMan ..");
    m_pEventMan = new CEventMan;
    m_pEventMan->StartManager();
    TraceManagers("create CEventMan");
    StartupLog(m_pErrorMan, "Created CEventMan ..\n");
    pf::RepaintSplash();

    StartupLog(m_pErrorMan, "Creating CEngineMan ..");
    s.engineMan = StartStandIn("CEngineMan");
    pf::RepaintSplash();
    s.particleDefinitions = true;

    StartupLog(m_pErrorMan, "Creating CIOMan..");
    s.ioManager = StartStandIn("CIOManager");
    pf::RepaintSplash();

    StartupLog(m_pErrorMan, "Creating CDriverMan ..");
    s.driverManager = StartStandIn("CDriverManager");
    pf::RepaintSplash();

    StartupLog(m_pErrorMan, "Creating CSoundManager..");
    s.soundController = new CStandInManager("CGameSoundController");
    if (!m_pCommandLineParser->IsAudioDisabled())
        s.soundController->StartManager();
    pf::RepaintSplash();

    StartupLog(m_pErrorMan, "Creating CMusicMan..");
    s.musicManager = new CStandInManager("CMusicManager");
    if (!m_pCommandLineParser->IsAudioDisabled())
        s.musicManager->StartManager();
    pf::RepaintSplash();

    pf::CloseSplash();

    if (!m_pWin->GetHandle())
        CErrorMan::LogFormatted(m_pErrorMan, -1, "CApp", "window setup failed");
    StartupLog(m_pErrorMan, "Starting Quorlo..");
    if (!StartEngine()) {
        m_bQuit = true;
        return 1;
    }

    m_pGameOptions->Set(CGameOptions::OPTION_RESOLUTION, m_iResolution == 1 ? 1 : 0);

    StartupLog(m_pErrorMan, "Creating CWorldMan..");
    s.worldsCreated = true;
    TraceManagers("create CWorldMan::CreateWorldManagers");
    StartupLog(m_pErrorMan, "Creating CSlideOutMan ..");
    s.slideOutMan = StartStandIn("CSlideOutMan");
    StartupLog(m_pErrorMan, "Creating CCampaignMan ..");
    s.campaignMan = StartStandIn("CCampaignMan");
    StartupLog(m_pErrorMan, "Creating CRouteNodeMan ..");
    s.routeNodeMan = StartStandIn("CRouteNodeMan");
    StartupLog(m_pErrorMan, "Creating CHelpManager ..");
    s.helpManager = StartStandIn("CHelpManager");
    StartupLog(m_pErrorMan, "Creating CPrintManager ..");
    s.printManager = new CStandInManager("CPrintManager");
    if (!m_pCommandLineParser->IsPrintingDisabled())
        s.printManager->StartManager();
    StartupLog(m_pErrorMan, "Creating CAdaptiveSfxMan ..");
    s.adaptiveSfxMan = StartStandIn("CAdaptiveSfxMan");
    s.scriptTables = true;
    StartupLog(m_pErrorMan, "Creating GameTimer ..");
    // The game timer exists only under a switch no option sets; it stays null.

    if (restarting || m_pCommandLineParser->IsNoIntroVideo()) {
        m_pGameStateMan->SetState(STATE_MAIN_SCREEN);
    } else {
        ShellServices().SetNextVideo(5128, STATE_LOGO, 0, 0, 0, -1);
        m_pGameStateMan->SetState(STATE_VIDEO);
    }

    m_bRunning = true;
    if (restarting)
        m_pGameStateMan->SetState(STATE_OPTIONS);
    m_bRestart = false;
    StartupLog(m_pErrorMan, "Created All Managers In CApp::StartManager ..\n");
    TraceManagers("running");
    return 0;
}

bool CApp::StartEngine()
{
    // The engine stand-in opens no device; the window is all there is to fail.
    StandIns& s = GetStandIns();
    if (!s.engineMan || !m_pWin || !m_pWin->GetHandle()) {
        SetResolution(0);
        m_bResolutionFallback = true;
        if (!s.engineMan || !m_pWin || !m_pWin->GetHandle())
            return false;
    }
    return true;
}

int CApp::StopManager()
{
    StandIns& s = GetStandIns();
    m_bRunning = false;
    const bool first = m_bModuleTaken;

    if (s.particleDefinitions) {
        s.particleDefinitions = false;
        TraceManagers("stop CParticleSystem::FreeDefinitions");
    }
    DeleteOnly(m_pWin, "CWin");
    if (m_pGameTimer) {
        // Never created in this game.
        m_pGameTimer = nullptr;
    }
    StopStandIn(s.adaptiveSfxMan);
    if (s.scriptTables) {
        s.scriptTables = false;
        TraceManagers("stop CScriptParser::FreeTables");
    }
    StopAndDelete(m_pGameStateMan, "CGameStateMan");
    if (s.worldsCreated) {
        s.worldsCreated = false;
        s.currentWorldType = -1;
        TraceManagers("stop CWorldMan::DestroyWorldManagers");
    }
    StopStandIn(s.slideOutMan);
    s.currentSlideOut = -1;
    StopStandIn(s.assetMan);
    StopStandIn(s.soundController);
    StopStandIn(s.musicManager);
    StopStandIn(s.printManager);
    StopStandIn(s.helpManager);
    StopStandIn(s.engineMan);
    DeleteOnly(m_pPerformanceMonitor, "CPerformanceMonitor");
    DeleteOnly(m_pEventMan, "CEventMan");
    StopStandIn(s.driverManager);
    StopStandIn(s.ioManager);
    StopStandIn(s.routeNodeMan);
    StopStandIn(s.campaignMan);
    DeleteOnly(m_pAppSettings, "CAppSettings");
    DeleteOnly(m_pGameOptions, "CGameOptions");
    DeleteOnly(m_pErrorMan, "CErrorMan");
    if (m_pCommandLineParser) {
        m_pCommandLineParser->ClearParsed();
        DeleteOnly(m_pCommandLineParser, "CCommandLineParser");
    }
    m_bModuleTaken = false;
    if (first)
        TraceManagers("stopped");
    SetShellServices(nullptr);
    return 0;
}

void CApp::Update()
{
    StandIns& s = GetStandIns();
    pf::FrameTick();
    m_pPerformanceMonitor->Tick();
    const int ms = m_pPerformanceMonitor->GetFrameMs();
    m_fTimeScale = 30.0f / m_pPerformanceMonitor->GetFps();

    // Texture cache surface check and help update: their managers are not built yet.
    if (m_pGameStateMan && m_pGameStateMan->GetState() == STATE_RACE)
        g_updateHistogram.Record(ms);
    // Input poll: stand-in.
    if (s.slideOutMan && m_pEventMan) {
        // The panels take the latched click and move of the last dispatch.
        m_pEventMan->TakeLatched(ZANKMSG_UI_MOUSE_CLICKED, nullptr);
        m_pEventMan->TakeLatched(ZANKMSG_UI_MOUSE_MOVED, nullptr);
    }
    // Overlays, drivers (unless the race is paused), 3D frame, world tick: stand-ins.
    if (m_pEventMan)
        m_pEventMan->Update();
    // Game sound: stand-in.
    if (m_pGameStateMan)
        m_pGameStateMan->Update();
    // Help, music, print: stand-ins.

    if (m_pEventMan && m_pEventMan->GetMessage(ZANKMSG_QUIT, nullptr, true)) {
        // Music off (stand-in), then the quit message that ends the loop in this same pass.
        pf::PostQuitMessage(0);
    }
}

bool CApp::Run(bool loop)
{
    if (!loop)
        return m_bRestart;
    unsigned pass = 0;
    while (!m_bQuit) {
        Update();
        pf::EndOfUpdate();
        // Every fifteenth pass peeks first and then takes; the others take directly. Both empty
        // the queue before the quit flag is looked at again.
        const bool peekThenGet = (pass++ % 15) == 0;
        pf::Message msg;
        for (;;) {
            if (peekThenGet) {
                if (!pf::PeekMessage(msg, false))
                    break;
                pf::GetMessage(msg);
            } else if (!pf::PeekMessage(msg, true)) {
                break;
            }
            pf::TranslateMessage(msg);
            pf::DispatchMessage(msg);
            if (msg.id == pf::MSG_QUIT)
                m_bQuit = true;
            // A pending print would be printed here (print manager not built yet).
        }
        if (pf::TakeRaiseRequest() && m_pWin && m_pWin->GetHandle())
            m_pWin->GetHandle()->Raise();
    }
    return m_bRestart;
}
