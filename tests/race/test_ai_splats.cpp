// The computer driver and ground splats: it looks for a splat in the cells of its progress node
// and the next two, and dodges the one it finds at the road's edge away from it, never past the
// node's half-width (past it the watchdog puts the car back as off the road).
#include <gtest/gtest.h>

#include <memory>

#include "RaceFixtures.h"
#include "race/AIDriver.h"
#include "race/DriverManager.h"

namespace {

struct SplatHost : CAIDriverHost {
    bool lying = false;
    int offset = 0;  // the splat's lateral offset
    std::vector<CVector> asked;
    bool FindSplat(const CVector* points, int count, CVector& splat) override {
        asked.assign(points, points + count);
        if (lying) splat = CVector(1, 2, 3);
        return lying;
    }
    int GetLateralOffset(const CVector&) override { return offset; }
};

struct ScopedHost {
    explicit ScopedHost(CAIDriverHost& h) { SetAIDriverHost(&h); }
    ~ScopedHost() { SetAIDriverHost(nullptr); }
};

// On a narrow node (half-width 6, a special piece's) and a wide one (16): splats on the middle
// line and at either edge. The aim target, and the aim the driving step moves to it, end at the
// edge away from the splat.
TEST(AISplats, TheDodgeKeepsToTheRoadsEdgeAwayFromTheSplat) {
    struct Case {
        const char* name;
        bool lying;
        int splat;   // its lateral offset, in half-widths (-1 the negative edge, 1 the positive)
        int car;     // the car's lateral offset
        int target;  // the aim target after, in half-widths
    } cases[] = {
        {"no splat: the target stays", false, 0, 0, 0},
        {"on the line, the car right of it: the right edge", true, 0, 3, 1},
        {"on the line, the car left of it: the left edge", true, 0, -3, -1},
        {"on the line, the car on it too: the left edge", true, 0, 0, -1},
        {"at the left edge: the right edge", true, -1, 0, 1},
        {"at the right edge: the left edge", true, 1, 0, -1},
        {"at the left edge, the car right by it: the right edge", true, -1, 3, 1},
    };
    for (int halfWidth : {6, 16}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            SCOPED_TRACE(halfWidth);
            RingRoute ring;
            ring.halfWidth = halfWidth;
            ScopedRoute route(ring);
            SplatHost host;
            ScopedHost scoped(host);
            host.lying = k.lying;
            host.offset = k.splat * halfWidth;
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
            const int kept = 2;  // the target before: stays without a splat
            driver->SetAim(kept, true);
            driver->SetAimTarget(kept, true);
            driver->AvoidSplats();
            const int target = k.lying ? k.target * halfWidth : kept;
            EXPECT_EQ(driver->GetAimTarget(), target);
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
            EXPECT_EQ(driver->GetAim(), target);
            manager.DeleteAll();
        }
    }
}

}  // namespace
