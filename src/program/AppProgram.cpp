// The application object's start, frame update, main loop and stop: the code that creates,
// drives and deletes every manager of the game.
#include "program/GameProgram.h"

#include "app/AppSettings.h"
#include "app/CommandLineParser.h"
#include "app/ErrorMan.h"
#include "app/EventMan.h"
#include "app/FrameTimeLog.h"
#include "app/GameOptions.h"
#include "app/GameStateMan.h"
#include "app/PerformanceMonitor.h"
#include "app/PrintManager.h"
#include "app/Win.h"
#include "assets/AssetMan.h"
#include "assets/TextureCache.h"
#include "media/GameSoundController.h"
#include "media/Music.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/window.h"
#include "program/GameManagers.h"
#include "program/Hosts.h"
#include "program/Managers.h"
#include "program/ProgramTauntHost.h"
#include "program/Trace.h"
#include "race/DriverManager.h"
#include "render/EngineMan.h"
#include "render/FirstScreen.h"
#include "ui/SlideOutMan.h"
#include "world/RaceHost.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

CUpdateTimingHistogram g_updateHistogram;

}  // namespace

int CGameProgram::StartManager(CApp& app) {
    SetShellServices(&m_services);
    InstallTauntHost(m_managers);

    g_updateHistogram.Clear();
    m_moduleTaken = true;
    app.ClearQuit();

    SManagerContext context{app, *this, m_managers};
    for (const SManagerEntry& entry : GameManagers()) {
        if (!entry.start(context)) {
            app.RequestQuit();
            return 1;
        }
    }

    if (context.restarting || app.GetCommandLineParser()->IsNoIntroVideo()) {
        app.GetGameStateMan()->SetState(STATE_MAIN_SCREEN);
    } else {
        ShellServices().SetNextVideo(5128, STATE_LOGO, 0, 0, 0, -1);
        app.GetGameStateMan()->SetState(STATE_VIDEO);
    }

    app.SetRunning(true);
    if (context.restarting) {
        // The help setting the options screen kept before it restarted the program.
        if (m_managers.helpManager) m_managers.helpManager->RestoreHelpState();
        app.GetGameStateMan()->SetState(STATE_OPTIONS);
    }
    app.ClearRestart();
    CErrorMan::Log(app.GetErrorMan(), 16, "Created All Managers In CApp::StartManager ..\n");
    TraceManagers("running");
    return 0;
}

bool CGameProgram::StartEngine(CApp& app) {
    CEngineMan* engine = ProgramManagers().engineMan;
    if (!engine || !app.GetWin() || !app.GetWin()->GetHandle()) return false;
    SDL_Window* window = app.GetWin()->GetHandle()->GetSDLWindow();
    const bool fullScreen = !app.GetCommandLineParser()->IsWindowed();
    if (!engine->CreateDevice(window, fullScreen, app.GetResolution())) {
        app.SetResolution(0);
        app.SetResolutionFallback();
        if (!engine->CreateDevice(window, fullScreen, 0)) return false;
    }
    engine->CreateScene();
    // Until the front end builds its screens, the main screen's picture stands in for them.
    GetFirstScreen().Show(*engine, ProgramManagers().assetMan, app.GetResolution());
    return true;
}

int CGameProgram::StopManager(CApp& app) {
    app.SetRunning(false);
    const bool first = m_moduleTaken;

    SManagerContext context{app, *this, m_managers};
    std::vector<const SManagerEntry*> order;
    for (const SManagerEntry& entry : GameManagers())
        if (entry.stop) order.push_back(&entry);
    std::stable_sort(order.begin(), order.end(), [](const SManagerEntry* a, const SManagerEntry* b) {
        return a->stopOrder < b->stopOrder;
    });
    for (const SManagerEntry* entry : order) entry->stop(context);

    m_moduleTaken = false;
    if (first) TraceManagers("stopped");
    RemoveTauntHost();
    SetShellServices(nullptr);
    return 0;
}

