// The race world on the reference ring with cars the test drives by hand: the starting grid,
// the countdown to the lights and the release, pausing, the decision of the race, the lap of
// honour and the hand-over to the next game state, restarts, and the race trace.
#include "race/WorldRaceMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/GameStateMan.h"
#include "media/TauntHost.h"
#include "platform/ddraw.h"
#include "race/RaceFrontEnd.h"
#include "race/RaceShell.h"
#include "render/RaceWorldHost.h"
#include "vehicle/CarObject.h"
#include "vehicle/SplodgeWO.h"
#include "vehicle/StuntTrackObjects.h"
#include "vehicle/VehicleTypes.h"
#include "world/WorldGrid.h"

#include "../support/Surfaces.h"
#include "RouteFixture.h"

namespace {

// An asset the test's world makes as a plain object that takes a car slot.
constexpr int kCarStandIn = 70000;

struct Car {
    int character = 0, kind = 1, carId = 60000, skin = 0;
    float topSpeed = 1.0f;
    CVector position, gridOffset, direction;
    int place = 0, node = 0;
    bool started = false, stopped = false, finished = false;
    int resets = 0;
};

struct Entrants : CRaceEntrants {
    std::vector<float> speeds;  // top speed per car made, in order
    std::map<int, Car> cars;
    // When set, each entrant also puts a stand-in object into one of the world's car slots.
    CWorldContent* world = nullptr;
    bool CreateEntrant(int slot, int character, int kind, int carId, int skin, int, const CVector& position,
                       const CVector& direction) override {
        if (world) world->CreateObjectAt(kCarStandIn, position.x, position.y, position.z, -1);
        Car c;
        c.character = character;
        c.kind = kind;
        c.carId = carId;
        c.skin = skin;
        c.topSpeed = std::size_t(slot) < speeds.size() ? speeds[std::size_t(slot)] : 1.0f;
        c.position = position;
        c.direction = direction;
        cars[slot] = c;
        return true;
    }
    float GetTopSpeed(int slot) override { return cars[slot].topSpeed; }
    void PlaceOnGrid(int slot, const CVector& p, const CVector& offset, int place) override {
        cars[slot].position = p;
        cars[slot].gridOffset = offset;
        cars[slot].place = place;
        cars[slot].node = 0;
    }
    void StartDriver(int slot) override { cars[slot].started = true; }
    void StopDriver(int slot) override { cars[slot].stopped = true; }
    void MarkFinished(int slot, bool) override { cars[slot].finished = true; }
    void SetRacePosition(int slot, int place) override { cars[slot].place = place; }
    void RestartOnGrid(int slot, const CVector& p, const CVector& direction, const CVector& offset,
                       int place) override {
        ++cars[slot].resets;
        cars[slot].started = false;
        cars[slot].direction = direction;
        PlaceOnGrid(slot, p, offset, place);
    }
    void DestroyAll() override { cars.clear(); }
    bool HasCar(int slot) override { return cars.count(slot) != 0; }
    CVector GetVisualPosition(int slot) override { return cars[slot].position; }
    int GetLastReachedNode(int slot) override { return cars[slot].node; }
    int GetCharacter(int slot) override { return cars[slot].character; }
    int GetKind(int slot) override { return cars[slot].kind; }
    int GetCarId(int slot) override { return cars[slot].carId; }
    int GetSkin(int slot) override { return cars[slot].skin; }
};

struct Shell : CRaceShell {
    int state = 15, mode = 2;
    std::vector<int> states;
    std::map<int, int> latched;
    std::vector<std::string> trace;
    std::vector<std::pair<int, int>> videos;
    int videoSpeech = -1;
    bool musicPaused = false;
    int GetGameState() override { return state; }
    void SetGameState(int s) override {
        state = s;
        states.push_back(s);
    }
    int GetRaceMode() override { return mode; }
    bool TakeMessage(int id, int& param) override {
        auto it = latched.find(id);
        if (it == latched.end()) return false;
        param = it->second;
        latched.erase(it);
        return true;
    }
    void SetMusicPaused(bool on) override { musicPaused = on; }
    uint32_t GetRaceSeed() override { return 1234; }
    void SetNextVideo(int video, int next, int speech) override {
        videos.emplace_back(video, next);
        videoSpeech = speech;
    }
    void TraceRace(const std::string& line) override { trace.push_back(line); }
};

struct Display : CRaceFrontEnd {
    bool lights = false, shown = true, optionsHidden = true;
    pf::Surface* tauntSurface = nullptr;
    int tauntY = 0;
    pf::Surface* GetTauntSurface(bool) override { return tauntSurface; }
    void GetTauntPosition(bool lapOfHonour, int& x, int& y) override {
        x = 0;
        y = lapOfHonour ? 0 : tauntY;
    }
    int prepared = 0, removed = 0, campaignNode = -1, mapSpeech = -1;
    std::vector<int> boxes;  // first text of each box shown
    int boxAnswer = 0;       // 0: the box waits; 1 or 2 its answer
    void ShowMessageBox(int textA, int, int) override { boxes.push_back(textA); }
    int PollMessageBox() override { return boxes.empty() ? -1 : boxAnswer; }
    bool HasRaceDisplay() override { return true; }
    int GetCurrentCampaignNode() override { return campaignNode; }
    void SetWorldMapSpeech(int kind) override { mapSpeech = kind; }
    bool IsRaceDisplayShown() override { return shown; }
    bool IsRaceOptionsHidden() override { return optionsHidden; }
    void PrepareRace() override { ++prepared; }
    bool StartTrafficLight() override { return lights = true; }
    void RemoveRaceOverlays() override { ++removed; }
};

struct RaceWorld : ::testing::Test {
    RingTrack track{3, 3, 0};
    Entrants entrants;
    Shell shell;
    Display display;
    std::unique_ptr<CWorldRaceMan> race;
    CRaceSetup setup{};

