// Meshes: keyframe interpolation and morphing against hand-worked values, the animation cache,
// face order, bounds and cloning.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/Mesh.h"
#include "engine/Texture.h"
#include "test_mesh_util.h"

namespace {

std::unique_ptr<QUKeyframes> Keys(uint32_t last) {
    auto kf = std::make_unique<QUKeyframes>();
    kf->data = std::make_shared<QUKeyData>();
    kf->data->lastFrame = last;
    MatIdentity(&kf->base);
    return kf;
}

QUMatrix Local(CMesh& m) {
    QUMatrix l;
    m.GetLocalMatrix(&l);
    return l;
}

}  // namespace

TEST(MeshKeyframes, InterpolatesRotationScaleAndPositionBetweenKeys) {
    CMesh mesh;
    auto kf = Keys(10);
    const float s45 = std::sqrt(0.5f);
    const float q0[4] = {1, 0, 0, 0}, q10[4] = {s45, 0, s45, 0};  // 0 and 90 degrees about y
    const float sc0[3] = {1, 1, 1}, sc10[3] = {3, 1, 1};
    const float p0[3] = {0, 0, 0}, p10[3] = {10, 4, 0};
    kf->data->Insert(0, 1, q0);
    kf->data->Insert(10, 1, q10);
    kf->data->Insert(0, 0, sc0);
    kf->data->Insert(10, 0, sc10);
    kf->data->Insert(0, 2, p0);
    kf->data->Insert(10, 2, p10);
    ASSERT_EQ(kf->data->keys.size(), 2u);
    mesh.SetKeyframes(std::move(kf));

    mesh.UpdateKeyframes(5.0f, false);
    QUMatrix m = Local(mesh);
    // Half way: 45 degrees, q = (cos 22.5, 0, sin 22.5, 0): row 0 = (cos 45, 0, sin 45) scaled
    // by x scale 2; row 2 = (-sin 45, 0, cos 45); translation half of (10, 4, 0).
    const float c = std::sqrt(0.5f);
    EXPECT_NEAR(m.m[0], 2 * c, 1e-5);
    EXPECT_NEAR(m.m[2], 2 * c, 1e-5);
    EXPECT_NEAR(m.m[5], 1, 1e-5);
    EXPECT_NEAR(m.m[8], -c, 1e-5);
    EXPECT_NEAR(m.m[10], c, 1e-5);
    EXPECT_NEAR(m.m[12], 5, 1e-5);
    EXPECT_NEAR(m.m[13], 2, 1e-5);

    mesh.UpdateKeyframes(10.0f, false);
    m = Local(mesh);
    EXPECT_NEAR(m.m[0], 0, 1e-5);
    EXPECT_NEAR(m.m[2], 3, 1e-5);  // sin 90 × scale 3
    EXPECT_NEAR(m.m[12], 10, 1e-5);
}

TEST(MeshKeyframes, FramesWrapIntoZeroToLastAndHoldPastTheLastKey) {
    CMesh mesh;
    auto kf = Keys(30);
    for (uint32_t f : {0u, 10u, 20u, 30u}) {
        const float p[3] = {static_cast<float>(f), 0, 0};
        kf->data->Insert(f, 2, p);
    }
    mesh.SetKeyframes(std::move(kf));
    struct Case {
        float frame, x;
    } cases[] = {{-1, 30}, {31, 0}, {15, 15}, {62, 0}, {-32, 30}};
    for (const Case& c : cases) {
        mesh.UpdateKeyframes(c.frame, false);
        EXPECT_NEAR(Local(mesh).m[12], c.x, 1e-4) << "frame " << c.frame;
    }

    // Keys at 0 and 10 of 20 frames: after the last key its value holds (not blending back).
    CMesh held;
    auto k2 = Keys(20);
    const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    const float sc[3] = {2, 2, 2};
    k2->data->Insert(0, 2, a);
    k2->data->Insert(10, 2, b);
    k2->data->Insert(5, 0, sc);  // a single scale key applies from its frame on
    held.SetKeyframes(std::move(k2));
    held.UpdateKeyframes(15.0f, false);
    QUMatrix m = Local(held);
    EXPECT_NEAR(m.m[12], 10, 1e-5);
    EXPECT_NEAR(m.m[0], 2, 1e-5);
    held.UpdateKeyframes(2.0f, false);
    EXPECT_NEAR(Local(held).m[0], 1, 1e-5);  // before the scale key: base orientation
}

