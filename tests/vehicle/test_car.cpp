// The car: its start and standstill delays, top speed and braking, steering, the respawn rules,
// each timed effect, tyres and skins by index, and a car that has no driver.
#include <gtest/gtest.h>

#include <cmath>

#include "CarFixture.h"
#include "assets/ObjectAssets.h"

namespace {

constexpr int kFull = 127, kReleased = -127;

class CarTest : public ::testing::Test {
protected:
    // The car starts near the low edge heading +z, with the length of the world before it.
    void SetUp() override {
        m_car = m_world.MakeCar(CVector(0, 0, -100));
        ASSERT_NE(m_car, nullptr);
        m_car->SetDriver(&m_driver);
    }
    float Speed() const { return m_car->GetVelocity().Length(); }
    // The first update (1-based) after which the car moves, within the frames given.
    int FirstMovingUpdate(int frames) {
        for (int i = 1; i <= frames; ++i) {
            m_world.Frame(50);
            if (Speed() > 0.001f) return i;
        }
        return 0;
    }

    CarWorld m_world;
    ScriptedDriver m_driver;
    CCarObject* m_car = nullptr;
};

TEST_F(CarTest, StandingStartWaitsForTheStandstillDelays) {
    // Throttle: 200 ms start timer, then 400 ms of standstill; the first push is in the update
    // whose stopped time passes 399 ms (the eighth of 50 ms).
    m_driver.record.throttle = kFull;
    EXPECT_EQ(FirstMovingUpdate(20), 8);
}

TEST_F(CarTest, ReversingWaitsLonger) {
    m_car->SetPosition(CVector(0, 0, 100));  // room behind it
    m_driver.record.brake = kFull;
    m_driver.record.throttle = kFull;  // ignored: the brake wins
    EXPECT_EQ(FirstMovingUpdate(30), 16);
    m_world.Run(1000);
    EXPECT_FALSE(m_car->IsMovingForward());
    // Reversing never goes past 0.6 x top speed (plus one update's push).
    m_world.Run(2000);
    EXPECT_GT(Speed(), m_car->GetTopSpeed() * 0.4f);
    EXPECT_LT(Speed(), m_car->GetTopSpeed() * 0.6f + 0.2f);
}

TEST_F(CarTest, FullThrottleStaysBelowTopSpeed) {
    m_driver.record.throttle = kFull;
    float fastest = 0.0f;
    for (int t = 0; t < 2800; t += 50) {
        m_world.Frame(50);
        fastest = std::max(fastest, Speed());
    }
    const float top = m_car->GetTopSpeed();
    EXPECT_GT(fastest, top * 0.8f);
    EXPECT_LE(fastest, top + 0.05f);
    EXPECT_TRUE(m_car->IsMovingForward());
}

TEST_F(CarTest, BrakingStopsSoonerThanRolling) {
    // From the same speed: rolling with the engine braking, and braking hard.
    struct Case {
        int brake;
        float maxDistance;
    } cases[] = {{kReleased, 1e9f}, {kFull, 0.0f}};
    float distances[2] = {};
    for (int c = 0; c < 2; ++c) {
        CarWorld world;
        ScriptedDriver driver;
        CCarObject* car = world.MakeCar(CVector(0, 0, -100));
        car->SetDriver(&driver);
        driver.record.throttle = kFull;
        world.Run(1500);
        const CVector from = car->GetPosition();
        driver.record = SDriverControls{};
        driver.record.brake = cases[c].brake;
        int t = 0;
        while (car->GetVelocity().Length() > 0.1f && car->IsMovingForward() && t < 30000) {
            world.Frame(50);
            t += 50;
        }
        distances[c] = (car->GetPosition() - from).Length();
        car->SetDriver(nullptr);
    }
    EXPECT_LT(distances[1] * 2.0f, distances[0]);
    EXPECT_LT(distances[1], 80.0f);  // from about 2 units per 25 ms, full brake
}

TEST_F(CarTest, SteeringTurnsTheCarAndTheFrontWheels) {
    m_driver.record.throttle = kFull;
    m_world.Run(2000);
    const CVector before = m_car->GetForward();
    m_driver.record.steering = kFull;  // +127: left
    m_world.Run(500);
    const CVector after = m_car->GetForward();
    EXPECT_GT(std::acos(std::clamp(before.Dot(after), -1.0f, 1.0f)), 0.3f);
    // The car goes where it points: the velocity follows the new heading.
    CVector v = m_car->GetVelocity();
    v.y = 0;
    ASSERT_TRUE(v.NormaliseIfNonZero());
    EXPECT_GT(v.Dot(after), 0.9f);
}

TEST_F(CarTest, RespawnRules) {
    // Too young: nothing.
    m_car->Respawn(-1);
    EXPECT_EQ(m_driver.resets, 0);
    m_world.Run(250);
    // A delayed respawn waits its time.
    m_car->Respawn(300);
    m_world.Run(250);
    EXPECT_EQ(m_driver.resets, 0);
    m_world.Run(100);
    EXPECT_EQ(m_driver.resets, 1);
    EXPECT_EQ(m_car->GetAliveTime(), 0u);  // counts again from the respawn
    // Falling below -20 puts the car back at once (without a route: above the ground where it
    // is).
    m_world.Run(300);
    m_car->SetPosition(CVector(0, -25, 0));
    m_world.Frame(50);
    EXPECT_EQ(m_driver.resets, 2);
    EXPECT_GT(m_car->GetPosition().y, -20.0f);
}

TEST_F(CarTest, EffectsRunForTheirTime) {
    // (start, slot, duration): each runs while its elapsed time is not past the duration.
    struct Case {
        const char* name;
        void (*start)(CCarObject&, int);
        int slot;
        int stunt;  // the stunt state while it runs
    } cases[] = {
        {"spin", [](CCarObject& c, int d) { c.StartSpin(6.28f, d, CVector(0, 1, 0), true); }, 0, 1},
        {"lean", [](CCarObject& c, int d) { c.StartTurnTable(d); }, 2, 3},
        {"two wheels", [](CCarObject& c, int d) { c.StartOnTwoWheels(d); }, 3, 4},
        {"invisibility", [](CCarObject& c, int d) { c.StartInvisibility(d, true); }, 4, -1},
        {"bob", [](CCarObject& c, int d) { c.StartCrazy(d, 500, 2.0f, false); }, 5, 2},
        {"handling",
         [](CCarObject& c, int d) {
             const float f[7] = {2, 2, 2, 2, 2, 2, 2};
             c.StartParamsEffect(f, d);
         },
         6, -1},
    };
    m_world.Run(300);
    for (const Case& c : cases) {
        c.start(*m_car, 1000);
        EXPECT_TRUE(m_car->IsEffectRunning(c.slot)) << c.name;
        EXPECT_EQ(m_car->GetStuntState(), c.stunt) << c.name;
        m_world.Run(1000);  // elapsed 1000: not past the duration
        EXPECT_TRUE(m_car->IsEffectRunning(c.slot)) << c.name;
        m_world.Frame(50);
        EXPECT_FALSE(m_car->IsEffectRunning(c.slot)) << c.name;
        EXPECT_EQ(m_car->GetStuntState(), -1) << c.name;
    }
}

TEST_F(CarTest, EffectsRefusedWhileAnotherOwnsTheCar) {
    m_world.Run(300);
    // A rumble at standstill takes the stunt state but runs nothing; a spin may still start.
    m_car->StartRumble(1.0f, 1000);
    EXPECT_EQ(m_car->GetStuntState(), 0);
    EXPECT_FALSE(m_car->IsEffectRunning(CCarObject::EFFECT_RUMBLE));
    m_car->StartSpin(6.0f, 500, CVector(0, 1, 0), false);
    EXPECT_TRUE(m_car->IsSpinActive());
    // While the spin runs, neither a rumble nor a bob starts.
    m_car->StartRumble(1.0f, 1000);
    m_car->StartCrazy(1000, 500, 1.0f, false);
    EXPECT_FALSE(m_car->IsEffectRunning(CCarObject::EFFECT_RUMBLE));
    EXPECT_FALSE(m_car->IsCrazyActive());
    m_car->EndAllEffects();
    // A loop piece holds the car: no body effect at all.
    ASSERT_TRUE(m_car->SetStuntState(CCarObject::STUNT_LOOP));
    m_car->StartSpin(6.0f, 500, CVector(0, 1, 0), false);
    m_car->StartTurnTable(500);
    m_car->StartOnTwoWheels(500);
    m_car->StartCrazy(500, 200, 1.0f, false);
    EXPECT_FALSE(m_car->IsSpinActive());
    EXPECT_EQ(m_car->GetStuntState(), CCarObject::STUNT_LOOP);
    EXPECT_FALSE(m_car->IsNotInLoop());
}

TEST_F(CarTest, HandlingChangeIsUndoneAtItsEnd) {
    CCarAsset* asset = m_car->GetCarAsset();
    const float drive = asset->GetDriveForce(), top = asset->GetTopSpeed(), grip = asset->GetWheelGrip();
    const float factors[7] = {2.0f, 0.5f, 1.5f, 1.0f, 3.0f, 0.8f, 1.2f};
    m_car->StartParamsEffect(factors, 200);
    EXPECT_NEAR(asset->GetDriveForce(), drive * 2.0f, 1e-5f);
    m_world.Run(300);
    EXPECT_NEAR(asset->GetDriveForce(), drive, 1e-5f);
    EXPECT_NEAR(asset->GetTopSpeed(), top, 1e-5f);
    EXPECT_NEAR(asset->GetWheelGrip(), grip, 1e-5f);
    // A factor of 0 could never be undone: such a change does not start.
    const float zero[7] = {1, 1, 0, 1, 1, 1, 1};
    m_car->StartParamsEffect(zero, 200);
    EXPECT_FALSE(m_car->IsEffectRunning(CCarObject::EFFECT_HANDLING));
}

TEST_F(CarTest, TyresAndSkinsByIndex) {
    struct Case {
        int index;
        bool tyre, skin;
    } cases[] = {{-1, false, false}, {0, false, false}, {1, true, true},    {2, true, true},
                 {3, false, true},   {12, false, true}, {13, false, false}, {-2, false, false}};
    for (const Case& c : cases) {
        const int tyre = m_car->GetTyreType();
        EXPECT_EQ(m_car->SetTyreType(c.index), c.tyre) << c.index;
        EXPECT_EQ(m_car->GetTyreType(), c.tyre ? c.index : tyre) << c.index;
        m_car->SetTyreType(0);
        const int skin = m_car->GetCarAsset()->GetSkin();
        EXPECT_EQ(m_car->SetSkin(c.index), c.skin) << c.index;
        EXPECT_EQ(m_car->GetCarAsset()->GetSkin(), c.skin ? c.index : skin) << c.index;
        m_car->SetSkin(0);
    }
    // -1 keeps the body's skin and is remembered; -2 is the asset's default.
    m_car->ApplySkin(-1);
    EXPECT_EQ(m_car->GetSkin(), -1);
    m_car->ApplySkin(-2);
    EXPECT_EQ(m_car->GetSkin(), 0);
}

TEST_F(CarTest, ACarWithoutADriverRunsOnReleasedControls) {
    // A driver pressing everything is taken away: from then on the car coasts to a stop.
    m_driver.record.throttle = kFull;
    m_driver.record.steering = kFull;
    m_world.Run(1500);
    ASSERT_GT(Speed(), 0.1f);
    m_car->ForgetDriver(&m_driver);
    EXPECT_EQ(m_car->GetDriver(), nullptr);
    EXPECT_EQ(m_car->GetDriverSlot(), -1);
    const float before = Speed();
    m_world.Run(3000);
    EXPECT_LT(Speed(), before - 0.2f);  // no throttle
    auto* wheel = dynamic_cast<CWheelContactPoint*>(m_car->GetContactPoint(3));
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->GetSteerAngle(), 0.0f);  // nobody steers
    // A car made with no driver at all stands still.
    CCarObject* loose = m_world.MakeCar(CVector(40, 0, 40));
    m_world.Run(2000);
    EXPECT_LT(loose->GetVelocity().Length(), 0.01f);
}

}  // namespace
