// What effects do to the world and to cars when their event fires, on fake objects: each case
// is one script on one owner, fired by an AlwaysTrigger or a proximity trigger that hands over
// the cars it found, and the record of what reached the world and the cars.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ScriptFixture.h"
#include "base/GameRandom.h"
#include "render/Random.h"
#include "script/CarEffects.h"

namespace {

using Effects = ScriptWorldTest;

struct SEffectCase {
    const char* name;
    std::string effects;
    bool ownerIsCar;
    bool subjectsAreCars;  // the proximity trigger hands over two cars (at (3,0,0) and (0,0,5))
    std::vector<std::string> log;
};

// Each case fires once on a fresh owner at the origin facing +x.
void RunCases(Effects& t, FakeScriptWorld& world, const std::vector<SEffectCase>& cases,
              const std::function<CEventController&(CWorldObject&, const std::string&)>& attach,
              const std::function<std::vector<std::string>()>& takeLog) {
    int asset = 1000;
    for (const SEffectCase& c : cases) {
        CWorldObject& owner = world.Add(asset++, CVector(), true, c.ownerIsCar);
        CWorldObject& a = world.Add(60001, CVector(3, 0, 0), true, true);
        CWorldObject& b = world.Add(60002, CVector(0, 0, 5), true, true);
        world.inVolume = {&a, &b};
        const std::string trigger =
            c.subjectsAreCars ? "ProximityTrigger<ProxType=0,Self=0>" : "AlwaysTrigger<>";
        takeLog();
        CEventController& controller = attach(owner, Event(trigger, c.effects));
        controller.Update(10);
        EXPECT_EQ(takeLog(), c.log) << c.name;
    }
    (void)t;
}

#define RUN_CASES(cases)                                                                             \
    RunCases(                                                                                        \
        *this, world, cases,                                                                         \
        [this](CWorldObject& o, const std::string& s) -> CEventController& { return Attach(o, s); }, \
        [this] { return TakeLog(); })

TEST_F(Effects, WorldEffects) {
    const std::vector<SEffectCase> cases = {
        // Type 0 pushes every other active subject along the owner's axes; never the owner.
        {"directional force",
         "ForceEffect<ForceType=0,ForceDir={1;0;0},ForceMag=5>",
         false,
         true,
         {"force 60001 (5,0,0)", "force 60002 (5,0,0)"}},
        // Type 2 pushes away from the owner with the magnitude.
        {"radial force",
         "ForceEffect<ForceType=2,ForceMag=2>",
         false,
         true,
         {"force 60001 (2,0,0)", "force 60002 (0,0,2)"}},
        // Type 3 pushes only the owner, along its forward; other subjects get no force.
        {"owner force", "ForceEffect<ForceType=3,ForceMag=4>", false, false, {"force 1002 (4,0,0)"}},
        // Type 1 without "ForceFreq" has no swing: sin(0) gives no force, and never a NaN.
        {"swing without frequency",
         "ForceEffect<ForceType=1,ForceDir={0;1;0},ForceMag=9>",
         false,
         false,
         {"force 1003 (0,0,0)"}},
        {"no force type", "ForceEffect<ForceMag=9>", false, false, {"force 1004 (0,0,0)"}},
        {"sounds load, nothing plays",
         "SoundEffect<Flags=3,Sounds={51093;51094},DimOthers=1>",
         false,
         false,
         {"load 51093", "load 51094"}},
        {"particles on the owner per subject",
         "ParticlesEffects<FileID=9001,Offset={0;2;0},Lifetime=1500>",
         false,
         true,
         {"particles 9001 (0,2,0) 1500 on 1006", "particles 9001 (0,2,0) 1500 on 1006"}},
        {"particles at each subject",
         "ParticlesEffects<FileID=9007,Attached=0>",
         false,
         true,
         {"particles 9007 (3,0,0) -1", "particles 9007 (0,0,5) -1"}},
        {"particles without a definition are dropped", "ParticlesEffects<Attached=0>", false, false, {}},
        {"respawn the cars found",
         "DestroyObjectEffect<ApplyToSelf=0>",
         true,
         true,
         {"respawn -1", "respawn -1"}},
    };
    RUN_CASES(cases);
}

TEST_F(Effects, DirectionsAreInTheOwnersFrame) {
    CWorldObject& owner = world.Add(1100, CVector(), true);
    owner.SetOrientation(CVector(0, 0, 1), CVector(0, 1, 0));
    CWorldObject& other = world.Add(60001, CVector(1, 0, 0), true);
    world.inVolume = {&other};
    Attach(owner, Event("ProximityTrigger<ProxType=0,Self=0>",
                        "ForceEffect<ForceType=0,ForceDir={2;1;0},ForceMag=1>"))
        .Update(10);
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    // x of the script's direction points along the owner's forward (+z here), y stays up.
    EXPECT_EQ(log[0], "force 60001 (0,1,2)");
}

TEST_F(Effects, ForceSwingsThroughOnePeriodAtItsFrequency) {
    CWorldObject& owner = world.Add(1110, CVector(), true);
    CEventController& controller = Attach(
        owner, Event("AlwaysTrigger<>", "ForceEffect<ForceType=1,ForceDir={1;0;0},ForceMag=1,ForceFreq=2>"));
    const auto& force = static_cast<const CForceEffect&>(*controller.GetEvents()[0]->GetEffects()[0]);
    controller.Update(125);
    EXPECT_NEAR(force.GetPhase(), 3.14159265f / 2.0f, 1e-5f);
    controller.Update(375);  // 500 ms: one whole period
    EXPECT_NEAR(force.GetPhase(), 0.0f, 1e-4f);
    // A high frequency and a long step never let the phase run away.
    CWorldObject& fast = world.Add(1111, CVector(), true);
    CEventController& high = Attach(
        fast, Event("AlwaysTrigger<>", "ForceEffect<ForceType=1,ForceDir={1;0;0},ForceMag=1,ForceFreq=100>"));
    for (int i = 0; i < 1000; ++i) high.Update(1234);
    const float phase = static_cast<const CForceEffect&>(*high.GetEvents()[0]->GetEffects()[0]).GetPhase();
    EXPECT_TRUE(phase >= 0.0f && phase < 6.2832f) << phase;
}

TEST_F(Effects, DestroyMarksTheOwner) {
    CWorldObject& owner = world.Add(1120);
    Attach(owner, Event("AlwaysTrigger<>", "DestroyObjectEffect<>")).Update(10);
    EXPECT_TRUE(owner.IsDestroyed());
}

TEST_F(Effects, EventCreationAddsTheFileToEachSubject) {
    texts.files[50101] = Event("AlwaysTrigger<>", "CarSpinEffect<Axis=1,Time=1200,Angle=720>");
    CWorldObject& geyser = world.Add(1130);
    CWorldObject& car = world.Add(60001, CVector(3, 0, 0), true, true);
    CEventController& carScripts = Attach(car);
    world.inVolume = {&car};
    CEventController& controller = Attach(
        geyser, Event("ProximityTrigger<ProxType=0,Self=0>", "EventCreateEffect<FileID=50101,Lifetime=300>"));
    controller.Update(100);
    EXPECT_EQ(carScripts.GetEventCount(), 1);
    EXPECT_TRUE(TakeLog().empty());
    carScripts.Update(100);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"spin 12.566371 1200 (0,1,0) 1"}));
}

