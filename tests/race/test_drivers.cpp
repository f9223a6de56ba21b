// Drivers: the character tables, the slots of the driver manager, the watchdog that puts a
// stranded car back, watched cars, aim and hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "RaceFixtures.h"
#include "race/Characters.h"
#include "race/Driver.h"
#include "race/DriverManager.h"

namespace {

struct PlainDriver : CDriver {
    PlainDriver(int character, int slot) : CDriver(character, slot) {
        m_ready = true;
        m_kind = KIND_COMPUTER;
    }
    void GetControls(SDriverControls& out) override { out = SDriverControls{}; }
    bool DrivesOnWhileRacing() const override { return drivesOn; }
    bool drivesOn = false;  // a computer driver's; a player may stop on purpose
};

TEST(Characters, CarIndicesAndLetterFlags) {
    struct Case {
        int character, carIndex;
    } cases[] = {{0, 7}, {6, 0}, {8, 12}, {12, 1}, {-1, -1}, {13, -1}};
    for (const Case& c : cases) EXPECT_EQ(GetCharacterCarIndex(c.character), c.carIndex) << c.character;
    const std::pair<int, int> ids[] = {{60000, 0}, {60012, 12}, {60013, -1}, {59999, -1}, {60015, -1}};
    for (auto [id, index] : ids) EXPECT_EQ(GetCarIndexFromId(id), index) << id;
    const std::pair<int, int> letters[] = {{0, 0x100}, {4, 0x10000}, {8, 0x1000}, {9, 0}, {-1, 0}};
    for (auto [i, flag] : letters) EXPECT_EQ(GetCampaignLetterFlag(i), flag) << i;
}

TEST(DriverManager, CreatesByKindAndLooksUpOtherwise) {
    CDriverManager manager;
    manager.SetMaker(CDriver::KIND_COMPUTER,
                     [](int character, int slot) { return std::make_unique<PlainDriver>(character, slot); });
    CDriver* computer = manager.CreateDriver(2, 3, CDriver::KIND_COMPUTER);
    ASSERT_NE(computer, nullptr);
    EXPECT_EQ(computer->GetSlot(), 2);
    EXPECT_EQ(computer->GetCharacter(), 3);
    // The program's look-up never deletes anything.
    EXPECT_EQ(manager.CreateDriver(2, -2, -1), computer);
    EXPECT_EQ(manager.CreateDriver(3, -2, -1), nullptr);
    // A kind nobody makes leaves the slot empty; slots outside 0..7 hold nothing.
    EXPECT_EQ(manager.CreateDriver(2, -1, CDriver::KIND_JAM_TRUCK), nullptr);
    EXPECT_EQ(manager.GetDriver(2), nullptr);
    EXPECT_EQ(manager.CreateDriver(8, 3, CDriver::KIND_COMPUTER), nullptr);
    EXPECT_EQ(manager.CreateDriver(-1, 3, CDriver::KIND_COMPUTER), nullptr);
    // A human driver without an input manager has no device: not ready, and its force
    // feedback goes nowhere.
    CDriver* human = manager.CreateDriver(0, 9, CDriver::KIND_HUMAN);
    ASSERT_NE(human, nullptr);
    EXPECT_FALSE(human->IsReady());
    human->ApplyForceFeedback(1, 2, 3, 4);
    EXPECT_EQ(manager.StartManager(), 1);  // no input manager
}

TEST(DriverManager, DeletingADriverLetsItsCarGo) {
    CDriverManager manager;
    manager.SetMaker(1, [](int c, int s) { return std::make_unique<PlainDriver>(c, s); });
    FakeCar car;
    CDriver* driver = manager.CreateDriver(1, 0, 1);
    driver->SetCar(&car);
    manager.DeleteDriver(1);
    EXPECT_EQ(car.forgotten, driver);
}

TEST(DriverManager, WatchedCarsAndRemoval) {
    CDriverManager manager;
    manager.SetMaker(1, [](int c, int s) { return std::make_unique<PlainDriver>(c, s); });
    FakeCar cars[3];
    for (int i = 0; i < 3; ++i) manager.CreateDriver(i, i, 1)->SetCar(&cars[i]);
    CDriver* first = manager.GetDriver(0);
    EXPECT_TRUE(first->FillWatchedCars());
    ASSERT_EQ(first->GetWatchedCarCount(), 2);
    EXPECT_EQ(first->GetWatchedCar(0), &cars[1]);
    EXPECT_EQ(first->GetWatchedCar(1), &cars[2]);
    EXPECT_FALSE(first->AddWatchedCar(&cars[1]));  // once only

    FakeCar truck;
    manager.AddCarToDrivers(&truck);
    EXPECT_EQ(first->GetWatchedCar(2), &truck);
    manager.RemoveCarFromDrivers(&cars[1]);
    EXPECT_TRUE(manager.GetDriver(1)->IsRemoved());
    EXPECT_EQ(manager.GetDriver(1)->GetCar(), nullptr);
    ASSERT_EQ(first->GetWatchedCarCount(), 2);  // the gap closes
    EXPECT_EQ(first->GetWatchedCar(0), &cars[2]);
    EXPECT_EQ(first->GetWatchedCar(1), &truck);
    EXPECT_FALSE(first->RemoveWatchedCar(&cars[1]));
    for (int i = 0; i < 3; ++i) manager.GetDriver(i)->SetCar(nullptr);
}

// The watchdog over 50 ms updates: (name, on the ground, new nearest node each update, lateral
// offset, whether the driver drives on while racing (a computer's), the car's way along x in
// each update (a negative one rocks it back and forth by that much), updates, the reason of the
// first respawn, the update it happened in (1-based; 0 none)). A computer car held on the line
// at one node (under the timed death's gate) stood there for good.
TEST(DriverWatchdog, PutsAStrandedCarBack) {
    struct Case {
        const char* name;
        bool onGround;
        bool newNodes;
        int offset;
        bool drivesOn;
        float way;
        int updates;
        const char* reason;
        int at;
    } cases[] = {
        {"airborne 5001 ms", false, false, 0, false, 0.0f, 110, "InAirTooLong", 102},
        {"on the line at one node", true, false, 5, false, 0.0f, 200, "", 0},
        {"6 off at one node", true, false, 6, false, 0.0f, 100, "CarAtSameNode", 62},
        {"13 off on new nodes", true, true, 13, false, 0.0f, 60, "CarOffRoad", 41},
        {"12 off on new nodes", true, true, 12, false, 0.0f, 200, "", 0},
        {"a computer's car on the line at one node, 5 s still", true, false, 5, true, 0.0f, 200,
         "CarStandingStill", 101},
        {"rocking back and forth by 1.9 units", true, false, 0, true, -1.9f, 200, "CarStandingStill", 101},
        {"making slow way, half a unit a second", true, false, 0, true, 0.025f, 400, "", 0},
        {"a computer's car 6 off at one node: the route rule first", true, false, 6, true, 0.0f, 100,
         "CarAtSameNode", 62},
    };
    for (const Case& c : cases) {
        SetRoute route;
        ScopedRoute scoped(route);
        route.offset = c.offset;
        FakeCar car;
        car.onGround = c.onGround;
        PlainDriver driver(0, 1);
        driver.drivesOn = c.drivesOn;
        driver.SetCar(&car);
        driver.Start();
        int at = 0;
        for (int i = 1; i <= c.updates; ++i) {
            if (c.newNodes) route.nearest = i % route.count;
            car.position.x = c.way < 0.0f ? float(i % 2) * -c.way : float(i) * c.way;
            driver.UpdateNearestNode();
            const bool kept = driver.Update(50);
            if (!kept && at == 0) at = i;
        }
        EXPECT_EQ(at, c.at) << c.name;
        EXPECT_EQ(driver.GetResetReason(), c.reason) << c.name;
        if (c.at) {
            ASSERT_FALSE(car.respawns.empty()) << c.name;
            EXPECT_EQ(car.respawns[0], -1) << c.name;
        }
        driver.SetCar(nullptr);
    }
}

TEST(DriverWatchdog, ShortTouchdownsKeepTheAirTime) {
    SetRoute route;
    ScopedRoute scoped(route);
    FakeCar car;
    PlainDriver driver(0, 1);
    driver.SetCar(&car);
    driver.Start();
    // 4000 ms up, 100 ms down, 1050 ms up: 5050 ms in the air in all.
    auto run = [&](bool ground, int ms) {
        car.onGround = ground;
        for (int t = 0; t < ms; t += 50) driver.Update(50);
    };
    run(false, 4000);
    run(true, 100);
    run(false, 1050);
    EXPECT_EQ(car.respawns.size(), 1u);
    // Down for longer than 100 ms starts again from nothing.
    car.respawns.clear();
    run(false, 4000);
    run(true, 150);
    run(false, 1050);
    EXPECT_TRUE(car.respawns.empty());
    // Waiting on the grid: nothing but the waiting taunt.
    driver.Stop();
    car.taunts.clear();
    run(false, 6000);
    EXPECT_TRUE(car.respawns.empty());
    EXPECT_EQ(car.taunts.front(), 19);
    driver.SetCar(nullptr);
}

// A car in the loop is parked at its hub, up in the air, while its body rides round; a bobbing
// car's body rises and falls; a car that stopped in a pit stands in it, off the line, while it
// sinks, for longer than the watchdog waits at a slow frame rate. None is put back by the
// watchdog, not even a computer's standing car: the piece or the effect ends the hold itself.
// A car spinning on its own is watched as any other.
TEST(DriverWatchdog, WhatHoldsTheCarAndEndsTheHoldItselfHoldsTheWatchdog) {
    struct Case {
        int stunt;
        bool onGround;
        int offset;
        bool heldOff;  // no put-back while the state lasts
    } cases[] = {
        {CDrivenCar::STUNT_LOOP, false, 0, true},
        {CDrivenCar::STUNT_BOB, false, 0, true},
        {CDrivenCar::STUNT_PIT, true, 6, true},
        {CDrivenCar::STUNT_SPIN, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stunt);
        SetRoute route;
        ScopedRoute scoped(route);
        route.offset = c.offset;
        FakeCar car;
        car.onGround = c.onGround;
        car.stunt = c.stunt;
        PlainDriver driver(0, 1);
        driver.drivesOn = true;
        driver.SetCar(&car);
        driver.Start();
        // 10 s at 50 ms an update: past every rule's time.
        for (int i = 0; i < 200; ++i) {
            driver.UpdateNearestNode();
            driver.Update(50);
        }
        EXPECT_EQ(car.respawns.empty(), c.heldOff);
        if (!c.heldOff) continue;
        // Let go on the line: from there it stands 5 s before it is put back.
        car.stunt = CDrivenCar::STUNT_NONE;
        car.onGround = true;
        route.offset = 0;
        car.position = CVector(30, 0, 0);
        for (int i = 0; i < 100; ++i) {
            driver.UpdateNearestNode();
            driver.Update(50);
        }
        EXPECT_TRUE(car.respawns.empty());
        driver.Update(50);
        EXPECT_EQ(car.respawns.size(), 1u);
        EXPECT_EQ(driver.GetResetReason(), "CarStandingStill");
        driver.SetCar(nullptr);
    }
}

// A hold with no end of its own (a car stalled in a pit short of stopping, a script's crazy
// effect of minutes) holds the watchdog off for no longer than any real hold lasts: after that
// the car is watched as any other, and put back by the rule it meets (in the air 5 s, standing
// 5 s). A new hold, after one that ended, is given the whole time again.
TEST(DriverWatchdog, AHoldWithoutEndHoldsTheWatchdogOffOnlySoLong) {
    struct Case {
        int stunt;
        bool onGround;
        const char* reason;
    } cases[] = {
        {CDrivenCar::STUNT_LOOP, false, "InAirTooLong"},
        {CDrivenCar::STUNT_BOB, false, "InAirTooLong"},
        {CDrivenCar::STUNT_PIT, true, "CarStandingStill"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stunt);
        SetRoute route;
        ScopedRoute scoped(route);
        FakeCar car;
        car.onGround = c.onGround;
        PlainDriver driver(0, 1);
        driver.drivesOn = true;
        driver.SetCar(&car);
        driver.Start();
        const auto updates = [&](int n) {
            for (int i = 0; i < n; ++i) {
                driver.UpdateNearestNode();
                driver.Update(50);
            }
        };
        // Held 8 s, let go for an update, held again: the second hold has the whole time too.
        car.stunt = c.stunt;
        updates(160);
        car.stunt = CDrivenCar::STUNT_NONE;
        updates(1);
        car.stunt = c.stunt;
        updates(CDriver::kLongestHoldMs / 50);
        EXPECT_TRUE(car.respawns.empty());
        // Then 5 s by the watchdog's own rule.
        updates(100);
        EXPECT_TRUE(car.respawns.empty());
        updates(2);
        EXPECT_EQ(car.respawns.size(), 1u);
        EXPECT_EQ(driver.GetResetReason(), c.reason);
        driver.SetCar(nullptr);
    }
}

// Whichever rule put the car back, every count starts afresh: a car put back by a route rule
// while up in the air (6 off at one node) and still in the air after it (dropped from above the
// road) has the whole 5 s before the air time puts it back, not what was left of it before.
TEST(DriverWatchdog, APutBackStartsEveryCountAfresh) {
    SetRoute route;
    ScopedRoute scoped(route);
    route.nearest = 1;
    route.offset = 6;
    FakeCar car;
    car.onGround = false;
    PlainDriver driver(0, 1);
    driver.SetCar(&car);
    driver.Start();
    const auto updatesToPutBack = [&] {
        for (int i = 1; i <= 200; ++i) {
            driver.UpdateNearestNode();
            if (!driver.Update(50)) return i;
        }
        return 0;
    };
    EXPECT_EQ(updatesToPutBack(), 62);
    EXPECT_EQ(driver.GetResetReason(), "CarAtSameNode");
    // Put back on the line at the same node, still falling.
    route.offset = 0;
    EXPECT_EQ(updatesToPutBack(), 101);
    EXPECT_EQ(driver.GetResetReason(), "InAirTooLong");
    driver.SetCar(nullptr);
}

// A race restarted in place: the driver waits on the grid again with nothing of the race so far
// kept, the watchdog's air time among it (4 s up before the restart and 1.5 s after it put no
// car back) and the node last reached, which the results count laps by.
TEST(Driver, ARestartStartsTheDriverAgainFromTheGrid) {
    SetRoute route;
    ScopedRoute scoped(route);
    route.offset = 3;
    FakeCar car;
    car.onGround = false;
    PlainDriver driver(0, 1);
    driver.SetCar(&car);
    driver.Start();
    // As the driver manager runs them: the nearest node, then the update.
    const auto run = [&](int ms) {
        for (int t = 0; t < ms; t += 50) {
            driver.UpdateNearestNode();
            driver.Update(50);
        }
    };
    run(4000);
    driver.SetLastReachedNode(7);
    driver.SetRouteNodeIndex(8);
    driver.MarkFinished(true);
    driver.ResetForRestart();
    EXPECT_FALSE(driver.IsStarted());
    EXPECT_FALSE(driver.IsFinished());
    EXPECT_FALSE(driver.IsWinner());
    EXPECT_EQ(driver.GetProgressNode(), 1);
    EXPECT_EQ(driver.GetLastReachedNode(), 0);
    EXPECT_EQ(driver.GetAim(), 3);
    EXPECT_EQ(driver.GetAimTarget(), 3);
    driver.Start();
    run(1500);
    EXPECT_TRUE(car.respawns.empty());
    driver.SetCar(nullptr);
}

TEST(Driver, AimHoldAndProgress) {
    SetRoute route;
    ScopedRoute scoped(route);
    PlainDriver driver(9, 0);
    driver.SetHold(true);
    driver.SetAim(5, false);
    driver.SetAimTarget(5, false);
    EXPECT_EQ(driver.GetAim(), 0);
    driver.SetAim(5, true);
    driver.SetAimTarget(6, true);
    EXPECT_EQ(driver.GetAimTarget(), 6);
    driver.SetHold(false);  // clearing hold clears the aim
    EXPECT_EQ(driver.GetAim(), 0);
    EXPECT_EQ(driver.GetAimTarget(), 0);

    // Node indices wrap round the route.
    driver.SetRouteNodeIndex(20);
    EXPECT_EQ(driver.GetProgressNode(), 0);
    driver.SetRouteNodeIndex(-1);
    EXPECT_EQ(driver.GetProgressNode(), 19);
    EXPECT_FALSE(driver.SetProgressNode(19, true, true));
    EXPECT_TRUE(driver.SetProgressNode(20, true, true));
    EXPECT_EQ(driver.GetProgressNode(), 0);
    EXPECT_EQ(driver.GetPreviousProgressNode(), 19);

    // Race position taunts: better, then worse, only while started.
    FakeCar car;
    driver.SetCar(&car);
    driver.SetRacePosition(3);
    EXPECT_TRUE(car.taunts.empty());
    driver.Start();
    driver.SetRacePosition(2);
    driver.SetRacePosition(4);
    EXPECT_EQ(car.taunts, (std::vector<int>{13, 15}));
    driver.SetCar(nullptr);
}

// The aim swings to its target by 4 an update at 33 ms, and in the same time at any frame time:
// by 4 an update, a 4 ms frame swung it eight times as fast.
TEST(Driver, TheAimReachesItsTargetInTheSameTimeAtAnyFrameTime) {
    // From 0 to 16 takes four updates at 33 ms: 132 ms, give or take an update at other lengths.
    for (int dtMs : {33, 50, 25, 16, 6, 4, 2, 1}) {
        for (int target : {16, -16}) {
            PlainDriver driver(9, 0);
            driver.SetAimTarget(target, true);
            int ms = 0;
            for (; driver.GetAim() != target && ms < 2000; ms += dtMs) {
                const int before = driver.GetAim();
                driver.StepAimTowardTarget(dtMs);
                EXPECT_LE(std::abs(driver.GetAim() - before), 4 * dtMs / 33 + 1) << dtMs << " ms";
            }
            EXPECT_NEAR(ms, 132, dtMs) << dtMs << " ms to " << target;
            driver.StepAimTowardTarget(dtMs);
            EXPECT_EQ(driver.GetAim(), target) << "it stays there";
        }
    }
}

TEST(Driver, RouteDistanceWalksBackFromTheTarget) {
    SetRoute route;
    ScopedRoute scoped(route);
    FakeCar a, b;
    PlainDriver me(0, 0), other(1, 1);
    me.SetCar(&a);
    other.SetCar(&b);
    route.nearest = 3;
    me.UpdateNearestNode();
    route.nearest = 7;
    other.UpdateNearestNode();
    EXPECT_EQ(me.GetRouteDistanceTo(&other, b.position, false), 40);  // nodes 7, 6, 5, 4
    EXPECT_EQ(me.GetRouteDistanceTo(&me, a.position, true), -1);
    EXPECT_EQ(me.GetRouteDistanceTo(&me, a.position, false), 0);
    route.nearest = 1;  // found by position: 1, 0, 19 ... 4
    EXPECT_EQ(me.GetRouteDistanceTo(nullptr, b.position, false), 180);
    me.SetCar(nullptr);
    other.SetCar(nullptr);
}

}  // namespace
