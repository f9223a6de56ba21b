// The binary mesh format: byte layout, round trips, animation blocks and damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/AllocationWatch.h"
#include "engine/EngineFatal.h"
#include "engine/Mesh.h"
#include "engine/QBF.h"
#include "test_mesh_util.h"

namespace {

// Reads four bytes, lowest first, whatever the host's byte order. The top byte is widened to
// unsigned before the shift, since 0xFF << 24 does not fit a signed int. The caller keeps at + 3
// inside the buffer.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Overwrites four bytes in place, lowest first. The size stays the same, so damaging one field
// moves none of the fields after it.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A quad "box" of 4 vertices and 2 faces textured "crate.tga" under root.
CMesh* AddBox(CMesh* root, const char* name = "box") {
    // Callers that use the box need a FakeTextures alive, declared before their meshes: its
    // destructor destroys the crate texture made below, and that must come after the meshes are
    // gone.
    CMesh* box = new CMesh(root);
    box->SetName(name);
    box->SetPositionXYZ(1, 2, 3);
    box->SetVertexCount(4);
    const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) box->GetVertices()[i] = {xy[i][0], xy[i][1], 0, 0, 0, 1};
    box->SetFaceCount(2, 0);
    CTexture* crate = meshtest::FakeLoad("crate.tga");
    // The three corners, texture, flags and a texture coordinate pair per corner. The pairs repeat
    // the corners' x and y, so corner 2 at (1, 1) gets (1, 1).
    box->GetFaces(0)[0] = {{0, 1, 2}, crate, 0, {0, 0, 1, 0, 1, 1}};
    box->GetFaces(0)[1] = {{0, 2, 3}, crate, CMesh::kFaceFlat, {0, 0, 1, 1, 0, 1}};
    return box;
}

// The name serves only to identify the data in error messages; nothing is opened under it.
bool Load(CMesh* root, const std::vector<uint8_t>& bytes, const char* name = "box.qbf") {
    return QUORLOLoadQBF(root, bytes.data(), bytes.size(), name);
}

// Hand-made files: a header without application data or textures, then nodes without
// children, names or faces.
struct QbfBytes {
    // Three words: the header value 1, then the lengths of the application data and of the texture
    // table, both 0.
    std::vector<uint8_t> b = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Appends 148 bytes and 24 zero bytes per vertex (six floats). vertexCount must not be
    // negative, or the cast to size_t turns it into a huge length. Data that a flag calls for,
    // such as a morph block, is for the caller to append next.
    void Node(int32_t vertexCount, uint32_t flags) {
        U32(static_cast<uint32_t>(vertexCount));
        U32(flags);
        U32(0);  // faces
        U32(0);  // children
        const double ident[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const uint8_t* id = reinterpret_cast<const uint8_t*>(ident);
        b.insert(b.end(), id, id + 128);
        U32(0);  // name length
        b.insert(b.end(), static_cast<size_t>(vertexCount) * 24, 0);
    }
    // The end marker stands where the next node's vertex count would be. It is added to b itself,
    // so call this once, after the last node.
    std::vector<uint8_t> End() {
        U32(0xFFFFFFFF);
        return b;
    }
};

}  // namespace

// The root itself is not written, only its children, so what remains is the 12-byte header and the
// end marker.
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
    // 12 header + 11 texture table + 151 node (16 counts, 128 matrix, 4 name length, 3 name) + 4 ×
    // 24 vertices + 2 × 44 faces + 4 end marker = 362.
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
    // Copied out because the matrix starts at byte 39, which is not aligned for a double. Elements
    // 12 to 14 hold the position (1, 2, 3).
    std::memcpy(m, &b[node + 16], sizeof m);
    EXPECT_EQ(m[0], 1.0);
    EXPECT_EQ(m[12], 1.0);
    EXPECT_EQ(m[14], 3.0);
    EXPECT_EQ(m[15], 1.0);
    EXPECT_EQ(U32At(b, node + 144), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[node + 148]), 3), "box");
    const size_t faces = node + 151 + 96;
    // A face is three vertex indices (12 bytes), the texture index, the flags and six floats, 44
    // bytes in all. The second face's flags are therefore at 270 + 44 + 16 = 330.
    EXPECT_EQ(U32At(b, faces + 12), 0u);            // texture index 0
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
    // Colours take three bytes per vertex, so index 5 is the last component of vertex 1. A value
    // away from the start also shows a wrong stride.
    wheel->GetVertexColours()[5] = 77;
    wheel->AllocFaceSmoothing(2);
    wheel->GetFaceSmoothing()[1] = 32;
    // The other face keeps its texture, so the table still has an entry 0. An untextured face must
    // come back as null and not as that entry.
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
    // wheel was created first, but new children link at the front, so the source list is aerial,
    // wheel. Linking each node at the front as it is read would turn that round.
    for (CEntity* e = c->GetFirstChild(); e; e = e->GetNextSibling())
        order += std::string(e->GetName()) + ",";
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
    // The stored length and the bytes consumed for the name must agree. If one counted 300 and the
    // other 255, the next node would be read 45 bytes off.
    EXPECT_EQ(std::string(first->GetName()), std::string(255, 'n'));
    ASSERT_NE(first->GetNextSibling(), nullptr);
    EXPECT_STREQ(first->GetNextSibling()->GetName(), "second");
}

