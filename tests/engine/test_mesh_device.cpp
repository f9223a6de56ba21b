// Meshes on the Direct3D device: vertex-buffer pools, welding of device vertices, partial
// updates after MarkDirty, clones sharing their source's device data, and the toy scene drawn
// through the device (golden image tests/engine/data/toys/golden_scene_d3d.png).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/Camera.h"
#include "engine/Mesh.h"
#include "engine/MeshDevice.h"
#include "engine/QBF.h"
#include "engine/RenderDevice.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "engine/TextureLoad.h"
#include "engine/VertexBufferPool.h"
#include "engine/Viewport.h"
#include "platform/window.h"
#include "test_mesh_util.h"

namespace {

// Each test gets a device of its own: SetUp opens it, the body hands device_ to the pool and
// conversion calls, and TearDown closes it. Everything a test puts on the device is therefore made
// and checked between those two calls.
class MeshDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = meshtest::OpenTestDevice();
        // A fatal failure here makes gtest skip the test body, so the tests use device_ without
        // checking it again. TearDown still runs in that case.
        ASSERT_NE(device_, nullptr);
    }
    void TearDown() override {
        meshtest::CloseTestDevice(device_);
    }
    // A cube of 8 corners and 12 faces, all one texture.
    static void Cube(CMesh& m, CTexture* t, bool perFace) {
        m.SetVertexCount(8);
        // The bits of the index give the position: bit 0 is x, bit 1 is y and bit 2 is z, so
        // corner 5 (binary 101) lies at (1, 0, 1). The other three values are the same for all
        // corners, which leaves texture coordinates as the thing that can set two uses of a corner
        // apart.
        for (int i = 0; i < 8; ++i)
            m.GetVertices()[i] = {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1), 0, 1, 0};
        // Each row walks round one side, and the loop below cuts it along the diagonal from its
        // first to its third entry: {0, 1, 3, 2} becomes faces (0, 1, 3) and (0, 3, 2).
        const int q[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        m.SetFaceCount(12, 0);
        for (int s = 0; s < 6; ++s) {
            QUMeshFace& a = m.GetFaces(0)[s * 2];
            QUMeshFace& b = m.GetFaces(0)[s * 2 + 1];
            a = {{uint32_t(q[s][0]), uint32_t(q[s][1]), uint32_t(q[s][2])}, t, 0, {}};
            b = {{uint32_t(q[s][0]), uint32_t(q[s][2]), uint32_t(q[s][3])}, t, 0, {}};
            for (QUMeshFace* f : {&a, &b})
                for (int c = 0; c < 3; ++c) {
                    const uint32_t v = f->v[c];
                    // Shared: each corner's own pair; per face: the side's corners of the image.
                    f->uv[c * 2] = perFace ? float(c == 1) : float(v & 1);
                    // In shared mode the pair depends on the corner index alone, so corner 5 has
                    // (1, 1) in every face. In per-face mode the side number is added: corner 0
                    // comes first on sides 0, 2 and 4 and gets (0, 0), (0, 2) and (0, 4), which
                    // cannot weld.
                    f->uv[c * 2 + 1] = perFace ? float(c == 2) + s : float(v >> 2);
                }
        }
    }
    CRenderDevice* device_ = nullptr;
};

}  // namespace

