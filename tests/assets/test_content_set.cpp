// The generated content set: the asset manager starts on it and finds what it reads at start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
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

namespace {

// The 16-bit samples of a sound of the set (its "data" chunk), empty when it is none.
std::vector<int16_t> Samples(CAssetMan& am, int id) {
    std::vector<uint8_t> b;
    std::vector<int16_t> pcm;
    if (!am.LoadAsset(id, b) || b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return pcm;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = b[at + 4] | (b[at + 5] << 8) | (b[at + 6] << 16) | (uint32_t(b[at + 7]) << 24);
        if (std::memcmp(b.data() + at, "data", 4) == 0) {
            for (size_t i = at + 8; i + 1 < b.size() && i < at + 8 + size; i += 2)
                pcm.push_back(int16_t(b[i] | (b[i + 1] << 8)));
            return pcm;
        }
        at += 8 + size + (size & 1);
    }
    return pcm;
}

}  // namespace

// The engines are loops of their own (data 57), apart from the sounds the game plays once for
// what happens to a car: a car put back (50026) and landings after a short and a long jump
// (51040, 51041) were once engine loops, and a landing buzzed for a second.
// The jungle's boost and surprise pads loop their ambience (55011, 55006) under the race while
// the player is near: quiet (as the booster's hum, 0.05 of full scale) and seamless (the last
// sample runs on into the first), not a loud one-off looped.
TEST(ContentSet, EnginesAndEventSoundsAreApartAndThePadsLoopQuietly) {
    ContentAssets content;
    ASSERT_TRUE(content.Ready()) << "no content set: the build makes it in build*/content";
    CAssetMan& am = content.Assets();
    const int events[] = {50026, 51040, 51041};
    for (int car :
         {60000, 60001, 60002, 60003, 60004, 60005, 60006, 60007, 60008, 60009, 60010, 60011, 60012, 60015}) {
        int32_t engine = -1;
        ASSERT_TRUE(am.GetDataInt(car, 57, engine)) << car;
        EXPECT_FALSE(Samples(am, engine).empty()) << car << ": " << engine;
        for (int e : events) EXPECT_NE(engine, e) << car;
    }
    for (int e : events) {
        const std::vector<int16_t> s = Samples(am, e);
        ASSERT_FALSE(s.empty()) << e;
        // A one-off: it ends in silence rather than running on into its start.
        EXPECT_LT(std::abs(int(s.back())), 200) << e;
    }
    for (int pad : {55011, 55006}) {
        const std::vector<int16_t> s = Samples(am, pad);
        ASSERT_GE(s.size(), 22050u * 2) << pad << ": a loop of some seconds";
        int peak = 0;
        for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
        EXPECT_LE(peak, int(0.06 * 32767)) << pad;
        EXPECT_GT(peak, 0) << pad;
        // Seamless: the step from the last sample to the first is no bigger than the loop's own.
        int step = 0;
        for (size_t i = 1; i < s.size(); ++i) step = std::max(step, std::abs(s[i] - s[i - 1]));
        EXPECT_LE(std::abs(s.front() - s.back()), step) << pad;
    }
}

namespace {

// The sounds the game plays looping, by their names in the set: the engines, a skid, a car
// sinking in a pit, the jungle pads' and the pieces' own sounds near the player's car.
const char* const kSeamlessLoops[] = {
    "cars\\engine_jam_truck",  "cars\\engine_1",
    "cars\\engine_2",          "cars\\skid",
    "world\\pit_sinking",      "world\\pit_sinking_city",
    "world\\boost_pad_breeze", "world\\surprise_pad_twinkle",
    "world\\booster_hum",      "world\\fans_whirr",
    "world\\windmill_creak",   "world\\pond_lapping",
    "world\\mud_bubbling",
};

// Near silence: -40 dB of full scale.
constexpr int kNearSilence = 328;

}  // namespace

// Every sound of the set ends near silence (its last 10 ms), but for the loops, which run on into
// their start instead (the step from the last sample to the first no bigger than the loop's own).
// The rest play once, and several again and again: the track editor's ambience sample after
// sample, the world map's landmark once a cycle while the pointer rests on its button; one that
// stops at some level clicks, and is heard cut off each time.
TEST(ContentSet, EverySoundEndsInSilenceButTheSeamlessLoops) {
    ContentAssets content;
    ASSERT_TRUE(content.Ready()) << "no content set: the build makes it in build*/content";
    CAssetMan& am = content.Assets();
    const std::string prefix = "sounds\\", suffix = ".wav";
    std::vector<std::string> loops;
    std::string loud, unseamless;
    int sounds = 0;
    for (int id = 40000; id < 60000; ++id) {
        std::string path;
        if (!am.GetRelativeAssetPath(id, path) || path.rfind(prefix, 0) != 0) continue;
        const std::string name = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
        const std::vector<int16_t> s = Samples(am, id);
        ASSERT_GE(s.size(), 22050u / 100) << id << " " << path;
        ++sounds;
        if (std::find(std::begin(kSeamlessLoops), std::end(kSeamlessLoops), name) !=
            std::end(kSeamlessLoops)) {
            loops.push_back(name);
            int step = 0;
            for (size_t i = 1; i < s.size(); ++i) step = std::max(step, std::abs(s[i] - s[i - 1]));
            if (std::abs(s.front() - s.back()) > step) unseamless += "\n  " + std::to_string(id) + " " + name;
            continue;
        }
        int peak = 0;
        for (size_t i = s.size() - 22050 / 100; i < s.size(); ++i) peak = std::max(peak, std::abs(int(s[i])));
        if (peak > kNearSilence)
            loud +=
                "\n  " + std::to_string(id) + " " + name + ": " + std::to_string(peak / 32767.0).substr(0, 5);
    }
    EXPECT_GT(sounds, 0);
    EXPECT_TRUE(loud.empty()) << "sounds whose last 10 ms peak above -40 dB of full scale:" << loud;
    EXPECT_TRUE(unseamless.empty()) << "loops whose end does not run on into their start:" << unseamless;
    for (const char* loop : kSeamlessLoops)
        EXPECT_NE(std::find(loops.begin(), loops.end(), loop), loops.end()) << loop << ": no such sound";
}
