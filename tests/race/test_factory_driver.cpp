// The jam truck's driver: full throttle along the route at one edge of the road, turning back at
// the ends of an open route and at stunt pieces, and what it does without a car or when removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "RaceFixtures.h"
#include "race/FactoryDriver.h"

namespace {

// Nodes 10 apart along +x, the road 16 either side of them; the test picks the route kind of
// each node's piece and whether the route is open.
struct LineRoute : CRouteView {
    std::vector<int> kinds;
    bool broken = true;
    int GetNodeCount() override { return int(kinds.size()); }
    bool IsRouteBroken() override { return broken; }
    bool GetNode(int i, SRouteNodeInfo& out) override {
        if (i < 0 || i >= GetNodeCount()) return false;
        out = SRouteNodeInfo{};
        out.centre = CVector(float(i) * 10.0f, 0, 0);
        out.side = CVector(0, 0, 1);
        out.halfWidth = 16;
        out.routeKind = kinds[std::size_t(i)];
        out.segment = i;
        return true;
    }
    int FindNearestNode(const CVector& p, int*) override {
        const int i = int(std::lround(p.x / 10.0f));
        return std::clamp(i, 0, GetNodeCount() - 1);
    }
    int LocateCar(const CVector& p, int) override { return int(p.z); }
};

// Updates of 33 ms, the length the aim's step of 4 an update is for.
constexpr int kFrameMs = 33;

// The truck put each frame where its driver aims: the progress nodes it goes through, in order.
std::vector<int> Drive(LineRoute& route, int frames, CVector start = CVector(0, 0, 0)) {
    ScopedRoute scoped(route);
    FakeCar car;
    car.position = start;
    car.forward = CVector(1, 0, 0);
    CFactoryDriver driver(-1, 4);
    driver.SetCar(&car);
    std::vector<int> visited;
    for (int f = 0; f < frames; ++f) {
        if (f > 0) {
            SRouteNodeInfo n;
            route.GetNode(driver.GetProgressNode(), n);
            car.position = n.centre + n.side * float(driver.GetAim());
        }
        driver.UpdateNearestNode();
        EXPECT_TRUE(driver.Update(kFrameMs));
        if (visited.empty() || visited.back() != driver.GetProgressNode())
            visited.push_back(driver.GetProgressNode());
    }
    return visited;
}

TEST(FactoryDriver, TurnsBackAtTheEndsOfAnOpenRouteAndAtStuntPieces) {
    struct Case {
        const char* name;
        std::vector<int> kinds;
        bool open;
        int frames;
        std::vector<int> visited;
    };
    const Case cases[] = {
        {"the last node of an open route sends it back to the one before, the first to node 1",
         {3, 3, 3, 3},
         true,
         8,
         {1, 2, 3, 2, 1, 0, 1, 2}},
        {"a closed route comes round", {3, 3, 3}, false, 5, {1, 2, 0, 1, 2}},
        {"a node on a stunt piece (kind 5) turns it back",
         {3, 3, 3, 5, 3, 3},
         false,
         8,
         {1, 2, 1, 0, 5, 4, 5, 0}},
        {"a ramp (kind 2) turns it back too", {3, 3, 2, 3}, true, 4, {1, 0, 1, 0}},
        {"a stunt piece next to the end of an open route never sends it across the gap",
         {3, 2, 3, 3},
         true,
         6,
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineRoute route;
        route.kinds = c.kinds;
        route.broken = c.open;
        EXPECT_EQ(Drive(route, c.frames), c.visited);
    }
}

TEST(FactoryDriver, FullThrottleAtThePositiveEdgeGoingAlongAndTheNegativeComingBack) {
    LineRoute route;
    route.kinds = {3, 3, 3, 3, 3, 3};
    ScopedRoute scoped(route);
    FakeCar car;
    car.position = CVector(0, 0, 6);  // six off the line
    car.forward = CVector(1, 0, 0);
    CFactoryDriver driver(-1, 4);
    EXPECT_TRUE(driver.IsReady());
    EXPECT_EQ(driver.GetKind(), CDriver::KIND_JAM_TRUCK);
    EXPECT_FALSE(driver.CanCollectPickups());
    EXPECT_FALSE(driver.Update(kFrameMs)) << "nothing to drive";
    driver.SetCar(&car);
    driver.UpdateNearestNode();
    ASSERT_TRUE(driver.Update(kFrameMs));
    EXPECT_EQ(driver.GetDirection(), CFactoryDriver::kAlong);
    SDriverControls out;
    driver.GetControls(out);
    EXPECT_EQ(out.throttle, 127) << "no start lights to wait for";
    EXPECT_EQ(out.brake, -127);
    // The aim starts where the truck stood and moves 4 an update to the road's positive edge.
    EXPECT_EQ(driver.GetAim(), 6);
    EXPECT_EQ(driver.GetAimTarget(), 16);
    driver.UpdateNearestNode();
    driver.Update(kFrameMs);
    EXPECT_EQ(driver.GetAim(), 6 + 4);
    for (int f = 0; f < 10; ++f) driver.Update(kFrameMs);
    EXPECT_EQ(driver.GetAim(), 16);

    // Turned back at the far end: the other edge.
    car.position = CVector(50, 0, 16);
    driver.SetProgressNode(5, false, true);
    driver.Update(kFrameMs);
    EXPECT_EQ(driver.GetDirection(), CFactoryDriver::kAgainst);
    EXPECT_EQ(driver.GetProgressNode(), 4);
    EXPECT_EQ(driver.GetAimTarget(), -16);

    // Far from its node it steers for it: full lock when 10 degrees or more off.
    car.position = CVector(0, 0, 0);
    car.forward = CVector(0, 0, 1);
    driver.Update(kFrameMs);
    driver.GetControls(out);
    EXPECT_EQ(std::abs(out.steering), 127);
}

TEST(FactoryDriver, StopsForAFinishedRaceAndWhenRemoved) {
    LineRoute route;
    route.kinds = {3, 3, 3};
    ScopedRoute scoped(route);
    FakeCar car;
    car.forward = CVector(1, 0, 0);
    car.velocity = CVector(0.3f, 0, 0);
    CFactoryDriver driver(-1, 4);
    driver.SetCar(&car);
    driver.MarkFinished(false);
    ASSERT_TRUE(driver.Update(kFrameMs));
    SDriverControls out;
    driver.GetControls(out);
    EXPECT_EQ(out.brake, 127) << "brakes while it still rolls forward";
    EXPECT_EQ(out.throttle, -127);
    car.velocity = CVector(-0.1f, 0, 0);
    driver.Update(kFrameMs);
    driver.GetControls(out);
    EXPECT_EQ(out.brake, -127);
    driver.SetRemoved();
    EXPECT_FALSE(driver.Update(kFrameMs));
}

}  // namespace
