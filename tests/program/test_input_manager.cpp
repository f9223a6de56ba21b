// The input manager inside the running game: its place in the start, the settings it repairs,
// the devices the game states have listed again, and a joystick pulled out mid-run.
#include "app/App.h"
#include "app/AppSettings.h"
#include "app/GameOptions.h"
#include "app/GameStateMan.h"
#include "input/IOManager.h"
#include "platform/input.h"
#include "platform/window.h"
#include "program/GameManagers.h"
#include "program/GameProgram.h"

#include "../platform/TempDir.h"
#include "../support/ContentCopy.h"
#include "KvrProcess.h"
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <fstream>

namespace {

class InputManagerFixture : public ProgramFixture {
protected:
    void Settings(const std::string& values) {
        std::ofstream(m_dir / "settings.ini") << "[Software\\Zibo Media\\Zibo Skarvel]\n" << values;
    }
    void Start() { ProgramFixture::Start("/NOINTROVIDEO"); }
    // One pass of the main loop: the update, then the script's events of that frame.
    void Pass() {
        g_pApp->Update();
        pf::EndOfUpdate();
        pf::Message m;
        while (pf::PeekMessage(m, true)) {
            pf::TranslateMessage(m);
            pf::DispatchMessage(m);
        }
    }
    int Option(int index) { return g_pApp->GetGameOptions()->Get(index); }
};

TEST_F(InputManagerFixture, SettingsNamingMissingDevicesFallBack) {
    struct Case {
        const char* stored;
        int expected[4];
    } cases[] = {
        {"", {1, 2, 3, 0}},
        {"Controller1=7\n", {1, 2, 3, 0}},  // a joystick that is not plugged in
        {"Controller4=9\n", {1, 2, 3, 0}},
        // One repair per start of the manager; the main screen lists the devices again at once.
        {"Controller2=1\nController3=1\n", {1, 2, 3, 0}},
        // Text that is no number reads as 0, the mouse, as the stored number 0 would: player 3
        // takes it, and player 4, whose default it is, moves on to the first free device.
        {"Controller1=-5\nController3=x\n", {1, 2, 0, 3}},
    };
    for (const Case& c : cases) {
        Settings(c.stored);
        Start();
        CIOManager* io = ProgramManagers().ioManager;
        ASSERT_NE(io, nullptr);
        EXPECT_TRUE(io->IsStarted());
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(io->GetControllerAssignment(p), c.expected[p]) << c.stored << " player " << p;
            EXPECT_EQ(Option(CGameOptions::OPTION_CONTROLLER1 + p), c.expected[p]) << c.stored;
        }
        EXPECT_EQ(Option(CGameOptions::OPTION_NUM_DEVICES), 4);  // mouse and keyboard
        EXPECT_EQ(CIOManager::GetDeviceCount(), 4);
        // Opening past the list keeps what the player has.
        EXPECT_EQ(io->OpenDevice(0, 2), nullptr);
        EXPECT_EQ(io->OpenDevice(0, -1), nullptr);
        EXPECT_EQ(io->OpenDevice(7, 1), nullptr);
        CIODevice* keyboard = io->OpenDevice(0, 1);
        ASSERT_NE(keyboard, nullptr);
        EXPECT_EQ(io->OpenDevice(0, 9), keyboard);
        g_pApp->StopManager();
        delete g_pApp;
        g_pApp = nullptr;
    }
}

TEST_F(InputManagerFixture, JoystickPulledOutMidRunReleasesThatPlayer) {
    std::string error;
    ASSERT_TRUE(
        pf::ParseEventScript("0 joy 0 add pad\n"
                             "2 joy 0 axis 0 -32767\n"
                             "2 joy 0 button 0 down\n"
                             "2 joy 0 button 1 down\n"
                             "2 key Up down\n"
                             "4 joy 0 remove\n",
                             error))
        << error;
    Settings("Controller1=4\n");  // the first joystick, not plugged in yet: repaired
    Start();
    CIOManager* io = ProgramManagers().ioManager;
    EXPECT_EQ(io->GetControllerAssignment(0), 1);
    Pass();  // frame 0: the pad is plugged in, but the list is the one made at start
    EXPECT_EQ(CIOManager::GetDeviceCount(), 4);
    // The race set-up screen lists the devices again.
    ASSERT_TRUE(g_pApp->GetGameStateMan()->SetState(STATE_PRE_RACE));
    EXPECT_EQ(CIOManager::GetDeviceCount(), 5);
    EXPECT_EQ(g_pApp->GetGameStateMan()->GetDeviceCount(), 5);
    EXPECT_EQ(Option(CGameOptions::OPTION_NUM_DEVICES), 5);

    // Player 0 drives with the pad, player 1 with the keyboard's first key set (as the human
    // drivers open them).
    CIODevice* pad = io->OpenDevice(0, 2);
    CIODevice* keys = io->OpenDevice(1, 1);
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(pad->GetKind(), CIODevice::KIND_JOYSTICK);
    Pass();  // frame 1
    Pass();  // frame 2: the stick goes left, throttle and action down
    Pass();
    EXPECT_EQ(pad->GetState(), (CControlState{0x80, 127, 127, -127}));
    EXPECT_EQ(keys->GetState(), (CControlState{0, 0, 127, -127}));
    Pass();  // frame 4: pulled out
    Pass();
    EXPECT_EQ(pad->GetState(), (CControlState{0, 0, -127, -127}));
    EXPECT_EQ(keys->GetState(), (CControlState{0, 0, 127, -127}));
    for (int i = 0; i < 5; ++i) Pass();
    EXPECT_TRUE(g_pApp->IsRunning());
    EXPECT_FALSE(g_pApp->IsQuitting());
    EXPECT_EQ(io->GetDevice(0), pad);
}

TEST_F(InputManagerFixture, GameRunsWithScriptedJoysticksComingAndGoing) {
    // Two sticks plugged in on the main menu and moved, both pulled out, one plugged in again as
    // a pad; then the play menu, whose arrival lists the devices again: one more than the four
    // a game without sticks stores, the pad left plugged in.
    const std::string script = m_dir.Write("events.txt",
                                           "0 wait panel 7\n"
                                           "0 joy 0 add wheel\n"
                                           "0 joy 1 add\n"
                                           "1 joy 0 axis 0 20000\n"
                                           "1 joy 1 button 3 down\n"
                                           "2 joy 0 remove\n"
                                           "3 joy 0 add pad\n"
                                           "4 joy 1 remove\n"
                                           "10 press 320 164 left\n"
                                           "11 release 320 164 left\n"
                                           "40 wait panel 8\n"
                                           "50 close\n");
    kvrtest::Env env = {{"SDL_VIDEODRIVER", "dummy"},
                        {"SDL_AUDIODRIVER", "dummy"},
                        {"XDG_RUNTIME_DIR", m_dir.Path()},
                        {"SKARVEL_SETTINGS", m_dir / "settings.ini"},
                        {"SKARVEL_TRACE_MANAGERS", m_dir / "trace.txt"},
                        {"SKARVEL_EVENTS", script},
                        {"SKARVEL_EVENTS_RESTART", ""}};
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, env), 0);
    std::ifstream trace(m_dir / "trace.txt");
    std::string all((std::istreambuf_iterator<char>(trace)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("start CIOManager\n"), std::string::npos);
    EXPECT_NE(all.find("stop CIOManager\n"), std::string::npos);
    std::ifstream settings(m_dir / "settings.ini");
    const std::string stored((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
    EXPECT_NE(stored.find("NumDevices=5"), std::string::npos) << "the pad left plugged in is counted:\n"
                                                              << stored;
}

}  // namespace
