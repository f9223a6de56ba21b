// The terrain's heights and normals, followers' hints and the contact net's edge normal.
#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsFixture.h"
#include "engine/Frame.h"
#include "engine/Mesh.h"
#include "world/Terrain.h"

namespace {

void FlatAndBridge(CWorldTopography& t) {
    t.Init(25, 25, 4, 4, -50, -50);
    AddQuad(t, -10, -10, 10, 10, 0.0f);  // ground
    AddQuad(t, -2, -2, 2, 2, 10.0f);     // a bridge deck over it
}

TEST(Terrain, HeightsAndNormalsOfPieces) {
    CWorldTopography t;
    t.Init(25, 25, 8, 8, -100, -100);
    AddQuad(t, -10, -10, 10, 10, 0.0f);
    // A ramp rising along +x: y = 0.5 (x - 20) over x in [20, 40].
    t.AddTriangle(CVector(20, 0, -10), CVector(20, 0, 10), CVector(40, 10, -10));
    t.AddTriangle(CVector(40, 10, 10), CVector(40, 10, -10), CVector(20, 0, 10));
    // A raised block top (a barrier) at y 5 over x in [60, 70].
    AddQuad(t, 60, -10, 70, 10, 5.0f);
    const float s = 1.0f / std::sqrt(1.25f);
    struct Case {
        float x, z, height;
        CVector normal;
    } cases[] = {
        {1, 1, 0, {0, 1, 0}},    {30, 0, 5, {-0.5f * s, s, 0}}, {36, 4, 8, {-0.5f * s, s, 0}},
        {65, 0, 5, {0, 1, 0}},   {50, 0, -100, {0, 1, 0}},  // a hole in the grid
        {200, 0, 0, {0, 1, 0}},                             // outside the buckets
        {-150, 0, 0, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        CVector n(0, 1, 0);  // left alone outside the buckets
        EXPECT_NEAR(t.GetHeightAt(c.x, c.z, nullptr, &n), c.height, 1e-4f) << c.x << "," << c.z;
        EXPECT_NEAR(n.x, c.normal.x, 1e-5f);
        EXPECT_NEAR(n.y, c.normal.y, 1e-5f);
        EXPECT_NEAR(n.z, c.normal.z, 1e-5f);
    }
}

TEST(Terrain, BuiltFromTheWorldsMeshes) {
    // A frame moved to x 40 holding a mesh of two quads at y 2: one of road, one whose texture
    // is no ground (a canopy), and a hidden mesh further out that only widens the buckets.
    CFrame root;
    root.SetPositionXYZ(40, 0, 0);
    auto* mesh = new CMesh(&root);
    mesh->SetVertexCount(8);
    const float v[8][3] = {{0, 2, 0},  {0, 2, 10},  {10, 2, 0}, {10, 2, 10},
                           {20, 2, 0}, {20, 2, 10}, {30, 2, 0}, {30, 2, 10}};
    for (int i = 0; i < 8; ++i) mesh->GetVertices()[i] = {v[i][0], v[i][1], v[i][2], 0, 1, 0};
    mesh->SetFaceCount(4, 0);
    auto* canopy = reinterpret_cast<CTexture*>(uintptr_t(8));
    const uint32_t faces[4][3] = {{0, 1, 2}, {3, 2, 1}, {4, 5, 6}, {7, 6, 5}};
    for (int f = 0; f < 4; ++f) {
        QUMeshFace& face = mesh->GetFaces(0)[f];
        std::copy(faces[f], faces[f] + 3, face.v);
        face.texture = f < 2 ? nullptr : canopy;
    }
    auto* hidden = new CMesh(&root);
    hidden->SetVertexCount(3);
    hidden->GetVertices()[0] = {200, 0, 200, 0, 1, 0};
    hidden->SetHidden(true);

    CWorldTopography t;
    ASSERT_TRUE(t.CreateFromMesh(&root, [canopy](const CTexture* tex) { return tex != canopy; }));
    EXPECT_EQ(t.GetMinX(), 0.0f) << "the origin is always inside";
    EXPECT_EQ(t.GetColumns(), uint32_t(240 / 25) + 1);
    EXPECT_EQ(t.GetHeightAt(45, 5, nullptr, nullptr), 2.0f);
    EXPECT_EQ(t.GetHeightAt(65, 5, nullptr, nullptr), -100.0f) << "the canopy is no ground";
    EXPECT_EQ(t.GetHeightAt(5, 5, nullptr, nullptr), -100.0f);
}

TEST(Terrain, BridgeHintKeepsTheFollowerOnItsSurface) {
    CWorldTopography t;
    FlatAndBridge(t);
    EXPECT_EQ(t.GetHeightAt(0.5f, 0.5f, nullptr, nullptr), 10.0f) << "the highest surface wins without hint";
    STerrainHint hint;
    EXPECT_EQ(t.GetHeightAt(5.0f, 0.5f, &hint, nullptr), 0.0f);
    ASSERT_TRUE(hint.IsSet());
    EXPECT_EQ(t.GetHeightAt(0.5f, 0.5f, &hint, nullptr), 0.0f) << "still on the ground triangle";
    // A hint that names nothing of this terrain (a rebuilt one) is only a miss, never a read.
    STerrainHint stale{7, 9999};
    EXPECT_EQ(t.GetHeightAt(0.5f, 0.5f, &stale, nullptr), 10.0f);
    t.Clear();
    EXPECT_EQ(t.GetHeightAt(0.5f, 0.5f, &hint, nullptr), 0.0f);
}

TEST(Terrain, RejectedTrianglesAndLowTerrain) {
    const struct {
        CVector a, b, c;
        bool rejected;
    } cases[] = {
        {{0, 51, 0}, {0, 0, 1}, {1, 0, 0}, true},       // a corner above 50
        {{0, 50, 0}, {0, 50, 1}, {1, 50, 0}, false},    // at 50 exactly
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, true},        // facing down
        {{0, 0, 0}, {0, 5, 0}, {1, 0, 0}, true},        // a wall
        {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, true},        // degenerate
        {{0, 0, 0}, {0, 0, 0.3f}, {0.3f, 0, 0}, true},  // too small to count
    };
    for (const auto& c : cases) EXPECT_EQ(CTerrainMapper::IsRejectedTriangle(c.a, c.b, c.c), c.rejected);

    CWorldTopography t;
    t.Init(25, 25, 2, 2, -25, -25);
    AddQuad(t, -20, -20, 20, 20, -5.0f);
    STerrainHint hint;
    EXPECT_EQ(t.GetHeightAt(1, 1, nullptr, nullptr), -5.0f);
    const CVector n = t.GetNormalAt(1, 1, hint);
    EXPECT_EQ(n, CVector(0, 1, 0));
    EXPECT_FALSE(hint.IsSet()) << "only ground above 0 is found by the normal query";
}

TEST(Terrain, FollowerOutsideARaceAndOutsideTheWorld) {
    CTopographyFollower f;
    EXPECT_EQ(f.GetGroundHeight(3, 3), 0.0f) << "no race: flat ground";
    PhysicsWorld w(2.0f);
    EXPECT_EQ(f.GetGroundHeight(3, 3), 2.0f);
    EXPECT_EQ(f.GetGroundHeight(-116, 3), 1000000.0f) << "on the world's edge";
    EXPECT_EQ(f.GetGroundHeight(3, 141), 1000000.0f);
    EXPECT_EQ(f.GetGroundNormal(3, 3), CVector(0, 1, 0));
}

TEST(ContactNet, EdgeNormalPointsAwayFromRaisedGround) {
    PhysicsWorld w(-1000.0f);
    AddQuad(w.terrain, -116, -116, 3, 150, 0.0f);
    AddQuad(w.terrain, 3, -116, 150, 150, 4.0f);  // a bank along +x
    CContactNet net;
    EXPECT_FALSE(net.Create(1, -2, 2, -2, 2)) << "one point has no rim";
    EXPECT_FALSE(net.Create(0, -2, 2, -2, 2));
    CVector n;
    EXPECT_FALSE(net.GetEdgeNormal(n, 1.0f));

    ASSERT_TRUE(net.Create(4, -3, 3, -3, 3));
    net.SetOrientation(CVector(-1, 0, 0), CVector(0, 1, 0));
    net.SetPosition(CVector(-50, 1, 0));  // over the flat
    EXPECT_FALSE(net.GetEdgeNormal(n, 1.0f)) << "every rim point above ground";
    net.SetPosition(CVector(-50, -1, 0));  // sunk into it
    EXPECT_FALSE(net.GetEdgeNormal(n, 1.0f)) << "every rim point below ground";

    // The net's +x column over the bank: the ground there pushes the object back along -x.
    net.SetPosition(CVector(1, 1, 0));
    ASSERT_TRUE(net.GetEdgeNormal(n, 1.0f));
    EXPECT_NEAR(n.x, -1.0f, 1e-4f);
    EXPECT_NEAR(n.y, 0.0f, 1e-4f);
    EXPECT_NEAR(n.z, 0.0f, 1e-4f);
}

}  // namespace
