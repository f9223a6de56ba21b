// The track editor's budget on the content set: a track costs what the game's grid sums over the
// pieces it makes from the set (each piece's cost is data 406 of the editor values at its piece
// index), against the set's limits (data 407 on the 8 x 8 grid, 408 on the 16 x 16). A sensible
// small track fits; one crammed with stunts runs over; every track the set ships fits its grid.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/ContentAssets.h"
#include "app/RaceSetup.h"
#include "assets/AssetIds.h"
#include "assets/PieceTables.h"
#include "platform/fs.h"
#include "vehicle/VehicleTypes.h"
#include "world/AssetWorldServices.h"
#include "world/Placement.h"
#include "world/TrackObject.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"

namespace {

constexpr int kStart = 205;  // stands for the theme's start piece
constexpr int kCurve = 203;

class TrackCosts : public ::testing::Test {
protected:
    ContentAssets content;
    CAssetWorldServices services{&content.Assets(), nullptr};

    void SetUp() override {
        ASSERT_TRUE(content.Ready()) << "no content set: the build makes it in build*/content";
    }
    // The limit of the grid size, as the editor's panel reads it.
    float Limit(int gridSize) {
        float limit = 0.0f;
        content.Assets().GetDataFloat(assetid::kEditorValues, gridSize == 1 ? 408 : 407, limit);
        return limit;
    }
    // A world of the game's object types (the stunt pieces are the vehicle layer's).
    std::unique_ptr<CWorldContent> NewWorld(int theme, int gridSize) {
        content.Assets().SetWorldTheme(theme, true);
        auto world = std::make_unique<CWorldContent>(services);
        RegisterVehicleObjectTypes(world->Types());
        world->SetGridSize(gridSize);
        world->CreateWorld();
        ClearTrack(*world);
        return world;
    }
};

// A ring round the edge of the 8 x 8 grid, driven up the left column (x 0), along the far row
// (z 7), down the right column and back along the near row; each side is its six cells between
// the corner curves, filled in driving order with pieces given by their id less the theme's base.
// Whatever does not fit a side is refused there; the cells the ring covers are counted.
struct Ring {
    std::vector<int> sides[4];
};

int PlaceRing(CWorldContent& world, int theme, const Ring& ring) {
    const int base = CPieceTables::GetThemeBase(theme);
    // Each side's first cell, its step and the rotation that runs the route along it.
    const int startX[4] = {0, 1, 7, 6}, startZ[4] = {1, 7, 6, 0};
    const int stepX[4] = {0, 1, 0, -1}, stepZ[4] = {1, 0, -1, 0};
    int covered = 0;
    for (int side = 0; side < 4; ++side) {
        int x = startX[side], z = startZ[side], used = 0;
        for (int offset : ring.sides[side]) {
            const int id = offset == kStart ? CPieceTables::GetStartPieceId(theme) : base + offset;
            CTrackObject* piece = PlaceTrackPiece(world, id, x, z, side);
            EXPECT_NE(piece, nullptr) << id << " at " << x << "," << z;
            if (!piece) return covered;
            const int length = int(piece->Footprint().size());
            x += stepX[side] * length, z += stepZ[side] * length, used += length;
        }
        EXPECT_EQ(used, 6) << "side " << side << " is six cells";
        covered += used;
    }
    for (const auto& [x, z] : {std::pair{0, 0}, {0, 7}, {7, 7}, {7, 0}})
        covered += PlaceTrackPiece(world, base + kCurve, x, z, 0) != nullptr;
    return covered;
}

TEST_F(TrackCosts, ASensibleSmallTrackFitsTheBudgetAndOneCrammedWithStuntsDoesNot) {
    // Three stunts (barrel, loop, cannon), a booster and four pickup pads on a ring of 28 cells;
    // inside it a plaything in each corner, a hill in the middle and scenery along the ring.
    const Ring sensible{{{kStart, 201, 207, 241},
                         {240, 202, 201, 206, 201},
                         {226, 201, 243, 201, 201, 247},
                         {201, 201, 201, 201, 201, 201}}};
    const int playthings[4][3] = {{248, 1, 1}, {277, 6, 6}, {251, 1, 6}, {249, 6, 1}};
    const int scenery[14][3] = {{260, 2, 1}, {262, 3, 1}, {266, 4, 1}, {264, 5, 1}, {261, 2, 6},
                                {265, 3, 6}, {263, 4, 6}, {269, 5, 6}, {268, 1, 2}, {276, 1, 3},
                                {278, 1, 4}, {272, 6, 3}, {271, 6, 4}, {279, 6, 5}};
    // Every cell of the ring a stunt piece, but for the start and the corners.
    const Ring crammed{
        {{kStart, 202, 207}, {226, 224, 202, 226, 224}, {207, 202, 226}, {219, 202, 224, 226}}};

    for (int theme = 0; theme < theme::kCount; ++theme) {
        SCOPED_TRACE(theme);
        const int base = CPieceTables::GetThemeBase(theme);
        {
            auto world = NewWorld(theme, 0);
            EXPECT_EQ(PlaceRing(*world, theme, sensible), 28);
            for (const auto& p : playthings)
                EXPECT_NE(PlaceTrackPiece(*world, base + p[0], p[1], p[2], 0), nullptr);
            for (const auto& [x, z] : {std::pair{3, 3}, {4, 3}, {3, 4}, {4, 4}})
                SetCellHeight(*world, x, z, 8.0f * float(1 + (x + z) % 2));
            for (const auto& p : scenery)
                EXPECT_NE(PlaceTrackPiece(*world, base + p[0], p[1], p[2], 0), nullptr);
            const float cost = world->GetWorldGrid()->GetTrackCost();
            std::printf("theme %d: a sensible 8 x 8 track costs %.0f of %.0f\n", theme, cost, Limit(0));
            EXPECT_GT(cost, Limit(0) * 0.5f) << "it fills a good part of the budget";
            EXPECT_LE(cost, Limit(0));
        }
        {
            auto world = NewWorld(theme, 0);
            EXPECT_EQ(PlaceRing(*world, theme, crammed), 28);
            const float cost = world->GetWorldGrid()->GetTrackCost();
            std::printf("theme %d: a ring of stunts costs %.0f of %.0f\n", theme, cost, Limit(0));
            EXPECT_GT(cost, Limit(0));
        }
    }
}

// The game tracks and the campaign's races, loaded as the game loads them, each within the budget
// of its grid: the editor takes any of them in and lets the player go on building.
TEST_F(TrackCosts, EveryTrackOfTheSetFitsItsGridsBudget) {
    int tracks = 0;
    for (const char* folder : {"GameTracks", "CampaignTracks"})
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() != ".trk") continue;
            SCOPED_TRACE(entry.path().string());
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(pf::ReadWholeFile(entry.path().string(), bytes));
            auto world = NewWorld(theme::kCity, 0);
            std::string error;
            ASSERT_TRUE(world->LoadTrackBytes(bytes.data(), bytes.size(), &error)) << error;
            const float cost = world->GetWorldGrid()->GetTrackCost();
            EXPECT_GT(cost, 0.0f);
            EXPECT_LE(cost, Limit(world->GetGridSizeIndex()));
            ++tracks;
        }
    EXPECT_GE(tracks, 29) << "eight game tracks and the campaign's 21";
}

}  // namespace