    void SetUp() override {
        ASSERT_TRUE(track.world->SaveTrack("ring.trk", 5));
        SetRaceShell(&shell);
        SetRaceFrontEnd(&display);
        race = std::make_unique<CWorldRaceMan>(*track.world, nullptr);
        race->StartManager();
        race->SetEntrants(&entrants);
        InitRaceSetup(&setup);
        SetRaceSetupTrack(&setup, "ring.trk");
        setup.trackFolder = 5;
        setup.worldTheme = 0;
        setup.carCount = 4;
        for (int i = 0; i < 4; ++i) {
            setup.character[i] = i;
            setup.driverKind[i] = i == 0 ? 0 : 1;
            setup.carId[i] = 60000 + i;
            setup.skin[i] = i;
        }
    }
    void TearDown() override {
        race->Deactivate();
        race.reset();
        SetRaceFrontEnd(nullptr);
        SetRaceShell(nullptr);
    }
    void Tick(int n, int dt = 25) {
        for (int i = 0; i < n; ++i) race->Tick(uint32_t(dt));
    }
    // The start: countdown, lights, and the release the race display gives once they are green.
    void ToTheRace() {
        Tick(5000 / 25 + 1);
        ASSERT_TRUE(display.lights);
        race->ReleaseCars();
        ASSERT_EQ(race->GetRaceState(), CWorldRaceMan::kRacing);
    }
    // Every car of the list to route node i.
    void DriveTo(const std::vector<int>& slots, int node) {
        for (int s : slots) {
            entrants.cars[s].node = node;
            entrants.cars[s].position = track.route.GetNode(uint32_t(node)).position;
        }
        Tick(1);
    }
    void Lap(const std::vector<int>& slots) {
        for (int n : {2, 3, 4, 5, 6, 7, 0, 1}) DriveTo(slots, n);
    }
};

TEST_F(RaceWorld, TheGridPutsTheFastestCarInFront) {
    entrants.speeds = {3, 5, 5, 4};
    race->StartRace(setup, false);
    ASSERT_TRUE(race->IsTrackLoaded());
    EXPECT_EQ(race->GetCarCount(), 4);
    EXPECT_EQ(race->GetHumanCount(), 1);
    EXPECT_EQ(race->GetLaps(), 4) << "an 8 x 8 track races 4 laps";
    EXPECT_FALSE(race->Route().IsRouteBroken());
    const int places[] = {4, 1, 2, 3};
    // The start piece at (-68, -36) faces -z; the cars face +z, the first row 10 ahead.
    const CVector at[] = {{5, 0, -4}, {-5, 0, 10}, {5, 0, 10}, {-5, 0, -4}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entrants.cars[i].place, places[i]) << i;
        EXPECT_NEAR(entrants.cars[i].gridOffset.x, at[i].x, 1e-4f) << i;
        EXPECT_NEAR(entrants.cars[i].gridOffset.z, at[i].z, 1e-4f) << i;
        EXPECT_NEAR(entrants.cars[i].position.x, -68.0f + at[i].x, 1e-4f);
    }
    EXPECT_EQ(display.prepared, 1);
    // The cars and drivers read the route while the race runs, and only then.
    EXPECT_EQ(RouteView().GetNodeCount(), 8);
    SRouteNodeInfo n1;
    ASSERT_TRUE(RouteView().GetNode(1, n1));
    EXPECT_TRUE(n1.corner);
    EXPECT_EQ(n1.piece, 3);
    EXPECT_EQ(n1.segment, 1);
    int hint = 3;
    EXPECT_EQ(RouteView().FindNearestNode(n1.centre, &hint), 1);
    EXPECT_EQ(hint, 1);
    race->Deactivate();
    EXPECT_EQ(RouteView().GetNodeCount(), 0);
    ASSERT_FALSE(shell.trace.empty());
    EXPECT_EQ(shell.trace[0], "start\tring.trk\t0\t1234\t4");
}

