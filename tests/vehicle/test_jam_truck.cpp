// The jam truck: its states and their clocks, what a hit does at each state, the dump of its
// theme's load, the pause, and its end, which leaves no driver pointing at it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "CarFixture.h"
#include "vehicle/JamTruck.h"
#include "vehicle/SplodgeWO.h"

namespace {

// The race as the truck sees it: paused or not, and what it hears of the truck.
struct TruckRaceHost : FakeRaceHost {
    bool paused = false;
    std::vector<int> states;  // OnJamTruckChanged, in order
    std::vector<const CActiveWorldObject*> removedFromDrivers;
    bool IsPaused() override { return paused; }
    bool IsRaceActive() override { return true; }
    void OnJamTruckChanged(const CWorldObject&, int state) override { states.push_back(state); }
    void RemoveCarFromDrivers(CActiveWorldObject* car) override { removedFromDrivers.push_back(car); }
};

// A driver that would collect any pickup.
struct CollectingDriver : ScriptedDriver {
    bool CanCollectPickups() override { return true; }
};

class JamTruckTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_world = std::make_unique<CarWorld>();
        auto& s = m_world->services;
        s.assets[CJamTruck::kAssetId] = s.assets[CarWorld::kCar];
        s.sphereRadius[CJamTruck::kAssetId] = 4.5f;
        s.factoryTypes[CJamTruck::kAssetId] = CJamTruck::kFactoryType;
        for (int id : {CSplodgeWO::kSpin, CSplodgeWO::kGlue, CSplodgeWO::kIce, CSplodgeWO::kMud})
            s.factoryTypes[id] = CSplodgeWO::kFactoryType;
        m_host.topography = &m_world->terrain;
        SetRaceHost(&m_host);
    }
    void TearDown() override {
        m_world.reset();  // removes the race host
    }
    CJamTruck* MakeTruck() {
        auto* truck = dynamic_cast<CJamTruck*>(
            m_world->world->CreateObjectAt(CJamTruck::kAssetId, 0.0f, 0.0f, 0.0f, -1));
        EXPECT_NE(truck, nullptr);
        return truck;
    }
    // Frames until the truck's state differs from `state`; false after `limitMs`.
    bool RunWhileIn(CJamTruck& truck, int state, int limitMs, uint32_t dt = 50) {
        for (int t = 0; t < limitMs; t += int(dt)) {
            m_world->Frame(dt);
            if (truck.GetState() != state) return true;
        }
        return false;
    }
    std::vector<CSplodgeWO*> Splats() {
        std::vector<CSplodgeWO*> out;
        for (auto& o : m_world->world->GetObjectList())
            if (auto* s = dynamic_cast<CSplodgeWO*>(o.get())) out.push_back(s);
        return out;
    }
    void Hit(CJamTruck& truck) {
        truck.RecordCollision(CVector(1, 0, 0), 1.0f, CWorldObject::kCollisionActive, nullptr);
    }

    TruckRaceHost m_host;
    std::unique_ptr<CarWorld> m_world;
};

TEST_F(JamTruckTest, DrivesUntilItsFirstHitOrFor244SecondsThenTipsLiesAndGoes) {
    CJamTruck* truck = MakeTruck();
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(truck->GetState(), CJamTruck::STATE_DRIVING);
    EXPECT_EQ(truck->GetCollisionDelay(), CJamTruck::kCreateDelayMs) << "a fresh truck passes through";
    EXPECT_FALSE(truck->CanCollectPickup());
    CollectingDriver driver;
    truck->SetDriver(&driver);
    EXPECT_FALSE(truck->CanCollectPickup()) << "not even with a driver that collects";
    truck->SetDriver(nullptr);
    driver.SetCar(nullptr);

    // Nothing hits it: it tips by itself once 244 s have passed, not before.
    ASSERT_TRUE(RunWhileIn(*truck, CJamTruck::STATE_DRIVING, 245000, 200));
    EXPECT_EQ(truck->GetState(), CJamTruck::STATE_TIPPING);
    EXPECT_GE(truck->GetAliveTime(), CJamTruck::kDrivingMs);
    EXPECT_LE(truck->GetAliveTime(), CJamTruck::kDrivingMs + 200);
    ASSERT_TRUE(RunWhileIn(*truck, CJamTruck::STATE_TIPPING, 1000));
    ASSERT_TRUE(RunWhileIn(*truck, CJamTruck::STATE_LYING, 3000));
    EXPECT_EQ(truck->GetState(), CJamTruck::STATE_FINISHED);
    EXPECT_TRUE(truck->IsDestroyed());
    ASSERT_EQ(m_host.removedFromDrivers.size(), 1u) << "taken out of every driver's watched cars";
    EXPECT_EQ(m_host.removedFromDrivers[0], truck);
    EXPECT_EQ(m_host.states, (std::vector<int>{0, 1, 2, -1}));
    // The world deletes it at the start of the next frame; the splat it dumped stays.
    m_world->Frame(50);
    EXPECT_TRUE(m_world->world->GetActiveObjectList().empty());
    EXPECT_EQ(Splats().size(), 1u);
}

