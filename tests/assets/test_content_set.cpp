// The generated content set: the asset manager starts on it and finds what it reads at start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "../support/ContentAssets.h"
#include "../support/ContentCopy.h"
#include "assets/AssetIds.h"
#include "assets/AssetMan.h"
#include "assets/DataFileCache.h"
#include "assets/PieceTables.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

std::vector<std::string> g_boxes;
pf::MbAnswer CatchBox(std::string_view text, std::string_view caption, pf::MbIcon, pf::MbButtons) {
    g_boxes.push_back(std::string(caption) + ": " + std::string(text));
    return pf::MbAnswer::Ok;
}

}  // namespace

TEST(ContentSet, AssetManagerStartsOnTheGeneratedSet) {
    namespace fs = std::filesystem;
    // A private copy, made the current folder: the asset manager starts beside its resources
    // and writes into that folder.
    ContentFolder folder;
    ASSERT_TRUE(folder.Ready()) << "no content set: the build makes it in build*/content";
    g_boxes.clear();
    pf::SetMessageBoxHook(CatchBox);
    {
        CAssetMan am;
        ASSERT_EQ(am.StartManager(), 0);
        EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
        const CDataDictionary& dict = am.GetDataDictionary();
        // What the start and the race preload rely on.
        int32_t def = 0;
        for (int id : {396, 397, 398, 399}) {
            ASSERT_TRUE(dict.GetDefaultInt(id, def)) << id;
            EXPECT_EQ(def, -1) << id;
        }
        ASSERT_TRUE(dict.GetDefaultInt(240, def));
        EXPECT_EQ(def, -1);
        ASSERT_TRUE(dict.GetDefaultInt(185, def));
        EXPECT_LE(def, 0);
        int32_t type = 0;
        for (int asset : {assetid::kTimerData, assetid::kPieceTables, assetid::kTextureSettings,
                          assetid::kRacePreload, assetid::kEditorValues})
            EXPECT_TRUE(am.GetDataInt(asset, 0, type)) << asset;
        float limit = 0;
        EXPECT_TRUE(am.GetDataFloat(assetid::kEditorValues, 407, limit));
        EXPECT_GT(limit, 0.0f);
        EXPECT_TRUE(am.GetDataFloat(assetid::kEditorValues, 408, limit));
        for (int i = 0; i < 4; ++i) EXPECT_NE(am.GetFont(i), nullptr) << i;
        EXPECT_EQ(am.GetPaletteEntry(0, 0, 0), 15201);
        am.PreloadRaceAssets();
        am.StopManager();
    }
    pf::SetMessageBoxHook(nullptr);
}

// Every video the game asks for is a file of the set of its own: none falls back to a substitute
// (a race's end would otherwise show the stand-in, or nothing where the file is missing too).
TEST(ContentSet, EveryVideoTheGamePlaysIsInTheSet) {
    ContentFolder folder;
    ASSERT_TRUE(folder.Ready()) << "no content set: the build makes it in build*/content";
    CAssetMan am;
    ASSERT_EQ(am.StartManager(), 0);
    const struct {
        const char* what;
        int first, last;
    } ranges[] = {
        {"winners (an opponent's also ends a lost campaign race)", 5100, 5112},
        {"campaign milestones", 5116, 5120},
        {"after the logo, and the campaign cut-scenes", 5121, 5126},
        {"intro", 5128, 5128},
        {"driver information", 5130, 5142},
    };
    for (const auto& r : ranges)
        for (int id = r.first; id <= r.last; ++id) {
            std::string path;
            EXPECT_TRUE(am.GetAssetPath(id, path) && !path.empty()) << r.what << ": " << id;
            char file[1024] = {};
            ASSERT_TRUE(am.GetVideoPath(id, file, sizeof file)) << id;
            EXPECT_TRUE(pf::IsRegularFile(file)) << r.what << ": " << id << " " << file;
            EXPECT_EQ(std::string(file).find("substitute"), std::string::npos) << r.what << ": " << id;
        }
    am.StopManager();
}

// The values the track editor and the cars read beside their shapes: every palette piece of every
// theme speaks a line of its own on its palette button (data 394) and under the pick-up cursor
// (393), and costs something in the budget (406 of the editor values by piece index) but for the
// start and the raised ground; every car and the jam truck honk (59); the editor values hold
// their limits themselves. Each line and horn is a sound of the set.
TEST(ContentSet, PalettePiecesSpeakAndCostAndCarsHonk) {
    ContentAssets content;
    ASSERT_TRUE(content.Ready()) << "no content set: the build makes it in build*/content";
    CAssetMan& am = content.Assets();
    auto isSound = [&](int id) {
        std::vector<uint8_t> bytes;
        return id >= 40000 && am.LoadAsset(id, bytes) && bytes.size() > 44 &&
               std::memcmp(bytes.data(), "RIFF", 4) == 0;
    };
    for (int theme = 0; theme < 4; ++theme)
        for (int group = 0; group < 3; ++group)
            for (int p = 0; p < CPieceTables::GetPaletteGroupSize(group); ++p) {
                const int id = CPieceTables::GetPaletteGroupEntry(group, theme, p);
                SCOPED_TRACE(id);
                for (int data : {393, 394}) {
                    int32_t line = -1;
                    EXPECT_TRUE(am.GetDataInt(id, data, line)) << data;
                    EXPECT_TRUE(isSound(line)) << data << ": " << line;
                }
                const int index = id - CPieceTables::GetThemeBase(theme) - 200;
                float cost = -1.0f;
                ASSERT_TRUE(am.GetDataFloat(assetid::kEditorValues, 406, cost, index));
                const bool free = id == CPieceTables::GetStartPieceId(theme) || index == 92;
                EXPECT_EQ(cost > 0.0f, !free) << cost;
            }
    for (int car :
         {60000, 60001, 60002, 60003, 60004, 60005, 60006, 60007, 60008, 60009, 60010, 60011, 60012, 60015}) {
        int32_t horn = -1;
        EXPECT_TRUE(am.GetDataInt(car, 59, horn)) << car;
        EXPECT_TRUE(isSound(horn)) << car << ": " << horn;
    }
    for (int limit : {407, 408}) EXPECT_EQ(am.GetDataCount(assetid::kEditorValues, limit), 1) << limit;
    EXPECT_EQ(am.GetDataCount(assetid::kEditorValues, 406), 100);
}
