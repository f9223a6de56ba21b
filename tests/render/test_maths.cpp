// The game's maths layer against hand-worked cases.
#include <gtest/gtest.h>

#include "../support/ExpectVec.h"

#include <cmath>
#include <numbers>

#include "base/GameRandom.h"
#include "render/MathHelpers.h"
#include "render/Matrix.h"
#include "render/Random.h"
#include "render/Vector.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(Vector, DefaultsAndSnapping) {
    EXPECT_TRUE(CVector().IsZero());
    const CVec3 v3;
    ExpectVec(v3, -1, 0, 0, 0);

    CVector v(1e-9f, -1e-9f, 1e-8f);
    v.SnapToZero();
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 1e-8f);

    CVector zero;
    EXPECT_FALSE(zero.NormaliseIfNonZero());
    EXPECT_TRUE(zero.IsZero());

    CVector w(0, 3, 4);
    w.SetLength(10);
    ExpectVec(w, 0, 6, 8);
    CVector far(30, 0, 40);
    ClampLength(far, 5);
    ExpectVec(far, 3, 0, 4);
    CVector near(1, 0, 0);
    ClampLength(near, 5);
    ExpectVec(near, 1, 0, 0, 0);
}

TEST(Vector, RotationsAboutAxesAgree) {
    struct Case {
        void (*rotate)(const CVector&, CVector&, float);
        CVector axis, in, expected;
    };
    const Case cases[] = {
        {RotateAboutX, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {RotateAboutY, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {RotateAboutZ, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {RotateAboutY, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        CVector out;
        c.rotate(c.in, out, kPi / 2);
        ExpectVec(out, c.expected.x, c.expected.y, c.expected.z);
        // The general axis rotation agrees with the axis-specific one and keeps the length.
        CVector general;
        RotateAroundAxis(c.in * 5.0f, general, c.axis * 3.0f, kPi / 2);
        ExpectVec(general, 5 * c.expected.x, 5 * c.expected.y, 5 * c.expected.z, 1e-4f);
    }

    // Euler: about X, then Y, then Z.
    CVector out;
    RotateEuler(CVector(0, 1, 0), out, kPi / 2, kPi / 2, 0);  // y -> z -> x
    ExpectVec(out, 1, 0, 0);
}

TEST(Vector, PivotTurnMovesPositionAndGivesUnitDirection) {
    CVector pos(12, 3, 0);
    CVector dir(4, 0, 0);
    RotateAboutPivotY(pos, dir, CVector(10, 0, 0), kPi / 2);
    ExpectVec(pos, 10, 3, -2);
    ExpectVec(dir, 0, 0, -1);
}

TEST(Vector, TriangleAndSideNormals) {
    CVector n;
    // Counter-clockwise seen from above with p0-p1, p0-p2 ordering.
    TriangleNormal(n, CVector(0, 0, 0), CVector(0, 0, 1), CVector(1, 0, 0));
    ExpectVec(n, 0, 1, 0);
    TriangleNormal(n, CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 0, 1));
    ExpectVec(n, 0, -1, 0);
    UpwardTriangleNormal(n, CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 0, 1));
    ExpectVec(n, 0, 1, 0);
    UpwardTriangleNormal(n, CVector(0, 0, 0), CVector(1, 1, 1), CVector(2, 2, 2));
    EXPECT_TRUE(n.IsZero());

    // Side normal: in the plane, square to b-c, pointing at a, as long as c-b.
    CVector side;
    SideNormal(side, CVector(0, 0, 5), CVector(-1, 0, 0), CVector(2, 0, 0));
    ExpectVec(side, 0, 0, 3);
    SideNormal(side, CVector(1, 1, 1), CVector(2, 2, 2), CVector(3, 3, 3));
    EXPECT_TRUE(side.IsZero());
}

TEST(ContactPlane, ThreePointsKeepOrderFourUseTheHighest) {
    CVector three[3] = {{0, 5, 0}, {1, 1, 0}, {0, 2, 1}};
    CVector normal, point;
    FitContactPlane(three, 3, normal, point, CVector(0, 1, 0));
    ExpectVec(three[0], 0, 5, 0, 0);  // not reordered
    ExpectVec(point, 0, 2, 1, 0);     // the last point
    EXPECT_GT(normal.y, 0.0f);
    EXPECT_NEAR(normal.Length(), 1.0f, 1e-5f);

    // A tilted plane y = x through three high points; the low fourth point is left out.
    CVector four[4] = {{1, 1, 0}, {0, -50, 0}, {0, 0, 1}, {2, 2, 1}};
    FitContactPlane(four, 4, normal, point, CVector(0, 1, 0));
    ExpectVec(four[0], 0, -50, 0, 0);  // sorted ascending in the caller's array
    const float r = std::sqrt(0.5f);
    ExpectVec(normal, -r, r, 0);
    ExpectVec(point, 2, 2, 1, 0);

    // Degenerate points use the fallback.
    CVector line[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    FitContactPlane(line, 3, normal, point, CVector(0, 0, -3));
    ExpectVec(normal, 0, 0, -1);
}

TEST(ContactPlane, AboveAndBelow) {
    // Plane y = x (through the three highest points).
    struct Case {
        CVector q;
        bool above;
    };
    const Case cases[] = {
        {{3, 3, 7}, true},  // on the plane counts as above
        {{3, 3.5f, 7}, true},
        {{3, 2.5f, 7}, false},
        {{-4, -3, 0}, true},
    };
    for (const Case& c : cases) {
        CVector pts[4] = {{1, 1, 0}, {0, -50, 0}, {0, 0, 1}, {2, 2, 1}};
        EXPECT_EQ(IsAboveContactPlane(pts, 4, c.q), c.above) << c.q.x << "," << c.q.y;
    }
}

TEST(ContactPlane, HeightOnPlaneAndRays) {
    CVector q(4, 100, 0);
    const float r = std::sqrt(0.5f);
    EXPECT_TRUE(q.HeightOnPlane(CVector(0, 1, 0), CVector(-r, r, 0)));
    EXPECT_NEAR(q.y, 5.0f, 1e-5f);
    CVector v(1, 2, 3);
    EXPECT_FALSE(v.HeightOnPlane(CVector(), CVector(1, 0, 0)));
    ExpectVec(v, 1, 2, 3, 0);

    const CVector dir(1, -2, 0.5f);
    const CVector hit = dir.RayToHeight(0, 10, 0, 4);
    ExpectVec(hit, 3, 4, 1.5f);
}

TEST(ContactPlane, Bounce) {
    const CVector up(0, 1, 0);
    EXPECT_TRUE(BounceVelocity(CVector(5, 0, 2), up, 0.5f).IsZero());
    ExpectVec(BounceVelocity(CVector(3, -4, 0), up, 1.0f), 3, 4, 0);
    ExpectVec(BounceVelocity(CVector(3, -4, 0), up, 0.5f), 3, 2, 0);
}

TEST(Matrix, ConstructionOrientationAndProduct) {
    CMatrix m;
    for (float e : m.m) EXPECT_EQ(e, 0.0f);

    // Facing -z with y up is the identity orientation.
    m.SetIdentity();
    m.SetOrientation(CVector(0, 0, -1), CVector(0, 1, 0));
    const float id[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(m.m[k], id[k], 1e-6f) << k;

    // Facing +x: local -z (forward) goes to +x.
    CMatrix f;
    f.SetIdentity();
    f.SetOrientation(CVector(1, 0, 0), CVector(0, 1, 0));
    CVector out;
    f.TransformPoint(CVector(0, 0, -1), out);
    ExpectVec(out, 1, 0, 0);

    // The product ignores the other's translation.
    CMatrix a, b;
    a.SetIdentity();
    b.SetIdentity();
    a.m[12] = 1;
    b.m[13] = 100;
    b.m[0] = 2;
    const CMatrix ab = a.Multiply(b);
    EXPECT_EQ(ab.m[12], 2.0f);
    EXPECT_EQ(ab.m[13], 0.0f);
    EXPECT_EQ(ab.m[15], 0.0f);
}

TEST(Matrix, ChangeFrameFromReferenceOrientation) {
    // From the reference orientation (facing -x) to facing +z: a half-turn-and-quarter about y.
    CVector p(-2, 1, 0);  // two units ahead
    p.ChangeFrame(CVector(-1, 0, 0), CVector(0, 1, 0), CVector(-1, 0, 0), CVector(0, 1, 0));
    ExpectVec(p, -2, 1, 0);  // same frame: unchanged
    CVector pts[1] = {{-2, 1, 0}};
    ChangeFrameOfPoints(pts, 1, CVector(-1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1), CVector(0, 1, 0));
    ExpectVec(pts[0], 0, 1, 2);  // still two units ahead, now along +z
}

TEST(Matrix, ChangeFrameByFramesTurnsWithTheFrame) {
    // Same frames: unchanged.
    CVector same[2] = {{1, 2, 3}, {-4, 0, 5}};
    ChangeFrameOfPointsByFrames(same, 2, CVector(0.6f, 0, 0.8f), CVector(0, 1, 0), CVector(0.6f, 0, 0.8f),
                                CVector(0, 1, 0));
    ExpectVec(same[0], 1, 2, 3);
    ExpectVec(same[1], -4, 0, 5);
    // A frame facing -x turned to face +z: the point two units ahead stays two units ahead.
    CVector ahead[1] = {{-2, 1, 0}};
    ChangeFrameOfPointsByFrames(ahead, 1, CVector(-1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1),
                                CVector(0, 1, 0));
    ExpectVec(ahead[0], 0, 1, 2);
}

TEST(Random, SequenceAfterSeed) {
    RandomSeed();
    const int expected[] = {7584, 19164, 25795, 22125, 5828};
    for (int e : expected) EXPECT_EQ(GameRand(), e);

    // Seeding again replays the same draws.
    GameSeed(777);
    const int a = GameRand(), b = GameRand();
    GameSeed(777);
    EXPECT_EQ(GameRand(), a);
    EXPECT_EQ(GameRand(), b);
}

TEST(Random, EndsOfTheRanges) {
    // Find seeds whose next draw is 32767 and 32766 by stepping the generator.
    std::uint32_t state = 1;
    std::uint32_t seedTop = 0, seedBelow = 0;
    bool haveTop = false, haveBelow = false;
    for (int i = 0; i < 10000000 && !(haveTop && haveBelow); ++i) {
        const std::uint32_t next = state * 214013u + 2531011u;
        const int value = static_cast<int>((next >> 16) & 0x7FFF);
        if (value == 32767 && !haveTop) {
            seedTop = state;
            haveTop = true;
        }
        if (value == 32766 && !haveBelow) {
            seedBelow = state;
            haveBelow = true;
        }
        state = next;
    }
    ASSERT_TRUE(haveTop && haveBelow);

    GameSeed(seedTop);
    EXPECT_EQ(RandomUnit(), 1.0f);
    GameSeed(seedTop);
    EXPECT_EQ(RandomUnitInt(), 1);
    GameSeed(seedTop);
    EXPECT_EQ(RandomInt(0, 3), 3);
    GameSeed(seedBelow);
    EXPECT_EQ(RandomInt(0, 3), 2);
    GameSeed(seedBelow);
    EXPECT_EQ(RandomUnitInt(), 0);
    GameSeed(seedTop);
    EXPECT_EQ(RandomFloat(-2.0f, 6.0f), 6.0f);
}

TEST(LogCheck, UnavailableWithoutApplication) {
    EXPECT_TRUE(LogUnavailable(-1));
    EXPECT_TRUE(LogUnavailable(0));
}

}  // namespace
