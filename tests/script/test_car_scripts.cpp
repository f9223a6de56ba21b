// Script effects on the game's cars: scripts added to a car run in the world's update and start
// the car's own timed effects, which end with the car's handling back where it was and never
// a NaN; a car a script destroys leaves nothing behind that a bounce-off touches.
#include <gtest/gtest.h>

#include <cmath>

#include "../vehicle/CarFixture.h"
#include "ScriptFixture.h"
#include "assets/ObjectAssets.h"
#include "base/GameRandom.h"
#include "script/GameScriptWorld.h"
#include "world/RaceHost.h"

namespace {

class CarScripts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cache.Init());
        SetScriptHost(&runtime);
        car = cars.MakeCar(CVector(0, 0, -60));
        ASSERT_NE(car, nullptr);
        car->SetDriver(&driver);
        ASSERT_NE(car->GetEventController(), nullptr);
    }
    void TearDown() override {
        cars.world->DestroyAllObjects();
        SetRaceHost(nullptr);
        SetScriptHost(nullptr);
        cache.Free();
    }
    // The script file's events on the car, for the lifetime.
    void AddToCar(CCarObject& target, const std::string& script, int lifetimeMs) {
        texts.files[++fileId] = script;
        ASSERT_TRUE(target.GetEventController()->AddScriptEvents(fileId, lifetimeMs));
    }
    static bool Finite(const CVector& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    }

    FakeTexts texts;
    CScriptCache cache{&texts};
    CarWorld cars;
    CGameScriptWorld world{cars.world.get(), nullptr};
    CScriptRuntime runtime{&cache, world};
    ScriptedDriver driver;
    struct RecordingRace : CRaceHost {
        const CActiveWorldObject* removed = nullptr;
        void RemoveCarFromDrivers(CActiveWorldObject* c) override { removed = c; }
    } race;
    CCarObject* car = nullptr;
    int fileId = 90000;
};

TEST_F(CarScripts, HandlingFactorsOfZeroEndWithTheCarAsItWas) {
    const float acceleration = car->GetAcceleration(), top = car->GetTopSpeed(), braking = car->GetBraking();
    driver.record.throttle = 127;
    AddToCar(*car,
             Event("AlwaysTrigger<>",
                   "CarParamsEffect<Acceleration=0,Braking=-0,MaxSpeed=0.0000001,Lifetime=500>"),
             100);
    cars.Run(200);
    EXPECT_TRUE(car->IsEffectRunning(CCarObject::EFFECT_HANDLING));
    EXPECT_NEAR(car->GetAcceleration(), acceleration * 1e-3f, 1e-6f);
    cars.Run(1000);
    EXPECT_FALSE(car->IsEffectRunning(CCarObject::EFFECT_HANDLING));
    EXPECT_NEAR(car->GetAcceleration(), acceleration, acceleration * 1e-4f);
    EXPECT_NEAR(car->GetTopSpeed(), top, top * 1e-4f);
    EXPECT_NEAR(car->GetBraking(), braking, braking * 1e-4f);
    EXPECT_TRUE(Finite(car->GetVelocity()));
    EXPECT_TRUE(Finite(car->GetPosition()));
}

// "CarCrazyFX" type 0 goes crazy on about half its firings: the bob, and the handling scaled by
// its fixed factors (steering by 0.0001) for the effect's time, after which the car steers as
// before.
TEST_F(CarScripts, CrazyHandlingStartsAndIsUndone) {
    const uint32_t saved = GameRandState();
    CCarAsset* asset = car->GetCarAsset();
    const float steering = asset->GetSteeringFactor(), drive = asset->GetDriveForce();
    cars.Run(300);
    // Seeds until a firing draws the crazy half (the other half makes the body invisible).
    for (uint32_t seed = 1; seed < 20 && !car->IsCrazyActive(); ++seed) {
        car->EndAllEffects();
        GameSeed(seed);
        AddToCar(*car, Event("AlwaysTrigger<>", "CarCrazyFX<Type=0,Time=1000>"), 60);
        cars.Run(50);
    }
    GameSeed(saved);
    ASSERT_TRUE(car->IsCrazyActive());
    EXPECT_TRUE(car->IsEffectRunning(CCarObject::EFFECT_HANDLING));
    EXPECT_NEAR(asset->GetSteeringFactor(), steering * 0.0001f, steering * 1e-7f);
    EXPECT_NEAR(asset->GetDriveForce(), drive * 0.01f, drive * 1e-5f);
    cars.Run(1200);
    EXPECT_FALSE(car->IsEffectRunning(CCarObject::EFFECT_HANDLING));
    EXPECT_NEAR(asset->GetSteeringFactor(), steering, steering * 1e-4f);
    EXPECT_NEAR(asset->GetDriveForce(), drive, drive * 1e-4f);
}

TEST_F(CarScripts, SpinsNeedAnAxis) {
    AddToCar(*car, Event("AlwaysTrigger<>", "CarSpinEffect<Axis=4,Angle=180,Time=800>"), 60);
    cars.Run(100);
    EXPECT_FALSE(car->IsSpinActive());
    AddToCar(*car, Event("AlwaysTrigger<>", "CarSpinEffect<Axis=1,Angle=180,Time=800>"), 60);
    cars.Run(100);
    EXPECT_TRUE(car->IsSpinActive());
    cars.Run(1500);
    EXPECT_TRUE(Finite(car->GetForward()));
}

TEST_F(CarScripts, ACarDestroyedByItsScriptIsLeftAloneByABounce) {
    // The race hears of the car before it is deleted, so that its drivers let go of it.
    SetRaceHost(&race);
    const CActiveWorldObject* const doomed = car;
    CCarObject* truck = cars.MakeCar(CVector(0, 0, -50));
    ASSERT_NE(truck, nullptr);
    AddToCar(*truck, Event("ProximityTrigger<ProxType=0,Radius=30,Self=0>", "CarBounceOff<Velocity=6>"), 0);
    car->SetVelocity(CVector(0, 0, 1));
    cars.Run(50);
    // The car's own script ends it; the world deletes it at its next update.
    AddToCar(*car, Event("AlwaysTrigger<>", "DestroyObjectEffect<ApplyToSelf=1>"), 0);
    cars.Run(200);  // ASan sees any touch of the deleted car
    EXPECT_EQ(cars.world->GetActiveObjectList().size(), 1u);
    EXPECT_EQ(race.removed, doomed);
}

}  // namespace
