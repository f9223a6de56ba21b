// The mesh and texture caches on a small content folder and on the generated content set:
// masters per id, clones per instance that share animation keys, the text-to-binary switch
// and conversion, damaged and missing meshes, the engine's texture requests by name and the
// shared "MISSING" texture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "../support/ContentAssets.h"
#include "assets/AssetMan.h"
#include "assets/MeshCache.h"
#include "assets/TextureCache.h"
#include "engine/Mesh.h"
#include "engine/QBF.h"
#include "engine/Texture.h"
#include "engine/TextureLoad.h"
#include "platform/process.h"
#include "restable/PovTableWriter.h"

namespace fs = std::filesystem;

namespace {

// Answers every message box with Ok at once, so a test that loads damaged data does not wait for a
// user.
pf::MbAnswer NoBox(std::string_view, std::string_view, pf::MbIcon, pf::MbButtons) { return pf::MbAnswer::Ok; }

// A tiny TGA: 2 × 2, 24 bits.
std::vector<uint8_t> Tga() {
    // The TGA header is 18 bytes. Byte 2 is the image type (2 is uncompressed true colour), bytes
    // 12 and 14 are the low bytes of width and height, and byte 16 is the bits per pixel. Four
    // pixels of three bytes follow, so the image is 18 + 12 = 30 bytes long.
    std::vector<uint8_t> b(18, 0);
    b[2] = 2;
    b[12] = 2;
    b[14] = 2;
    b[16] = 24;
    for (int i = 0; i < 4; ++i) b.insert(b.end(), {10, 200, 30});
    return b;
}

// In the face list a corner count is followed by pairs that start with a vertex index, and a 0
// count ends the list: "3, 0, 0, 1, 0, 2, 0" is a triangle over vertices 0, 1 and 2. Each of the
// crate's three faces has its own material. Two of these have no usable texture: one names a file
// that is not in the table, the other an empty name. The child "lid" rises from y 0 to y 3 between
// key times 0 and 10.
const char* kCrateQaf = R"(
material "crate" { texture "crate.tga" }
material "odd" { texture "nosuch.tga" }
material "odder" { texture "" }
object "crate" {
  mesh {
    vertices { 0.0, 0.0, 0.0, 4.0, 0.0, 0.0, 0.0, 4.0, 0.0, 0.0, 0.0, 4.0, }
    smoothing_groups { 32, 1, 32, }
    faces { 3, 0, 0, 1, 0, 2, 0, 3, 0, 0, 1, 0, 3, 0, 3, 0, 0, 2, 0, 3, 0, 0 }
    material "crate"
    face_materials { "crate" "odd" "odder" }
  }
  object "lid" {
    mesh { vertices { 0.0, 4.0, 0.0, 1.0, 4.0, 0.0, 0.0, 4.0, 1.0, } faces { 3, 0, 0, 1, 0, 2, 0, 0 } material "crate" }
    animation { object_name "lid" position_keys { 0, 0.0, 0.0, 0.0, 10, 0.0, 3.0, 0.0, } }
  }
}
)";

