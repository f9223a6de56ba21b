#include <gtest/gtest.h>

#include "../platform/TempDir.h"
#include "app/AppSettings.h"
#include "app/TrackStatus.h"
#include "media/VideoFile.h"
#include "ui/HelpManager.h"
#include "ui/HelpPanel.h"
#include "ui/Overlay.h"
#include "ui/SlideOutMan.h"

#include "PanelData.h"

using namespace uitest;

namespace {

struct Help : UiTest {
    TempDir dir;
    CAppSettings settings{dir / "settings.ini"};
    CHelpManager help{&settings};
    void SetUp() override {
        UiTest::SetUp();
        help.StartManager();
    }
    void TearDown() override {
        help.StopManager();
        UiTest::TearDown();
    }
    int Count(int id) const { return int(std::count(host.speech.begin(), host.speech.end(), id)); }
};

// The slide-out manager with the main menu (7, help) and the play menu (8, help) of mode 0, and
// the help button's pictures.
struct HelpPanel : Help {
    CSlideOutMan man;
    void SetUp() override {
        Help::SetUp();
        for (int i : {7, 8, 3})
            DefinePanel(host, man.GetDataId(i), 640, 480, -640, {{CControl::kPush, 300, 200, 40, 20}});
        host.assets[34003] = FlatTGA(20, 20, 0, 0, 200);
        host.assets[34004] = FlatTGA(20, 20, 200, 0, 0);
        host.assets[34005] = FlatTGA(20, 20, 0, 200, 0);
        man.StartManager();
    }
    void TearDown() override {
        man.StopManager();
        Help::TearDown();
    }
    CHelpPanel* Panel() { return man.GetHelpPanel(); }
    void Show(int index) {
        man.SetSlideOut(index);
        for (int i = 0; i < 21; ++i) man.Update(16);
    }
};

// The presenter alone: a 30-frame video whose frame f is the 5-6-5 value 0x0100 + f, inside an
// all-window (yellow) frame picture, drawn into a panel-sized overlay keyed magenta.
struct Presenter : UiTest {
    TempDir dir;
    std::unique_ptr<COverlay> panel;
    static constexpr uint16_t kKey = 0xF81F;  // magenta in 5-6-5
    void SetUp() override {
        UiTest::SetUp();
        CVideoFile video(30, 64, 64);
        for (int f = 0; f < 30; ++f)
            std::fill_n(video.GetFramePixels(f), 64 * 64, static_cast<uint16_t>(0x0100 + f));
        ASSERT_TRUE(video.Write((dir / "presenter.mvd").c_str()));
        host.paths[CHelpPanel::kPresenterVideo] = dir / "presenter.mvd";
        host.assets[34010] = FlatTGA(64, 64, 255, 255, 0);
        panel = std::make_unique<COverlay>(130, 130);
        panel->FillRect(0x00FF00FF, {0, 0, 130, 130});
    }
    void TearDown() override {
        panel.reset();
        UiTest::TearDown();
    }
    std::unique_ptr<CHelpVideoPlayer> Player() {
        auto player = std::make_unique<CHelpVideoPlayer>(0);
        player->SetEnabled(true);
        player->Init(host.dd, panel.get());
        return player;
    }
};

}  // namespace

TEST_F(Presenter, PlayAnswersWhetherTheClipCanPlay) {
    const struct {
        const char* what;
        bool video;
        int start, end;
        bool plays;
    } cases[] = {
        {"a clip inside the video", true, 0, 20, true},
        {"a clip past the video's end", true, 20, 40, false},
        {"no presenter video", false, 0, 20, false},
    };
    for (const auto& c : cases) {
        if (!c.video) host.paths.clear();
        auto player = Player();
        EXPECT_EQ(player->Play(c.start, c.end), c.plays) << c.what;
        EXPECT_EQ(player->IsPlaying(), c.plays) << c.what;
    }
}

TEST_F(Presenter, ClipRunsAtTheSlowSpeedAndIsCutSevenRowsDown) {
    auto player = Player();
    ASSERT_TRUE(player->Play(0, 20));
    // 0.2 frames a tick: a 20-frame clip lasts 100 updates.
    int updates = 0;
    while (player->IsPlaying() && updates < 1000) {
        player->Update();
        ++updates;
        if (updates == 1) {
            // The video's top row lands on panel row 7; its last 7 rows are cut off.
            const struct {
                int x, y;
                uint16_t pixel;
            } probes[] = {{30, 6, kKey},    {30, 7, 0x0100}, {23, 40, 0x0100}, {22, 40, kKey},
                          {86, 40, 0x0100}, {87, 40, kKey},  {30, 63, 0x0100}, {30, 64, kKey}};
            for (const auto& p : probes)
                EXPECT_EQ(PixelOf(panel->GetSurface(), p.x, p.y), p.pixel) << p.x << "," << p.y;
        }
    }
    EXPECT_EQ(updates, 100);
    EXPECT_EQ(PixelOf(panel->GetSurface(), 30, 30), 0x0100 + 19);
}

