// How mesh textures are found and loaded, the QAF material list and quoted strings, and the
// engine's list.
#include <gtest/gtest.h>

#include "../platform/TempDir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/EngineFatal.h"
#include "engine/EngineLog.h"
#include "engine/Texture.h"
#include "engine/TextureLoad.h"
#include "tga_fixtures.h"

namespace {

// Names handed to the loader, in call order. It is global because the loader is a plain function,
// so SetUp must empty it or one test would see another's calls.
std::vector<std::string> g_asked;
// Notes the name, then returns a generated pattern, so the tests can check which name was asked
// for without an image being decoded. The textures are left for QUDestroyAllTextures in TearDown.
CTexture* RecordingLoader(const char* name) {
    g_asked.emplace_back(name);
    CTexture* t = QUCreateTexture();
    t->MakeMissingPattern();
    return t;
}

class TextureLoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.Path().empty());
        old_ = std::filesystem::current_path();
        dir_ = tmp_.Path();
        std::filesystem::create_directories(dir_ / "meshes");
        // The move comes before QULogStartNewRun because the log is later read from this folder as
        // quorlo.log. It also makes the relative "meshes/" point into the temporary tree.
        std::filesystem::current_path(dir_);
        QULogStartNewRun();
        g_asked.clear();
        SetUserLoadFunction(RecordingLoader);
        QUSetMeshFolder("meshes/");
    }
    // The loader, mesh folder, textures and materials are engine-wide and would leak into the next
    // test. The old directory is restored here because tmp_ is destroyed only after TearDown.
    void TearDown() override {
        SetUserLoadFunction(nullptr);
        QUSetMeshFolder(nullptr);
        QUDestroyAllTextures();
        QUFreeMaterials();
        std::filesystem::current_path(old_);
    }
    void WriteTga(const std::filesystem::path& p) {
        const std::vector<uint8_t> bytes =
            tgafix::Encode(std::vector<tgafix::Rgba>(4, tgafix::Rgba{1, 2, 3, 255}), 2, 2, 24, false, false);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test loads it.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    TempDir tmp_;
    std::filesystem::path old_, dir_;
};

TEST_F(TextureLoad, MeshFolderFirstThenTheNameAsGiven) {
    WriteTga(dir_ / "meshes" / "wall.tga");
    QULoadTexture("wall.tga");
    QULoadTexture("grass.tga");  // not beside the mesh: the loader gets the bare name
    const std::vector<std::string> expected = {"meshes/wall.tga", "grass.tga"};
    EXPECT_EQ(g_asked, expected);
}

TEST_F(TextureLoad, EmptyNameAsksForMissingAndNamesTheResult) {
    CTexture* t = QULoadTexture("");
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0], "MISSING");
    EXPECT_STREQ(t->name, "MISSING");
    QULoadTexture(nullptr);
    // Null is treated like the empty name. back() holds whether or not this second request reached
    // the loader again.
    EXPECT_EQ(g_asked.back(), "MISSING");
}

TEST_F(TextureLoad, OverlongNameIsCutNotOverrun) {
    const std::string longName(600, 'a');
    CTexture* t = QULoadTexture(longName.c_str());
    ASSERT_EQ(g_asked.size(), 1u);
    // 259 characters and the terminator make 260. The name is cut the same way for the loader and
    // for the texture's own field.
    EXPECT_EQ(g_asked[0].size(), 259u);
    EXPECT_EQ(std::string(t->name).size(), 259u);
}

TEST_F(TextureLoad, WithoutLoaderTheEngineReadsTgaAndRefusesOtherKinds) {
    SetUserLoadFunction(nullptr);
    WriteTga(dir_ / "meshes" / "crate.tga");
    CTexture* t = QULoadTexture("crate.tga");
    EXPECT_EQ(t->width, 2);
    EXPECT_EQ(t->format, kTexFormat8880);
    // The stored name is the one asked for, without the folder in which the file was found.
    EXPECT_STREQ(t->name, "crate.tga");

    // The hook throws so that the fatal error leaves QULoadTexture as an exception the test can
    // catch. It is global, so it is removed again below.
    QUSetFatalErrorHook([](const char* where, const char*) { throw std::runtime_error(where); });
    EXPECT_THROW(QULoadTexture("picture.bmp"), std::runtime_error);
    QUSetFatalErrorHook(nullptr);
}

