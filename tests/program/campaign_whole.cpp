// The whole campaign played as a player plays it, one evening per race: the real game started
// headless for every race, through the main menu, the world map, driver information, the
// workshop and the pods to the race, held throttle on the lane assist with the pickups used as
// they come, the lap of honour, the winner's video and back to the map, then closed. After every
// run the saved progress (the settings file the game itself keeps) must have grown by one with
// the car and tyres chosen, and the race trace must show the player first. Halfway the game
// restarts itself on the map (as after a change of resolution) and must carry on from where it
// was. A lost race is driven again with the next set-up of its row, as a player tries another
// car or tyres; a race lost on every set-up of its row fails the run. After the final race the
// map shows every race won.
//
// Too long for the test command (see bench/README.md): run it by itself, as
//   build-asan/tests/program/campaign_whole
// with SKARVEL_CAMPAIGN_OUT=<folder> to keep every run's scripts, traces and screenshots, and
// SKARVEL_CAMPAIGN_FRAME_MS=<ms> to play it at another update length than 33 ms (8 for a 120 Hz
// screen): the scripts wait as long in time, so the same campaign is won at any update length.
#include "../support/ContentCopy.h"
#include "EventScript.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/GameStateMan.h"
#include "screens/CampaignMan.h"
#include "screens/WorkshopPanel.h"

namespace {

using kvrtest::kDriverOk, kvrtest::kNextCar, kvrtest::kNextTyres, kvrtest::kOptionsBack, kvrtest::kRaceGo,
    kvrtest::kWorkshopDone;
using kvrtest::Point;
using Script = kvrtest::EventScript;

constexpr const auto& kNodeButtons = kvrtest::kMapNodeButtons;
constexpr int kNodes = 21;
// The race before which the game restarts itself on the map.
constexpr int kRestartBefore = 11;
// Room for the longest race (some 2000 updates on the large rings) and the winner's video.
constexpr int kRaceWait = 6000, kVideoWait = 3000;
// The action button's presses from the start of a race, one a second.
constexpr int kActionPresses = 28;
// A run's real time at most: a race under the sanitizers on a busy machine takes minutes.
constexpr int kRunSeconds = 1200;

// One way of driving a race: the car (a car index; -1 the one the workshop offers), the tyres
// (0 to 2) and the lane held on the assist ('-' the middle, 'L' left, 'R' right).
struct Choice {
    int car;
    int tyre;
    char lane;
};

// Each race's set-ups in the order they are tried: the first wins it today; the others are the
// retries of a player who lost, for when the game has changed under the script: the offered car
// on each of its tyres, then every car the workshop has at this stage on every tyre and lane.
std::vector<Choice> SetUpsOf(int node) {
    static const std::vector<std::vector<Choice>> kFirst = {
        {{11, 2, 'R'}},  // 1
        {{10, 0, '-'}},  // 2
        {{1, 1, '-'}},   // 3
        {{3, 1, 'R'}},   // 4
        {{5, 1, 'R'}},   // 5
        {{0, 0, 'R'}},   // 6
        {{-1, 0, '-'}},  // 7
        {{-1, 0, '-'}},  // 8
        {{-1, 0, '-'}},  // 9
        {{-1, 0, '-'}},  // 10
        {{3, 0, 'R'}},   // 11
        {{10, 1, 'L'}},  // 12
        {{4, 0, 'R'}},   // 13
        {{4, 1, '-'}},   // 14
        {{0, 1, 'R'}},   // 15
        {{-1, 2, '-'}},  // 16
        {{-1, 0, '-'}},  // 17
        {{1, 0, 'R'}},   // 18
        {{-1, 0, '-'}},  // 19
        {{-1, 0, '-'}},  // 20
        {{6, 0, '-'}},   // 21
    };
    std::vector<Choice> out = kFirst[size_t(node)];
    const auto add = [&out](Choice c) {
        if (std::none_of(out.begin(), out.end(), [&](const Choice& o) {
                return o.car == c.car && o.tyre == c.tyre && o.lane == c.lane;
            }))
            out.push_back(c);
    };
    for (int tyre = 0; tyre < 3; ++tyre) add({-1, tyre, '-'});
    const int mask = CGameStateMan::GetWorkshopUnlockMaskForStage(node);
    for (int car : CWorkshopSlideOut::kCarOrder)
        if ((mask >> car) & 1)
            for (int tyre = 0; tyre < 3; ++tyre)
                for (char lane : {'-', 'R', 'L'}) add({car, tyre, lane});
    return out;
}

// The settings file's values as the game left them.
std::optional<int> SettingOf(const std::string& text, const std::string& name) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + "=", 0) == 0) return std::atoi(line.c_str() + name.size() + 1);
    return std::nullopt;
}

