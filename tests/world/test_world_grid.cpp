// The world grid and its pieces: coordinates, rotations, footprints, the placement rules and
// the grid's way to and from a track record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>

#include "base/BrevanBytes.h"

#include "WorldFixture.h"
#include "assets/AssetHost.h"
#include "assets/AssetMan.h"
#include "world/AssetWorldServices.h"
#include "world/Placement.h"
#include "world/TrackFile.h"
#include "world/TrackObject.h"

namespace {

void brevan_put(uint8_t* p, int32_t v) { brevan::Put32(p, uint32_t(v)); }

TEST(WorldGridCoordinates, WorldToCellAndBack) {
    struct Case {
        float world;
        int cell;
    } cases[] = {{-115.0f, 0}, {-115.5f, -1}, {-84.1f, 0}, {-84.0f, 1},
                 {139.9f, 7},  {140.0f, 8},   {396.0f, 16}};
    // Cells are 32 units wide, counted from -116: -84 starts cell 1, 140 is the first value past
    // an 8 wide grid and 396 the first past a 16 wide one. At the low edge -115.5 still gives -1
    // and -115 gives 0, so a caller must expect results outside the grid on both sides.
    for (Case c : cases) EXPECT_EQ(CWorldGrid::WorldToCellX(c.world), c.cell) << c.world;
    // The result is the cell's centre, -100 + 32 * cell: 7 gives -100 + 224 = 124.
    for (auto [cell, world] : {std::pair{0, -100.0f}, {7, 124.0f}, {15, 380.0f}})
        EXPECT_EQ(CWorldGrid::CellToWorldX(cell), world);
    // Fractions of a cell are dropped before the conversion: 4.7 counts as 4 and gives 28, 2.2
    // counts as 2 and gives -100 + 64 = -36.
    const CVector centre = CWorldGrid::CellToWorld(CVector(4.7f, 0, 2.2f));
    EXPECT_EQ(centre, CVector(28.0f, 0.0f, -36.0f));
}

TEST(TrackObjectRotation, OffsetsMasksAndFacing) {
    struct Offset {
        int rotation, dx, dz;
    } offsets[] = {{0, 1, 0}, {1, 0, -1}, {2, -1, 0}, {3, 0, 1}, {-1, 0, 0}};
    for (Offset o : offsets) {
        // One step of rotation takes (dx, dz) to (dz, -dx), so (1, 0) goes through (0, -1), (-1,
        // 0) and (0, 1). The invalid rotation -1 gives (0, 0), which is the piece's own cell.
        const auto [dx, dz] = CTrackObject::RotateCellOffset(1, 0, o.rotation);
        EXPECT_EQ(dx, o.dx) << o.rotation;
        EXPECT_EQ(dz, o.dz) << o.rotation;
    }
    struct Mask {
        int mask, rotation, turned;
    } masks[] = {{1, 1, 2}, {1, 2, 4}, {1, 3, 8}, {8, 1, 1}, {5, 1, 10}, {3, 3, 9}, {31, 0, 15}};
    // The mask turns as a four bit ring, one bit to the left for each step: 3 turned by 3 is
    // binary 11000, whose fifth bit wraps round to bit 0 and gives 9. Bits above the low four are
    // dropped, so 31 becomes 15 even without a turn.
    for (Mask m : masks)
        EXPECT_EQ(CTrackObject::RotateEdgeMask(m.mask, m.rotation), m.turned) << m.mask << " r" << m.rotation;

    CTrackObject piece(15201);
    for (int r = 0; r < 4; ++r) {
        piece.SetRotation(r);
        EXPECT_EQ(piece.GetRotation(), r);
    }
    // A diagonal direction matches a facing along x as well as one along z, so the order of the
    // tests decides the result.
    piece.SetForward(CVector(-1, 0, -1));
    EXPECT_EQ(piece.GetRotation(), 0) << "the z test comes first";
    // Rotations outside 0 to 3 are not wrapped: 7 reads back as -1, not as 3.
    piece.SetRotation(7);
    EXPECT_EQ(piece.GetRotation(), -1);
}

TEST(TrackObjectData, PieceIndexAndFootprintText) {
    for (auto [id, index] :
         {std::pair{16000, -1}, {15201, 1}, {18299, 99}, {17000, -1}, {19000, -1}, {15000, -1}})
        EXPECT_EQ(CTrackObject::GetPieceIndex(id), index) << id;
    using O = std::vector<CTrackObject::Offset>;
    struct Case {
        const char* text;
        O cells;
    } cases[] = {
        {"", {{0, 0}}},         {"(0,0)(0,1)", {{0, 0}, {0, 1}}}, {"(0,0)(1.9,-1.9)", {{0, 0}, {1, -1}}},
        {"(0,0)(1,", {{0, 0}}}, {"(0,0)x(1,1)", {{0, 0}}},        {"garbage", {{0, 0}}},
        {"(1e30,0)", {{0, 0}}},
    };
    // Parsing stops at the first text that is no well-formed offset and keeps what came before it.
    // Fractions are cut towards zero, so (1.9,-1.9) is (1, -1), and a number such as 1e30, too
    // large for an int, is not taken. With nothing usable the result is the single cell (0, 0), so
    // a piece covers at least its own cell.
    for (const Case& c : cases) EXPECT_EQ(CTrackObject::ParseFootprint(c.text), c.cells) << c.text;
}

TEST(WorldGridPieces, MultiCellPieceLinksAndRemovesAsOne) {
    WorldTest t;
    // Unrotated, this piece covers its own cell and the one at (0, -1), here (3, 3) and (3, 2).
    // Both cells return the same object, and only the second counts as linked.
    CTrackObject* piece = PlaceLoadedPiece(*t.world, 15202, 3, 3, 0, 0.0f);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(t.Grid().GetPiece(3, 3), piece);
    EXPECT_EQ(t.Grid().GetPiece(3, 2), piece);
    EXPECT_TRUE(t.Grid().IsLinkedCell(3, 2));
    EXPECT_FALSE(t.Grid().IsLinkedCell(3, 3));
    // The removal starts from the linked cell on purpose: it must find the piece's own cell and
    // empty that too, or (3, 3) would go on pointing at a removed piece.
    EXPECT_TRUE(t.Grid().RemovePiece(3, 2));
    EXPECT_EQ(t.Grid().GetPiece(3, 3), nullptr);
    EXPECT_EQ(t.Grid().GetPiece(3, 2), nullptr);
    EXPECT_FALSE(t.Grid().RemovePiece(3, 3));
}

TEST(WorldGridPieces, RefusedPlacementsChangeNothing) {
    WorldTest t;
    CTrackObject* neighbour = PlaceLoadedPiece(*t.world, 15201, 7, 7, 0, 0.0f);
    ASSERT_NE(neighbour, nullptr);
    // The count is taken after the neighbour is placed, so a refused piece that was created but
    // not cleaned up shows as a difference at the end.
    const std::size_t objects = t.world->GetObjectList().size();
    // The four-cell piece at (7, 7) would cover (7, 7) and then leave the grid: the piece
    // already there must survive.
    EXPECT_EQ(PlaceLoadedPiece(*t.world, 15204, 7, 7, 0, 0.0f), nullptr);
    // Rotations 4 and -1 lie just outside the valid 0 to 3, and column 8 is the first one outside
    // an 8 wide grid.
    EXPECT_EQ(PlaceLoadedPiece(*t.world, 15201, 2, 2, 4, 0.0f), nullptr);
    EXPECT_EQ(PlaceLoadedPiece(*t.world, 15201, 2, 2, -1, 0.0f), nullptr);
    EXPECT_EQ(PlaceLoadedPiece(*t.world, 15201, 8, 0, 0, 0.0f), nullptr);
    EXPECT_EQ(PlaceTrackPiece(*t.world, 15204, 7, 7, 0), nullptr);
    // The comparison is by pointer: a neighbour that was removed and then put back as a new object
    // would fail here.
    EXPECT_EQ(t.Grid().GetPiece(7, 7), neighbour);
    EXPECT_EQ(t.world->GetObjectList().size(), objects) << "refused pieces leave no object behind";
}

TEST(PlacementRules, FitDependsOnTheRotation) {
    WorldTest t;
    ClearTrack(*t.world);
    // (0,-1) turned: r0 -> (0,-1), r1 -> (-1,0), r2 -> (0,1), r3 -> (1,0).
    struct Case {
        int x, z, rotation;
        bool fits;
    } cases[] = {{7, 3, 3, false}, {7, 3, 1, true},  {3, 0, 0, false},
                 {3, 0, 2, true},  {0, 3, 1, false}, {3, 7, 2, false}};
    // The second cell decides each case: (7, 3) turned by 3 needs (8, 3) and is refused, turned by
    // 1 it needs (6, 3) and fits. (3, 0) fails unturned at (3, -1) but fits turned by 2 at (3, 1).
    for (Case c : cases) {
        CTrackObject* p = PlaceTrackPiece(*t.world, 15202, c.x, c.z, c.rotation);
        EXPECT_EQ(p != nullptr, c.fits) << c.x << "," << c.z << " r" << c.rotation;
    }
}

// A content set whose flat ground asset makes a plain object: levelling a cell, which puts the
// flat ground back, must not leave that object behind, off the grid, one more each time.
TEST(PlacementRules, FlatGroundThatMakesNoPieceLeavesNoObjectBehind) {
    WorldTest t;
    t.services.objectTypes[15270] = 4;  // a plain world object
    const std::size_t objects = t.world->GetObjectList().size();
    // Height 0 means flat ground, so each call asks for asset 15270, which makes no track piece
    // here. Three rounds make a leak of one object per call plain.
    for (int i = 0; i < 3; ++i) SetCellHeight(*t.world, 3, 3, 0.0f);
    EXPECT_EQ(t.world->GetObjectList().size(), objects);
}

TEST(PlacementRules, HeightsAndGroundTiles) {
    WorldTest t;
    ClearTrack(*t.world);
    // Heights come in levels of 8. A raised cell without a piece has no piece object, only a
    // ground object: 15292 at level 1 (8) and 15294 at level 2 (16).
    for (auto [x, z, h] : {std::tuple{2, 2, 16.0f}, {3, 2, 16.0f}, {2, 3, 16.0f}, {3, 3, 8.0f}})
        SetCellHeight(*t.world, x, z, h);
    EXPECT_EQ(t.Grid().GetGroundObject(2, 2)->GetAssetId(), 15294);
    EXPECT_EQ(t.Grid().GetGroundObject(3, 3)->GetAssetId(), 15292);
    // The footprint takes in all four cells raised above, at 16, 16, 16 and 8. The lowest wins and
    // the other three are brought down to 8, so the piece does not hang over any of its cells.
    CTrackObject* big = PlaceTrackPiece(*t.world, 15204, 2, 2, 0);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->GetPosition().y, 8.0f) << "a raisable piece stands on the lowest of its cells";
    for (auto [x, z] : {std::pair{2, 2}, {3, 2}, {2, 3}, {3, 3}}) {
        EXPECT_EQ(t.Grid().GetHeight(x, z), 8.0f);
        EXPECT_EQ(t.Grid().GetGroundObject(x, z)->GetAssetId(), 15230) << "level 1 under a kind-0 piece";
    }

