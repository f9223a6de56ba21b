// The binary mesh format: byte layout, round trips, animation blocks and damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Mesh.h"
#include "engine/QBF.h"
#include "test_mesh_util.h"

namespace {

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A quad "box" of 4 vertices and 2 faces textured "crate.tga" under root.
CMesh* AddBox(CMesh* root, const char* name = "box") {
    CMesh* box = new CMesh(root);
    box->SetName(name);
    box->SetPositionXYZ(1, 2, 3);
    box->SetVertexCount(4);
    const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) box->GetVertices()[i] = {xy[i][0], xy[i][1], 0, 0, 0, 1};
    box->SetFaceCount(2, 0);
    CTexture* crate = meshtest::FakeLoad("crate.tga");
    box->GetFaces(0)[0] = {{0, 1, 2}, crate, 0, {0, 0, 1, 0, 1, 1}};
    box->GetFaces(0)[1] = {{0, 2, 3}, crate, CMesh::kFaceFlat, {0, 0, 1, 1, 0, 1}};
    return box;
}

bool Load(CMesh* root, const std::vector<uint8_t>& bytes, const char* name = "box.qbf") {
    return QUORLOLoadQBF(root, bytes.data(), bytes.size(), name);
}

}  // namespace

TEST(QBF, EmptyRootIsSixteenBytesAndReadsBackEmpty) {
    CMesh root;
    std::vector<uint8_t> bytes = SaveQBF(&root, nullptr);
    const std::vector<uint8_t> want = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(bytes, want);
    CMesh back;
    EXPECT_TRUE(Load(&back, bytes));
    EXPECT_EQ(back.GetFirstChild(), nullptr);
}

TEST(QBF, OneTexturedNodeLaysOutAsDocumented) {
    meshtest::FakeTextures fake;
    CMesh root;
    AddBox(&root);
    std::vector<uint8_t> b = SaveQBF(&root, nullptr);
    ASSERT_EQ(b.size(), 362u);
    EXPECT_EQ(U32At(b, 0), 1u);
    EXPECT_EQ(U32At(b, 4), 0u);
    EXPECT_EQ(U32At(b, 8), 11u);  // "crate.tga", NUL, flags byte
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[12])), "crate.tga");
    EXPECT_EQ(b[22], 0);
    const size_t node = 23;
    EXPECT_EQ(U32At(b, node), 4u);       // vertex count
    EXPECT_EQ(U32At(b, node + 4), 0u);   // flags
    EXPECT_EQ(U32At(b, node + 8), 2u);   // faces
    EXPECT_EQ(U32At(b, node + 12), 0u);  // children
    double m[16];
    std::memcpy(m, &b[node + 16], sizeof m);
    EXPECT_EQ(m[0], 1.0);
    EXPECT_EQ(m[12], 1.0);
    EXPECT_EQ(m[14], 3.0);
    EXPECT_EQ(m[15], 1.0);
    EXPECT_EQ(U32At(b, node + 144), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[node + 148]), 3), "box");
    const size_t faces = node + 151 + 96;
    EXPECT_EQ(U32At(b, faces + 12), 0u);          // texture index 0
    EXPECT_EQ(U32At(b, faces + 44 + 16), 0x1000u);  // second face: flat
    EXPECT_EQ(U32At(b, 358), 0xFFFFFFFFu);

    CMesh back;
    ASSERT_TRUE(Load(&back, b));
    CMesh* box = meshtest::ChildMesh(&back);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->GetName(), "box");
    EXPECT_EQ(box->GetVertexCount(), 4u);
    ASSERT_EQ(box->GetFaceCount(0), 2u);
    EXPECT_EQ(box->GetFaces(0)[0].texture, box->GetFaces(0)[1].texture);  // one shared entry
    EXPECT_STREQ(box->GetFaces(0)[0].texture->name, "crate.tga");
    EXPECT_EQ(box->GetFaces(0)[1].uv[3], 1.0f);
    QUVector p;
    box->GetPosition(&p);
    EXPECT_EQ(p.z, 3.0f);
}

