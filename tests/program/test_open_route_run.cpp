// A track whose route does not close, raced in the real program as a player would: the city's
// 16 x 16 game track with one straight taken out, chosen for a single race at both screen modes,
// and the first campaign race's track broken the same way. One car, the player's, drives it; the
// campaign first says in a box that the track is driven alone and waits for the answer; the
// in-race menu's Leave goes back to the play menu.
#include "../support/ContentCopy.h"
#include "EventScript.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/PieceTables.h"
#include "world/TrackFile.h"

namespace fs = std::filesystem;

namespace {

using kvrtest::kDriverOk, kvrtest::kLeave, kvrtest::kMessageOk, kvrtest::kPlay, kvrtest::kRaceGo,
    kvrtest::kWorkshopDone;
using kvrtest::MenuButton;
using kvrtest::Point;

constexpr Point kSingleRace = MenuButton(0, 5);
// The track file screen's first line and its OK at 640 x 480 and at 800 x 600 (laid out anew).
constexpr Point kFirstTrack[2] = {{555, 94}, {665, 150}}, kTrackOk[2] = {{420, 430}, {478, 503}};
constexpr Point kFirstCampaignRace{315, 231};

// The track at `path` with the first straight of its route that is not beside the start piece
// taken out (the ground piece in its place); its header still says the route is complete.
bool BreakRoute(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    CPieceTables tables;
    tables.Build({}, {});
    trackfile::STrackLayout layout;
    if (!trackfile::ParseTrackRecord(bytes.data(), bytes.size(), 0, tables, layout, nullptr)) return false;
    const int straight = CPieceTables::GetThemeBase(layout.theme) + 201;
    const int start = CPieceTables::GetStartPieceId(layout.theme);
    const int size = layout.GridCells();
    const auto nearStart = [&](int x, int z) {
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, nz = z + dz;
                if (nx >= 0 && nz >= 0 && nx < size && nz < size && layout.At(nx, nz).piece == start)
                    return true;
            }
        return false;
    };
    for (int z = 0; z < size; ++z)
        for (int x = 0; x < size; ++x) {
            if (layout.At(x, z).piece != straight || nearStart(x, z)) continue;
            layout.At(x, z).piece = CPieceTables::GetGroundPieceId(layout.theme);
            layout.At(x, z).rotation = 0;
            const std::vector<uint8_t> broken = trackfile::WriteTrackRecord(layout);
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(broken.data()), std::streamsize(broken.size()));
            return true;
        }
    return false;
}

class OpenRouteRun : public ::testing::Test {
protected:
    TempDir m_dir;
    kvrtest::EventScript m_events;
    int m_mode = 0;  // the screen mode: 0 640 x 480, 1 800 x 600

    void SetUp() override {
        ASSERT_TRUE(CopyContentSet(m_dir.Path())) << "no content set: the build makes it in build*/content";
    }
    void Settings(int mode) {
        m_mode = mode;
        std::ofstream(m_dir / "settings.ini") << "[Software\\Zibo Media\\Zibo Skarvel]\nCampaign_Progress=0\n"
                                              << "Resolution=" << mode << "\n";
    }
    // The buttons lie where they lie at 640 x 480, a quarter further out at 800 x 600.
    void Click(Point p) { m_events.Click(m_mode == 1 ? Point{p.x * 5 / 4, p.y * 5 / 4} : p); }
    void ClickAsLaidOut(const Point (&p)[2]) { m_events.Click(p[m_mode]); }
    void Shot(const std::string& name) { m_events.Line("screenshot " + (m_dir / name), 5); }
    // Through the driver information, the workshop and the pre-race pods into the race, until
    // `panel` is up: the race display, or a box over it.
    void IntoTheRace(int panel = 3) {
        m_events.Wait(10);
        Click(kDriverOk);
        m_events.Wait(6);
        Click(kWorkshopDone);
        m_events.Wait(9);
        Click(kRaceGo);
        m_events.Wait(panel);
    }
    // The lights, the throttle held for a few seconds, then the in-race menu's Leave.
    void DriveAndLeave(const std::string& shots) {
        m_events.Pause(120);
        Shot(shots + "-grid.png");
        m_events.Line("key Up down", 40);
        m_events.Pause(150);
        Shot(shots + "-driving.png");
        m_events.Line("key Up up", 5);
        m_events.Key("Escape");
        m_events.Wait(4);
        Shot(shots + "-menu.png");
        m_events.Pause(10);
        Click(kLeave);
        m_events.Wait(8);
        m_events.Line("close", 10);
    }
    int Run() {
        kvrtest::Env env = kvrtest::HeadlessEnv(m_dir, m_dir.Write("events.txt", m_events.Text()));
        env["SKARVEL_TRACE_MANAGERS"] = m_dir / "trace.txt";
        env["SKARVEL_TRACE_RACE"] = m_dir / "race.txt";
        return kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, env);
    }
    std::vector<std::string> Panels() { return kvrtest::ReadLines(m_dir / "trace.txt", "slideout "); }
    // The race on `track` had the player's car alone, which moved, and was left for the play menu.
    void ExpectOneCarDrivenAndLeft(const std::string& track) {
        bool ended = false;
        const auto race = kvrtest::RaceLines(kvrtest::ReadText(m_dir / "race.txt"), &ended);
        ASSERT_FALSE(race.empty());
        ASSERT_EQ(race[0].size(), 5u);
        EXPECT_EQ(race[0][0], "start");
        EXPECT_EQ(race[0][1], track);
        EXPECT_EQ(race[0][4], "1") << "one car";
        EXPECT_TRUE(ended);
        // The first and the last place of the car ("cars <time> <state> <x y z fx fz>").
        std::vector<std::vector<std::string>> cars;
        std::copy_if(race.begin(), race.end(), std::back_inserter(cars),
                     [](const auto& l) { return l[0] == "cars"; });
        ASSERT_GE(cars.size(), 2u);
        ASSERT_EQ(cars.front().size(), 4u) << "one car's place";
        const auto place = [](const std::string& field) {
            float x = 0, y = 0, z = 0;
            EXPECT_EQ(std::sscanf(field.c_str(), "%f %f %f", &x, &y, &z), 3) << field;
            return std::array<float, 2>{x, z};
        };
        const auto first = place(cars.front()[3]), last = place(cars.back()[3]);
        EXPECT_GT(std::hypot(last[0] - first[0], last[1] - first[1]), 30.0f)
            << "the player's car did not move";
        const std::vector<std::string> panels = Panels();
        const auto menu = std::find(panels.begin(), panels.end(), "slideout 4");
        ASSERT_NE(menu, panels.end()) << "no in-race menu";
        EXPECT_EQ(panels.back(), "slideout 8") << "not back on the play menu";
    }
};

}  // namespace

