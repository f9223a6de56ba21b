// The car: its start and standstill delays, top speed and braking, steering, the respawn rules,
// each timed effect, tyres and skins by index, and a car that has no driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "CarFixture.h"
#include "app/UpdateTime.h"
#include "assets/ObjectAssets.h"
#include "render/ShadowMan.h"
#include "vehicle/CarPickupHelper.h"
#include "world/CollisionRecorder.h"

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

// A value sampled at the end of each update (ms from some moment, value), read at ms: between
// the updates either side of it; -1 before the samples reach it.
float SampledAt(const std::vector<std::pair<int, float>>& samples, int ms) {
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i].first >= ms) {
            const auto [t0, v0] = samples[i - 1];
            const auto [t1, v1] = samples[i];
            return v0 + (v1 - v0) * float(ms - t0) / float(t1 - t0);
        }
    return -1.0f;
}

// A car made at `at`, heading +z, driven by `driver` on full throttle.
CCarObject* ThrottledCar(CarWorld& world, ScriptedDriver& driver, const CVector& at) {
    CCarObject* car = world.MakeCar(at);
    car->SetDriver(&driver);
    driver.record.throttle = kFull;
    return car;
}

// A car on full throttle, heading +z, run in updates of frameMs until it goes at `speed`.
CCarObject* CarAtSpeed(CarWorld& world, ScriptedDriver& driver, float speed, uint32_t frameMs) {
    CCarObject* car = ThrottledCar(world, driver, CVector(0, 0, -100));
    for (int t = 0; t < 5000 && car->GetVelocity().Length() < speed; t += int(frameMs)) world.Frame(frameMs);
    return car;
}

// A wall's hit that sends the car `way`: its push-out and the collision, as the world finds them.
void HitByWall(CCarObject& car, const CVector& way) {
    CCollisionRecorder& recorder = *car.GetCollisionRecorder();
    recorder.SetPushOut(way);
    recorder.AddCollision(way, 0.5f, CWorldObject::kCollisionWall, nullptr);
}