TEST_F(RaceWorld, TheLightsComeAfterTheCountdownAndReleaseTheCars) {
    race->StartRace(setup, false);
    Tick(1);
    race->ReleaseCars();
    EXPECT_EQ(race->GetRaceState(), CWorldRaceMan::kGrid) << "not before the fourth frame";
    Tick(5000 / 25 - 2);
    EXPECT_FALSE(display.lights);
    Tick(1);
    EXPECT_TRUE(display.lights);
    EXPECT_FALSE(race->IsStartLightsRequested());
    EXPECT_FALSE(entrants.cars[0].started);
    race->ReleaseCars();
    EXPECT_EQ(race->GetRaceState(), CWorldRaceMan::kRacing);
    for (auto& [slot, car] : entrants.cars) EXPECT_TRUE(car.started) << slot;
}

// The start camera swings from the opening shot to the chase camera over 2.3 s of race time at
// any update length, so the lights come when the countdown ends. (Counted in updates, the swing
// of 50 ms updates lasted 3.5 s and held the lights back half a second.)
TEST_F(RaceWorld, TheStartCameraSwingsAsLongAndTheLightsComeAsSoonAtAnyUpdateLength) {
    for (int dt : {2, 8, 16, 33, 50}) {
        SCOPED_TRACE(dt);
        display.lights = false;
        race->StartRace(setup, false);
        int swingEnd = -1, lights = -1;
        bool swinging = false;
        for (int time = dt; time <= 12000 && lights < 0; time += dt) {
            Tick(1, dt);
            if (race->GetRaceCamMan()->IsBlending())
                swinging = true;
            else if (swinging && swingEnd < 0)
                swingEnd = time;
            if (display.lights) lights = time;
        }
        // The swing starts with the first update past 2000 ms and lasts 69 reference updates.
        EXPECT_GE(swingEnd, 2000 + 69 * 33);
        EXPECT_LE(swingEnd, 2000 + 69 * 33 + 3 * dt);
        EXPECT_GE(lights, 5000);
        EXPECT_LT(lights, 5000 + dt);
        race->Deactivate();
    }
}

