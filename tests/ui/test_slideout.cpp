/*
 * Checks sliding panels singly and under the manager that switches between them. The tests write
 * panel data into the fixture's host, build the panels from it, then drive them with updates while
 * setting the host's pointer, button and pending click. Results are read back from panel states
 * and positions and from what the host recorded: overlays, sounds, speech and game states. Data
 * has to be in the host before a panel's Init or the manager's start. Slides advance only in
 * Update, so a state read straight after a switch is that of a slide not yet stepped.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/SlideOutMan.h"
#include "ui/TextControls.h"

#include "PanelData.h"

using namespace uitest;

namespace {

constexpr int kPanel = 800;

// Stands in for a real panel and counts the calls it gets, so a test can tell that something
// happened once, and not merely that it happened.
class CountingPanel : public CSlideOut {
public:
    using CSlideOut::CSlideOut;
    std::vector<int> clicked;
    int held = 0;
    void OnControl(int index) override { clicked.push_back(index); }
    int inits = 0;
    void InitControls() override {
        ++inits;
        HighlightControls();
    }
    void OnMouseHeld(int, int, int) override { ++held; }
};

struct Panels : UiTest {};

// Every panel of both screen modes: a screen-sized picture sliding in from the left; the message
// box a centred box with texts 0 and 3 and buttons 1 and 2.
struct Manager : UiTest {
    CSlideOutMan man;
    void SetUp() override {
        UiTest::SetUp();
        // The data ids depend on the host's screen mode, so the mode is set before the ids are
        // asked for. It goes back to 0 before the manager starts.
        for (int mode : {0, 1}) {
            host.resolution = mode;
            for (int i = 0; i < CSlideOutMan::kPanelCount; ++i) {
                const int id = man.GetDataId(i);
                if (i == CSlideOutMan::kMessageBox) {
                    DefineMessageBox(host, id);
                } else {
                    DefinePanel(host, id, 640, 480, -640, {{CControl::kPush, 300, 200, 40, 20}});
                }
            }
        }
        host.resolution = 0;
        // Showing a message box only asks the host for state 19; this handler answers by switching
        // to the box's panel. Without it a shown box would never become the current panel.
        host.onState = [this](int state) {
            if (state == 19) man.SetSlideOut(CSlideOutMan::kMessageBox);
        };
        man.StartManager();
    }
    void TearDown() override {
        man.StopManager();
        UiTest::TearDown();
    }
    int State(int index) { return man.FindSlideOut(index)->GetState(); }
    // Updates are of 16 ms. A slide takes twenty of them, so Run(20) finishes any slide just begun
    // and Run(1) is enough to deliver one click.
    void Run(int updates) {
        for (int i = 0; i < updates; ++i) man.Update(16);
    }
};

}  // namespace

TEST_F(Panels, ControlsAreBuiltByKindKeepingTheirIndexes) {
    // Kinds 0, 5, 4, 5, an unknown kind and a count past the list.
    DefinePanel(
        host, kPanel, 100, 100, -100,
        {{0, 0, 0, 10, 10}, {5, 0, 20, 10, 10}, {4, 0, 40, 10, 10}, {5, 0, 60, 10, 10}, {42, 0, 80, 10, 10}});
    // Slider data is indexed by slider, not by control: control 1 is slider 0 and starts at 1,
    // control 3 is slider 1 and starts at 7. Reading it by control index would give both the wrong
    // values.
    host.SetVector(kPanel, 99, 0, 10, 1, 0);
    host.SetVector(kPanel, 99, 0, 10, 7, 1);
    // A count far beyond the five entries must add nothing: the four known kinds are built and
    // index 4 gives null.
    host.SetInt(kPanel, 103, 100000);
    CountingPanel p(kPanel, nullptr, false);
    p.Init();
    ASSERT_EQ(p.GetControls().size(), 4u);
    EXPECT_EQ(p.GetControl(0)->GetType(), CControl::kPush);
    EXPECT_EQ(dynamic_cast<CSliderBar*>(p.GetControl(1))->GetValue(), 1);
    EXPECT_EQ(p.GetControl(2)->GetType(), CControl::kTextBox);
    EXPECT_EQ(dynamic_cast<CSliderBar*>(p.GetControl(3))->GetValue(), 7);
    EXPECT_EQ(p.GetControl(4), nullptr);
}

TEST_F(Panels, SlideTakesTwentyUpdatesWithSineEasing) {
    DefinePanel(host, kPanel, 640, 480, -640, {});
    host.SetInt(kPanel, 384, 57110);
    CountingPanel p(kPanel, nullptr, false);
    p.Init();
    EXPECT_TRUE(p.SlideIn(false));
    ASSERT_EQ(host.overlays.size(), 1u);
    std::vector<int> xs;
    for (int i = 0; i < 20; ++i) {
        // The state is read before the update, so the twentieth pass still finds the panel
        // sliding; only that update makes it shown.
        EXPECT_EQ(p.GetState(), CSlideOut::kSlidingIn) << i;
        p.Update(16);
        xs.push_back(p.GetX());
    }
    // After ten of twenty updates x = -640 * (1 - sin(pi / 4)) = -187.45, kept as the whole number
    // -187. A linear slide would be at -320.
    EXPECT_EQ(xs[9], -187);  // t = 0.5: f = sin(pi / 4)
    EXPECT_EQ(p.GetState(), CSlideOut::kShown);
    EXPECT_EQ(p.GetX(), 0);
    EXPECT_EQ(host.speech, std::vector<int>{57110});
    for (size_t i = 1; i < xs.size(); ++i) EXPECT_GE(xs[i], xs[i - 1]);
    // The picture's part follows the panel.
    EXPECT_EQ(p.GetOverlay()->GetParts()[0]->COverlayBase::GetX(), 0);
    EXPECT_TRUE(p.SlideIn(false));  // already active: nothing changes
    EXPECT_EQ(p.GetState(), CSlideOut::kShown);

    p.SlideOut(false);
    // Sliding out takes the same twenty updates. The last one also takes the picture off the
    // host's overlay list and drops the panel's own overlay.
    for (int i = 0; i < 19; ++i) {
        p.Update(16);
        EXPECT_EQ(p.GetState(), CSlideOut::kSlidingOut) << i;
    }
    p.Update(16);
    EXPECT_EQ(p.GetState(), CSlideOut::kHidden);
    EXPECT_EQ(p.GetX(), -640);
    EXPECT_TRUE(host.overlays.empty());
    EXPECT_EQ(p.GetOverlay(), nullptr);
}

TEST_F(Panels, HoverGoesToTheLastControlUnderThePointer) {
    DefinePanel(host, kPanel, 200, 200, 0, {{0, 10, 10, 50, 50}, {0, 30, 30, 50, 50}, {4, 150, 150, 10, 10}});
    CountingPanel p(kPanel, nullptr, false);
    p.Init();
    p.SlideIn(true);
    // The point (40, 40) lies in both buttons, which cover 10 to 60 and 30 to 80 on each axis, so
    // the later one wins. Moving to x = 500 leaves the panel and must clear the hover.
    host.mouseX = 40;
    host.mouseY = 40;
    p.Update(16);
    EXPECT_EQ(p.GetHoveredControl(), p.GetControl(1));
    host.mouseX = 500;
    p.Update(16);
    EXPECT_EQ(p.GetHoveredControl(), nullptr);
}

TEST_F(Panels, MissingPictureAndDataNeitherCrashNorDraw) {
    CountingPanel p(12345, nullptr, true);  // no data at all
    p.Init();
    EXPECT_TRUE(p.GetControls().empty());
    EXPECT_TRUE(p.SlideIn(false));
    // Five updates more than a slide needs: even without data the panel must reach its shown
    // state. With no picture, no point hits it.
    for (int i = 0; i < 25; ++i) p.Update(16);
    EXPECT_EQ(p.GetState(), CSlideOut::kShown);
    EXPECT_FALSE(p.HitTest(0, 0));
    p.SlideOut(true);
    EXPECT_EQ(p.GetState(), CSlideOut::kHidden);
}

TEST_F(Manager, PanelPairings) {
    struct Step {
        int to;
        std::vector<int> shown;  // panels not hidden afterwards
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"1 over 0", {{0, {0}}, {1, {0, 1}}}},
        {"7 to 1 brings 0 under 1", {{7, {7}}, {1, {0, 1, 7}}}},
        {"4 over 3", {{3, {3}}, {4, {3, 4}}}},
        {"message box over anything", {{8, {8}}, {16, {8, 16}}}},
        {"video hidden at once", {{17, {17}}, {18, {18}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no current panel and nothing on its way out. A message box left
        // current by the case before would keep the next panel from sliding in, and a panel still
        // sliding out would be listed as not hidden.
        man.SetSlideOut(-1);
        man.HideAll(true);
        for (const Step& s : c.steps) {
            EXPECT_TRUE(man.SetSlideOut(s.to));
            std::vector<int> notHidden;
            // No update has run since the switch, so a panel on its way out still counts. That is
            // why 7 is listed along with 0 and 1, while 17, hidden at once, is missing when 18
            // comes.
            for (int i = 0; i < CSlideOutMan::kPanelCount; ++i)
                if (State(i) != CSlideOut::kHidden) notHidden.push_back(i);
            EXPECT_EQ(notHidden, s.shown) << "after " << s.to;
            EXPECT_EQ(man.GetCurrentIndex(), s.to);
            EXPECT_EQ(man.GetCurrentSlideOut(), man.FindSlideOut(s.to));
        }
        // Asking for the panel that is already current changes nothing and returns false.
        EXPECT_FALSE(man.SetSlideOut(c.steps.back().to));
    }
}

TEST_F(Manager, LeavingTheMessageBoxOnlyHidesTheBox) {
    man.SetSlideOut(8);
    Run(20);
    man.SetSlideOut(16);
    // Panel 8 stayed shown under the box. Leaving for 7 makes 7 current but slides out just the
    // box, so 8 is still what the player sees.
    EXPECT_TRUE(man.SetSlideOut(7));
    EXPECT_EQ(State(16), CSlideOut::kSlidingOut);
    EXPECT_EQ(State(7), CSlideOut::kHidden);  // current, but not slid in
    EXPECT_EQ(State(8), CSlideOut::kShown);
    EXPECT_EQ(man.GetPreviousSlideOut(), 16);
}

TEST_F(Manager, ClicksReachTheShownPanelInItsOwnCoordinates) {
    man.SetSlideOut(16);
    Run(20);
    auto* box = dynamic_cast<CMessageBoxSlideOut*>(man.FindSlideOut(16));
    ASSERT_NE(box, nullptr);
    // Outside the box's picture: not delivered.
    host.clickPending = true;
    host.clickX = 5;
    host.clickY = 5;
    Run(1);
    EXPECT_EQ(box->GetResult(), -1);
    // The first button sits at (20, 60) in the box, which is open at (220, 190).
    host.clickPending = true;
    // The screen point (245, 255) less the box's place (220, 190) is (25, 65), inside the button
    // that starts at (20, 60). The single sound also shows that the earlier click outside made
    // none.
    host.clickX = 245;
    host.clickY = 255;
    Run(1);
    EXPECT_EQ(box->GetResult(), 1);
    EXPECT_EQ(host.sounds, std::vector<int>{50100});
}

TEST_F(Manager, HoldingTheButtonGivesOneHeldCall) {
    auto* held = new CountingPanel(man.GetDataId(7), &man, false);
    man.StopManager();
    // Panels are made as the manager starts, so it is stopped first and started again with this
    // factory. The unique_ptr takes over the panel and the raw pointer only watches it, so index 7
    // may be asked for just once. The other indexes get no panel.
    man.SetPanelFactory([held](int index, int, CSlideOutMan*, bool) -> std::unique_ptr<CSlideOut> {
        if (index == 7) return std::unique_ptr<CSlideOut>(held);
        return nullptr;
    });
    man.StartManager();
    man.SetSlideOut(7);
    man.OnMouseDown(10, 10, MOUSE_BUTTON_LEFT);
    host.buttonDown[0] = true;
    for (int i = 1; i <= 40; ++i) {
        man.Update(16);
        // The call comes in the 35th update, 560 ms at 16 ms each, and is not repeated while the
        // button stays down.
        EXPECT_EQ(held->held, i >= 35 ? 1 : 0) << i;
    }
}

// The first screen shows two panels of nineteen: the others are built (their data read, their
// pictures decoded) when first looked up, and each only once.
TEST_F(Manager, PanelsAreBuiltWhenFirstLookedUp) {
    std::vector<CountingPanel*> made(CSlideOutMan::kPanelCount, nullptr);
    man.StopManager();
    man.SetPanelFactory([&made](int index, int id, CSlideOutMan* m, bool help) -> std::unique_ptr<CSlideOut> {
        auto panel = std::make_unique<CountingPanel>(id, m, help);
        made[index] = panel.get();
        return panel;
    });
    man.StartManager();
    // Starting the manager creates every panel object but initialises none, so each pointer is set
    // while its count is still 0.
    for (CountingPanel* panel : made) {
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->inits, 0);
    }
    man.SetSlideOut(7);
    Run(25);
    EXPECT_TRUE(made[7]->IsInitialised());
    EXPECT_EQ(State(7), CSlideOut::kShown);
    EXPECT_EQ(made[7]->GetControls().size(), 1u);
    for (int i : {0, 1, 15}) EXPECT_FALSE(made[i]->IsInitialised()) << i;
    // Going elsewhere hides the shown panel and leaves the unbuilt ones alone.
    man.SetSlideOut(15);
    Run(25);
    EXPECT_EQ(State(7), CSlideOut::kHidden);
    EXPECT_EQ(State(15), CSlideOut::kShown);
    EXPECT_FALSE(made[0]->IsInitialised());
    // Looking up a panel that is already built returns the same object and must not initialise it
    // again.
    EXPECT_EQ(man.GetSlideOut(15), made[15]);
    EXPECT_EQ(made[15]->inits, 1);
    EXPECT_EQ(made[7]->inits, 1);
}

TEST_F(Manager, ScreenModeWithoutPanels) {
    // Mode 2 has no panel data, so every id is -1 and showing a panel or a box fails. A box that
    // was not shown polls as -1, not as 0, which means still waiting.
    host.resolution = 2;
    for (int i = 0; i < CSlideOutMan::kPanelCount; ++i) EXPECT_EQ(man.GetDataId(i), -1);
    EXPECT_FALSE(man.ShowSlideOut(7));
    CZankMessageBox box(1, 2, 0);
    EXPECT_FALSE(box.Show());
    EXPECT_EQ(box.Poll(), -1);
}

TEST_F(Manager, MessageBoxAnswersAndLayouts) {
    host.texts[7703] = "Really quit?";
    host.texts[7702] = "Progress is kept.";
    const struct {
        int layout;
        int first, second;
    } layouts[] = {
        // A notice (0) has one answer: its second button is off the box, and the boxes after it
        // have theirs back.
        {0, CControl::kActive, CControl::kDisabled},
        {1, CControl::kNormal, CControl::kActive},
        {2, CControl::kActive, CControl::kActive},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.layout);
        man.SetSlideOut(7);
        Run(20);
        CZankMessageBox box(7703, 7702, l.layout);
        EXPECT_EQ(box.Poll(), -1);
        ASSERT_TRUE(box.Show());
        EXPECT_EQ(host.states.back(), 19);
        EXPECT_EQ(man.GetCurrentIndex(), 16);
        EXPECT_EQ(box.Poll(), 0);
        CSlideOut* panel = man.FindSlideOut(16);
        EXPECT_EQ(panel->GetControl(1)->GetState(), l.first);
        EXPECT_EQ(panel->GetControl(2)->GetState(), l.second);
        EXPECT_EQ(dynamic_cast<CTextBoxControl*>(panel->GetControl(3))->GetLaidOutText(), "Really quit?");
        Run(20);
        // The second button where the layout lets it be pressed.
        host.clickPending = true;
        host.clickX = 220 + 150;
        host.clickY = 190 + 65;
        Run(1);
        // Poll gives 0 while the box waits and the button's number once it is pressed. Reading the
        // answer closes the box and makes panel 7 current again, so the next Poll gives -1.
        if (l.second == CControl::kActive) {
            EXPECT_EQ(box.Poll(), 2);
            EXPECT_EQ(box.Poll(), -1);
            EXPECT_EQ(man.GetCurrentIndex(), 7);
        } else {
            // In layout 0 the second button is disabled, so the click on it leaves the box
            // waiting. The next click, at (30, 65) in the box, falls on the first button and
            // answers 1.
            EXPECT_EQ(box.Poll(), 0);
            host.clickPending = true;
            host.clickX = 220 + 30;
            host.clickY = 190 + 65;
            Run(1);
            EXPECT_EQ(box.Poll(), 1);
        }
        EXPECT_FALSE(man.IsBoxOpen());
        Run(20);
    }
}

TEST_F(Manager, ReshowUnderTheMessageBoxBringsTheAskingPanelBack) {
    man.SetSlideOut(8);
    Run(20);
    CZankMessageBox box(1, 2, 0);
    ASSERT_TRUE(box.Show());
    Run(20);
    // Reshow has to bring back both the current box and panel 8 beneath it. The box must still
    // take its answer afterwards and return to 8.
    man.Reshow();
    Run(20);
    EXPECT_EQ(State(8), CSlideOut::kShown);
    EXPECT_EQ(State(16), CSlideOut::kShown);
    host.clickPending = true;
    host.clickX = 250;
    host.clickY = 255;
    Run(1);
    EXPECT_EQ(box.Poll(), 1);
    Run(20);
    EXPECT_EQ(man.GetCurrentIndex(), 8);
    EXPECT_EQ(State(8), CSlideOut::kShown);
}

TEST_F(Manager, DeletingAShownBoxClosesIt) {
    {
        CZankMessageBox box(1, 2, 0);
        box.Show();
        EXPECT_TRUE(man.IsBoxOpen());
    }
    EXPECT_FALSE(man.IsBoxOpen());
}
