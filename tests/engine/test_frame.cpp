// Scene-graph nodes: lazy world matrices, relative positions and orientations, cloning, search.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Frame.h"

namespace {

void ExpectMatrix(const QUMatrix& m, std::initializer_list<float> want, float tol = 1e-5f) {
    int i = 0;
    for (float w : want) {
        EXPECT_NEAR(m.m[i], w, tol) << "element " << i;
        ++i;
    }
}

// A frame turned a quarter turn about y (its x axis becomes -z) and moved by (10, 0, 0).
void TurnQuarter(CFrame* f) {
    QUMatrix m;
    MatIdentity(&m);
    m.m[0] = 0;
    m.m[2] = -1;
    m.m[8] = 1;
    m.m[10] = 0;
    m.m[12] = 10;
    f->SetLocalMatrix(m);
}

}  // namespace

TEST(Frame, NewEntityHasIdentityWorldAndIsInvalidUntilPrepared) {
    CFrame root;
    CFrame child(&root);
    QUMatrix w;
    child.GetWorldMatrix(&w);
    ExpectMatrix(w, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_FALSE(child.IsValid());
    root.Prepare(nullptr, true);
    EXPECT_TRUE(child.IsValid());
    EXPECT_TRUE(child.IsValidUpTo(nullptr));
}

TEST(Frame, MovingAParentRecomputesEveryDescendantOnTheNextPrepare) {
    CFrame root;
    CFrame* parent = new CFrame(&root);
    CFrame* child = new CFrame(parent);
    CEntity* grandchild = new CEntity(child);
    child->SetPositionXYZ(1, 2, 3);
    grandchild->SetPositionXYZ(0, 1, 0);
    root.Prepare(nullptr, true);
    EXPECT_TRUE(grandchild->IsValid());

    TurnQuarter(parent);  // only the parent is invalidated
    EXPECT_TRUE(child->IsValid());
    root.Prepare(nullptr, true);
    QUMatrix w;
    grandchild->GetWorldMatrix(&w);
    // (1, 3, 3) in the parent: x' = -z... p·M with rows X(0,0,-1) Y(0,1,0) Z(1,0,0) + (10,0,0).
    EXPECT_NEAR(w.m[12], 1 * 0 + 3 * 1 + 10, 1e-5);
    EXPECT_NEAR(w.m[13], 3, 1e-5);
    EXPECT_NEAR(w.m[14], -1, 1e-5);
}

TEST(Frame, GetTransformGivesLocalForTheParentAndWorldOtherwise) {
    CFrame root;
    TurnQuarter(&root);
    CFrame* child = new CFrame(&root);
    child->SetPositionXYZ(1, 0, 0);
    QUMatrix m;
    for (float& e : m.m) e = 7.0f;  // the caller's buffer holds junk
    child->GetTransform(&m, &root);
    ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1});
    EXPECT_FALSE(child->IsValid());
    child->GetTransform(&m, nullptr);
    // The child's origin (1,0,0) in world: x axis of root is (0,0,-1).
    EXPECT_NEAR(m.m[12], 10, 1e-5);
    EXPECT_NEAR(m.m[14], -1, 1e-5);
    EXPECT_NEAR(m.m[2], -1, 1e-5);
    EXPECT_EQ(m.m[15], 1.0f);
}

TEST(Frame, RelativePositionsRoundTripThroughATurnedParent) {
    CFrame root;
    CFrame* parent = new CFrame(&root);
    TurnQuarter(parent);
    CFrame* child = new CFrame(parent);
    child->SetPositionRelative(nullptr, QUVector{4, 5, 6});
    QUVector local, world;
    child->GetPosition(&local);
    // (4,5,6) = local·R + (10,0,0): local = (-(6), 5, 4 - 10)... solve: x' = z_l + 10, z' = -x_l.
    EXPECT_NEAR(local.x, -6, 1e-5);
    EXPECT_NEAR(local.y, 5, 1e-5);
    EXPECT_NEAR(local.z, -6, 1e-5);
    child->GetPositionRelative(nullptr, &world);
    EXPECT_NEAR(world.x, 4, 1e-5);
    EXPECT_NEAR(world.y, 5, 1e-5);
    EXPECT_NEAR(world.z, 6, 1e-5);
}

TEST(Frame, OrientationFromDirectionAndRelativeDirections) {
    CFrame f;
    f.SetDirection(QUVector{0, 0, -1});
    QUMatrix m;
    f.GetLocalMatrix(&m);
    ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

    f.SetOrientation(QUVector{2, 0, 0}, QUVector{0, 3, 0});
    QUVector dir, up;
    f.GetOrientation(&dir, &up);
    EXPECT_NEAR(dir.x, 1, 1e-6);
    EXPECT_NEAR(up.y, 1, 1e-6);

    // Relative to the world through a turned parent: the world direction comes back.
    CFrame root;
    TurnQuarter(&root);
    CFrame* child = new CFrame(&root);
    child->SetDirectionRelative(nullptr, QUVector{0, 0, 1});
    child->GetDirectionRelative(nullptr, &dir);
    EXPECT_NEAR(dir.x, 0, 1e-5);
    EXPECT_NEAR(dir.z, 1, 1e-5);
}

TEST(Frame, CloneCopiesTheTreeWithChildrenInReverseOrder) {
    CFrame root;
    root.SetName("root");
    TurnQuarter(&root);
    for (const char* n : {"c3", "c2", "c1"}) (new CFrame(&root))->SetName(n);  // list: c1, c2, c3
    CEntity* copy = root.Clone(nullptr, false);
    EXPECT_STREQ(copy->GetName(), "root");
    EXPECT_EQ(copy->GetType(), 1);
    std::string order;
    for (CEntity* c = copy->GetFirstChild(); c; c = c->GetNextSibling()) order += c->GetName();
    EXPECT_EQ(order, "c3c2c1");
    QUMatrix a, b;
    root.GetLocalMatrix(&a);
    copy->GetLocalMatrix(&b);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a.m[i], b.m[i]);
    EXPECT_FALSE(copy->IsValid());
    delete copy;
}

TEST(Frame, FindIsDepthFirstAndCaseSensitive) {
    CFrame root;
    CFrame* a = new CFrame(&root);
    a->SetName("wheel");
    CFrame* b = new CFrame(a);
    b->SetName("Hub");
    EXPECT_EQ(root.Find("Hub"), b);
    EXPECT_EQ(root.Find("hub"), nullptr);
    EXPECT_EQ(root.Find(nullptr), nullptr);
    // Deleting a child unlinks it from its parent.
    delete a;
    EXPECT_EQ(root.GetFirstChild(), nullptr);
}
