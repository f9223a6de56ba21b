// The parts of the application object that need no other subsystem; construction, start, the
// frame update and stop are the game program's (src/program).
#include "app/App.h"

#include "app/PerformanceMonitor.h"
#include "app/ScreenMode.h"
#include "app/ShellServices.h"
#include "platform/clock.h"

// Forwards start, stop, loop, update and engine start to the program behind g_program, which is
// never null because a default object takes its place. With that default, StartManager requests
// quit and returns 1. The application itself keeps the flags, the time scale and the screen size.
CApp* g_pApp = nullptr;

namespace {
CAppProgram g_noProgram;
CAppProgram* g_program = &g_noProgram;
}  // namespace

int CAppProgram::StartManager(CApp& app) {
    app.RequestQuit();
    return 1;
}

bool CAppProgram::Run(CApp& app, bool loop) {
    (void)loop;
    return app.IsRestartRequested();
}

void CApp::SetProgram(CAppProgram* program) { g_program = program ? program : &g_noProgram; }

int CApp::BeginUpdate() {
    CPerformanceMonitor& monitor = *m_managers.performanceMonitor;
    pf::FrameTick();
    monitor.Tick();
    // Scale 1 stands for 30 frames a second: at 60 it is 0.5, at 15 it is 2.
    SetTimeScale(30.0f / monitor.GetFps());
    return monitor.GetStepMs();
}

CApp::CApp(const std::string& commandLine) : m_commandLine(commandLine) {}

CApp::~CApp() {
    m_commandLine.clear();
    StopManager();
}

int CApp::StartManager() { return g_program->StartManager(*this); }

int CApp::StopManager() {
    // Cleared first, so the program already sees IsRunning() false while it stops its managers.
    m_bRunning = false;
    return g_program->StopManager(*this);
}

bool CApp::Run(bool loop) {
    if (!loop) return m_bRestart;
    return g_program->Run(*this, loop);
}

void CApp::Update() { g_program->Update(*this); }

bool CApp::StartEngine() { return g_program->StartEngine(*this); }

void CApp::SetResolution(int index) {
    // Filled with the current size, so an index GetScreenSize does not know keeps it.
    SScreenSize size{m_iScreenWidth, m_iScreenHeight};
    GetScreenSize(index, size);
    m_iScreenWidth = size.width;
    m_iScreenHeight = size.height;
    m_iScreenDepth = 16;
    m_iResolution = index;
}

void CApp::RestartInput() { ShellServices().RestartInput(); }