TEST_F(Effects, SpawnKeepsItsPaceAndItsBounds) {
    CWorldObject& owner = world.Add(1140, CVector(10, 0, 0));
    CEventController& controller = Attach(
        owner,
        Event("AlwaysTrigger<>",
              "SpawnEffect<Objects={60003},Position={0;40;0},Velocity={0;-1;0},LifeTime=5000,LifeTimeVar=0,"
              "TimeDelay=1000,TimeDelayVar=0,Orientation={0;0;0}>"));
    std::vector<int> spawnedAt;
    for (int t = 100; t <= 3000; t += 100) {
        controller.Update(100);
        for (const std::string& line : TakeLog()) {
            EXPECT_EQ(line, "spawn 60003 (10,40,0) 5000");
            spawnedAt.push_back(t);
        }
    }
    // The first firing spawns at once, later ones once the countdown has run down again.
    EXPECT_EQ(spawnedAt, (std::vector<int>{100, 1100, 2100}));
    CWorldObject* spawned = world.objects.back().get();
    EXPECT_EQ(world.velocity[spawned], CVector(0, -1, 0));
    EXPECT_EQ(spawned->GetForward(), CVector(0, 1, 0));  // a zero orientation keeps it upright

    // An immortal object every update: the effect stops at its bound of live objects.
    CWorldObject& flood = world.Add(1141);
    CEventController& fast =
        Attach(flood, Event("AlwaysTrigger<>",
                            "SpawnEffect<Objects={5000;5001},LifeTime=-1,LifeTimeVar=0,TimeDelay=1,"
                            "TimeDelayVar=0>"));
    TakeLog();
    for (int i = 0; i < 200; ++i) fast.Update(10);
    std::vector<std::string> log = TakeLog();
    EXPECT_EQ(log.size(), CSpawnEffect::kMaxLiveObjects);
    EXPECT_EQ(log.front(), "spawn 5000 (0,0,0) -1");  // -1 with no spread stays -1: never dies

    // Active objects land on the terrain when it is above them.
    world.terrain = 50.0f;
    CWorldObject& rocks = world.Add(1142, CVector(0, 0, 0));
    Attach(rocks, Event("AlwaysTrigger<>", "SpawnEffect<Objects={60004},Position={0;40;0},RandomPosX=1>"))
        .Update(10);
    EXPECT_EQ(world.objects.back()->GetPosition().y, 50.0f);
    EXPECT_LE(std::fabs(world.objects.back()->GetPosition().x), 0.0f + 1e-6f);  // a random share of x = 0
}