// The truck's body (its pivot) by state: upright while it stands, rolled onto its side over the
// 400 ms of tipping, on its side while it lies, and the lying truck is held still.
TEST_F(JamTruckTest, ItsBodyRollsOverWhileTippingAndLiesOnItsSide) {
    CJamTruck* truck = MakeTruck();
    ASSERT_NE(truck->GetBodyPivot(), nullptr);
    const auto roll = [truck] {
        const float c = std::clamp(truck->GetBodyPivot()->GetUp().Normalised().y, -1.0f, 1.0f);
        return std::acos(c);
    };
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    struct Step {
        const char* what;
        int ms;  // frames of 50 ms run before the look
        int state;
        float roll;
    } steps[] = {
        {"standing, driving: upright", 300, CJamTruck::STATE_DRIVING, 0.0f},
        {"hit, then 200 ms of tipping: half way over", 200, CJamTruck::STATE_TIPPING, quarter / 2.0f},
        {"tipped over: on its side", 500, CJamTruck::STATE_LYING, quarter},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.state == CJamTruck::STATE_TIPPING) Hit(*truck);
        m_world->Run(step.ms);
        ASSERT_EQ(truck->GetState(), step.state);
        EXPECT_NEAR(roll(), step.roll, 0.01f);
    }
    truck->SetVelocity(CVector(0, 0, 1));
    m_world->Frame(50);
    const CVector v = truck->GetVelocity();
    EXPECT_LT(CVector(v.x, 0, v.z).Length(), 0.01f) << "a lying truck is held still";
}

// Driving, the body bounces with a 380 ms period and sways four times slower, both in proportion
// to the speed: a quarter period in, the pivot stands 0.65 r high and leans (pi/12) r sin(pi/8).
TEST_F(JamTruckTest, ItsBodyBouncesAndSwaysInProportionToItsSpeed) {
    const float pi = std::numbers::pi_v<float>;
    for (float r : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(r);
        TearDown();
        SetUp();
        CJamTruck* truck = MakeTruck();
        ASSERT_GT(truck->GetTopSpeed(), 0.0f);
        truck->SetVelocity(CVector(0, 0, -truck->GetTopSpeed() * r));
        truck->Update(95);
        ASSERT_EQ(truck->GetState(), CJamTruck::STATE_DRIVING);
        const CWorldObject* pivot = truck->GetBodyPivot();
        ASSERT_NE(pivot, nullptr);
        EXPECT_NEAR(pivot->GetPosition().y, 0.65f * r, 1e-4f);
        const float lean = std::acos(std::clamp(pivot->GetUp().Normalised().y, -1.0f, 1.0f));
        EXPECT_NEAR(lean, pi / 12.0f * r * std::sin(pi / 8.0f), 1e-3f);
    }
}

TEST_F(JamTruckTest, OnlyTheFirstHitWhileDrivingCounts) {
    CJamTruck* truck = MakeTruck();
    ASSERT_NE(truck, nullptr);
    m_world->Run(500);
    Hit(*truck);
    EXPECT_EQ(truck->GetState(), CJamTruck::STATE_TIPPING);
    EXPECT_EQ(truck->GetStateTime(), 0u);
    m_world->Run(200);
    const uint32_t tipping = truck->GetStateTime();
    Hit(*truck);
    EXPECT_EQ(truck->GetState(), CJamTruck::STATE_TIPPING) << "a second hit while tipping";
    EXPECT_EQ(truck->GetStateTime(), tipping);
    ASSERT_TRUE(RunWhileIn(*truck, CJamTruck::STATE_TIPPING, 1000));
    m_world->Run(300);
    const uint32_t lying = truck->GetStateTime();
    Hit(*truck);
    EXPECT_EQ(truck->GetState(), CJamTruck::STATE_LYING) << "a hit while lying";
    EXPECT_EQ(truck->GetStateTime(), lying);
    EXPECT_EQ(m_host.states, (std::vector<int>{0, 1, 2})) << "each change heard once";
    EXPECT_TRUE(truck->GetVelocity().IsZero()) << "a lying truck stays where it fell";
}