    // A piece that cannot be raised flattens what it covers.
    SetCellHeight(*t.world, 5, 5, 24.0f);
    ASSERT_NE(PlaceTrackPiece(*t.world, 15211, 5, 5, 0), nullptr);
    // Flattening takes the ground object away and sets the height back to -1, the same state as a
    // cell that was never raised.
    EXPECT_EQ(t.Grid().GetGroundObject(5, 5), nullptr);
    EXPECT_EQ(t.Grid().GetCell(5, 5).height, -1.0f);

    // A kind-2 piece takes tile 12 at level 3 and tile 13 on flat ground.
    SetCellHeight(*t.world, 6, 6, 24.0f);
    ASSERT_NE(PlaceTrackPiece(*t.world, 15225, 6, 6, 1), nullptr);
    EXPECT_EQ(t.Grid().GetGroundObject(6, 6)->GetAssetId(), 1177);
    ASSERT_NE(PlaceTrackPiece(*t.world, 15225, 0, 6, 1), nullptr);
    EXPECT_EQ(t.Grid().GetGroundObject(0, 6)->GetAssetId(), 1193);
    // This cell stands on a ground object although it is flat, and its stored height is 0 here
    // rather than the -1 of cells without one.
    EXPECT_EQ(t.Grid().GetCell(0, 6).height, 0.0f);
    // Kind -1 asks for bare ground, where the tile index follows the level: 24 / 8 = 3.
    EXPECT_EQ(GroundTileIndex(*t.world, -1, 24.0f), 3);

