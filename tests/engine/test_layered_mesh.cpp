// Layered meshes (texture layers over one shared vertex range, triangle strips) and poly buffers
// on the Direct3D device: strips that draw exactly the faces they came from, the limits refused,
// building from a mesh, clones, culling, the stage states a layered mesh leaves behind, and a
// scene of both drawn with each set of pixel loops (golden image
// tests/engine/data/toys/golden_layered_d3d.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/LayeredMesh.h"
#include "engine/Mesh.h"
#include "engine/MeshDevice.h"
#include "engine/PolyBuffer.h"
#include "engine/RenderDevice.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "engine/VertexBufferPool.h"
#include "engine/Viewport.h"
#include "platform/d3d_internal.h"
#include "platform/window.h"
#include "test_mesh_util.h"

namespace {

using Tri = std::array<uint16_t, 3>;

// A triangle in the rotation that starts at its smallest corner: equal for the same winding.
Tri Canonical(Tri t) {
    while (t[0] > t[1] || t[0] > t[2]) t = {t[1], t[2], t[0]};
    return t;
}

// The triangles a strip draws, each in the winding it is drawn with (every odd one turned round),
// without the degenerate ones.
std::vector<Tri> StripTriangles(const std::vector<uint16_t>& s, uint32_t start, uint32_t count) {
    std::vector<Tri> out;
    for (uint32_t i = 0; i + 2 < count; ++i) {
        const uint16_t a = s[start + i], b = s[start + i + 1], c = s[start + i + 2];
        if (a == b || b == c || a == c) continue;
        out.push_back(Canonical(i & 1 ? Tri{a, c, b} : Tri{a, b, c}));
    }
    return out;
}

class LayeredMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = meshtest::OpenTestDevice();
        ASSERT_NE(device_, nullptr);
    }
    void TearDown() override {
        meshtest::CloseTestDevice(device_);
    }
    // A layered mesh of the given faces (corners 0..vertices-1), one layer, no texture.
    void Faces(CLayeredMesh& m, uint32_t vertices, const std::vector<Tri>& faces) {
        ASSERT_TRUE(m.Reset(vertices, static_cast<uint32_t>(faces.size()), 1, 1));
        for (uint32_t f = 0; f < faces.size(); ++f)
            ASSERT_TRUE(m.SetFace(f, faces[f][0], faces[f][1], faces[f][2]));
        m.BuildBatches();
    }
    CRenderDevice* device_ = nullptr;
};

// A grid of nx x nz quads on the ground (y = 0), two faces each, turned to a camera above and in
// front of it (looking along +z): vertex (i, j) is j * (nx + 1) + i.
std::vector<Tri> GroundGrid(int nx, int nz) {
    std::vector<Tri> faces;
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            const auto at = [nx](int x, int z) { return static_cast<uint16_t>(z * (nx + 1) + x); };
            faces.push_back({at(i, j), at(i, j + 1), at(i + 1, j)});
            faces.push_back({at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)});
        }
    return faces;
}

}  // namespace

