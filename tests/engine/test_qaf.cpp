// The text mesh format: reading, what the reader derives (normals, hiding, face order, morph
// frames, animation), damaged files, and the conversion to the binary format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "../support/AllocationWatch.h"
#include "engine/Mesh.h"
#include "engine/QAF.h"
#include "engine/QBF.h"
#include "test_mesh_util.h"

namespace {

const char* kScene = R"(
material "crate" {
  texture "crate.tga"
  colour { 1.0, 1.0, 1.0, 1.0 }
  specular { 0.5, 8.0 }
}
material "grass&" { texture "grass.tga" }
material "bare" { }
object "quad" {
  matrix { 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 5.0, 0.0, -2.0, 1.0, }
  mesh {
    vertices { -1.0, 0.0, -1.0, 1.0, 0.0, -1.0, 1.0, 0.0, 1.0, -1.0, 0.0, 1.0, 0.0, 9.0, 0.0, }
    normals { 0.0, 1.0, 0.0, }
    texture_coordinates { 0.0, 1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0, }
    smoothing_groups { 1, 32, }
    faces { 3, 2, 0, 1, 0, 0, 0, 3, 0, 0, 3, 0, 2, 0, 0 }
    material "crate"
    face_materials { "grass&" "nosuch" }
  }
  object "child" {
    mesh {
      vertices { 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, }
      faces { 3, 0, 0, 1, 0, 2, 0, 0 }
    }
  }
  animation {
    object_name "quad"
    position_keys { -5, 1.0, 1.0, 1.0, 0, 0.0, 0.0, 0.0, 20, 2.0, 0.0, 0.0, }
    rotate_keys { 0, 1.0, 0.0, 0.0, 0.0, }
  }
}
object "blob" {
  mesh {
    anim_vertices 30 {
      0 : 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0,
      10 : 0.0, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 2.0, 0.0,
      20 : 0.0, 0.0, 0.0, 3.0, 0.0, 0.0, 0.0, 3.0, 0.0,
    }
    face_coordinates { 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, }
    vertex_light { 1.0, 0.5, 0.0, 0.0, 0.0, 0.0, 2.0, 1.0, 1.0, }
    faces { 3, 0, 0, 1, 0, 2, 0, 0 }
    material "crate"
  }
}
)";

bool LoadText(CMesh* root, const std::string& text, const char* name = "scene.qaf") {
    return QAFLoadText(text.data(), text.size(), name, root, true);
}

}  // namespace

// Faces of one texture lie together, untextured first, then the textures in the order the file
// first uses them; within a texture the file's order stays.
TEST(QAF, FacesAreGroupedByTextureInTheOrderOfFirstUse) {
    meshtest::FakeTextures fake;
    CMesh root;
    const std::string text = R"(
material "crate" { texture "crate.tga" }
material "grass" { texture "grass.tga" }
material "bare" { }
object "q" {
  mesh {
    vertices { 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 1.0, }
    faces { 3, 0, 0, 1, 0, 2, 0, 3, 1, 0, 3, 0, 2, 0, 3, 0, 0, 2, 0, 1, 0, 3, 2, 0, 3, 0, 1, 0, 0 }
    face_materials { "grass" "crate" "grass" "bare" }
  }
}
)";
    ASSERT_TRUE(LoadText(&root, text, "groups.qaf")) << QUMeshLoadError();
    CMesh* q = static_cast<CMesh*>(root.Find("q"));
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->GetFaceCount(0), 4u);
    const QUMeshFace* f = q->GetFaces(0);
    CTexture* grass = meshtest::Textures()["grass.tga"];
    CTexture* crate = meshtest::Textures()["crate.tga"];
    const CTexture* expected[4] = {nullptr, grass, grass, crate};
    const uint32_t firstVertex[4] = {2, 0, 0, 1};  // the faces' own order within a texture
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f[i].texture, expected[i]) << i;
        EXPECT_EQ(f[i].v[0], firstVertex[i]) << i;
    }
}

