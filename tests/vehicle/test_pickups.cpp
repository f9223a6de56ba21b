// A car's pickups: what each type does when the action button starts it and for how long, when a
// held pickup must stay held, the random pickup's resolution at collection, the jammer and the
// spinner acting on the other cars, the spin pickup's tyres, the race trace's pickup lines, and
// cars that go while they hold or use a pickup.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "CarFixture.h"
#include "base/GameRandom.h"
#include "vehicle/CarPickupHelper.h"
#include "vehicle/SplodgeWO.h"

namespace {

constexpr int kReleased = -127;

// The race's view of the pickups: (event, slot, type) in order.
struct PickupRaceHost : FakeRaceHost {
    std::vector<std::tuple<int, int, int>> events;
    std::vector<int> splatted;  // the driver slots of the cars a splat acted on
    void OnPickupEvent(EPickupEvent event, int slot, int type) override {
        events.emplace_back(event, slot, type);
    }
    void OnSplatActed(const CWorldObject&, int slot) override { splatted.push_back(slot); }
    int Count(int event) const {
        return int(std::count_if(events.begin(), events.end(),
                                 [event](const auto& e) { return std::get<0>(e) == event; }));
    }
};

class PickupTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_race.topography = &m_world.terrain;
        SetRaceHost(&m_race);
        for (int id : {CSplodgeWO::kSpin, CSplodgeWO::kGlue, CSplodgeWO::kIce, CSplodgeWO::kMud})
            m_world.services.factoryTypes[id] = CSplodgeWO::kFactoryType;
        // A box round the drawn car as well as the sphere, as the content's cars: the engine's
        // box meets a sphere only at the box's corners, and the jammer's box is larger than a car.
        m_world.services.boxSize[CarWorld::kCar] = CVector(12.5f, 6.0f, 9.0f);
        m_car = Car(CVector(0, 0, -100), m_driver, 0);
    }
    void TearDown() override { SetRaceHost(&m_world.race); }
    // A car heading +z with a driver in the slot.
    CCarObject* Car(const CVector& at, ScriptedDriver& driver, int slot) {
        CCarObject* car = m_world.MakeCar(at);
        EXPECT_NE(car, nullptr);
        driver.slot = slot;
        car->SetDriver(&driver);
        return car;
    }
    // The action button released for a frame, then pressed for one (a new press).
    void Press(ScriptedDriver& driver) {
        driver.record.button0 = 0;
        m_world.Frame(50);
        driver.record.button0 = 1;
        m_world.Frame(50);
        driver.record.button0 = 0;
    }
    std::vector<CSplodgeWO*> Splats() {
        std::vector<CSplodgeWO*> out;
        for (const auto& o : m_world.world->GetObjectList())
            if (auto* s = dynamic_cast<CSplodgeWO*>(o.get()); s && !s->IsDestroyed()) out.push_back(s);
        return out;
    }

    CarWorld m_world;
    PickupRaceHost m_race;
    ScriptedDriver m_driver;
    CCarObject* m_car = nullptr;
};

