// Stunt pieces, the loop and the water piece on the physics tests' flat world: what each does to
// a car in its volumes, the timing of the cannon, the pit, the loop and the water, the pieces'
// stillness while the race is paused, and cars that leave the world while a piece holds them.
// Pieces stand at the origin at rotation 0 (facing -z, the route running +z), so their own frame
// is the world's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "CarFixture.h"
#include "vehicle/LoopTrackObject.h"
#include "vehicle/StuntTrackObjects.h"
#include "vehicle/WaterTrackObject.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The race's view: paused or not, and what the trace would write.
struct StuntRaceHost : FakeRaceHost {
    bool paused = false;
    std::vector<std::string> lines;
    bool IsPaused() override { return paused; }
    void OnStuntEntered(const CWorldObject& piece, const CWorldObject&) override {
        lines.push_back("stunt " + std::to_string(piece.GetFactoryType()));
    }
    void OnStuntLeft(const CWorldObject& piece, const CWorldObject&) override {
        lines.push_back("left " + std::to_string(piece.GetFactoryType()));
    }
    void OnCarRespawned(const CWorldObject&) override { lines.push_back("respawn"); }
    int Count(const std::string& line) const { return int(std::count(lines.begin(), lines.end(), line)); }
};

// Piece assets: one per factory type, the water's with its box.
constexpr int kBarrel = 15221, kLoop = 15202, kPit = 15219, kSideForce = 15211, kTimedDeath = 15224,
              kCannon = 15226, kWater = 15274;

class StuntTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_world = std::make_unique<CarWorld>();
        m_race = StuntRaceHost();
        SetRaceHost(&m_race);
        m_race.topography = &m_world->terrain;
        auto& s = m_world->services;
        // The car meets boxes with a box round its body as the content's cars do.
        s.boxSize[CarWorld::kCar] = CVector(12, 4, 8);
        for (auto [asset, type] : {std::pair{kBarrel, stunt::kBarrelType},
                                   {kLoop, stunt::kLoopType},
                                   {kPit, stunt::kPitType},
                                   {kSideForce, stunt::kSideForceType},
                                   {kTimedDeath, stunt::kTimedDeathType},
                                   {kCannon, stunt::kCannonType},
                                   {kWater, stunt::kWaterType},
                                   {16277, stunt::kWaterType},
                                   {16279, stunt::kWaterType},
                                   {15275, stunt::kWaterType}})
            s.factoryTypes[asset] = type;
        s.floats[{kBarrel, 357, 0}] = 10.0f;
        s.ints[{kBarrel, 360, 0}] = 900;
        s.ints[{kBarrel, 361, 0}] = 2;
    }
    void TearDown() override {
        m_world.reset();
        SetRaceHost(nullptr);
    }
    template <class T = CTrackObject>
    T* Piece(int asset, int rotation = 0, const CVector& at = CVector()) {
        CWorldObject* o = m_world->world->CreateObjectAt(asset, at.x, at.y, at.z, -1);
        auto* piece = dynamic_cast<T*>(o);
        EXPECT_NE(piece, nullptr) << asset;
        if (auto* track = dynamic_cast<CTrackObject*>(o)) track->SetRotation(rotation);
        return piece;
    }
    // A car that has stood long enough on the ground to be respawned, far from every piece, then
    // put where the test wants it (its contact points follow, so it is still on the ground when
    // put at ground level).
    CCarObject* Car(const CVector& at, const CVector& velocity = CVector()) {
        CCarObject* car = m_world->MakeCar(CVector(100, 0, 100));
        EXPECT_NE(car, nullptr);
        m_world->Run(300);
        Put(*car, at, velocity);
        return car;
    }
    void Put(CCarObject& car, const CVector& at, const CVector& velocity = CVector()) {
        car.SetPosition(at);
        car.SetVelocity(velocity);
        // Its contact points find the ground (or none) where it now stands; below the ground
        // (in the water) it is left as put.
        if (at.y >= 0.0f) m_world->world->StepActiveObjects(1);
    }
    // The objects' updates only: the cars stay where the test puts them.
    void Updates(int frames, uint32_t dt) {
        for (int i = 0; i < frames; ++i) m_world->world->UpdateObjects(dt);
    }
    // A fresh world with the piece and a car where the piece takes hold of it in one update.
    CCarObject* CarHeldBy(int asset, const CVector& at, CTrackObject*& piece) {
        TearDown();
        SetUp();
        piece = Piece(asset);
        CCarObject* car = Car(at);
        Updates(1, 25);
        return car;
    }
    bool Present(const CWorldObject* o) const {
        for (const auto& p : m_world->world->GetObjectList())
            if (p.get() == o) return true;
        return false;
    }

    std::unique_ptr<CarWorld> m_world;
    StuntRaceHost m_race;
};

