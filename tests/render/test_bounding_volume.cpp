// Bounding volumes: spheres touch by the sum of their squared radii, boxes by their corners.
#include <gtest/gtest.h>

#include "render/BoundingVolume.h"

namespace {

CBoundingSphereDesc Sphere(float r, CVector at = CVector()) {
    CBoundingSphereDesc d;
    d.position = at;
    d.Radius() = r;
    return d;
}

CBoundingBoxDesc Box(float sx, float sy, float sz, CVector at = CVector()) {
    // Sizes are full edge lengths about the centre: Box(10, 10, 10) has its corners at plus and
    // minus 5.
    CBoundingBoxDesc d;
    d.position = at;
    d.size[0] = sx;
    d.size[1] = sy;
    d.size[2] = sz;
    return d;
}

}  // namespace

// Radii 3 and 4 give 9 + 16 = 25, so the spheres touch up to a centre distance of 5, that distance
// included; at 5.5 the square is 30.25. The last row pins that the plain sum of the radii, 7, is
// not the limit.
TEST(BoundingVolume, SpheresTouchBySummedSquaredRadii) {
    struct Case {
        float distance;
        bool touch;
    } cases[] = {{5.5f, false}, {5.0f, true}, {0.0f, true}, {7.0f, false}};
    for (const Case& c : cases) {
        CBoundingSphere a, b;
        ASSERT_TRUE(a.Build(Sphere(3)));
        ASSERT_TRUE(b.Build(Sphere(4, CVector(c.distance, 0, 0))));
        EXPECT_EQ(BoundingVolumesIntersect(a, b), c.touch) << c.distance;
        EXPECT_EQ(BoundingVolumesIntersect(b, a), c.touch) << c.distance;
    }
}

TEST(BoundingVolume, BuildChecksKindAndSizesTheBox) {
    CBoundingBox box;
    // A description of the other kind is refused and leaves the volume unbuilt, with a radius of
    // 0.
    EXPECT_FALSE(box.Build(Sphere(2)));
    EXPECT_FALSE(box.IsBuilt());
    EXPECT_EQ(box.GetRadiusSquared(), 0.0f);
    ASSERT_TRUE(box.Build(Box(16, 10, 16)));
    // 256 is 16 squared, above the squared half diagonal 64 + 25 + 64 = 153, so a sphere of this
    // radius encloses the box.
    EXPECT_EQ(box.GetRadiusSquared(), 256.0f);
    EXPECT_EQ(box.GetKind(), 1);
    CBoundingSphere sphere;
    EXPECT_FALSE(sphere.Build(Box(1, 1, 1)));
    EXPECT_EQ(sphere.GetKind(), 0);
    // A degenerate (flat) box builds and still answers.
    CBoundingBox flat;
    ASSERT_TRUE(flat.Build(Box(4, 0, 4)));
    CBoundingSphere probe;
    probe.Build(Sphere(1, CVector(2, 0, 2)));
    EXPECT_TRUE(BoundingVolumesIntersect(flat, probe));
}

TEST(BoundingVolume, BoxAgainstSphereTestsCornersOnly) {
    struct Case {
        const char* name;
        CVector centre;
        float radius;
        bool touch;
    } cases[] = {
        {"corner pokes in", CVector(5.5f, 5.5f, 5.5f), 1.0f, true},
        {"touches a face, no corner", CVector(6.0f, 0, 0), 1.0f, false},
        {"inside, no corner", CVector(0, 0, 0), 1.0f, false},
        {"corner on the sphere's skin", CVector(6.0f, 5.0f, 5.0f), 1.0f, true},
        {"far away", CVector(40, 0, 0), 1.0f, false},
    };
    // The nearest corner decides: (5, 5, 5) lies about 0.87 from the first centre and exactly 1
    // from the fourth, and the limit counts as touching. The sphere against the face is about 7.1
    // from its nearest corner.
    for (const Case& c : cases) {
        CBoundingBox box;
        CBoundingSphere sphere;
        box.Build(Box(10, 10, 10));
        sphere.Build(Sphere(c.radius, c.centre));
        EXPECT_EQ(BoundingVolumesIntersect(box, sphere), c.touch) << c.name;
        EXPECT_EQ(BoundingVolumesIntersect(sphere, box), c.touch) << c.name;
    }
}

TEST(BoundingVolume, BoxesMeetOnlyByACornerInside) {
    CBoundingBox a, b;
    // A plus sign: long thin boxes crossing without a corner inside the other.
    a.Build(Box(20, 2, 2));
    // The ends of b lie at z = 10 where a reaches only 1, and the ends of a lie at x = 10 where b
    // reaches only 1.
    b.Build(Box(2, 2, 20));
    EXPECT_FALSE(BoundingVolumesIntersect(a, b));
    // Overlapping cubes: corners inside each other.
    CBoundingBox c, d;
    c.Build(Box(4, 4, 4));
    // Spans 1 to 5 on each axis against -2 to 2 for c, so (1, 1, 1) lies in c and (2, 2, 2) in d.
    d.Build(Box(4, 4, 4, CVector(3, 3, 3)));
    EXPECT_TRUE(BoundingVolumesIntersect(c, d));
}

TEST(BoundingVolume, ChangesMarkTheVolumeAndOffsetsFollowTheOrientation) {
    CBoundingSphere s;
    s.Build(Sphere(1, CVector(1, 2, 3)));
    s.Update();
    EXPECT_FALSE(s.IsDirty());
    EXPECT_FALSE(s.SetPosition(CVector(1, 2, 3)));
    EXPECT_FALSE(s.IsDirty());
    EXPECT_TRUE(s.SetPosition(CVector(1, 2, 4)));
    EXPECT_TRUE(s.IsDirty());

    // An offset set after an update waits for the next change.
    s.Update();
    s.SetCentreOffset(-2, 0, 0);
    // The value is the turned offset alone: the position (1, 2, 4) does not enter it, here or
    // after the turn below, where z is 2.
    EXPECT_EQ(s.GetWorldCentre(), CVector(0, 0, 0));
    // Facing +z instead of -x: the offset ahead (-x) turns to +z.
    EXPECT_TRUE(s.SetOrientation(CVector(0, 0, 1), CVector(0, 1, 0)));
    const CVector c = s.GetWorldCentre();
    EXPECT_NEAR(c.x, 0.0f, 1e-5f);
    EXPECT_NEAR(c.z, 2.0f, 1e-5f);
    EXPECT_FALSE(s.SetOrientation(CVector(0, 0, 1), CVector(0, 1, 0)));
}