    // Raising a cell under a piece removes the piece with its whole footprint.
    SetCellHeight(*t.world, 3, 3, 16.0f);
    EXPECT_EQ(t.Grid().GetPiece(2, 2), nullptr);
    EXPECT_EQ(t.Grid().GetGroundObject(2, 2)->GetAssetId(), 15292) << "its raised cells keep their height";
    EXPECT_EQ(t.Grid().GetPiece(3, 3), nullptr);
    EXPECT_EQ(t.Grid().GetGroundObject(3, 3)->GetAssetId(), 15294);
    // Lowering to nothing gives flat ground back.
    SetCellHeight(*t.world, 3, 3, 0.0f);
    EXPECT_EQ(t.Grid().GetPiece(3, 3)->GetAssetId(), 15270);
    // Height 0 is stored as -1, and the flat ground comes back as a piece (15270), not as a ground
    // object.
    EXPECT_EQ(t.Grid().GetCell(3, 3).height, -1.0f);
    EXPECT_EQ(t.Grid().GetGroundObject(3, 3), nullptr);
}

TEST(PlacementRules, CoveringPartOfAPieceRemovesAllOfIt) {
    WorldTest t;
    ClearTrack(*t.world);
    ASSERT_NE(PlaceTrackPiece(*t.world, 15204, 2, 2, 0), nullptr);
    ASSERT_NE(PlaceTrackPiece(*t.world, 15201, 3, 3, 0), nullptr);
    // The three cells the new piece does not cover must get flat ground back, as they would
    // otherwise be holes in the track.
    for (auto [x, z] : {std::pair{2, 2}, {3, 2}, {2, 3}})
        EXPECT_EQ(t.Grid().GetPiece(x, z)->GetAssetId(), 15270);
    EXPECT_EQ(t.Grid().GetPiece(3, 3)->GetAssetId(), 15201);
}

