// World themes and piece tables: palette rows, remapping between themes, the extra set read
// from data, and lookups with values out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "assets/AssetIds.h"
#include "assets/PieceTables.h"

namespace {

// Data values of the piece-table asset, as (data id -> values); a missing id is unreadable.
struct FakeValues {
    // An id that is absent here makes a read fail. An id that is present but has too few values
    // does not: it yields the default.
    std::map<int, std::vector<int32_t>> values;
    int32_t defaultValue = 0;
    // Counts reads through all readers made from this object, to show that a walk over bad data
    // ends.
    int reads = 0;
    // The returned function keeps a pointer to this object, which must outlive each Build that
    // uses it. With the values {0}, index 0 and index 1 both read 0, the second one from the
    // default.
    CPieceTables::IntReader Reader() {
        return [this](int id, int index, int32_t& out) {
            ++reads;
            auto it = values.find(id);
            if (it == values.end()) return false;
            out = index >= 0 && size_t(index) < it->second.size() ? it->second[size_t(index)] : defaultValue;
            return true;
        };
    }
    // Gives the number of values really stored, which the reader alone cannot tell because it also
    // succeeds past the end.
    CPieceTables::CountReader Counter() {
        return [this](int id) {
            auto it = values.find(id);
            return it == values.end() ? 0 : int(it->second.size());
        };
    }
};

}  // namespace

TEST(PieceTables, ThemePalettesAndRemapping) {
    CPieceTables t;
    // Without readers there is no extra set, so theme 4 has no pieces and the remap to it below
    // gives -1.
    t.Build(nullptr, nullptr);
    struct Case {
        int piece, theme, expected;
    };
    // A remap finds the piece's group and position, then takes the piece at the same place in the
    // other theme. Most ids differ just in their thousands, but the start pieces do not follow
    // that: 15205 becomes 17200.
    const Case remaps[] = {
        {15246, theme::kIce, 16246},
        {15205, theme::kCity, 17200},  // start pieces differ
        {16200, theme::kDesert, 18205},
        {18262, theme::kJungle, 15262},
        {17277, theme::kDesert, 18277},
        {15201, theme::kJungle, 15201},
        {15999, theme::kIce, 15999},  // inside the table but no piece: unchanged
        {0, theme::kIce, -1},
        {-5, theme::kIce, -1},
        {70000, theme::kIce, -1},  // past the table
        {15246, 4, -1},
        {15246, -1, -1},
    };
    for (const Case& c : remaps)
        EXPECT_EQ(t.RemapPieceToTheme(c.piece, c.theme), c.expected) << c.piece << " to " << c.theme;

    EXPECT_EQ(t.GetPaletteEntry(0, theme::kJungle, 0), 15201);
    // Group 0 has 29 positions, so 28 is the last valid one and 29 gives -1.
    EXPECT_EQ(t.GetPaletteEntry(28, theme::kIce, 0), 16200);
    EXPECT_EQ(t.GetPaletteEntry(29, theme::kIce, 0), -1);
    EXPECT_EQ(t.GetPaletteEntry(14, theme::kCity, 2), 17260);
    EXPECT_EQ(t.GetPaletteEntry(-1, theme::kCity, 2), -1);
    EXPECT_EQ(t.GetPaletteEntry(0x10000, theme::kCity, 2), 17262);  // position taken as 16 bits
    EXPECT_EQ(t.GetPaletteEntry(0, 5, 0), -1);
    EXPECT_EQ(t.GetPaletteEntry(0, 0, 3), -1);
    // The last argument picks one of two images: for piece 15201 these are 15401 and 15301.
    EXPECT_EQ(t.GetPaletteImageId(0, theme::kJungle, 0, 0), 15401);
    EXPECT_EQ(t.GetPaletteImageId(0, theme::kJungle, 0, 1), 15301);
    EXPECT_EQ(t.GetPaletteImageId(40, theme::kJungle, 0, 1), -1);

    EXPECT_EQ(t.GetPieceGroup(16277), 1);
    EXPECT_EQ(t.GetPieceIndex(16277), 14);
    // Two values stand for "no piece": 255 for an id inside the table that is unused, and 3 for an
    // id outside the table's range, such as 0 or 99999.
    EXPECT_EQ(t.GetPieceGroup(15999), 255);
    EXPECT_EQ(t.GetPieceIndex(15999), -1);
    EXPECT_EQ(t.GetPieceGroup(0), 3);
    EXPECT_EQ(t.GetPieceGroup(99999), 3);
}

