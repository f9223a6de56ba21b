// Ground splats: what each kind does to a car on it, which cars a splat passes over, how it lies
// on the ground and follows it, and a splat's life in a running world from the car that drives
// onto it to its end.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "CarFixture.h"
#include "vehicle/SplodgeWO.h"
#include "world/ObjectScripts.h"
#include "world/WorldGrid.h"

namespace {

using ScriptLog = std::vector<std::pair<int, int>>;  // (script file, lifetime)

// Every object's controller records the script files added to it.
struct RecordingScripts : CObjectScripts {
    ScriptLog added;
    bool AddScriptEvents(int scriptFileId, int lifetimeMs) override {
        added.emplace_back(scriptFileId, lifetimeMs);
        return true;
    }
};
struct RecordingScriptHost : CScriptHost {
    std::unique_ptr<CObjectScripts> CreateEventController() override {
        return std::make_unique<RecordingScripts>();
    }
};

// The race's view of the splats, for the trace.
struct SplatRaceHost : FakeRaceHost {
    std::vector<const CWorldObject*> made, expired;
    void OnSplatMade(const CWorldObject& splat) override { made.push_back(&splat); }
    void OnSplatExpired(const CWorldObject& splat) override { expired.push_back(&splat); }
};

const ScriptLog& Scripts(const CCarObject& car) {
    return dynamic_cast<RecordingScripts&>(*car.GetEventController()).added;
}

class SplatTest : public ::testing::Test {
protected:
    static constexpr int kTruck = 60016;

    void SetUp() override {
        SetScriptHost(&m_scripts);
        m_world = std::make_unique<CarWorld>();
        for (int id : {CSplodgeWO::kSpin, CSplodgeWO::kGlue, CSplodgeWO::kIce, CSplodgeWO::kMud})
            m_world->services.factoryTypes[id] = CSplodgeWO::kFactoryType;
        // The jam truck: a car of factory type 22 on the car's asset values.
        m_world->services.assets[kTruck] = m_world->services.assets[CarWorld::kCar];
        m_world->services.sphereRadius[kTruck] = 4.5f;
        m_world->services.factoryTypes[kTruck] = 22;
        m_world->world->Types().Register(22, {[](int asset, int) -> std::unique_ptr<CWorldObject> {
                                                  return std::make_unique<CCarObject>(asset);
                                              },
                                              true, true});
    }
    void TearDown() override {
        m_world.reset();
        SetScriptHost(nullptr);
    }
    // A car standing on the flat ground after a few frames, so that its pose fit found it supported.
    CCarObject* SettledCar(const CVector& at, int asset = CarWorld::kCar) {
        auto* car = dynamic_cast<CCarObject*>(m_world->world->CreateObjectAt(asset, at.x, at.y, at.z, -1));
        EXPECT_NE(car, nullptr);
        return car;
    }
    void Settle() {
        m_world->Run(400);
        for (CWorldObject* o : m_world->world->GetActiveObjectList())
            ASSERT_TRUE(static_cast<CCarObject*>(o)->IsSupported());
    }
    CSplodgeWO* Splat(int asset, const CVector& at, int lifetimeMs = 10000) {
        CWorldObject* o = m_world->world->CreateObjectAt(asset, at.x, at.y, at.z, lifetimeMs);
        EXPECT_NE(o, nullptr);
        return dynamic_cast<CSplodgeWO*>(o);
    }

