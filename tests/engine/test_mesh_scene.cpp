// The generated toy scene drawn through the scene, viewport, camera and software mesh renderer,
// compared with a golden image (tests/engine/data/toys/golden_scene.png). The picture is also
// written as PNG into the build tree for a look by eye. SKARVEL_UPDATE_GOLDEN=1 rewrites the
// golden image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/Mesh.h"
#include "engine/MeshRenderer.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "engine/TextureLoad.h"
#include "engine/Viewport.h"
#include "platform/window.h"
#include "test_mesh_util.h"

namespace {

const std::string kData = std::string(SKARVEL_TEST_DATA) + "/toys/";

struct SceneFixture {
    CScene scene;
    CCamera camera{240.0f};
    CViewport viewport{nullptr, 0, 0, 320, 240};
    CMesh* toys = nullptr;

    ~SceneFixture() {
        delete toys;
        QUDestroyAllTextures();  // loaded by the engine itself, owned by no cache here
    }

    bool Load() {
        toys = new CMesh(scene.GetRoot(0));
        if (!toys->LoadQBF((kData + "toy_scene.qbf").c_str())) return false;
        toys->Rebuild(true);
        toys->ComputeBounds();
        camera.SetPositionXYZ(10, 75, -115);
        camera.SetDirection(QUVector{-10, -70, 125});
        camera.SetFrontClip(8);
        viewport.SetBackgroundColour(120, 190, 255);
        return true;
    }
    void Draw(float frame) {
        toys->WalkChildrenA(frame, true);
        viewport.RenderPass1(&camera, &scene);
        viewport.RenderScene(&camera, &scene);
    }
    std::vector<uint8_t> Rgb() const {
        std::vector<uint8_t> rgb;
        for (uint16_t p : viewport.SoftwareColour()) meshtest::AppendRgb(rgb, p);
        return rgb;
    }
};

}  // namespace

TEST(MeshScene, GeneratedSceneMatchesTheGoldenImage) {
    QUSetTextureSearch(true);
    SceneFixture f;
    ASSERT_TRUE(f.Load());
    f.Draw(10.0f);
    const std::vector<uint8_t> rgb = f.Rgb();
    meshtest::ExpectGolden(rgb, 320, 240, kData + "golden_scene.png", "mesh_scene.png");
}

TEST(MeshScene, CullingAndTheFrontPlane) {
    SceneFixture f;
    ASSERT_TRUE(f.Load());
    f.Draw(0.0f);
    // The camera turned away sees only sky, and every mesh with a radius is culled.
    f.camera.SetDirection(QUVector{0, 1, -1});
    f.Draw(0.0f);
    for (uint16_t p : f.viewport.SoftwareColour())
        ASSERT_EQ(p, ((120 & 0xF8) << 8) | ((190 & 0xFC) << 3) | (255 >> 3));
    int culled = 0, meshes = 0;
    std::vector<CEntity*> stack = {f.toys};
    while (!stack.empty()) {
        CEntity* e = stack.back();
        stack.pop_back();
        if (e->GetType() == CEntity::kTypeMesh && static_cast<CMesh*>(e)->GetRadius() > 0) {
            ++meshes;
            culled += e->IsCulled();
        }
        for (CEntity* c = e->GetFirstChild(); c; c = c->GetNextSibling()) stack.push_back(c);
    }
    EXPECT_GT(meshes, 10);
    EXPECT_EQ(culled, meshes);
}

TEST(MeshScene, SphereOnAPlaneIsCulledAndOneInsideIsNot) {
    CScene scene;
    CCamera camera(100.0f);
    CViewport viewport(nullptr, 0, 0, 200, 100);
    viewport.SetupCamera(&camera, nullptr);
    CMeshRenderer::Begin(&viewport, true);
    const QUPlane& near = viewport.WorldPlanes()[4];  // normal (0,0,1) for a camera looking down -z
    CMesh mesh;
    mesh.SetVertexCount(1);
    const float r = 2.0f;
    for (float offset : {0.0f, 0.01f}) {
        // n·c + d = r - offset
        const float z = (r - offset - near.distance) / near.normal.z;
        mesh.SetBounds(QUVector{0, 0, z}, r);
        mesh.SetPositionXYZ(0, 0, 0);
        mesh.Prepare(nullptr, false);
        EXPECT_EQ(mesh.IsCulled(), offset == 0.0f) << offset;
    }
    mesh.SetBounds(QUVector{0, 0, 1000}, 0.0f);
    mesh.Prepare(nullptr, false);
    EXPECT_FALSE(mesh.IsCulled());  // radius 0 is never culled
}