TEST_F(RaceWorld, EscapePausesIntoTheRaceOptionsAndBack) {
    race->StartRace(setup, false);
    ToTheRace();
    shell.latched[6] = 27;
    Tick(1);
    EXPECT_EQ(race->GetRaceState(), CWorldRaceMan::kPaused);
    EXPECT_EQ(shell.state, 16);
    EXPECT_TRUE(shell.musicPaused);
    // Paused, the cars and the results stand still.
    entrants.cars[0].node = 1;
    Tick(10);
    EXPECT_EQ(race->GetRaceResultsMan()->FindRecord(0)->laps, -1);
    race->SetPaused(false);
    EXPECT_EQ(race->GetRaceState(), CWorldRaceMan::kRacing);
    EXPECT_FALSE(shell.musicPaused);
    // With the options panel in view nothing pauses.
    display.optionsHidden = false;
    shell.latched[6] = 32;
    Tick(1);
    EXPECT_EQ(race->GetRaceState(), CWorldRaceMan::kRacing);
}

TEST_F(RaceWorld, TheWinnerIsDecidedThenTheLapOfHonourEndsInTheVideo) {
    setup.carCount = 2;
    setup.driverKind[2] = setup.driverKind[3] = -1;
    race->StartRace(setup, false);
    ASSERT_EQ(race->GetCarCount(), 2);
    ToTheRace();
    DriveTo({0, 1}, 1);
    for (int lap = 0; lap < 4; ++lap) Lap({0});
    EXPECT_TRUE(entrants.cars[0].finished);
    EXPECT_FALSE(entrants.cars[1].finished);
    Tick(5000 / 25 + 2);
    EXPECT_EQ(race->GetRaceState(), CWorldRaceMan::kLapOfHonour);
    EXPECT_EQ(shell.states.back(), 18);
    EXPECT_EQ(race->GetWinnerRecord().slot, 0);
    EXPECT_EQ(race->GetWinnerRecord().character, 0);
    // The world switch starts the lap of honour as a race of its own: it keeps the winner.
    race->StartRace(setup, true);
    EXPECT_EQ(race->GetRaceState(), CWorldRaceMan::kLapOfHonour);
    EXPECT_EQ(race->GetWinnerRecord().slot, 0);
    // A key ends the lap of honour only after 5 s of race time; Escape at once.
    shell.latched[6] = 27;
    Tick(1);
    EXPECT_EQ(shell.states.back(), 20);
    ASSERT_EQ(shell.videos.size(), 1u);
    EXPECT_EQ(shell.videos[0], std::make_pair(5111, 17));
    EXPECT_EQ(shell.trace.back(), "end");
    const std::vector<std::string> laps(shell.trace.begin() + 1, shell.trace.begin() + 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(laps[std::size_t(i)].rfind("lap\t0\t" + std::to_string(i + 1), 0), 0u);
}

// In the lap of honour Escape and Space end it at once; any other key, or a click, only once
// 5 s of its race time have passed (what comes earlier is taken and dropped).
TEST_F(RaceWorld, TheLapOfHonourEndsAtAKeyOrClickAfterFiveSeconds) {
    struct Case {
        const char* name;
        int message, param, afterMs;
        bool ends;
    } cases[] = {
        {"Return at 1 s", 6, 13, 1000, false},   {"a click at 1 s", 2, 0, 1000, false},
        {"Space at 1 s", 6, 32, 1000, true},     {"Return after 5 s", 6, 13, 5100, true},
        {"a click after 5 s", 2, 0, 5100, true},
    };
    setup.carCount = 1;
    setup.driverKind[1] = setup.driverKind[2] = setup.driverKind[3] = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.states.clear();
        race->StartRace(setup, true);
        ASSERT_EQ(race->GetRaceState(), CWorldRaceMan::kLapOfHonour);
        Tick(c.afterMs / 25);
        shell.latched[c.message] = c.param;
        Tick(1);
        EXPECT_EQ(shell.latched.count(c.message), 0u) << "taken";
        EXPECT_EQ(!shell.states.empty() && shell.states.back() == 17, c.ends);
        race->Deactivate();
    }
}

