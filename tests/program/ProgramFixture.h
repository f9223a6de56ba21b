#pragma once
// The real game program in-process, in a test folder of its own with a copy of the content set
// and its own settings file; whatever the test started is stopped and every global it touched is
// put back in TearDown.
#include "app/App.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/window.h"
#include "program/GameProgram.h"
#include "world/RaceHost.h"
#include "world/WorldContent.h"

#include "../platform/TempDir.h"
#include "../support/ContentCopy.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SKARVEL_SETTINGS", (m_dir / "settings.ini").c_str(), 1);
        unsetenv("SKARVEL_TRACE_MANAGERS");
        char cwd[4096];
        m_oldDir = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);  // the error manager clears logs here
        ASSERT_TRUE(CopyContentSet(m_dir.Path()));  // the asset manager starts only beside its resources
        CApp::SetProgram(&m_program);
        pf::ClearMessageQueue();
    }
    void TearDown() override {
        if (g_pApp) {
            g_pApp->StopManager();
            delete g_pApp;
            g_pApp = nullptr;
        }
        CApp::SetProgram(nullptr);
        pf::ClearEventScript();
        pf::ClearMessageQueue();
        unsetenv("SKARVEL_SETTINGS");
        EXPECT_EQ(chdir(m_oldDir.c_str()), 0);
    }
    // Starts the application with the command line; it must come up running.
    void Start(const std::string& commandLine) {
        g_pApp = new CApp(commandLine);
        ASSERT_EQ(g_pApp->StartManager(), 0);
        ASSERT_TRUE(g_pApp->IsRunning());
        pf::ClearMessageQueue();
    }

    TempDir m_dir;
    std::string m_oldDir;
    CGameProgram m_program;
};

// The game started to its main menu, for tests that build a race world of their own in the
// screen worlds' content (a track, a race host, cars) and tick the current world by hand.
//
// The program runs on game time in steps of m_tickMs, as with SKARVEL_FRAME_MS: what moves by
// the application's time scale (described animations such as the crusher's drop, particles)
// takes it from the last update's frame rate, so on the real clock one slow update under load
// would make every later hand tick jump many animation frames at once. Each hand tick is one
// such step of the game's clock, so sounds follow the world as they do in the game (an update
// after hand ticks sees them all as its one frame).
class WorldProgramFixture : public ProgramFixture {
protected:
    void SetUp() override {
        m_clock = std::make_unique<pf::FixedFrameClock>(m_tickMs);
        pf::SetClock(m_clock.get());
        ProgramFixture::SetUp();
        if (HasFatalFailure()) return;
        Start("/NOINTROVIDEO");
    }
    void TearDown() override {
        SetRaceHost(nullptr);
        ProgramFixture::TearDown();
        pf::SetClock(nullptr);
    }
    CWorldContent& Content() { return m_program.Managers().worlds->content; }
    void Tick() {
        pf::FrameTick();
        m_program.Managers().worlds->managers.TickCurrentWorld(m_tickMs);
    }

    // Set by a derived fixture's constructor: the clock takes it in SetUp.
    uint32_t m_tickMs = 50;
    std::unique_ptr<pf::FixedFrameClock> m_clock;
};