TEST(QBF, MorphNodesStoreEveryKeyAndReadBackPerKey) {
    CMesh root;
    CMesh* m = new CMesh(&root);
    m->SetMorphStore(30);
    // Integer division makes x the key number: vertices 0 to 9 get 0, 10 to 19 get 1 and 20 to 29
    // get 2.
    for (int i = 0; i < 30; ++i) m->GetVertexStore()[i].x = static_cast<float>(i / 10);
    auto morph = std::make_unique<QUMorph>();
    morph->frameCount = 30;
    morph->keyCount = 3;
    morph->keyFrames = {0, 10, 20};
    m->SetMorph(std::move(morph));
    std::vector<uint8_t> b = SaveQBF(&root, nullptr);
    // The texture table is empty, so the node starts at byte 12. Its count covers the vertices of
    // all three keys, and the reader divides it by the keys to get 10.
    EXPECT_EQ(U32At(b, 12), 30u);
    CMesh back;
    ASSERT_TRUE(Load(&back, b));
    CMesh* r = meshtest::ChildMesh(&back);
    ASSERT_NE(r->GetMorph(), nullptr);
    EXPECT_EQ(r->GetVertexCount(), 10u);
    EXPECT_EQ(r->GetMorph()->keyCount, 3u);
    // Frame 15 lies between the keys at 10 and 20. The earlier key holds until the next one, so x
    // is 1 and not a blend of 1.5.
    r->UpdateKeyframes(15.0f, false);
    EXPECT_EQ(r->GetVertices()[0].x, 1.0f);
}

TEST(QBF, KeyRecordsAndTheCachedMatrixForm) {
    // Hand-made node with one key record 0x5000000A: frame 10, rotation and position.
    std::vector<uint8_t> b = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // Appends the float's bit pattern, so the value reaches the file unrounded.
    auto f32 = [&u32](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        u32(u);
    };
    // No vertices, flags 8 for an animation block, no faces and no children. The block can
    // therefore follow straight after the matrix and the empty name.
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
    f32(0);
    f32(0);
    f32(0);
    f32(1);  // x, y, z, s
    f32(5);
    f32(6);
    f32(7);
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
    // The animation block starts at 12 + 148 = 160 with the last frame. The word after it,
    // otherwise the key count, is all ones to mark stored matrices.
    EXPECT_EQ(U32At(cached, 12 + 148 + 4), 0xFFFFFFFFu);
    // Frames 0 to 10 make 11 matrices of 16 floats, 64 bytes each.
    EXPECT_EQ(cached.size(), 12u + 148 + 8 + 11 * 64 + 4);
    CMesh again;
    ASSERT_TRUE(Load(&again, cached));
    CMesh* a = meshtest::ChildMesh(&again);
    // With no keys left, the position checked below can only come from the stored matrices;
    // element 12 is the x of (5, 6, 7).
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
        // A fresh root for each length keeps the cases apart. Cuts late in the file come after
        // whole nodes have been read, so an empty root shows that a failed load attaches none of
        // them.
        CMesh root;
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        EXPECT_FALSE(Load(&root, cut, "cut.qbf")) << n;
        EXPECT_EQ(root.GetFirstChild(), nullptr);
    }

    // Children are stored right after their parent's name, before its vertices and faces, so child
    // starts at 23 + 151 = 174. Its own name has five letters, which is why its vertices begin 153
    // bytes in.
    const size_t node = 23, child = node + 151;
    // Each case sets one word. Large counts also test the size arithmetic: 0x40000000 faces × 44
    // bytes is a multiple of 2^32 and would wrap to 0 in 32 bits. The two index cases use the
    // first invalid value, 4 of 4 vertices and 1 of 1 textures.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        const char* expect;
    } cases[] = {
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
        // Matching the reason as well as the refusal shows that the intended check caught the
        // damage and not some later one.
        EXPECT_NE(QUMeshLoadError().find(c.expect), std::string::npos) << c.what << ": " << QUMeshLoadError();
    }

    // A texture name without its terminator inside the table.
    std::vector<uint8_t> bad = good;
    // Byte 21 is the NUL after "crate.tga". With it gone the name runs on to the zero flags byte
    // at 22, the table's last, and no flags byte is left.
    bad[21] = 'x';
    CMesh root;
    EXPECT_FALSE(Load(&root, bad, "bad.qbf"));
    EXPECT_NE(QUMeshLoadError().find("texture table"), std::string::npos) << QUMeshLoadError();

    CMesh missing;
    EXPECT_FALSE(missing.LoadQBF("/nonexistent/none.qbf"));
    EXPECT_NE(QUMeshLoadError().find("none.qbf"), std::string::npos);
}

