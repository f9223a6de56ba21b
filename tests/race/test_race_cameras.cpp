// The race cameras over the engine's camera controller with cars the test places: switching,
// blends, the chase camera's glide after a car put back on the track, the wide camera's limit
// and the lap-of-honour orbit.
#include "race/RaceCamMan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/Entity.h"
#include "render/CameraController.h"

namespace {

void ExpectNear(const CVector& a, const CVector& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

struct Cars : CRaceCamCars {
    std::map<int, CVector> at;
    bool GetCarVisualPosition(int slot, CVector& out) override {
        auto it = at.find(slot);
        if (it == at.end()) return false;
        out = it->second;
        return true;
    }
};

struct RaceCameras : ::testing::Test {
    CEntity root;
    CCameraController controller{&root};
    Cars cars;
    CRaceCamMan cams{controller, cars};

    void SetUp() override {
        // The start camera's orientation, as the race start leaves it.
        controller.SetOrientationNow(CVector(0.445615f, -0.738966f, -0.496330f),
                                     CVector(0.488826f, 0.673669f, -0.554273f));
        cams.SaveOrientation();
    }
    void Run(int updates, int dt = 25) {
        for (int i = 0; i < updates; ++i) {
            controller.Update(uint32_t(dt));
            cams.Update(dt);
        }
    }
};

TEST_F(RaceCameras, TheChaseCameraFollowsFromTheStartAngle) {
    cars.at[0] = CVector(10, 0, 20);
    cams.SetCamera(CRaceCamMan::kLookAhead, true, 2300, false, 0);
    EXPECT_TRUE(cams.IsBlending());
    Run(2300 / 25 + 1);
    EXPECT_FALSE(cams.IsBlending());
    const CVector eye = CVector(10, 0, 20) - cams.GetSavedDirection() * 148.0f;
    ExpectNear(controller.GetPosition(), eye, 0.01f);
    // Small moves are followed at once.
    cars.at[0] = CVector(11, 0, 20);
    Run(1);
    ExpectNear(controller.GetPosition(), eye + CVector(1, 0, 0), 0.01f);
    // Asking for the same camera again changes nothing.
    cams.SetCamera(CRaceCamMan::kLookAhead, true, 2300, false, 0);
    EXPECT_FALSE(cams.IsBlending());
}

TEST_F(RaceCameras, ACarPutBackOnTheTrackMakesTheChaseCameraGlide) {
    cars.at[0] = CVector(10, 0, 20);
    cams.SetCamera(CRaceCamMan::kLookAhead, false, 0, false, 0);
    Run(3);
    cars.at[0] = CVector(200, 0, 20);
    Run(1);
    EXPECT_TRUE(cams.IsBlending()) << "500 ms glide instead of a jump";
    Run(500 / 25 + 1);
    ExpectNear(controller.GetPosition(), CVector(200, 0, 20) - cams.GetSavedDirection() * 148.0f, 0.01f);
}

TEST_F(RaceCameras, TheWideCameraStopsAtItsLongestDistance) {
    cams.SetCamera(CRaceCamMan::kMultiPlayer, false, 0, false, 0);
    struct {
        CVector a, b;
        float distance;
    } cases[] = {
        {CVector(0, 0, 0), CVector(0, 0, 0), 130.0f},
        {CVector(-10, 0, 0), CVector(10, 0, 0), 163.0f},
        {CVector(-400, 0, 0), CVector(400, 0, 0), 570.0f},
    };
    for (auto& c : cases) {
        cars.at = {{0, c.a}, {1, c.b}};
        Run(2);
        // The centre is the origin here, so the eye lies at the distance straight back.
        EXPECT_NEAR(controller.GetPosition().Length(), c.distance, 0.5f) << c.b.x;
    }
}

TEST_F(RaceCameras, TheLapOfHonourOrbitsAndTimedCamerasFallBack) {
    cars.at[0] = CVector(0, 0, 0);
    cams.SetCamera(CRaceCamMan::kLapOfHonour, false, 0, false, 0);
    Run(2, 100);
    const CVector p = controller.GetPosition();
    EXPECT_NEAR(std::hypot(p.x - 30.0f * std::cos(2 * 3.14159265f * 200 / 15000),
                           p.z - 30.0f * std::cos(2 * 3.14159265f * 200 / 15000)),
                170.0f, 1.0f);
    EXPECT_NEAR(p.y, 80.0f, 0.1f);

    cams.SetCamera(CRaceCamMan::kLookAhead, false, 0, true, 1000);
    Run(9, 100);
    EXPECT_EQ(cams.GetCameraType(), CRaceCamMan::kLookAhead);
    Run(2, 100);
    EXPECT_EQ(cams.GetCameraType(), CRaceCamMan::kLapOfHonour) << "back to the camera before";
    cams.SetCamera(CRaceCamMan::kNone, true, 3000, false, 0);
    EXPECT_EQ(cams.GetCameraType(), CRaceCamMan::kNone);
}

}  // namespace
