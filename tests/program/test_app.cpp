// The application object with the game program's start, update and stop, driven in-process.
#include "app/App.h"
#include "app/EventMan.h"
#include "app/GameStateMan.h"
#include "app/GameTimer.h"
#include "app/ScreenWorlds.h"
#include "app/ShellServices.h"
#include "app/Win.h"
#include "assets/AssetMan.h"
#include "assets/TextureCache.h"
#include "engine/EngineFatal.h"
#include "platform/mmtimer.h"
#include "program/FatalHook.h"
#include "program/GameManagers.h"
#include "program/GameProgram.h"
#include "render/EngineMan.h"
#include "render/OverlayBase.h"

#include "../platform/TempDir.h"
#include "../support/ContentCopy.h"
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

namespace {

class AppFixture : public ProgramFixture {
protected:
    void Send(uint32_t id, uint64_t wParam, int64_t lParam) {
        pf::PostMessage(g_pApp->GetWin()->GetHandle(), id, wParam, lParam);
        pf::Message m;
        while (pf::PeekMessage(m, true)) {
            pf::TranslateMessage(m);
            pf::DispatchMessage(m);
        }
    }
    CMessage Latched(int id) {
        CMessage m;
        EXPECT_TRUE(g_pApp->GetEventMan()->TakeLatched(id, &m)) << id;
        return m;
    }
};

TEST_F(AppFixture, MouseIsClampedToTheScreenAndLatched) {
    Start("/NOINTROVIDEO");
    CWin* win = g_pApp->GetWin();
    EXPECT_EQ(win->GetMouseX(), -1);
    EXPECT_EQ(win->GetMouseY(), -1);

    Send(pf::MSG_MOUSEMOVE, 0, pf::MakePoint(700, 500));
    EXPECT_EQ(win->GetMouseX(), 620);
    EXPECT_EQ(win->GetMouseY(), 460);
    EXPECT_EQ(win->GetLastMoveX(), 620);
    CMessage moved = Latched(ZANKMSG_MOUSE_MOVED);
    EXPECT_EQ(moved.GetParamInt(0), 620);
    EXPECT_EQ(moved.GetParamInt(1), 460);
    Latched(ZANKMSG_UI_MOUSE_MOVED);

    Send(pf::MSG_MOUSEMOVE, 0, pf::MakePoint(-5, 10));  // no lower clamp
    EXPECT_EQ(win->GetMouseX(), -5);
    EXPECT_EQ(win->GetMouseY(), 10);

    // A release latches the message's own point for the race, the stored one for the panels.
    Send(pf::MSG_LBUTTONUP, 0, pf::MakePoint(700, 500));
    CMessage click = Latched(ZANKMSG_MOUSE_CLICKED);
    EXPECT_EQ(click.GetParamInt(0), 700);
    EXPECT_EQ(click.GetParamInt(1), 500);
    EXPECT_EQ(click.GetParamInt(2), 0);
    CMessage ui = Latched(ZANKMSG_UI_MOUSE_CLICKED);
    EXPECT_EQ(ui.GetParamInt(0), -5);
    EXPECT_EQ(ui.GetParamInt(1), 10);
    Send(pf::MSG_RBUTTONUP, 0, pf::MakePoint(1, 2));
    EXPECT_EQ(Latched(ZANKMSG_EDITOR_MOUSE_CLICKED).GetParamInt(2), 2);
}

TEST_F(AppFixture, LargeScreenModeClampsFurther) {
    std::ofstream(m_dir / "settings.ini") << "[Software\\Zibo Media\\Zibo Skarvel]\nResolution=1\n";
    Start("/NOINTROVIDEO");
    EXPECT_EQ(g_pApp->GetScreenWidth(), 800);
    EXPECT_EQ(g_pApp->GetWin()->GetHandle()->GetWidth(), 800);
    Send(pf::MSG_MOUSEMOVE, 0, pf::MakePoint(700, 500));
    EXPECT_EQ(g_pApp->GetWin()->GetMouseX(), 700);
    Send(pf::MSG_MOUSEMOVE, 0, pf::MakePoint(900, 900));
    EXPECT_EQ(g_pApp->GetWin()->GetMouseX(), 770);
    EXPECT_EQ(g_pApp->GetWin()->GetMouseY(), 570);
}

TEST_F(AppFixture, KeysAreLatchedNotQueued) {
    Start("/NOINTROVIDEO");
    Send(pf::MSG_KEYDOWN, 65, 0);
    Send(pf::MSG_KEYDOWN, 112, 0);
    EXPECT_EQ(Latched(ZANKMSG_KEY_DOWN).GetParamInt(0), 112);
    EXPECT_FALSE(g_pApp->GetEventMan()->TakeLatched(ZANKMSG_KEY_DOWN, nullptr));
}

TEST_F(AppFixture, CloseBecomesMessage100AndTheNextUpdateQuits) {
    Start("/NOINTROVIDEO");
    Send(pf::MSG_CLOSE, 0, 0);
    EXPECT_TRUE(g_pApp->GetWin()->GetHandle() != nullptr);  // the window stays
    EXPECT_TRUE(g_pApp->GetEventMan()->GetMessage(ZANKMSG_QUIT, nullptr, false));
    EXPECT_FALSE(g_pApp->IsQuitting());

    g_pApp->Update();
    EXPECT_FALSE(g_pApp->GetEventMan()->GetMessage(ZANKMSG_QUIT, nullptr, false));
    pf::Message m;
    ASSERT_TRUE(pf::PeekMessage(m, true));
    EXPECT_EQ(m.id, pf::MSG_QUIT);

    // The main loop ends in the pass that sees it.
    g_pApp->GetEventMan()->Post(ZANKMSG_QUIT);
    EXPECT_FALSE(g_pApp->Run(true));
    EXPECT_TRUE(g_pApp->IsQuitting());
}

// Every update asks the cached textures' surfaces whether they were lost.
TEST_F(AppFixture, EveryUpdateChecksTheTextureSurfaces) {
    Start("/NOINTROVIDEO");
    ASSERT_NE(ProgramManagers().assetMan, nullptr);
    CTextureCache* textures = ProgramManagers().assetMan->GetTextureCache();
    ASSERT_NE(textures, nullptr);
    const uint64_t before = textures->GetSurfaceCheckCount();
    for (int i = 0; i < 3; ++i) g_pApp->Update();
    EXPECT_EQ(textures->GetSurfaceCheckCount(), before + 3);
}

TEST_F(AppFixture, RestartRequestEndsTheLoopWithTheRestartFlag) {
    Start("/NOINTROVIDEO");
    EXPECT_FALSE(g_pApp->Run(false));
    Send(pf::MSG_RESTART_REQUEST, 0, 0);
    EXPECT_TRUE(g_pApp->IsQuitting());
    EXPECT_TRUE(g_pApp->Run(false));
    EXPECT_TRUE(g_pApp->Run(true));  // no pass runs once the quit flag is set
}

TEST_F(AppFixture, FirstStateDependsOnTheCommandLine) {
    Start("");
    EXPECT_EQ(g_pApp->GetGameStateMan()->GetState(), STATE_VIDEO);
    g_pApp->StopManager();
    delete g_pApp;
    g_pApp = nullptr;

    Start("/NOINTROVIDEO");
    EXPECT_EQ(g_pApp->GetGameStateMan()->GetState(), STATE_MAIN_SCREEN);
    g_pApp->StopManager();
    delete g_pApp;
    g_pApp = nullptr;

    Start(" RESTART");
    EXPECT_EQ(g_pApp->GetGameStateMan()->GetState(), STATE_OPTIONS);
    EXPECT_EQ(g_pApp->GetGameStateMan()->GetPreviousState(), STATE_MAIN_SCREEN);
}

TEST_F(AppFixture, SwitchingScreenWorldDropsEveryMessage) {
    Start("/NOINTROVIDEO");
    CEventMan* events = g_pApp->GetEventMan();
    CGameStateMan* states = g_pApp->GetGameStateMan();
    events->SetLatched3(1, 2, 0, ZANKMSG_UI_MOUSE_CLICKED);
    events->Post(ZANKMSG_SHOW_POINTER);
    // The track editor's panels share one world: no switch, nothing dropped.
    ASSERT_TRUE(states->SetState(STATE_CONSTRUCTION));
    events->SetLatched3(1, 2, 0, ZANKMSG_UI_MOUSE_CLICKED);
    events->Post(ZANKMSG_SHOW_POINTER);
    ASSERT_TRUE(states->SetState(STATE_LOADSAVE));
    EXPECT_TRUE(events->TakeLatched(ZANKMSG_UI_MOUSE_CLICKED, nullptr));
    EXPECT_TRUE(events->GetMessage(ZANKMSG_SHOW_POINTER, nullptr, true));
    events->SetLatched3(1, 2, 0, ZANKMSG_UI_MOUSE_CLICKED);
    ASSERT_TRUE(states->SetState(STATE_OPTIONS));
    EXPECT_FALSE(events->TakeLatched(ZANKMSG_UI_MOUSE_CLICKED, nullptr));
}

TEST_F(AppFixture, ACloseInTheUpdateThatSwitchesScreenWorldStillQuits) {
    Start("/NOINTROVIDEO");
    CEventMan* events = g_pApp->GetEventMan();
    Send(pf::MSG_CLOSE, 0, 0);
    // (The options' world posts its own "show pointer" when it is switched on: a message no
    // world posts stands for the old screen's.)
    events->Post(ZANKMSG_EDITOR_NEXT_VIEW);
    ASSERT_TRUE(g_pApp->GetGameStateMan()->SetState(STATE_OPTIONS));
    EXPECT_FALSE(events->GetMessage(ZANKMSG_EDITOR_NEXT_VIEW, nullptr, false))
        << "the old screen's messages go";
    EXPECT_EQ(events->GetWaitingCount(ZANKMSG_QUIT), 1u) << "the close stays, once";
    g_pApp->Update();
    pf::Message m;
    ASSERT_TRUE(pf::PeekMessage(m, true));
    EXPECT_EQ(m.id, pf::MSG_QUIT);
}

// A campaign race is set in the world theme the asset manager keeps, not always the first.
TEST_F(AppFixture, CampaignRaceSetupTakesTheAssetTheme) {
    Start("/NOINTROVIDEO");
    ProgramManagers().assetMan->SetWorldTheme(2, true);
    CGameStateMan* states = g_pApp->GetGameStateMan();
    states->SetRaceMode(1);
    CRaceSetup setup{};
    states->GetRaceSetup(&setup);
    EXPECT_EQ(setup.worldTheme, 2);
}

TEST_F(AppFixture, StopTwiceDoesNoHarmAndResolutionIndexAlone) {
    Start("/NOINTROVIDEO");
    g_pApp->SetResolution(3);
    EXPECT_EQ(g_pApp->GetResolution(), 3);
    EXPECT_EQ(g_pApp->GetScreenWidth(), 640);
    EXPECT_EQ(g_pApp->GetScreenDepth(), 16);
    EXPECT_EQ(g_pApp->StopManager(), 0);
    EXPECT_EQ(g_pApp->StopManager(), 0);
    EXPECT_EQ(g_pApp->GetEventMan(), nullptr);
    EXPECT_EQ(g_pApp->GetWin(), nullptr);
    EXPECT_FALSE(g_pApp->IsRunning());
}

// The game timer's message takes the ticks that passed, whatever the world, and runs the
// current world's update for them (a period each, at most 66 ms); ticks that come during that
// update post the next message. Without a game timer (the game's own configuration) the message
// does nothing.
TEST_F(AppFixture, GameTimerMessageTakesThePendingTicks) {
    struct StepTimer : pf::MultimediaTimer {
        uint32_t LeastPeriod() override { return 1; }
        uint32_t SetEvent(uint32_t, pf::TimerCallback cb, void* u) override {
            callback = cb;
            user = u;
            return 1;
        }
        void KillEvent(uint32_t) override { callback = nullptr; }
        void Fire(int times) {
            for (int i = 0; i < times; ++i) callback(user);
        }
        pf::TimerCallback callback = nullptr;
        void* user = nullptr;
    } steps;
    // The screen worlds as the message sees them: the current one and its updates.
    struct Worlds : CShellServices {
        int current = WORLD_TYPE_MAIN_SCREEN;
        std::vector<uint32_t> updates;
        std::function<void()> during;
        int GetCurrentWorldType() override { return current; }
        bool UpdateCurrentWorld(uint32_t ms) override {
            updates.push_back(ms);
            if (during) std::exchange(during, nullptr)();
            return true;
        }
    } worlds;
    struct Restore {
        CShellServices* program = nullptr;
        ~Restore() {
            if (program) SetShellServices(program);
            pf::SetMultimediaTimer(nullptr);
        }
    } restore;
    pf::SetMultimediaTimer(&steps);
    Start("/NOINTROVIDEO");
    restore.program = &ShellServices();
    SetShellServices(&worlds);
    EXPECT_EQ(g_pApp->GetGameTimer(), nullptr);  // no option makes one
    CGameTimer timer;
    ASSERT_TRUE(timer.Start(g_pApp->GetWin()->GetHandle(), 4));

    struct Case {
        const char* name;
        bool installed;
        int world;
        int ticks, ticksDuringUpdate;
        std::vector<uint32_t> updates;
        int pendingAfter;
    } const cases[] = {
        {"no game timer", false, WORLD_TYPE_MAIN_SCREEN, 5, 0, {}, 5},
        {"a period per tick", true, WORLD_TYPE_MAIN_SCREEN, 5, 0, {20}, 0},
        {"at most 66 ms", true, WORLD_TYPE_RACE, 30, 0, {66}, 0},
        {"no current world", true, WORLD_TYPE_NONE, 5, 0, {}, 0},
        {"ticks during the update", true, WORLD_TYPE_MAIN_SCREEN, 5, 2, {20, 8}, 0},
    };
    auto dispatchAll = [] {
        int timerMessages = 0;
        pf::Message m;
        while (pf::PeekMessage(m, true)) {
            timerMessages += m.id == kGameTimerMessage;
            pf::DispatchMessage(m);
        }
        return timerMessages;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pApp->Managers().gameTimer = c.installed ? &timer : nullptr;
        timer.ClearPendingTicks();
        pf::ClearMessageQueue();
        worlds.current = c.world;
        worlds.updates.clear();
        worlds.during = [&] { steps.Fire(c.ticksDuringUpdate); };
        steps.Fire(c.ticks);
        EXPECT_EQ(dispatchAll(), c.ticksDuringUpdate > 0 ? 2 : 1);
        EXPECT_EQ(worlds.updates, c.updates);
        EXPECT_EQ(timer.GetPendingTicks(), c.pendingAfter);
        // The messages go on: the next tick posts one, once the count was taken.
        steps.Fire(1);
        EXPECT_EQ(dispatchAll(), c.installed ? 1 : 0);
    }
    g_pApp->Managers().gameTimer = nullptr;
    timer.Stop();
}

TEST_F(AppFixture, WithoutAProgramNothingStarts) {
    CApp::SetProgram(nullptr);
    CApp app("");
    EXPECT_EQ(app.StartManager(), 1);
    EXPECT_TRUE(app.IsQuitting());
    EXPECT_FALSE(app.Run(true));
}

}  // namespace