// A campaign race ends in the video of its milestone (or the winner's) and then the world map,
// which speaks of how it went.
TEST_F(RaceWorld, ACampaignWinLeadsThroughItsVideoToTheMap) {
    struct Case {
        int winner, node, video, kind, speech;
    };
    for (const Case c : {Case{0, 3, 5111, 6, -1}, Case{9, 4, 5116, 1, -1}, Case{9, 20, 5120, 4, 57005},
                         Case{10, 7, 5109, 5, -1}}) {
        SCOPED_TRACE(c.node);
        shell.videos.clear();
        shell.mode = 0;
        display.campaignNode = c.node;
        setup.carCount = 2;
        setup.character[0] = c.winner;
        setup.driverKind[2] = setup.driverKind[3] = -1;
        race->StartRace(setup, false);
        ToTheRace();
        DriveTo({0, 1}, 1);
        for (int lap = 0; lap < 4; ++lap) Lap({0});
        Tick(5000 / 25 + 2);
        ASSERT_EQ(race->GetRaceState(), CWorldRaceMan::kLapOfHonour);
        shell.latched[6] = 27;
        Tick(1);
        EXPECT_EQ(shell.states.back(), 20);
        ASSERT_EQ(shell.videos.size(), 1u);
        EXPECT_EQ(shell.videos[0], std::make_pair(c.video, 8));
        EXPECT_EQ(shell.videoSpeech, c.speech);
        EXPECT_EQ(display.mapSpeech, c.kind);
        race->Deactivate();
    }
}

TEST_F(RaceWorld, LeavingFromTheRaceMenuReturnsToThePlayMenu) {
    track.services.objectTypes[kCarStandIn] = 90;
    track.world->Types().Register(
        90, {[](int id, int) { return std::make_unique<CWorldObject>(id, -1, nullptr, -1); }, false, true});
    entrants.world = track.world.get();
    race->StartRace(setup, false);
    ASSERT_NE(track.world->GetCar(3), nullptr);
    ToTheRace();
    race->RequestRaceExit(CWorldRaceMan::kLeave);
    Tick(1);
    EXPECT_EQ(shell.states.back(), 1);
    EXPECT_TRUE(shell.videos.empty());
    EXPECT_EQ(shell.trace.back(), "end");
    // Leaving the race empties the world's car slots: nothing finds the cars through them.
    for (int i = 0; i < CWorldContent::kCarSlots; ++i)
        EXPECT_EQ(track.world->GetCar(uint8_t(i)), nullptr) << i;
}

TEST_F(RaceWorld, RestartPutsTheCarsBackOnTheGrid) {
    race->StartRace(setup, false);
    ToTheRace();
    DriveTo({0}, 1);
    DriveTo({0}, 2);
    const CVector first = entrants.cars[0].direction;
    entrants.cars[0].direction = CVector(-0.8f, 0.0f, -0.6f);
    race->RequestRaceExit(CWorldRaceMan::kRestart);
    race->RequestRaceExit(CWorldRaceMan::kLeave);  // a pending choice is kept
    Tick(1);
    EXPECT_EQ(race->GetRaceState(), CWorldRaceMan::kGrid);
    EXPECT_EQ(entrants.cars[0].resets, 1);
    EXPECT_EQ(display.prepared, 2);
    EXPECT_EQ(race->GetRaceResultsMan()->FindRecord(0)->laps, -1);
    EXPECT_NEAR(entrants.cars[0].position.x, -68.0f + entrants.cars[0].gridOffset.x, 1e-4f);
    // Facing down the grid as at the start, whichever way the car was heading.
    EXPECT_TRUE(first.IsNonZero());
    EXPECT_EQ(entrants.cars[0].direction.x, first.x);
    EXPECT_EQ(entrants.cars[0].direction.z, first.z);
}

