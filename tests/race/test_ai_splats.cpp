// The computer driver and ground splats: it looks for a splat in the cells of its progress node
// and the next two, and passes the one it finds on the road's side with room, clear of it and
// within the road, measured across the road where the splat lies.
#include <gtest/gtest.h>

#include <memory>

#include "RaceFixtures.h"
#include "race/AIDriver.h"
#include "race/DriverManager.h"

namespace {

struct SplatHost : CAIDriverHost {
    bool lying = false;
    CVector at;
    std::vector<CVector> asked;
    bool FindSplat(const CVector* points, int count, CVector& splat) override {
        asked.assign(points, points + count);
        if (lying) splat = at;
        return lying;
    }
};

struct ScopedHost {
    explicit ScopedHost(CAIDriverHost& h) { SetAIDriverHost(&h); }
    ~ScopedHost() { SetAIDriverHost(nullptr); }
};

// On a ring of nodes (a long curve: each node's side turns from the last's), the splat beside
// the node after the progress node, at an offset across the road there. The aim target, and the
// aim the driving step moves to it, end clear of the splat (by 14: its reach, a car's half-width
// and a margin) on the side with room, never past the road's half-width.
TEST(AISplats, TheDodgePassesOnTheSideWithRoomWithinTheRoad) {
    struct Case {
        const char* name;
        int halfWidth;
        bool lying;
        int splat;   // its offset across the road where it lies
        int car;     // the car's lateral offset
        int target;  // the aim target after
    } cases[] = {
        {"no splat: the target stays", 8, false, 0, 0, 2},
        {"a little right of the middle, no room either side: the left edge", 8, true, 4, 0, -8},
        {"a little left of the middle, no room either side: the right edge", 8, true, -4, 0, 8},
        {"at the right edge: left of the middle", 8, true, 8, 5, -6},
        {"just beyond the left edge, as in a bend's outside: right of the middle", 8, true, -10, -6, 4},
        {"further beyond the right edge: just left of it", 8, true, 20, 0, 6},
        {"beside the road: the target stays", 8, true, 22, 0, 2},
        {"beside the road on the left: the target stays", 8, true, -22, 0, 2},
        {"on the middle, the car right of it: the right edge", 8, true, 0, 3, 8},
        {"on the middle, the car left of it: the left edge", 8, true, 0, -3, -8},
        {"on the middle, the car on it too: the left edge", 8, true, 0, 0, -8},
        {"right of the middle, the car right too: the left edge, with more room", 8, true, 1, 6, -8},
        {"on the middle of a wide road: past it on the car's side", 16, true, 0, 3, 14},
        {"on the middle of a wide road, the car left: past it on the left", 16, true, 0, -3, -14},
        {"a narrow node: within its half-width", 6, true, -3, 0, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RingRoute ring;
        ring.halfWidth = k.halfWidth;
        ScopedRoute route(ring);
        SplatHost host;
        ScopedHost scoped(host);
        FakeCar car;
        SRouteNodeInfo n;
        ASSERT_TRUE(ring.GetNode(0, n));
        car.position = n.centre + n.side * float(k.car);
        CDriverManager manager;
        manager.SetMaker(1, [](int c, int s) { return std::make_unique<CAIDriver>(c, s); });
        auto* driver = static_cast<CAIDriver*>(manager.CreateDriver(0, 0, 1));
        driver->SetCar(&car);
        driver->UpdateNearestNode();
        ASSERT_EQ(driver->GetLateralOffset(), k.car);
        SRouteNodeInfo by;
        ASSERT_TRUE(ring.GetNode((driver->GetProgressNode() + 1) % ring.count, by));
        host.lying = k.lying;
        host.at = by.centre + by.side * float(k.splat);
        const int kept = 2;  // the target before: stays without a splat to dodge
        driver->SetAim(kept, true);
        driver->SetAimTarget(kept, true);
        driver->AvoidSplats();
        EXPECT_EQ(driver->GetAimTarget(), k.target);
        // It asked about the cells of the progress node and the two after it.
        ASSERT_EQ(host.asked.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            SRouteNodeInfo ahead;
            ASSERT_TRUE(ring.GetNode((driver->GetProgressNode() + i) % ring.count, ahead));
            EXPECT_EQ(host.asked[std::size_t(i)].x, ahead.centre.x);
            EXPECT_EQ(host.asked[std::size_t(i)].z, ahead.centre.z);
        }
        // The driving step (the car waiting on the grid) moves the aim there, 4 a frame.
        for (int frame = 0; frame < 10; ++frame) driver->Steer(33);
        EXPECT_EQ(driver->GetAim(), k.target);
        manager.DeleteAll();
    }
}

}  // namespace
