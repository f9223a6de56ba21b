// The real program driven through its menus as a player would, headless: clicks on the content
// set's buttons, waits for the panels, the process's own exit status, restart and settings.
#include "../support/ContentCopy.h"
#include "EventScript.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kvrtest::MenuButton;
using kvrtest::Point;
constexpr Point kYes = kvrtest::kMessageOk;
// The play menu shows its five buttons as a player reads them, Back last: quick race (control 4)
// stands in the fourth cell and Back (control 3) in the fifth.
const Point kQuickRace = MenuButton(3, 5), kPlayBack = MenuButton(4, 5);

class MenusRun : public ::testing::Test {
protected:
    TempDir m_dir;
    kvrtest::EventScript m_events;
    // The script's stream and frame by their old names, for the lines the builder has no call for.
    std::ostringstream& m_script = m_events.Out();
    int& m_frame = m_events.Frame();

    void SetUp() override {
        ASSERT_TRUE(CopyContentSet(m_dir.Path())) << "no content set: the build makes it in build*/content";
    }
    kvrtest::Env Env(const std::string& events, const std::string& restartEvents = "") {
        kvrtest::Env env = kvrtest::HeadlessEnv(m_dir, events);
        env["SKARVEL_TRACE_MANAGERS"] = m_dir / "trace.txt";
        env["SKARVEL_EVENTS_RESTART"] = restartEvents;
        return env;
    }
    void Wait(int panel) { m_events.Wait(panel); }
    void Click(Point p) { m_events.Click(p); }
    std::string Script(const std::string& name = "events.txt") { return m_dir.Write(name, m_events.Text()); }
    std::vector<std::string> Trace() { return kvrtest::ReadLines(m_dir / "trace.txt"); }
    bool Has(const std::string& line) {
        const auto t = Trace();
        return std::find(t.begin(), t.end(), line) != t.end();
    }
    std::string Settings() { return kvrtest::ReadText(m_dir / "settings.ini"); }
};

}  // namespace

TEST_F(MenusRun, PlayMenuBackAndQuitWithYes) {
    Wait(7);
    Click(MenuButton(0, 4));  // play
    Wait(8);
    Click(kPlayBack);
    Wait(7);
    Click(MenuButton(3, 4));  // quit
    Wait(16);
    Click(kYes);
    // Had the answer not quit, this shot would be taken and the window closed.
    m_script << m_frame + 60 << " screenshot " << (m_dir / "still.png") << "\n" << m_frame + 61 << " close\n";
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, Env(Script())), 0);
    EXPECT_TRUE(Has("slideout 8"));
    EXPECT_TRUE(Has("slideout 16"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "still.png")) << "the quit box's yes did not end the game";
}

TEST_F(MenusRun, QuitQuestionOutlivesTheWindowLosingTheFocus) {
    Wait(7);
    Click(MenuButton(3, 4));  // quit
    Wait(16);
    m_script << m_frame << " focus lost\n" << m_frame + 5 << " focus gained\n";
    m_frame += 10;
    Wait(16);
    Click(kYes);
    m_script << m_frame + 60 << " screenshot " << (m_dir / "still.png") << "\n" << m_frame + 61 << " close\n";
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, Env(Script())), 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "still.png")) << "the answer was lost with the focus";
}

TEST_F(MenusRun, NewResolutionRestartsIntoTheOptionsAt800x600) {
    Wait(7);
    Click(MenuButton(2, 4));  // options
    Wait(15);
    Click(MenuButton(7, 12));  // 800 x 600
    Wait(16);
    Click(kYes);
    m_script << m_frame + 60 << " close\n";
    std::ostringstream after;
    after << "0 wait panel 15\n0 screenshot " << (m_dir / "options800.png") << "\n1 close\n";
    const std::string restart = m_dir.Write("after.txt", after.str());
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, Env(Script(), restart)), 0);
    EXPECT_NE(Settings().find("Resolution=1"), std::string::npos) << Settings();
    pf::Image shot;
    ASSERT_TRUE(golden::ReadPng(m_dir / "options800.png", shot));
    EXPECT_EQ(shot.width, 800);
    EXPECT_EQ(shot.height, 600);
}