TEST_F(Help, HoverLineIsSpokenAfterTheRestAndNotAgainAtOnce) {
    help.SetHoverItem(5000);
    for (int i = 0; i < 13; ++i) help.Update(100);  // exactly 1300 ms
    EXPECT_EQ(Count(5000), 0);
    help.Update(1);
    EXPECT_EQ(Count(5000), 1);
    EXPECT_EQ(help.GetHoverItem(), -1);
    // Announced again at once: the same line stays quiet.
    help.SetHoverItem(5000);
    EXPECT_EQ(help.GetHoverItem(), -1);
    // A whole check window of 41 calls without any announcement forgets it (the window the
    // announcement fell into does not count).
    for (int i = 0; i < 82; ++i) help.Update(1);
    EXPECT_EQ(help.GetLastHoverLine(), -1);
    help.SetHoverItem(5000);
    EXPECT_EQ(help.GetHoverItem(), 5000);
    // Leaving the control before the rest is over: nothing.
    help.ClearHoverItem(5000);
    for (int i = 0; i < 20; ++i) help.Update(100);
    EXPECT_EQ(Count(5000), 1);
}

// A slider, a text field and a text box announce their help line while the pointer is over
// them, and nothing while it is beside them; leaving a box or a field forgets its line before
// it is spoken (a slider has no leaving of its own: its line stays).
TEST_F(Help, BoxesFieldsAndSlidersAnnounceTheirLineWhileThePointerIsOverThem) {
    struct SCase {
        const char* name;
        int mouseX, mouseY;
        int hover;  // the hover item after an update
        bool leavingForgets;
    };
    const SCase cases[] = {
        {"over the slider", 90, 25, 57812, false},
        {"over the field", 90, 58, 57254, true},
        {"over the box", 90, 78, 57253, true},
        {"beside them all", 10, 95, -1, true},
    };
    struct SPanel : CSlideOut {
        using CSlideOut::CSlideOut;
        void OnControl(int) override {}
        void InitControls() override {}
    };
    constexpr int kPanel = 710;
    DefinePanel(host, kPanel, 200, 100, -200,
                {{CControl::kSlider, 50, 20, 80, 10},
                 {CControl::kTextEdit, 50, 50, 80, 16},
                 {CControl::kTextBox, 50, 72, 80, 14}});
    SPanel panel(kPanel, nullptr, false);
    panel.Init();
    panel.SlideIn(true);
    panel.GetControl(0)->SetHelpSpeech(57812);
    panel.GetControl(1)->SetHelpSpeech(57254);
    panel.GetControl(2)->SetHelpSpeech(57253);
    const int mouseX = host.mouseX, mouseY = host.mouseY;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.mouseX = c.mouseX;
        host.mouseY = c.mouseY;
        panel.Update(16);
        EXPECT_EQ(help.GetHoverItem(), c.hover);
        // The pointer goes beside them all before the line's rest is over: nothing is left.
        host.mouseX = 10;
        host.mouseY = 95;
        panel.Update(16);
        EXPECT_EQ(help.GetHoverItem(), c.leavingForgets ? -1 : c.hover) << "left";
        help.ClearHoverItem(c.hover);
    }
    for (int i = 0; i < 40; ++i) help.Update(100);
    EXPECT_TRUE(host.speech.empty());
    host.mouseX = mouseX;
    host.mouseY = mouseY;
}

// A pointer resting on a control of a panel of 30 controls (the editor's panel has 29, the
// track file screen 17), shown by the slide-out manager: the line is said once in 20 s, as on a
// panel of few controls, whatever kind of control it is.
TEST_F(Help, ARestingPointersLineIsSaidOnceOnAPanelOfManyControls) {
    constexpr int kRested = 17, kLine = 57300;
    for (const int kind :
         {int(CControl::kPush), int(CControl::kToggle), int(CControl::kTextBox), int(CControl::kTextEdit)}) {
        SCOPED_TRACE(kind);
        CSlideOutMan man;
        std::vector<ControlSpec> controls;
        for (int i = 0; i < 30; ++i) controls.push_back({kind, 10 + (i % 6) * 50, 10 + (i / 6) * 30, 40, 20});
        DefinePanel(host, man.GetDataId(7), 640, 480, -640, controls);
        man.StartManager();
        man.SetSlideOut(7);
        for (int i = 0; i < 21; ++i) man.Update(16);
        CSlideOut* panel = man.FindSlideOut(7);
        ASSERT_NE(panel, nullptr);
        for (int i = 0; i < 30; ++i) panel->GetControl(i)->SetHelpSpeech(kLine + i);
        host.mouseX = 10 + (kRested % 6) * 50 + 20;
        host.mouseY = 10 + (kRested / 6) * 30 + 10;
        host.speech.clear();
        help.StartManager();
        for (int update = 0; update < 600; ++update) {  // 20 s of 33 ms updates
            help.Update(33);
            man.Update(33);
            help.Update(33);
        }
        EXPECT_EQ(Count(kLine + kRested), 1);
        EXPECT_EQ(host.speech.size(), 1u);
        man.StopManager();
    }
    host.mouseX = host.mouseY = 0;
}