TEST(MeshKeyframes, AnimationCacheServesWholeFrames) {
    CMesh mesh;
    auto kf = Keys(4);
    const float a[3] = {0, 0, 0}, b[3] = {8, 0, 0};
    kf->data->Insert(0, 2, a);
    kf->data->Insert(4, 2, b);
    mesh.SetKeyframes(std::move(kf));
    mesh.AllocateAnimBuffers();
    EXPECT_NEAR(Local(mesh).m[12], 8, 1e-5);  // left at the last frame
    mesh.UpdateKeyframes(2.5f, false);
    EXPECT_NEAR(Local(mesh).m[12], 4, 1e-5);  // frame 2's cached matrix, not 5
}

TEST(MeshMorph, FramesRoundAndWrapAndPickTheirKey) {
    CMesh mesh;
    mesh.SetMorphStore(6);  // 3 keys of 2 vertices
    for (int i = 0; i < 6; ++i) mesh.GetVertexStore()[i].x = static_cast<float>(i / 2);
    auto morph = std::make_unique<QUMorph>();
    morph->frameCount = 8;
    morph->keyCount = 3;
    morph->keyFrames = {0, 2, 5};
    mesh.SetMorph(std::move(morph));
    EXPECT_EQ(mesh.GetVertexCount(), 2u);
    struct Case {
        float frame, key;
    } cases[] = {{9.6f, 1}, {5, 2}, {-1, 2}, {1.4f, 0}, {-6, 1}};
    for (const Case& c : cases) {
        mesh.ClearDirty();
        mesh.UpdateKeyframes(c.frame, false);
        EXPECT_EQ(mesh.GetVertices()[0].x, c.key) << "frame " << c.frame;
    }
    mesh.ClearDirty();
    mesh.UpdateKeyframes(7.0f, false);  // a new key's vertices: positions and normals change
    EXPECT_EQ(mesh.GetDirty(), CMesh::kDirtyPosition | CMesh::kDirtyNormal);
    mesh.ClearDirty();
    mesh.UpdateKeyframes(6.0f, false);  // same key, nothing to rewrite
    EXPECT_EQ(mesh.GetDirty(), 0u);
}

TEST(MeshFaces, RebuildGroupsByTextureAndPutsKeyedTexturesLast) {
    meshtest::FakeTextures fake;
    CTexture* plain = meshtest::FakeLoad("plain.tga");
    CTexture* keyed = meshtest::FakeLoad("keyed.tga");
    keyed->flags |= kTexColourKeyed;
    CMesh mesh;
    mesh.SetVertexCount(6);
    mesh.SetFaceCount(3, 0);
    mesh.AllocFaceSmoothing(3);
    QUMeshFace* f = mesh.GetFaces(0);
    f[0] = {{0, 1, 2}, keyed, 0, {}};
    f[1] = {{3, 1, 2}, plain, 0, {}};
    f[2] = {{1, 5, 0}, plain, 0, {}};
    for (int i = 0; i < 3; ++i) mesh.GetFaceSmoothing()[i] = 10 + i;
    mesh.Rebuild(true);
    EXPECT_EQ(f[0].v[0], 1u);
    EXPECT_EQ(f[1].v[0], 3u);
    EXPECT_EQ(f[2].texture, keyed);
    EXPECT_EQ(mesh.GetFaceSmoothing()[0], 12u);  // smoothing groups follow their faces
    EXPECT_EQ(mesh.GetFaceSmoothing()[2], 10u);
}