// Builds a content folder with its resource table and makes it the working directory for as long
// as the object lives. The working directory and the message box hook belong to the whole process,
// so two of these must not be alive at once. Tests declare it before the asset manager, which is
// therefore destroyed first.
class MiniContent {
public:
    explicit MiniContent(const std::string& name) {
        m_dir = fs::path(::testing::TempDir()) / ("meshcache-" + name);
        // A run that was aborted may have left its folder behind, and old files such as a
        // converted crate.QBF would change the results.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "meshes");
        m_table.NewTable();
        Add(100, "meshes\\crate.qaf", std::vector<uint8_t>(kCrateQaf, kCrateQaf + std::strlen(kCrateQaf)));
        // The mesh has one vertex, but its face asks for vertex 5.
        Add(101, "meshes\\broken.qaf",
            Text("object \"b\" { mesh { vertices { 0.0, 0.0, 0.0, } faces { 3, 0, 0, 5, 0, 0, 0, 0 } } }"));
        std::vector<uint8_t> cut(kTruncated, kTruncated + sizeof kTruncated);
        Add(102, "meshes\\cut.qbf", cut);
        Add(103, "meshes\\crate.tga", Tga());
        // Has the same file name as id 103 in another folder, so the asset id shows which of the
        // two a search by name has picked.
        Add(104, "worlds\\ice\\ishred\\crate.tga", Tga());
        // The three pieces have identical text, so a difference between them after loading can
        // come only from their ids.
        for (int id : {16055, 16056, 19055})
            Add(id, "meshes\\piece" + std::to_string(id) + ".qaf", Text(kCrateQaf));
        Text("resource.cfg", "[ResourcePath] .\n");
        std::string error;
        // The table is saved after the last Add, since the file holds what was entered up to then.
        // The checks in here are EXPECT and not ASSERT because ASSERT returns from the function,
        // which a constructor does not allow.
        EXPECT_TRUE(m_table.Save((m_dir / "ZANK.rtb").c_str(), &error)) << error;
        m_old = fs::current_path().string();
        EXPECT_EQ(::chdir(m_dir.c_str()), 0);
        pf::SetMessageBoxHook(NoBox);
    }
    // Leaves the folder before deleting it. The removal takes an error code so that a failure
    // cannot throw out of the destructor.
    ~MiniContent() {
        pf::SetMessageBoxHook(nullptr);
        EXPECT_EQ(::chdir(m_old.c_str()), 0);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    const fs::path& Dir() const { return m_dir; }

private:
    static constexpr uint8_t kTruncated[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
    void Text(const std::string& file, const std::string& s) { std::ofstream(m_dir / file) << s; }
    // The table keeps the logical name with backslashes, while the file is written under the same
    // path with forward slashes. Parent folders are made as needed, which lets an entry sit as
    // deep as worlds/ice/ishred.
    void Add(int id, const std::string& logical, const std::vector<uint8_t>& bytes) {
        EXPECT_TRUE(m_table.AddEntry(uint32_t(id), -1, logical.c_str()));
        std::string native = logical;
        for (char& c : native)
            if (c == '\\') c = '/';
        fs::create_directories((m_dir / native).parent_path());
        std::ofstream(m_dir / native, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    fs::path m_dir;
    std::string m_old;
    CPovTableWriter m_table;
};

// The small content folder holds its good meshes as text, and with the default options a request
// for id 100 finds nothing.
CAssetMan::SOptions TextMeshes() {
    CAssetMan::SOptions o;
    o.binaryMesh = false;
    return o;
}

}  // namespace

// Follows one mesh from its master to two instances: vertices are separate per instance, while key
// data, device data and textures come from the master.
TEST(MeshCache, ClonesPerInstanceShareTheMastersKeysAndTextures) {
    MiniContent c("clones");
    CAssetMan am;
    am.SetOptions(TextMeshes());
    ASSERT_EQ(am.StartManager(), 0);
    EXPECT_FALSE(am.IsMeshLoaded(100));
    CMeshAsset* asset = am.GetMesh(100);
    ASSERT_NE(asset, nullptr) << QUMeshLoadError();
    EXPECT_EQ(am.GetMesh(100), asset);  // loaded once
    EXPECT_TRUE(am.IsMeshLoaded(100));
    EXPECT_EQ(asset->GetFileName(), "crate.qaf");
    EXPECT_EQ(am.FindMeshByName("CRATE.QAF"), asset);

    CMesh* a = am.CreateMeshInstance(100);
    CMesh* b = am.CreateMeshInstance(100);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    CMesh* master = asset->GetMesh();
    CMesh* crateA = static_cast<CMesh*>(a->Find("crate"));
    CMesh* crateB = static_cast<CMesh*>(b->Find("crate"));
    ASSERT_TRUE(crateA && crateB);
    EXPECT_NE(crateA->GetVertices(), crateB->GetVertices());  // each instance may change its own
    CMesh* lidA = static_cast<CMesh*>(a->Find("lid"));
    CMesh* lidB = static_cast<CMesh*>(b->Find("lid"));
    CMesh* lidM = static_cast<CMesh*>(master->Find("lid"));
    ASSERT_TRUE(lidA && lidB && lidM);
    // Compares the data pointers, not the values, so equal copies of the keys would fail here.
    EXPECT_EQ(lidA->GetKeyframes()->data, lidM->GetKeyframes()->data);  // keys are shared
    EXPECT_EQ(lidB->GetKeyframes()->data, lidM->GetKeyframes()->data);
    EXPECT_EQ(lidA->DeviceData(), lidM->DeviceData());
    // Instances animate on their own.
    lidA->UpdateKeyframes(10.0f, false);
    QUVector pa, pb;
    lidA->GetPosition(&pa);
    lidB->GetPosition(&pb);
    EXPECT_EQ(pa.y, 3.0f);
    EXPECT_EQ(pb.y, 0.0f);

    // The master's faces share one texture from the cache, found by name through the table.
    CTextureAsset* crateTex = am.GetTexture(103);
    ASSERT_NE(crateTex, nullptr);
    EXPECT_EQ(am.GetTexture(103), crateTex);  // one entry per id
    bool sawCrate = false, sawMissing = false;
    CTexture* missing = am.GetTextureCache()->MissingEntry()->GetTexture();
    // Of the three faces one uses crate.tga and two fall back to the missing texture, so both
    // flags must end up true.
    for (uint32_t i = 0; i < crateA->GetFaceCount(0); ++i) {
        CTexture* t = crateA->GetFaces(0)[i].texture;
        sawCrate = sawCrate || t == crateTex->GetTexture();
        sawMissing = sawMissing || t == missing;
        EXPECT_TRUE(t == crateTex->GetTexture() || t == missing) << i;
    }
    EXPECT_TRUE(sawCrate);
    EXPECT_TRUE(sawMissing);  // "nosuch.tga" and the empty name ("MISSING") share one entry
    EXPECT_STREQ(crateTex->GetTexture()->name, "crate.tga");
    EXPECT_EQ(missing->width, 64);
    EXPECT_EQ(am.GetTextureFlag(crateTex->GetTexture(), 1), 1);
    EXPECT_EQ(am.GetTextureFlag(nullptr, 1), 0);

    // Instances belong to the caller. They go before the manager stops because their keys are
    // shared with the master.
    delete a;
    delete b;
    am.StopManager();
}

TEST(MeshCache, TheThemesTextureFolderIsAskedFirst) {
    MiniContent c("theme");
    CAssetMan am;
    am.SetOptions(TextMeshes());
    ASSERT_EQ(am.StartManager(), 0);
    // Set before the first GetMesh: a master is loaded once, and its texture names are looked up
    // with the theme of that moment.
    am.SetWorldTheme(1, true);  // ice
    CMeshAsset* asset = am.GetMesh(100);
    ASSERT_NE(asset, nullptr);
    // This is the "lid" object, whose single face uses the crate material.
    CMesh* crate = static_cast<CMesh*>(asset->GetMesh()->Find("lid"));
    ASSERT_NE(crate, nullptr);
    // Goes back from the bare texture on the face to its cache entry, which knows the asset id.
    CTextureAsset* used = am.GetTextureCache()->FindByTexture(crate->GetFaces(0)[0].texture);
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(used->GetAssetId(), 104);
    EXPECT_EQ(used->GetTexture()->width, 2);  // the image itself, not the missing pattern
    am.StopManager();
}

TEST(MeshCache, WidePiecesGetALargerCullingSphere) {
    MiniContent c("pieces");
    CAssetMan am;
    am.SetOptions(TextMeshes());
    ASSERT_EQ(am.StartManager(), 0);
    float radius[3];
    int i = 0;
    // Fills the radii in list order: 0 is 16055, 1 is 16056, 2 is 19055. Only 16055 is expected to
    // be enlarged, by 1.7; 19055 shows that the same last digits in another range do not count.
    for (int id : {16055, 16056, 19055}) {
        ASSERT_NE(am.GetMesh(id), nullptr);
        CMesh* clone = am.CreateMeshInstance(id);
        CMesh* crate = static_cast<CMesh*>(clone->Find("crate"));
        radius[i++] = crate->GetRadius();
        delete clone;
    }
    // Without this check, radii of zero would satisfy both comparisons below.
    EXPECT_GT(radius[1], 0.0f);
    EXPECT_FLOAT_EQ(radius[0], radius[1] * 1.7f);
    EXPECT_FLOAT_EQ(radius[2], radius[1]);
    am.StopManager();
}

TEST(MeshCache, DamagedAndMissingMeshesGiveNullAndAreTriedAgain) {
    MiniContent c("damaged");
    CAssetMan am;
    am.SetOptions(TextMeshes());
    ASSERT_EQ(am.StartManager(), 0);
    EXPECT_EQ(am.GetMesh(101), nullptr);
    // The error text names the file that failed last, so it is read right after each request.
    EXPECT_NE(QUMeshLoadError().find("broken.qaf"), std::string::npos) << QUMeshLoadError();
    EXPECT_EQ(am.GetMesh(102), nullptr);
    EXPECT_NE(QUMeshLoadError().find("cut.qbf"), std::string::npos) << QUMeshLoadError();
    EXPECT_EQ(am.GetMesh(999), nullptr);  // no such id
    // A failed load leaves no entry in the cache, so the next request reads the file again.
    EXPECT_EQ(am.GetMeshCache()->Count(), 0u);
    EXPECT_EQ(am.CreateMeshInstance(101), nullptr);
    am.StopManager();
    // The live counts span all managers in the process. They are checked after StopManager because
    // the manager object itself is still in scope here.
    EXPECT_EQ(CMeshAsset::LiveCount(), 0);
    EXPECT_EQ(CTextureAsset::LiveCount(), 0);
}

TEST(MeshCache, BinarySwitchAsksForQBFAndConversionWritesIt) {
    MiniContent c("binary");
    CAssetMan am;  // binary meshes on by default
    ASSERT_EQ(am.StartManager(), 0);
    EXPECT_EQ(am.GetMesh(100), nullptr);  // only the text mesh exists
    EXPECT_TRUE(ConvertQafToQbf((c.Dir() / "meshes" / "crate.qaf").c_str()));
    // The converted file lies beside its source, with the extension in capitals.
    EXPECT_TRUE(fs::exists(c.Dir() / "meshes" / "crate.QBF"));
    EXPECT_FALSE(ConvertQafToQbf("meshes\\crate.tga"));
    // The broken text mesh is not converted into an empty binary one.
    EXPECT_TRUE(ConvertQafToQbf((c.Dir() / "meshes" / "broken.qaf").c_str()));
    EXPECT_FALSE(fs::exists(c.Dir() / "meshes" / "broken.QBF"));
    // The same manager failed on this id above. It succeeds now because failures are not
    // remembered.
    CMeshAsset* asset = am.GetMesh(100);
    ASSERT_NE(asset, nullptr) << QUMeshLoadError();
    EXPECT_NE(asset->GetMesh()->Find("lid"), nullptr);
    am.StopManager();
}

TEST(MeshCache, GeneratedSetLoadsEveryToyMeshFromTheLibraries) {
    ContentAssets content;
    ASSERT_TRUE(content.Ready()) << "no content set: the build makes it in build*/content";
    CAssetMan& am = content.Assets();
    for (int id = 19000; id <= 19011; ++id) {
        CMeshAsset* a = am.GetMesh(id);
        ASSERT_NE(a, nullptr) << id << ": " << QUMeshLoadError();
        // A master without a child would be an empty root that loaded without an error.
        ASSERT_NE(a->GetMesh()->GetFirstChild(), nullptr) << id;
    }
    // Every texture a toy mesh names came from the cache, by the table's ids.
    CMesh* car = am.GetMesh(19003)->GetMesh();
    CMesh* body = static_cast<CMesh*>(car->Find("toy_car"));
    ASSERT_NE(body, nullptr);
    CTextureAsset* stripes = am.GetTextureCache()->FindByTexture(body->GetFaces(0)[0].texture);
    ASSERT_NE(stripes, nullptr);
    // The missing texture is 64 wide as well, so it is this id that proves the right image was
    // found, not the width below.
    EXPECT_EQ(stripes->GetAssetId(), 19100);
    EXPECT_EQ(stripes->GetTexture()->width, 64);
}