TEST_F(PickupTest, EachTypeRunsItsEffectForItsDurationFromTheActionButton) {
    struct Case {
        int type;
        int32_t lastsMs;  // 0: ends in the frame it starts
        int effect;       // a car effect it runs, -1 none
        int splat;        // the splat it drops, -1 none
    } cases[] = {
        {0, 10000, -1, -1},
        {1, 10000, CCarObject::EFFECT_TWO_WHEELS, -1},
        {2, 0, -1, CSplodgeWO::kSpin},
        {3, 0, -1, CSplodgeWO::kGlue},
        {4, 0, -1, CSplodgeWO::kIce},
        {10, 0, -1, CSplodgeWO::kMud},
        {5, 10000, -1, -1},
        {6, 5000, -1, -1},
        {9, 10000, CCarObject::EFFECT_LEAN, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        m_world.Run(300);  // past the car's first 200 ms
        m_car->CollectPickup(c.type);
        EXPECT_EQ(m_car->GetHeldPickupType(), c.type);
        m_world.Frame(50);
        EXPECT_EQ(m_car->GetActivePickupType(), -1) << "held until the button is pressed";
        Press(m_driver);
        EXPECT_EQ(m_car->GetHeldPickupType(), -1);
        if (c.effect >= 0) {
            EXPECT_TRUE(m_car->IsEffectRunning(c.effect));
            EXPECT_TRUE(m_car->IsEffectRunning(CCarObject::EFFECT_HANDLING));
        }
        if (c.splat >= 0) {
            const std::vector<CSplodgeWO*> splats = Splats();
            ASSERT_EQ(splats.size(), 1u);
            EXPECT_EQ(splats[0]->GetAssetId(), c.splat);
            EXPECT_EQ(splats[0]->GetLifetime(), 10000);
        }
        if (c.lastsMs == 0) {
            EXPECT_EQ(m_car->GetActivePickupType(), -1) << "a splat dropper ends at once";
        } else {
            // The press frame counted 50 ms; the pickup ends in the frame its time passes the
            // duration, and its effects with it.
            m_world.Run(c.lastsMs - 50);
            EXPECT_EQ(m_car->GetActivePickupType(), c.type);
            m_world.Frame(50);
            EXPECT_EQ(m_car->GetActivePickupType(), -1);
            if (c.effect >= 0) {
                EXPECT_FALSE(m_car->IsEffectRunning(c.effect));
            }
        }
        ASSERT_GE(m_race.events.size(), 3u);
        const auto n = m_race.events.size();
        EXPECT_EQ(m_race.events[n - 3], std::make_tuple(int(CRaceHost::kPickupCollected), 0, c.type));
        EXPECT_EQ(m_race.events[n - 2], std::make_tuple(int(CRaceHost::kPickupUsed), 0, c.type));
        EXPECT_EQ(m_race.events[n - 1], std::make_tuple(int(CRaceHost::kPickupEnded), 0, c.type));
        for (CSplodgeWO* s : Splats()) m_world.world->DestroyObject(s);
    }
}

// A splat dropper puts its splat 15 behind the car (the offset (-15, 5, 0) along the car's
// forward axis), so a car driving on leaves it behind; 15 ahead, it drove into its own splat.
TEST_F(PickupTest, ASplatLiesBehindTheCarThatDropsItAndLeavesItAlone) {
    for (int type : {kPickupOilDropper, kPickupGlueDropper, kPickupIceDropper, kPickupMudDropper}) {
        SCOPED_TRACE(type);
        for (CSplodgeWO* s : Splats()) m_world.world->DestroyObject(s);
        m_race.splatted.clear();
        m_car->SetPosition(CVector(0, 0, -100));
        m_car->SetVelocity(CVector(0, 0, 0));
        m_world.Run(300);
        m_driver.record.throttle = 127;
        m_world.Run(1000);
        ASSERT_GT(m_car->GetVelocity().Length(), 0.25f) << "under way";
        m_car->CollectPickup(type);
        Press(m_driver);
        const std::vector<CSplodgeWO*> splats = Splats();
        ASSERT_EQ(splats.size(), 1u);
        const CVector offset = splats[0]->GetPosition() - m_car->GetPosition();
        // Behind by 15, less the one frame the car drove on after dropping it.
        EXPECT_LT(offset.Dot(m_car->GetForward()), -12.0f);
        EXPECT_NEAR(offset.x, 0.0f, 0.5f) << "straight behind";
        m_world.Run(1500);
        m_driver.record.throttle = -127;
        EXPECT_TRUE(m_race.splatted.empty()) << "the dropper was caught by its own splat";
        EXPECT_LE(m_car->GetPickupTimer(), 0);
    }
}

TEST_F(PickupTest, ALoopOrACooldownKeepsThePickupHeldAndEndsTheRunningOne) {
    struct Case {
        const char* name;
        bool loop;
        int32_t cooldown;
        bool starts;
    } cases[] = {
        {"free", false, -1, true},
        {"in a loop", true, -1, false},
        {"cooling down", false, 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_world.Run(300);
        m_car->CollectPickup(5);
        Press(m_driver);
        ASSERT_EQ(m_car->GetActivePickupType(), 5);
        m_car->CollectPickup(6);
        if (c.loop) {
            ASSERT_TRUE(m_car->SetStuntState(CCarObject::STUNT_LOOP));
        }
        m_car->SetPickupTimer(c.cooldown);
        // The cooldown counts down in the car's frame, after the button's press.
        Press(m_driver);
        EXPECT_EQ(m_car->GetHeldPickupType(), c.starts ? -1 : 6);
        EXPECT_EQ(m_car->GetActivePickupType(), c.starts ? 6 : -1) << "the running one ends first";
        if (c.loop) m_car->ClearStuntState();
        m_car->CancelPickup(true);
    }
    // The cooldown runs out, and the held pickup can then be used.
    m_car->CollectPickup(1);
    m_car->SetPickupTimer(120);
    m_world.Run(150);
    EXPECT_EQ(m_car->GetPickupTimer(), -1);
    Press(m_driver);
    EXPECT_EQ(m_car->GetActivePickupType(), 1);
}

TEST_F(PickupTest, AfterASplatDropperTheNextPickupStartsAtOnce) {
    m_world.Run(300);
    m_car->CollectPickup(3);
    Press(m_driver);
    EXPECT_EQ(m_car->GetActivePickupType(), -1);
    m_car->CollectPickup(9);
    Press(m_driver);
    EXPECT_EQ(m_car->GetActivePickupType(), 9);
}

TEST_F(PickupTest, ARandomPickupIsResolvedWhenCollectedAndTypesOutsideTheTableAreRefused) {
    const std::set<int> allowed = {0, 1, 2, 3, 4, 6, 9, 10};
    std::set<int> seen;
    GameSeed(4711);
    for (int i = 0; i < 64; ++i) {
        m_car->CancelPickup(true);
        m_car->CollectPickup(kPickupSurprise);
        const int held = m_car->GetHeldPickupType();
        EXPECT_TRUE(allowed.count(held)) << held;
        seen.insert(held);
    }
    EXPECT_EQ(seen, allowed);
    m_car->CollectPickup(1);
    for (int bad : {-1, 11, 1000}) {
        m_car->CollectPickup(bad);
        EXPECT_EQ(m_car->GetHeldPickupType(), 1) << bad;
    }
}

TEST_F(PickupTest, TheJammerHitsTheCarsInItsBoxInItsOnPhaseAndTakesTheirPickups) {
    ScriptedDriver aheadDriver, behindDriver;
    CCarObject* ahead = Car(CVector(0, 0, -75), aheadDriver, 1);     // 25 in front
    CCarObject* behind = Car(CVector(0, 0, -130), behindDriver, 2);  // 30 behind
    m_world.Run(300);
    for (CCarObject* c : {ahead, behind}) {
        c->CollectPickup(1);
        c->CollectPickup(2);  // held 2 ...
    }
    ahead->CollectPickup(9);
    Press(aheadDriver);  // ... and 9 running on the car in front
    ASSERT_EQ(ahead->GetActivePickupType(), 9);
    ahead->CollectPickup(2);
    ahead->EndEffect(CCarObject::EFFECT_HANDLING);

    m_car->CollectPickup(6);
    Press(m_driver);
    ASSERT_EQ(m_car->GetActivePickupType(), 6);
    EXPECT_EQ(ahead->GetHeldPickupType(), -1);
    EXPECT_EQ(ahead->GetActivePickupType(), -1);
    EXPECT_GT(ahead->GetImmobiliseTimer(), 2500);
    EXPECT_TRUE(ahead->IsEffectRunning(CCarObject::EFFECT_HANDLING));
    EXPECT_EQ(behind->GetHeldPickupType(), 2) << "out of the box";
    EXPECT_EQ(behind->GetImmobiliseTimer(), -1);

    // Every frame of the on phase hits again; the off phase (the second second) does not.
    ahead->CollectPickup(4);
    m_world.Frame(50);
    EXPECT_EQ(ahead->GetHeldPickupType(), -1);
    m_world.Run(1000);
    ASSERT_FALSE(m_car->GetPickupHelper()->IsPulseOn());
    ahead->CollectPickup(4);
    m_world.Frame(50);
    EXPECT_EQ(ahead->GetHeldPickupType(), 4);
}

TEST_F(PickupTest, TheSpinnerPutsBackTheOtherCarsBesideItUnlessTheirDelayRuns) {
    ScriptedDriver nearDriver, delayedDriver, farDriver;
    CCarObject* near = Car(CVector(10, 0, -100), nearDriver, 1);
    CCarObject* delayed = Car(CVector(-10, 0, -100), delayedDriver, 2);
    Car(CVector(0, 0, -40), farDriver, 3);
    m_world.Run(300);
    delayed->SetCollisionDelay(5000);
    m_car->CollectPickup(0);
    Press(m_driver);
    m_world.Frame(50);
    EXPECT_EQ(nearDriver.resets, 1);
    EXPECT_TRUE(near->IsCollisionDelayed()) << "a respawn's delay keeps it from a second one";
    EXPECT_EQ(delayedDriver.resets, 0);
    EXPECT_EQ(farDriver.resets, 0);
    EXPECT_EQ(m_driver.resets, 0) << "never the spinner's own car";
}

TEST_F(PickupTest, TheBoostPushesASlowCarForwardAndEndsItsEffects) {
    m_world.Run(300);
    m_driver.record.throttle = kReleased;
    m_car->CollectPickup(1);
    Press(m_driver);
    m_world.Run(1000);
    EXPECT_GT(m_car->GetVelocity().z, 0.2f) << "pushed along its forward (+z) without throttle";
    // Ending it ends every timed effect of the car.
    m_car->StartSpin(1.0f, 60000, CVector(0, 1, 0), false);
    m_car->CancelPickup(false);
    EXPECT_FALSE(m_car->IsEffectRunning(CCarObject::EFFECT_TWO_WHEELS));
    EXPECT_FALSE(m_car->IsEffectRunning(CCarObject::EFFECT_HANDLING));
}

TEST_F(PickupTest, TheSpinPickupsTyresBlinkInItsLastThreeSecondsAndAreItsOwnAtTheEnd) {
    m_world.Run(300);
    m_car->CollectPickup(9);
    Press(m_driver);
    const CCarPickupHelper& helper = *m_car->GetPickupHelper();
    EXPECT_EQ(helper.GetSavedTexture(), m_car->GetTyreTexture());
    // Shown for the first 7 s, then a swap each time 300 ms have passed.
    std::string shown;
    for (int t = 50; t < 10000; t += 50) {
        if (t % 1000 == 0 || t > 7000) shown += helper.IsShowingPickupTexture() ? 'P' : '.';
        m_world.Frame(50);
    }
    EXPECT_EQ(shown.substr(0, 7), "PPPPPPP");
    EXPECT_NE(shown.find("PPPPPPP......."), std::string::npos) << shown;
    // Ended in a phase that shows the car's own tyres: they stay its own, nothing is saved.
    m_car->CollectPickup(9);
    Press(m_driver);
    for (int t = 0; t < 7400; t += 50) m_world.Frame(50);
    ASSERT_FALSE(helper.IsShowingPickupTexture());
    m_car->CancelPickup(false);
    EXPECT_FALSE(helper.IsShowingPickupTexture());
    EXPECT_EQ(helper.GetSavedTexture(), -1);
    EXPECT_FALSE(m_car->IsEffectRunning(CCarObject::EFFECT_LEAN));
}

TEST_F(PickupTest, RumbleWaitsForTheBoostAndSpinPickupsAndARespawnClearsTheCooldown) {
    m_world.Run(300);
    m_car->SetVelocity(CVector(0, 0, 1));
    for (int type : {1, 9}) {
        m_car->CollectPickup(type);
        Press(m_driver);
        m_car->SetVelocity(CVector(0, 0, 1));
        m_car->StartRumble(0.3f, 1000);
        EXPECT_FALSE(m_car->IsEffectRunning(CCarObject::EFFECT_RUMBLE)) << type;
        m_car->CancelPickup(true);
    }
    m_car->SetPickupTimer(5000);
    m_car->Respawn(-1);
    EXPECT_EQ(m_car->GetPickupTimer(), -1);
}

TEST_F(PickupTest, CarsThatGoWhileHoldingOrUsingAPickupLeaveNothingBehind) {
    ScriptedDriver otherDriver;
    CCarObject* other = Car(CVector(0, 0, -80), otherDriver, 1);
    m_world.Run(300);
    m_car->CollectPickup(6);
    Press(m_driver);  // the jammer, hitting the other car
    other->CollectPickup(0);
    Press(otherDriver);  // the spinner, acting on this one
    m_car->CollectPickup(9);
    m_world.world->DestroyObject(m_car);
    m_world.Run(500);
    other->CollectPickup(1);
    m_world.world->DestroyObject(other);
    m_world.Run(100);
    EXPECT_TRUE(m_world.world->GetActiveObjectList().empty());
}

}  // namespace