// A node with the vertex-colour flag and no vertices has no colours to copy.
TEST(QBF, ColourFlagWithoutVertices) {
    QbfBytes q;
    // Flag 1 announces vertex colours, but with a count of 0 no colour bytes follow and the end
    // marker comes next.
    q.Node(0, 1);
    CMesh root;
    ASSERT_TRUE(Load(&root, q.End())) << QUMeshLoadError();
    EXPECT_EQ(meshtest::ChildMesh(&root)->GetVertexCount(), 0u);
}

// A header word other than 0 or 1 is the game's fatal error, not an empty mesh.
TEST(QBF, UnknownHeaderIsFatal) {
    // Throwing carries control out of the loader at the point of the fatal error, so the test can
    // catch the message, joined here as "where: message".
    QUSetFatalErrorHook([](const char* where, const char* message) {
        throw std::runtime_error(std::string(where) + ": " + message);
    });
    std::vector<uint8_t> bytes = QbfBytes().End();
    // Changes the low byte of the header word from 1 to 2; the rest stays well formed, so nothing
    // else can cause the error.
    bytes[0] = 2;
    CMesh root;
    try {
        Load(&root, bytes);
        // Reached only if Load returns, with either result: a plain refusal is not enough here.
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "QUORLOLoadQBF: invalid header\n");
    }
    // The hook is global to the process, so it is taken out again before other tests run.
    QUSetFatalErrorHook(nullptr);
    EXPECT_EQ(root.GetFirstChild(), nullptr);
}

// Morph nodes may claim up to a million frames each; what they cost is their keys and
// vertices, never a table per frame (20 such nodes once took 80 MB).
TEST(QBF, MorphFramesCostNothingPerFrame) {
    if (!allocwatch::Available()) GTEST_SKIP() << "the allocation hooks need the sanitizer build";
    QbfBytes q;
    for (int n = 0; n < 20; ++n) {
        // Flag 4 announces a morph block after the vertices. Two stored vertices over two keys
        // make one vertex per key, with the keys on frames 0 and 999999.
        q.Node(2, 4);
        q.U32(1000000);  // frames
        q.U32(2);        // vertex total
        q.U32(2);        // keys
        q.U32(0);
        q.U32(999999);
    }
    const std::vector<uint8_t> bytes = q.End();
    // Started after the file bytes are built, so that buffer does not count towards the peak.
    allocwatch::AllocationWatch watch;
    {
        CMesh root;
        ASSERT_TRUE(Load(&root, bytes)) << QUMeshLoadError();
        CMesh* m = meshtest::ChildMesh(&root);
        m->UpdateKeyframes(999999.0f, false);
        // The first key holds up to the frame just before the second, so the switch falls exactly
        // on 999999.
        EXPECT_EQ(m->GetMorph()->KeyOfFrame(999998), 0u);
        EXPECT_EQ(m->GetMorph()->KeyOfFrame(999999), 1u);
    }
    // The limit is 1 MiB for the 20 nodes together. A single table of four bytes per frame would
    // already take 4,000,000 bytes.
    EXPECT_LT(watch.Peak(), 1u << 20) << "for a file of " << bytes.size() << " bytes";
}

// Keys listed backwards end as keys listed forwards; of two keys of one channel on one frame
// the later in the file wins.
TEST(QBF, KeysInAnyOrder) {
    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    std::vector<QUKeyData::Record> records;
    // Positions (channel 2) on the even frames from 100 down to 2, the reverse of the order in
    // which keys are kept.
    for (uint32_t f = 50; f > 0; --f) records.push_back({f * 2, 2, {a[0], a[1], a[2], a[3]}});
    records.push_back({10, 2, {b[0], b[1], b[2], b[3]}});
    // A rotation (channel 1) on frame 10 joins the key already there, so the count stays at 50.
    records.push_back({10, 1, {a[0], a[1], a[2], a[3]}});
    QUKeyData all;
    all.InsertAll(records);
    QUKeyData one;
    // Inserting the records one at a time gives the reference that the bulk insert must match.
    for (const QUKeyData::Record& r : records) one.Insert(r.frame, r.channel, r.values);
    ASSERT_EQ(all.keys.size(), 50u);
    ASSERT_EQ(one.keys.size(), all.keys.size());
    for (size_t i = 0; i < all.keys.size(); ++i) {
        EXPECT_EQ(all.keys[i].frame, one.keys[i].frame);
        EXPECT_EQ(all.keys[i].hasRotation, one.keys[i].hasRotation);
        EXPECT_EQ(all.keys[i].position[0], one.keys[i].position[0]);
    }
    // Frames 2, 4, 6, 8, 10 put frame 10 at index 4. Its position starts with 5 from b, the later
    // record, and not with 1 from a.
    EXPECT_EQ(all.keys[4].frame, 10.0f);
    EXPECT_EQ(all.keys[4].position[0], 5.0f);
    EXPECT_TRUE(all.keys[4].hasRotation);
}