// A route that does not close is driven by one human car whatever the set-up asked for: one
// record, no laps, never decided. The campaign says so in a box and its race waits for the
// answer; the demo race has nobody to drive that car and is refused as a track that does not load.
TEST_F(RaceWorld, AnOpenRouteIsDrivenByOneHumanCar) {
    // Without the piece at (3, 2) the ring is open.
    PlaceLoadedPiece(*track.world, 15270, 3, 2, 0, 0.0f);
    ASSERT_TRUE(track.world->SaveTrack("open.trk", 5));
    SetRaceSetupTrack(&setup, "open.trk");
    struct Case {
        const char* name;
        int mode;
        int box;  // the first text of the box shown at the start, -1 none
        int leftFor;
    };
    const Case cases[] = {
        {"single race", RACE_MODE_SINGLE, -1, STATE_MAIN_SCREEN2},
        {"multiplayer", RACE_MODE_MULTIPLAYER, -1, STATE_MAIN_SCREEN2},
        {"campaign", RACE_MODE_CAMPAIGN, 7420, STATE_MAIN_SCREEN2},
        {"editor's test drive", RACE_MODE_TEST_DRIVE, -1, STATE_CONSTRUCTION},
        {"demo", RACE_MODE_ATTRACT, 7428, STATE_MAIN_SCREEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.mode = c.mode;
        shell.states.clear();
        shell.trace.clear();
        display.boxes.clear();
        display.boxAnswer = 0;
        display.lights = false;
        race->StartRace(setup, false);
        EXPECT_EQ(display.boxes, c.box < 0 ? std::vector<int>{} : std::vector<int>{c.box});
        if (c.mode == RACE_MODE_ATTRACT) {
            EXPECT_FALSE(race->IsTrackLoaded());
            EXPECT_EQ(race->GetCarCount(), 0);
            EXPECT_NE(std::find(shell.trace.begin(), shell.trace.end(), "track-failed\topen.trk"),
                      shell.trace.end());
            display.boxAnswer = 1;
            Tick(1);
            ASSERT_FALSE(shell.states.empty());
            EXPECT_EQ(shell.states.back(), c.leftFor);
            race->Deactivate();
            continue;
        }
        ASSERT_TRUE(race->IsTrackLoaded());
        EXPECT_TRUE(race->Route().IsRouteBroken());
        ASSERT_EQ(race->GetCarCount(), 1);
        EXPECT_EQ(race->GetHumanCount(), 1);
        EXPECT_EQ(entrants.cars[0].kind, 0);
        EXPECT_EQ(entrants.cars[0].character, setup.character[0]);
        ASSERT_NE(race->GetRaceResultsMan()->FindRecord(0), nullptr);
        EXPECT_EQ(race->GetRaceResultsMan()->FindRecord(1), nullptr);
        if (c.box >= 0) {
            // No countdown, no lights while the box waits.
            Tick(5000 / 25 + 1);
            EXPECT_FALSE(display.lights);
            EXPECT_EQ(race->GetRaceState(), CWorldRaceMan::kGrid);
            display.boxAnswer = 1;
        }
        ToTheRace();
        EXPECT_TRUE(entrants.cars[0].started);
        // From one end of the route to the other, twice.
        for (int pass = 0; pass < 2; ++pass)
            for (uint32_t n = 0; n < race->Route().GetNodeCount(); ++n) {
                entrants.cars[0].node = int(n);
                entrants.cars[0].position = race->Route().GetNode(n).position;
                Tick(1);
            }
        EXPECT_EQ(race->GetRaceResultsMan()->FindRecord(0)->laps, -1);
        EXPECT_FALSE(entrants.cars[0].finished);
        // Escape: the test drive ends; any other race pauses into the in-race menu, and its
        // Leave goes back to the menu.
        shell.latched[6] = 27;
        Tick(1);
        if (c.mode != RACE_MODE_TEST_DRIVE) {
            ASSERT_EQ(shell.states.back(), STATE_RACE_OPTIONS);
            race->RequestRaceExit(CWorldRaceMan::kLeave);
            race->SetPaused(false);
        }
        Tick(1);
        ASSERT_FALSE(shell.states.empty());
        EXPECT_EQ(shell.states.back(), c.leftFor);
        race->Deactivate();
    }
}

// A track that does not load is no race: the player is told in a box, and its answer goes back
// to the play menu (the race used to stay on bare ground without a word).
TEST_F(RaceWorld, AFailedTrackSaysSoAndGoesBackToTheMenu) {
    SetRaceSetupTrack(&setup, "missing.trk");
    race->StartRace(setup, false);
    EXPECT_FALSE(race->IsTrackLoaded());
    EXPECT_EQ(race->GetCarCount(), 0);
    ASSERT_EQ(display.boxes.size(), 1u);
    Tick(300);
    EXPECT_EQ(race->GetRaceState(), CWorldRaceMan::kGrid);
    EXPECT_TRUE(shell.states.empty()) << "left before the box was answered";
    display.boxAnswer = 1;
    Tick(1);
    ASSERT_FALSE(shell.states.empty());
    EXPECT_EQ(shell.states.back(), 1);
    EXPECT_NE(std::find(shell.trace.begin(), shell.trace.end(), "track-failed\tmissing.trk"),
              shell.trace.end());
}

// One car of the first player, near it; character 9 has a clip for every taunt kind.
struct TauntCar : CTauntHost {
    CCarObject car{60000};
    TauntCar() { SetTauntHost(this); }
    ~TauntCar() override { SetTauntHost(nullptr); }
    int GetDriverSlot(const CCarObject* c) override { return c == &car ? 0 : -1; }
    int GetDriverCharacter(const CCarObject* c) override { return c == &car ? 9 : -1; }
    bool GetCarPosition(const CCarObject*, STauntPoint& out) override {
        out = {};
        return true;
    }
    const CCarObject* GetFirstPlayerCar() override { return &car; }
};

TEST_F(RaceWorld, TauntsRunAtTheHighEffectsLevelOnly) {
    pf::DirectDraw* dd = nullptr;
    ASSERT_EQ(pf::DirectDrawCreate(nullptr, &dd), pf::DD_OK);
    pf::Surface* overlay = MakeSystemSurface(*dd, 160, 120);
    ASSERT_NE(overlay, nullptr);
    display.tauntSurface = overlay;
    display.tauntY = 60;
    TauntCar taunts;

    struct Case {
        int effectsLevel;
        bool shown;
    } cases[] = {{1, false}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effectsLevel);
        // What the effects level tells the race world, through the rendering layer's host.
        RaceWorldHost().SetHighDetail(c.effectsLevel > 1);
        race->StartRace(setup, false);
        CTauntMonitor& monitor = *race->GetTauntMonitor();
        CTauntEventQueue& queue = *race->GetTauntEventQueue();
        EXPECT_EQ(monitor.IsAttached(), c.shown);
        EXPECT_EQ(queue.IsEnabled(), c.shown);
        // Where the race display wants it: below its strip of player panels.
        if (c.shown) {
            EXPECT_EQ(monitor.GetY(), 60);
        }
        // A collision of the car: posted through the race host, picked by the next race frame.
        taunts.car.PostTaunt(22);
        EXPECT_EQ(queue.GetCount(), c.shown ? 1 : 0);
        Tick(1);
        EXPECT_EQ(queue.GetCount(), 0);
        EXPECT_EQ(monitor.IsPlaying(), c.shown);
        // A car deleted in the frame it posted leaves nothing for the next frame to read.
        taunts.car.PostTaunt(22);
        RaceHost().RemoveCarFromDrivers(&taunts.car);
        EXPECT_EQ(queue.GetCount(), 0);
        race->Deactivate();
    }

    // A restart attaches the monitor again; an overlay that went away detaches it at once.
    race->StartRace(setup, false);
    race->DetachTaunts();
    race->RestartRace();
    EXPECT_TRUE(race->GetTauntMonitor()->IsAttached());
    display.tauntSurface = nullptr;
    Tick(1);
    EXPECT_FALSE(race->GetTauntMonitor()->IsAttached());
    race->Deactivate();
    RaceWorldHost().SetHighDetail(false);
    overlay->Release();
    dd->Release();
}

