#pragma once
// The front end's panel classes in a small application: the table-driven UI host of the ui
// tests, a slide-out manager with the screens' factory, and an application object with a real
// game state manager, event manager and options over a settings file of its own. The shell
// services show the state's panel and record the worlds. Everything installed is removed again
// when the test ends.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../platform/TempDir.h"
#include "../ui/PanelData.h"
#include "app/App.h"
#include "app/AppSettings.h"
#include "app/EventMan.h"
#include "app/GameOptions.h"
#include "app/GameStateMan.h"
#include "app/ShellServices.h"
#include "input/IOManager.h"
#include "screens/ScreenPanels.h"
#include "ui/HelpManager.h"
#include "ui/SlideOutMan.h"

namespace screentest {

using namespace uitest;

class FakeShell : public CShellServices {
public:
    CSlideOutMan* man = nullptr;
    std::vector<int> worlds;
    int deviceCount = 4;
    bool HasSlideOutMan() override { return true; }
    void SetSlideOut(int index) override {
        if (man) man->SetSlideOut(index);
    }
    bool SetWorldType(int type) override {
        worlds.push_back(type);
        return true;
    }
    int GetDeviceCount() override { return deviceCount; }
    CIOManager* io = nullptr;
    int GetControllerAssignment(int player) override { return io ? io->GetControllerAssignment(player) : -1; }
    void SetControllerAssignment(int player, int value) override {
        if (io) io->SetControllerAssignment(player, value);
    }
};

// Each panel of both screen modes has a screen-sized picture sliding in from the left with
// `controls` push buttons in a row (40 x 20 at (10 + 50 i, 200)); the message box is a centred
// box with texts 0 and 3 and buttons 1 and 2.
struct ScreensTest : UiTest {
    static constexpr int kButtons = 12;
    TempDir dir;
    std::unique_ptr<CAppSettings> settings;
    std::unique_ptr<CGameOptions> options;
    std::unique_ptr<CApp> app;
    CEventMan events;
    std::unique_ptr<CGameStateMan> states;
    FakeShell shell;
    CScreenPanels panels;
    CSlideOutMan man;
    std::unique_ptr<CHelpManager> help;
    CApp* savedApp = nullptr;

    // Overridden by a test to lay out a panel differently before the manager starts.
    virtual void DefinePanels() {
        for (int mode : {0, 1}) {
            host.resolution = mode;
            for (int i = 0; i < CSlideOutMan::kPanelCount; ++i) {
                const int id = man.GetDataId(i);
                if (i == CSlideOutMan::kMessageBox) {
                    DefineMessageBox(host, id);
                    continue;
                }
                std::vector<ControlSpec> buttons;
                for (int b = 0; b < kButtons; ++b)
                    buttons.push_back({CControl::kPush, 10 + 50 * b, 200, 40, 20});
                DefinePanel(host, id, 640, 480, -640, buttons);
            }
        }
        host.resolution = 0;
    }

    void SetUp() override {
        UiTest::SetUp();
        settings = std::make_unique<CAppSettings>(dir / "settings.ini");
        options = std::make_unique<CGameOptions>(settings.get());
        app = std::make_unique<CApp>("");
        savedApp = g_pApp;
        g_pApp = app.get();
        states = std::make_unique<CGameStateMan>(settings.get());
        app->Managers().gameStateMan = states.get();
        app->Managers().eventMan = &events;
        app->Managers().gameOptions = options.get();
        SetShellServices(&shell);
        shell.man = &man;
        host.onState = [this](int state) { states->SetState(state); };
        DefinePanels();
        panels.Install(man);
        man.StartManager();
        help = std::make_unique<CHelpManager>(settings.get());
        help->StartManager();
    }
    void TearDown() override {
        help->StopManager();
        man.StopManager();
        SetShellServices(nullptr);
        app->Managers() = CApp::SManagers{};
        g_pApp = savedApp;
        app.reset();
        UiTest::TearDown();
    }

    void Run(int updates, int ms = 16) {
        for (int i = 0; i < updates; ++i) man.Update(ms);
    }
    // Enters the state and waits for its panel to stand still.
    void Enter(int state) {
        states->SetState(state);
        Run(21);
    }
    // A click on button b of the shown full-screen panel, delivered in the next update.
    void ClickButton(int b) {
        host.clickPending = true;
        host.clickX = 10 + 50 * b + 5;
        host.clickY = 205;
        Run(1);
        // The pressed look ends after the press time in the button's own ticks.
        Run(kButtons + 1);
    }
    // A click on the message box's first (1) or second (2) button.
    void AnswerBox(int button) {
        host.clickPending = true;
        host.clickX = 220 + (button == 1 ? 30 : 150);
        host.clickY = 190 + 65;
        Run(1);
    }
    bool QuitPosted() { return events.GetMessage(100, nullptr, false); }
};

}  // namespace screentest
