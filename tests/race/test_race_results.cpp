// Race results on a 32-node ring with cars the test moves by hand: lap counting from reached
// nodes, scores, the stable ranking, finishing, the end countdown and the standings.
#include "race/RaceResultsMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "app/RaceSetup.h"
#include "race/RaceFrontEnd.h"

#include "RouteFixture.h"

namespace {

struct FakeCars : CRaceResultsHost, CRaceCars {
    std::map<int, CVector> position;
    std::map<int, int> node;
    std::map<int, int> place;
    std::vector<int> humans;
    std::vector<int> sounds;
    std::vector<std::pair<int, bool>> finished;
    std::vector<int> stopped;
    std::vector<std::pair<int, int>> laps, finishes;  // (slot, lap) and (slot, place), in order
    bool running = true;
    int decided = 0;

    CRaceCars& Cars() override { return *this; }
    CVector GetVisualPosition(int slot) override { return position[slot]; }
    int GetLastReachedNode(int slot) override { return node[slot]; }
    int GetCharacter(int slot) override { return slot + 2; }
    int GetKind(int slot) override {
        return std::find(humans.begin(), humans.end(), slot) != humans.end() ? DRIVER_KIND_HUMAN
                                                                             : DRIVER_KIND_COMPUTER;
    }
    int GetCarId(int slot) override { return 60000 + slot + 2; }
    void SetRacePosition(int slot, int p) override { place[slot] = p; }
    void MarkFinished(int slot, bool first) override { finished.emplace_back(slot, first); }
    void StopDriver(int slot) override { stopped.push_back(slot); }
    void OnLap(int slot, int lap) override { laps.emplace_back(slot, lap); }
    void OnCarFinished(int slot, int place) override { finishes.emplace_back(slot, place); }
    bool IsRaceRunning() override { return running; }
    void OnPlayerFinished() override { ++decided; }
    void PlayUISound(int id) override { sounds.push_back(id); }
};

struct PanelLog : CRaceFrontEnd {
    std::vector<std::pair<int, int>> added;    // (player, laps)
    std::map<int, std::pair<int, int>> shown;  // player -> (place, lap)
    void ClearPlayerPanels() override { added.clear(); }
    void AddPlayerPanel(int player, int laps, CCarObject*) override { added.emplace_back(player, laps); }
    void UpdatePlayerPanel(int slot, int place, int lap, CCarObject*) override { shown[slot] = {place, lap}; }
};

struct ResultsTest : ::testing::Test {
    RingTrack track{9, 9, 1};
    FakeCars cars;
    PanelLog panels;
    CRaceResultsMan results{track.route, cars};

    void SetUp() override {
        ASSERT_EQ(track.route.GetNodeCount(), 32u);
        ASSERT_FALSE(track.route.IsRouteBroken());
        SetRaceFrontEnd(&panels);
    }
    void TearDown() override { SetRaceFrontEnd(nullptr); }