TEST(CarLaunch, AStandingStartGainsAsMuchAtAnyUpdateLength) {
    // From a standstill the first reference update goes without friction, and the drive is
    // boosted up to three times below 0.6 by the speed a reference update begins with: at 33 ms
    // the car is at 0.67 after three updates, well past 0.6. The speed 99 ms after the first
    // push (the boost just over) and 330 ms after it, at each update length against 33 ms.
    const auto speedsAfter = [](uint32_t dt) {
        CarWorld world;
        ScriptedDriver driver;
        CCarObject* car = ThrottledCar(world, driver, CVector(0, 0, -100));
        std::vector<std::pair<int, float>> speeds;  // ms since the first push began, speed
        for (int t = 0; t < 3000 && (speeds.empty() || speeds.back().first < 330); t += int(dt)) {
            world.Frame(dt);
            const float v = car->GetVelocity().Length();
            if (speeds.empty() && v > 0.0f) speeds.emplace_back(0, 0.0f);
            if (!speeds.empty()) speeds.emplace_back(speeds.back().first + int(dt), v);
        }
        car->SetDriver(nullptr);
        return std::pair(SampledAt(speeds, 99), SampledAt(speeds, 330));
    };
    const auto [boosted, driving] = speedsAfter(kReferenceUpdateMs);
    ASSERT_GT(boosted, 0.6f);
    ASSERT_GT(driving, boosted);
    for (uint32_t dt : {2u, 4u, 8u, 16u, 25u}) {
        SCOPED_TRACE(dt);
        const auto [b, d] = speedsAfter(dt);
        EXPECT_NEAR(b, boosted, 0.03f * boosted);
        EXPECT_NEAR(d, driving, 0.01f * driving);
    }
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
        CCarObject* car = ThrottledCar(world, driver, CVector(0, 0, -100));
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

// The signed turn about +y from one heading to another (the right-hand rule: +pi/2 takes +x
// to -z).
float YawBetween(const CVector& from, const CVector& to) {
    CVector a = from, b = to;
    a.y = b.y = 0.0f;
    a.NormaliseIfNonZero();
    b.NormaliseIfNonZero();
    return std::atan2(a.CrossProduct(b).y, a.Dot(b));
}

TEST_F(CarTest, SteeringTurnsTheCarAndTheFrontWheels) {
    m_driver.record.throttle = kFull;
    m_world.Run(2000);
    // (steering, the turn of one 50 ms update in units of the car's steering factor x 2, the
    // front wheels' angle in units of 15 degrees): the left-hand key's +127 turns a car heading
    // +z towards -x, and the front wheels with it; the rear wheels are never steered.
    struct Case {
        int steering;
        float turn;
    } cases[] = {{kFull, -1.0f}, {-kFull, 1.0f}, {64, -64.0f / 127.0f}, {0, 0.0f}};
    const float perUpdate = m_car->GetCarAsset()->GetSteeringFactor() * 0.04f * 50.0f;
    for (const Case& c : cases) {
        const CVector before = m_car->GetForward();
        m_driver.record.steering = c.steering;
        m_world.Frame(50);
        EXPECT_NEAR(YawBetween(before, m_car->GetForward()), c.turn * perUpdate, 0.1f * perUpdate)
            << c.steering;
        for (int point : {3, 4}) {
            auto* wheel = dynamic_cast<CWheelContactPoint*>(m_car->GetContactPoint(uint32_t(point)));
            ASSERT_NE(wheel, nullptr);
            EXPECT_NEAR(wheel->GetSteerAngle(), c.turn * std::numbers::pi_v<float> / 12.0f, 1e-6f)
                << c.steering;
        }
        for (int point : {1, 2})
            EXPECT_EQ(
                dynamic_cast<CWheelContactPoint*>(m_car->GetContactPoint(uint32_t(point)))->GetSteerAngle(),
                0.0f);
    }
    // Held, the turn goes on, and the car goes where it points: the velocity follows the heading.
    const CVector before = m_car->GetForward();
    m_driver.record.steering = kFull;
    m_world.Run(500);
    const CVector after = m_car->GetForward();
    EXPECT_LT(YawBetween(before, after), -0.3f);
    CVector v = m_car->GetVelocity();
    v.y = 0;
    ASSERT_TRUE(v.NormaliseIfNonZero());
    EXPECT_GT(v.Dot(after), 0.9f);
}

TEST(CarHitTurn, TheHeadingComesRoundAsFarAfterAHitAtAnyUpdateLength) {
    // A car at speed, heading +z, is sent off at 45 degrees by a wall: for the 132 ms after it
    // the heading turns towards the push. How far it has turned 99 ms and 132 ms after the hit,
    // at each update length against 33 ms.
    const auto turnedAfter = [](uint32_t dt) {
        CarWorld world;
        ScriptedDriver driver;
        CCarObject* car = CarAtSpeed(world, driver, 1.0f, 50);
        const auto heading = [car] { return std::atan2(car->GetForward().x, car->GetForward().z); };
        const float start = heading();
        HitByWall(*car, CVector(1, 0, 1).Normalised());
        std::vector<std::pair<int, float>> turns{{0, 0.0f}};  // ms since the hit, degrees turned
        while (turns.back().first < 132) {
            world.Frame(dt);
            turns.emplace_back(turns.back().first + int(dt),
                               (heading() - start) * 180.0f / std::numbers::pi_v<float>);
        }
        car->SetDriver(nullptr);
        return std::pair(SampledAt(turns, 99), SampledAt(turns, 132));
    };
    const auto [soon, whole] = turnedAfter(kReferenceUpdateMs);
    ASSERT_GT(std::abs(soon), 10.0f);
    ASSERT_LT(std::abs(whole), 40.0f);
    for (uint32_t dt : {2u, 4u, 8u, 16u, 25u, 50u}) {
        SCOPED_TRACE(dt);
        const auto [s, w] = turnedAfter(dt);
        EXPECT_NEAR(s, soon, 0.15f * std::abs(soon));
        EXPECT_NEAR(w, whole, 0.15f * std::abs(whole));
    }
}

TEST(CarHitTurn, TwoCarsThatGrazeTurnApartAlikeAtAnyUpdateLength) {
    // Two cars side by side at speed, the right one closing in at 3 degrees, brush once. How far
    // each has turned away from the other 300 ms after the hit, and how far apart they are then,
    // at each update length against 33 ms. A graze is found in one update at any update length:
    // pushed by a short update's share, or turned towards a way the grip had already laid back
    // along the heading, the cars at 8 ms turned 3 degrees where at 33 ms they turn 12, and drove
    // on side by side.
    struct SGraze {
        float turnA = 0, turnB = 0, gap = 0;
    };
    const auto graze = [](uint32_t dt) {
        CarWorld world;
        ScriptedDriver da, db;
        CCarObject* a = ThrottledCar(world, da, CVector(0, 0, -100));
        CCarObject* b = ThrottledCar(world, db, CVector(10, 0, -100));
        for (int t = 0; t < 5000 && a->GetVelocity().Length() < 1.6f; t += 33) world.Frame(33);
        const float closing = 3.0f * std::numbers::pi_v<float> / 180.0f;
        const CVector f(-std::sin(closing), 0, std::cos(closing));
        b->SetFacing(f);
        b->SetVelocity(f * a->GetVelocity().Length());
        const auto heading = [](const CCarObject* car) {
            return std::atan2(car->GetForward().x, car->GetForward().z) * 180.0f / std::numbers::pi_v<float>;
        };
        SGraze out;
        int first = -1;
        for (int t = 0; t < 1500 && (first < 0 || t - first < 300); t += int(dt)) {
            world.Frame(dt);
            SCollisionEntry e;
            if (first < 0 && a->GetCollisionRecorder()->FindCurrentByKind(CWorldObject::kCollisionActive, e))
                first = t;
        }
        EXPECT_GE(first, 0) << "the cars met at " << dt << " ms";
        out = {-heading(a), heading(b), b->GetPosition().x - a->GetPosition().x};
        a->SetDriver(nullptr);
        b->SetDriver(nullptr);
        return out;
    };
    const SGraze reference = graze(kReferenceUpdateMs);
    ASSERT_GT(reference.turnA, 5.0f);
    ASSERT_GT(reference.turnB, 5.0f);
    for (uint32_t dt : {2u, 4u, 8u, 16u, 25u}) {
        SCOPED_TRACE(dt);
        const SGraze g = graze(dt);
        EXPECT_NEAR(g.turnA, reference.turnA, 0.25f * reference.turnA);
        EXPECT_NEAR(g.turnB, reference.turnB, 0.25f * reference.turnB);
        EXPECT_NEAR(g.gap, reference.gap, 0.3f * reference.gap);
    }
}

TEST(CarGrip, TheSlideAHitLeavesIsGrippedAwayAsFastAtAnyUpdateLength) {
    // A car at speed, heading +z, is sent 25 degrees off its heading by a hit and slides: its
    // steering locked, the tyres' grip takes the slide away. The slide left (the speed across
    // the heading, as a share of the first) 33, 66 and 99 ms after the hit, at each update length
    // against 33 ms. Stepped in short updates by the reference step's force, the grip left a
    // quarter of the slide 33 ms after the hit at 2 to 8 ms, where one 33 ms step leaves a
    // hundredth, and cars at 8 ms ran wide out of corners.
    const auto slideAfter = [](uint32_t dt) {
        CarWorld world;
        ScriptedDriver driver;
        CCarObject* car = CarAtSpeed(world, driver, 1.6f, kReferenceUpdateMs);
        const float off = 25.0f * std::numbers::pi_v<float> / 180.0f;
        const CVector way(std::sin(off), 0, std::cos(off));
        car->SetVelocity(way * car->GetVelocity().Length());
        HitByWall(*car, way);
        const auto across = [car] {
            CVector f = car->GetForward(), v = car->GetVelocity();
            f.y = v.y = 0.0f;
            f.NormaliseIfNonZero();
            return std::abs(f.CrossProduct(v).y);
        };
        const float first = across();
        std::vector<std::pair<int, float>> slide{{0, 1.0f}};  // ms since the hit, share left
        while (slide.back().first < 99) {
            world.Frame(dt);
            slide.emplace_back(slide.back().first + int(dt), across() / first);
        }
        car->SetDriver(nullptr);
        return std::array{SampledAt(slide, 33), SampledAt(slide, 66), SampledAt(slide, 99)};
    };
    const auto reference = slideAfter(kReferenceUpdateMs);
    ASSERT_LT(reference[1], 0.8f);
    for (uint32_t dt : {2u, 4u, 8u, 16u, 25u}) {
        SCOPED_TRACE(dt);
        const auto s = slideAfter(dt);
        for (size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(s[i], reference[i], 0.1f) << (i + 1) * 33 << " ms";
    }
}

TEST(CarGrip, ACarRoundATurnHoldsItsSpeedAtAnyUpdateLength) {
    // On full throttle with the steering held, half and full lock: the speed the car holds round
    // its circle (the mean of its fifth and sixth seconds), at each update length against 33 ms.
    // The grip stepped in short updates by the reference step's force let the slide grow and
    // take more of the speed: at full lock 6% slower at 8 ms, and the cars lapped a campaign
    // race's corners some 3% slower than at 33 ms.
    const auto heldSpeed = [](int steering, uint32_t dt) {
        CarWorld world;
        ScriptedDriver driver;
        CCarObject* car = ThrottledCar(world, driver, CVector(0, 0, 0));
        float sum = 0.0f;
        int n = 0;
        for (int t = 0; t < 6000; t += int(dt)) {
            if (t >= 700) driver.record.steering = steering;
            world.Frame(dt);
            if (t >= 4000) {
                sum += car->GetVelocity().Length();
                ++n;
            }
        }
        car->SetDriver(nullptr);
        return sum / float(n);
    };
    for (int steering : {64, kFull}) {
        SCOPED_TRACE(steering);
        const float reference = heldSpeed(steering, kReferenceUpdateMs);
        ASSERT_GT(reference, 1.5f);
        for (uint32_t dt : {2u, 4u, 8u, 16u, 25u}) {
            SCOPED_TRACE(dt);
            EXPECT_NEAR(heldSpeed(steering, dt), reference, 0.03f * reference);
        }
    }
}

// A wall the car has been held by for p frames: the fourth and fifth stop it dead; from the
// sixth on the car, which has no reaction of its own, keeps the velocity its forces give it (its
// move is still undone each frame, and from the fourth to the ninth it is lifted up the wall).
TEST_F(CarTest, AWallStopsTheCarOnlyInItsFourthAndFifthFrames) {
    struct Case {
        uint32_t frames;
        bool stops;
    } cases[] = {{4, true}, {5, true}, {6, false}, {9, false}, {12, false}};
    for (const Case& c : cases) {
        CCarObject* car = m_world.MakeCar(CVector(float(c.frames) * 20.0f - 100.0f, 0, 60));
        ASSERT_NE(car, nullptr);
        CCollisionRecorder& recorder = *car->GetCollisionRecorder();
        for (uint32_t i = 0; i <= c.frames; ++i) {
            recorder.AddCollision(CVector(0, 0, -1), 0.5f, CWorldObject::kCollisionWall, nullptr);
            recorder.EndStep();
        }
        const CVector pushing(0.2f, 0, 1.5f);
        car->SetVelocity(pushing);
        car->HandleCollision(CVector(0, 0, -1), CWorldObject::kCollisionWall, nullptr);
        EXPECT_FALSE(car->IsPhysicsEnabled()) << c.frames;
        EXPECT_EQ(car->GetVelocity(), c.stops ? CVector() : pushing) << c.frames;
    }
}

// ---- the drawn wheels and body --------------------------------------------------------------

// The turn of a tyre in one update, signed about its roll axis (front tyres +x, rear -x: both
// turn forward as the car does).
float TyreTurn(const CVector& before, const CVector& after, const CVector& axis) {
    return std::atan2(before.CrossProduct(after).Dot(axis), before.Dot(after));
}

// A car set down heading +z and brought to a little speed: forward at full throttle, or
// backwards on the brake.
CCarObject* MovingCar(CarWorld& world, ScriptedDriver& driver, bool reversing) {
    CCarObject* car = world.MakeCar(CVector(0, 0, reversing ? 100 : -100));
    car->SetDriver(&driver);
    driver.record.throttle = kFull;
    driver.record.brake = reversing ? kFull : kReleased;
    for (int t = 0; t < 5000 && car->GetVelocity().Length() < 0.5f; t += 50) world.Frame(50);
    return car;
}

TEST_F(CarTest, TyresRollByTheSpeedUnlessBrakingForward) {
    struct Case {
        const char* name;
        int throttle, brake;  // held until the speed is reached, and during the update looked at
        bool reversing;
        bool rolls;
    } cases[] = {
        {"rolling forward", kReleased, kReleased, false, true},
        {"braking forward: locked", kReleased, kFull, false, false},
        {"reversing with the brake", kReleased, kFull, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarWorld world;
        ScriptedDriver driver;
        CCarObject* car = MovingCar(world, driver, c.reversing);
        ASSERT_GE(car->GetVelocity().Length(), 0.5f);
        ASSERT_EQ(car->IsMovingForward(), !c.reversing);
        driver.record.throttle = c.throttle;
        driver.record.brake = c.brake;
        CVector before[4];
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(car->GetTyre(i), nullptr);
            before[i] = car->GetTyre(i)->GetForward();
        }
        const float s = car->GetSignedSpeed();  // what the update's animation reads
        world.Frame(50);
        for (int i = 0; i < 4; ++i) {
            const CVector axis = i < 2 ? CVector(1, 0, 0) : CVector(-1, 0, 0);
            // The speed's turn a reference update, for the update's share of one.
            EXPECT_NEAR(TyreTurn(before[i], car->GetTyre(i)->GetForward(), axis),
                        c.rolls ? s * PerReferenceUpdate(50) : 0.0f, 1e-4f)
                << "tyre " << i + 1;
        }
        car->SetDriver(nullptr);
    }
}

TEST_F(CarTest, FrontHubsShowTheSteeringWhileTheCarMoves) {
    // The front hubs (1 and 2) turn by 1.8 times the wheels' steer angle, the other way round
    // while reversing; the rear hubs never; below speed 0.05 the front hubs keep their angle.
    const float lock = 1.8f * std::numbers::pi_v<float> / 12.0f;
    struct Case {
        const char* name;
        bool reversing;
        int steering;
        float hub;  // expected turn of the front hubs from (0, 0, 1), in units of the lock
    } cases[] = {
        {"left forward", false, kFull, -1.0f},
        {"right forward", false, -kFull, 1.0f},
        {"left reversing", true, kFull, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarWorld world;
        ScriptedDriver driver;
        CCarObject* car = MovingCar(world, driver, c.reversing);
        ASSERT_EQ(car->IsMovingForward(), !c.reversing);
        CVector rear[2];
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(car->GetHub(2 + i), nullptr);
            rear[i] = car->GetHub(2 + i)->GetForward();
        }
        driver.record.steering = c.steering;
        world.Frame(50);
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(car->GetHub(i), nullptr);
            EXPECT_NEAR(YawBetween(CVector(0, 0, 1), car->GetHub(i)->GetForward()), c.hub * lock, 1e-4f)
                << "hub " << i + 1;
            EXPECT_EQ(car->GetHub(2 + i)->GetForward(), rear[i]) << "hub " << i + 3;
        }
        // At a standstill the hubs keep the angle whatever the wheels do.
        driver.record = SDriverControls{};
        for (int t = 0; t < 30000 && car->GetVelocity().Length() > 0.05f; t += 50) world.Frame(50);
        const CVector kept = car->GetHub(0)->GetForward();
        driver.record.steering = -c.steering;
        world.Frame(50);
        EXPECT_LT((car->GetHub(0)->GetForward() - kept).Length(), 1e-6f);
        car->SetDriver(nullptr);
    }
}

TEST(CarWheels, AirborneWheelsHangToTheDroopLimitAndComeBackOnLanding) {
    CarWorld world;
    world.services.assets[CarWorld::kCar].floats[9] = 500.0f;  // droop limit 0.5
    ScriptedDriver driver;
    CCarObject* car = world.MakeCar(CVector(0, 0, -100));
    car->SetDriver(&driver);
    world.Run(300);
    ASSERT_TRUE(car->IsOnGround());
    float rest[4];
    for (int i = 0; i < 4; ++i) rest[i] = car->GetHub(i)->GetPosition().y;
    const float lowest = rest[2] - 0.5f;  // the rear wheel's rest height less the limit
    car->SetPosition(car->GetPosition() + CVector(0, 100, 0));
    float last[4] = {rest[0], rest[1], rest[2], rest[3]};
    bool reachedLimit = false;
    for (int frame = 0; frame < 12; ++frame) {
        world.Frame(50);
        ASSERT_FALSE(car->IsOnGround());
        for (int i = 0; i < 4; ++i) {
            const float y = car->GetHub(i)->GetPosition().y;
            // 0.2 lower a reference update, never below the limit.
            EXPECT_NEAR(y, std::max(lowest, last[i] - (frame == 0 ? 0.0f : 0.2f * PerReferenceUpdate(50))),
                        1e-5f)
                << "hub " << i + 1 << " update " << frame;
            last[i] = y;
        }
        reachedLimit |= last[0] == lowest;
    }
    EXPECT_TRUE(reachedLimit);
    for (int t = 0; t < 10000 && !car->IsOnGround(); t += 50) world.Frame(50);
    ASSERT_TRUE(car->IsOnGround());
    world.Frame(50);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(car->GetHub(i)->GetPosition().y, rest[i], 1e-5f) << "hub " << i + 1;
    car->SetDriver(nullptr);
}

TEST(CarWheels, TheBodyRollsIntoATurnAtALimitedRate) {
    CarWorld world;
    world.services.assets[CarWorld::kCar].floats[8] = 100.0f;  // a roll factor large enough to be limited
    ScriptedDriver driver;
    CCarObject* car = ThrottledCar(world, driver, CVector(0, 0, -100));
    world.Run(1500);
    ASSERT_NEAR(car->GetBodyRoll(), 0.0f, 1e-3f);
    // A sudden full turn: the roll follows the yaw's sign, by at most 0.02 x h an update.
    const float step = 0.02f * 0.04f * 50.0f;
    float last = car->GetBodyRoll();
    for (int i = 0; i < 6; ++i) {
        driver.record.steering = i < 3 ? kFull : -kFull;
        const CVector before = car->GetForward();
        world.Frame(50);
        const float yaw = YawBetween(before, car->GetForward());
        const float roll = car->GetBodyRoll();
        EXPECT_LE(std::abs(roll - last), step + 1e-6f) << i;
        // Turning one way, the roll moves that way at the full rate (the target is far beyond).
        EXPECT_NEAR(roll - last, yaw < 0 ? -step : step, 1e-6f) << i;
        last = roll;
    }
    car->SetDriver(nullptr);
}

// The drawn body and the engine's sound at any update length. What moved a fixed step each update
// (the engine's pitch, the tilt on two wheels, the lean) goes as far per second as at the
// reference length, and what took one update's turn or loss of speed for its target (the body's
// roll into a turn, its pitch under braking) takes a reference update's: at 2 ms updates the
// first went sixteen times as fast, the second a sixteenth as far.
TEST(CarWheels, TheBodyAndTheEnginePitchMoveAsFarPerSecondAtAnyUpdateLength) {
    constexpr float kQuarterPi = std::numbers::pi_v<float> / 4.0f;
    struct SRun {
        float roll = 0, bodyPitch = 0;
    };
    // Updates of dt for ms, rounded up to whole updates: the time they took.
    const auto runFor = [](CarWorld& world, int ms, uint32_t dt) {
        world.Run(ms, dt);
        return float((ms + int(dt) - 1) / int(dt) * int(dt));
    };
    const auto run = [&runFor](uint32_t dt) {
        SRun r;
        CarWorld world;
        ScriptedDriver driver;
        CCarObject* car = world.MakeCar(CVector(0, 0, -100));
        car->SetDriver(&driver);
        world.Run(300, dt);
        // The engine's pitch slews 0.02 a reference update towards its target (above 0.3).
        driver.record.throttle = kFull;
        float ms = runFor(world, 330, dt);
        EXPECT_NEAR(car->GetEnginePitchValue(), 0.02f * ms / 33.0f, 1e-4f);
        // The body tips forward under braking.
        world.Run(700, dt);
        driver.record.throttle = kReleased;
        driver.record.brake = kFull;
        world.Run(400, dt);
        r.bodyPitch = car->GetBodyPitch();
        // The body rolls into a full turn (the car goes round in circles from here on).
        driver.record.brake = kReleased;
        driver.record.throttle = kFull;
        driver.record.steering = kFull;
        world.Run(1000, dt);
        r.roll = car->GetBodyRoll();
        // Leaning into the turn (the turn already far beyond the lean's limit): 0.1 a reference
        // update, the body raised by 1.2 at the limit.
        car->StartTurnTable(5000);
        ms = runFor(world, 99, dt);
        EXPECT_NEAR(car->GetBodyPivot()->GetPosition().y, 0.1f * ms / 33.0f / kQuarterPi * 1.2f, 1e-4f);
        car->EndEffect(CCarObject::EFFECT_LEAN);
        // On two wheels the tilt grows by 0.004375 a reference update, the body raised by 2.4 at
        // a quarter turn.
        car->StartOnTwoWheels(5000);
        ms = runFor(world, 3300, dt);
        EXPECT_NEAR(car->GetBodyPivot()->GetPosition().y, 0.004375f * ms / 33.0f / kQuarterPi * 2.4f, 1e-4f);
        // Released, it falls by 0.21 a reference update.
        const float tilted = car->GetBodyPivot()->GetPosition().y;
        driver.record.throttle = kReleased;
        ms = runFor(world, 33, dt);
        EXPECT_NEAR(car->GetBodyPivot()->GetPosition().y,
                    std::max(0.0f, tilted - (0.21f - 0.004375f) * ms / 33.0f / kQuarterPi * 2.4f), 1e-4f);
        car->EndEffect(CCarObject::EFFECT_TWO_WHEELS);
        car->SetDriver(nullptr);
        return r;
    };
    const SRun reference = run(kReferenceUpdateMs);
    ASSERT_GT(std::abs(reference.roll), 1e-3f);
    ASSERT_GT(std::abs(reference.bodyPitch), 1e-4f);
    for (uint32_t dt : {2u, 8u, 16u, 50u}) {
        SCOPED_TRACE(dt);
        const SRun r = run(dt);
        EXPECT_NEAR(r.roll, reference.roll, 0.02f * std::abs(reference.roll));
        EXPECT_NEAR(r.bodyPitch, reference.bodyPitch, 0.02f * std::abs(reference.bodyPitch));
    }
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
    const float steering = asset->GetSteeringFactor();
    const float factors[7] = {2.0f, 0.5f, 1.5f, 1.0f, 3.0f, 0.8f, 1.2f};
    m_car->StartParamsEffect(factors, 200);
    EXPECT_NEAR(asset->GetDriveForce(), drive * 2.0f, 1e-5f);
    m_world.Run(300);
    EXPECT_NEAR(asset->GetDriveForce(), drive, 1e-5f);
    EXPECT_NEAR(asset->GetTopSpeed(), top, 1e-5f);
    EXPECT_NEAR(asset->GetWheelGrip(), grip, 1e-5f);
    // Only a change the end could not undo is refused; a tiny factor is a change like another.
    struct Case {
        float factor;
        bool starts;
    } cases[] = {{0.0f, false},
                 {-0.0f, false},
                 {std::numeric_limits<float>::quiet_NaN(), false},
                 {std::numeric_limits<float>::infinity(), false},
                 {std::numeric_limits<float>::denorm_min(), false},  // 1 / it is not finite
                 {1e-4f, true},
                 {-1e-4f, true},
                 {1e-30f, true}};
    for (const Case& c : cases) {
        const float effect[7] = {1, 1, c.factor, 1, 1, 1, 1};
        m_car->StartParamsEffect(effect, 200);
        EXPECT_EQ(m_car->IsEffectRunning(CCarObject::EFFECT_HANDLING), c.starts) << c.factor;
        m_car->EndEffect(CCarObject::EFFECT_HANDLING);
        EXPECT_NEAR(asset->GetSteeringFactor(), steering, steering * 1e-4f) << c.factor;
    }
}

// Invisibility takes the car's shadow away and gives one back at its end, whether or not the
// car had one when it was made; whatever the shadow manager holds of a car goes with the car,
// even when the car goes while invisible (its release ends the effect and gives one back).
TEST(CarShadow, WhatInvisibilityGivesBackGoesWithTheCar) {
    struct Case {
        const char* name;
        int texture;  // data 364 of the car: -1 no shadow when made
        bool deletedWhileInvisible;
    } cases[] = {
        {"no shadow when made, invisibility over", -1, false},
        {"no shadow when made, deleted while invisible", -1, true},
        {"shadow when made, invisibility over", 6140, false},
        {"shadow when made, deleted while invisible", 6140, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarWorld world;
        auto& asset = world.services.assets[CarWorld::kCar];
        asset.ints[364] = c.texture;
        // A shadow of that size can be made all the same.
        asset.vectors[365] = CVector(0, 0, 0);
        asset.vectors[366] = CVector(7, 0, 13);
        CShadowMan shadows;
        CShadowMan* const saved = GetGlobalShadowMan();
        SetGlobalShadowMan(&shadows);
        ScriptedDriver driver;
        CCarObject* car = world.MakeCar(CVector(0, 0, -100));
        ASSERT_NE(car, nullptr);
        car->SetDriver(&driver);
        EXPECT_EQ(shadows.GetShadowCount(), c.texture == -1 ? 0u : 1u);
        world.Run(300);
        car->StartInvisibility(500, false);
        EXPECT_EQ(shadows.GetShadowCount(), 0u);
        if (!c.deletedWhileInvisible) {
            world.Run(600);
            ASSERT_FALSE(car->IsInvisibilityActive());
            EXPECT_EQ(shadows.GetShadowCount(), 1u);
        }
        world.world->DestroyObject(car);
        EXPECT_EQ(shadows.GetShadowCount(), 0u);
        SetGlobalShadowMan(saved);
    }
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

// A race restarted in place puts a car back on its grid place: whatever it was doing, it then
// drives off exactly as a car newly made there does.
TEST(CarRestart, ARestartedCarDrivesOffAsANewCarDoes) {
    const CVector grid(-40.0f, 0.0f, -100.0f), ahead(0.0f, 0.0f, 1.0f);
    // Where the car is and heads, frame by frame, driven from its place with the throttle held
    // and a little steering.
    const auto driveOff = [](CarWorld& world, ScriptedDriver& driver) {
        driver.record = SDriverControls{0, 0, 60, kFull, kReleased};
        std::vector<std::pair<CVector, CVector>> path;
        for (int t = 0; t < 2000; t += 50) {
            world.Frame(50);
            const CCarObject* car = dynamic_cast<const CCarObject*>(world.world->GetCar(0));
            path.emplace_back(car->GetPosition(), car->GetForward());
        }
        return path;
    };
    const auto makeCar = [&](CarWorld& world, ScriptedDriver& driver) {
        CCarObject* car = world.MakeCar(grid);
        car->SetAxes(ahead, CVector(0, 1, 0));
        car->SetDriver(&driver);
        return car;
    };
    std::vector<std::pair<CVector, CVector>> first;
    {
        CarWorld world;
        ScriptedDriver driver;
        makeCar(world, driver);
        first = driveOff(world, driver);
    }
    ASSERT_GT((first.back().first - grid).Length(), 20.0f) << "it drives off";

    struct Case {
        const char* name;
        void (*carry)(CarWorld&, CCarObject&, ScriptedDriver&);
    } cases[] = {
        {"driving and turning",
         [](CarWorld& w, CCarObject&, ScriptedDriver& d) {
             d.record.throttle = kFull;
             d.record.steering = kFull;
             w.Run(2000);
         }},
        {"spinning on a boost",
         [](CarWorld& w, CCarObject& c, ScriptedDriver& d) {
             d.record.throttle = kFull;
             w.Run(1000);
             const float boost[7] = {1.4f, 1.0f, 2.0f, 1.0f, 1.0f, 1.1f, 1.0f};
             c.StartParamsEffect(boost, 10000);
             c.StartSpin(6.28f, 3000, CVector(0, 1, 0), true);
             w.Run(300);
         }},
        {"held by a loop",
         [](CarWorld& w, CCarObject& c, ScriptedDriver&) {
             w.Run(300);
             c.SetStuntState(CCarObject::STUNT_LOOP);
             c.SetCollisionDelay(1600);
             c.SetAxes(CVector(-0.8f, 0.0f, -0.6f), CVector(0.0f, 0.8f, 0.6f).Normalised());
             c.SetVelocity(CVector(0.0f, 0.5f, 1.0f));
         }},
        {"immobilised, a respawn waiting",
         [](CarWorld& w, CCarObject& c, ScriptedDriver& d) {
             d.record.throttle = kFull;
             w.Run(1500);
             c.Immobilise(2600);
             c.Respawn(500);
             d.record.button0 = 1;
             w.Frame(50);
         }},
        {"a pickup held, another running, cooling down",
         [](CarWorld& w, CCarObject& c, ScriptedDriver&) {
             w.Run(300);
             c.GetPickupHelper()->SetPickup(1);
             c.GetPickupHelper()->UseHeld();
             c.GetPickupHelper()->SetPickup(0);
             c.SetPickupTimer(1500);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarWorld world;
        ScriptedDriver driver;
        CCarObject* car = makeCar(world, driver);
        const float top = car->GetTopSpeed();
        c.carry(world, *car, driver);

        car->RestartAt(grid, ahead);
        EXPECT_EQ(car->GetPosition(), grid);
        EXPECT_EQ(car->GetForward(), ahead);
        EXPECT_EQ(car->GetUp(), CVector(0, 1, 0));
        EXPECT_EQ(car->GetVelocity(), CVector(0, 0, 0));
        EXPECT_EQ(car->GetStuntState(), CCarObject::STUNT_NONE);
        for (int slot = 0; slot < CCarObject::kEffectSlots; ++slot)
            EXPECT_FALSE(car->IsEffectRunning(slot)) << slot;
        EXPECT_EQ(car->GetHeldPickupType(), -1);
        EXPECT_EQ(car->GetActivePickupType(), -1);
        EXPECT_EQ(car->GetPickupTimer(), -1);
        EXPECT_EQ(car->GetRespawnTimer(), -1);
        EXPECT_EQ(car->GetImmobiliseTimer(), -1);
        EXPECT_FALSE(car->IsCollisionDelayed());
        EXPECT_FLOAT_EQ(car->GetTopSpeed(), top);

        const auto again = driveOff(world, driver);
        float worst = 0.0f;
        for (std::size_t i = 0; i < first.size(); ++i)
            worst = std::max({worst, (again[i].first - first[i].first).Length(),
                              (again[i].second - first[i].second).Length()});
        EXPECT_LT(worst, 1e-4f);
    }
}

TEST_F(CarTest, ACarWithoutADriverRunsOnReleasedControls) {
    // A driver pressing everything is taken away: from then on the car coasts to a stop.
    m_driver.record.throttle = kFull;
    m_driver.record.steering = kFull;
    m_world.Run(2200);  // round its circle, off the wall it met, and under way again
    ASSERT_GT(Speed(), 1.0f);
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
