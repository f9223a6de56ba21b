// The campaign in the real program, headless: the world map by the stored progress, a race chosen
// on it through the driver screens to its start, pausing it, the map's refusal of a race whose
// track is damaged, and the first race driven to a win or a loss by the scripts of
// tests/scenarios (the progress saved only after the win).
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

using kvrtest::kScenarios;

using kvrtest::kDriverOk, kvrtest::kWorkshopDone, kvrtest::kRaceGo, kvrtest::kContinue, kvrtest::kLeave,
    kvrtest::kMessageOk;
using kvrtest::Point;
constexpr Point kFirstRace{315, 231};  // the map's button of race 1, beside the city's landmark

class CampaignRun : public ::testing::Test {
protected:
    TempDir m_dir;
    kvrtest::EventScript m_events;
    // The script's stream and frame by their old names, for the lines the builder has no call for.
    std::ostringstream& m_script = m_events.Out();
    int& m_frame = m_events.Frame();

    void SetUp() override {
        ASSERT_TRUE(CopyContentSet(m_dir.Path())) << "no content set: the build makes it in build*/content";
    }
    void Progress(int value) {
        std::ofstream(m_dir / "settings.ini")
            << "[Software\\Zibo Media\\Zibo Skarvel]\nCampaign_Progress=" << value << "\n";
    }
    kvrtest::Env Env() {
        kvrtest::Env env = kvrtest::HeadlessEnv(m_dir, m_dir.Write("events.txt", m_events.Text()));
        env["SKARVEL_TRACE_MANAGERS"] = m_dir / "trace.txt";
        env["SKARVEL_TRACE_RACE"] = m_dir / "race.txt";
        return env;
    }
    void Wait(int panel) { m_events.Wait(panel); }
    void Click(Point p) { m_events.Click(p); }
    void Key(const char* name) { m_events.Key(name); }
    void ToTheMap() { m_events.ToTheMap(); }
    std::vector<std::string> Lines(const std::string& name) { return kvrtest::ReadLines(m_dir / name); }
    bool Traced(const std::string& line) {
        const auto t = Lines("trace.txt");
        return std::find(t.begin(), t.end(), line) != t.end();
    }
    std::string Settings() { return kvrtest::ReadText(m_dir / "settings.ini"); }
    int RunScenario(const std::string& name) {
        kvrtest::Env env = Env();
        env["SKARVEL_EVENTS"] = kScenarios + name;
        return kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, env);
    }
    std::vector<std::string> Panels() { return kvrtest::ReadLines(m_dir / "trace.txt", "slideout "); }
    std::array<int, 3> Pixel(const std::string& shot, int x, int y) {
        return kvrtest::PixelAt(m_dir / shot, x, y);
    }
};

}  // namespace

TEST_F(CampaignRun, TheMapShowsTheStoredProgressAndKeepsIt) {
    for (int progress : {0, 10, 21}) {
        SCOPED_TRACE(progress);
        Progress(progress);
        m_events.Clear();
        ToTheMap();
        const std::string shot = m_dir / ("map" + std::to_string(progress) + ".png");
        m_script << m_frame + 20 << " screenshot " << shot << "\n" << m_frame + 21 << " close\n";
        ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, Env()), 0);
        EXPECT_TRUE(Traced("slideout 13"));
        EXPECT_TRUE(Traced("world 7"));
        pf::Image image;
        EXPECT_TRUE(golden::ReadPng(shot, image));
        EXPECT_NE(Settings().find("Campaign_Progress=" + std::to_string(progress)), std::string::npos);
    }
}

