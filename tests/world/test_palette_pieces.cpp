// Every item of the track editor's palette places a piece of the content set in every theme: its
// mesh and data are there, its footprint agrees with the route row of its palette slot (each edge
// of a cell leads out of the piece, and no cell with edges is missing), and its palette pictures
// are drawn in its own theme's look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../support/ContentAssets.h"
#include "assets/PieceTables.h"
#include "world/RouteNodeMan.h"
#include "world/TrackObject.h"

namespace {

class PalettePieces : public ::testing::Test {
protected:
    ContentAssets content;
    CAssetMan& assets = content.Assets();
    void SetUp() override {
        ASSERT_TRUE(content.Ready()) << "no content set: the build makes it in build*/content";
    }
    std::vector<CTrackObject::Offset> Footprint(int id) {
        char text[1025] = {};
        if (!assets.GetDataString(id, 90, text, sizeof text)) return CTrackObject::ParseFootprint("");
        return CTrackObject::ParseFootprint(text);
    }
};

// The cell an edge of a cell leads into (edge bits: 1 -x, 2 +z, 4 +x, 8 -z).
std::pair<int, int> Across(std::pair<int, int> cell, int edge) {
    switch (edge) {
    case 1: return {cell.first - 1, cell.second};
    case 2: return {cell.first, cell.second + 1};
    case 4: return {cell.first + 1, cell.second};
    default: return {cell.first, cell.second - 1};
    }
}

TEST_F(PalettePieces, EveryItemPlacesAPieceWhoseFootprintFitsItsRouteRow) {
    for (int theme = 0; theme < 4; ++theme)
        for (int group = 0; group < 3; ++group)
            for (int p = 0; p < CPieceTables::GetPaletteGroupSize(group); ++p) {
                const int id = CPieceTables::GetPaletteGroupEntry(group, theme, p);
                SCOPED_TRACE(id);
                std::vector<uint8_t> bytes;
                EXPECT_TRUE(assets.LoadAsset(id, bytes)) << "the piece's data";
                EXPECT_TRUE(assets.LoadAsset(id - 200, bytes)) << "its mesh";
                int slotGroup = 3, slot = -1;
                float placement = -1;
                assets.GetDataFloat(id, 91, placement);
                if (!CTrackObject::GetPaletteSlot(id, placement != -1, slotGroup, slot) || slotGroup > 1)
                    continue;
                const int route = slotGroup == 0 ? slot : 30 + slot;
                const auto cells = Footprint(id);
                std::set<std::pair<int, int>> inside;
                for (const auto& c : cells) inside.insert(c);
                EXPECT_EQ(inside.size(), cells.size()) << "no cell twice";
                for (int i = 0; i < 9; ++i) {
                    const int mask = CRouteNodeMan::GetPieceSideFlags(route, i);
                    if (mask == 0) continue;
                    ASSERT_LT(i, int(cells.size())) << "route " << route << " has edges in cell " << i;
                    for (int edge : {1, 2, 4, 8}) {
                        if (mask & edge) {
                            EXPECT_EQ(inside.count(Across(cells[size_t(i)], edge)), 0u)
                                << "route " << route << " cell " << i << " edge " << edge
                                << " leads into the piece";
                        }
                    }
                }
                if (route == CRouteNodeMan::kRoutePieceCrossing) {
                    EXPECT_EQ(cells.size(), 1u) << "the crossing is one cell";
                }
                // A ramp of the route rows says how it stands on raised ground.
                if (CRouteNodeMan::GetPieceRouteKind(route) == 2) {
                    int32_t kind = -1;
                    EXPECT_TRUE(assets.GetDataInt(id, 87, kind)) << "a ramp stands on raised ground";
                }
            }
}

// The same item's pictures differ from theme to theme: each is drawn with its theme's textures
// (they were all the jungle's, a city asphalt road showing as brown road on grass).
TEST_F(PalettePieces, EachThemesPicturesAreDrawnInItsOwnLook) {
    for (int offset : {200, 100})
        for (int group = 0; group < 3; ++group)
            for (int p = 0; p < CPieceTables::GetPaletteGroupSize(group); ++p) {
                std::set<std::vector<uint8_t>> looks;
                for (int theme = 0; theme < 4; ++theme) {
                    std::vector<uint8_t> picture;
                    const int id = CPieceTables::GetPaletteGroupEntry(group, theme, p);
                    ASSERT_TRUE(assets.LoadAsset(id + offset, picture)) << id;
                    looks.insert(picture);
                }
                EXPECT_EQ(looks.size(), 4u) << "group " << group << " item " << p << " offset " << offset;
            }
}

// The pieces that move or hum (the booster, the fans, the mud pit, the windmill, the pond) loop a
// sound of their own in every theme (data 386), which a race plays under the engines for as long
// as the player's car is near: the sound is in the set, it is quiet beside the other effects, and
// its end runs on into its start, no further than from one sample to the next inside it, so that
// it repeats without a click.
TEST_F(PalettePieces, ThePiecesThatMoveOrHumLoopAQuietSeamlessSound) {
    for (int theme = 0; theme < 4; ++theme)
        for (int offset : {206, 211, 219, 252, 274}) {
            const int id = CPieceTables::GetThemeBase(theme) + offset;
            SCOPED_TRACE(id);
            int32_t sound = -1;
            ASSERT_TRUE(assets.GetDataInt(id, 386, sound));
            ASSERT_NE(sound, -1);
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(assets.LoadAsset(sound, bytes)) << "sound " << sound;
            ASSERT_GT(bytes.size(), 44u);
            // The set's sounds are plain 16-bit mono WAVE: the samples follow a 44-byte header.
            std::vector<int16_t> pcm((bytes.size() - 44) / 2);
            std::memcpy(pcm.data(), bytes.data() + 44, pcm.size() * 2);
            ASSERT_GT(pcm.size(), 22050u) << "a second or more";
            int peak = 0, biggestStep = 0;
            for (size_t i = 0; i < pcm.size(); ++i) {
                peak = std::max(peak, std::abs(int(pcm[i])));
                if (i > 0) biggestStep = std::max(biggestStep, std::abs(pcm[i] - pcm[i - 1]));
            }
            EXPECT_LT(peak, 32767 / 5) << "sound " << sound << " stays under the other effects";
            EXPECT_GT(peak, 32767 / 50) << "sound " << sound << " is heard";
            EXPECT_LE(std::abs(pcm.front() - pcm.back()), biggestStep) << "sound " << sound << " loops";
        }
}

}  // namespace