    void Start(int carCount, int laps) {
        CRaceResultsMan::SStartRecord s;
        s.laps = laps;
        s.carCount = carCount;
        s.humanCount = int(cars.humans.size());
        results.StartRace(s);
    }
    // Every car of the list drives to node i (its position on the node, its driver reaching it).
    void DriveTo(const std::vector<int>& slots, int node, int dt = 25) {
        for (int s : slots) {
            cars.node[s] = node;
            cars.position[s] = track.route.GetNode(uint32_t(node)).position;
        }
        results.Update(dt);
    }
    // From the grid over the line: lap 0 begins.
    void Cross(const std::vector<int>& slots) {
        DriveTo(slots, 0);
        DriveTo(slots, 1);
    }
    // One full lap from node 2 round to node 1 (counted on reaching node 0 from the last eighth).
    void Lap(const std::vector<int>& slots) {
        for (int i = 2; i <= 32; ++i) DriveTo(slots, i % 32);
        DriveTo(slots, 1);
    }
};

TEST_F(ResultsTest, LapsCountFromTheNodesReached) {
    struct {
        const char* name;
        std::vector<int> nodes;
        int laps;
        int nodeCount = 32;
    } cases[] = {
        {"nothing reached yet", {}, -1},
        {"on the grid", {0}, -1},
        {"the first arrival at node 1 is lap 0", {0, 1}, 0},
        {"a full pass is a lap",
         {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 0,  1},
         1},
        {"back over the line and again is none", {0, 1, 0, 31, 30, 31, 0, 1}, 0},
        {"from the last eighth into the first counts",
         {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 2},
         1},
        {"the same node twice is nothing", {0, 0, 1, 1}, 0},
        // A driver's progress catching up with its nearest node steps over node 1.
        {"from the grid over node 1 is lap 0", {0, 2}, 0},
        {"over node 1 after the lap counted at node 0 is no second lap",
         {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 0,  3},
         1},
        {"from node 0 beyond the first eighth is none", {0, 5}, -1},
        {"on 12 nodes, from the last node into node 0 counts",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0},
         1,
         12},
        {"on 12 nodes, a jump past node 0 counts at node 1", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}, 1, 12},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRaceResultsMan::SRecord r;
        r.nodeCount = c.nodeCount;
        r.nodesPassed = c.nodeCount;
        for (int n : c.nodes) results.CountNode(r, n);
        EXPECT_EQ(r.laps, c.laps);
    }
}

TEST_F(ResultsTest, EqualScoresKeepListOrder) {
    Start(4, 3);
    const int scores[] = {100, 300, 300, 50};
    auto& records = const_cast<std::vector<CRaceResultsMan::SRecord>&>(results.Records());
    for (int i = 0; i < 4; ++i) records[std::size_t(i)].score = scores[i];
    results.UpdatePositions();
    const int want[] = {3, 1, 2, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(records[std::size_t(i)].position, want[i]) << i;
        EXPECT_EQ(cars.place[i], want[i]);
    }
    // A record pushed down to -1000 still gets a place on the board.
    records[1].score = -5000;
    results.UpdatePositions();
    EXPECT_EQ(records[1].position, 4);
}

TEST_F(ResultsTest, ScoresFollowTheRouteAndIgnoreJumps) {
    Start(1, 3);
    CRaceResultsMan::SRecord r;
    r.nodeCount = 32;
    r.laps = 0;
    r.currentNode = 3;
    // Halfway from node 3 to node 4: the distance along the route to node 4 less what is left.
    cars.position[0] = (track.route.GetNode(3).position + track.route.GetNode(4).position) * 0.5f;
    results.UpdateScore(r);
    const int half = r.score;
    EXPECT_NEAR(half, track.route.GetDistanceAlongRoute(4) - 16, 2);
    cars.position[0] = track.route.GetNode(4).position;
    results.UpdateScore(r);
    EXPECT_EQ(r.score, track.route.GetDistanceAlongRoute(4));
    // Counted far along the route at once (a car put back on the track): the score stays.
    r.currentNode = 20;
    cars.position[0] = track.route.GetNode(20).position;
    results.UpdateScore(r);
    EXPECT_EQ(r.score, track.route.GetDistanceAlongRoute(4));
    // Past the last node, the next lap's length is added.
    r.currentNode = 31;
    r.score = track.route.GetTotalLength() - 10;
    cars.position[0] = track.route.GetNode(0).position;
    results.UpdateScore(r);
    EXPECT_EQ(r.score, track.route.GetTotalLength());
}