TEST_F(JamTruckTest, DumpsItsThemesSplatWithItsSoundAndTheLongDelayInOneFrame) {
    struct Case {
        int theme, splat, sound;
    };
    const Case cases[] = {{0, 12203, 51089}, {1, 12202, 51089}, {2, 12200, 51084}, {3, 12201, 51087}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        TearDown();
        SetUp();
        m_world->services.theme = c.theme;
        CJamTruck* truck = MakeTruck();
        ASSERT_NE(truck, nullptr);
        m_world->Run(100);
        Hit(*truck);
        ASSERT_TRUE(RunWhileIn(*truck, CJamTruck::STATE_TIPPING, 1000));
        // The frame the truck lies down in: its splat, its sound and its delay.
        const std::vector<CSplodgeWO*> splats = Splats();
        ASSERT_EQ(splats.size(), 1u);
        EXPECT_EQ(splats[0]->GetAssetId(), c.splat);
        EXPECT_EQ(splats[0]->GetLifetime(), CJamTruck::kSplatLifetimeMs);
        EXPECT_EQ(truck->GetCollisionDelay(), CJamTruck::kDumpDelayMs);
        ASSERT_FALSE(m_world->services.sounds.empty());
        EXPECT_EQ(m_world->services.sounds.back().first, c.sound);
    }
}

TEST_F(JamTruckTest, AMissingSplatAssetLeavesTheTruckToFinishWithoutOne) {
    m_world->services.theme = 2;
    m_world->services.factoryTypes.erase(12200);
    CJamTruck* truck = MakeTruck();
    ASSERT_NE(truck, nullptr);
    Hit(*truck);
    ASSERT_TRUE(RunWhileIn(*truck, CJamTruck::STATE_TIPPING, 1000));
    EXPECT_TRUE(Splats().empty());
    EXPECT_EQ(truck->GetCollisionDelay(), CJamTruck::kDumpDelayMs);
    ASSERT_TRUE(RunWhileIn(*truck, CJamTruck::STATE_LYING, 3000));
    EXPECT_TRUE(truck->IsDestroyed());
}

TEST_F(JamTruckTest, APausedRaceStopsItsClocks) {
    for (int state : {CJamTruck::STATE_DRIVING, CJamTruck::STATE_TIPPING, CJamTruck::STATE_LYING}) {
        SCOPED_TRACE(state);
        TearDown();
        SetUp();
        CJamTruck* truck = MakeTruck();
        ASSERT_NE(truck, nullptr);
        m_world->Run(300);
        if (state != CJamTruck::STATE_DRIVING) Hit(*truck);
        if (state == CJamTruck::STATE_LYING) { ASSERT_TRUE(RunWhileIn(*truck, CJamTruck::STATE_TIPPING, 1000)); }
        m_world->Run(100);
        const uint32_t stateTime = truck->GetStateTime(), smoke = truck->GetSmokeClock();
        m_host.paused = true;
        m_world->Run(5000);
        EXPECT_EQ(truck->GetState(), state);
        EXPECT_EQ(truck->GetStateTime(), stateTime);
        EXPECT_EQ(truck->GetSmokeClock(), smoke);
        m_host.paused = false;
        m_world->Run(50);
        EXPECT_EQ(truck->GetStateTime(), stateTime + 50);
    }
}

TEST_F(JamTruckTest, PuffsSmokeFirstAfterTwoSecondsThenEveryTwoToFiveSeconds) {
    CJamTruck* truck = MakeTruck();
    ASSERT_NE(truck, nullptr);
    m_world->Run(2000);
    EXPECT_EQ(truck->GetSmokeClock(), 3000u) << "1000 at construction, not yet above 3000";
    m_world->Run(50);
    EXPECT_EQ(truck->GetSmokeClock(), 0u);
    EXPECT_GE(truck->GetNextSmoke(), 2000u);
    EXPECT_LE(truck->GetNextSmoke(), 5000u);
}

}  // namespace
