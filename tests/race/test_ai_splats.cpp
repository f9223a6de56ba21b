// The computer driver and ground splats: it looks for a splat in the cells of its progress node
// and the next two, and sets its aim target beside the one it finds, past the road's half-width
// on the side away from it.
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

TEST(AISplats, TheAimTargetGoesBesideTheSplatAwayFromIt) {
    struct Case {
        const char* name;
        bool lying;
        int splat;   // its lateral offset
        int car;     // the car's lateral offset
        int target;  // the aim target after
    } cases[] = {
        {"no splat: the target stays", false, 0, 0, 7},
        {"a splat just left of the line: the right edge", true, -5, 0, 16},
        {"a splat far left: still the right edge", true, -30, 0, 16},
        {"a splat near the left edge: 20 to its right", true, -2, 0, 18},
        {"a splat just right: the left edge", true, 5, 0, -16},
        {"a splat near the right edge: 20 to its left", true, 2, 0, -18},
        {"on the line, the car right of it: 20 to the right", true, 0, 3, 20},
        {"on the line, the car left of it: 20 to the left", true, 0, -3, -20},
        {"on the line, the car on it too: 20 to the left", true, 0, 0, -20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RingRoute ring;  // half-width 16
        ScopedRoute route(ring);
        SplatHost host;
        ScopedHost scoped(host);
        host.lying = k.lying;
        host.offset = k.splat;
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
        driver->SetAimTarget(7, true);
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
        manager.DeleteAll();
    }
}

}  // namespace