TEST(PieceTables, StaticRowsAndSpecialPieces) {
    EXPECT_EQ(CPieceTables::GetPaletteGroupSize(0), 29);
    EXPECT_EQ(CPieceTables::GetPaletteGroupSize(1), 15);
    EXPECT_EQ(CPieceTables::GetPaletteGroupSize(2), 15);
    EXPECT_EQ(CPieceTables::GetPaletteGroupEntry(2, theme::kDesert, 0), 18262);
    EXPECT_EQ(CPieceTables::GetPaletteGroupEntry(2, theme::kDesert, 15), -1);  // row end
    EXPECT_EQ(CPieceTables::GetPaletteGroupEntry(2, 200, 0), -1);              // no such theme
    EXPECT_EQ(CPieceTables::GetPaletteGroupEntry(0, theme::kDesert, -3), -1);

    // Both arrays are in theme order, which is not id order: the third theme uses the 18000 range
    // and the fourth the 17000 range.
    const int ground[] = {15270, 16270, 18270, 17270};
    const int start[] = {15205, 16200, 18205, 17200};
    for (int th = 0; th < theme::kCount; ++th) {
        EXPECT_EQ(CPieceTables::GetGroundPieceId(th), ground[th]);
        EXPECT_EQ(CPieceTables::GetStartPieceId(th), start[th]);
        // Baseplates follow the ground piece at fixed distances: for 15270 they are 15290 and
        // 15291, and theme piece 1 is 15292.
        EXPECT_EQ(CPieceTables::GetBaseplateId(th, false), ground[th] + 20);
        EXPECT_EQ(CPieceTables::GetBaseplateId(th, true), ground[th] + 21);
        EXPECT_EQ(CPieceTables::GetThemePieceId(th, 0), -1);
        EXPECT_EQ(CPieceTables::GetThemePieceId(th, 1), ground[th] + 22);
    }
    EXPECT_EQ(CPieceTables::GetThemePieceId(theme::kIce, 13), 2144);
    EXPECT_EQ(CPieceTables::GetThemePieceId(theme::kCity, 10), 3175);
    EXPECT_EQ(CPieceTables::GetThemePieceId(theme::kCity, 14), -1);
    EXPECT_EQ(CPieceTables::GetThemePieceId(theme::kCity, -1), -1);
    EXPECT_EQ(CPieceTables::GetGroundPieceId(4), -1);
    EXPECT_STREQ(CPieceTables::GetThemeTextureFolder(theme::kDesert), "worlds\\desert\\dshred\\");
    EXPECT_EQ(CPieceTables::GetThemeColourB(theme::kJungle), 0x008C6450u);
    EXPECT_EQ(CPieceTables::GetThemeColourA(theme::kIce), 0x00FFEBE6u);
}

