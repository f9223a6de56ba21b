#include <gtest/gtest.h>

#include "engine/DecalList.h"

TEST(DecalList, CapacityKeepsDecalsAndCutsCount) {
    CDecalList list;
    EXPECT_EQ(list.GetMode(), CDecalList::ScaleWithDistance);
    list.SetCapacity(4);
    list.SetCount(4);
    for (int i = 0; i < 4; ++i)
        list.GetDecals()[i].size = float(i + 1);
    list.SetCapacity(2);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetDecals()[1].size, 2.0f);
    list.SetCapacity(8);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetDecals()[0].size, 1.0f);
    list.SetCount(100);  // never beyond the array
    EXPECT_EQ(list.GetCount(), 8);
    list.SetCapacity(0);
    EXPECT_EQ(list.GetDecals(), nullptr);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(DecalList, RectanglesFollowCapacity) {
    CDecalList list;
    list.SetCapacity(3);
    list.EnableRectangles();
    ASSERT_NE(list.GetRectangles(), nullptr);
    list.SetCapacity(5);
    ASSERT_NE(list.GetRectangles(), nullptr);
    list.GetRectangles()[4].left = 0.5f;
    list.DisableRectangles();
    EXPECT_EQ(list.GetRectangles(), nullptr);
}

namespace {
void FlipCallback(QUDecalVertex* v, void* user) {
    *static_cast<int*>(user) += 1;
    for (int k = 0; k < 4; ++k)
        v[k].u = v[k].v = 7.0f;
}
}  // namespace

TEST(DecalList, CornersFaceTheCamera) {
    CDecalList list;
    list.SetCapacity(1);
    list.SetCount(1);
    QUDecal& d = list.GetDecals()[0];
    d.x = 10; d.y = 20; d.z = 30; d.size = 2; d.colour = 0xFF112233;
    const float right[3] = {1, 0, 0}, up[3] = {0, 1, 0};
    QUDecalVertex v[4];
    BuildDecalCorners(list, 0, right, up, v);
    const float expect[4][2] = {{8, 22}, {12, 22}, {12, 18}, {8, 18}};
    const float uv[4][2] = {{0, 0}, {0.99f, 0}, {0.99f, 0.99f}, {0, 0.99f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].x, expect[k][0]) << k;
        EXPECT_FLOAT_EQ(v[k].y, expect[k][1]) << k;
        EXPECT_FLOAT_EQ(v[k].z, 30) << k;
        EXPECT_FLOAT_EQ(v[k].u, uv[k][0]) << k;
        EXPECT_FLOAT_EQ(v[k].v, uv[k][1]) << k;
    }
    EXPECT_EQ(v[0].colour, 0xFF112233u);

    // Own rectangles replace the default one.
    list.EnableRectangles();
    list.GetRectangles()[0] = {0.25f, 0.5f, 0.75f, 1.0f};
    BuildDecalCorners(list, 0, right, up, v);
    EXPECT_FLOAT_EQ(v[2].u, 0.75f);
    EXPECT_FLOAT_EQ(v[2].v, 1.0f);

    // A scale callback sets the coordinates itself, and only lists of mode 2 take one.
    int calls = 0;
    list.SetMode(CDecalList::ScreenSpace);
    list.SetScaleCallback(FlipCallback, &calls);
    EXPECT_EQ(list.GetScaleCallback(), nullptr);
    list.SetMode(CDecalList::ScaleWithDistance);
    list.SetScaleCallback(FlipCallback, &calls);
    BuildDecalCorners(list, 0, right, up, v);
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(v[3].u, 7.0f);
}