void CGameProgram::Update(CApp& app) {
    const SOwnedManagers& s = m_managers;
    if (!app.GetPerformanceMonitor()) return;  // start-up ended early: there is nothing to update
    const int ms = app.BeginUpdate();

    if (ProgramManagers().assetMan)
        if (CTextureCache* textures = ProgramManagers().assetMan->GetTextureCache())
            textures->CheckSurfaces();
    // Help runs at the start and near the end of every update.
    if (s.helpManager) s.helpManager->Update(ms);
    if (app.GetGameStateMan() && app.GetGameStateMan()->GetState() == STATE_RACE)
        g_updateHistogram.Record(ms);
    if (ProgramManagers().ioManager) ProgramManagers().ioManager->PollAll(ms);
    // The panels take the latched click and move of the last dispatch, slide and tick.
    if (ProgramManagers().slideOutMan) ProgramManagers().slideOutMan->Update(ms);
    if (ProgramManagers().engineMan) ProgramManagers().engineMan->UpdateOverlays();
    if (ProgramManagers().driverManager && !RaceHost().IsPaused())
        ProgramManagers().driverManager->UpdateAll(ms);
    if (ProgramManagers().engineMan) ProgramManagers().engineMan->RenderFrame(static_cast<uint32_t>(ms));
    if (s.worlds) s.worlds->managers.TickCurrentWorld(static_cast<uint32_t>(ms));
    if (app.GetEventMan()) app.GetEventMan()->Update();
    if (ProgramManagers().gameSoundController) ProgramManagers().gameSoundController->Update();
    if (app.GetGameStateMan()) app.GetGameStateMan()->Update();
    if (s.helpManager) s.helpManager->Update(ms);
    if (ProgramManagers().musicManager) ProgramManagers().musicManager->Update(ms);
    if (app.GetPrintManager()) app.GetPrintManager()->Update(ms);

    if (app.GetEventMan() && app.GetEventMan()->GetMessage(ZANKMSG_QUIT, nullptr, true)) {
        // Music off, then the quit message that ends the loop in this same pass.
        if (ProgramManagers().musicManager) ProgramManagers().musicManager->SetEnabled(false);
        pf::PostQuitMessage(0);
    }
}

bool CGameProgram::Run(CApp& app, bool loop) {
    if (!loop) return app.IsRestartRequested();
    unsigned pass = 0;
    // Real time, even where SKARVEL_FRAME_MS runs the game on fixed steps.
    pf::SystemClock realClock;
    const char* frameTimes = std::getenv("SKARVEL_FRAME_TIMES");
    CFrameTimeLog frameTimeLog(frameTimes ? frameTimes : "", realClock);
    while (!app.IsQuitting()) {
        frameTimeLog.BeginUpdate();
        Update(app);
        pf::EndOfUpdate();
        frameTimeLog.EndUpdate();
        // Every fifteenth pass peeks first and then takes; the others take directly. Both empty
        // the queue before the quit flag is looked at again.
        const bool peekThenGet = (pass++ % 15) == 0;
        pf::Message msg;
        for (;;) {
            if (peekThenGet) {
                if (!pf::PeekMessage(msg, false)) break;
                pf::GetMessage(msg);
            } else if (!pf::PeekMessage(msg, true)) {
                break;
            }
            pf::TranslateMessage(msg);
            pf::DispatchMessage(msg);
            if (msg.id == pf::MSG_QUIT) app.RequestQuit();
        }
        // A page a print button laid out in this pass is printed here, after the messages and
        // outside the frame update. Also on a pass that brought no message: a scripted or idle
        // run may see none for a long while, and the page would wait for one.
        if (CPrintManager* print = app.GetPrintManager(); print && print->IsPrintPending()) print->Print();
        if (pf::TakeRaiseRequest() && app.GetWin() && app.GetWin()->GetHandle())
            app.GetWin()->GetHandle()->Raise();
    }
    frameTimeLog.Finish();
    return app.IsRestartRequested();
}