// A random orientation takes its draws x, then z, in every build: left to the compiler's order
// of a call's arguments, a build of another compiler turned every spawn otherwise.
TEST_F(Effects, ARandomOrientationIsDrawnXThenZ) {
    const std::uint32_t saved = GameRandState();
    GameSeed(77);
    RandomFloat(0.0f, 1.0f);  // the firing's own draw, for its next delay
    const float x = RandomFloat(-1.0f, 1.0f);
    const float z = RandomFloat(-1.0f, 1.0f);
    CVector want(x, 0.0f, z);
    ASSERT_TRUE(want.NormaliseIfNonZero());
    GameSeed(77);
    CWorldObject& owner = world.Add(1143, CVector(0, 0, 0));
    Attach(owner, Event("AlwaysTrigger<>", "SpawnEffect<Objects={60003},RandomOrientation=1>")).Update(10);
    EXPECT_EQ(world.objects.back()->GetForward(), want);
    GameSeed(saved);
}

// ---- car effects --------------------------------------------------------------------------

TEST_F(Effects, CarEffects) {
    const std::string factorsOfTheFoundCars = "params 1.6 1 1 1 1 1.4 1 2500";
    const std::vector<SEffectCase> cases = {
        // Factors left out leave the handling alone; 0 would be lost for good and is kept small.
        {"params on the owner car",
         "CarParamsEffect<Acceleration=0.4,MaxSpeed=0,Lifetime=1500>",
         true,
         false,
         {"params 0.4 1 1 1 1 0.001 1 1500"}},
        {"params on a plain owner do nothing", "CarParamsEffect<Acceleration=2>", false, true, {}},
        {"params with Self 0 on the cars found",
         "CarParamsEffect<Acceleration=1.6,MaxSpeed=1.4,Lifetime=2500,Self=0>",
         false,
         true,
         {factorsOfTheFoundCars, factorsOfTheFoundCars}},
        {"spin about y by 180 degrees",
         "CarSpinEffect<Axis=1,Angle=180,Time=800>",
         true,
         false,
         {"spin 3.1415927 800 (0,1,0) 1"}},
        {"spin about no axis is none", "CarSpinEffect<Axis=4,Angle=180,Time=800>", true, false, {}},
        {"spin left without an axis is none", "CarSpinEffect<Angle=180>", true, false, {}},
        {"spin on a plain owner is dropped", "CarSpinEffect<Axis=0>", false, false, {}},
        {"rumble the cars found, not the owner",
         "CarRumbleEffect<Intensity=0.8,Time=400>",
         true,
         true,
         {"rumble 0.8 400", "rumble 0.8 400"}},
        {"pickup to the cars found", "CarPickupEffect<Type=1>", true, true, {"pickup 1", "pickup 1"}},
        {"no pickup of an unknown type", "CarPickupEffect<Type=500>", false, true, {}},
        {"no pickup left out", "CarPickupEffect<>", false, true, {}},
        {"turntable", "CarOnTwoWheelsEffect<Type=0,Time=900>", true, false, {"turntable 900"}},
        {"two wheels", "CarOnTwoWheelsEffect<Type=1,Time=900>", true, false, {"twowheels 900"}},
        {"invisible", "CarCrazyFX<Type=1,Time=3000>", true, false, {"invisible 3000 wheels"}},
        {"crazy bob", "CarCrazyFX<Type=2,Time=3000>", true, false, {"crazy 3000 1000 6 sprite"}},
        {"crazy 3 does nothing", "CarCrazyFX<Type=3,Time=3000>", true, false, {}},
    };
    RUN_CASES(cases);
}