// What the workshop offers at the start of a run: the campaign's choice as saved, except that a
// starting game hands out the cars of the won reward races again (the last one stays, on the
// first tyres).
struct Offer {
    int car, tyre;
};
Offer OfferedAt(const std::string& settings, int progress) {
    Offer o{SettingOf(settings, "Campaign_Player_Car").value_or(60010) - 60000,
            SettingOf(settings, "Campaign_Player_Tyre").value_or(0)};
    for (int node = 0; node < progress; ++node)
        if (CCampaignMan::RewardCarOf(node) >= 0) o = {CCampaignMan::RewardCarOf(node), 0};
    const int mask = CGameStateMan::GetWorkshopUnlockMaskForStage(progress);
    if (o.car < 0 || o.car > 12 || !((mask >> o.car) & 1)) o.car = 10;
    return o;
}

// Presses of "Next car" from one car to another in the workshop's order, skipping cars still
// locked; -1 when the car is not to be had.
int CarPresses(int from, int to, int progress) {
    const int mask = CGameStateMan::GetWorkshopUnlockMaskForStage(progress);
    if (!((mask >> to) & 1)) return -1;
    const auto& order = CWorkshopSlideOut::kCarOrder;
    int at = int(std::find(std::begin(order), std::end(order), from) - std::begin(order));
    int presses = 0;
    for (int car = from, step = 0; car != to; ++step) {
        if (step > CWorkshopSlideOut::kCars) return -1;
        at = (at + 1) % CWorkshopSlideOut::kCars;
        if (!((mask >> order[at]) & 1)) continue;
        car = order[at];
        ++presses;
    }
    return presses;
}

const char* LaneKey(char lane) { return lane == 'L' ? "Left" : lane == 'R' ? "Right" : nullptr; }

// A race from the map: the node's button, driver information as it stands, the car and tyres
// chosen in the workshop, the pods, the race on the held throttle (and lane), the lap of honour
// ended by Space, the winner's video, the map.
void RaceFromTheMap(Script& s, int node, int carPresses, int tyrePresses, char lane,
                    const std::string& shots) {
    const Point b = kNodeButtons[size_t(node)];
    s.Click({b.x + 11, b.y + 11});
    s.Wait(10);
    s.Click(kDriverOk);
    s.Wait(6);
    for (int i = 0; i < carPresses; ++i) s.Click(kNextCar, 10);
    for (int i = 0; i < tyrePresses; ++i) s.Click(kNextTyres, 10);
    s.Pause(20);
    s.Click(kWorkshopDone);
    s.Wait(9);
    s.Click(kRaceGo);
    s.Wait(3);
    s.Line("key Up down");
    if (const char* key = LaneKey(lane)) s.Line(std::string("key ") + key + " down");
    // The action button once a second for the first half minute (no race is shorter), so that a
    // pickup collected is used as a player uses it.
    for (int press = 0; press < kActionPresses; ++press) {
        s.Line("key Return down", 30);
        s.Line("key Return up", 1);
    }
    s.Pause(60);  // the rest of the race
    s.Wait(14, kRaceWait);
    s.Line("key Up up");
    if (const char* key = LaneKey(lane)) s.Line(std::string("key ") + key + " up");
    s.Line("screenshot " + shots + "-honour.png", 30);
    s.Line("key Space down", 10);
    s.Line("key Space up", 1);
    s.Wait(13, kVideoWait);
    s.Line("screenshot " + shots + "-map.png", 30);
    s.Line("close", 1);
}

struct RaceResult {
    bool started = false;
    int place = 0;
    // ms from the player's finish to the first other car's (negative: behind it); 5000 when no
    // other car finished before the race was decided.
    int margin = 0;
};

RaceResult ReadRace(const std::string& trace, int node) {
    char track[32];
    std::snprintf(track, sizeof track, "start\tcamp%02d.trk\t", node + 1);
    RaceResult r;
    int own = -1, other = -1;
    for (const std::string& line : kvrtest::ReadLines(trace)) {
        if (line.rfind("start\t", 0) == 0) {
            if (r.started) break;  // the lap of honour
            r.started = line.rfind(track, 0) == 0;
        }
        int car = 0, place = 0, time = 0;
        if (std::sscanf(line.c_str(), "finish\t%d\t%d\t%d", &car, &place, &time) != 3) continue;
        if (car == 0) {
            r.place = place;
            own = time;
        } else if (other < 0) {
            other = time;
        }
    }
    r.margin = own < 0 ? 0 : other < 0 ? 5000 : other - own;
    return r;
}