// The groups keep the order in which their textures first appear, whatever the textures'
// addresses: those change from run to run, and two textures' faces in one plane would then be
// drawn the other way round (a picture of the same mesh differed between runs).
TEST(MeshFaces, RebuildOrdersTextureGroupsByFirstFaceNotByAddress) {
    meshtest::FakeTextures fake;
    CTexture* a = meshtest::FakeLoad("a.tga");
    CTexture* b = meshtest::FakeLoad("b.tga");
    for (bool higherFirst : {true, false}) {
        CTexture* first = std::less<const CTexture*>()(a, b) == higherFirst ? b : a;
        CTexture* second = first == a ? b : a;
        CMesh mesh;
        mesh.SetVertexCount(6);
        mesh.SetFaceCount(4, 0);
        QUMeshFace* f = mesh.GetFaces(0);
        f[0] = {{4, 1, 2}, first, 0, {}};
        f[1] = {{0, 1, 2}, second, 0, {}};
        f[2] = {{3, 1, 2}, first, 0, {}};
        f[3] = {{5, 1, 2}, second, 0, {}};
        mesh.Rebuild(true);
        EXPECT_EQ(f[0].texture, first) << "higher address first: " << higherFirst;
        EXPECT_EQ(f[1].texture, first);
        EXPECT_EQ(f[0].v[0], 3u);  // within a group by corners
        EXPECT_EQ(f[2].texture, second);
        EXPECT_EQ(f[3].texture, second);
        mesh.Rebuild(true);  // sorting again keeps the order
        EXPECT_EQ(f[0].texture, first);
        EXPECT_EQ(f[0].v[0], 3u);
    }
}

TEST(MeshBounds, SphereFromVerticesOrPositionWhenEmpty) {
    CMesh empty;
    empty.SetPositionXYZ(1, 2, 3);
    empty.ComputeBounds();
    EXPECT_EQ(empty.GetRadius(), 0.0f);
    EXPECT_EQ(empty.GetCentre().y, 2.0f);

    CMesh mesh;
    mesh.SetVertexCount(2);
    mesh.GetVertices()[0].x = -2;
    mesh.GetVertices()[1].x = 4;
    mesh.ComputeBounds();
    EXPECT_FLOAT_EQ(mesh.GetCentre().x, 1);
    EXPECT_FLOAT_EQ(mesh.GetRadius(), 3);
}

TEST(MeshClone, CopiesGeometryAndOutlivesItsSource) {
    auto* source = new CMesh();
    source->SetName("crate");
    source->SetMorphStore(4);
    for (int i = 0; i < 4; ++i) source->GetVertexStore()[i].y = static_cast<float>(i);
    auto morph = std::make_unique<QUMorph>();
    morph->frameCount = 4;
    morph->keyCount = 2;
    morph->keyFrames = {0, 2};
    source->SetMorph(std::move(morph));
    auto kf = Keys(4);
    const float p[3] = {1, 2, 3};
    kf->data->Insert(0, 2, p);
    source->SetKeyframes(std::move(kf));
    (new CMesh(source))->SetName("lid");

    CMesh* copy = static_cast<CMesh*>(source->Clone(nullptr, false));
    EXPECT_STREQ(copy->GetName(), "crate");
    EXPECT_EQ(copy->GetKeyframes()->data, source->GetKeyframes()->data);  // keys are shared
    EXPECT_NE(copy->GetVertices(), source->GetVertices());                // vertices are copied
    ASSERT_NE(copy->GetFirstChild(), nullptr);
    EXPECT_STREQ(copy->GetFirstChild()->GetName(), "lid");
    delete source;
    copy->UpdateKeyframes(2.0f, false);  // the copy's morph frames are its own
    EXPECT_EQ(copy->GetVertices()[0].y, 2.0f);
    EXPECT_NEAR(Local(*copy).m[13], 2.0f, 1e-6);
    delete copy;
}