TEST_F(TextureLoad, MaterialsRepeatAndLookup) {
    QAFMaterial* first = NewQAFMaterial("stone");
    QAFMaterial* second = NewQAFMaterial("stone");
    NewQAFMaterial("a_material_name_that_is_too_long");
    EXPECT_NE(first, second);
    EXPECT_EQ(QUFindMaterial("stone"), first);
    EXPECT_EQ(QUFindMaterial("nothing"), first);  // unknown names fall back to the first
    EXPECT_EQ(QUGetMaterial(1), second);
    // The name is cut to its first 19 characters.
    EXPECT_STREQ(QUGetMaterial(2)->name, "a_material_name_tha");
    EXPECT_EQ(QUGetMaterial(3), nullptr);
    std::ifstream in(dir_ / "quorlo.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The whole log is compared, so only the repeated name was reported: neither the cut name nor
    // the failed lookup added anything.
    EXPECT_EQ(log, "LOG: (NewQAFMaterial) Repeat material [stone] - Mangled textures!");
    QUFreeMaterials();
    // With the list empty there is no first material to fall back on, so even a name known before
    // gives null.
    EXPECT_EQ(QUFindMaterial("stone"), nullptr);
}

TEST(QuotedString, ReadsBoundedFromFileAndMemory) {
    const std::string text = "material \"brick_wall\" { texture \"an_overlong_texture_name.tga\" } \"open";
    char buf[8];
    const char* cursor = text.data();
    const char* end = text.data() + text.size();
    // Each call moves the cursor past the string it read. The 8-byte buffer keeps 7 characters,
    // but the rest up to the closing quote is consumed too, or the third call would not find
    // "open".
    QUReadQuotedString(cursor, end, buf, sizeof buf);
    EXPECT_STREQ(buf, "brick_w");
    QUReadQuotedString(cursor, end, buf, sizeof buf);
    EXPECT_STREQ(buf, "an_over");
    QUReadQuotedString(cursor, end, buf, sizeof buf);  // unterminated at the end of the input
    EXPECT_STREQ(buf, "open");
    EXPECT_EQ(cursor, end);

    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    // A stream must be repositioned between writing and reading.
    std::rewind(f);
    char big[64];
    QUReadQuotedString(f, big, sizeof big);
    EXPECT_STREQ(big, "brick_wall");
    QUReadQuotedString(f, buf, sizeof buf);
    EXPECT_STREQ(buf, "an_over");
    std::fclose(f);
}

TEST(EngineList, IdsAndDeletion) {
    CEngineList list;
    // Nothing has id 1 yet, so the insertion fails with -1. It uses up no id: the first Append
    // still gets 1.
    EXPECT_EQ(list.InsertBefore(5, 1), -1);
    EXPECT_EQ(list.Append(10), 1);
    EXPECT_EQ(list.Append(20), 2);
    EXPECT_EQ(list.Append(30), 3);
    list.Delete(2);
    // Id 2 is free again after the deletion but is not handed out a second time.
    EXPECT_EQ(list.Append(40), 4);
    std::vector<int> ids;
    for (CEngineList::Node* n = list.Head(); n; n = n->next) ids.push_back(n->id);
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 4}));
    // The result is the new node's id, the fifth given out; that it equals the value 5 is a
    // coincidence.
    EXPECT_EQ(list.InsertBefore(5, 1), 5);
    EXPECT_EQ(list.Head()->value, 5);
    list.Disable(3);
    list.Pop();
    ids.clear();
    // A disabled node stays in the list and shows as a negative id. Pop has taken the last node,
    // id 4.
    for (CEngineList::Node* n = list.Head(); n; n = n->next) ids.push_back(n->id * (n->enabled ? 1 : -1));
    EXPECT_EQ(ids, (std::vector<int>{5, 1, -3}));
}

}  // namespace
