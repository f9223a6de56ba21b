// The parts of the application object that need no other subsystem; construction, start, the
// frame update and stop are the game program's (src/app/program).
#include "app/App.h"

#include "app/ScreenWorlds.h"
#include "app/ShellServices.h"

CApp* g_pApp = nullptr;

namespace {
CAppProgram* g_program = nullptr;
}

void CApp::SetProgram(CAppProgram* program)
{
    g_program = program;
}

CApp::CApp(const std::string& commandLine) : m_commandLine(commandLine) {}

CApp::~CApp()
{
    m_commandLine.clear();
    StopManager();
}

int CApp::StartManager()
{
    if (g_program)
        return g_program->StartManager(*this);
    m_bQuit = true;
    return 1;
}

int CApp::StopManager()
{
    m_bRunning = false;
    return g_program ? g_program->StopManager(*this) : 0;
}

bool CApp::Run(bool loop)
{
    if (!loop || !g_program)
        return m_bRestart;
    return g_program->Run(*this, loop);
}

void CApp::Update()
{
    if (g_program)
        g_program->Update(*this);
}

bool CApp::StartEngine()
{
    return g_program && g_program->StartEngine(*this);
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