TEST_F(StuntTest, APausedRaceLeavesEveryPieceUntouched) {
    struct Case {
        int asset, type;
        CVector car, velocity;
    };
    const Case cases[] = {
        {kBarrel, stunt::kBarrelType, {0, 10, 16}, {0, 0, 2}},
        {kCannon, stunt::kCannonType, {0, 0, 4}, {}},
        {kPit, stunt::kPitType, {0, 0, 16}, {}},
        {kSideForce, stunt::kSideForceType, {0, 0, 0}, {}},
        {kTimedDeath, stunt::kTimedDeathType, {0, 0, 0}, {}},
        {kLoop, stunt::kLoopType, {7, 0, 25}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asset);
        TearDown();
        SetUp();
        CTrackObject* piece = Piece(c.asset);
        CCarObject* car = Car(c.car, c.velocity);
        m_race.lines.clear();
        m_race.paused = true;
        Updates(3, 25);
        EXPECT_TRUE(m_race.lines.empty());
        EXPECT_EQ(car->GetStuntState(), CCarObject::STUNT_NONE);
        m_race.paused = false;
        Put(*car, c.car, c.velocity);
        Updates(1, 25);
        EXPECT_EQ(m_race.Count("stunt " + std::to_string(c.type)), 1);
        (void)piece;
    }
}