TEST(PlacementRules, ClearTrackAndOneStartPiece) {
    WorldTest t;
    ClearTrack(*t.world);
    ASSERT_NE(PlaceTrackPiece(*t.world, 15205, 4, 4, 0), nullptr);
    // A track has at most one start piece, so placing this one at (1, 1) takes away the one at (4,
    // 4) and puts flat ground there.
    ASSERT_NE(PlaceTrackPiece(*t.world, 15205, 1, 1, 2), nullptr);
    EXPECT_EQ(t.Grid().GetPiece(4, 4)->GetAssetId(), 15270) << "a second start piece removes the first";
    ClearTrack(*t.world);
    int grounds = 0;
    for (int z = 0; z < 8; ++z)
        for (int x = 0; x < 8; ++x) {
            ASSERT_NE(t.Grid().GetPiece(x, z), nullptr);
            grounds += t.Grid().GetPiece(x, z)->GetAssetId() == 15270;
            EXPECT_EQ(t.Grid().GetGroundObject(x, z), nullptr);
        }
    EXPECT_EQ(grounds, 64);
    // One object for each of the 8 * 8 cells: the pieces cleared from the grid have also left the
    // world's object list.
    EXPECT_EQ(t.world->GetObjectList().size(), 64u);
}

// A track made in the world: start piece, a two-cell piece, raised cells, a kind-2 piece.
void BuildSampleTrack(CWorldContent& world, int n) {
    ClearTrack(world);
    PlaceTrackPiece(world, 15205, n / 2, n / 2, 0);
    // Rotation 1 turns the second cell from (0, -1) to (-1, 0), so the piece covers (2, 3) and (1,
    // 3).
    PlaceTrackPiece(world, 15202, 2, 3, 1);
    SetCellHeight(world, n - 1, 1, 16.0f);
    // The height has to be set before the piece is placed, because changing the height under a
    // piece removes the piece.
    SetCellHeight(world, 1, n - 1, 8.0f);
    PlaceTrackPiece(world, 15201, 1, n - 1, 3);
    // A kind-2 piece on flat ground also gets a ground object, which brings that combination into
    // the round trips.
    PlaceTrackPiece(world, 15225, 0, 0, 2);
}

TEST(TrackBinding, SaveLoadSaveIsByteForByte) {
    for (int index : {0, 1}) {
        WorldTest t(index);
        t.services.lighting = index == 0;
        BuildSampleTrack(*t.world, index == 0 ? 8 : 16);
        ASSERT_TRUE(t.world->SaveTrack("a.trk", 1));
        const std::vector<uint8_t> first = t.services.store["a.trk"];
        ASSERT_EQ(first.size(), trackfile::kRecordSize);

        // The second world starts with the other grid size and another theme, so the size, theme
        // and lighting checked below can only have come from the record.
        WorldTest u(1 - index);
        u.services.theme = 3;
        u.services.store = t.services.store;
        std::string error;
        ASSERT_TRUE(u.world->LoadTrack("a.trk", 1, &error)) << error;
        EXPECT_EQ(u.services.theme, 0);
        EXPECT_EQ(u.world->GetGridSizeIndex(), index);
        EXPECT_EQ(u.services.lighting, index == 0);
        // Saving what was loaded and comparing bytes covers all the record holds, including
        // heights and ground rotations that no single check here looks at.
        ASSERT_TRUE(u.world->SaveTrack("b.trk", 1));
        EXPECT_EQ(u.services.store["b.trk"], first) << "grid size index " << index;
    }
}