TEST_F(MeshDeviceTest, PoolsShareBuffersBestFitAndMerge) {
    pf::VertexBufferDesc desc;
    desc.fvf = 0x112;
    desc.numVertices = 100;
    CVertexRange* a = QUGetVertexRange(device_, desc, 32);
    CVertexRange* b = QUGetVertexRange(device_, desc, 32);
    CVertexRange* c = QUGetVertexRange(device_, desc, 32);
    ASSERT_TRUE(a && b && c);
    CVertexBufferPool* pool = a->pool;
    EXPECT_EQ(b->pool, pool);
    EXPECT_EQ(pool->Capacity(), 2048u);
    // Positions count vertices, not bytes: a holds 0 to 99, so b begins at 100.
    EXPECT_EQ(pool->Start(b), 100);
    pool->Free(a);
    desc.numVertices = 50;
    CVertexRange* d = QUGetVertexRange(device_, desc, 32);
    // The request for 50 goes into the hole of 100 that a left, not behind c. The hole is split,
    // giving four ranges: d, 50 free, b and c.
    EXPECT_EQ(pool->Start(d), 0);
    ASSERT_EQ(pool->Ranges().size(), 4u);
    EXPECT_FALSE(pool->Ranges()[1].used);
    EXPECT_EQ(pool->Ranges()[1].size, 50);
    for (CVertexRange* r : {b, c, d}) pool->Free(r);
    // Freed neighbours join into one range: 50 + 50 + 100 + 100 = 300. The high-water mark stays
    // at 300 although nothing is in use any more.
    ASSERT_EQ(pool->Ranges().size(), 1u);
    EXPECT_EQ(pool->Ranges()[0].size, 300);
    EXPECT_EQ(pool->HighWater(), 300u);
    // Another format gets a pool of its own.
    desc.fvf = 0x142;
    CVertexRange* e = QUGetVertexRange(device_, desc, 24);
    EXPECT_NE(e->pool, pool);
    // The range goes back through its own pool pointer, because pool is the one for the other
    // format.
    e->pool->Free(e);
}

TEST_F(MeshDeviceTest, WeldingSharesCornersWithEqualCoordinatesOnly) {
    meshtest::FakeTextures fake;
    CTexture* t = meshtest::FakeLoad("cube.tga");
    std::vector<QUBuildRecord> records;
    std::vector<uint16_t> indices;
    CMesh shared, perFace;
    Cube(shared, t, false);
    Cube(perFace, t, true);
    ASSERT_TRUE(BuildDeviceVertices(&shared, &records, &indices));
    EXPECT_EQ(records.size(), 8u);
    ASSERT_TRUE(BuildDeviceVertices(&perFace, &records, &indices));
    EXPECT_GT(records.size(), 8u);
    shared.GetFaces(0)[0].flags |= CMesh::kFaceFlat;
    ASSERT_TRUE(BuildDeviceVertices(&shared, &records, &indices));
    // The flat face takes three records for itself, while the other 11 faces still use all 8
    // corners between them: 3 + 8 = 11. The exact count also shows that the vectors are refilled
    // on each call, not appended to.
    EXPECT_EQ(records.size(), 11u);
    // Face 0 has records 0 to 2. Face 1 also starts at mesh corner 0, but gets the new record 3
    // instead of reusing record 0.
    EXPECT_EQ(indices[3], 3);  // the next face does not weld to the flat face's corners
}

TEST_F(MeshDeviceTest, ColourChangesRebuildOnceThenRewriteOnlyTheDiffuseWords) {
    meshtest::FakeTextures fake;
    CMesh m;
    Cube(m, meshtest::FakeLoad("cube.tga"), false);
    m.AllocVertexColours(8);
    ConvertToDevice(&m, device_);
    ASSERT_NE(m.DeviceData(), nullptr);
    EXPECT_EQ(m.DeviceData()->layout->fvf, 0x142u);
    // The first build keeps no maps from device vertices back to mesh vertices, so the first
    // colour change cannot be written in place and leads to a rebuild.
    EXPECT_TRUE(m.DeviceData()->maps.empty());
    m.MarkDirty(CMesh::kDirtyColour);
    ConvertToDevice(&m, device_);
    // Rebuilt: the new data keeps the vertex maps the first build dropped. (The old data is
    // freed, so its address says nothing: the allocator may hand it out again.)
    EXPECT_FALSE(m.DeviceData()->maps.empty());
    EXPECT_TRUE(m.GetFlags() & CMesh::kFlagKeepMaps);
    // Taken only after the rebuild, so that an equal pointer later proves the data was updated in
    // place.
    const CMeshDeviceData* second = m.DeviceData().get();
    m.GetVertexColours()[0] = 0x12;
    m.GetVertexColours()[1] = 0x34;
    m.GetVertexColours()[2] = 0x56;
    m.GetVertices()[0].x = 99;  // not marked: must not reach the device
    m.MarkDirty(CMesh::kDirtyColour);
    ConvertToDevice(&m, device_);
    EXPECT_EQ(m.DeviceData().get(), second);
    const CMeshDeviceData& d = *m.DeviceData();
    // The buffer is shared by the whole pool, so the mesh's first vertex is found by multiplying
    // the range's start, in vertices, by the stride in dwords.
    const uint32_t* v = reinterpret_cast<const uint32_t*>(d.pool->Buffer()->Data()) +
                        static_cast<size_t>(d.pool->Start(d.range)) * d.layout->strideDwords;
    // maps runs parallel to the device vertices, and source names the mesh vertex each came from.
    // Welding may leave several device vertices for one mesh vertex, so every match is checked,
    // not just the first.
    for (size_t i = 0; i < d.maps.size(); ++i) {
        if (d.maps[i].source != 0) continue;
        EXPECT_EQ(v[i * d.layout->strideDwords + d.layout->diffuse], 0x123456u);
        float x;
        // Copying the bytes reads the float out of a dword array without breaking the aliasing
        // rules. The old 0 shows that the unmarked 99 was not written.
        std::memcpy(&x, &v[i * d.layout->strideDwords + d.layout->x], 4);
        EXPECT_EQ(x, 0.0f);
    }
    // Position and colour together (a morph frame on a coloured mesh) write both.
    m.MarkDirty(CMesh::kDirtyColour | CMesh::kDirtyPosition | CMesh::kDirtyNormal);
    // The 99 stored earlier goes out now that positions are marked. d and v are used again below,
    // which relies on this conversion also keeping the same data and range.
    ConvertToDevice(&m, device_);
    for (size_t i = 0; i < d.maps.size(); ++i) {
        if (d.maps[i].source != 0) continue;
        float x;
        std::memcpy(&x, &v[i * d.layout->strideDwords + d.layout->x], 4);
        EXPECT_EQ(x, 99.0f);
    }
}