// A pause stops the pieces' clocks where they stand: the crusher's cycle, the cannon's hold and
// the pit's sinking carry on from there afterwards.
TEST_F(StuntTest, APausedRaceStopsThePiecesClocks) {
    struct Case {
        const char* name;
        int asset;
        CVector car;
        std::function<uint32_t(CTrackObject&)> clock;
    };
    const Case cases[] = {
        {"the crusher's cycle",
         kTimedDeath,
         {100, 0, 100},
         [](CTrackObject& p) { return uint32_t(dynamic_cast<CTimedDeathTrackObject&>(p).GetClock()); }},
        {"the cannon's hold",
         kCannon,
         {0, 0, 4},
         [](CTrackObject& p) {
             const auto& loaded = dynamic_cast<CCannonTrackObject&>(p).GetLoaded();
             return loaded.empty() ? 0u : loaded[0].time;
         }},
        {"the pit's sinking",
         kPit,
         {0, 0, 16},
         [](CTrackObject& p) {
             const auto& sinking = dynamic_cast<CDoDTrackObject&>(p).GetSinking();
             return sinking.empty() ? 0u : sinking[0].time;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        CTrackObject* piece = Piece(c.asset);
        Car(c.car);
        Updates(4, 25);
        const uint32_t before = c.clock(*piece);
        ASSERT_GT(before, 0u);
        m_race.paused = true;
        Updates(40, 25);
        EXPECT_EQ(c.clock(*piece), before);
        m_race.paused = false;
        Updates(1, 25);
        EXPECT_EQ(c.clock(*piece), before + 25);
    }
}

TEST_F(StuntTest, TheBarrelRollsOnlyAnAirborneCarFasterThanItsMinimum) {
    struct Case {
        const char* name;
        CVector at, velocity;
        bool rolled;
    };
    const Case cases[] = {
        {"airborne and fast", {0, 10, 16}, {0, 0, 2}, true},
        {"airborne, 1.4 across the ground but climbing fast", {0, 10, 16}, {0, 3, 1.4f}, false},
        {"fast on the ground", {0, 0, 12}, {0, 0, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        auto* barrel = Piece<CBarrelStuntObject>(kBarrel);
        ASSERT_NE(barrel, nullptr);
        EXPECT_EQ(barrel->GetRollDuration(), 900);
        EXPECT_EQ(barrel->GetRollAxis(), CVector(0, 0, 1));
        CCarObject* car = Car(c.at, c.velocity);
        ASSERT_EQ(car->IsOnGround(), c.at.y == 0.0f);
        Updates(1, 25);
        EXPECT_EQ(car->IsSpinActive(), c.rolled);
        if (c.rolled) {
            EXPECT_FLOAT_EQ(car->GetVelocity().y, 0.2f);
        }
    }
}

// A car held in the barrel's roll sphere is rolled (lifted, spun, heard), and one in the water
// splashes, once each 33 ms at any update length, and at most once an update (in every update,
// the lift held a car at 4 ms updates on its way up twice as high as at 33 ms).
TEST_F(StuntTest, TheBarrelRollsAndTheWaterSplashesOnceA33MsUpdate) {
    struct Case {
        int asset;
        CVector at, velocity;
        int sound;
    } cases[] = {{kBarrel, {0, 10, 16}, {0, 0, 2}, 51171}, {kWater, {32, -5, -32}, {}, 51120}};
    for (const Case& p : cases) {
        for (uint32_t dt : {33u, 4u, 6u, 11u, 50u}) {
            SCOPED_TRACE(std::to_string(p.asset) + " at " + std::to_string(dt) + " ms");
            TearDown();
            SetUp();
            Piece(p.asset);
            CCarObject* car = Car(p.at, p.velocity);
            const uint32_t updates = 200 / dt + 1;
            for (uint32_t i = 0; i < updates; ++i) {
                Put(*car, p.at, p.velocity);
                Updates(1, dt);
            }
            const auto& sounds = m_world->services.sounds;
            const auto heard = std::count_if(sounds.begin(), sounds.end(),
                                             [&p](const auto& s) { return s.first == p.sound; });
            // The water's reference updates run with the piece, so one more or less may begin in
            // the time its car is in.
            const double each33 = std::min(double(updates), double(updates * dt) / kReferenceUpdateMs);
            EXPECT_NEAR(double(heard), each33, p.asset == kWater ? 1.0 : 0.99);
        }
    }
}

// The barrel's other volumes: a car that fell short into the catch box below the landing is put
// back; the roll turns the way the piece's direction flag says.
TEST_F(StuntTest, TheBarrelPutsBackACarInItsCatchBoxAndRollsTheWayItsFlagSays) {
    struct Case {
        const char* name;
        int direction;  // data 362
        CVector at, velocity;
        bool putBack;
        float spin;  // 0: not rolled
    };
    const Case cases[] = {
        {"in the catch box, 32 along the route and 12 down", 0, {0, -12, 32}, {}, true, 0.0f},
        {"beside the catch box", 0, {0, -12, 50}, {}, false, 0.0f},
        {"rolled with flag 0: a whole turn one way", 0, {0, 10, 16}, {0, 0, 2}, false, 2.0f * kPi},
        {"rolled with flag 1: a whole turn the other way", 1, {0, 10, 16}, {0, 0, 2}, false, -2.0f * kPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        m_world->services.ints[{kBarrel, 362, 0}] = c.direction;
        Piece<CBarrelStuntObject>(kBarrel);
        CCarObject* car = Car(c.at, c.velocity);
        m_race.lines.clear();
        Updates(1, 25);
        EXPECT_EQ(m_race.Count("respawn"), c.putBack ? 1 : 0);
        EXPECT_EQ(car->IsSpinActive(), c.spin != 0.0f);
        if (c.spin != 0.0f) {
            EXPECT_FLOAT_EQ(car->GetSpinStrength(), c.spin);
        }
    }
}

// The barrel's centre sphere pushes a car in it back along the piece (0.02 on each contact point),
// turned with the piece; a car outside the sphere is not pushed.
TEST_F(StuntTest, TheBarrelsCentrePushesACarBackAlongThePiece) {
    // What one update of the barrel adds to the first contact point's forces, the car's own
    // share taken out by the same update of a car outside every volume of the barrel.
    const auto pushed = [this](int rotation, const CVector& at) {
        TearDown();
        SetUp();
        Piece<CBarrelStuntObject>(kBarrel, rotation);
        CCarObject* car = Car(at);
        const CVector before = car->GetContactPoint(0)->GetForceSum();
        Updates(1, 25);
        return car->GetContactPoint(0)->GetForceSum() - before;
    };
    const std::pair<int, CVector> cases[] = {
        {0, {0, 0, 1}}, {1, {1, 0, 0}}, {2, {0, 0, -1}}, {3, {-1, 0, 0}}};
    for (const auto& [rotation, backward] : cases) {
        SCOPED_TRACE(rotation);
        const CVector own = pushed(rotation, CVector(-60, 0, -60));
        const CVector push = pushed(rotation, CVector(0, 0, 0)) - own;
        EXPECT_NEAR((push - backward * CBarrelStuntObject::kCentrePush).Length(), 0.0f, 1e-5f);
    }
}

TEST_F(StuntTest, TheCannonHoldsACarFor200MsThenFiresItAndWillNotTakeItAgainFor400) {
    auto* cannon = Piece<CCannonTrackObject>(kCannon);
    CCarObject* car = Car(CVector(0, 0, 4), CVector(0, 0, 1));
    int firedAt = -1;
    for (int t = 50; t <= 300 && firedAt < 0; t += 50) {
        Updates(1, 50);
        if (car->GetPosition().y > 20.0f)
            firedAt = t;
        else
            EXPECT_EQ(car->GetVelocity(), CVector(0, 0, 0)) << "held at " << t;
    }
    EXPECT_EQ(firedAt, 250);  // the first frame past 200 ms
    // Fired along the route from the mouth, 30 up and 25 on (the car's own update follows).
    car->SetVelocity(CVector(0, 0, 0));
    cannon->Fire(*car);
    EXPECT_NEAR((car->GetPosition() - CVector(0, 30, 25)).Length(), 0.0f, 1e-3f);
    EXPECT_NEAR((car->GetVelocity() - CVector(0, 0.9f, 2.1f)).Length(), 0.0f, 1e-4f);
    // Back in the barrel while its record lasts: left alone; once the record goes, loaded again.
    Put(*car, CVector(0, 0, 4), CVector(0, 0, 1));
    Updates(3, 50);  // 400 ms in all: the record still stands
    EXPECT_EQ(cannon->GetLoaded().size(), 1u);
    EXPECT_FALSE(cannon->GetLoaded()[0].holding);
    Updates(1, 50);
    EXPECT_TRUE(cannon->GetLoaded().empty());
    EXPECT_EQ(m_race.Count("left 20"), 1);
    Updates(1, 50);
    ASSERT_EQ(cannon->GetLoaded().size(), 1u);
    EXPECT_TRUE(cannon->GetLoaded()[0].holding);
}

TEST_F(StuntTest, ThePitsHandlingFactorFollowsTheSlideThreshold) {
    const std::pair<float, float> cases[] = {
        {8.0f, 1.6f}, {9.9f, 1.6f}, {10.9f, 1.0f}, {11.9f, 0.4f}, {13.0f, 0.4f}};
    for (auto [threshold, factor] : cases)
        EXPECT_NEAR(CDoDTrackObject::HandlingFactor(threshold), factor, 1e-5f);
}

TEST_F(StuntTest, APitSlowsAMovingCarButSwallowsOneThatStops) {
    auto* pit = Piece<CDoDTrackObject>(kPit);
    CCarObject* car = Car(CVector(0, 0, 16), CVector(0, 0, 0.5f));
    for (int i = 0; i < 20; ++i) {
        car->SetVelocity(CVector(0, 0, 0.5f));
        Updates(1, 25);
    }
    EXPECT_EQ(car->GetStuntState(), CCarObject::STUNT_PIT);
    EXPECT_TRUE(car->IsEffectRunning(CCarObject::EFFECT_HANDLING));
    EXPECT_TRUE(pit->GetSinking().empty());
    EXPECT_EQ(m_race.Count("respawn"), 0);
    // Stopped: it sinks, and comes back on the route once its body is below -3.9.
    car->SetVelocity(CVector(0, 0, 0));
    int ms = 0;
    for (; ms < 10000 && m_race.Count("respawn") == 0; ms += 25) {
        Updates(1, 25);
        if (!pit->GetSinking().empty()) {
            EXPECT_GT(car->GetBodyPivot()->GetPosition().y, CDoDTrackObject::kFinalDepth);
        }
    }
    EXPECT_EQ(m_race.Count("respawn"), 1);
    EXPECT_GT(ms, 500);
    Updates(1, 25);  // out of the pit: let go
    EXPECT_EQ(car->GetStuntState(), CCarObject::STUNT_NONE);
    EXPECT_TRUE(pit->GetCaught().empty());
    EXPECT_EQ(m_race.Count("left 17"), 1);
}

// The pit's sinking goes by the time that passed, not by the updates: at 4 ms a frame a stopped
// car went under in a few tenths of a second, at 50 ms in 8 s, and a car held longer than the
// stand-still watchdog's patience was put back by the watchdog instead of the pit.
TEST_F(StuntTest, AStoppedCarGoesUnderThePitInTheSameTimeAtAnyFrameTime) {
    const auto goesUnderAfter = [this](uint32_t dt) {
        TearDown();
        SetUp();
        auto* pit = Piece<CDoDTrackObject>(kPit);
        CCarObject* car = Car(CVector(0, 0, 16));
        const CVector upright = car->GetBodyPivot()->GetForward().Normalised();
        int ms = 0;
        float tipped = 0.0f;  // the body's tip just before it was put back, in radians
        for (; ms < 20000 && m_race.Count("respawn") == 0; ms += int(dt)) {
            Updates(1, dt);
            if (!pit->GetSinking().empty()) {
                const float cosine = car->GetBodyPivot()->GetForward().Normalised().Dot(upright);
                tipped = std::acos(std::clamp(cosine, -1.0f, 1.0f));
            }
        }
        EXPECT_EQ(m_race.Count("respawn"), 1) << dt << " ms";
        return std::pair{ms, tipped};
    };
    const auto [reference, referenceTip] = goesUnderAfter(33);
    EXPECT_GT(reference, 4000);
    EXPECT_LT(reference, 6000);
    for (uint32_t dt : {4u, 8u, 16u, 25u, 50u}) {
        const auto [ms, tip] = goesUnderAfter(dt);
        EXPECT_NEAR(ms, reference, 0.03 * reference + 2 * dt) << dt << " ms";
        EXPECT_NEAR(tip, referenceTip, 0.1f * std::abs(referenceTip)) << dt << " ms";
    }
}

// A car driven into the pit on the brake comes to rest in the mud and goes under at any frame
// time, after about as long as at 33 ms.
TEST_F(StuntTest, ACarBrakingIntoThePitGoesUnderAtAnyFrameTime) {
    const auto goesUnderAfter = [this](uint32_t dt) {
        TearDown();
        SetUp();
        Piece<CDoDTrackObject>(kPit);
        ScriptedDriver driver;
        CCarObject* car = Car(CVector(0, 0, -12), CVector(0, 0, 1.5f));
        car->SetDriver(&driver);
        driver.record.throttle = -127;
        driver.record.brake = 127;
        int ms = 0;
        for (; ms < 20000 && m_race.Count("respawn") == 0; ms += int(dt)) m_world->Frame(dt);
        EXPECT_EQ(m_race.Count("respawn"), 1) << dt << " ms";
        return ms;
    };
    const int reference = goesUnderAfter(33);
    for (uint32_t dt : {4u, 6u, 16u, 25u, 50u})
        EXPECT_NEAR(goesUnderAfter(dt), reference, 0.15 * reference) << dt << " ms";
}

// A car is put back at the route node it reached last, which may lie in the pit itself: there it
// stands again, at a standstill, and would be swallowed over and over. The pit lets a car it has
// put back pass until it has been through and out; after that the pit takes it as any other.
TEST_F(StuntTest, APitLetsACarItPutBackPassOnceThenTakesItAgain) {
    auto* pit = Piece<CDoDTrackObject>(kPit);
    CCarObject* car = Car(CVector(0, 0, 16));
    const auto swallow = [&] {
        for (int ms = 0; ms < 10000 && m_race.Count("respawn") == 0; ms += 25) Updates(1, 25);
    };
    swallow();
    ASSERT_EQ(m_race.Count("respawn"), 1);
    struct Step {
        const char* what;
        CVector at;  // where the car stands, at a standstill
        int ms;      // for how long
        bool taken;  // held by the pit in that time
    } steps[] = {
        {"put back on a node in the pit: let go, longer than its 3 s delay", {0, 0, 10}, 4000, false},
        {"through and out of the pit", {0, 0, 80}, 500, false},
        {"in it again: taken as before", {0, 0, 16}, 500, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        m_race.lines.clear();
        Put(*car, step.at);
        bool taken = false;
        for (int ms = 0; ms < step.ms; ms += 25) {
            Updates(1, 25);
            taken = taken || car->GetStuntState() == CCarObject::STUNT_PIT || !pit->GetSinking().empty();
        }
        EXPECT_EQ(taken, step.taken);
        EXPECT_EQ(m_race.Count("stunt 17"), step.taken ? 1 : 0);
    }
    // A car put back that does not come to the pit within 10 s is taken on its next visit.
    m_race.lines.clear();
    swallow();
    ASSERT_EQ(m_race.Count("respawn"), 1);
    Put(*car, CVector(0, 0, 80));
    Updates(10100 / 25, 25);
    Put(*car, CVector(0, 0, 16));
    Updates(1, 25);
    EXPECT_EQ(car->GetStuntState(), CCarObject::STUNT_PIT);
}

TEST_F(StuntTest, TheSidePushMoves024UnitsAt25MsTurnedWithThePiece) {
    const std::pair<int, CVector> cases[] = {
        {0, {0.24f, 0, 0}}, {1, {0, 0, -0.24f}}, {2, {-0.24f, 0, 0}}, {3, {0, 0, 0.24f}}};
    for (const auto& [rotation, step] : cases) {
        SCOPED_TRACE(rotation);
        TearDown();
        SetUp();
        auto* side = Piece<CSideForceTrackObject>(kSideForce, rotation);
        EXPECT_NEAR((side->PushStep(25) - step).Length(), 0.0f, 1e-5f);
        CCarObject* car = Car(CVector(0, 0, 0));
        ASSERT_TRUE(car->IsOnGround());
        const CVector before = car->GetPosition();
        Updates(1, 25);
        EXPECT_NEAR((car->GetPosition() - before - step).Length(), 0.0f, 1e-4f);
    }
    // Off the ground it is not pushed; in the drop box it is put back on the route.
    TearDown();
    SetUp();
    Piece<CSideForceTrackObject>(kSideForce);
    CCarObject* car = Car(CVector(0, 6, 0), CVector(0, 0.5f, 0));
    ASSERT_FALSE(car->IsOnGround());
    const CVector before = car->GetPosition();
    Updates(1, 25);
    EXPECT_EQ(car->GetPosition(), before);
    Put(*car, CVector(32, 0, 0));
    Updates(1, 25);
    EXPECT_EQ(m_race.Count("respawn"), 1);
}

// The side-force piece drops a car that misses into its drop box and puts it back, maybe on the
// piece itself: there it passes once, neither pushed nor dropped, until it is through.
TEST_F(StuntTest, TheSideForcePieceLetsACarItPutBackPassOnce) {
    Piece<CSideForceTrackObject>(kSideForce);
    CCarObject* car = Car(CVector(32, 0, 0));
    Updates(1, 25);
    ASSERT_EQ(m_race.Count("respawn"), 1);
    struct Step {
        const char* what;
        CVector at;
        bool moved;
    } steps[] = {
        {"put back on the fans at a standstill: left alone for 4 s", {0, 0, 0}, false},
        {"through and away", {0, 0, 80}, false},
        {"on the fans again: pushed", {0, 0, 0}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        m_race.lines.clear();
        Put(*car, step.at);
        ASSERT_TRUE(car->IsOnGround());
        const CVector start = car->GetPosition();
        for (int ms = 0; ms < 4000 && car->GetPosition() == start; ms += 25) Updates(1, 25);
        EXPECT_EQ(car->GetPosition() != start, step.moved);
        EXPECT_EQ(m_race.Count("respawn"), 0);
    }
}

TEST_F(StuntTest, TheTimedDeathPieceRunsItsThemesClockAndSparesACarJustPutBack) {
    const int themes[][5] = {{0, 4500, 1000}, {1, 2500, 3000}, {2, 4300, 1200}, {3, 4700, 800}};
    for (const auto& t : themes) {
        SCOPED_TRACE(t[0]);
        TearDown();
        SetUp();
        m_world->services.theme = t[0];
        auto* piece = Piece<CTimedDeathTrackObject>(kTimedDeath);
        Updates(t[1] / 50, 50);
        EXPECT_FALSE(piece->IsActive());
        Updates(1, 50);
        EXPECT_TRUE(piece->IsActive());
        Updates(t[2] / 50, 50);
        EXPECT_TRUE(piece->IsActive());
        Updates(1, 50);
        EXPECT_FALSE(piece->IsActive());
    }
    // Elsewhere a car dies only while the piece's animation is inside the theme's frame window:
    // the content's track 1 runs twelve frames over a second.
    for (int theme : {0, 3}) {
        SCOPED_TRACE(theme);
        TearDown();
        SetUp();
        m_world->services.theme = theme;
        m_world->services.meshFrames[kTimedDeath - 200] = {CVector(), CVector(0, 0, -1), CVector(0, 1, 0)};
        m_world->services.strings[{kTimedDeath, 63}] =
            "(ANIM_ID=0,START=0,END=1,LENGTH=30,NUM_LOOPS=-1)"
            "(ANIM_ID=1,START=0,END=12,LENGTH=30,NUM_LOOPS=1,CHAIN=0)";
        CCarObject* car = Car(CVector(0, 0, 0));
        auto* piece = Piece<CTimedDeathTrackObject>(kTimedDeath);
        const CTimedDeathTrackObject::STiming timing = CTimedDeathTrackObject::TimingOfTheme(theme);
        float killedAt = -1.0f;
        for (int ms = 0; ms < timing.idleMs + timing.activeMs && killedAt < 0.0f; ms += 25) {
            Put(*car, CVector(0, 0, 0));
            Updates(1, 25);
            if (m_race.Count("respawn") > 0) killedAt = piece->GetAnimFrame();
        }
        EXPECT_GT(killedAt, timing.windowLow);
        EXPECT_LT(killedAt, timing.windowHigh);
    }
    // In ice a car is killed while the piece is active, unless its collision delay runs.
    TearDown();
    SetUp();
    m_world->services.theme = 1;
    CCarObject* car = Car(CVector(0, 0, 0));
    auto* piece = Piece<CTimedDeathTrackObject>(kTimedDeath);
    Updates(2500 / 50, 50);
    EXPECT_EQ(m_race.Count("respawn"), 0);
    Updates(1, 50);
    ASSERT_TRUE(piece->IsActive());
    EXPECT_EQ(m_race.Count("respawn"), 1);
    Put(*car, CVector(0, 0, 0));
    ASSERT_TRUE(car->IsCollisionDelayed());
    car->SetCollisionDelay(3000);
    Updates(6, 50);  // long enough to be respawned again, but for the delay
    EXPECT_EQ(m_race.Count("respawn"), 1);
}

// The gate lets a car it put back pass, but one held under it (something stopped it there) is
// not passing: 5 s after it came in the gate takes hold of it again and kills it at its next
// drop. It stood under the gate for good. In ice the piece kills while it is active: 2500 ms
// idle, then 3000 ms active. No collision delay spares the car here: only the pass.
TEST_F(StuntTest, TheTimedDeathKillsAgainACarItPutBackThatStaysUnderTheGate) {
    m_world->services.theme = 1;
    CCarObject* car = Car(CVector(0, 0, 0));
    Piece<CTimedDeathTrackObject>(kTimedDeath);
    int ms = 0;
    const auto holdUntil = [&](int until) {
        for (; ms < until; ms += 50) {
            Put(*car, CVector(0, 0, 0));
            car->SetCollisionDelay(0);
            Updates(1, 50);
        }
    };
    holdUntil(2600);
    ASSERT_EQ(m_race.Count("respawn"), 1) << "killed when the piece turned active";
    holdUntil(5600);  // to the end of that active spell, under 5 s in the gate: let pass
    EXPECT_EQ(m_race.Count("respawn"), 1);
    holdUntil(8000);  // 5 s in the gate, the piece idle
    EXPECT_EQ(m_race.Count("respawn"), 1);
    holdUntil(8200);  // active again
    EXPECT_EQ(m_race.Count("respawn"), 2);
}

TEST_F(StuntTest, TheLoopCarriesEachCarOnceRoundAndPutsItDownAtTheExit) {
    auto* loop = Piece<CLoopTrackObject>(kLoop);
    CCarObject* second = Car(CVector(100, 0, 60));
    CCarObject* first = Car(CVector(100, 0, 30));
    m_world->services.sounds.clear();
    Put(*first, CVector(7, 0, 25), CVector(0, 0, 1.5f));
    Updates(1, 25);
    ASSERT_EQ(loop->GetRiders().size(), 1u);
    EXPECT_EQ(first->GetStuntState(), CCarObject::STUNT_LOOP);
    EXPECT_TRUE(first->IsCollisionDelayed());
    // Still in the entry sphere: not added again. A second car is carried too, heard once.
    Put(*first, CVector(7, 0, 25));
    Put(*second, CVector(7, 0, 25));
    Updates(1, 25);
    EXPECT_EQ(loop->GetRiders().size(), 2u);
    EXPECT_EQ(std::count_if(m_world->services.sounds.begin(), m_world->services.sounds.end(),
                            [](auto s) { return s.first == 51161; }),
              1);
    // Carried: parked at the hub, facing along the route, its body on the circle. The frame is
    // looked at between the updates (where the loop lets go) and the car's own physics.
    CWorldContent& w = *m_world->world;
    int ms = 25;
    bool sawTop = false;
    for (; ms < 3000; ms += 10) {
        w.Update(10);
        w.UpdateObjects(10);
        if (loop->GetRiders().empty() || loop->GetRiders()[0].car != first) break;
        const float theta = loop->GetRiders()[0].angle;
        if (std::abs(theta - kPi) < 0.05f) {
            sawTop = true;
            const CVector body = first->GetVisualPosition() - loop->GetHubPosition();
            EXPECT_NEAR(body.y, 18.0f, 0.5f);  // the top of the circle, 38 above the road
        }
        w.StepActiveObjects(10);
        w.CollideObjects(10);
        w.FinishActiveObjects(10);
    }
    EXPECT_TRUE(sawTop);
    EXPECT_GT(ms, 1550);
    EXPECT_LT(ms, 1800);
    EXPECT_EQ(first->GetStuntState(), CCarObject::STUNT_NONE);
    EXPECT_NEAR((first->GetVelocity() - first->GetForward() * 1.9f).Length(), 0.0f, 1e-3f);
    EXPECT_NEAR(first->GetForward().z, 1.0f, 1e-3f);
    EXPECT_EQ(m_race.Count("left 15"), 2);  // both cars, released in the same frame
    EXPECT_NEAR(CLoopTrackObject::PivotOffset(0.0f).y, -20.0f, 1e-5f);
}

TEST_F(StuntTest, TheLoopsExitPushesAwayOnlySlowObjects) {
    // Any moving object, not only cars: the world's plain active object.
    for (float speed : {0.0f, 1.9f, 2.0f, 2.5f}) {
        SCOPED_TRACE(speed);
        TearDown();
        SetUp();
        Piece<CLoopTrackObject>(kLoop);
        CActiveWorldObject* object = m_world->Make(61000, CVector(-7, 0, 39));
        ASSERT_NE(object, nullptr);
        object->SetVelocity(CVector(0, 0, speed));
        const CVector before = object->GetFrameForce();
        m_world->world->UpdateObjects(25);
        const CVector pushed = object->GetFrameForce() - before;
        EXPECT_EQ(pushed.z > 0.0f, speed < 2.0f) << pushed.z;
    }
}

TEST_F(StuntTest, WaterPutsACarBack500MsAfterItLastTouchedIt) {
    struct Case {
        int asset;
        CVector inside;
        bool water;
    };
    // The box centres of the table, turned from the volumes' frame into the piece's.
    const Case cases[] = {{kWater, {32, -5, -32}, true},
                          {16277, {32, -5, 32}, true},
                          {16279, {16, -5, 16}, true},
                          {15275, {0, 0, 0}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asset);
        TearDown();
        SetUp();
        auto* water = Piece<CWaterTrackObject>(c.asset);
        EXPECT_EQ(water->HasWater(), c.water);
        CCarObject* car = Car(c.inside);
        for (int i = 0; i < 4; ++i) {
            Put(*car, c.inside);
            Updates(1, 50);
        }
        if (!c.water) {
            EXPECT_EQ(car->GetRespawnTimer(), -1);
            EXPECT_EQ(m_race.Count("stunt 23"), 0);
            continue;
        }
        // Out of the water: put back on the 500 ms after the last touch, not before.
        Put(*car, CVector(-60, 0, 60));
        Updates(9, 50);
        EXPECT_EQ(m_race.Count("respawn"), 0);
        Updates(2, 50);
        EXPECT_EQ(m_race.Count("respawn"), 1);
        EXPECT_EQ(m_race.Count("left 23"), 1);
    }
}

// The pieces that keep the cars they hold in lists of their own (the cannon's loaded cars, the
// pit's caught ones, the loop's riders), where each takes a car, and how many it holds.
struct HoldingPiece {
    int asset, type;
    CVector at;
    std::size_t (*held)(CWorldObject*);
};
const HoldingPiece kHoldingPieces[] = {
    {kCannon,
     stunt::kCannonType,
     {0, 0, 4},
     [](CWorldObject* p) { return static_cast<CCannonTrackObject*>(p)->GetLoaded().size(); }},
    {kPit,
     stunt::kPitType,
     {0, 0, 16},
     [](CWorldObject* p) { return static_cast<CDoDTrackObject*>(p)->GetCaught().size(); }},
    {kLoop,
     stunt::kLoopType,
     {7, 0, 25},
     [](CWorldObject* p) { return static_cast<CLoopTrackObject*>(p)->GetRiders().size(); }},
};

TEST_F(StuntTest, ACarDeletedWhileAPieceHoldsItLeavesNoReferenceBehind) {
    for (const HoldingPiece& c : kHoldingPieces) {
        SCOPED_TRACE(c.asset);
        CTrackObject* piece = nullptr;
        CCarObject* car = CarHeldBy(c.asset, c.at, piece);
        ASSERT_EQ(c.held(piece), 1u);
        m_world->world->DestroyObject(car);
        EXPECT_EQ(c.held(piece), 0u);
        // The next frames walk the lists (ASan would see a freed car).
        m_world->Run(500, 25);
    }
    // A loop that goes while a car rides it lets the car go.
    TearDown();
    SetUp();
    CTrackObject* loop = Piece(kLoop);
    CCarObject* car = Car(CVector(7, 0, 25));
    Updates(1, 25);
    ASSERT_EQ(car->GetStuntState(), CCarObject::STUNT_LOOP);
    m_world->world->DestroyObject(loop);
    EXPECT_EQ(car->GetStuntState(), CCarObject::STUNT_NONE);
    EXPECT_TRUE(Present(car));
}

// A race restarted in place puts a car back on the grid while a piece holds it: the piece lets
// go of it (the trace says so once) and nothing of the piece moves it from the grid.
TEST_F(StuntTest, ACarRestartedWhileAPieceHoldsItIsLetGoWhereItWasPut) {
    const CVector grid(-60.0f, 0.0f, -60.0f), ahead(1.0f, 0.0f, 0.0f);
    for (const HoldingPiece& c : kHoldingPieces) {
        SCOPED_TRACE(c.asset);
        CTrackObject* piece = nullptr;
        CCarObject* car = CarHeldBy(c.asset, c.at, piece);
        ASSERT_EQ(c.held(piece), 1u);
        car->RestartAt(grid, ahead);
        m_world->Run(1000, 25);
        EXPECT_EQ(c.held(piece), 0u);
        EXPECT_EQ(m_race.Count("left " + std::to_string(c.type)), 1);
        EXPECT_EQ(car->GetStuntState(), CCarObject::STUNT_NONE);
        EXPECT_LT((car->GetPosition() - grid).Length(), 0.01f);
        EXPECT_LT((car->GetForward() - ahead).Length(), 1e-4f);
    }
}

}  // namespace