TEST(PieceTables, ThemePieceIndexFromHeightAndKind) {
    std::map<int, int32_t> kinds = {{100, 0}, {101, 1}, {102, 2}, {103, 3}, {104, -4}};
    // Returns false for an unknown piece, which has to give -1 and not be taken for kind 0.
    auto kindOf = [&](int piece, int32_t& kind) {
        auto it = kinds.find(piece);
        if (it == kinds.end()) return false;
        kind = it->second;
        return true;
    };
    struct Case {
        int piece;
        float height;
        int expected;
    };
    // Without a piece, heights 0, 8, 16 and 24 give 0 to 3, and the change from 1 to 2 lies
    // between 10.4 and 10.6. With a piece the kind selects other indexes: kind 1 at 16 gives 5,
    // and kind 2 at 8 gives 10 but at 0 gives 13. NaN and 1e30 cannot be converted to an int in
    // defined C++, so they must be refused as floats.
    const Case cases[] = {
        {-1, 10.6f, 2}, {-1, 8, 1},    {-1, 16, 2},     {-1, 24, 3},  {-1, 0, 0},   {-1, 10.4f, 1},
        {-1, 30.4f, 3}, {-1, 36, -1},  {-1, -10, -1},   {100, 0, 0},  {101, 16, 5}, {100, 24, 6},
        {102, 0, 13},   {102, 8, 10},  {102, 24, 12},   {103, 0, -1}, {104, 0, -1}, {999, 0, -1},
        {100, 40, -1},  {-1, NAN, -1}, {-1, 1e30f, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPieceTables::GetThemePieceIndex(c.piece, c.height, kindOf), c.expected)
            << c.piece << " at " << c.height;
}

TEST(PieceTables, ExtraSetFromData) {
    FakeValues data;
    // Each group has its own id holding the index where its entries start in the common list. No
    // start is given for group 2.
    data.values[dataid::kSet4GroupStart] = {0};
    data.values[dataid::kSet4GroupStart + 1] = {3};
    // group 0: 15246, 12000 then the end; group 1 from index 3: 70001, 70002.
    data.values[dataid::kSet4Entries] = {15246, 12000, 0, 70001, 70002};
    CPieceTables t;
    t.Build(data.Reader(), data.Counter());
    EXPECT_EQ(t.GetPaletteEntry(0, 4, 0), 15246);
    EXPECT_EQ(t.GetPaletteEntry(1, 4, 0), 12000);
    EXPECT_EQ(t.GetPaletteEntry(2, 4, 0), -1);
    // Position 1 of group 1 is read at index 3 + 1 = 4.
    EXPECT_EQ(t.GetPaletteEntry(1, 4, 1), 70002);
    EXPECT_EQ(t.GetPalette(4, 2).size(), 0u);  // its start is unreadable: skipped
    // An id listed twice keeps the record written last: set 4 comes after the themes.
    EXPECT_EQ(t.GetPieceIndex(15246), 0);
    // 12000 is at position 1 of group 0 in the extra set, so it becomes the ice piece at that
    // position. 15246 is now at position 0 and becomes 16201, where it gave 16246 without the
    // extra set.
    EXPECT_EQ(t.RemapPieceToTheme(12000, theme::kIce), 16206);
    EXPECT_EQ(t.RemapPieceToTheme(15246, theme::kIce), 16201);
}

TEST(PieceTables, ExtraSetEndsOnBadData) {
    // A default above zero and reads that never fail would have walked the list for ever.
    FakeValues endless;
    // Past the single stored entry each read succeeds with 15300, so no 0 ever ends the group. The
    // stored count has to stop the walk.
    endless.defaultValue = 15300;
    endless.values[dataid::kSet4GroupStart] = {0};
    endless.values[dataid::kSet4Entries] = {15201};
    CPieceTables t;
    t.Build(endless.Reader(), endless.Counter());
    EXPECT_EQ(t.GetPalette(4, 0).size(), 1u);
    EXPECT_LT(endless.reads, 100);

    // Ids that no asset can have, a negative start, and reads that fail.
    FakeValues odd;
    odd.values[dataid::kSet4GroupStart] = {0};
    odd.values[dataid::kSet4GroupStart + 1] = {-7};
    odd.values[dataid::kSet4Entries] = {2000000000};
    // Builds into the same object again. Group 0 held 15201 before, so an empty group also shows
    // that a new build drops the old set.
    t.Build(odd.Reader(), odd.Counter());
    EXPECT_TRUE(t.GetPalette(4, 0).empty());
    EXPECT_TRUE(t.GetPalette(4, 1).empty());
    // The huge id must neither enlarge the table nor be looked up in it, and counts as out of
    // range.
    EXPECT_EQ(t.GetPieceGroup(2000000000), 3);
}