// The crusher runs by the race's clock: a restart starts its cycle again, idle from the start
// with the crusher up, as when the race began, whatever phase the race had left it in.
TEST_F(RaceWorld, ARestartStartsTheCrushersCycleAgain) {
    constexpr int kTimedDeath = 15224;
    RegisterVehicleObjectTypes(track.world->Types());
    track.services.objectTypes[kTimedDeath] = stunt::kTimedDeathType;
    race->StartRace(setup, false);
    auto* crusher = dynamic_cast<CTimedDeathTrackObject*>(track.world->CreateObjectAt(
        kTimedDeath, CWorldGrid::CellToWorldX(3), 0.0f, CWorldGrid::CellToWorldZ(3), -1));
    ASSERT_NE(crusher, nullptr);
    const CTimedDeathTrackObject::STiming timing = crusher->GetTiming();
    ToTheRace();
    while (!crusher->IsActive()) Tick(1);
    Tick(2);
    race->RestartRace();
    EXPECT_FALSE(crusher->IsActive());
    EXPECT_EQ(crusher->GetClock(), 0);
    // From the restart it drops after its whole idle time, as from the race's start.
    int idle = 0;
    for (; !crusher->IsActive() && idle < 2 * timing.idleMs; idle += 25) Tick(1);
    EXPECT_GT(idle, timing.idleMs);
    EXPECT_LE(idle, timing.idleMs + 25);
    race->Deactivate();
}

