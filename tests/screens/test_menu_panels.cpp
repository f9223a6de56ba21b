/*
 * Drives the main menu's two screens through the shared screens fixture: a test enters a state,
 * clicks a button or lets updates run, then checks the game state, the race mode and the current
 * panel. The quit question spans two panels: the main screen at index 7 holds the pending flag
 * while the message box at index 16 takes the answer. The answer takes effect during later
 * updates, so the tests run some between answering and checking. The main screen also counts the
 * idle time that leads to the attract race.
 */
#include <gtest/gtest.h>

#include "screens/MainMenuPanels.h"

#include "ScreensFixture.h"

using namespace screentest;

namespace {

// Main() gives null if slide-out 7 is not the main screen; the tests use the result unchecked.
struct MenuPanels : ScreensTest {
    CMainScreenSlideOut* Main() { return dynamic_cast<CMainScreenSlideOut*>(man.FindSlideOut(7)); }
};

}  // namespace

TEST_F(MenuPanels, ButtonsLeadToTheirScreensAndRaceModes) {
    // The rows share one state manager, so a raceMode of -1 after a row that set a mode, as with
    // options after construction, also shows that the old mode is dropped.
    const struct {
        int from, button;
        int state, raceMode, panel;
    } cases[] = {
        {STATE_MAIN_SCREEN, 0, STATE_MAIN_SCREEN2, -1, 8},
        {STATE_MAIN_SCREEN, 1, STATE_CONSTRUCTION, 1, 0},
        {STATE_MAIN_SCREEN, 2, STATE_OPTIONS, -1, 15},
        {STATE_MAIN_SCREEN2, 0, STATE_TRACK_FILE, 2, 11},
        {STATE_MAIN_SCREEN2, 1, STATE_MULTIPLAYER, 4, 12},
        {STATE_MAIN_SCREEN2, 2, STATE_WORLD_MAP, 0, 13},
        {STATE_MAIN_SCREEN2, 3, STATE_MAIN_SCREEN, -1, 7},
        {STATE_MAIN_SCREEN2, 4, STATE_RACE, 3, 3},
        // Buttons without a meaning change nothing.
        {STATE_MAIN_SCREEN, 5, STATE_MAIN_SCREEN, -1, 7},
        {STATE_MAIN_SCREEN2, 5, STATE_MAIN_SCREEN2, -1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.from << " button " << c.button);
        Enter(c.from);
        // Cleared after entering, so that the front of the list is the first sound of the click
        // itself.
        host.sounds.clear();
        ClickButton(c.button);
        EXPECT_EQ(states->GetState(), c.state);
        EXPECT_EQ(states->GetRaceMode(), c.raceMode);
        EXPECT_EQ(man.GetCurrentIndex(), c.panel);
        // The track editor's own sound before the button's click sound.
        if (c.state == STATE_CONSTRUCTION) { EXPECT_EQ(host.sounds.front(), 50100); }
    }
}

TEST_F(MenuPanels, QuitAsksFirstAndOnlyTheFirstAnswerQuits) {
    Enter(STATE_MAIN_SCREEN);
    ClickButton(3);
    EXPECT_EQ(man.GetCurrentIndex(), 16);
    EXPECT_EQ(states->GetState(), STATE_MAIN_SCREEN);
    EXPECT_TRUE(Main()->IsQuitPending());
    // Gives the box time to slide in before it is answered.
    Run(21);
    AnswerBox(2);
    Run(2);
    EXPECT_FALSE(Main()->IsQuitPending());
    EXPECT_FALSE(QuitPosted());
    EXPECT_EQ(man.GetCurrentIndex(), 7);

    Run(21);
    ClickButton(3);
    Run(21);
    AnswerBox(1);
    Run(2);
    EXPECT_TRUE(QuitPosted());
}

TEST_F(MenuPanels, QuitQuestionKeepsItsAnswerWhenTheWindowComesBack) {
    const struct {
        int button;
        bool quits;
    } cases[] = {{2, false}, {1, true}};  // the posted quit stays: it comes last
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button);
        Enter(STATE_MAIN_SCREEN);
        ClickButton(3);
        Run(21);
        // The window lost and regained the focus while the question was up.
        man.Reshow();
        Run(21);
        EXPECT_EQ(man.GetCurrentIndex(), 16);
        AnswerBox(c.button);
        Run(2);
        EXPECT_EQ(QuitPosted(), c.quits);
        EXPECT_FALSE(Main()->IsQuitPending());
        EXPECT_EQ(man.GetCurrentIndex(), 7);
    }
}

TEST_F(MenuPanels, QuitWithoutAMessageBoxPanelDoesNothing) {
    Enter(STATE_MAIN_SCREEN);
    CMainScreenSlideOut* menu = Main();
    // Screen mode without panels for the box: the quit button cannot ask, so nothing waits.
    host.resolution = 2;
    // Called directly instead of through a click, so the flag is checked with no update in
    // between.
    menu->OnControl(3);
    EXPECT_FALSE(menu->IsQuitPending());
    host.resolution = 0;
}

TEST_F(MenuPanels, IdleMainMenuStartsTheAttractRace) {
    Enter(STATE_MAIN_SCREEN);
    // 21 updates of 16 ms passed while sliding and standing; count on from a known idle time.
    const int ms = 100;
    Main()->OnMouseMove(1, 1);
    // The limit must be passed, not just reached: 300 x 100 ms starts nothing, one more update
    // does.
    Run(300, ms);  // exactly 30000 ms: not yet
    EXPECT_EQ(states->GetState(), STATE_MAIN_SCREEN);
    Run(1, ms);
    EXPECT_EQ(states->GetState(), STATE_RACE);
    EXPECT_EQ(states->GetRaceMode(), 5);

    // A move at 29 s starts the count again.
    Enter(STATE_MAIN_SCREEN);
    Main()->OnMouseMove(1, 1);
    Run(290, ms);
    host.mouseX = 3;
    Main()->OnMouseMove(3, 3);
    // 58000 ms have run in all, but only 29000 since the last move, so the menu stays.
    Run(290, ms);
    EXPECT_EQ(states->GetState(), STATE_MAIN_SCREEN);
}

TEST_F(MenuPanels, IdleTimeStandsStillUnderTheQuitBox) {
    Enter(STATE_MAIN_SCREEN);
    ClickButton(3);
    const int before = Main()->GetIdleTime();
    // 40000 ms, well past the 30000 that would start the race if the count went on.
    Run(400, 100);
    EXPECT_EQ(Main()->GetIdleTime(), before);
    EXPECT_EQ(states->GetState(), STATE_MAIN_SCREEN);
}

TEST_F(MenuPanels, GreetingIsSpokenOnceAndTheLayoutSpeechOnlyTheFirstTime) {
    host.SetInt(man.GetDataId(7), 384, 57111);
    // The speech id was added to the layout after the fixture's set-up, so the manager is
    // restarted to pick it up.
    man.StopManager();
    man.StartManager();
    Enter(STATE_MAIN_SCREEN);
    Enter(STATE_MAIN_SCREEN2);
    Enter(STATE_MAIN_SCREEN);
    EXPECT_EQ(std::count(host.speech.begin(), host.speech.end(), 57111), 1);
    EXPECT_EQ(std::count(host.speech.begin(), host.speech.end(), CMainScreenSlideOut::kGreeting), 1);
}