// Rows are counted from corners snapped to 1/16 pixel, so the first row may lie just above the
// top corner; a nearly level edge from that corner must not be carried past its end there (it
// reached across the screen as a one-row spike).
TEST(MeshScene, RowsAboveTheTopCornerDrawNoSpike) {
    std::vector<uint16_t> colour(64 * 32, 0);
    std::vector<int32_t> depth(64 * 32, 0x7FFFFFFF);
    SetRasterTarget(depth.data(), colour.data(), 64, 32);
    // White triangle on black; the top corner at y 10.03 (row 10 is drawn), the middle one 0.01 lower and 20 to the right.
    const QUSoftVertex top{30, 10.03f, 0, 0.1f, 0, 0}, mid{50, 10.04f, 0, 0.1f, 1, 0},
        bottom{32, 25, 0, 0.1f, 0, 1};
    RasterTriangle(top, mid, bottom, nullptr, 0);
    int row10 = 0;
    for (int x = 0; x < 64; ++x) row10 += colour[10 * 64 + x] != 0;
    EXPECT_LE(row10, 21) << "row 10 reaches past the triangle's own width";
    EXPECT_EQ(colour[10 * 64 + 0], 0);
    EXPECT_EQ(colour[11 * 64 + 40], 0xFFFF) << "the triangle itself is drawn";
    SetRasterTarget(nullptr, nullptr, 0, 0);
}

TEST(MeshScene, RasteriserWritesByTextureFlags) {
    std::vector<uint16_t> colour(16 * 16, 0xFFFF);
    std::vector<int32_t> depth(16 * 16, 0x7FFFFFFF);
    SetRasterTarget(depth.data(), colour.data(), 16, 16);
    std::vector<uint16_t> texels(64 * 64, 0x1234);
    const QUSoftVertex a{0, 0, 0, 0.1f, 0, 0}, b{16, 0, 0, 0.1f, 1, 0}, c{0, 16, 0, 0.1f, 0, 1};
    RasterTriangle(a, b, c, texels.data(), 0);
    EXPECT_EQ(colour[1 * 16 + 1], 0x1234);
    EXPECT_EQ(depth[1 * 16 + 1], 655360);
    // Key texels leave colour and depth alone.
    std::fill(colour.begin(), colour.end(), 0xFFFF);
    std::fill(depth.begin(), depth.end(), 0x7FFFFFFF);
    std::vector<uint16_t> key(64 * 64, 0xF81F);
    RasterTriangle(a, b, c, key.data(), kTexColourKeyed);
    EXPECT_EQ(colour[1 * 16 + 1], 0xFFFF);
    EXPECT_EQ(depth[1 * 16 + 1], 0x7FFFFFFF);
    // Shade mask: white halves to 0x7BEF; under a 0x0F0F texel nothing changes.
    RasterTriangle(a, b, c, texels.data(), kTexAlphaBlend);
    EXPECT_EQ(colour[1 * 16 + 1], 0x7BEF);
    std::fill(colour.begin(), colour.end(), 0xFFFF);
    std::fill(depth.begin(), depth.end(), 0x7FFFFFFF);
    std::vector<uint16_t> skip(64 * 64, 0x0F0F);
    RasterTriangle(a, b, c, skip.data(), kTexAlphaBlend | kTexColourKeyed);
    EXPECT_EQ(colour[1 * 16 + 1], 0xFFFF);
    // A farther triangle does not overwrite a nearer one.
    RasterTriangle(a, b, c, texels.data(), 0);
    const QUSoftVertex fa{0, 0, 0, 0.05f, 0, 0}, fb{16, 0, 0, 0.05f, 1, 0}, fc{0, 16, 0, 0.05f, 0, 1};
    RasterTriangle(fa, fb, fc, key.data(), 0);
    EXPECT_EQ(colour[1 * 16 + 1], 0x1234);
    // Coordinates far off screen or not numbers at all draw nothing wrong and nothing outside.
    const float nan = std::nanf("");
    const QUSoftVertex ha{-1e30f, -1e30f, 0, 0.1f, 0, 0}, hb{1e30f, 5, 0, 0.1f, 1e20f, 0},
        hc{3, 1e30f, 0, 0.1f, 0, 1};
    RasterTriangle(ha, hb, hc, texels.data(), 0);
    const QUSoftVertex na{0, 0, 0, nan, 0, 0}, nb{16, 0, 0, nan, 1, 0}, nc{0, nan, 0, 0.1f, 0, 1};
    RasterTriangle(na, nb, nc, texels.data(), 0);
    RasterTriangle(a, b, nc, texels.data(), 0);
    SetRasterTarget(nullptr, nullptr, 0, 0);
}