TEST_F(ResultsTest, CarsFinishAfterTheirLapsWithBonusesByPlace) {
    cars.humans = {0, 1};
    Start(4, 1);
    EXPECT_EQ(panels.added, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}})) << "human panels only";
    DriveTo({0, 1, 2, 3}, 0);
    EXPECT_TRUE(cars.finished.empty()) << "no car finishes in its first frame";
    DriveTo({0, 1, 2, 3}, 1);
    EXPECT_TRUE(cars.finished.empty()) << "crossing the line for the first time starts lap 0";
    // Car 2 leads by a node, then 0 and 3; car 1 waits on the line.
    for (int i = 2; i <= 34; ++i) {
        if (i <= 32) DriveTo({2}, i % 32);
        if (i >= 3 && i <= 33) DriveTo({0}, (i - 1) % 32);
        if (i >= 4) DriveTo({3}, (i - 2) % 32);
    }
    ASSERT_EQ(cars.finished.size(), 3u);
    EXPECT_EQ(cars.finished[0], std::make_pair(2, true));
    EXPECT_EQ(cars.finished[1], std::make_pair(0, false));
    EXPECT_EQ(std::count(cars.sounds.begin(), cars.sounds.end(), CRaceResultsMan::kFirstFinishSound), 1);
    EXPECT_EQ(std::count(cars.sounds.begin(), cars.sounds.end(), CRaceResultsMan::kFinalLapSound), 1);
    EXPECT_FALSE(results.IsEndCountdownActive()) << "a human is still driving";
    for (int i = 2; i <= 32; ++i) DriveTo({1}, i % 32);
    EXPECT_EQ(cars.stopped, (std::vector<int>{2, 0, 3, 1}));

    std::vector<CRaceResultsMan::SStanding> standings;
    results.GetStandings(standings);
    ASSERT_EQ(standings.size(), 4u);
    EXPECT_EQ(standings[0].slot, 0) << "list order";
    EXPECT_EQ(standings[2].place, 1);
    EXPECT_EQ(standings[2].textId, 7004);
    EXPECT_EQ(results.GetWinner().slot, 2);
    EXPECT_EQ(results.GetWinner().carId, 60004);
    EXPECT_EQ(results.GetWinner().kind, 1);
}