TEST(TrackBinding, RefusedTracksLeaveAFlatUsableGrid) {
    WorldTest t(1);
    BuildSampleTrack(*t.world, 16);
    std::vector<uint8_t> bad = t.world->BuildTrackRecord();
    // The version is stored low byte first at offset 12, so changing this byte alone makes it 6.
    bad[12] = 6;  // version 6
    std::string error;
    EXPECT_FALSE(t.world->LoadTrackBytes(bad.data(), bad.size(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(t.world->LoadTrack("missing.trk", 1));
    // A failed load keeps the 16 x 16 size but not the old track: the cells are back to flat
    // ground, so callers must not count on the former pieces after a refusal.
    EXPECT_EQ(t.Grid().GetWidth(), 16u);
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(t.Grid().GetPiece(x, z)->GetAssetId(), 15270);
    EXPECT_NE(t.world->GetBaseplate(), nullptr);
    EXPECT_NE(PlaceTrackPiece(*t.world, 15205, 8, 8, 0), nullptr) << "the grid is usable";
}

TEST(TrackBinding, AnOldTrackTakesItsOwnSize) {
    // An 8 x 8 version 2 track loaded while the world is 16 x 16 saves as an 8 x 8 record.
    std::vector<uint8_t> v2(28 + 8 * 96, 0);
    v2[12] = 2;
    v2[20] = 8;
    v2[24] = 8;
    // The version 2 layout has a 28 byte header, 8 cells of 12 bytes (96) to a column and, within
    // a cell, the height as a float followed by piece and rotation.
    auto cell = [&](int x, int z) { return v2.data() + 28 + 96 * x + 12 * z; };
    for (int x = 0; x < 8; ++x)
        for (int z = 0; z < 8; ++z) brevan_put(cell(x, z) + 4, -1);
    brevan_put(cell(4, 4) + 4, 16200);  // the ice start piece
    const float eight = 8.0f;
    std::memcpy(cell(1, 1), &eight, 4);
    WorldTest t(1);
    t.services.theme = 0;
    ASSERT_TRUE(t.world->LoadTrackBytes(v2.data(), v2.size()));
    EXPECT_EQ(t.world->GetGridSizeIndex(), 0);
    // Start pieces are matched by role, not by number: 16200 in ice becomes 15205 in jungle, since
    // the services' theme is 0.
    EXPECT_EQ(t.Grid().GetPiece(4, 4)->GetAssetId(), 15205);
    EXPECT_EQ(t.Grid().GetPiece(0, 0)->GetAssetId(), 15270) << "empty flat cells get ground";
    EXPECT_EQ(t.Grid().GetHeight(1, 1), 8.0f);
    const std::vector<uint8_t> saved = t.world->BuildTrackRecord();
    // Byte 20 holds the grid size index in the saved version 5 record, so 0 means 8 x 8; in the
    // version 2 input the same place held the width 8.
    EXPECT_EQ(saved[20], 0);
}

TEST(TrackBinding, VersionOneRaisedCellLoadsCleanly) {
    std::vector<uint8_t> v1(32 + 8 * 128, 0);
    v1[12] = 1;
    v1[20] = 8;
    v1[24] = 8;
    // Version 1 stores the height as a double, so the piece starts at byte 8 of the cell instead
    // of 4, and a column takes 8 * 16 = 128 bytes.
    auto cell = [&](int x, int z) { return v1.data() + 32 + 128 * x + 16 * z; };
    for (int x = 0; x < 8; ++x)
        for (int z = 0; z < 8; ++z) brevan_put(cell(x, z) + 8, -1);
    const double sixteen = 16.0;
    std::memcpy(cell(2, 2), &sixteen, 8);
    std::memcpy(cell(3, 2), &sixteen, 8);
    brevan_put(cell(3, 2) + 8, 15201);
    WorldTest t;
    ASSERT_TRUE(t.world->LoadTrackBytes(v1.data(), v1.size()));
    // Both cells are at level 2, but the ground object depends on what stands there: 15294 for
    // bare ground, 15231 under the piece.
    EXPECT_EQ(t.Grid().GetGroundObject(2, 2)->GetAssetId(), 15294);
    EXPECT_EQ(t.Grid().GetPiece(3, 2)->GetAssetId(), 15201);
    EXPECT_EQ(t.Grid().GetGroundObject(3, 2)->GetAssetId(), 15231);
    ClearTrack(*t.world);
    // Clearing removes the raised cells' ground objects and leaves the baseplate that came with
    // the load, hence 64 + 1.
    EXPECT_EQ(t.world->GetObjectList().size(), 64u + 1u) << "ground pieces and the baseplate";
}

}  // namespace

namespace {

TEST(WorldContentTrack, ThemeSwitchKeepsPiecesWithACounterpart) {
    WorldTest t;
    for (int id : {16201, 16203, 16200, 16270}) t.services.kinds[id] = 0;
    BuildSampleTrack(*t.world, 8);
    // The pointer is kept to prove that setting the same theme again does not rebuild the track: a
    // rebuilt piece could have the same asset id but would be another object.
    const CWorldObject* start = t.Grid().GetPiece(4, 4);
    t.world->SetTheme(0);
    EXPECT_EQ(t.Grid().GetPiece(4, 4), start) << "the same theme changes nothing";
    t.world->SetTheme(1);
    EXPECT_EQ(t.services.theme, 1);
    EXPECT_EQ(t.Grid().GetPiece(4, 4)->GetAssetId(), 16200) << "the ice start piece";
    EXPECT_EQ(t.Grid().GetPiece(1, 7)->GetAssetId(), 16201);
    // Piece, rotation and height have to survive together. This piece stands on a raised cell,
    // while (7, 1) below is raised without a piece.
    EXPECT_EQ(t.Grid().GetPiece(1, 7)->GetRotation(), 3);
    EXPECT_EQ(t.Grid().GetHeight(7, 1), 16.0f);
    EXPECT_EQ(t.Grid().GetPiece(0, 0)->GetAssetId(), 16225);
    EXPECT_EQ(t.Grid().GetPiece(5, 5)->GetAssetId(), 16270) << "flat ground becomes the theme's";
    EXPECT_EQ(t.world->GetBaseplate()->GetAssetId(), 16290);
}

// The baseplate is the one the services name: the final race's (17296) whatever the theme.
TEST(WorldContentTrack, TheBaseplateIsTheOneTheServicesName) {
    WorldTest t;
    t.services.baseplate = 17296;
    t.services.kinds[17296] = 0;
    // The size change makes the world build its baseplate anew, and this is where it asks the
    // services for the id.
    EXPECT_TRUE(t.world->ChangeGridSize(1));
    ASSERT_NE(t.world->GetBaseplate(), nullptr);
    EXPECT_EQ(t.world->GetBaseplate()->GetAssetId(), 17296);
}

// The game's services answer through the asset manager: the final node's baseplate in any theme.
TEST(WorldContentTrack, TheFinalRaceHasItsOwnBaseplate) {
    struct Host : CAssetHost {
        int GetCampaignNode() override { return node; }
        int node = -1;
    } host;
    SetAssetHost(&host);
    CAssetMan assets;
    CAssetWorldServices services(&assets, nullptr);
    const struct {
        int node, theme;
        bool large;
        int baseplate;
    } cases[] = {{-1, theme::kJungle, false, 15290},
                 {19, theme::kIce, true, 16291},
                 {20, theme::kJungle, false, 17296},
                 {20, theme::kCity, true, 17296}};
    for (const auto& c : cases) {
        host.node = c.node;
        assets.SetWorldTheme(c.theme, true);
        // The large grid adds one to the theme's id: 15290 for small jungle, 16291 for large ice.
        // Node 19 still follows the theme, while node 20 gives 17296 for either size.
        EXPECT_EQ(services.GetBaseplateId(c.large), c.baseplate) << c.node << " " << c.theme;
    }
    // The host is a local of this test, so the global pointer must be reset before it goes out of
    // scope, or later tests would call into a dead object.
    SetAssetHost(nullptr);
}

TEST(WorldContentTrack, GridSizeChangeKeepsTheLowCorner) {
    WorldTest t(1);
    BuildSampleTrack(*t.world, 16);
    ASSERT_EQ(t.Grid().GetPiece(8, 8)->GetAssetId(), 15205);
    // In the 16 x 16 sample the start piece is at (8, 8), just outside the 8 x 8 corner that
    // remains. The loop below makes sure it was dropped and not moved inside.
    EXPECT_TRUE(t.world->ChangeGridSize(0));
    EXPECT_EQ(t.world->GetGridSizeIndex(), 0);
    EXPECT_EQ(t.Grid().GetWidth(), 8u);
    EXPECT_EQ(t.Grid().GetPiece(2, 3)->GetAssetId(), 15202) << "inside the small grid: kept";
    EXPECT_EQ(t.Grid().GetPiece(1, 3)->GetAssetId(), 15202);
    EXPECT_EQ(t.world->GetBaseplate()->GetAssetId(), 15290);
    for (int z = 0; z < 8; ++z)
        for (int x = 0; x < 8; ++x)
            EXPECT_NE(t.Grid().GetPiece(x, z) ? t.Grid().GetPiece(x, z)->GetAssetId() : -1, 15205);
    EXPECT_TRUE(t.world->ChangeGridSize(1));
    EXPECT_EQ(t.Grid().GetWidth(), 16u);
    EXPECT_EQ(t.Grid().GetPiece(2, 3)->GetAssetId(), 15202) << "growing keeps the track in the low corner";
    // Cells gained by growing are filled with flat ground; what was cut off by the earlier shrink
    // does not come back.
    EXPECT_EQ(t.Grid().GetPiece(12, 12)->GetAssetId(), 15270);
    const std::vector<uint8_t> record = t.world->BuildTrackRecord();
    EXPECT_EQ(record[20], 1);
}

}  // namespace

namespace {

TEST(TrackObjectData, PaletteSlots) {
    struct Case {
        int id;
        bool placementHeight;
        bool found;
        int group, index;
    } cases[] = {{15205, false, true, 0, 0},   {16200, false, true, 0, 0},  {17200, false, true, 0, 0},
                 {15203, false, true, 0, 3},   {18235, false, true, 0, 29}, {2123, false, true, 0, 5},
                 {15240, false, true, 1, 0},   {17255, false, true, 1, 14}, {16262, false, true, 2, 0},
                 {15270, false, false, 3, -1}, {60000, true, true, 0, 11},  {15292, false, true, 0, 11}};
    for (const Case& c : cases) {
        // The value 99 is no expected result, so the checks show that both outputs are written
        // even when the function returns false, as for 15270 with group 3 and index -1.
        int group = 99, index = 99;
        // The theme plays no part in the slot: 15205, 16200 and 17200 all give group 0, index 0.
        // With placementHeight set, even 60000, which is no track piece, gets index 11, the same
        // slot as the raised ground 15292.
        EXPECT_EQ(CTrackObject::GetPaletteSlot(c.id, c.placementHeight, group, index), c.found) << c.id;
        EXPECT_EQ(group, c.group) << c.id;
        EXPECT_EQ(index, c.index) << c.id;
    }
}

}  // namespace

namespace {

// Every cell of the grid holds a piece or stands on ground: a car never falls through.
void ExpectNoHoles(CWorldContent& world, const std::string& what) {
    // The world must already have a grid, as the pointer is dereferenced unchecked.
    CWorldGrid& grid = *world.GetWorldGrid();
    for (uint32_t z = 0; z < grid.GetDepth(); ++z)
        for (uint32_t x = 0; x < grid.GetWidth(); ++x)
            EXPECT_TRUE(grid.GetPiece(int(x), int(z)) || grid.GetGroundObject(int(x), int(z)))
                << what << ": cell " << x << "," << z << " has neither piece nor ground";
}

// A cell of a version 4 or 5 record: both keep 64 cells a column, from byte 40 or 36.
void PutCell(std::vector<uint8_t>& r, int x, int z, float height, int piece, int rotation) {
    // The offset depends on the version in the buffer, so the header has to be written before the
    // first cell. Cell (5, 5) of a version 5 record is at 36 + 5120 + 80 = 5236.
    const std::size_t first = brevan::Get32(r.data() + 12) == 4 ? 40 : 36;
    uint8_t* c = r.data() + first + std::size_t(x) * 1024 + std::size_t(z) * 16;
    uint32_t bits;
    std::memcpy(&bits, &height, 4);
    brevan::Put32(c, bits);
    brevan_put(c + 4, piece);
    brevan_put(c + 8, rotation);
}

// An empty 8 x 8 track of version 5 (jungle) or 4.
std::vector<uint8_t> EmptyRecord(int version) {
    std::vector<uint8_t> r(trackfile::kRecordSize, 0);
    std::memcpy(r.data(), "ZIBO ZANK", 9);
    brevan_put(r.data() + 12, version);
    brevan_put(r.data() + 16, int(trackfile::kRecordSize));
    // Version 4 holds width and depth at bytes 20 and 24. Version 5 has the grid size index and
    // theme there, and the zeros already in place mean 8 x 8 and jungle.
    if (version == 4) {
        brevan_put(r.data() + 20, 8);
        brevan_put(r.data() + 24, 8);
    }
    for (int x = 0; x < 8; ++x)
        for (int z = 0; z < 8; ++z) PutCell(r, x, z, -1.0f, -1, 0);
    return r;
}

TEST(TrackBinding, HandMadeCellsLeaveNoHoleNoFloatingPieceAndNoStrays) {
    struct Case {
        const char* name;
        int version;
        void (*edit)(std::vector<uint8_t>&);
    } cases[] = {
        // A two-cell piece turned to cover (2, 2) and (2, 3), then a piece of its own on (2, 3).
        {"overlapping footprints, version 5", 5,
         [](std::vector<uint8_t>& r) {
             PutCell(r, 2, 2, -1.0f, 15202, 2);
             PutCell(r, 2, 3, -1.0f, 15201, 0);
         }},
        {"overlapping footprints, version 4", 4,
         [](std::vector<uint8_t>& r) {
             PutCell(r, 2, 2, -1.0f, 15202, 2);
             PutCell(r, 2, 3, -1.0f, 15201, 0);
         }},
        {"a piece on a height above the top level", 5,
         [](std::vector<uint8_t>& r) { PutCell(r, 5, 5, 56.0f, 15201, 1); }},
        {"bare ground above the top level", 4,
         [](std::vector<uint8_t>& r) { PutCell(r, 6, 6, 40.0f, -1, 0); }},
        // An accepted id whose asset makes a plain world object, not a track piece.
        {"a piece id that makes no track object", 5,
         [](std::vector<uint8_t>& r) { PutCell(r, 1, 1, -1.0f, 15203, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldTest t;
        t.services.objectTypes[15203] = 4;  // a plain world object
        std::vector<uint8_t> r = EmptyRecord(c.version);
        c.edit(r);
        std::size_t objects = 0;
        // The first load sets the object count and the next two must match it; anything a load
        // fails to remove would add up.
        for (int load = 0; load < 3; ++load) {
            std::string error;
            ASSERT_TRUE(t.world->LoadTrackBytes(r.data(), r.size(), &error)) << error;
            ExpectNoHoles(*t.world, c.name);
            // Every piece stands on its cell's ground.
            CWorldGrid& grid = t.Grid();
            for (int z = 0; z < 8; ++z)
                for (int x = 0; x < 8; ++x)
                    if (CTrackObject* p = grid.GetPiece(x, z); p && !grid.IsLinkedCell(x, z)) {
                        EXPECT_LE(p->GetPosition().y, grid.GetHeight(x, z) + 0.01f)
                            << "piece " << p->GetAssetId() << " at " << x << "," << z << " floats";
                    }
            if (load == 0) objects = t.world->GetObjectList().size();
            EXPECT_EQ(t.world->GetObjectList().size(), objects) << "load " << load << " left objects behind";
        }
        // A re-save keeps what the world shows: it reads back to the same record.
        const std::vector<uint8_t> saved = t.world->BuildTrackRecord();
        ASSERT_EQ(saved.size(), trackfile::kRecordSize);
        WorldTest u;
        // The second world needs the same object types, or 15203 would make a track piece there
        // and the two worlds could differ for that reason alone.
        u.services.objectTypes = t.services.objectTypes;
        ASSERT_TRUE(u.world->LoadTrackBytes(saved.data(), saved.size()));
        // The comparison is with the saved record, not with the hand-made one, because a load may
        // change cells, such as a height of 56 brought down to 24.
        EXPECT_EQ(u.world->BuildTrackRecord(), saved);
    }
}

TEST(TrackBinding, AboveTheTopLevelTheCellIsKeptRaised) {
    WorldTest t;
    std::vector<uint8_t> r = EmptyRecord(5);
    PutCell(r, 5, 5, 56.0f, 15201, 1);
    ASSERT_TRUE(t.world->LoadTrackBytes(r.data(), r.size()));
    // The top level is 3, so 56 (level 7) is cut to 3 * 8 = 24, and the piece is set down at that
    // height as well.
    EXPECT_EQ(t.Grid().GetHeight(5, 5), 24.0f) << "the highest ground the editor builds";
    EXPECT_EQ(t.Grid().GetPiece(5, 5)->GetPosition().y, 24.0f);
}

TEST(TrackBinding, SaveRefusesAGridItCannotWriteAndKeepsTheFile) {
    WorldTest t;
    BuildSampleTrack(*t.world, 8);
    ASSERT_TRUE(t.world->SaveTrack("AutoSaved.trk", 1));
    const std::vector<uint8_t> good = t.services.store["AutoSaved.trk"];
    // The world's size index says 16 x 16 while its grid is 8 x 8.
    t.world->SetGridSize(1);
    EXPECT_FALSE(t.world->SaveTrack("AutoSaved.trk", 1));
    // An empty record is how the builder reports that it cannot write. SaveTrack must stop there,
    // because storing the empty result would wipe out the earlier save.
    EXPECT_TRUE(t.world->BuildTrackRecord().empty());
    EXPECT_EQ(t.services.store["AutoSaved.trk"], good);
    // A world without a grid.
    TableWorldServices bare;
    bare.store = t.services.store;
    CWorldContent empty(bare);
    EXPECT_FALSE(empty.SaveTrack("AutoSaved.trk", 1));
    EXPECT_EQ(bare.store["AutoSaved.trk"], good);
}

TEST(TrackBinding, ALoadReadsNoMoreThanTheRecord) {
    WorldTest t;
    BuildSampleTrack(*t.world, 8);
    ASSERT_TRUE(t.world->SaveTrack("long.trk", 1));
    // The extra bytes are not zero, so they could not pass for unused cells if they were read as
    // part of the track.
    t.services.store["long.trk"].resize(3 * trackfile::kRecordSize, 0xEE);
    std::string error;
    EXPECT_TRUE(t.world->LoadTrack("long.trk", 1, &error)) << error;
    // Checking the limit passed to the services shows that the excess was not even asked for,
    // which a successful load alone would not prove.
    EXPECT_EQ(t.services.lastLoadLimit, trackfile::kRecordSize);
}

TEST(TrackBinding, TrackCostFollowsAnEmptiedGrid) {
    WorldTest t;
    t.services.floats[{40027, 406, 1}] = 25.0f;  // the straight, piece index 1
    ClearTrack(*t.world);
    ASSERT_NE(PlaceTrackPiece(*t.world, 15201, 3, 3, 0), nullptr);
    // The other 63 cells hold flat ground, so a total of exactly 25 also shows that ground adds no
    // cost here.
    ASSERT_EQ(t.Grid().GetTrackCost(), 25.0f);
    // This empties the grid directly instead of through the placement rules, so the running cost
    // has to be reset on this path too.
    t.world->ClearGridObjects();
    EXPECT_EQ(t.Grid().GetTrackCost(), 0.0f);
}

}  // namespace