TEST(QBF, TreesColoursSmoothingAndApplicationDataRoundTrip) {
    meshtest::FakeTextures fake;
    CMesh root;
    CMesh* car = AddBox(&root, "car");
    CMesh* wheel = AddBox(car, "wheel");
    (new CMesh(car))->SetName("aerial");  // no geometry
    wheel->AllocVertexColours(4);
    wheel->GetVertexColours()[5] = 77;
    wheel->AllocFaceSmoothing(2);
    wheel->GetFaceSmoothing()[1] = 32;
    wheel->GetFaces(0)[1].texture = nullptr;
    QBFAppData app{{9, 8, 7}};
    std::string path = std::string(SKARVEL_BUILD_DIR) + "/tree_test.qbf";
    ASSERT_TRUE(WriteQBFWithData(path.c_str(), &root, &app));

    CMesh back;
    QBFAppData got;
    ASSERT_TRUE(back.LoadQBFWithData(path.c_str(), &got));
    EXPECT_EQ(got.bytes, app.bytes);
    CMesh* c = meshtest::ChildMesh(&back);
    ASSERT_NE(c, nullptr);
    std::string order;
    for (CEntity* e = c->GetFirstChild(); e; e = e->GetNextSibling()) order += std::string(e->GetName()) + ",";
    EXPECT_EQ(order, "aerial,wheel,");  // list order kept
    CMesh* w = static_cast<CMesh*>(back.Find("wheel"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetVertexColours()[5], 77);
    EXPECT_TRUE(w->GetFlags() & CMesh::kFlagPreLit);
    EXPECT_EQ(w->GetFaceSmoothing()[1], 32u);
    EXPECT_EQ(w->GetFaces(0)[1].texture, nullptr);
    std::remove(path.c_str());
}

TEST(QBF, LongNamesAreCutAndTheNextNodeStillReads) {
    meshtest::FakeTextures fake;
    CMesh root;
    AddBox(&root, "second");
    AddBox(&root, std::string(300, 'n').c_str());  // first in the list: AddChild links at the front
    CMesh back;
    ASSERT_TRUE(Load(&back, SaveQBF(&root, nullptr)));
    CEntity* first = back.GetFirstChild();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->GetName()), std::string(255, 'n'));
    ASSERT_NE(first->GetNextSibling(), nullptr);
    EXPECT_STREQ(first->GetNextSibling()->GetName(), "second");
}

TEST(QBF, MorphNodesStoreEveryKeyAndReadBackPerKey) {
    CMesh root;
    CMesh* m = new CMesh(&root);
    m->SetMorphStore(30);
    for (int i = 0; i < 30; ++i) m->GetVertexStore()[i].x = static_cast<float>(i / 10);
    auto morph = std::make_unique<QUMorph>();
    morph->frameCount = 30;
    morph->keyCount = 3;
    morph->keyFrames = {0, 10, 20};
    for (uint32_t j = 0; j < 30; ++j) morph->frameTable.push_back((j / 10) * 10);
    m->SetMorph(std::move(morph));
    std::vector<uint8_t> b = SaveQBF(&root, nullptr);
    EXPECT_EQ(U32At(b, 12), 30u);
    CMesh back;
    ASSERT_TRUE(Load(&back, b));
    CMesh* r = meshtest::ChildMesh(&back);
    ASSERT_NE(r->GetMorph(), nullptr);
    EXPECT_EQ(r->GetVertexCount(), 10u);
    EXPECT_EQ(r->GetMorph()->keyCount, 3u);
    r->UpdateKeyframes(15.0f, false);
    EXPECT_EQ(r->GetVertices()[0].x, 1.0f);
}