// Coming back to the game rebuilds the engine's pointer (losing focus does not).
TEST_F(AppFixture, ActivationRecreatesTheEnginePointer) {
    Start("/NOINTROVIDEO");
    CEngineMan* engine = ProgramManagers().engineMan;
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(engine->GetPointerOverlay(), nullptr);
    engine->GetPointerOverlay()->SetPosition(123, 45);  // marks the pointer object of now
    Send(pf::MSG_ACTIVATEAPP, 0, 0);
    ASSERT_NE(engine->GetPointerOverlay(), nullptr);
    EXPECT_EQ(engine->GetPointerOverlay()->GetX(), 123);
    Send(pf::MSG_ACTIVATEAPP, 1, 0);
    ASSERT_NE(engine->GetPointerOverlay(), nullptr);
    EXPECT_NE(engine->GetPointerOverlay()->GetX(), 123);
    EXPECT_NE(engine->GetPointerOverlay()->GetSurface(), nullptr);  // the same image again
}

// The engine's fatal errors end the game through the application's FatalError: at once, with
// exit status 3, whatever the message holds.
TEST(ProgramFatalHook, EngineFatalErrorsEndThroughTheApplication) {
    InstallEngineFatalHook();
    EXPECT_EQ(QUGetFatalErrorHook(), &EngineFatalHook);
    EXPECT_EXIT(QUFatalError("QUTexture", "unknown pixel format %s", "%n%n%s"), ::testing::ExitedWithCode(3),
                "");
    QUSetFatalErrorHook(nullptr);
}