// A panel shown behind the one in front (the editor's panel under its file box, any panel under
// the message box) takes no clicks: the pointer resting on one of its controls says nothing,
// whatever the control. With the panel in front again, the same rest speaks the control's line.
TEST_F(HelpPanel, OnlyThePanelInFrontSpeaksForTheControlUnderThePointer) {
    const struct {
        const char* name;
        ControlSpec control;
    } cases[] = {
        {"push button", {CControl::kPush, 20, 100, 60, 30}},
        {"toggle", {CControl::kToggle, 100, 100, 60, 30}},
        {"text box", {CControl::kTextBox, 180, 100, 60, 30}},
        {"text field", {CControl::kTextEdit, 260, 100, 60, 30}},
        {"slider", {CControl::kSlider, 340, 100, 60, 30}},
    };
    constexpr int kFirstLine = 57300;
    std::vector<ControlSpec> controls;
    for (const auto& c : cases) controls.push_back(c.control);
    const int behind = man.GetDataId(0), front = man.GetDataId(1);
    DefinePanel(host, behind, 640, 480, -640, controls);
    for (int i = 0; i < int(controls.size()); ++i) host.SetInt(behind, 139, kFirstLine + i, i);
    // The box in front lies above the controls behind it, as the editor's file box lies beside
    // the editor's tools.
    DefinePanel(host, front, 200, 60, -640, {{CControl::kPush, 10, 10, 40, 20}});
    const auto rest = [&](const ControlSpec& c) {
        host.mouseX = c.x + c.w / 2;
        host.mouseY = c.y + c.h / 2;
        for (int i = 0; i < 100; ++i) {  // 3.3 s: the rest, and the line spoken
            man.Update(33);
            help.Update(33);
        }
        host.mouseX = 600;
        host.mouseY = 20;
        for (int i = 0; i < 5; ++i) man.Update(33);
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        const int line = kFirstLine + i;
        Show(0);
        Show(1);
        ASSERT_EQ(man.FindSlideOut(0)->GetState(), CSlideOut::kShown) << "the panel behind stays shown";
        rest(cases[i].control);
        EXPECT_EQ(Count(line), 0) << "spoken from behind the panel in front";
        Show(0);
        rest(cases[i].control);
        EXPECT_EQ(Count(line), 1) << "the panel in front";
    }
}

TEST_F(Help, SpeechPriorityAndSwitchingHelp) {
    EXPECT_TRUE(help.Speak(6000, 1));
    host.speaking = true;
    EXPECT_FALSE(help.Speak(6001, 1));  // equal priority loses
    EXPECT_TRUE(help.Speak(6002, 0));   // smaller wins
    EXPECT_FALSE(help.Speak(0, -5));    // no such asset
    host.speaking = false;
    host.speech.clear();

    help.SetHelp(false, true);
    EXPECT_EQ(host.speech, std::vector<int>{CHelpManager::kLineHelpOff});
    EXPECT_EQ(help.GetClipMode(), CHelpManager::kClipOff);
    EXPECT_FALSE(help.Speak(6003, 0));
    help.SetHoverItem(6004);
    EXPECT_EQ(help.GetHoverItem(), -1);
    help.SetHelp(true, true);
    EXPECT_EQ(host.speech.back(), CHelpManager::kLineHelpOn);
    EXPECT_EQ(help.GetClipMode(), CHelpManager::kClipTalking);
}

TEST_F(Help, HelpSettingSurvivesTheRestart) {
    const struct {
        const char* stored;  // nullptr: missing
        bool on;
    } cases[] = {{nullptr, false}, {"0", false}, {"1", true}};
    for (const auto& c : cases) {
        if (c.stored) settings.SetValue(kSettingHelpOnBeforeRestart, c.stored);
        help.StartManager();
        help.RestoreHelpState();
        EXPECT_EQ(help.IsHelpOn(), c.on) << (c.stored ? c.stored : "missing");
    }
    help.StartManager();
    help.SetHelp(false, false);
    help.SaveHelpState();
    int stored = -1;
    EXPECT_TRUE(settings.GetInt(kSettingHelpOnBeforeRestart, stored));
    EXPECT_EQ(stored, 0);
}