TEST_F(LayeredMeshTest, StripsDrawExactlyTheFacesInTheirWindingJoinedByDegenerateTriangles) {
    struct Case {
        const char* name;
        uint32_t vertices;
        std::vector<Tri> faces;
        std::vector<uint16_t> strip;  // empty: only the faces and a bound on the length are checked
    } cases[] = {
        {"two triangles sharing an edge", 4, {{0, 1, 2}, {2, 1, 3}}, {0, 1, 2, 3}},
        // The second piece lands at an odd place, so its last two corners go the other way round.
        {"two separate triangles", 6, {{0, 1, 2}, {3, 4, 5}}, {0, 1, 2, 2, 3, 3, 5, 4}},
        // A neighbour wound the other way cannot continue the strip: it is joined on instead.
        {"neighbour of the opposite winding", 4, {{0, 1, 2}, {1, 2, 3}}, {}},
        {"a row of quads", 8, GroundGrid(3, 1), {}},
        {"a grid of quads", 25, GroundGrid(4, 4), {}},
        {"a fan around one corner", 6, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLayeredMesh m(device_);
        Faces(m, c.vertices, c.faces);
        ASSERT_TRUE(m.BuildStrips());
        EXPECT_TRUE(m.IsStripped());
        ASSERT_EQ(m.Batches().size(), 1u);
        const CLayeredMesh::Batch& b = m.Batches()[0];
        if (!c.strip.empty()) {
            EXPECT_EQ(std::vector<uint16_t>(m.DrawIndices().begin() + b.indexStart,
                                            m.DrawIndices().begin() + b.indexStart + b.indexCount),
                      c.strip);
        }
        std::vector<Tri> drawn = StripTriangles(m.DrawIndices(), b.indexStart, b.indexCount), want;
        for (const Tri& t : c.faces) want.push_back(Canonical(t));
        std::sort(drawn.begin(), drawn.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(drawn, want);
        // Never longer than a strip of pieces each joined on.
        EXPECT_LE(b.indexCount, 3 + 5 * (c.faces.size() - 1));
    }
    // A grid strips with few joins: a row of quads is one run without any.
    CLayeredMesh row(device_);
    Faces(row, 8, GroundGrid(3, 1));
    ASSERT_TRUE(row.BuildStrips());
    EXPECT_EQ(row.Batches()[0].indexCount, 8u);
    EXPECT_EQ(device_->stripFaces, 2u + 2 + 2 + 6 + 32 + 4 + 6);  // every mesh stripped
}

TEST_F(LayeredMeshTest, CountsBeyondTheLimitsAreRefusedCleanly) {
    struct Case {
        uint32_t vertices, faces;
        int layers, sets;
        bool ok;
    } cases[] = {
        {1, 0, 1, 1, true},      {65536, 1, 8, 8, true}, {0, 1, 1, 1, false}, {65537, 1, 1, 1, false},
        {3, 65536, 1, 1, false}, {3, 1, 0, 1, false},    {3, 1, 9, 1, false}, {3, 1, 1, 0, false},
        {3, 1, 1, 9, false},     {3, 1, -1, 1, false},
    };
    for (const Case& c : cases) {
        CLayeredMesh m(device_);
        EXPECT_EQ(m.Reset(c.vertices, c.faces, c.layers, c.sets), c.ok)
            << c.vertices << " " << c.faces << " " << c.layers << " " << c.sets;
        EXPECT_EQ(m.GetVertexCount(), c.ok ? c.vertices : 0u);
        EXPECT_EQ(m.Range() != nullptr, c.ok);
    }
    CLayeredMesh m(device_);
    ASSERT_TRUE(m.Reset(3, 1, 2, 1));
    EXPECT_EQ(m.GetTexCoordIndex(1), 0);  // a layer never names a set the vertices lack
    EXPECT_FALSE(m.SetFace(0, 0, 1, 3));
    EXPECT_FALSE(m.SetFace(1, 0, 1, 2));
    EXPECT_FALSE(m.SetFaceTexture(2, 0, nullptr));
    EXPECT_FALSE(m.SetStageRecord(8, CLayeredMesh::StageRecord{}));
    m.SetVertexPosition(3, 1, 2, 3);  // out of range: ignored
    m.SetVertexTexCoord(0, 1, 5, 5);  // no such set: ignored
    float u = 9, v = 9;
    m.GetVertexTexCoord(0, 1, &u, &v);
    EXPECT_EQ(u + v, 0.0f);
    CLayeredMesh none(nullptr);
    EXPECT_FALSE(none.Reset(3, 1, 1, 1));

    // A strip is one draw: pieces joined on beyond 65535 triangles keep the lists.
    for (uint32_t faces : {13107u, 13108u}) {
        std::vector<Tri> apart;
        for (uint32_t f = 0; f < faces; ++f)
            apart.push_back({uint16_t(f * 3), uint16_t(f * 3 + 1), uint16_t(f * 3 + 2)});
        CLayeredMesh big(device_);
        Faces(big, faces * 3, apart);
        EXPECT_EQ(big.BuildStrips(), faces == 13107u) << faces;
        EXPECT_EQ(big.IsStripped(), faces == 13107u);
        EXPECT_EQ(big.Batches()[0].indexCount, faces == 13107u ? 3 + 5 * (faces - 1) : faces * 3);
    }

    // Poly buffers: 1 to 21845 triangles (65535 vertices); a refused one leaves its slot alone.
    CViewport viewport(device_, 0, 0, 320, 240);
    CPolyBuffer* kept = viewport.NewPolyBuffer(4, CPolyBuffer::kMaxTriangles);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Capacity(), CPolyBuffer::kMaxTriangles);
    EXPECT_EQ(viewport.NewPolyBuffer(4, CPolyBuffer::kMaxTriangles + 1), nullptr);
    EXPECT_EQ(viewport.NewPolyBuffer(4, 0), nullptr);
    EXPECT_EQ(viewport.GetPolyBuffer(4), kept);
    EXPECT_EQ(viewport.NewPolyBuffer(32, 1), nullptr);
    EXPECT_EQ(viewport.NewPolyBuffer(-1, 1), nullptr);
    EXPECT_FALSE(kept->SetTriangleCount(CPolyBuffer::kMaxTriangles + 1));
    EXPECT_EQ(kept->GetTriangleCount(), 0u);
    viewport.FreePolyBuffer(4);
    EXPECT_EQ(viewport.GetPolyBuffer(4), nullptr);

    // A mesh that outlives its device keeps nothing of it and is refused from then on.
    CRenderDevice* gone = QUCreateDevice(static_cast<SDL_Window*>(nullptr), 0xA, 64, 64, 16);
    ASSERT_NE(gone, nullptr);
    CLayeredMesh orphan(gone);
    Faces(orphan, 3, {{0, 1, 2}});
    QUDestroyDevice(gone);
    EXPECT_FALSE(orphan.BuildStrips());
    orphan.BuildBatches();
    EXPECT_TRUE(orphan.Batches().empty());
    orphan.ComputeBounds();
    EXPECT_EQ(orphan.Lock(), nullptr);
    EXPECT_FALSE(orphan.Reset(3, 1, 1, 1));
}

TEST_F(LayeredMeshTest, PolyBufferLocksOnceAtATime) {
    CPolyBuffer buffer(device_, 2);
    QUTLVertex* v = buffer.Lock(0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(buffer.Lock(0), nullptr);
    buffer.Unlock();
    buffer.Unlock();  // reported, nothing else
    EXPECT_NE(buffer.Lock(0), nullptr);
    CPolyBuffer none(device_, 0);
    EXPECT_EQ(none.Lock(0), nullptr);
}

TEST_F(LayeredMeshTest, BuildFromMeshTakesWeldedVerticesAndBothFaceListsAsLayers) {
    meshtest::FakeTextures fake;
    CTexture* a = meshtest::FakeLoad("a.tga");
    CTexture* b = meshtest::FakeLoad("b.tga");
    CTexture* c = meshtest::FakeLoad("c.tga");
    CMesh mesh;
    mesh.SetPositionXYZ(5, 6, 7);
    mesh.SetVertexCount(4);
    for (int i = 0; i < 4; ++i) mesh.GetVertices()[i] = {float(i), float(i * i), 1, 0, 1, 0};
    mesh.SetFaceCount(2, 0);
    mesh.SetFaceCount(2, 1);
    // List 0: one texture, the shared corners with equal coordinates (welded: four device
    // vertices). List 1: the same, but the second face changes texture: two batches.
    mesh.GetFaces(0)[0] = {{0, 1, 2}, a, 0, {0, 0, 0.5f, 0, 0, 1}};
    mesh.GetFaces(0)[1] = {{2, 1, 3}, a, 0, {0, 1, 0.5f, 0, 1, 1}};
    mesh.GetFaces(1)[0] = {{0, 1, 2}, b, 0, {9, 8, 7, 6, 5, 4}};
    mesh.GetFaces(1)[1] = {{2, 1, 3}, c, 0, {5, 4, 7, 6, 3, 2}};
    std::vector<QUBuildRecord> records;
    std::vector<uint16_t> indices;
    ASSERT_TRUE(BuildDeviceVertices(&mesh, &records, &indices));

    CLayeredMesh two(device_);
    ASSERT_TRUE(two.BuildFromMesh(&mesh, 2));
    EXPECT_EQ(two.GetType(), 3);
    EXPECT_EQ(two.GetVertexCount(), 4u);
    EXPECT_EQ(two.GetCoordinateSets(), 2);
    EXPECT_EQ(two.Fvf(), pf::D3DFVF_XYZ | pf::D3DFVF_TEX2);
    QUVector p;
    two.GetPosition(&p);
    EXPECT_EQ(p.z, 7.0f);
    for (uint32_t f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k) {
            const uint16_t dv = two.GetFace(f)[k];
            EXPECT_EQ(dv, indices[f * 3 + k]);
            EXPECT_EQ(two.GetVertexPosition(dv).y, mesh.GetVertices()[mesh.GetFaces(0)[f].v[k]].y);
            float u0, v0, u1, v1;
            two.GetVertexTexCoord(dv, 0, &u0, &v0);
            two.GetVertexTexCoord(dv, 1, &u1, &v1);
            EXPECT_EQ(u0, mesh.GetFaces(0)[f].uv[k * 2]);
            EXPECT_EQ(v1, mesh.GetFaces(1)[f].uv[k * 2 + 1]);
        }
    EXPECT_EQ(two.GetFaceTexture(1, 1), c);
    ASSERT_EQ(two.Batches().size(), 2u);
    EXPECT_EQ(two.Batches()[1].textures, (std::vector<CTexture*>{a, c}));
    EXPECT_TRUE(b->deviceSurface && c->deviceSurface);  // uploaded by the batching

    // One layer (or one coordinate set) takes list 0 alone.
    CLayeredMesh one(device_);
    ASSERT_TRUE(one.BuildFromMesh(&mesh, 2, 1));
    EXPECT_EQ(one.GetFaceTexture(1, 0), nullptr);
    EXPECT_EQ(one.Batches().size(), 1u);
    // Nothing to take: refused, and nothing left of the earlier build.
    CMesh empty;
    EXPECT_FALSE(one.BuildFromMesh(&empty, 1));
    EXPECT_EQ(one.GetVertexCount(), 0u);
    EXPECT_TRUE(one.Batches().empty());
    EXPECT_FALSE(one.BuildFromMesh(&mesh, 9));
}

TEST_F(LayeredMeshTest, ClonesKeepFacesAndTexturesButDrawNothingUntilBuilt) {
    meshtest::FakeTextures fake;
    CTexture* t = meshtest::FakeLoad("t.tga");
    CEntity root;
    auto* m = new CLayeredMesh(device_, &root);
    m->SetName("terrain");
    m->SetPositionXYZ(1, 2, 3);
    Faces(*m, 4, {{0, 1, 2}, {2, 1, 3}});
    m->SetFaceTexture(0, 1, t);
    m->SetVertexPosition(3, 4, 5, 6);
    m->BuildBatches();
    ASSERT_TRUE(m->BuildStrips());
    new CMesh(m);  // a child comes along
    auto* copy = static_cast<CLayeredMesh*>(m->Clone(&root, false));
    ASSERT_EQ(copy->GetType(), 3);
    EXPECT_STREQ(copy->GetName(), "terrain");
    EXPECT_EQ(copy->GetVertexCount(), 4u);
    EXPECT_EQ(copy->GetFace(1)[2], 3);
    EXPECT_EQ(copy->GetFaceTexture(0, 1), t);
    EXPECT_NE(copy->Range(), m->Range());
    EXPECT_EQ(copy->GetVertexPosition(3).x, 0.0f);  // vertices are not copied
    EXPECT_TRUE(copy->Batches().empty());
    EXPECT_FALSE(copy->IsStripped());
    ASSERT_NE(copy->GetFirstChild(), nullptr);
    EXPECT_EQ(copy->GetFirstChild()->GetType(), 2);
}

TEST_F(LayeredMeshTest, BoundsComeFromTheBufferAndRadiusZeroIsNeverCulled) {
    CScene scene;
    auto* m = new CLayeredMesh(device_, scene.GetRoot(0));
    Faces(*m, 3, {{0, 1, 2}});
    m->SetVertexPosition(0, 0, 0, 0);
    m->SetVertexPosition(1, 6, 0, 0);
    m->SetVertexPosition(2, 0, 0, 6);
    auto* child = new CLayeredMesh(device_, m);
    Faces(*child, 1, {});
    child->SetVertexPosition(0, 1, 1, 1);
    m->ComputeBounds();
    EXPECT_FLOAT_EQ(m->GetCentre().x, 2.0f);
    EXPECT_FLOAT_EQ(m->GetCentre().z, 2.0f);
    EXPECT_FLOAT_EQ(m->GetRadius(), std::sqrt(20.0f));
    EXPECT_FLOAT_EQ(child->GetCentre().y, 1.0f);  // children's bounds too
    m->ComputeBox();
    EXPECT_EQ(m->GetBoxMax().x, 6.0f);
    EXPECT_EQ(m->GetBoxMin().z, 0.0f);
    EXPECT_EQ(m->BoxCoordinates(2), (std::vector<float>{0, 0, 6}));

    // The camera looks away from the mesh: culled, unless its radius is 0.
    CCamera camera(240.0f);
    camera.SetPositionXYZ(0, 0, -100);
    camera.SetDirection(QUVector{0, 0, -1});
    CViewport viewport(device_, 0, 0, 320, 240);
    viewport.RenderPass1(&camera, &scene);
    EXPECT_TRUE(m->IsCulled());
    m->SetBounds(m->GetCentre(), 0.0f);
    viewport.RenderPass1(&camera, &scene);
    EXPECT_FALSE(m->IsCulled());
    camera.SetDirection(QUVector{0, 0, 1});
    m->ComputeBounds();
    viewport.RenderPass1(&camera, &scene);
    EXPECT_FALSE(m->IsCulled());
}

TEST_F(LayeredMeshTest, LayersTakeOnePassEachAndLeaveTheStagesAsTheyFoundThem) {
    meshtest::FakeTextures fake;
    CScene scene;
    auto* m = new CLayeredMesh(device_, scene.GetRoot(0));
    ASSERT_TRUE(m->Reset(4, 2, 3, 3));
    m->SetFace(0, 0, 1, 2);
    m->SetFace(1, 2, 1, 3);
    const float corner[4][2] = {{-10, -10}, {-10, 10}, {10, -10}, {10, 10}};
    for (uint16_t i = 0; i < 4; ++i) m->SetVertexPosition(i, corner[i][0], corner[i][1], 50);
    for (int l = 0; l < 3; ++l)
        for (uint32_t f = 0; f < 2; ++f) m->SetFaceTexture(l, f, meshtest::FakeLoad("layer.tga"));
    m->BuildBatches();
    ASSERT_TRUE(m->BuildStrips());
    m->ComputeBounds();
    CCamera camera(240.0f);
    camera.SetDirection(QUVector{0, 0, 1});
    CViewport viewport(device_, 0, 0, 320, 240);
    pf::Device* d3d = device_->GetD3DDevice();
    struct Case {
        bool twoStages;
        uint64_t triangles;  // passes x faces
    } cases[] = {{false, 3 * 2}, {true, 2 * 2}};
    for (const Case& c : cases) {
        device_->multiTexture = c.twoStages;
        viewport.RenderPass1(&camera, &scene);
        const uint64_t before = d3d->TrianglesDrawn();
        viewport.RenderScene(&camera, &scene);
        EXPECT_EQ(d3d->TrianglesDrawn() - before, c.triangles) << c.twoStages;
        // The last pass used coordinate set 2 on stage 0: the next mesh must find set 0, stage 0
        // modulating and stage 1 off.
        uint32_t v = 0;
        d3d->GetTextureStageState(0, pf::D3DTSS_TEXCOORDINDEX, &v);
        EXPECT_EQ(v, 0u);
        d3d->GetTextureStageState(0, pf::D3DTSS_COLOROP, &v);
        EXPECT_EQ(v, pf::D3DTOP_MODULATE);
        d3d->GetTextureStageState(1, pf::D3DTSS_COLOROP, &v);
        EXPECT_EQ(v, pf::D3DTOP_DISABLE);
        EXPECT_FALSE(device_->stageDefaultsDirty);
    }
    device_->multiTexture = false;
    // Stage records reach stage 0: the last layer selecting its second argument (the current
    // colour: white, the vertices carry none) covers the textured layers with white.
    auto centre = [&] {
        viewport.RenderPass1(&camera, &scene);
        viewport.RenderScene(&camera, &scene);
        pf::Surface* back = device_->GetBackBuffer();
        uint16_t p;
        std::memcpy(&p, back->Bits() + 120 * back->Pitch() + 160 * 2, 2);
        return p;
    };
    EXPECT_NE(centre(), 0xFFFF);
    CLayeredMesh::StageRecord white;
    white.values[2] = pf::D3DTOP_SELECTARG2;
    ASSERT_TRUE(m->SetStageRecord(2, white));
    EXPECT_EQ(centre(), 0xFFFF);
    // Drawn on the software path (no vertex buffers there) it draws nothing and does no harm.
    viewport.SetForceSoftware(true);
    viewport.RenderPass1(&camera, &scene);
    viewport.RenderScene(&camera, &scene);
}

// ---------------------------------------------------------------------------------------------
// The golden scene, with each set of pixel loops.

namespace {

class LayeredSceneTest : public ::testing::TestWithParam<pf::sw::Loops> {
protected:
    void SetUp() override {
        pf::sw::UseLoops(GetParam());
        pf::SetFlipPacing(false);
        device_ = meshtest::OpenTestDevice();
        ASSERT_NE(device_, nullptr);
    }
    void TearDown() override {
        meshtest::CloseTestDevice(device_);
        pf::sw::UseLoops(pf::sw::Loops::Best);
    }
    CRenderDevice* device_ = nullptr;
};

// Red rings on the colour key (magenta): a layer that shows only where its rings are.
CTexture* RingsTexture() {
    CTexture* t = QUCreateSizedTexture(64, 64, kTexFormat5650);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int dx = x % 32 - 16, dy = y % 32 - 16, d = dx * dx + dy * dy;
            const bool ring = d > 60 && d < 130;
            SetTexturePixel(x, y, 64, t->pixels, kTexFormat5650, ring ? 230 : 255, ring ? 40 : 0,
                            ring ? 30 : 255, 255);
        }
    t->flags |= kTexColourKeyed;
    return t;
}

}  // namespace

TEST_P(LayeredSceneTest, LayeredMeshesAndAPolyBufferMatchTheGoldenImage) {
    const std::string data = std::string(SKARVEL_TEST_DATA) + "/toys/";
    CTexture* grass = QUCreateTextureFromFile((data + "toy_grass.tga").c_str());
    CTexture* check = QUCreateTextureFromFile((data + "toy_check.tga").c_str());
    CTexture* fence = QUCreateTextureFromFile((data + "toy_fence.tga").c_str());
    CTexture* wood = QUCreateTextureFromFile((data + "toy_wood.tga").c_str());
    CTexture* sun = QUCreateTextureFromFile((data + "toy_sun.tga").c_str());
    CTexture* rings = RingsTexture();
    ASSERT_TRUE(fence->flags & kTexColourKeyed);

    CScene scene;
    // The ground: 6 x 4 quads, stripped, three layers on three coordinate sets: grass on the
    // left half and the check on the right (so each row is two batches), the fence every quad,
    // the rings over two quads each.
    const int nx = 6, nz = 4;
    auto* ground = new CLayeredMesh(device_, scene.GetRoot(0));
    const std::vector<Tri> faces = GroundGrid(nx, nz);
    ASSERT_TRUE(ground->Reset((nx + 1) * (nz + 1), static_cast<uint32_t>(faces.size()), 3, 3));
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i) {
            const uint32_t v = static_cast<uint32_t>(j * (nx + 1) + i);
            ground->SetVertexPosition(v, -90.0f + 30.0f * i, 0.0f, -30.0f + 30.0f * j);
            ground->SetVertexTexCoord(v, 0, 0.5f * i, 0.5f * j);
            ground->SetVertexTexCoord(v, 1, float(i), float(j));
            ground->SetVertexTexCoord(v, 2, 0.5f * i + 0.25f, 0.5f * j);
        }
    for (uint32_t f = 0; f < faces.size(); ++f) {
        ground->SetFace(f, faces[f][0], faces[f][1], faces[f][2]);
        ground->SetFaceTexture(0, f, (f / 2) % nx < nx / 2 ? grass : check);
        ground->SetFaceTexture(1, f, fence);
        ground->SetFaceTexture(2, f, rings);
    }
    ground->BuildBatches();
    ASSERT_EQ(ground->Batches().size(), 2u * nz);
    ASSERT_TRUE(ground->BuildStrips());
    ground->ComputeBounds();

    // A wall at the back from a two-layer mesh: wood, and the fence over it.
    CMesh wallMesh;
    wallMesh.SetPositionXYZ(0, 0, 80);
    wallMesh.SetVertexCount(4);
    const float wallCorner[4][2] = {{-45, 0}, {-45, 45}, {45, 0}, {45, 45}};
    for (int i = 0; i < 4; ++i) wallMesh.GetVertices()[i] = {wallCorner[i][0], wallCorner[i][1], 0, 0, 0, -1};
    wallMesh.SetFaceCount(2, 0);
    wallMesh.SetFaceCount(2, 1);
    wallMesh.GetFaces(0)[0] = {{0, 1, 2}, wood, 0, {0, 1, 0, 0, 1, 1}};
    wallMesh.GetFaces(0)[1] = {{2, 1, 3}, wood, 0, {1, 1, 0, 0, 1, 0}};
    wallMesh.GetFaces(1)[0] = {{0, 1, 2}, fence, 0, {0, 2, 0, 0, 3, 2}};
    wallMesh.GetFaces(1)[1] = {{2, 1, 3}, fence, 0, {3, 2, 0, 0, 3, 0}};
    auto* wall = new CLayeredMesh(device_, scene.GetRoot(0));
    ASSERT_TRUE(wall->BuildFromMesh(&wallMesh, 2));
    ASSERT_TRUE(wall->BuildStrips());
    wall->ComputeBounds();

    CCamera camera(240.0f);
    camera.SetPositionXYZ(0, 70, -130);
    camera.SetDirection(QUVector{0, -70, 160});
    CViewport viewport(device_, 0, 0, 320, 240);
    viewport.SetBackgroundColour(120, 190, 255);

    // Over the scene: the sun as a textured quad in the top-left corner, and a tinted,
    // untextured triangle across the ground, both nearer than anything drawn.
    CPolyBuffer* sunQuad = viewport.NewPolyBuffer(0, 2);
    ASSERT_NE(sunQuad, nullptr);
    QUTLVertex* q = sunQuad->Lock(0);
    ASSERT_NE(q, nullptr);
    const QUTLVertex corners[4] = {{8, 8, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                                   {72, 8, 0, 1, 0xFFFFFFFF, 0, 1, 0},
                                   {72, 72, 0, 1, 0xFFFFFFFF, 0, 1, 1},
                                   {8, 72, 0, 1, 0xFFFFFFFF, 0, 0, 1}};
    const int quad[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) q[i] = corners[quad[i]];
    sunQuad->Unlock();
    sunQuad->SetTexture(sun);
    ASSERT_TRUE(sunQuad->SetTriangleCount(2));
    CPolyBuffer* tint = viewport.NewPolyBuffer(5, 4);
    ASSERT_NE(tint, nullptr);
    QUTLVertex* t = tint->Lock(0);
    ASSERT_NE(t, nullptr);
    t[0] = {250, 150, 0, 1, 0xFF3050E0, 0, 0, 0};
    t[1] = {310, 230, 0, 1, 0xFF3050E0, 0, 0, 0};
    t[2] = {200, 230, 0, 1, 0xFFE0E0FF, 0, 0, 0};
    tint->Unlock();
    ASSERT_TRUE(tint->SetTriangleCount(1));  // of four: only the first is drawn

    viewport.RenderPass1(&camera, &scene);
    viewport.RenderScene(&camera, &scene);

    const std::vector<uint8_t> rgb = meshtest::SurfaceRgb(*device_->GetBackBuffer(), 320, 240);
    const bool portable = GetParam() == pf::sw::Loops::Scalar;
    golden::ExpectMatches(pf::Image{320, 240, rgb}, data + "golden_layered_d3d.png",
                          {.channel = 8, .neighbours = false, .maxOff = 320 * 240 / 200},
                          portable ? "layered_scene_d3d_portable.png" : "layered_scene_d3d.png", !portable);
}

INSTANTIATE_TEST_SUITE_P(Loops, LayeredSceneTest,
                         ::testing::Values(pf::sw::Loops::Best, pf::sw::Loops::Avx2, pf::sw::Loops::Scalar),
                         [](const ::testing::TestParamInfo<pf::sw::Loops>& loops) {
                             switch (loops.param) {
                             case pf::sw::Loops::Best: return "Wide";
                             case pf::sw::Loops::Avx2: return "Avx2";
                             default: return "Portable";
                             }
                         });
