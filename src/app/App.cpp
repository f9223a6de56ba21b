// The parts of the application object that need no other subsystem; construction, start, the
// frame update and stop are the game program's (src/app/program).
#include "app/App.h"

#include "app/ScreenWorlds.h"
#include "app/ShellServices.h"

CApp* g_pApp = nullptr;

namespace {
CAppProgram g_noProgram;
CAppProgram* g_program = &g_noProgram;
}  // namespace

int CAppProgram::StartManager(CApp& app)
{
    app.RequestQuit();
    return 1;
}

bool CAppProgram::Run(CApp& app, bool loop)
{
    (void)loop;
    return app.IsRestartRequested();
}

void CApp::SetProgram(CAppProgram* program)
{
    g_program = program ? program : &g_noProgram;
}

CApp::CApp(const std::string& commandLine) : m_commandLine(commandLine) {}

CApp::~CApp()
{
    m_commandLine.clear();
    StopManager();
}

int CApp::StartManager()
{
    return g_program->StartManager(*this);
}

int CApp::StopManager()
{
    m_bRunning = false;
    return g_program->StopManager(*this);
}

bool CApp::Run(bool loop)
{
    if (!loop)
        return m_bRestart;
    return g_program->Run(*this, loop);
}

void CApp::Update()
{
    g_program->Update(*this);
}

bool CApp::StartEngine()
{
    return g_program->StartEngine(*this);
}

void CApp::SetResolution(int index)
{
    switch (index) {
    case 0:
        m_iScreenWidth = 640;
        m_iScreenHeight = 480;
        break;
    case 1:
        m_iScreenWidth = 800;
        m_iScreenHeight = 600;
        break;
    case 2:
        m_iScreenWidth = 1024;
        m_iScreenHeight = 768;
        break;
    default:
        break;
    }
    m_iScreenDepth = 16;
    m_iResolution = index;
}

void CApp::RestartInput()
{
    ShellServices().RestartInput();
}

CWorldRaceMan* CApp::GetWorldRaceMan() const { return GetGlobalWorldRaceMan(); }
CWorldConstructMan* CApp::GetWorldConstructMan() const { return GetGlobalWorldConstructMan(); }
CWorldWorkshopMan* CApp::GetWorldWorkshopMan() const { return GetGlobalWorldWorkshopMan(); }
CWorldMainScreenMan* CApp::GetWorldMainScreenMan() const { return GetGlobalWorldMainScreenMan(); }
CWorldMainScreen2Man* CApp::GetWorldMainScreen2Man() const { return GetGlobalWorldMainScreen2Man(); }
CWorldPreRaceMan* CApp::GetWorldPreRaceMan() const { return GetGlobalWorldPreRaceMan(); }
CWorldTrackSelectorMan* CApp::GetWorldTrackSelectorMan() const { return GetGlobalWorldTrackSelectorMan(); }
CWorldMultiPlayerMan* CApp::GetWorldMultiPlayerMan() const { return GetGlobalWorldMultiPlayerMan(); }
CWorldOptionsMan* CApp::GetWorldOptionsMan() const { return GetGlobalWorldOptionsMan(); }
CWorldControllerMan* CApp::GetWorldControllerMan() const { return GetGlobalWorldControllerMan(); }
CWorldDriverInfoMan* CApp::GetWorldDriverInfoMan() const { return GetGlobalWorldDriverInfoMan(); }
CWorldMapMan* CApp::GetWorldMapMan() const { return GetGlobalWorldMapMan(); }
CWorldGenMan* CApp::GetWorldGenMan() const { return GetGlobalWorldGenMan(); }