TEST_F(RaceWorld, TheTraceRecordsEverySplatMadeAndExpired) {
    RegisterVehicleObjectTypes(track.world->Types());
    track.services.objectTypes[CSplodgeWO::kGlue] = CSplodgeWO::kFactoryType;
    race->StartRace(setup, false);
    ToTheRace();
    shell.trace.clear();
    CWorldObject* splat = track.world->CreateObjectAt(CSplodgeWO::kGlue, -68.0f, 0.0f, 20.0f, 500);
    ASSERT_NE(splat, nullptr);
    auto line = [&](const char* what) {
        const CVector p = splat->GetPosition();
        char at[96];
        std::snprintf(at, sizeof at, "%.1f\t%.1f\t%.1f", double(p.x), double(p.y), double(p.z));
        return std::string(what) + "\t12201\t" + at + "\t" + std::to_string(race->GetRaceTime());
    };
    Tick(1);
    ASSERT_EQ(shell.trace.size(), 1u);
    EXPECT_EQ(shell.trace[0], line("splat"));
    EXPECT_EQ(shell.trace[0].rfind("splat\t12201\t-68.0\t", 0), 0u) << shell.trace[0];
    // Its 500 ms run out in the 21st tick of 25 ms; the next tick frees it.
    Tick(19);
    EXPECT_EQ(shell.trace.size(), 1u);
    Tick(1);
    ASSERT_EQ(shell.trace.size(), 2u);
    EXPECT_EQ(shell.trace[1], line("splat-expired"));
    Tick(1);
    for (const auto& o : track.world->GetObjectList()) EXPECT_NE(o.get(), splat);
    EXPECT_EQ(shell.trace.size(), 2u);
}

}  // namespace