// Four cars of one speed a few units apart round a ring, as a close race has them, car 1 leading,
// then 2, 0 and 3: each reaches a node some units short of it, as a driver does (10, or 14 for a
// car whose line takes it nearer the nodes). On the small ring of an editor's 8 x 8 track (12
// nodes) as on a large one, the places follow the cars' order on the road while they race, and
// they finish in places of their own in the order they cross the line, though the one that
// reaches it first is not the one ahead on the road.
TEST(ResultsOrder, PlacesFollowTheOrderOfCrossingTheLine) {
    struct Case {
        int right, top, gridSizeIndex;
        uint32_t nodes;
        float reachOfCar2;
        std::vector<std::pair<int, int>> finishes;  // (slot, place) in the order they cross
    } cases[] = {
        {4, 4, 0, 12u, 10.0f, {{1, 1}, {2, 2}, {0, 3}, {3, 4}}},
        {9, 9, 1, 32u, 10.0f, {{1, 1}, {2, 2}, {0, 3}, {3, 4}}},
        {4, 4, 0, 12u, 14.0f, {{2, 1}, {1, 2}, {0, 3}, {3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nodes << " nodes, car 2 reaching from " << c.reachOfCar2);
        RingTrack track(c.right, c.top, c.gridSizeIndex);
        const CRouteNodeMan& route = track.route;
        ASSERT_EQ(route.GetNodeCount(), c.nodes);
        const uint32_t n = route.GetNodeCount();
        // The route line as legs from node to node, and what it measures.
        std::vector<float> at(n + 1, 0.0f);  // distance of node k along the line; at[n] the lap
        for (uint32_t k = 0; k < n; ++k)
            at[k + 1] = at[k] + (route.GetNode((k + 1) % n).position - route.GetNode(k).position).Length();
        const float lap = at[n];
        const auto wrap = [&](float s) { return std::fmod(std::fmod(s, lap) + lap, lap); };
        const auto point = [&](float s) {
            s = wrap(s);
            uint32_t k = 0;
            while (k + 1 < n && at[k + 1] <= s) ++k;
            const CVector a = route.GetNode(k).position, b = route.GetNode((k + 1) % n).position;
            return a + (b - a) * ((s - at[k]) / (at[k + 1] - at[k]));
        };
        const auto reached = [&](float s, float reach) {
            const float ahead = wrap(s + reach);
            uint32_t k = 0;
            while (k + 1 < n && at[k + 1] <= ahead) ++k;
            return int(k);
        };

        FakeCars cars;
        PanelLog panels;
        SetRaceFrontEnd(&panels);
        CRaceResultsMan results{route, cars};
        cars.humans = {0};
        CRaceResultsMan::SStartRecord start;
        start.laps = 2;
        start.carCount = 4;
        start.humanCount = 1;
        results.StartRace(start);
        // On the grid behind the line, 3 units apart (every driver heading for node 1 has
        // reached node 0).
        std::map<int, float> s = {{1, -1.0f}, {2, -4.0f}, {0, -7.0f}, {3, -10.0f}};
        for (int update = 0; update < 2000 && cars.finishes.size() < 4; ++update) {
            for (auto& [slot, driven] : s) {
                const float reach = slot == 2 ? c.reachOfCar2 : 10.0f;
                cars.position[slot] = point(driven);
                cars.node[slot] = driven < at[1] - reach ? 0 : reached(driven, reach);
            }
            results.Update(33);
            if (cars.finishes.empty() && c.reachOfCar2 == 10.0f) {
                std::vector<std::pair<float, int>> order;
                for (auto& [slot, driven] : s) order.emplace_back(-driven, slot);
                std::sort(order.begin(), order.end());
                for (int place = 1; place <= 4; ++place)
                    ASSERT_EQ(cars.place[order[std::size_t(place - 1)].second], place)
                        << "update " << update << ", car " << order[std::size_t(place - 1)].second;
            }
            for (auto& [slot, driven] : s) driven += 3.0f;
        }
        EXPECT_EQ(cars.finishes, c.finishes);
        // The line is crossed in that order at the end of every lap.
        std::vector<int> crossings;
        for (const auto& [slot, lapsDone] : cars.laps)
            if (lapsDone > 0) crossings.push_back(slot);
        ASSERT_EQ(crossings.size(), 8u);
        for (std::size_t i = 0; i < crossings.size(); ++i)
            EXPECT_EQ(crossings[i], c.finishes[i % 4].first) << "crossing " << i;
        std::vector<CRaceResultsMan::SStanding> standings;
        results.GetStandings(standings);
        for (const auto& standing : standings)
            EXPECT_EQ(standing.place, std::find_if(c.finishes.begin(), c.finishes.end(), [&](const auto& f) {
                                          return f.first == standing.slot;
                                      })->second);
        EXPECT_EQ(results.GetWinner().slot, c.finishes[0].first);
        SetRaceFrontEnd(nullptr);
    }
}

TEST_F(ResultsTest, TheRaceIsDecidedOnceAfterTheEndCountdown) {
    cars.humans = {0};
    Start(2, 1);
    Cross({0, 1});
    Lap({0});
    ASSERT_EQ(cars.finished.size(), 1u);
    results.Update(550);  // the finishing update and the one after ran 50 ms of it
    EXPECT_FALSE(results.IsEndCountdownActive());
    results.Update(1);
    EXPECT_TRUE(results.IsEndCountdownActive()) << "after more than 600 ms";
    for (int i = 0; i < 200; ++i) results.Update(100);
    EXPECT_EQ(cars.decided, 1);
    EXPECT_TRUE(results.IsRaceOver());
}

TEST_F(ResultsTest, AnUnlimitedRaceFinishesNobody) {
    cars.humans = {0};
    Start(1, -1);
    Cross({0});
    for (int i = 0; i < 3; ++i) Lap({0});
    EXPECT_EQ(results.Records()[0].laps, 3);
    EXPECT_TRUE(cars.finished.empty());
}

TEST_F(ResultsTest, AnOpenRouteHasOnePanelAndNoStandings) {
    CRaceResultsMan::SStartRecord s;
    s.routeOpen = 1;
    s.laps = 3;
    s.carCount = 4;
    results.StartRace(s);
    EXPECT_EQ(panels.added, (std::vector<std::pair<int, int>>{{0, -1}}));
    ASSERT_EQ(results.Records().size(), 1u);
    results.Update(25);
    EXPECT_EQ(panels.shown[0], std::make_pair(1, 1));
    EXPECT_EQ(results.FindRecord(3), nullptr);
}

}  // namespace