TEST(QAF, ReadsObjectsMaterialsAndDerivedData) {
    meshtest::FakeTextures fake;
    CMesh root;
    ASSERT_TRUE(LoadText(&root, kScene)) << QUMeshLoadError();
    CMesh* quad = static_cast<CMesh*>(root.Find("quad"));
    ASSERT_NE(quad, nullptr);
    QUVector p;
    quad->GetPosition(&p);
    EXPECT_EQ(p.x, 5.0f);
    EXPECT_EQ(p.z, -2.0f);
    ASSERT_EQ(quad->GetFaceCount(0), 2u);
    EXPECT_FALSE(quad->IsHidden());
    // Face 0 takes "grass&" (flag 1); face 1 names an unknown material, which is the first
    // material of the file: "crate". Faces are grouped by texture in the order of the textures'
    // first use, whatever their addresses: the same text always gives the same mesh.
    CTexture* grass = meshtest::Textures()["grass.tga"];
    CTexture* crate = meshtest::Textures()["crate.tga"];
    const QUMeshFace* f = quad->GetFaces(0);
    const QUMeshFace& g = f[0];
    const QUMeshFace& c = f[1];
    EXPECT_EQ(g.texture, grass);
    EXPECT_EQ(g.flags, 1u);
    EXPECT_EQ(g.v[0], 2u);
    EXPECT_EQ(c.texture, crate);
    EXPECT_EQ(quad->GetFaceSmoothing()[0], 1u);  // groups follow their faces
    // Per-vertex texture coordinates: corner (2) takes vertex 2's pair.
    EXPECT_EQ(g.uv[0], 1.0f);
    EXPECT_EQ(g.uv[1], 0.0f);
    // Vertex 0 is used by both faces, whose normals are (0,1,0) and (0,1,0): the mean.
    EXPECT_NEAR(quad->GetVertices()[0].ny, 1.0f, 1e-6);
    // Vertex 4 is used by no face.
    EXPECT_EQ(quad->GetVertices()[4].nz, 1.0f);

    CMesh* child = static_cast<CMesh*>(root.Find("child"));
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->IsHidden());  // no textured face
    // Two faces at right angles share vertex 0: the mean of their normals, not renormalised.
    EXPECT_EQ(child->GetFaceCount(0), 1u);

    // Animation: negative frames skipped, the last frame is the largest key.
    ASSERT_NE(quad->GetKeyframes(), nullptr);
    EXPECT_EQ(quad->GetKeyframes()->data->lastFrame, 20u);
    EXPECT_EQ(quad->GetKeyframes()->data->keys.size(), 2u);
    quad->UpdateKeyframes(10.0f, false);
    quad->GetPosition(&p);
    EXPECT_NEAR(p.x, 1.0f, 1e-6);

    CMesh* blob = static_cast<CMesh*>(root.Find("blob"));
    ASSERT_NE(blob->GetMorph(), nullptr);
    EXPECT_EQ(blob->GetVertexCount(), 3u);
    EXPECT_EQ(blob->GetMorph()->totalVertices, 9u);
    EXPECT_EQ(blob->GetVertexColours()[1], 127);  // 0.5 × 255 truncated
    EXPECT_EQ(blob->GetVertexColours()[6], 255);  // 2.0 clamped
    EXPECT_EQ(blob->GetFaces(0)[0].uv[4], 0.0f);
    EXPECT_EQ(blob->GetFaces(0)[0].uv[5], 1.0f);
    blob->UpdateKeyframes(25.0f, false);
    EXPECT_EQ(blob->GetVertices()[1].x, 3.0f);
    EXPECT_NEAR(blob->GetVertices()[1].nz, 1.0f, 1e-6);  // later keys get normals too
}

TEST(QAF, NormalsAreTheUnnormalisedMeanOfFaceNormals) {
    meshtest::FakeTextures fake;
    CMesh root;
    ASSERT_TRUE(LoadText(&root, R"(object "v" { mesh {
        vertices { 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, }
        faces { 3, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 0, 3, 0, 0 } } })"));
    CMesh* v = meshtest::ChildMesh(&root);
    // Face (0,2,1) lies in y = 0 and face (0,1,3) in z = 0: the mean of two unit normals.
    const QUMeshVertex& n = v->GetVertices()[0];
    EXPECT_NEAR(std::fabs(n.ny), 0.5f, 1e-6);
    EXPECT_NEAR(std::fabs(n.nz), 0.5f, 1e-6);
}

TEST(QAF, ConvertsToQBFAndReadsBackTheSameTree) {
    meshtest::FakeTextures fake;
    CMesh text;
    ASSERT_TRUE(LoadText(&text, kScene));
    const std::vector<uint8_t> bytes = SaveQBF(&text, nullptr);
    CMesh binary;
    ASSERT_TRUE(QUORLOLoadQBF(&binary, bytes.data(), bytes.size(), "scene.qbf")) << QUMeshLoadError();
    // Walk both trees in step.
    std::vector<std::pair<CEntity*, CEntity*>> stack = {{text.GetFirstChild(), binary.GetFirstChild()}};
    int nodes = 0;
    while (!stack.empty()) {
        auto [a, b] = stack.back();
        stack.pop_back();
        for (; a || b; a = a->GetNextSibling(), b = b->GetNextSibling()) {
            ASSERT_TRUE(a && b);
            ++nodes;
            EXPECT_STREQ(a->GetName(), b->GetName());
            CMesh* ma = static_cast<CMesh*>(a);
            CMesh* mb = static_cast<CMesh*>(b);
            ASSERT_EQ(ma->GetStoredVertexCount(), mb->GetStoredVertexCount());
            EXPECT_EQ(0, std::memcmp(ma->GetVertexStore(), mb->GetVertexStore(),
                                     ma->GetStoredVertexCount() * sizeof(QUMeshVertex)));
            ASSERT_EQ(ma->GetFaceCount(0), mb->GetFaceCount(0));
            for (uint32_t i = 0; i < ma->GetFaceCount(0); ++i) {
                const QUMeshFace &fa = ma->GetFaces(0)[i], &fb = mb->GetFaces(0)[i];
                EXPECT_EQ(0, std::memcmp(fa.v, fb.v, sizeof fa.v));
                EXPECT_EQ(fa.texture, fb.texture);  // the loader hands out one texture per name
                EXPECT_EQ(0, std::memcmp(fa.uv, fb.uv, sizeof fa.uv));
            }
            EXPECT_EQ(!!ma->GetMorph(), !!mb->GetMorph());
            EXPECT_EQ(!!ma->GetKeyframes(), !!mb->GetKeyframes());
            QUMatrix la, lb;
            ma->GetLocalMatrix(&la);
            mb->GetLocalMatrix(&lb);
            EXPECT_EQ(0, std::memcmp(la.m, lb.m, sizeof la.m));
            if (a->GetFirstChild() || b->GetFirstChild())
                stack.push_back({a->GetFirstChild(), b->GetFirstChild()});
        }
    }
    EXPECT_EQ(nodes, 3);
    // Two textures in the table, each once.
    EXPECT_EQ(bytes[8], 11 + 11);
}