// The options' two sliders (Sound on the row at y 204, Music at 244) each show one knob: at the
// stored values when the panel comes, and one only while the Sound knob is dragged about.
TEST_F(MenusRun, OptionsSlidersShowOneKnobAtTheStoredValueAndWhileDragged) {
    m_dir.Write("settings.ini", "[Software\\Zibo Media\\Zibo Skarvel]\nVolume=80\nBalance=20\n");
    Wait(7);
    Click(MenuButton(2, 4));  // options
    Wait(15);
    m_script << m_frame + 5 << " screenshot " << (m_dir / "stored.png") << "\n";
    m_script << m_frame + 10 << " press 240 204 left\n";
    for (int i = 1; i <= 4; ++i)
        m_script << m_frame + 10 + 2 * i << " move " << (i < 4 ? 240 + 20 * i : 270) << " 204\n";
    m_script << m_frame + 20 << " screenshot " << (m_dir / "dragging.png") << "\n";
    m_script << m_frame + 21 << " release 270 204 left\n" << m_frame + 25 << " close\n";
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, Env(Script())), 0);
    // Where along a slider's row (above its track line) the knob's light pixels start, one entry
    // per knob drawn.
    const auto knobs = [&](const std::string& shot, int y) {
        pf::Image image;
        EXPECT_TRUE(golden::ReadPng(m_dir / shot, image)) << shot;
        std::vector<int> starts;
        bool inside = false;
        for (int x = 200; x < 322 && image.width == 640; ++x) {
            const uint8_t* p = &image.rgb[(size_t(y) * 640 + x) * 3];
            const bool light = p[0] > 200 && p[1] > 200 && p[2] > 100;
            if (light && !inside) starts.push_back(x);
            inside = light;
        }
        return starts;
    };
    const auto sound = knobs("stored.png", 196), music = knobs("stored.png", 236);
    ASSERT_EQ(sound.size(), 1u);
    ASSERT_EQ(music.size(), 1u);
    EXPECT_GT(sound[0], music[0] + 30) << "the sound knob at 80, the music knob at 20";
    EXPECT_EQ(knobs("dragging.png", 196).size(), 1u);
    EXPECT_EQ(knobs("dragging.png", 236).size(), 1u);
}

// The help presenter in the main menu's help panel (at (0, 350)): its frame's top edge (three
// dark blue rows) starts 7 rows into the panel, the video under it, the panel's top rows clear.
TEST_F(MenusRun, HelpPresenterSitsSevenRowsIntoItsPanel) {
    Wait(7);
    m_script << m_frame + 10 << " screenshot " << (m_dir / "menu.png") << "\n" << m_frame + 11 << " close\n";
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, Env(Script())), 0);
    const auto isFrame = [&](int y) {
        const auto p = kvrtest::PixelAt(m_dir / "menu.png", 50, y);
        return p[0] < 60 && p[1] < 70 && p[2] > 70 && p[2] < 120;
    };
    EXPECT_FALSE(isFrame(350 + 6));
    for (int y : {357, 358, 359}) EXPECT_TRUE(isFrame(y)) << y;
    EXPECT_FALSE(isFrame(350 + 10));
}

TEST_F(MenusRun, SharedDeviceKeepsThePlayerInTheOptions) {
    Wait(7);
    Click(MenuButton(2, 4));  // options
    Wait(15);
    Click(MenuButton(8, 12));  // player 1: keys 1 -> keys 2, which player 2 uses
    Click(MenuButton(0, 12));  // back: refused
    Wait(16);
    const std::filesystem::path shots = std::filesystem::path(SKARVEL_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(shots);
    m_script << m_frame << " screenshot " << (shots / "options_conflict_notice.png").string() << "\n";
    Click(kYes);  // the notice's one answer
    Wait(15);
    for (int i = 0; i < 3; ++i) Click(MenuButton(8, 12));  // keys 3, mouse, keys 1 again
    Click(MenuButton(0, 12));                              // back: taken
    Wait(7);
    m_script << m_frame << " close\n";
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, Env(Script())), 0);
    EXPECT_NE(Settings().find("Controller1=1"), std::string::npos) << Settings();
    EXPECT_NE(Settings().find("NumDevices="), std::string::npos) << Settings();
}

TEST_F(MenusRun, IdleMainMenuStartsTheAttractRaceAndAKeyEndsIt) {
    Wait(7);
    // 30 s of 100 ms updates and a few more; then a key ends the attract race.
    m_script << 305 << " key A down\n306 key A up\n340 close\n";
    kvrtest::Env env = Env(Script());
    env["SKARVEL_FRAME_MS"] = "100";
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, env), 0);
    std::vector<std::string> screens;
    for (const std::string& l : Trace())
        if (l.rfind("slideout ", 0) == 0) screens.push_back(l);
    EXPECT_EQ(screens, (std::vector<std::string>{"slideout 7", "slideout 3", "slideout 7"}));
}

TEST_F(MenusRun, AClickEndsTheSecondVideo) {
    // Intro, logo, then the second video: a click soon after it starts brings the main menu.
    Wait(18);
    Wait(17);
    m_frame += 10;
    Click(MenuButton(0, 4));
    m_script << m_frame << " screenshot " << (m_dir / "menu.png") << "\n" << m_frame + 1 << " close\n";
    kvrtest::Env env = Env(Script());
    env["SKARVEL_FRAME_MS"] = "40";
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {}, env), 0);
    pf::Image got;
    ASSERT_TRUE(golden::ReadPng(m_dir / "menu.png", got));
    ASSERT_EQ(got.width, 640);
    // The main menu's card (orange-yellow) where the video would still be playing.
    const uint8_t* card = &got.rgb[(size_t(200) * 640 + 158) * 3];
    EXPECT_GT(card[0], 200);
    EXPECT_GT(card[1], 150);
    EXPECT_LT(card[2], 120);
}