TEST_F(CampaignRun, ARaceChosenOnTheMapStartsOnItsTrackAndPausesIntoTheInRaceMenu) {
    // Continue goes back to the race; Leave gives the race up for the play menu, as in every
    // race mode but the editor's test drive.
    const struct {
        Point button;
        int panel;
    } cases[] = {{kContinue, 3}, {kLeave, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        Progress(0);
        std::filesystem::remove(m_dir / "trace.txt");
        std::filesystem::remove(m_dir / "race.txt");
        m_events.Clear();
        ToTheMap();
        Click(kFirstRace);
        Wait(10);
        Click(kDriverOk);
        Wait(6);
        Click(kWorkshopDone);
        Wait(9);
        Click(kRaceGo);
        Wait(3);
        m_frame += 40;
        Key("Escape");
        Wait(4);
        m_frame += 10;
        Click(c.button);
        m_script << m_frame << " wait panel " << c.panel << "\n" << m_frame + 5 << " close\n";
        ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, Env()), 0);
        const auto race = Lines("race.txt");
        ASSERT_FALSE(race.empty());
        EXPECT_EQ(race[0].rfind("start\tcamp01.trk\t3\t", 0), 0u) << race[0];
        const std::vector<std::string> panels = Panels();
        const auto menu = std::find(panels.begin(), panels.end(), "slideout 4");
        ASSERT_NE(menu, panels.end());
        EXPECT_EQ(panels.back(), "slideout " + std::to_string(c.panel));
        // Nothing was won: the progress stays.
        EXPECT_NE(Settings().find("Campaign_Progress=0"), std::string::npos);
    }
}

TEST_F(CampaignRun, ARaceWhoseTrackIsDamagedIsRefusedOnTheMap) {
    Progress(0);
    std::ofstream(m_dir / "CampaignTracks/camp01.trk", std::ios::binary) << "not a track";
    ToTheMap();
    Click(kFirstRace);
    Wait(16);
    m_script << m_frame + 5 << " screenshot " << (m_dir / "refused.png") << "\n";
    m_frame += 10;
    Click(kMessageOk);
    Wait(13);
    m_script << m_frame + 20 << " screenshot " << (m_dir / "after.png") << "\n" << m_frame + 21 << " close\n";
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, Env()), 0);
    EXPECT_FALSE(Traced("slideout 10"));
    // The message over the map; once answered the map is all there is (the box's cream gone).
    EXPECT_TRUE(Traced("slideout 16"));
    const auto box = Pixel("refused.png", 320, 300), map = Pixel("after.png", 320, 300);
    EXPECT_TRUE(box[0] > 220 && box[1] > 210 && box[2] > 170) << box[0] << " " << box[1] << " " << box[2];
    EXPECT_FALSE(map[0] > 220 && map[1] > 210 && map[2] > 170) << map[0] << " " << map[1] << " " << map[2];
}

// Won: the race's trace has the player first, the lap of honour honours the player with the
// rewards row, leaving it plays the winner's video and comes back to the map, and the progress
// is saved. Lost: the rival is honoured, the same way back, and the progress stays.
TEST_F(CampaignRun, TheFirstRaceWonAdvancesTheSavedProgressAndALossDoesNot) {
    struct Case {
        const char* scenario;
        const char* winnerFinish;  // the winner's finish line in the race trace
        const char* shots;         // prefix of the scenario's screenshots
        int progress;
    };
    const Case cases[] = {{"campaign-win.events", "finish\t0\t1\t", "campaign-", 1},
                          {"campaign-loss.events", "finish\t1\t1\t", "campaign-loss-", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        Progress(0);
        std::filesystem::remove(m_dir / "trace.txt");
        std::filesystem::remove(m_dir / "race.txt");
        ASSERT_EQ(RunScenario(c.scenario), 0);
        const auto race = Lines("race.txt");
        ASSERT_FALSE(race.empty());
        EXPECT_EQ(race[0].rfind("start\tcamp01.trk\t3\t", 0), 0u) << race[0];
        EXPECT_NE(std::find_if(race.begin(), race.end(),
                               [&](const std::string& l) { return l.rfind(c.winnerFinish, 0) == 0; }),
                  race.end());
        // The lap of honour, the winner's video, the map.
        const std::vector<std::string> panels = Panels();
        ASSERT_GE(panels.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(panels.end() - 4, panels.end()),
                  (std::vector<std::string>{"slideout 3", "slideout 14", "slideout 17", "slideout 13"}));
        EXPECT_NE(Settings().find("Campaign_Progress=" + std::to_string(c.progress) + "\n"),
                  std::string::npos)
            << Settings();
        // The rewards strip's first icon (light blue) only after the player's win.
        const std::string honour = std::string(c.shots) + "lap-of-honour.png";
        const auto icon = Pixel(honour, 150, 392);
        EXPECT_EQ(icon[2] > 200 && icon[0] < 200, c.progress == 1)
            << icon[0] << " " << icon[1] << " " << icon[2];
    }
}