// Updates run, from the frame-time lines of every run (the last field of each line).
long UpdatesIn(const std::string& path) {
    long sum = 0;
    for (const std::string& line : kvrtest::ReadLines(path)) {
        double median = 0;
        long updates = 0;
        if (std::sscanf(line.c_str(), "%lf %ld", &median, &updates) == 2) sum += updates;
    }
    return sum;
}

bool Gold(const std::array<int, 3>& c) { return c[0] > 200 && c[1] > 160 && c[2] < 120; }

class WholeCampaign : public ::testing::Test {
protected:
    TempDir m_temp;
    std::string m_dir;
    int m_updateMs = 33;

    void SetUp() override {
        if (const char* ms = std::getenv("SKARVEL_CAMPAIGN_FRAME_MS"); ms && std::atoi(ms) > 0)
            m_updateMs = std::atoi(ms);
        const char* out = std::getenv("SKARVEL_CAMPAIGN_OUT");
        m_dir = out && *out ? out : m_temp.Path();
        std::filesystem::create_directories(m_dir);
        // A kept folder already holds the content set of the run that stopped.
        if (!std::filesystem::exists(Path("ZANK.rtb"))) {
            ASSERT_TRUE(CopyContentSet(m_dir)) << "no content set: the build makes it in build*/content";
        }
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string Settings() const { return kvrtest::ReadText(Path("settings.ini")); }

    // Every race button won up to `won`, none after the open one (which blinks in the won look
    // of the first race).
    void ExpectMapWonUpTo(const std::string& shot, int won) {
        for (int node = 0; node < kNodes; ++node) {
            if (node == won) continue;
            const Point b = kNodeButtons[size_t(node)];
            const auto c = kvrtest::PixelAt(shot, b.x + 6, b.y + 6);
            EXPECT_EQ(Gold(c), node < won)
                << shot << " race " << node + 1 << ": " << c[0] << " " << c[1] << " " << c[2];
        }
    }
};

}  // namespace

