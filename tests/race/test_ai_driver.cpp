// The computer driver on the road: corner classes and the walk to the next corner, braking,
// steering and throttle, the driving modes, the behaviour states, and laps of a ring in a car
// that moves by the driver's controls alone.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "RaceFixtures.h"
#include "RouteFixture.h"
#include "base/GameRandom.h"
#include "race/AIDriver.h"
#include "race/DriverManager.h"
#include "race/RouteNodeView.h"
#include "world/RouteNodeMan.h"

namespace {

struct ScopedHost {
    explicit ScopedHost(CAIDriverHost& h) { SetAIDriverHost(&h); }
    ~ScopedHost() { SetAIDriverHost(nullptr); }
};

struct ScopedSeed {
    uint32_t saved = GameRandState();
    explicit ScopedSeed(uint32_t seed) { GameSeed(seed); }
    ~ScopedSeed() { GameSeed(saved); }
};

// A ring whose nodes the test may mark as corners (on a piece and a side) and whose segments
// are the route's pieces, one node each.
struct CornerRing : RingRoute {
    std::vector<int> cornerPiece;  // per node: -1 straight, else the corner's route piece
    std::vector<int> side;         // +1 inside positive, -1 inside negative
    // A stunt piece (route kind 5) of this route piece, its nodes one segment from the first.
    int stuntNode = -1, stuntNodes = 1, stuntPiece = 0;
    CornerRing() {
        cornerPiece.assign(count, -1);
        side.assign(count, 0);
    }
    bool GetNode(int i, SRouteNodeInfo& out) override {
        if (!RingRoute::GetNode(i, out)) return false;
        out.corner = cornerPiece[i] >= 0;
        out.piece = out.corner ? cornerPiece[i] : 0;
        out.routeKind = out.corner ? 1 : 0;
        out.positiveSide = side[i] > 0;
        out.negativeSide = side[i] < 0;
        if (stuntNode >= 0 && i >= stuntNode && i < stuntNode + stuntNodes) {
            out.piece = stuntPiece;
            out.routeKind = CRouteNodeMan::kRouteSpecial;
            out.segment = stuntNode;
        }
        return true;
    }
};

struct SegmentHost : CAIDriverHost {
    CornerRing* ring = nullptr;
    std::vector<int> direction;  // per segment
    int held = -1;
    int GetSegmentCount() override { return ring->count; }
    bool GetSegment(int i, SAISegment& out) override {
        if (i < 0 || i >= ring->count) return false;
        out.piece = ring->cornerPiece[i] >= 0 ? ring->cornerPiece[i] : 0;
        out.routeKind = ring->cornerPiece[i] >= 0 ? 1 : 0;
        out.direction = direction.empty() ? 0 : direction[i];
        out.firstNode = out.lastNode = i;
        if (i == ring->stuntNode) out.lastNode = i + ring->stuntNodes - 1;
        return true;
    }
    int GetHeldPickupType(CDrivenCar*) override { return held; }
    float GetTopSpeed(CDrivenCar*) override { return 2.0f; }
    bool learning = false, skidding = false;
    bool IsLearning() override { return learning; }
    bool IsSkidding(CDrivenCar*) override { return skidding; }
    // Pickups lie on the road wherever the test puts them.
    std::vector<SAIPickupSeen> pickups;
    void GetPickups(std::vector<SAIPickupSeen>& out) override { out = pickups; }
    bool IsPositionOnRoute(const CVector&) override { return true; }
    int GetLateralOffset(const CVector& p) override {
        return ring->LocateCar(p, ring->FindNearestNode(p, nullptr));
    }
};

TEST(AICornerClass, PiecesAndPairsGiveTheirClasses) {
    struct Case {
        int a, da, b, db, expected;
    } cases[] = {
        {3, 0, 3, 1, 2}, {8, 1, 3, 3, 3},  {3, 1, 9, 0, 7},  {3, 3, 9, 0, 9},
        {3, 0, 4, 2, 9}, {4, 2, 8, 1, 6},  {9, 0, 3, 2, 8},  {4, 1, 9, 2, 4},
        {4, 0, 4, 0, 5}, {5, 0, 3, 1, -1}, {3, 0, 7, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CornerClassOfPair(c.a, c.da, c.b, c.db), c.expected)
            << c.a << "," << c.da << " " << c.b << "," << c.db;
    EXPECT_EQ(CornerClassOfPiece(8), 0);
    EXPECT_EQ(CornerClassOfPiece(9), 1);
    EXPECT_EQ(CornerClassOfPiece(19), -1);
}

// The segments of a route built from pieces, as the race world answers them.
struct BuiltSegments : CAIDriverHost {
    const CRouteNodeMan& route;
    explicit BuiltSegments(const CRouteNodeMan& r) : route(r) {}
    int GetSegmentCount() override { return route.GetSegmentCount(); }
    bool GetSegment(int i, SAISegment& out) override { return GetAISegment(route, i, out); }
};

// A corner anywhere on the route is classed by its own curve, however far it lies from the
// route's first node: a lone small curve in each corner of a built ring, every one class 0.
TEST(AICornerClass, EveryCornerOfABuiltRingIsClassedByItsOwnCurve) {
    RingTrack track{9, 9, 1};
    CRouteNodeView view(track.route);
    ScopedRoute route(view);
    BuiltSegments segments(track.route);
    ScopedHost host(segments);
    CAIDriver driver(0, 0);
    int curveNodes = 0;
    for (uint32_t i = 0; i < track.route.GetNodeCount(); ++i) {
        const CRouteNode& node = track.route.GetNode(i);
        if (CRouteNodeMan::GetPieceRouteKind(node.index) != CRouteNodeMan::kRouteCurve) continue;
        ++curveNodes;
        EXPECT_EQ(driver.GetCornerClass(node.position, true), 0) << "node " << i;
    }
    EXPECT_GE(curveNodes, 4);
}

// The side of a loop a computer driver keeps to, by the quarter turns from the route's direction
// to the loop's rotation: none, the way its ride turns (the entry cell's negative side, then the
// exit's positive side); two, against its ride (the negative side throughout); one or three,
// across the route (either). The turns wrap, whichever of the two is the larger.
TEST(AILoopSide, TheLoopsTurnAndTheCellGiveTheSide) {
    struct Case {
        const char* what;
        int direction, rotation, index;
        ELoopSide side;
    } cases[] = {
        {"its ride's way, in the entry cell", 0, 0, 10, ELoopSide::kNegative},
        {"its ride's way, in the exit cell", 0, 0, 11, ELoopSide::kPositive},
        {"its ride's way at another rotation, in the entry cell", 3, 3, 10, ELoopSide::kNegative},
        {"its ride's way at another rotation, in the exit cell", 3, 3, 11, ELoopSide::kPositive},
        {"against its ride, in the first cell", 0, 2, 10, ELoopSide::kNegative},
        {"against its ride, in the second cell", 0, 2, 11, ELoopSide::kNegative},
        {"against its ride, the turn wrapped", 3, 1, 11, ELoopSide::kNegative},
        {"across the route", 0, 1, 10, ELoopSide::kEither},
        {"across the route, the other way", 0, 3, 11, ELoopSide::kEither},
        {"across the route, the turn wrapped", 2, 1, 10, ELoopSide::kEither},
    };
    for (const Case& c : cases) {
        SAISegment segment;
        segment.piece = CRouteNodeMan::kRoutePieceLoop;
        segment.routeKind = CRouteNodeMan::kRouteSpecial;
        segment.direction = c.direction;
        segment.rotation = c.rotation;
        segment.firstNode = 10;
        segment.lastNode = 11;
        EXPECT_EQ(LoopSideAt(segment, c.index), c.side) << c.what;
    }
}

// A driver on a ring with a car at node 0, its nearest node found.
struct DriverOnRing : ::testing::Test {
    CornerRing ring;
    SegmentHost host;
    FakeCar car;
    FakeCar other;  // a second car, alive until the drivers are deleted
    CDriverManager manager;
    CAIDriver* driver = nullptr;
    std::unique_ptr<ScopedRoute> route;
    std::unique_ptr<ScopedHost> scopedHost;
    void SetUp() override {
        host.ring = &ring;
        route = std::make_unique<ScopedRoute>(ring);
        scopedHost = std::make_unique<ScopedHost>(host);
        manager.SetMaker(1, [](int c, int s) { return std::make_unique<CAIDriver>(c, s); });
        driver = static_cast<CAIDriver*>(manager.CreateDriver(0, 0, 1));
        Place(car, 0, 0);
        driver->SetCar(&car);
        driver->UpdateNearestNode();
    }
    void TearDown() override { manager.DeleteAll(); }
    // At node i, off the line by offset, facing along the route.
    void Place(FakeCar& c, int i, int offset) {
        SRouteNodeInfo n, next;
        ring.GetNode(i, n);
        ring.GetNode((i + 1) % ring.count, next);
        c.position = n.centre + n.side * float(offset);
        c.forward = next.centre - n.centre;
        c.forward.NormaliseIfNonZero();
    }
    // The driver started, a rival far behind (selection needs someone to watch) and a pickup on
    // the road at node 2, the only thing a scan finds.
    void StartWithARivalBehindAndAPickupAhead() {
        CDriver* rival = manager.CreateDriver(1, 1, 1);
        rival->SetCar(&other);
        Place(other, 14, 0);
        rival->UpdateNearestNode();
        driver->Start();
        driver->Update(25);
        SRouteNodeInfo at;
        ring.GetNode(2, at);
        host.pickups = {{&m_pickup, at.centre}};
    }
    int m_pickup = 0;  // the pickup's identity: only compared
};

TEST_F(DriverOnRing, CornerWalkIsBoundedAndClassedAndBrakingFollowsTheTable) {
    int cls = 0;
    // No corner anywhere: the walk ends after one lap with no corner.
    EXPECT_GT(driver->GetDistanceToCorner(cls), 100000);
    EXPECT_EQ(cls, -1);
    // A lone small corner three nodes on: two node lengths, then -1.
    ring.cornerPiece[3] = 3;
    EXPECT_EQ(driver->GetDistanceToCorner(cls), -1 + 2 * 16 + 16);
    EXPECT_EQ(cls, 0);
    // Piece 19 counts as class 2 whatever it is.
    ring.cornerPiece[3] = -1;
    ring.cornerPiece[2] = 19;
    EXPECT_EQ(driver->GetDistanceToCorner(cls), -1 + 2 * 16);
    EXPECT_EQ(cls, 2);
    // A corner node on a piece that is no corner piece has class -1: no braking for it.
    car.velocity = CVector(0, 0, 3.0f);
    driver->InitCorneringData(1, 1.0f);
    driver->Pending().throttle = 100;
    ring.cornerPiece[2] = 5;
    driver->BrakeForCorner();
    EXPECT_EQ(driver->GetPending().throttle, 100);
    EXPECT_EQ(driver->GetStatusText(), "");
}

TEST_F(DriverOnRing, BrakingByExcessAndAZeroTargetBrakesFully) {
    ring.cornerPiece[1] = 3;  // class 0, 15 ahead
    driver->InitCorneringData(1, 2.0f);
    struct Case {
        float speed;
        int braking;
        const char* status;
        int brake;
    } cases[] = {
        {1.9f, 100, "", -127},         // under the corner speed
        {2.4f, 100, "Slowing", -127},  // 20 % over
        {2.5f, 100, "Braking", 127},   // 25 % over
        {0.5f, 0, "Braking", 127},     // Braking 0: every corner speed is 0
    };
    for (const Case& c : cases) {
        car.velocity = CVector(0, 0, c.speed);
        driver->Personality().braking = int16_t(c.braking);
        driver->Pending().throttle = 127;
        driver->BrakeForCorner();
        EXPECT_EQ(driver->GetStatusText(), c.status) << c.speed;
        EXPECT_EQ(driver->GetPending().brake, c.brake) << c.speed;
        EXPECT_EQ(driver->GetPending().throttle, c.status[0] ? -127 : 127) << c.speed;
    }
    // While the controls are handed over the brake is always released.
    SDriverControls out;
    driver->GetControls(out);
    EXPECT_EQ(out.brake, -127);
}

TEST_F(DriverOnRing, SteeringNeverNaNAndProgressAdvancesInsideFifteen) {
    driver->Start();
    driver->Update(25);  // loads: progress 1
    ASSERT_EQ(driver->GetProgressNode(), 1);
    SRouteNodeInfo n1;
    ring.GetNode(1, n1);
    // Pointing exactly at the aim point (on the line): no steering; rounding never gives a NaN
    // full lock.
    driver->SetAim(0, true);
    driver->SetAimTarget(0, true);
    struct Case {
        float distance;
        bool advances;
    } cases[] = {{15.0f, false}, {14.9f, true}};
    for (const Case& c : cases) {
        driver->SetProgressNode(1, true, false);
        CVector towards = n1.centre - CVector(0, 0, 1) * c.distance;
        car.position = towards;
        car.forward = CVector(0, 0, 1);
        driver->UpdateNearestNode();
        driver->Steer(25);
        EXPECT_EQ(driver->GetProgressNode() == 2, c.advances) << c.distance;
    }
    car.position = n1.centre - CVector(0.3f, 0, 0.9f) * 40.0f;
    car.forward = CVector(0.3f, 0, 0.9f);
    car.forward.NormaliseIfNonZero();
    driver->SetProgressNode(1, true, false);
    driver->Steer(25);
    SDriverControls out;
    driver->GetControls(out);
    EXPECT_LE(std::abs(out.steering), 1);
    // Standing on end: no horizontal forward, no steering.
    car.forward = CVector(0, 1, 0);
    driver->Steer(25);
    driver->GetControls(out);
    EXPECT_EQ(out.steering, 0);
    // Ten degrees off steers with full lock, just under it with a little.
    for (float degrees : {10.0f, 9.9f}) {
        const float a = degrees * 3.14159265f / 180.0f;
        car.position = n1.centre - CVector(0, 0, 40.0f);
        car.forward = CVector(std::sin(a), 0, std::cos(a));
        driver->Steer(25);
        driver->GetControls(out);
        EXPECT_EQ(std::abs(out.steering), degrees == 10.0f ? 127 : 6) << degrees;
    }
}

// Gone wide of the progress node: already along the next node, and near, the node counts as
// reached (else the car would circle it at full lock for ever); further on, or behind, it does not.
TEST_F(DriverOnRing, ProgressNodePassedWideCountsAsReached) {
    driver->Start();
    driver->Update(25);  // loads: progress 1
    struct Case {
        int node, offset;
        bool advances;
    } cases[] = {{2, 18, true}, {2, -18, true}, {3, 0, false}, {0, 20, false}, {2, 40, false}};
    for (const Case& c : cases) {
        driver->SetProgressNode(1, true, false);
        Place(car, c.node, c.offset);
        driver->UpdateNearestNode();
        driver->Steer(25);
        EXPECT_EQ(driver->GetProgressNode() == 2, c.advances) << c.node << " " << c.offset;
    }
}

TEST(AIDriver, TopThrottleFollowsSpeedAndModesScaleIt) {
    CornerRing ring;
    SegmentHost host;
    host.ring = &ring;
    ScopedRoute route(ring);
    ScopedHost scoped(host);
    struct Case {
        int speed, top;
    } cases[] = {{100, 127}, {50, 0}, {0, -127}};
    for (const Case& c : cases) {
        FakeCar car;
        CAIDriver d(0, 0);
        d.SetCar(&car);
        d.Personality().speed = int16_t(c.speed);
        // The first frame loads over the personality: keep it by making it the asset.
        struct SpeedHost : SegmentHost {
            int speed = 100;
            int GetCarAssetId(CDrivenCar*) override { return 60000; }
            bool LoadAsset(int id, std::vector<uint8_t>& out) override {
                if (id != 63) return false;
                SAIPersonality p;
                p.speed = int16_t(speed);
                const auto b = p.ToBytes();
                out.assign(b.begin(), b.end());
                return true;
            }
        } speedHost;
        speedHost.ring = &ring;
        speedHost.speed = c.speed;
        ScopedHost inner(speedHost);
        d.Update(25);
        EXPECT_EQ(d.GetTopThrottle(), c.top) << c.speed;
    }
}

// Two computer cars and a human on the ring: the human's place sets the driving mode.
TEST_F(DriverOnRing, DrivingModeFollowsTheBestHuman) {
    FakeCar& humanCar = other;
    CDriver* human = manager.CreateDriver(1, 9, 0);
    ASSERT_NE(human, nullptr);
    human->SetCar(&humanCar);
    Place(humanCar, 8, 0);
    driver->Start();
    driver->Update(25);
    human->SetRouteNodeIndex(8);
    driver->SetRacePosition(2);
    human->SetRacePosition(1);
    driver->ChooseDrivingMode();
    EXPECT_EQ(driver->GetDrivingMode(), 1);
    EXPECT_EQ(driver->GetFullThrottle(), 152);
    EXPECT_TRUE(driver->CanCollectPickups());
    driver->SetRacePosition(1);
    human->SetRacePosition(2);
    driver->ChooseDrivingMode();
    EXPECT_EQ(driver->GetDrivingMode(), 2);
    EXPECT_EQ(driver->GetFullThrottle(), 88);
    EXPECT_FALSE(driver->CanCollectPickups());
    EXPECT_GT(driver->GetModeTimer(), 0);
    human->SetRouteNodeIndex(3);
    driver->ChooseDrivingMode();
    EXPECT_EQ(driver->GetDrivingMode(), 0);
}

TEST_F(DriverOnRing, CarInFrontSlowsOnlyInsideItsWindow) {
    CDriver* front = manager.CreateDriver(1, 1, 1);
    front->SetCar(&other);
    driver->Start();
    driver->Update(25);
    // The window is less than 64 along the route (node lengths are 16: three nodes on is 48,
    // four is 64) and 12 across it, either side. A car found there makes the driver follow at
    // half way between its full and its following throttle (127 and -127); one outside leaves
    // the throttle alone.
    struct Case {
        int node, offset;
        bool found;
    } cases[] = {{3, 12, true}, {3, 13, false}, {3, -12, true}, {4, 0, false}, {5, 0, false}};
    for (const Case& c : cases) {
        Place(other, c.node, c.offset);
        front->UpdateNearestNode();
        driver->UpdateNearestNode();
        driver->Pending().throttle = 127;
        int distance = 0;
        const bool found = driver->FindCarInFront(25, false, false, &distance) != nullptr;
        EXPECT_EQ(found, c.found) << c.node << " " << c.offset;
        EXPECT_EQ(driver->GetPending().throttle, c.found ? 0 : 127) << c.node << " " << c.offset;
        if (found) {
            EXPECT_EQ(distance, 16 * c.node) << c.node;
        }
    }
}

// The mean time, over 200 draws of the seed, for which a driver put in `state` stays in it at
// updates of dt ms (5 s at most).
double MeanTimeInState(CAIDriver& driver, int state, int dt) {
    int total = 0;
    for (uint32_t s = 1; s <= 200; ++s) {
        ScopedSeed seed(s);
        driver.SetBehaviourState(state);
        int ms = 0;
        while (ms < 5000 && driver.GetBehaviourState() == state) {
            driver.SelectBehaviour(dt);
            ms += dt;
        }
        total += ms;
    }
    return double(total) / 200.0;
}

// Behind a car in its window, a driver decides to overtake by its Overtaking chance once each
// 33 ms, at any update length: drawn in every update, a driver at 4 ms updates pulled out after
// a ninth of the time.
TEST_F(DriverOnRing, TheChanceToOvertakeIsDrawnOnceA33MsUpdate) {
    CDriver* front = manager.CreateDriver(1, 1, 1);
    front->SetCar(&other);
    driver->Start();
    driver->Update(25);
    Place(other, 3, 0);
    other.velocity = CVector(0, 0, 1);  // under way: a stopped car is overtaken at once
    front->UpdateNearestNode();
    driver->UpdateNearestNode();
    driver->Personality().overtaking = 10;
    const auto meanWait = [this](int dt) { return MeanTimeInState(*driver, CAIDriver::CarInFront, dt); };
    const double reference = meanWait(33);  // some ten draws of one in ten
    EXPECT_NEAR(reference, 330.0, 100.0);
    for (int dt : {4, 11, 50}) EXPECT_NEAR(meanWait(dt), reference, 0.2 * reference) << dt << " ms";
}

// Going for a pickup, the driver keeps its mind on it by a draw of its intelligence once a
// reference update too: drawn in every update, it gave up four times as soon at 8 ms.
TEST_F(DriverOnRing, ThePickupIsGivenUpAsSoonAtAnyUpdateLength) {
    StartWithARivalBehindAndAPickupAhead();
    driver->Personality().intelligence = 90;
    driver->Personality().reflex = 100000;  // no scan takes the state up again
    const auto meanWait = [this](int dt) {
        return MeanTimeInState(*driver, CAIDriver::OncomingPickupGoForIt, dt);
    };
    const double reference = meanWait(33);  // some ten draws of nine in ten
    EXPECT_NEAR(reference, 330.0, 100.0);
    for (int dt : {4, 8, 16, 50}) EXPECT_NEAR(meanWait(dt), reference, 0.2 * reference) << dt << " ms";
}

TEST_F(DriverOnRing, SelectionKeepsPrioritiesAndTheBlockDecisionOverrides) {
    ScopedSeed seed(3);
    // Alone: the racing line only, and the held pickup stays unused.
    driver->Start();
    host.held = 0;
    driver->Update(25);
    driver->SelectBehaviour(300);
    EXPECT_EQ(driver->GetBehaviourState(), CAIDriver::RacingLine);
    EXPECT_EQ(driver->GetPending().button0, 0);
    // A car behind within the window with Blocking 100: the decision sets CarBehindBlockIt
    // at once, and CarBehind, of equal priority, never replaces it.
    CDriver* behind = manager.CreateDriver(1, 1, 1);
    behind->SetCar(&other);
    Place(other, ring.count - 2, 0);
    behind->UpdateNearestNode();
    driver->UpdateNearestNode();
    host.held = -1;
    driver->Personality().blocking = 100;
    driver->Personality().overtaking = 0;
    driver->SetBehaviourState(CAIDriver::CarBehindBlockIt);
    for (int i = 0; i < 6; ++i) {
        driver->SelectBehaviour(300);
        EXPECT_EQ(driver->GetBehaviourState(), CAIDriver::CarBehindBlockIt);
    }
    EXPECT_EQ(driver->GetTargetCar(), &other);
    // Once it is gone the state ends: the next frame without a scan takes the racing line.
    Place(other, 12, 0);
    behind->UpdateNearestNode();
    driver->SelectBehaviour(300);
    driver->SelectBehaviour(1);
    EXPECT_EQ(driver->GetBehaviourState(), CAIDriver::RacingLine);
    EXPECT_EQ(CAIDriver::StatePriority(CAIDriver::CarBehind),
              CAIDriver::StatePriority(CAIDriver::CarBehindBlockIt));
    EXPECT_EQ(CAIDriver::StatePriority(40), -1);
}

// A car the race takes away (a script ends it) while a computer driver is after it: the driver
// lets go of it with its watched cars, so that nothing it does next (the pickup it holds waiting
// for the car to come in range, the next behaviour) reads the deleted car.
TEST_F(DriverOnRing, ACarTakenFromTheRaceIsNoLongerTheTarget) {
    ScopedSeed seed(3);
    struct Case {
        const char* name;
        int node;   // where the doomed car is
        int state;  // the behaviour that made it the target
        int held;   // the pickup held: 0 waits for a car within 16, 5 within 64
    } cases[] = {
        {"blocking the car behind", 22, CAIDriver::CarBehindBlockIt, 0},
        {"overtaking the car in front", 3, CAIDriver::CarInFront, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCar mine, far;  // outlive the drivers
        auto doomed = std::make_unique<FakeCar>();
        CDriverManager drivers;
        drivers.SetMaker(1, [](int ch, int s) { return std::make_unique<CAIDriver>(ch, s); });
        auto* hunter = static_cast<CAIDriver*>(drivers.CreateDriver(0, 0, 1));
        drivers.CreateDriver(1, 1, 1)->SetCar(doomed.get());
        drivers.CreateDriver(2, 2, 1)->SetCar(&far);  // someone left to watch afterwards
        Place(mine, 0, 0);
        Place(*doomed, c.node, 0);
        Place(far, 12, 0);
        hunter->SetCar(&mine);
        hunter->Start();
        drivers.UpdateAll(25);
        host.held = c.held;
        hunter->Personality().overtaking = 100;
        hunter->SetBehaviourState(c.state);
        hunter->SelectBehaviour(300);
        ASSERT_EQ(hunter->GetTargetCar(), doomed.get());

        drivers.RemoveCarFromDrivers(doomed.get());
        doomed.reset();  // ASan sees any read of it from here on
        EXPECT_EQ(hunter->GetTargetCar(), nullptr);
        hunter->UsePickup();
        drivers.UpdateAll(25);
        drivers.DeleteAll();
    }
}

TEST_F(DriverOnRing, AnEndedStateGivesWayOnlyToAMoreImportantFinding) {
    ScopedSeed seed(5);
    StartWithARivalBehindAndAPickupAhead();
    // Overtaking with no car in front has ended; the scan finds only the pickup, which matters
    // less: the ended state stays for this frame.
    driver->SetBehaviourState(CAIDriver::CarInFrontOvertaking);
    driver->SelectBehaviour(300);
    EXPECT_EQ(driver->GetBehaviourState(), CAIDriver::CarInFrontOvertaking);
    // A frame without a scan: the racing line takes its place.
    driver->SelectBehaviour(1);
    EXPECT_EQ(driver->GetBehaviourState(), CAIDriver::RacingLine);
    // From the racing line the same finding is taken up (and the default personality goes for it).
    driver->SelectBehaviour(300);
    EXPECT_EQ(driver->GetBehaviourState(), CAIDriver::OncomingPickupGoForIt);
    // Frames as long as the Reflex scan every time: the ended state outlives one scan at most.
    driver->SetBehaviourState(CAIDriver::CarInFrontOvertaking);
    driver->SelectBehaviour(300);
    EXPECT_EQ(driver->GetBehaviourState(), CAIDriver::CarInFrontOvertaking);
    driver->SelectBehaviour(300);
    EXPECT_EQ(driver->GetBehaviourState(), CAIDriver::RacingLine);
}

// The approach to a piece taken from one side of the road. The loop (two nodes, its entry sphere
// in the second cell) driven the way its ride turns (its segment's direction is its rotation):
// up to its entry cell the entry's side, the negative one; from the exit cell, where the ride
// puts a car down, the exit's side, so that the car does not steer back into the entry. Driven
// against its ride, the loop's entry faces back along the route: the approach keeps away from it,
// on the negative side, all the way through.
TEST_F(DriverOnRing, ApproachingAPieceTakenFromOneSideAimsForItsWayIn) {
    struct Case {
        const char* what;
        int piece, direction, at, aim;
    };
    const Case cases[] = {
        {"the loop ahead, the way its ride turns: the entry's side", 2, 0, 0, -16},
        {"in the loop's entry cell: the entry's side", 2, 0, 2, -16},
        {"in its exit cell, after the ride: the exit's side", 2, 0, 3, 16},
        {"the loop ahead, against its ride: away from its entry", 2, 2, 0, -16},
        {"in that loop's first cell", 2, 2, 2, -16},
        {"in its last cell", 2, 2, 3, -16},
        {"the gate: the side its rotation faces", CRouteNodeMan::kRoutePieceGate, 0, 0, 16},
        {"and the other way round", CRouteNodeMan::kRoutePieceGate, 2, 0, -16},
        {"the banners: the other side", CRouteNodeMan::kRoutePieceBanners, 0, 0, -16},
        {"and the other way round", CRouteNodeMan::kRoutePieceBanners, 2, 0, 16},
    };
    ScopedSeed seed(5);
    CDriver* rival = manager.CreateDriver(1, 1, 1);  // selection needs someone to watch
    rival->SetCar(&other);
    Place(other, 14, 0);
    rival->UpdateNearestNode();
    driver->Start();
    driver->Update(25);
    for (const Case& c : cases) {
        ring.stuntNode = 2;
        ring.stuntNodes = 2;
        ring.stuntPiece = c.piece;
        host.direction.assign(size_t(ring.count), 0);
        host.direction[2] = c.direction;
        Place(car, c.at, 0);
        driver->UpdateNearestNode();
        driver->SetBehaviourState(CAIDriver::OncomingStuntTrack);
        driver->SelectBehaviour(1);
        ASSERT_EQ(driver->GetBehaviourState(), CAIDriver::OncomingStuntTrack) << c.what;
        EXPECT_EQ(driver->GetAimTarget(), c.aim) << c.what;
    }
}

// Whatever the state chose (an overtaking lane on the positive side), into the loop the driving
// step keeps to the entry's side; from the exit cell on, the state's own lane stands. Through a
// loop driven against its ride, whose entry lies on the positive side facing back, it keeps to
// the negative side in both cells (an overtaking car there was taken and turned round).
TEST_F(DriverOnRing, IntoTheLoopEveryStateKeepsToItsEntry) {
    ring.stuntNode = 3;
    ring.stuntNodes = 2;
    ring.stuntPiece = 2;
    driver->Start();
    const struct {
        const char* what;
        int direction, at, aimTarget;
    } cases[] = {
        {"the loop's entry next", 0, 2, -16},
        {"in its entry cell", 0, 3, -16},
        {"in its exit cell", 0, 4, 16},
        {"against its ride, its first cell next", 2, 2, -16},
        {"against its ride, in its first cell", 2, 3, -16},
        {"against its ride, in its second cell", 2, 4, -16},
        {"against its ride, past it", 2, 5, 16},
    };
    for (const auto& c : cases) {
        host.direction.assign(size_t(ring.count), 0);
        host.direction[3] = c.direction;
        Place(car, c.at, 0);
        driver->UpdateNearestNode();
        driver->SetBehaviourState(CAIDriver::CarInFrontOvertaking);
        driver->SetAimTarget(16, false);
        driver->Steer(1);
        EXPECT_EQ(driver->GetAimTarget(), c.aimTarget) << c.what;
    }
}

TEST_F(DriverOnRing, CrazyOnlyWhenUnsafe) {
    ScopedSeed seed(11);
    driver->Personality().craziness = 100;
    int crazy = 0;
    for (int i = 0; i < 12; ++i) crazy += driver->CheckCrazy();
    EXPECT_EQ(crazy, 0);  // crazy factor 0 in the normal mode
    // Ahead of the best human: the unsafe mode (2), crazy factor 1. With craziness 100 the next
    // draw, at most four checks on, goes crazy, and the driver stays so while the spell lasts.
    CDriver* human = manager.CreateDriver(1, 9, 0);
    ASSERT_NE(human, nullptr);
    human->SetCar(&other);
    Place(other, 8, 0);
    driver->Start();
    driver->Update(25);
    human->SetRouteNodeIndex(8);
    driver->SetRacePosition(1);
    human->SetRacePosition(2);
    driver->ChooseDrivingMode();
    ASSERT_EQ(driver->GetDrivingMode(), 2);
    int checks = 0;
    while (!driver->CheckCrazy() && ++checks < 10) {
    }
    EXPECT_LT(checks, 4);
    EXPECT_EQ(driver->GetCrazyState(), 0);
    EXPECT_TRUE(driver->CheckCrazy());
    // Even so, a calm piece under the car (a stunt piece's approach) keeps it sane.
    ring.cornerPiece[0] = 14;
    driver->UpdateNearestNode();
    EXPECT_FALSE(driver->CheckCrazy());
}

// A car that moves by its controls alone: steering turns it, throttle speeds it up to its top
// speed, releasing it lets the car roll slower.
void Drive(FakeCar& car, const SDriverControls& c) {
    const float a = float(c.steering) / 127.0f * 0.12f;
    const CVector right(car.forward.z, 0, -car.forward.x);
    car.forward = car.forward * std::cos(a) - right * std::sin(a);
    car.forward.NormaliseIfNonZero();
    float v = car.velocity.Length();
    v += c.throttle > 0 ? float(c.throttle) / 127.0f * 0.04f : -0.02f;
    if (c.brake > 0) v -= 0.06f;
    v = std::clamp(v, 0.0f, 2.0f);
    car.velocity = car.forward * v;
    car.position = car.position + car.velocity;
}

TEST_F(DriverOnRing, DrivesLapsOfTheRingWithoutBeingPutBack) {
    for (int i : {5, 6, 13, 14, 20}) {
        ring.cornerPiece[i] = 3;
        ring.side[i] = 1;
    }
    driver->InitCorneringData(1, 2.0f);
    driver->Start();
    int laps = 0, last = driver->GetProgressNode();
    for (int frame = 0; frame < 4000; ++frame) {
        manager.UpdateAll(25);
        SDriverControls c;
        driver->GetControls(c);
        ASSERT_LE(std::abs(c.steering), 127);
        Drive(car, c);
        if (driver->GetProgressNode() < last) ++laps;
        last = driver->GetProgressNode();
    }
    EXPECT_GE(laps, 5);
    EXPECT_TRUE(car.respawns.empty());
}

// A pickup the host lists beside the road ahead: a driver keen on pickups goes for it and
// passes it on its side of the road; without one it keeps to the middle of this corner-less ring.
TEST_F(DriverOnRing, PickupHunterDrivesOverTheListedPickup) {
    struct Case {
        bool listed;
        int offset;
    } cases[] = {{true, 10}, {true, -10}, {false, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.listed << " " << c.offset);
        ScopedSeed seed(5);
        FakeCar mine, theirs;  // outlive the drivers
        CDriverManager drivers;
        drivers.SetMaker(1, [](int ch, int s) { return std::make_unique<CAIDriver>(ch, s); });
        auto* hunter = static_cast<CAIDriver*>(drivers.CreateDriver(0, 0, 1));
        CDriver* rival = drivers.CreateDriver(1, 1, 1);  // far behind: selection needs someone to watch
        Place(mine, 0, 0);
        Place(theirs, 14, 0);
        hunter->SetCar(&mine);
        rival->SetCar(&theirs);
        hunter->InitCorneringData(1, 2.0f);
        hunter->Start();
        SRouteNodeInfo at;
        ring.GetNode(4, at);
        int pickup = 0;  // the pickup's identity: only compared
        host.pickups.clear();
        if (c.listed) host.pickups.push_back({&pickup, at.centre + at.side * float(c.offset)});
        int frames = 0;
        bool wentForIt = false;
        while (hunter->GetNearestNode() != 4 && frames++ < 400) {
            drivers.UpdateAll(25);  // the default personality takes every pickup it sees
            wentForIt |= hunter->GetBehaviourState() == CAIDriver::OncomingPickupGoForIt;
            SDriverControls controls;
            hunter->GetControls(controls);
            Drive(mine, controls);
        }
        ASSERT_EQ(hunter->GetNearestNode(), 4);
        EXPECT_EQ(wentForIt, c.listed);
        if (c.listed)
            EXPECT_GE(hunter->GetLateralOffset() * c.offset, 5 * 10) << hunter->GetLateralOffset();
        else
            EXPECT_LE(std::abs(hunter->GetLateralOffset()), 3);
        drivers.DeleteAll();
    }
}

// Through a corner and out of it: a learning driver takes a tenth more next time after a clean
// passage and less after a skid; a racing driver's table never moves.
TEST_F(DriverOnRing, ALearningDriverLearnsFromTheCornerItTook) {
    for (int i : {5, 6}) {
        ring.cornerPiece[i] = 3;
        ring.side[i] = 1;
    }
    struct Case {
        bool learning, skidding;
        int direction;  // of the corner speed: +1 up, -1 down, 0 kept
    } cases[] = {{true, false, 1}, {true, true, -1}, {false, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.learning << " " << c.skidding);
        host.learning = c.learning;
        host.skidding = c.skidding;
        FakeCar mine;
        CDriverManager drivers;
        drivers.SetMaker(1, [](int ch, int s) { return std::make_unique<CAIDriver>(ch, s); });
        auto* learner = static_cast<CAIDriver*>(drivers.CreateDriver(0, 0, 1));
        Place(mine, 2, 0);
        mine.velocity = mine.forward * 2.0f;
        learner->SetCar(&mine);
        learner->Start();
        drivers.UpdateAll(25);  // the first frame loads: learning or not
        ASSERT_EQ(learner->IsLearning(), c.learning);
        learner->InitCorneringData(1, 1.5f);
        const int cls = learner->GetCornerClass(ring.Centre(5), true);
        ASSERT_GE(cls, 0);
        for (int frame = 0; frame < 400 && learner->GetNearestNode() != 8; ++frame) {
            drivers.UpdateAll(25);
            SDriverControls controls;
            learner->GetControls(controls);
            Drive(mine, controls);
        }
        ASSERT_EQ(learner->GetNearestNode(), 8);
        const float learned = learner->Cornering().target[cls];
        EXPECT_EQ(learned > 1.5f, c.direction > 0) << learned;
        EXPECT_EQ(learned < 1.5f, c.direction < 0) << learned;
        EXPECT_EQ(learner->Cornering().changed[cls] != 0, c.direction != 0);
        drivers.DeleteAll();
    }
}

}  // namespace