TEST_F(Help, ClipRowsFollowTheirWeights) {
    const struct {
        int group, draw, row;
    } cases[] = {
        {1, 0, 0}, {1, 39, 0}, {1, 40, 1}, {1, 79, 4}, {1, 80, 5}, {1, 84, 5},  {1, 85, -1},
        {2, 0, 7}, {2, 10, 9}, {2, 99, 9}, {0, 0, 10}, {0, 9, 10}, {0, 10, 11}, {0, 114, 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CHelpPanel::RowForDraw(c.group, c.draw), c.row) << c.group << " " << c.draw;
}

TEST_F(HelpPanel, FollowsTheHelpScreensAndItsButtonSwitchesHelp) {
    Show(7);
    ASSERT_TRUE(Panel()->IsAttached());
    EXPECT_EQ(Panel()->GetSlideOut(), man.FindSlideOut(7));
    EXPECT_NE(std::find(host.overlays.begin(), host.overlays.end(), Panel()->GetOverlay()),
              host.overlays.end());
    // The race display carries no help: the panel goes with the menu.
    Show(3);
    EXPECT_FALSE(Panel()->IsAttached());
    Show(8);
    ASSERT_TRUE(Panel()->IsAttached());
    // The button sits at (4, 86) in the panel at (0, 350): a click there switches help off.
    host.clickPending = true;
    host.clickX = 10;
    host.clickY = 350 + 86 + 5;
    man.Update(16);
    EXPECT_FALSE(help.IsHelpOn());
    EXPECT_EQ(Panel()->GetButton()->GetState(), CHelpButton::kPressed);
    EXPECT_EQ(host.speech.back(), CHelpManager::kLineHelpOff);
    // The press ends after 500 ms of help updates.
    for (int i = 0; i < 10; ++i) help.Update(50);
    EXPECT_EQ(Panel()->GetButton()->GetState(), CHelpButton::kNormal);
}

TEST_F(HelpPanel, IdlePlayerIsNudgedOnceAndHelpGoesOffAgain) {
    Show(7);
    help.SetHelp(false, false);
    for (int i = 0; i < 1800; ++i) help.Update(100);  // 180000 ms: not yet
    EXPECT_FALSE(help.IsHelpOn());
    help.Update(100);
    EXPECT_TRUE(help.IsHelpOn());
    EXPECT_EQ(host.speech.back(), CHelpManager::kLineNudge);
    EXPECT_EQ(Count(CHelpManager::kLineHelpOn), 0);
    // While the nudge is spoken help stays on; when it ends help goes off without a word.
    host.speaking = true;
    help.Update(16);
    EXPECT_TRUE(help.IsHelpOn());
    host.speaking = false;
    help.Update(16);
    EXPECT_FALSE(help.IsHelpOn());
    EXPECT_EQ(Count(CHelpManager::kLineHelpOff), 0);
    // Only once a run.
    for (int i = 0; i < 2000; ++i) help.Update(100);
    EXPECT_FALSE(help.IsHelpOn());
}

TEST(HelpPanelRoute, EachRouteStatusHasItsLine) {
    struct Case {
        int status, previous, speech;
    };
    const Case cases[] = {{TRACK_STATUS_GOOD, TRACK_STATUS_NO_EXIT, 57036},
                          {TRACK_STATUS_GOOD, TRACK_STATUS_GOOD, -1},
                          {TRACK_STATUS_NO_ROUTE_PIECE, TRACK_STATUS_GOOD, -1},
                          {TRACK_STATUS_NO_START_PIECE, TRACK_STATUS_GOOD, 57033},
                          {TRACK_STATUS_NO_EXIT, TRACK_STATUS_GOOD, 57003},
                          {TRACK_STATUS_WRONG_SIDE, TRACK_STATUS_GOOD, 57034},
                          {TRACK_STATUS_ONE_WAY_AGAINST, TRACK_STATUS_GOOD, 57002},
                          {TRACK_STATUS_RAMP_AGAINST, TRACK_STATUS_GOOD, 57002},
                          {TRACK_STATUS_HEIGHT_STEP, TRACK_STATUS_GOOD, 57001},
                          {TRACK_STATUS_JUMP_TOO_LOW, TRACK_STATUS_GOOD, 57234},
                          {TRACK_STATUS_RAISED_GROUND, TRACK_STATUS_GOOD, -1},
                          {TRACK_STATUS_SPECIAL_PIECE, TRACK_STATUS_GOOD, 57227},
                          {TRACK_STATUS_PLACED_OBJECT, TRACK_STATUS_GOOD, 57227},
                          {TRACK_STATUS_NONE, TRACK_STATUS_GOOD, -1},
                          {13, TRACK_STATUS_GOOD, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CHelpPanel::RouteStatusSpeech(c.status, c.previous), c.speech)
            << c.status << " " << c.previous;
}