TEST_F(OpenRouteRun, ASingleRaceOnAnOpenRouteIsThePlayersCarAlone) {
    ASSERT_TRUE(BreakRoute(m_dir / "GameTracks/city loop.trk"));
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Settings(mode);
        fs::remove(m_dir / "trace.txt");
        fs::remove(m_dir / "race.txt");
        m_events.Clear();
        m_events.Wait(kvrtest::kMainMenuPanel);
        Click(kPlay);
        m_events.Wait(kvrtest::kPlayMenuPanel);
        Click(kSingleRace);
        // The city's loop track is the one 16 x 16 track the list offers before the campaign opens
        // another theme: its header still says its route closes.
        m_events.Wait(11);
        ClickAsLaidOut(kFirstTrack);
        ClickAsLaidOut(kTrackOk);
        IntoTheRace();
        DriveAndLeave("single-" + std::to_string(mode));
        ASSERT_EQ(Run(), 0);
        ExpectOneCarDrivenAndLeft("city loop.trk");
        const std::vector<std::string> panels = Panels();
        EXPECT_EQ(std::find(panels.begin(), panels.end(), "slideout 16"), panels.end())
            << "a box in a single race";
    }
}

TEST_F(OpenRouteRun, TheCampaignSaysTheTrackIsDrivenAloneBeforeItsRace) {
    ASSERT_TRUE(BreakRoute(m_dir / "CampaignTracks/camp01.trk"));
    Settings(0);
    m_events.ToTheMap();
    Click(kFirstCampaignRace);
    IntoTheRace(16);
    Shot("campaign-box.png");
    // The race waits for the answer: long past the countdown, the car still stands on the grid.
    m_events.Pause(250);
    Shot("campaign-waiting.png");
    Click(kMessageOk);
    m_events.Wait(3);
    DriveAndLeave("campaign");
    ASSERT_EQ(Run(), 0);
    ExpectOneCarDrivenAndLeft("camp01.trk");
    // Nothing ran behind the box: the race's first update after it is its first at all.
    const auto race = kvrtest::RaceLines(kvrtest::ReadText(m_dir / "race.txt"));
    const auto cars = std::find_if(race.begin(), race.end(), [](const auto& l) { return l[0] == "cars"; });
    ASSERT_NE(cars, race.end());
    EXPECT_LT(std::stoi((*cars)[1]), 1000) << "race time at the first update after the box";
    const std::vector<std::string> panels = Panels();
    const auto display = std::find(panels.begin(), panels.end(), "slideout 3");
    ASSERT_NE(display, panels.end());
    EXPECT_NE(std::find(display, panels.end(), "slideout 16"), panels.end()) << "no box over the race";
    // Its cream card, with the race behind it.
    const auto box = kvrtest::PixelAt(m_dir / "campaign-box.png", 320, 300);
    EXPECT_TRUE(box[0] > 220 && box[1] > 210 && box[2] > 170) << box[0] << " " << box[1] << " " << box[2];
}