TEST(QBF, KeyRecordsAndTheCachedMatrixForm) {
    // Hand-made node with one key record 0x5000000A: frame 10, rotation and position.
    std::vector<uint8_t> b = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto f32 = [&u32](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        u32(u);
    };
    u32(0);
    u32(8);
    u32(0);
    u32(0);
    const double ident[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const uint8_t* id = reinterpret_cast<const uint8_t*>(ident);
    b.insert(b.end(), id, id + 128);
    u32(0);
    u32(10);          // last frame
    u32(1);           // one key
    u32(0x5000000A);  // frame 10, rotation, position
    f32(0); f32(0); f32(0); f32(1);  // x, y, z, s
    f32(5); f32(6); f32(7);
    u32(0xFFFFFFFF);
    CMesh back;
    ASSERT_TRUE(Load(&back, b));
    CMesh* m = meshtest::ChildMesh(&back);
    ASSERT_NE(m->GetKeyframes(), nullptr);
    const QUKeyData& d = *m->GetKeyframes()->data;
    ASSERT_EQ(d.keys.size(), 1u);
    EXPECT_EQ(d.keys[0].frame, 10.0f);
    EXPECT_TRUE(d.keys[0].hasRotation && d.keys[0].hasPosition && !d.keys[0].hasScale);
    EXPECT_EQ(d.keys[0].rotation[0], 1.0f);  // scalar first in memory
    EXPECT_EQ(d.keys[0].position[2], 7.0f);

    // Once every frame is cached, the writer stores the matrices and the reader plays them.
    m->AllocateAnimBuffers();
    std::vector<uint8_t> cached = SaveQBF(&back, nullptr);
    EXPECT_EQ(U32At(cached, 12 + 148 + 4), 0xFFFFFFFFu);
    EXPECT_EQ(cached.size(), 12u + 148 + 8 + 11 * 64 + 4);
    CMesh again;
    ASSERT_TRUE(Load(&again, cached));
    CMesh* a = meshtest::ChildMesh(&again);
    EXPECT_TRUE(a->GetKeyframes()->data->keys.empty());
    a->UpdateKeyframes(10.0f, false);
    QUMatrix l;
    a->GetLocalMatrix(&l);
    EXPECT_EQ(l.m[12], 5.0f);
}

TEST(QBF, DamagedFilesAreRefusedByNameAndLeaveTheRootAlone) {
    meshtest::FakeTextures fake;
    CMesh src;
    CMesh* box = AddBox(&src);
    AddBox(box, "child");
    const std::vector<uint8_t> good = SaveQBF(&src, nullptr);

    // Every truncation of a good file is refused.
    for (size_t n = 0; n + 1 < good.size(); ++n) {
        CMesh root;
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        EXPECT_FALSE(Load(&root, cut, "cut.qbf")) << n;
        EXPECT_EQ(root.GetFirstChild(), nullptr);
    }

    const size_t node = 23, child = node + 151;
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        const char* expect;
    } cases[] = {
        {"invalid header", 0, 7, "invalid header"},
        {"absurd app data", 4, 0x7FFFFFFF, "application data"},
        {"texture table past the file", 8, 100000, "texture table"},
        {"absurd vertex count", child, 0x7FFFFFF0, "past the data"},
        {"negative child vertex count", child, 0xFFFFFFF0, "negative"},
        {"absurd face count", child + 8, 0x40000000, "past the data"},
        {"absurd child count", node + 12, 0x10000000, "child count"},
        {"name past the data", child + 144, 0x01000000, "name"},
        {"vertex index past the list", child + 153 + 96, 4, "uses vertex 4 of 4"},
        {"texture index past the table", child + 153 + 96 + 12, 1, "texture 1 of 1"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        PutU32(bad, c.at, c.value);
        CMesh root;
        EXPECT_FALSE(Load(&root, bad, "bad.qbf")) << c.what;
        EXPECT_EQ(root.GetFirstChild(), nullptr) << c.what;
        EXPECT_NE(QUMeshLoadError().find("bad.qbf"), std::string::npos) << QUMeshLoadError();
        EXPECT_NE(QUMeshLoadError().find(c.expect), std::string::npos) << c.what << ": " << QUMeshLoadError();
    }

    // A texture name without its terminator inside the table.
    std::vector<uint8_t> bad = good;
    bad[21] = 'x';
    CMesh root;
    EXPECT_FALSE(Load(&root, bad, "bad.qbf"));
    EXPECT_NE(QUMeshLoadError().find("texture table"), std::string::npos) << QUMeshLoadError();

    CMesh missing;
    EXPECT_FALSE(missing.LoadQBF("/nonexistent/none.qbf"));
    EXPECT_NE(QUMeshLoadError().find("none.qbf"), std::string::npos);
}