TEST_F(Effects, CrazyTypeZeroPicksOneOfTwoAtRandom) {
    GameSeed(1);
    int invisible = 0, crazy = 0;
    for (int i = 0; i < 40; ++i) {
        CWorldObject& car = world.Add(1200 + i, CVector(), true, true);
        Attach(car, Event("AlwaysTrigger<>", "CarCrazyFX<Type=0,Time=3000>")).Update(10);
        const std::vector<std::string> log = TakeLog();
        if (log == std::vector<std::string>{"invisible 10000 body"}) {
            ++invisible;
        } else {
            ASSERT_EQ(log, (std::vector<std::string>{"crazy 3000 400 6 sprite",
                                                     "params 0.01 0.01 1e-04 5 1 1 1 3000"}));
            ++crazy;
        }
    }
    EXPECT_GT(invisible, 5);
    EXPECT_GT(crazy, 5);
}

TEST_F(Effects, BounceOffLiftsASpinningCarAndPushesAgainNextUpdate) {
    CWorldObject& truck = world.Add(60015, CVector(), true, true);
    CWorldObject& car = world.Add(60001, CVector(3, 0, 0), true, true);
    world.inVolume = {&car};
    world.velocity[&car] = CVector(3.6f, 0.0f, 0.0f);  // 90 % of the top speed of 4
    CEventController& controller =
        Attach(truck, Event("ProximityTrigger<ProxType=0,Radius=9,Self=0>", "CarBounceOff<Velocity=10>"));
    controller.Update(10);
    EXPECT_FLOAT_EQ(world.velocity[&car].y, 9.0f);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"spin 6.2831855 950 (1,0,0) 1", "sound 55038 (3,0,0) 2"}));
    // In the air now: the effect's update pushes once more (a quarter of the horizontal speed,
    // the vertical from the new ratio) and the firing of the same update leaves the car alone.
    const CVector flying(3.6f, 0.5f, 0.0f);
    world.velocity[&car] = flying;
    controller.Update(10);
    EXPECT_FLOAT_EQ(world.velocity[&car].x, 0.9f);
    EXPECT_FLOAT_EQ(world.velocity[&car].y, flying.Length() / 4.0f * 10.0f);
    EXPECT_TRUE(TakeLog().empty());
    const CVector after = world.velocity[&car];
    controller.Update(10);
    EXPECT_EQ(world.velocity[&car], after);

    // A car without a top speed gets no lift and no spin rather than a NaN.
    world.Car(car).topSpeed = 0.0f;
    world.velocity[&car] = CVector(3.0f, 0.0f, 0.0f);
    controller.Update(10);
    controller.Update(10);
    EXPECT_EQ(world.velocity[&car], CVector(0.75f, 0.0f, 0.0f));
}

TEST_F(Effects, ABouncedCarThatIsDeletedIsNotTouchedAgain) {
    CWorldObject& truck = world.Add(60015, CVector(), true, true);
    CWorldObject& car = world.Add(60001, CVector(3, 0, 0), true, true);
    world.inVolume = {&car};
    world.velocity[&car] = CVector(2.0f, 0.0f, 0.0f);
    CEventController& controller =
        Attach(truck, Event("ProximityTrigger<ProxType=0,Self=0>", "CarBounceOff<>"));
    controller.Update(10);
    world.inVolume.clear();
    world.cars.erase(&car);
    world.Delete(car);      // what the world does with a car a script destroyed
    controller.Update(10);  // ASan sees any touch of the deleted car
    SUCCEED();
}

TEST_F(Effects, CarOnlyEffectsAreDroppedFromPlainOwners) {
    CWorldObject& rock = world.Add(1300);
    CEventController& controller =
        Attach(rock, Event("AlwaysTrigger<>",
                           "CarSpinEffect<Axis=1>[and]CarOnTwoWheelsEffect<>[and]CarCrazyFX<>[and]"
                           "CarBounceOff<>[and]CarRumbleEffect<>[and]CarPickupEffect<>[and]"
                           "CarParamsEffect<>"));
    EXPECT_EQ(controller.GetEvents()[0]->GetEffects().size(), 3u);
}

}  // namespace
