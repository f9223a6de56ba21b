#include <gtest/gtest.h>

#include "app/AppSettings.h"
#include "input/IOManager.h"
#include "screens/OptionsPanels.h"
#include "ui/TextControls.h"

#include "ScreensFixture.h"

using namespace screentest;

namespace {

// The options panel as the game lays it out: back, two sliders (track 120, knob 20, 0..100),
// three effects toggles, two resolution toggles and four device buttons.
struct OptionsPanels : ScreensTest {
    CIOManager io;
    static constexpr int kTrack = 9001, kKnob = 9002, kBareHover = 9003, kKnobLit = 9004;

    void DefinePanels() override {
        ScreensTest::DefinePanels();
        host.assets[kTrack] = FlatTGA(120, 10, 60, 60, 60);
        host.assets[kKnob] = FlatTGA(20, 10, 200, 200, 200);
        host.assets[kKnobLit] = FlatTGA(20, 10, 255, 255, 100);
        std::vector<ControlSpec> controls = {{CControl::kPush, 10, 20, 40, 20},
                                             {CControl::kSlider, 60, 60, 120, 10, kTrack, 0, kKnob, kKnobLit},
                                             {CControl::kSlider, 60, 90, 120, 10, kTrack, 0, kKnob, kKnobLit}};
        for (int i = 0; i < 5; ++i) controls.push_back({CControl::kToggle, 10 + 50 * i, 130, 40, 20});
        // The device buttons' hover look in the layout is a bare frame, as the game's is.
        host.assets[kBareHover] = FlatTGA(40, 20, 128, 128, 128);
        for (int i = 0; i < 4; ++i)
            controls.push_back({CControl::kPush, 10 + 50 * i, 200, 40, 20, 0, 0, 0, kBareHover});
        const int id = man.GetDataId(15);
        DefinePanel(host, id, 640, 480, -640, controls);
        host.SetVector(id, 99, 0, 100, 50, 0);
        host.SetVector(id, 99, 0, 100, 50, 1);
    }
    void SetUp() override {
        ScreensTest::SetUp();
        shell.io = &io;
        app->Managers().appSettings = settings.get();
    }
    COptionsSlideOut* Options() { return dynamic_cast<COptionsSlideOut*>(man.FindSlideOut(15)); }
    void Click(int x, int y) {
        host.clickPending = true;
        host.clickX = x;
        host.clickY = y;
        Run(1);
        Run(13);
    }
    void ClickDevice(int player) { Click(10 + 50 * player + 5, 205); }
    void ClickToggle(int i) { Click(10 + 50 * i + 5, 135); }
    void ClickBack() { Click(15, 25); }
};

}  // namespace

TEST_F(OptionsPanels, DeviceButtonsFollowTheDevicesOnOffer) {
    shell.deviceCount = 2;  // mouse and keyboard only
    io.SetControllerAssignment(0, 1);
    io.SetControllerAssignment(1, 0);
    Enter(STATE_OPTIONS);
    EXPECT_EQ(Options()->GetDevicesShown(), 2);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(Options()->GetControl(8 + p)->GetState(), p < 2 ? CControl::kActive : CControl::kNormal)
            << p;
    // Cycling player 1 goes round the two values and keeps the choice.
    ClickDevice(0);
    EXPECT_EQ(io.GetControllerAssignment(0), 0);
    int stored = -1;
    ASSERT_TRUE(settings->GetInt("Controller1", stored));
    EXPECT_EQ(stored, 0);
    // Both players on device 0 now: both marked, and leaving is refused with the notice.
    Run(1);
    EXPECT_TRUE(Options()->HasConflict());
    EXPECT_TRUE(Options()->IsConflictMarked(0) && Options()->IsConflictMarked(1));
    ClickBack();
    EXPECT_EQ(states->GetState(), STATE_OPTIONS);
    EXPECT_EQ(man.GetCurrentIndex(), 16);
    EXPECT_TRUE(Options()->IsConflictNoticeShown());
    Run(21);
    AnswerBox(1);
    Run(2);
    EXPECT_FALSE(Options()->IsConflictNoticeShown());
    EXPECT_EQ(man.GetCurrentIndex(), 15);
    // Player 1 moves on to device 1: no conflict, and back leaves.
    ClickDevice(0);
    Run(1);
    EXPECT_FALSE(Options()->HasConflict());
    ClickBack();
    EXPECT_EQ(states->GetState(), STATE_MAIN_SCREEN);
}