TEST(QAF, DamagedFilesAreRefusedByName) {
    meshtest::FakeTextures fake;
    struct Case {
        const char* what;
        const char* text;
        const char* expect;
    } cases[] = {
        {"unbalanced object", R"(object "a" { mesh { vertices { 0.0, 0.0, 0.0, } })", "unbalanced"},
        {"stray closing brace", R"(object "a" { } })", "closing brace"},
        {"unterminated name", R"(object "abc { })", "unterminated"},
        {"index past the vertices",
         R"(object "a" { mesh { vertices { 0.0, 0.0, 0.0, } faces { 3, 0, 0, 1, 0, 2, 0, 0 } } })",
         "uses vertex 1 of 1"},
        {"four corners", R"(object "a" { mesh { faces { 4, 0, 0, 0, 0, 0, 0, 0, 0, 0 } } })", "4 corners"},
        {"morph key past the frames", R"(object "a" { mesh { anim_vertices 5 { 7 : 0.0, 0.0, 0.0, } } })",
         "key frame"},
        {"morph without keys", R"(object "a" { mesh { anim_vertices 5 { 0.0, 0.0, 0.0, } } })",
         "without key"},
        {"unequal morph keys",
         R"(object "a" { mesh { anim_vertices 5 { 0 : 0.0, 0.0, 0.0, 1 : 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, } } })",
         "unequal"},
        {"light before vertices", R"(object "a" { mesh { vertex_light { 1.0, 1.0, 1.0, } } })",
         "before vertex"},
        {"bad matrix", R"(object "a" { matrix { 1.0, 2.0 } })", "matrix"},
    };
    for (const Case& c : cases) {
        CMesh root;
        EXPECT_FALSE(LoadText(&root, c.text, "broken.qaf")) << c.what;
        EXPECT_EQ(root.GetFirstChild(), nullptr) << c.what;
        EXPECT_NE(QUMeshLoadError().find("broken.qaf"), std::string::npos) << QUMeshLoadError();
        EXPECT_NE(QUMeshLoadError().find(c.expect), std::string::npos) << c.what << ": " << QUMeshLoadError();
    }
    // An animation naming no object attaches nothing and is not an error.
    CMesh root;
    EXPECT_TRUE(LoadText(
        &root, R"(object "a" { animation { object_name "ghost" position_keys { 0, 1.0, 1.0, 1.0, } } })"));
    EXPECT_EQ(meshtest::ChildMesh(&root)->GetKeyframes(), nullptr);
    CMesh missing;
    EXPECT_FALSE(missing.LoadQAF("/nonexistent/none.qaf", false));
}

// Morph objects may claim up to a million frames each; what they cost is their keys and
// vertices, never a table per frame (20 such objects once took 80 MB).
TEST(QAF, MorphFramesCostNothingPerFrame) {
    if (!allocwatch::Available()) GTEST_SKIP() << "the allocation hooks need the sanitizer build";
    std::string text;
    for (int n = 0; n < 20; ++n)
        text += "object \"m" + std::to_string(n) +
                "\" { mesh { anim_vertices 1000000 { 0 : 0.0, 0.0, 0.0, 999999 : 1.0, 1.0, 1.0, } } }\n";
    allocwatch::AllocationWatch watch;
    {
        CMesh root;
        ASSERT_TRUE(LoadText(&root, text)) << QUMeshLoadError();
        CMesh* m = meshtest::ChildMesh(&root);
        m->UpdateKeyframes(999999.0f, false);
        EXPECT_EQ(m->GetVertices()[0].x, 1.0f);
    }
    EXPECT_LT(watch.Peak(), 1u << 20) << "for a text of " << text.size() << " bytes";
}