    RecordingScriptHost m_scripts;
    std::unique_ptr<CarWorld> m_world;
};

TEST_F(SplatTest, EachKindActsOnTheCarOnItAsItsTableSays) {
    struct Case {
        const char* name;
        int splat;
        std::function<void(CCarObject&, const CSplodgeWO&)> prepare;
        ScriptLog scripts;
        int32_t cooldown;
        float speed;  // after the splat; < 0: the speed is not looked at
    };
    const auto none = [](CCarObject&, const CSplodgeWO&) {};
    const auto moving = [](float v) {
        return [v](CCarObject& c, const CSplodgeWO&) { c.SetVelocity(CVector(0, 0, v)); };
    };
    const Case cases[] = {
        {"spin splat spins a car", CSplodgeWO::kSpin, none, {{50069, 200}}, 1500, -1},
        {"spin splat passes a car already spinning",
         CSplodgeWO::kSpin,
         [](CCarObject& c, const CSplodgeWO&) { c.StartSpin(1.0f, 1000, CVector(0, 1, 0), false); },
         {},
         -1,
         -1},
        {"glue cuts a fast car to its crawl", CSplodgeWO::kGlue, moving(1.0f), {}, 200, 0.25f},
        {"glue leaves a car slower than its crawl", CSplodgeWO::kGlue, moving(0.2f), {}, -1, 0.2f},
        {"ice sends a car crazy", CSplodgeWO::kIce, none, {{50072, 200}}, 2000, -1},
        {"ice passes a crazy car",
         CSplodgeWO::kIce,
         [](CCarObject& c, const CSplodgeWO&) { c.StartCrazy(1000, 200, 1.0f, false); },
         {},
         -1,
         -1},
        {"ice passes an invisible car",
         CSplodgeWO::kIce,
         [](CCarObject& c, const CSplodgeWO&) { c.StartInvisibility(1000, false); },
         {},
         -1,
         -1},
        {"mud catches a car low on it", CSplodgeWO::kMud, none, {{50074, 200}}, 800, -1},
        {"mud misses a car at its reach",
         CSplodgeWO::kMud,
         [](CCarObject& c, const CSplodgeWO& s) {
             CVector p = c.GetPosition();
             p.y = s.GetPosition().y + CSplodgeWO::kMudReach;
             c.SetPosition(p);
         },
         {},
         -1,
         -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        CCarObject* car = SettledCar(CVector(0, 0, 0));
        ASSERT_NO_FATAL_FAILURE(Settle());
        CSplodgeWO* splat = Splat(k.splat, CVector(3, 0, 2));
        ASSERT_NE(splat, nullptr);
        k.prepare(*car, *splat);
        splat->AffectCars(kReferenceUpdateMs);
        EXPECT_EQ(Scripts(*car), k.scripts);
        EXPECT_EQ(car->GetPickupTimer(), k.cooldown);
        if (k.speed >= 0) { EXPECT_NEAR(car->GetVelocity().Length(), k.speed, 1e-5f); }
        // Every frame on the splat renews the effect.
        splat->AffectCars(kReferenceUpdateMs);
        EXPECT_EQ(Scripts(*car).size(), 2 * k.scripts.size());
    }
}

TEST_F(SplatTest, OnlySupportedCarsThatAreNoTruckAndTheFirstDelayedCarEndsThePass) {
    // A car falling onto the splat is in the air: no effect.
    {
        CCarObject* falling = SettledCar(CVector(0, 7, 0));
        m_world->Frame(50);
        ASSERT_FALSE(falling->IsSupported());
        CSplodgeWO* splat = Splat(CSplodgeWO::kSpin, CVector(0, 0, 0));
        splat->AffectCars(kReferenceUpdateMs);
        EXPECT_TRUE(Scripts(*falling).empty());
    }
    // The jam truck drives through its own load.
    TearDown();
    SetUp();
    {
        CCarObject* truck = SettledCar(CVector(0, 0, 0), kTruck);
        ASSERT_NO_FATAL_FAILURE(Settle());
        Splat(CSplodgeWO::kSpin, CVector(0, 0, 0))->AffectCars(kReferenceUpdateMs);
        EXPECT_TRUE(Scripts(*truck).empty());
        EXPECT_EQ(truck->GetPickupTimer(), -1);
    }
    // Two cars on one splat: a delayed car ends the pass for the cars after it in the list, not
    // for those before it.
    for (int delayed : {0, 1}) {
        SCOPED_TRACE(delayed);
        TearDown();
        SetUp();
        CCarObject* cars[2] = {SettledCar(CVector(-5, 0, 0)), SettledCar(CVector(5, 0, 0))};
        ASSERT_NO_FATAL_FAILURE(Settle());
        cars[delayed]->SetCollisionDelay(1000);
        Splat(CSplodgeWO::kSpin, CVector(0, 0, 0))->AffectCars(kReferenceUpdateMs);
        EXPECT_TRUE(Scripts(*cars[delayed]).empty());
        const CCarObject& other = *cars[1 - delayed];
        EXPECT_EQ(Scripts(other).empty(), delayed == 0);
    }
}

TEST_F(SplatTest, LiesAboveTheGroundTiltedToItAndReadsItAgainEveryEleventhUpdate) {
    // Three grounds: flat at 0 (the world's), flat at 4, and a slope rising along x.
    auto ground = [this](std::function<void(CTerrainMapper&)> add) {
        auto t = std::make_unique<CWorldTopography>();
        CVector min, max;
        m_world->world->GetWorldBounds(min, max);
        t->SetWorldBounds(min, max);
        t->Init(25, 25, 11, 11, -116, -116);
        add(*t);
        return t;
    };
    auto raised = ground([](CTerrainMapper& t) { AddQuad(t, -116, -116, 150, 150, 4.0f); });
    auto higher = ground([](CTerrainMapper& t) { AddQuad(t, -116, -116, 150, 150, 8.0f); });
    auto slope = ground([](CTerrainMapper& t) {
        // y = x / 2 over the whole world.
        const CVector a(-116, -58, -116), b(-116, -58, 150), c(150, 75, -116), d(150, 75, 150);
        t.AddTriangle(a, b, c);
        t.AddTriangle(d, c, b);
    });

    CSplodgeWO* splat = Splat(CSplodgeWO::kIce, CVector(10, 50, 10));
    ASSERT_NE(splat, nullptr);
    EXPECT_FLOAT_EQ(splat->GetPosition().y, 1.5f);

    m_world->race.topography = raised.get();
    splat->Update(20);  // the first update places it again
    EXPECT_FLOAT_EQ(splat->GetPosition().y, 5.5f);
    m_world->race.topography = higher.get();
    for (int i = 2; i <= 11; ++i) splat->Update(20);
    EXPECT_FLOAT_EQ(splat->GetPosition().y, 5.5f);
    splat->Update(20);  // the twelfth
    EXPECT_FLOAT_EQ(splat->GetPosition().y, 9.5f);

    m_world->race.topography = slope.get();
    splat->SetPosition(CVector(20, 0, 0));
    EXPECT_NEAR(splat->GetPosition().y, 11.5f, 1e-3f);
    const CVector normal = CVector(-1, 2, 0).Normalised();
    const CVector up = splat->GetUp().Normalised();
    EXPECT_NEAR(up.Dot(normal), 1.0f, 1e-4f);
    EXPECT_NEAR(splat->GetForward().Dot(up), 0.0f, 1e-4f);
}

TEST_F(SplatTest, ASplatActsOnTheNextCarThatDrivesOntoItThenExpiresAndIsFreed) {
    SplatRaceHost race;
    race.topography = &m_world->terrain;
    SetRaceHost(&race);
    CCarObject* car = SettledCar(CVector(0, 0, -80));
    ScriptedDriver driver;
    car->SetDriver(&driver);
    ASSERT_NO_FATAL_FAILURE(Settle());
    CSplodgeWO* splat = Splat(CSplodgeWO::kSpin, CVector(0, 0, -30), 3000);
    ASSERT_NE(splat, nullptr);
    driver.record.throttle = 127;

    int touchedAt = -1, frame = 0;
    for (; frame < 200 && touchedAt < 0; ++frame) {
        m_world->Frame(50);
        if (!Scripts(*car).empty()) touchedAt = frame;
    }
    ASSERT_GE(touchedAt, 0) << "the car never reached the splat";
    EXPECT_EQ(Scripts(*car).front(), std::make_pair(50069, 200));
    EXPECT_GT(car->GetPickupTimer(), 1400);
    ASSERT_EQ(race.made.size(), 1u);
    EXPECT_EQ(race.made[0], splat);
    EXPECT_TRUE(race.expired.empty());

    // The car drives off; its cooldown runs out, the splat's lifetime too, and the world frees it.
    auto present = [this](const CWorldObject* o) {
        for (const auto& p : m_world->world->GetObjectList())
            if (p.get() == o) return true;
        return false;
    };
    for (int i = 0; i < 80 && present(splat); ++i) m_world->Frame(50);
    EXPECT_FALSE(present(splat));
    ASSERT_EQ(race.expired.size(), 1u);
    EXPECT_EQ(race.made.size(), 1u);
    EXPECT_EQ(car->GetPickupTimer(), -1);
    SetRaceHost(&m_world->race);
}

// The glue holds a car to its crawl as long at any update length: it cuts the speed once a
// reference update, so a car at short updates does not crawl slower for being cut more often (it
// took 35 to 45% longer through at 2 to 8 ms when cut in every update, and 15% at 16 ms while
// the drive went on from the speed before the cut).
TEST_F(SplatTest, TheGlueHoldsACarAsLongAtAnyUpdateLength) {
    // The time from the sphere's near edge to its far one, at full throttle from a standstill, the
    // mean over four starting places (a crossing is seen to the update).
    const auto crossing = [this](uint32_t dt) {
        int sum = 0;
        for (float from : {-80.0f, -79.0f, -78.0f, -77.0f}) {
            TearDown();
            SetUp();
            CCarObject* car = SettledCar(CVector(0, 0, from));
            ScriptedDriver driver;
            car->SetDriver(&driver);
            Settle();
            Splat(CSplodgeWO::kGlue, CVector(0, 0, -30), 100000);
            driver.record.throttle = 127;
            int entered = -1, t = 0;
            for (; t < 20000 && car->GetPosition().z < -24.0f; t += int(dt)) {
                m_world->Frame(dt);
                if (entered < 0 && car->GetPosition().z >= -36.0f) entered = t;
            }
            car->SetDriver(nullptr);
            sum += entered < 0 ? 0 : t - entered;
        }
        return sum / 4;
    };
    const int reference = crossing(kReferenceUpdateMs);
    ASSERT_GT(reference, 500) << "the glue holds the car to a crawl";
    for (uint32_t dt : {2u, 4u, 8u, 16u, 25u})
        EXPECT_NEAR(crossing(dt), reference, reference / 10)
            << "through the glue at " << dt << " ms against " << reference << " ms at 33 ms";
}

TEST_F(SplatTest, ComputerDriversSeeTheFirstSplatInTheCellOfANodeAhead) {
    auto at = [](int column, int row, float dx = 0, float dz = 0) {
        return CVector(CWorldGrid::CellToWorldX(column) + dx, 0, CWorldGrid::CellToWorldZ(row) + dz);
    };
    const CVector nodes[3] = {at(2, 3), at(3, 3), at(4, 3)};
    const CWorldContent& world = *m_world->world;
    EXPECT_EQ(FindSplatInCells(world, nodes, 3), nullptr);
    Splat(CSplodgeWO::kGlue, at(5, 3, -12, 0));  // the next cell, though near the last node
    EXPECT_EQ(FindSplatInCells(world, nodes, 3), nullptr);
    CSplodgeWO* first = Splat(CSplodgeWO::kMud, at(4, 3, 12, -12));
    EXPECT_EQ(FindSplatInCells(world, nodes, 3), first);
    CSplodgeWO* nearer = Splat(CSplodgeWO::kIce, at(2, 3));  // later in the list
    EXPECT_EQ(FindSplatInCells(world, nodes, 3), first);
    EXPECT_EQ(FindSplatInCells(world, nodes, 1), nearer);
}

}  // namespace