TEST_F(OptionsPanels, DeviceButtonsShowTheirDeviceUnderThePointerAndKeepTheirConflictMarks) {
    // Device d's picture in its own shade of blue, the press look orange; the layout's hover look
    // a bare grey frame; the conflict markers solid red (away) and green (under the pointer).
    for (int d = 0; d < 6; ++d) {
        host.assets[24547 + d] = FlatTGA(40, 20, 0, 0, uint8_t(100 + 30 * d));
        host.assets[24557 + d] = FlatTGA(40, 20, 255, 140, 0);
    }
    host.assets[24546] = FlatTGA(40, 20, 255, 0, 0);
    host.assets[24564] = FlatTGA(40, 20, 0, 255, 0);
    shell.deviceCount = 4;
    for (int p = 0; p < 4; ++p) io.SetControllerAssignment(p, (p + 1) % 4);
    Enter(STATE_OPTIONS);
    auto centre = [&](int player) {
        return PixelOf(Options()->GetOverlay()->GetSurface(), 10 + 50 * player + 20, 210);
    };
    // Under the pointer player 1's button still shows device 1.
    host.mouseX = 10 + 20;
    host.mouseY = 210;
    Run(3);
    EXPECT_EQ(centre(0), Rgb565(0, 0, 130));
    // Player 2 cycles from device 2 round to device 1: both buttons marked, and the marks stay
    // once the pressed look has gone, whether the pointer is on the button or has left it.
    host.mouseX = 600;
    host.mouseY = 400;
    for (int i = 0; i < 3; ++i) ClickDevice(1);
    ASSERT_EQ(io.GetControllerAssignment(1), 1);
    Run(30);
    EXPECT_EQ(centre(0), Rgb565(255, 0, 0));
    EXPECT_EQ(centre(1), Rgb565(255, 0, 0));
    host.mouseX = 10 + 50 + 20;
    host.mouseY = 210;
    Run(30);
    EXPECT_EQ(centre(1), Rgb565(0, 255, 0));
    host.mouseX = 600;
    host.mouseY = 400;
    Run(30);
    EXPECT_EQ(centre(1), Rgb565(255, 0, 0));
    EXPECT_EQ(centre(2), Rgb565(0, 0, 190)) << "a button without conflict keeps its own look";
}

TEST_F(OptionsPanels, ResolutionChangeAsksAndRestartsOnlyOnYes) {
    Enter(STATE_OPTIONS);
    // The resolution in use: nothing happens.
    ClickToggle(3);
    EXPECT_FALSE(Options()->IsRestartAsked());
    EXPECT_EQ(man.GetCurrentIndex(), 15);
    // 800 x 600, declined: nothing stored, no restart, the toggles show 640 x 480 again.
    ClickToggle(4);
    ASSERT_TRUE(Options()->IsRestartAsked());
    EXPECT_EQ(Options()->GetPendingResolution(), 1);
    Run(21);
    AnswerBox(2);
    Run(1);
    EXPECT_FALSE(Options()->IsRestartAsked());
    EXPECT_EQ(options->Get(CGameOptions::OPTION_RESOLUTION), 0);
    EXPECT_FALSE(app->IsRestartRequested());
    EXPECT_FALSE(dynamic_cast<CToggleButton*>(Options()->GetControl(7))->IsOn());
    EXPECT_TRUE(dynamic_cast<CToggleButton*>(Options()->GetControl(6))->IsOn());
    // Accepted: stored, help kept, restart asked for.
    Run(21);
    ClickToggle(4);
    Run(21);
    AnswerBox(1);
    Run(1);
    EXPECT_EQ(options->Get(CGameOptions::OPTION_RESOLUTION), 1);
    EXPECT_TRUE(app->IsRestartRequested());
    int help = -1;
    EXPECT_TRUE(settings->GetInt(kSettingHelpOnBeforeRestart, help));
}