TEST_F(WholeCampaign, EveryRaceWonInOrderWithTheProgressSavedAndKeptOverARestart) {
    // A kept folder whose run stopped carries on from the progress it holds.
    int first = SettingOf(Settings(), "Campaign_Progress").value_or(-1);
    if (first < 0 || first >= kNodes) {
        std::ofstream(Path("settings.ini")) << "[Software\\Zibo Media\\Zibo Skarvel]\nCampaign_Progress=0\n";
        first = 0;
    }
    const auto begin = std::chrono::steady_clock::now();
    for (int node = first; node < kNodes; ++node) {
        bool won = false;
        const std::vector<Choice> setUps = SetUpsOf(node);
        std::vector<Choice> tried;  // with the offered car resolved
        for (size_t attempt = 0; attempt < setUps.size() && !won; ++attempt) {
            const Choice& set = setUps[attempt];
            const std::string before = Settings();
            ASSERT_EQ(SettingOf(before, "Campaign_Progress").value_or(-1), node) << before;
            const Offer offer = OfferedAt(before, node);
            const int car = set.car < 0 ? offer.car : set.car;
            if (std::any_of(tried.begin(), tried.end(), [&](const Choice& t) {
                    return t.car == car && t.tyre == set.tyre && t.lane == set.lane;
                }))
                continue;
            tried.push_back({car, set.tyre, set.lane});
            const int carPresses = CarPresses(offer.car, car, node);
            ASSERT_GE(carPresses, 0) << "race " << node + 1 << ": car " << car << " not to be had";
            const int tyrePresses = (set.tyre - offer.tyre + 3) % 3;

            char name[32];
            std::snprintf(name, sizeof name, "race%02d-%zu", node + 1, attempt + 1);
            const std::string run = name;
            const bool restart = node == kRestartBefore && attempt == 0;
            const auto write = [&](const std::string& file, const std::string& text) {
                std::ofstream(Path(file)) << text;
                return Path(file);
            };
            // The traces are appended to: none of a stopped run may stay behind.
            for (const char* file : {"-race.txt", "-managers.txt"}) std::filesystem::remove(Path(run + file));
            Script race(m_updateMs);
            if (restart) {
                // A restarted game comes back on the options, as after a change of resolution.
                race.Wait(15);
                race.Click(kOptionsBack);
            }
            race.ToTheMap();
            race.Line("screenshot " + Path(run + "-map-before.png"), 20);
            race.Pause(10);
            RaceFromTheMap(race, node, carPresses, tyrePresses, set.lane, Path(run));
            kvrtest::Env env = kvrtest::HeadlessEnv(m_temp, write(run + ".events", race.Text()));
            env["SKARVEL_SETTINGS"] = Path("settings.ini");
            env["SKARVEL_FRAME_MS"] = std::to_string(m_updateMs);
            env["SKARVEL_TRACE_RACE"] = Path(run + "-race.txt");
            env["SKARVEL_TRACE_MANAGERS"] = Path(run + "-managers.txt");
            env["SKARVEL_FRAME_TIMES"] = Path("frame-times.txt");
            if (restart) {
                // The game restarts itself on the map, then the restarted copy plays the race.
                Script beforeRestart(m_updateMs);
                beforeRestart.ToTheMap();
                beforeRestart.Line("screenshot " + Path(run + "-before-restart.png"), 20);
                beforeRestart.Line("restart", 1);
                env["SKARVEL_EVENTS_RESTART"] = env["SKARVEL_EVENTS"];
                env["SKARVEL_EVENTS"] = write(run + "-first.events", beforeRestart.Text());
            }
            const auto started = std::chrono::steady_clock::now();
            const int status = kvrtest::WaitForExit(
                kvrtest::SpawnKvr(m_dir, {"/NOINTROVIDEO"}, env, {true, Path(run + "-stderr.txt")}),
                kRunSeconds * std::max(1, 33 / m_updateMs));  // shorter updates: more of them
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const RaceResult r = ReadRace(Path(run + "-race.txt"), node);
            const std::string after = Settings();
            const int progress = SettingOf(after, "Campaign_Progress").value_or(-1);
            // A player who steers into the same trap after every respawn never finishes: the
            // script gives up waiting for the race's end, and the race counts as lost.
            const bool unfinished =
                status == 1 && r.started && r.place == 0 &&
                kvrtest::ReadText(Path(run + "-stderr.txt")).find("panel 14 was not shown") !=
                    std::string::npos;
            std::printf(
                "race %2d try %zu: car %2d tyres %d lane %c: %s, place %d, %+d ms, progress %d, %.0f s\n",
                node + 1, attempt + 1, car, set.tyre, set.lane,
                status == 0  ? "ran"
                : unfinished ? "not finished"
                             : "failed",
                r.place, r.margin, progress, seconds);
            std::fflush(stdout);
            if (unfinished) {
                EXPECT_EQ(progress, node) << after;
                continue;
            }
            ASSERT_EQ(status, 0) << run << ": see " << Path(run + "-stderr.txt");
            ASSERT_TRUE(r.started) << run;
            // The map shows the races won before, no more; after the restart as well.
            if (restart) {
                EXPECT_EQ(kvrtest::ReadLines(Path(run + "-managers.txt"), "process ").size(), 2u);
            }
            ExpectMapWonUpTo(Path(run + "-map-before.png"), node);
            won = r.place == 1;
            // Saved after a win only, with the car and tyres of the race; a loss leaves it.
            EXPECT_EQ(progress, won ? node + 1 : node) << after;
            if (won) {
                // The lap of honour, the winner's video, the map.
                const auto panels = kvrtest::ReadLines(Path(run + "-managers.txt"), "slideout ");
                ASSERT_GE(panels.size(), 4u);
                EXPECT_EQ(
                    std::vector<std::string>(panels.end() - 4, panels.end()),
                    (std::vector<std::string>{"slideout 3", "slideout 14", "slideout 17", "slideout 13"}));
                EXPECT_EQ(SettingOf(after, "Campaign_Player_Car").value_or(-1), 60000 + car) << after;
                EXPECT_EQ(SettingOf(after, "Campaign_Player_Tyre").value_or(-1), set.tyre) << after;
                ExpectMapWonUpTo(Path(run + "-map.png"), node + 1);
            }
        }
        ASSERT_TRUE(won) << "race " << node + 1 << " lost on every set-up";
    }
    EXPECT_EQ(SettingOf(Settings(), "Campaign_Progress").value_or(-1), kNodes);
    std::printf("whole campaign at %d ms an update: %.0f s, %ld updates\n", m_updateMs,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(),
                UpdatesIn(Path("frame-times.txt")));
}