// From the intro through the logo to the second video, every other update covers the whole
// screen: a panel sliding in from the left would leave the empty 3D view (the first theme's dark
// green clear colour) at the right edge for the twenty updates of its slide.
TEST_F(MenusRun, TheStartUpShowsNoEmptyViewBetweenItsScreens) {
    for (int frame = 0; frame <= 240; frame += 2)
        m_script << frame << " screenshot " << (m_dir / ("start-" + std::to_string(frame) + ".png")) << "\n";
    m_script << "241 close\n";
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {}, Env(Script())), 0);
    EXPECT_TRUE(Has("slideout 18"));
    const std::array<int, 3> emptyView{8, 81, 8};
    for (int frame = 0; frame <= 240; frame += 2) {
        pf::Image shot;
        ASSERT_TRUE(golden::ReadPng(m_dir / ("start-" + std::to_string(frame) + ".png"), shot)) << frame;
        for (const auto& [x, y] : {std::pair{630, 240}, std::pair{630, 20}, std::pair{400, 460}}) {
            const std::size_t i = (std::size_t(y) * shot.width + x) * 3;
            EXPECT_NE((std::array<int, 3>{shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2]}), emptyView)
                << "update " << frame << " at " << x << "," << y;
        }
    }
}

// Start-up as a player sees it: the intro's black panel covers the screen (not the main menu's
// title scene); a click and keys during the intro leave it playing; a key ends the video after
// the logo.
TEST_F(MenusRun, IntroCoversTheScreenAndOnlyTheSecondVideoEndsOnAKey) {
    m_script << "4 screenshot " << (m_dir / "sliding.png") << "\n";
    m_script << "20 press 320 240 left\n21 release 320 240 left\n";
    m_script << "30 key A down\n31 key A up\n40 key Space down\n41 key Space up\n";
    m_script << "65 screenshot " << (m_dir / "intro.png") << "\n";
    m_frame = 66;
    Wait(18);
    Wait(17);
    m_script << m_frame + 10 << " key A down\n" << m_frame + 11 << " key A up\n";
    m_script << m_frame + 45 << " screenshot " << (m_dir / "menu.png") << "\n" << m_frame + 46 << " close\n";
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {}, Env(Script())), 0);
    // One plain colour over the whole screen, the intro's panel: no title, road or grass.
    const auto plain = kvrtest::PixelAt(m_dir / "sliding.png", 600, 300);
    for (const auto& [x, y] :
         {std::pair{320, 60}, std::pair{450, 240}, std::pair{340, 420}, std::pair{620, 20}})
        EXPECT_EQ(kvrtest::PixelAt(m_dir / "sliding.png", x, y), plain) << x << "," << y;
    // Still the intro's sky (the logo would be dark blue).
    const auto sky = kvrtest::PixelAt(m_dir / "intro.png", 320, 20);
    EXPECT_TRUE(sky[2] > 200 && sky[0] < 180) << sky[0] << " " << sky[1] << " " << sky[2];
    // The main menu's card (orange-yellow) where the second video would still be playing.
    const auto card = kvrtest::PixelAt(m_dir / "menu.png", 158, 200);
    EXPECT_TRUE(card[0] > 200 && card[1] > 150 && card[2] < 120)
        << card[0] << " " << card[1] << " " << card[2];
}

TEST_F(MenusRun, QuickRaceThenEscapeAndLeave) {
    Wait(7);
    Click(MenuButton(0, 4));  // play
    Wait(8);
    Click(kQuickRace);
    Wait(3);
    m_frame += 60;
    m_events.Key("Escape", 2);
    Wait(4);
    Click(kvrtest::kLeave);  // the in-race menu's leave
    Wait(8);                 // leaving returns to the play menu
    m_script << m_frame << " close\n";
    kvrtest::Env env = Env(Script());
    env["SKARVEL_TRACE_RACE"] = m_dir / "race.txt";
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, env), 0);
    std::ifstream f(m_dir / "race.txt");
    std::string first, last;
    std::getline(f, first);
    for (std::string l; std::getline(f, l);) last = l;
    // Early in the campaign the random track is a 16 x 16 one of neither jungle nor ice.
    EXPECT_TRUE(first.rfind("start\tcity loop.trk\t", 0) == 0 ||
                first.rfind("start\tdesert loop.trk\t", 0) == 0)
        << first;
    EXPECT_EQ(last, "end");
    std::vector<std::string> screens;
    for (const std::string& l : Trace())
        if (l.rfind("slideout ", 0) == 0) screens.push_back(l);
    EXPECT_EQ(screens, (std::vector<std::string>{"slideout 7", "slideout 8", "slideout 3", "slideout 4",
                                                 "slideout 3", "slideout 8"}));
}