TEST_F(OptionsPanels, EffectsTogglesStoreTheLevelAndSilenceTheChosenOne) {
    Enter(STATE_OPTIONS);
    for (int level : {2, 0, 1}) {
        ClickToggle(level);
        EXPECT_EQ(options->Get(CGameOptions::OPTION_EFFECTS_LEVEL), level);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(dynamic_cast<CToggleButton*>(Options()->GetControl(3 + i))->IsOn(), i == level);
            EXPECT_EQ(Options()->GetControl(3 + i)->GetClickSound() == -1, i == level);
        }
    }
}

TEST_F(OptionsPanels, SliderValueIsStoredWhenReleased) {
    options->Set(CGameOptions::OPTION_VOLUME, 30);
    Enter(STATE_OPTIONS);
    host.sounds.clear();
    auto* slider = dynamic_cast<CSliderBar*>(Options()->GetControl(1));
    EXPECT_EQ(slider->GetValue(), 30);
    // Pressed 80 px into the track (span 100): 80, but only stored once let go.
    host.mouseX = 60 + 80;
    host.mouseY = 65;
    man.OnMouseDown(60 + 80, 65, MOUSE_BUTTON_LEFT);
    Run(3);
    EXPECT_EQ(slider->GetValue(), 80);
    EXPECT_TRUE(slider->IsKnobLit()) << "the knob under the pointer";
    EXPECT_EQ(options->Get(CGameOptions::OPTION_VOLUME), 30);
    EXPECT_TRUE(host.sounds.empty());
    man.OnMouseUp(60 + 80, 65);
    Run(1);
    EXPECT_EQ(options->Get(CGameOptions::OPTION_VOLUME), 80);
    EXPECT_EQ(host.sounds, std::vector<int>{COptionsSlideOut::kSliderSound});
    // The pointer goes elsewhere: the knob is no longer lit.
    host.mouseX = 600;
    host.mouseY = 400;
    Run(30);
    EXPECT_FALSE(slider->IsKnobLit());
}

TEST_F(OptionsPanels, OutOfRangeAssignmentsNeverPickPicturesOutsideTheDeviceSet) {
    for (int mode : {0, 1})
        for (int d : {-5, -1, 0, 9, 10, 400}) {
            const int base = mode == 1 ? 24047 : 24547;
            EXPECT_GE(COptionsSlideOut::DeviceBitmap(mode, d), base);
            EXPECT_LE(COptionsSlideOut::DeviceBitmap(mode, d), base + 5);
            // The press pictures stop below the markers (base + 16 and + 17).
            EXPECT_GE(COptionsSlideOut::DevicePressBitmap(mode, d), base + 10);
            EXPECT_LE(COptionsSlideOut::DevicePressBitmap(mode, d), base + 15);
        }
}

TEST_F(OptionsPanels, MultiplayerChoosesThePlayersThenTracks) {
    const struct {
        int button, state, players;
    } cases[] = {{1, STATE_TRACK_FILE, 2},
                 {2, STATE_TRACK_FILE, 3},
                 {3, STATE_TRACK_FILE, 4},
                 {0, STATE_MAIN_SCREEN2, -1}};
    for (const auto& c : cases) {
        states->SetPlayerCount(-1);
        Enter(STATE_MULTIPLAYER);
        ClickButton(c.button);
        EXPECT_EQ(states->GetState(), c.state) << c.button;
        EXPECT_EQ(states->GetPlayerCount(), c.players) << c.button;
    }
}

TEST_F(OptionsPanels, FallbackNoticeComesOnceARunWhenTheDisplayFellBack) {
    app->SetResolutionFallback();
    Enter(STATE_OPTIONS);
    EXPECT_TRUE(Options()->IsFallbackNoticeShown());
    EXPECT_EQ(man.GetCurrentIndex(), 16);
    Run(21);
    AnswerBox(1);
    Run(2);
    EXPECT_FALSE(Options()->IsFallbackNoticeShown());
    EXPECT_EQ(man.GetCurrentIndex(), 15);
    ClickBack();
    Enter(STATE_OPTIONS);
    EXPECT_FALSE(Options()->IsFallbackNoticeShown());
    EXPECT_EQ(man.GetCurrentIndex(), 15);
}
