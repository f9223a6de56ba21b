#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/UpdateTime.h"
#include "engine/Camera.h"
#include "engine/Entity.h"
#include "render/CameraController.h"

namespace {

struct Camera : ::testing::Test {
    CEntity root;
    CCameraController cam{&root};
};

bool Finite(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

TEST_F(Camera, StartsAtOriginLookingAlongMinusX) {
    EXPECT_EQ(cam.GetCamera()->GetParent(), &root);
    EXPECT_FLOAT_EQ(cam.GetCamera()->GetProjectionDistance(), 1000.0f);
    EXPECT_FLOAT_EQ(cam.GetCamera()->GetFrontClip(), 64.0f);
    CVector d = cam.GetDirection();
    EXPECT_NEAR(d.x, -1.0f, 1e-5);
    EXPECT_NEAR(cam.GetUp().y, 1.0f, 1e-5);
    EXPECT_FALSE(cam.IsMoving());
}

TEST_F(Camera, MoveTakesStepsPlusOneUpdates) {
    const CVector dir(0, 0, -1), up(0, 1, 0);
    cam.SetOrientationNow(dir, up);
    cam.MoveTo(25, CVector(0, 0, 100), dir, &up, false);
    cam.Update(kReferenceUpdateMs);
    EXPECT_NEAR(cam.GetPosition().z, 0.0f, 1e-4);
    for (int i = 0; i < 24; ++i) cam.Update(kReferenceUpdateMs);
    EXPECT_TRUE(cam.IsMoving());
    cam.Update(kReferenceUpdateMs);  // the 26th
    EXPECT_NEAR(cam.GetPosition().z, 100.0f, 1e-3);
    EXPECT_FALSE(cam.IsMoving());
}

// A step of a move is a reference update's time: the move lasts as long at any update length,
// each update shows the share of it that has passed before it, and the first update at or past
// its end shows the target and ends it.
TEST_F(Camera, AMoveLastsAsLongAtAnyUpdateLength) {
    const CVector dir(0, 0, -1), up(0, 1, 0);
    const uint32_t steps = 25, moveMs = steps * kReferenceUpdateMs;
    for (uint32_t dt : {2u, 8u, 16u, 33u, 50u}) {
        SCOPED_TRACE(dt);
        cam.StopMove();
        cam.SetPosition(0, 0, 0);
        cam.SetOrientationNow(dir, up);
        cam.MoveTo(steps, CVector(0, 0, 100), dir, &up, false);
        uint32_t before = 0;  // the time of the move before this update
        for (; cam.IsMoving(); before += dt) {
            ASSERT_LE(before, moveMs + dt);
            cam.Update(dt);
            const float passed = float(std::min(before, moveMs)) / float(moveMs);
            EXPECT_NEAR(cam.GetPosition().z, 100.0f * passed, 1e-3f) << before;
        }
        // Ended by the first update at or past the move's end.
        EXPECT_GE(before - dt, moveMs);
        EXPECT_LT(before - dt, moveMs + dt);
        EXPECT_EQ(cam.GetPosition().z, 100.0f);
    }
}

TEST_F(Camera, MiddleOfTwoStepMoveIsHalfWayForBothCurves) {
    const CVector dir(0, 0, -1), up(0, 1, 0);
    for (bool eased : {false, true}) {
        cam.StopMove();
        cam.SetPosition(0, 0, 0);
        cam.SetOrientationNow(dir, up);
        cam.MoveTo(2, CVector(0, 0, 100), dir, &up, eased);
        cam.Update(kReferenceUpdateMs);
        cam.Update(kReferenceUpdateMs);
        EXPECT_NEAR(cam.GetPosition().z, 50.0f, 1e-3) << eased;
    }
}

TEST_F(Camera, PlacingDuringMoveJumpsToTarget) {
    const CVector dir(0, 0, -1), up(0, 1, 0);
    cam.SetOrientationNow(dir, up);
    cam.MoveTo(25, CVector(0, 0, 100), dir, &up, true);
    cam.Update(kReferenceUpdateMs);
    cam.SetPosition(5, 5, 5);
    cam.Update(kReferenceUpdateMs);
    EXPECT_NEAR(cam.GetPosition().z, 100.0f, 1e-3);
    EXPECT_FALSE(cam.IsMoving());
}

TEST_F(Camera, FrontClipFollowsHeight) {
    const struct { float y, clip; } cases[] = {{350, 150}, {200, 2}, {-40, 2}, {201, 1}};
    for (const auto& c : cases) {
        cam.SetPosition(0, c.y, 0);
        cam.Update(kReferenceUpdateMs);
        EXPECT_FLOAT_EQ(cam.GetCamera()->GetFrontClip(), c.clip) << c.y;
    }
}

TEST_F(Camera, DerivedUpAndDegenerateOrientations) {
    const CVector dir(1, 0, 0);
    cam.MoveTo(3, CVector(0, 0, 0), dir, nullptr, false);
    EXPECT_FLOAT_EQ(cam.GetTargetUp().x, 1.0f);
    EXPECT_FLOAT_EQ(cam.GetTargetUp().y, 1.0f);
    EXPECT_FLOAT_EQ(cam.GetTargetUp().z, 0.0f);

    // Straight down: the derived up would run along the direction.
    cam.SetPosition(0, 100, 0);
    cam.LookAt(0, 0, 0);
    EXPECT_TRUE(Finite(cam.GetDirection()));
    EXPECT_NEAR(cam.GetDirection().y, -1.0f, 1e-4);
    EXPECT_TRUE(Finite(cam.GetUp()));

    // Turning to the opposite direction passes through a zero blend half way.
    const CVector fwd(0, 0, -1), back(0, 0, 1), up(0, 1, 0);
    cam.StopMove();
    cam.SetOrientationNow(fwd, up);
    cam.MoveTo(2, CVector(0, 0, 0), back, &up, false);
    for (int i = 0; i < 3; ++i) {
        cam.Update(kReferenceUpdateMs);
        EXPECT_TRUE(Finite(cam.GetDirection())) << i;
    }
    EXPECT_NEAR(cam.GetDirection().z, 1.0f, 1e-4);

    // A move of no steps lands on its target at the next update.
    cam.MoveTo(0, CVector(7, 8, 9), fwd, &up, true);
    cam.Update(kReferenceUpdateMs);
    EXPECT_NEAR(cam.GetPosition().x, 7.0f, 1e-4);
    EXPECT_FALSE(cam.IsMoving());
}

TEST_F(Camera, EditorHelpersPrepareTargetsWithoutMoving) {
    cam.SetOrientationNow(CVector(0, 0, -1), CVector(0, 1, 0));
    cam.SetPosition(10, 50, 10);
    CVector p = cam.MoveAlongDirection(32, 25);
    EXPECT_NEAR(p.z, -22.0f, 1e-4);
    EXPECT_FALSE(cam.IsMoving());
    cam.Update(kReferenceUpdateMs);
    EXPECT_NEAR(cam.GetPosition().z, 10.0f, 1e-4);  // not applied
    cam.TurnQuarterPositive(25);
    EXPECT_NEAR(std::fabs(cam.GetTargetDirection().x), 1.0f, 1e-5);
    cam.PlaceLookingAlong(CVector(0, 0, 0), CVector(0, -10, -10), 0);
    EXPECT_NEAR(cam.GetPosition().y, 10.0f, 1e-4);
}

namespace {

// Cameras that remember their id and what they were started with.
struct IdCam : CZankCam {
    explicit IdCam(int id) { m_id = id; }
    bool blended = false;
    uint32_t duration = 0;
    void Start(const CZankCamPlacement& p, bool blend, uint32_t d) override {
        CZankCam::Start(p, blend, d);
        blended = blend;
        duration = d;
    }
};
struct IdCamMan : CZankCamMan {
    int made = 0;
    CZankCam* CreateCamera(int id) override {
        ++made;
        return new IdCam(id);
    }
};

}  // namespace

TEST(GameCameras, SwitchHoldAndReturn) {
    IdCam cam(3);
    cam.Start({}, true, 100);
    EXPECT_EQ(cam.GetState(), CZankCam::BlendingIn);
    cam.Update(60);
    EXPECT_EQ(cam.GetState(), CZankCam::BlendingIn);
    cam.Update(60);
    EXPECT_EQ(cam.GetState(), CZankCam::Settled);

    IdCamMan man;
    man.Update(10);  // no camera yet: nothing to do
    man.SwitchCamera(1, false, 0, -1);
    ASSERT_NE(man.GetCurrent(), nullptr);
    EXPECT_EQ(man.GetCurrent()->GetId(), 1);
    man.SwitchCamera(1, false, 0, -1);  // already current
    EXPECT_EQ(man.made, 1);
    // Camera 2 held for 500 ms, then camera 1 again, blended over a second.
    man.SwitchCamera(2, false, 0, 500);
    man.Update(300);
    EXPECT_EQ(man.GetCurrent()->GetId(), 2);
    man.Update(300);
    EXPECT_EQ(man.GetCurrent()->GetId(), 1);
    auto* back = static_cast<IdCam*>(man.GetCurrent());
    EXPECT_TRUE(back->blended);
    EXPECT_EQ(back->duration, 1000u);
    man.Update(5000);
    EXPECT_EQ(man.GetCurrent()->GetId(), 1);
}

TEST_F(Camera, TurningAtOnceCancelsAMove) {
    const CVector dir(0, 0, -1), up(0, 1, 0);
    cam.SetOrientationNow(dir, up);
    cam.MoveTo(25, CVector(0, 0, 100), dir, &up, false);
    cam.Update(kReferenceUpdateMs);
    cam.SetPosition(CVector(5, 6, 7));
    cam.SetOrientationNow(CVector(1, 0, 0), up);
    EXPECT_FALSE(cam.IsMoving());
    cam.Update(kReferenceUpdateMs);
    EXPECT_EQ(cam.GetPosition(), CVector(5, 6, 7));
    EXPECT_NEAR(cam.GetDirection().x, 1.0f, 1e-5f);
}
