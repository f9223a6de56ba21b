#include <gtest/gtest.h>

#include <cmath>

#include "render/ZankMesh.h"

namespace {

pf::Light PointLight(float x, float y, float z, float range, float r, float g, float b) {
    pf::Light l;
    l.type = pf::D3DLIGHT_POINT;
    l.position = {x, y, z};
    l.range = range;
    l.diffuse = {r, g, b, 1};
    l.ambient = {0, 0, 0, 1};
    return l;
}

// One triangle in the plane y = 0 (facing up) or x = 0 (vertical).
void MakeTriangle(CMesh& mesh, bool vertical) {
    mesh.SetVertexCount(3);
    QUMeshVertex* v = mesh.GetVertices();
    if (vertical) {
        v[0] = {0, 0, 0, 0, 0, 0};
        v[1] = {0, 10, 0, 0, 0, 0};
        v[2] = {0, 0, 10, 0, 0, 0};
    } else {
        v[0] = {0, 0, 0, 0, 0, 0};
        v[1] = {0, 0, 10, 0, 0, 0};
        v[2] = {10, 0, 0, 0, 0, 0};
    }
    mesh.SetFaceCount(1, 0);
    QUMeshFace& f = mesh.GetFaces(0)[0];
    f = {};
    f.v[0] = 0;
    f.v[1] = 1;
    f.v[2] = 2;
}

}  // namespace

TEST(GameMeshLighting, VertexLightTable) {
    const QUVector up{0, 1, 0};
    const struct {
        const char* what;
        float lightY;
        float diffuse;
        uint8_t start;
        uint8_t expect;
    } cases[] = {
        {"half the range, facing it", 50, 1.0f, 0, 127},
        {"exactly at the range", 100, 1.0f, 0, 0},
        {"beyond the range", 150, 1.0f, 0, 0},
        {"behind the surface", -50, 1.0f, 0, 0},
        {"saturates", 50, 1.0f, 200, 255},
    };
    for (const auto& c : cases) {
        uint8_t colour[3] = {c.start, c.start, c.start};
        AddLightToVertex(PointLight(0, c.lightY, 0, 100, c.diffuse, c.diffuse, c.diffuse), {0, 0, 0}, up,
                         colour);
        EXPECT_EQ(colour[0], c.expect) << c.what;
    }
    // A zero normal (a vertex of vertical faces only) takes no light and no garbage.
    uint8_t colour[3] = {10, 10, 10};
    AddLightToVertex(PointLight(0, 50, 0, 100, 1, 1, 1), {0, 0, 0}, {0, 0, 0}, colour);
    EXPECT_EQ(colour[0], 10);
}

TEST(GameMeshLighting, MeshesGetAmbientBasePlusLights) {
    CZankMesh flat;
    MakeTriangle(flat, false);
    auto* vertical = new CMesh(&flat);  // a plain engine child is lit too
    MakeTriangle(*vertical, true);
    flat.RefreshTree();
    EXPECT_NEAR(flat.GetVertices()[0].ny, 1.0f, 1e-5);
    // Normals of a mesh of vertical faces stay zero rather than NaN.
    EXPECT_EQ(vertical->GetVertices()[0].nx, 0.0f);
    EXPECT_FALSE(std::isnan(vertical->GetVertices()[0].ny));

    pf::Light l = PointLight(0, 50, 0, 100, 1, 1, 1);
    pf::Light dim = PointLight(0, 50, 0, 100, 0, 0, 0);
    dim.ambient = {0.2f, 0.4f, 0.1f, 1};
    flat.ApplyLighting({l, dim});
    EXPECT_TRUE(flat.GetFlags() & CMesh::kFlagPreLit);
    EXPECT_TRUE(flat.GetDirty() & CMesh::kDirtyRebuild);
    const uint8_t* c = flat.GetVertexColours();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[0], 51 + 127);  // ambient 0.2 * 255, plus the light at half its range
    EXPECT_EQ(c[1], 102 + 127);
    const uint8_t* vc = vertical->GetVertexColours();
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(vc[0], 51);  // only the ambient base
    EXPECT_EQ(vc[1], 102);
    EXPECT_EQ(vc[2], 25);

    // While a track loads nothing is relit.
    SetTrackLoading(true);
    flat.ApplyLighting({});
    EXPECT_EQ(flat.GetVertexColours()[0], 51 + 127);
    SetTrackLoading(false);

    flat.SetFlatColour(true, 1.0f, 0.5f, 0.0f);
    EXPECT_EQ(vertical->GetVertexColours()[0], 255);
    EXPECT_EQ(vertical->GetVertexColours()[1], 127);
    EXPECT_EQ(vertical->GetVertexColours()[2], 0);
}

TEST(GameMesh, TreeOperations) {
    CZankMesh empty;
    EXPECT_EQ(empty.GetMaxY(), -100000.0f);

    CZankMesh root;
    MakeTriangle(root, true);
    root.SetPositionXYZ(0, 5, 0);
    auto* child = new CMesh(&root);
    MakeTriangle(*child, true);
    child->SetPositionXYZ(0, 20, 0);
    EXPECT_FLOAT_EQ(root.GetMaxY(), 35.0f);
    QUVector p;
    root.TransformPoint(&p, {1, 2, 3});
    EXPECT_FLOAT_EQ(p.y, 7.0f);

    int texA = 0, texB = 0;
    auto* a = reinterpret_cast<CTexture*>(&texA);
    auto* b = reinterpret_cast<CTexture*>(&texB);
    child->GetFaces(0)[0].texture = a;
    child->MarkDirty(3);
    EXPECT_FALSE(root.ReplaceTexture(b, a));                       // no face uses b ...
    EXPECT_EQ(child->GetDirty(), uint32_t(CMesh::kDirtyRebuild));  // ... but the tree is marked
    EXPECT_TRUE(root.ReplaceTexture(a, b));
    EXPECT_EQ(child->GetFaces(0)[0].texture, b);

    root.SetVisible(false);
    EXPECT_TRUE(child->IsHidden());

    root.SetBounds({0, 0, 0}, 2.0f);
    child->SetBounds({0, 0, 0}, 3.0f);
    root.ScaleBoundingRadius(1.7f);
    EXPECT_FLOAT_EQ(child->GetRadius(), 5.1f);

    CEntity parent;
    CZankMesh* copy = root.Clone(&parent);
    EXPECT_EQ(copy->GetParent(), &parent);
    ASSERT_NE(copy->GetFirstChild(), nullptr);
    EXPECT_EQ(copy->GetFirstChild()->GetType(), 2);
    EXPECT_EQ(copy->GetVertexCount(), 3u);
}

TEST(GameMesh, WorldMatrixIsTheComputedOneNotLastFramesCache) {
    CEntity world;
    world.SetPositionXYZ(10, 0, 0);
    auto* mesh = new CZankMesh();
    world.AddChild(mesh);
    mesh->SetPositionXYZ(0, 3, 0);
    // No scene walk has filled the engine's cache: the game mesh still answers where it is.
    QUMatrix m;
    mesh->GetWorldMatrix(&m);
    EXPECT_FLOAT_EQ(m.m[12], 10.0f);
    EXPECT_FLOAT_EQ(m.m[13], 3.0f);
    // Through the entity's interface as well.
    static_cast<CEntity*>(mesh)->GetWorldMatrix(&m);
    EXPECT_FLOAT_EQ(m.m[12], 10.0f);
}
