// The campaign in the real program, headless: the world map by the stored progress, a race chosen
// on it through the driver screens to its start, pausing it, and the map's refusal of a race whose
// track is damaged.
#include "../platform/TempDir.h"
#include "../support/Golden.h"
#include "ContentCopy.h"
#include "KvrProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Point {
    int x, y;
};
// The content set's buttons at 640 x 480 (tools/mkcontent: panels.cpp, drivers.cpp, campaign.cpp).
constexpr Point kPlay{320, 164}, kCampaign{320, 244};
constexpr Point kFirstRace{311, 320};  // the map's button of race 1, beside the city's landmark
constexpr Point kDriverOk{547, 430}, kWorkshopDone{550, 430}, kRaceGo{529, 420};
constexpr Point kContinue{320, 284};

class CampaignRun : public ::testing::Test {
protected:
    TempDir m_dir;
    std::ostringstream m_script;
    int m_frame = 0;

    void SetUp() override {
        if (!CopyContentSet(m_dir.Path())) GTEST_SKIP() << "no content set built";
    }
    void Progress(int value) {
        std::ofstream(m_dir / "settings.ini")
            << "[Software\\Zibo Media\\Zibo Skarvel]\nCampaign_Progress=" << value << "\n";
    }
    kvrtest::Env Env() {
        return {{"SDL_VIDEODRIVER", "dummy"},
                {"SDL_AUDIODRIVER", "dummy"},
                {"XDG_RUNTIME_DIR", m_dir.Path()},
                {"SKARVEL_SETTINGS", m_dir / "settings.ini"},
                {"SKARVEL_TRACE_MANAGERS", m_dir / "trace.txt"},
                {"SKARVEL_TRACE_RACE", m_dir / "race.txt"},
                {"SKARVEL_EVENTS", m_dir.Write("events.txt", m_script.str())},
                {"SKARVEL_FRAME_MS", "33"}};
    }
    void Wait(int panel) { m_script << m_frame << " wait panel " << panel << "\n"; }
    void Click(Point p) {
        m_script << m_frame << " press " << p.x << " " << p.y << " left\n";
        m_script << m_frame + 1 << " release " << p.x << " " << p.y << " left\n";
        m_frame += 30;
    }
    void Key(const char* name) {
        m_script << m_frame << " key " << name << " down\n" << m_frame + 1 << " key " << name << " up\n";
        m_frame += 30;
    }
    void ToTheMap() {
        Wait(7);
        Click(kPlay);
        Wait(8);
        Click(kCampaign);
        Wait(13);
    }
    std::vector<std::string> Lines(const std::string& name) {
        std::vector<std::string> lines;
        std::ifstream f(m_dir / name);
        for (std::string l; std::getline(f, l);) lines.push_back(l);
        return lines;
    }
    bool Traced(const std::string& line) {
        const auto t = Lines("trace.txt");
        return std::find(t.begin(), t.end(), line) != t.end();
    }
    std::string Settings() {
        std::ifstream f(m_dir / "settings.ini");
        return std::string((std::istreambuf_iterator<char>(f)), {});
    }
};

}  // namespace

TEST_F(CampaignRun, TheMapShowsTheStoredProgressAndKeepsIt) {
    for (int progress : {0, 10, 21}) {
        SCOPED_TRACE(progress);
        Progress(progress);
        m_script.str("");
        m_frame = 0;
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

TEST_F(CampaignRun, ARaceChosenOnTheMapStartsOnItsTrackAndPauses) {
    Progress(0);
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
    m_script << m_frame + 5 << " screenshot " << (m_dir / "paused.png") << "\n";
    m_frame += 10;
    Click(kContinue);
    Wait(3);
    m_script << m_frame << " close\n";
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, Env()), 0);
    const auto race = Lines("race.txt");
    ASSERT_FALSE(race.empty());
    EXPECT_EQ(race[0].rfind("start\tcamp01.trk\t3\t", 0), 0u) << race[0];
    EXPECT_TRUE(Traced("slideout 4"));
    // Nothing was won: the progress stays.
    EXPECT_NE(Settings().find("Campaign_Progress=0"), std::string::npos);
}

TEST_F(CampaignRun, ARaceWhoseTrackIsDamagedIsRefusedOnTheMap) {
    Progress(0);
    std::ofstream(m_dir / "CampaignTracks/camp01.trk", std::ios::binary) << "not a track";
    ToTheMap();
    Click(kFirstRace);
    Wait(16);
    m_script << m_frame << " close\n";
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, Env()), 0);
    EXPECT_TRUE(Traced("slideout 16"));
    EXPECT_FALSE(Traced("slideout 10"));
}