TEST_F(MeshDeviceTest, ClonesShareDeviceDataUntilTheyChange) {
    meshtest::FakeTextures fake;
    // On the heap, so that the master can be deleted while its clone lives on.
    auto* master = new CMesh();
    Cube(*master, meshtest::FakeLoad("cube.tga"), false);
    ConvertToDevice(master, device_);
    CMesh* clone = static_cast<CMesh*>(master->Clone(nullptr, false));
    EXPECT_EQ(clone->DeviceData(), master->DeviceData());
    EXPECT_FALSE(clone->OwnsDeviceData());
    delete master;  // the clone keeps the shared data alive
    // Nothing is marked dirty here, so this conversion runs on the data shared with the deleted
    // master.
    ConvertToDevice(clone, device_);
    EXPECT_NE(clone->DeviceData(), nullptr);
    clone->MarkDirty(CMesh::kDirtyPosition);
    ConvertToDevice(clone, device_);
    // Marking positions makes the clone build data of its own instead of writing into what it
    // shared.
    EXPECT_TRUE(clone->OwnsDeviceData());
    delete clone;
}

TEST_F(MeshDeviceTest, GeneratedSceneThroughTheDeviceMatchesItsGoldenImage) {
    pf::SetFlipPacing(false);
    const std::string data = std::string(SKARVEL_TEST_DATA) + "/toys/";
    QUSetTextureSearch(true);
    CScene scene;
    scene.SetAmbient(0xFFFFFF);
    CMesh* toys = new CMesh(scene.GetRoot(0));
    ASSERT_TRUE(toys->LoadQBF((data + "toy_scene.qbf").c_str())) << QUMeshLoadError();
    toys->Rebuild(true);
    toys->ComputeBounds();
    toys->WalkChildrenA(10.0f, true);
    CCamera camera(240.0f);
    camera.SetPositionXYZ(10, 75, -115);
    // Added to the camera position this gives (0, 5, 10), a point the view passes through.
    camera.SetDirection(QUVector{-10, -70, 125});
    CViewport viewport(device_, 0, 0, 320, 240);
    viewport.SetBackgroundColour(120, 190, 255);
    viewport.RenderPass1(&camera, &scene);
    viewport.RenderScene(&camera, &scene);

    // Read back after both render calls, at the same 320 by 240 as the viewport, so the comparison
    // covers the whole picture.
    const std::vector<uint8_t> rgb = meshtest::SurfaceRgb(*device_->GetBackBuffer(), 320, 240);
    meshtest::ExpectGolden(rgb, 320, 240, data + "golden_scene_d3d.png", "mesh_scene_d3d.png");
    // scene is a local and outlives this line, so the mesh goes before the root it was attached
    // to.
    delete toys;
}
