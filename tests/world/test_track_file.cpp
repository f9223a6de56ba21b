// The track record: the version 5 layout byte by byte, round trips, the upgrade of the four
// older versions and what the reader refuses or cleans.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "assets/PieceTables.h"
#include "assets/TrackFileList.h"
#include "base/BrevanBytes.h"
#include "world/TrackFile.h"

using namespace trackfile;

namespace {

// The unsigned value from Get32 is cast to signed, so the bytes FF FF FF FF of an empty cell's
// piece compare as -1.
int32_t I32At(const std::vector<uint8_t>& r, std::size_t at) { return int32_t(brevan::Get32(r.data() + at)); }
float F32At(const std::vector<uint8_t>& r, std::size_t at) {
    uint32_t bits = brevan::Get32(r.data() + at);
    float f;
    // The stored word holds the float's bit pattern, so it is copied bit for bit; converting the
    // number instead would turn the bits of 16.0f into a huge integer value.
    std::memcpy(&f, &bits, 4);
    return f;
}
// Cells lie column by column after a 36 byte header: 64 cells of 16 bytes make the 1024 byte
// stride along x, whatever the grid size. Cell (4, 4) is at 36 + 4096 + 64 = 4196, and (63, 63) at
// 65556, so the cell area ends at 65572.
std::size_t CellAt(int x, int z) { return 36 + std::size_t(x) * 1024 + std::size_t(z) * 16; }

struct TrackFileTest : ::testing::Test {
    // Both inputs are empty, so what the reader accepts or drops in these tests does not depend on
    // loaded content.
    void SetUp() override { tables.Build({}, {}); }
    CPieceTables tables;
};

// An 8 x 8 jungle track: the start piece, a two-cell piece and a raised cell.
STrackLayout SampleTrack() {
    STrackLayout t;
    t.Reset(0, theme::kJungle);
    t.lightingFlag = 1;
    t.routeComplete = true;
    // The initialiser order is height, piece, rotation, ground rotation. Height -1 stands for a
    // cell that is not raised, and piece -1 for no piece.
    t.At(4, 4) = {-1.0f, 15205, 2, 0};
    t.At(2, 3) = {-1.0f, 15202, 1, 0};
    t.At(6, 1) = {16.0f, -1, 0, 0};
    t.At(6, 2) = {8.0f, 15201, 3, 3};
    return t;
}

TEST_F(TrackFileTest, VersionFiveRecordHasItsFieldsAtTheirOffsets) {
    const std::vector<uint8_t> r = WriteTrackRecord(SampleTrack());
    // The size is fixed: 36 header bytes, 64 * 64 * 16 = 65536 for the cells and 4 after them. An
    // 8 x 8 track fills only a corner of the area.
    ASSERT_EQ(r.size(), 65576u);
    EXPECT_EQ(std::memcmp(r.data(), "ZIBO ZANK\0\0\0", 12), 0);
    struct Field {
        const char* name;
        std::size_t at;
        int32_t value;
    } fields[] = {
        {"version", 12, 5},
        {"size", 16, 65576},
        {"grid size index", 20, 0},
        {"theme", 24, 0},
        {"lighting flag", 28, 1},
        {"reserved", 32, 0},
        {"start piece", CellAt(4, 4) + 4, 15205},
        {"start rotation", CellAt(4, 4) + 8, 2},
        {"empty cell piece", CellAt(0, 0) + 4, -1},
        {"empty cell rotation", CellAt(0, 0) + 8, 0},
        {"ground rotation", CellAt(6, 2) + 12, 3},
        {"outside the grid", CellAt(8, 0) + 4, -1},
        {"last cell of the area", CellAt(63, 63) + 4, -1},
    };
    for (const Field& f : fields) EXPECT_EQ(I32At(r, f.at), f.value) << f.name;
    EXPECT_EQ(F32At(r, CellAt(0, 0)), -1.0f);
    EXPECT_EQ(F32At(r, CellAt(6, 1)), 16.0f);
    // Only the height tells the two kinds of empty cell apart: -1 inside the grid, 0 outside,
    // while the piece is -1 in both. A writer that filled the whole area alike would change the
    // bytes of the record.
    EXPECT_EQ(F32At(r, CellAt(8, 0)), 0.0f) << "cells outside the grid keep height 0";
    EXPECT_EQ(r[65572], 1);
    // The route flag takes one byte of the last four; the OR is 0 only when all three bytes after
    // it are 0.
    EXPECT_EQ(r[65573] | r[65574] | r[65575], 0);
}

TEST_F(TrackFileTest, VersionFiveRoundTripsByteForByte) {
    for (int index : {0, 1}) {
        for (int t = 0; t < theme::kCount; ++t) {
            STrackLayout track;
            track.Reset(index, t);
            track.lightingFlag = t % 2;
            track.routeComplete = index == 1;
            const int n = track.GridCells();
            // The ids are built from the theme because the reader drops a piece of another theme
            // from a version 5 record, and the second write would then differ from the first.
            track.At(n / 2, n / 2) = {-1.0f, CPieceTables::GetStartPieceId(t), 1, 0};
            track.At(n - 1, n - 1) = {24.0f, CPieceTables::GetThemeBase(t) + 203, 3, 3};
            track.At(0, n - 1) = {0.0f, CPieceTables::GetThemeBase(t) + 201, 2, 2};
            const std::vector<uint8_t> first = WriteTrackRecord(track);
            STrackLayout back;
            std::string error;
            // The theme argument stays at jungle while the record's theme varies, so the check on
            // back.theme shows that a version 5 record brings its own theme.
            ASSERT_TRUE(ParseTrackRecord(first.data(), first.size(), theme::kJungle, tables, back, &error))
                << error;
            EXPECT_EQ(back.theme, t);
            EXPECT_EQ(back.gridSizeIndex, index);
            EXPECT_EQ(WriteTrackRecord(back), first) << "index " << index << " theme " << t;
        }
    }
}

// Independent writers of the older layouts: (first cell, column stride, cell size).
std::vector<uint8_t> OldRecord(int version, int width, int depth) {
    // A width or depth below 1 is replaced by 1 for the size calculation only. The header still
    // gets the bad value, which lets the -1 x 8 case reach the reader in a real buffer.
    const std::size_t need = BytesNeeded(version, width > 0 ? width : 1, depth > 0 ? depth : 1);
    // The depth field ends at byte 28, so a shorter buffer would be overrun by the header writes
    // below.
    std::vector<uint8_t> r(std::max<std::size_t>(need, 28), 0);
    std::memcpy(r.data(), "ZIBO ZANK", 9);
    brevan::Put32(r.data() + 12, uint32_t(version));
    brevan::Put32(r.data() + 20, uint32_t(width));
    brevan::Put32(r.data() + 24, uint32_t(depth));
    return r;
}

void PutOldCell(std::vector<uint8_t>& r, int version, int x, int z, double height, int piece, int rotation) {
    // The tables are indexed by version, with slot 0 as a filler. Version 1 cells take 16 bytes
    // because the height is a double (8 + 4 + 4), version 2 cells take 12 with a float. Versions 3
    // and 4 have a fourth word, which this writer leaves as it was.
    static const std::size_t first[] = {0, 32, 28, 40, 40}, stride[] = {0, 128, 96, 128, 1024},
                             size[] = {0, 16, 12, 16, 16};
    uint8_t* c =
        r.data() + first[version] + stride[version] * std::size_t(x) + size[version] * std::size_t(z);
    if (version == 1) {
        uint64_t bits;
        std::memcpy(&bits, &height, 8);
        // The low word goes first, which keeps the double's eight bytes in little-endian order.
        // The pointer then moves past the height, so piece and rotation are written the same way
        // for all four versions.
        brevan::Put32(c, uint32_t(bits));
        brevan::Put32(c + 4, uint32_t(bits >> 32));
        c += 8;
    } else {
        float f = float(height);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        brevan::Put32(c, bits);
        c += 4;
    }
    brevan::Put32(c, uint32_t(piece));
    brevan::Put32(c + 4, uint32_t(rotation));
}

TEST_F(TrackFileTest, OlderVersionsAreUpgradedIntoTheCurrentTheme) {
    struct Case {
        int version;
        int size;
    };
    // Only version 4 is tried at 16 x 16, as the reader refuses that size for version 3 (see
    // DamagedRecordsAreRefused).
    for (Case c : {Case{1, 8}, Case{2, 8}, Case{3, 8}, Case{4, 8}, Case{4, 16}}) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " size " + std::to_string(c.size));
        std::vector<uint8_t> r = OldRecord(c.version, c.size, c.size);
        // Every cell starts with what an old editor wrote for empty ground.
        for (int x = 0; x < c.size; ++x)
            for (int z = 0; z < c.size; ++z) PutOldCell(r, c.version, x, z, 0.0, -1, 0);
        PutOldCell(r, c.version, 4, 4, 0.0, 16200, 2);   // the ice start piece
        PutOldCell(r, c.version, 1, 2, 8.0, 16201, 1);   // an ice piece on a raised cell
        PutOldCell(r, c.version, 3, 0, 16.0, 16270, 0);  // ice flat ground under a raised cell
        PutOldCell(r, c.version, 5, 5, -4.0, -1, 0);     // a negative height
        STrackLayout t;
        std::string error;
        // The old headers written here hold no theme, so the caller's one decides. Pieces move
        // over by their number within the theme: 16201 becomes 17201.
        ASSERT_TRUE(ParseTrackRecord(r.data(), r.size(), theme::kCity, tables, t, &error)) << error;
        EXPECT_EQ(t.version, c.version);
        EXPECT_EQ(t.theme, theme::kCity);
        EXPECT_EQ(t.GridCells(), c.size);
        EXPECT_EQ(t.At(4, 4).piece, 17200) << "the start piece becomes the city's";
        EXPECT_EQ(t.At(4, 4).rotation, 2);
        EXPECT_EQ(t.At(1, 2).piece, 17201);
        EXPECT_EQ(t.At(1, 2).height, 8.0f);
        EXPECT_EQ(t.At(3, 0).height, 16.0f);
        EXPECT_EQ(t.At(3, 0).piece, c.version >= 3 ? -1 : 17270)
            << "from version 3 on, flat ground on a raised cell is left to the tile";
        // Version 4 keeps a negative height as it stands, while the earlier versions turn -4 into
        // the -1 of a cell that is not raised.
        EXPECT_EQ(t.At(5, 5).height, c.version == 4 ? -4.0f : -1.0f);
        EXPECT_EQ(t.At(0, 0).piece, -1);
    }
}

TEST_F(TrackFileTest, DamagedRecordsAreRefused) {
    auto v5 = [] { return WriteTrackRecord(SampleTrack()); };
    // The record is taken by value, so each case damages its own copy.
    auto put = [](std::vector<uint8_t> r, std::size_t at, int32_t v) {
        brevan::Put32(r.data() + at, uint32_t(v));
        return r;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header cut short", std::vector<uint8_t>(20, 0)},
        {"version 5 cut short",
         [&] {
             auto r = v5();
             r.resize(65000);
             return r;
         }()},
        {"version 0", put(v5(), 12, 0)},
        {"version 6", put(v5(), 12, 6)},
        {"grid size index 2", put(v5(), 20, 2)},
        {"grid size index -1", put(v5(), 20, -1)},
        {"theme 7", put(v5(), 24, 7)},
        {"version 2 of 9 x 9", OldRecord(2, 9, 9)},
        {"version 3 of 16 x 16", OldRecord(3, 16, 16)},
        {"version 4 of -1 x 8", OldRecord(4, -1, 8)},
        {"version 4 of 1000 x 1000", OldRecord(4, 1000, 1000)},
        {"version 4 of 8 x 16", OldRecord(4, 8, 16)},
        {"version 1 cut short",
         [] {
             auto r = OldRecord(1, 8, 8);
             // An 8 x 8 version 1 record needs 32 + 8 * 128 = 1056 bytes, so this one lacks just
             // the last byte of cell (7, 7).
             r.resize(1055);
             return r;
         }()},
        {"version 4 of 16 cut short",
         [] {
             auto r = OldRecord(4, 16, 16);
             // The last cell of a 16 x 16 version 4 record ends at 40 + 15 * 1024 + 15 * 16 + 16 =
             // 15656, one byte past this cut.
             r.resize(15655);
             return r;
         }()},
    };
    for (Case& c : cases) {
        STrackLayout t;
        // Size index 1 differs from that of the 8 x 8 sample, so a reader that filled the layout
        // before it had finished checking would show up below.
        t.Reset(1, theme::kIce);
        std::string error;
        EXPECT_FALSE(ParseTrackRecord(c.bytes.data(), c.bytes.size(), theme::kJungle, tables, t, &error))
            << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(t.gridSizeIndex, 1) << c.name << ": a refused record leaves the layout alone";
    }
}

// The track lists offer a race or a load only on a record the reader takes: one that the list
// took and the reader refused raced on bare ground (or loaded as an empty track).
TEST_F(TrackFileTest, TheTrackListTakesOnlyRecordsTheReaderTakes) {
    auto v5 = [] { return WriteTrackRecord(SampleTrack()); };
    auto put = [](std::vector<uint8_t> r, std::size_t at, int32_t v) {
        brevan::Put32(r.data() + at, uint32_t(v));
        return r;
    };
    auto whole = [](std::vector<uint8_t> r) {
        // Padding an old record to the full size leaves its version, not its length, as the ground
        // for keeping it off the list.
        r.resize(kRecordSize);
        return r;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool listed, read;
    } cases[] = {
        {"as written", v5(), true, true},
        {"16 x 16 city", put(put(v5(), 20, 1), 24, theme::kCity), true, true},
        {"version 6", put(v5(), 12, 6), false, false},
        {"version 0", put(v5(), 12, 0), false, false},
        {"theme 4", put(v5(), 24, 4), false, false},
        {"theme -1", put(v5(), 24, -1), false, false},
        {"grid size index 2", put(v5(), 20, 2), false, false},
        {"one byte more", [&] { auto r = v5(); r.push_back(0); return r; }(), false, true},
        // Older versions load into the editor's theme, but no list shows them.
        {"version 4 of 8 x 8", whole(OldRecord(4, 8, 8)), false, true},
    };
    for (Case& c : cases) {
        STrackEntry entry;
        STrackLayout t;
        // The list wants the exact record size, while the reader ignores bytes after the record.
        // That is why one extra byte gives listed false but read true.
        EXPECT_EQ(CTrackFileList::ParseHeader(c.bytes.data(), c.bytes.size(), entry), c.listed) << c.name;
        EXPECT_EQ(ParseTrackRecord(c.bytes.data(), c.bytes.size(), theme::kJungle, tables, t, nullptr), c.read)
            << c.name;
    }
}

TEST_F(TrackFileTest, DamagedCellsAreCleaned) {
    std::vector<uint8_t> r = WriteTrackRecord(SampleTrack());
    auto put = [&](int x, int z, std::size_t field, int32_t v) {
        // The field is a byte offset within the cell: 0 height, 4 piece, 8 rotation.
        brevan::Put32(r.data() + CellAt(x, z) + field, uint32_t(v));
    };
    put(4, 4, 8, 5);           // rotation 5
    put(2, 3, 4, 60000);       // an asset that is no track piece
    put(1, 1, 4, 16201);       // a piece of another theme in a version 5 file
    put(0, 0, 0, 0x7FC00000);  // NaN height
    put(0, 1, 0, 0x7F800000);  // infinite height
    put(3, 3, 8, -1);          // a negative rotation
    // Cell (3, 3) was empty, so it gets a valid jungle piece; otherwise its -1 below would prove
    // nothing about the bad rotation.
    put(3, 3, 4, 15203);
    STrackLayout t;
    std::string error;
    // A bad cell does not make the record fail. A bad piece or rotation empties the cell, and a
    // height that is not finite becomes -1.
    ASSERT_TRUE(ParseTrackRecord(r.data(), r.size(), theme::kJungle, tables, t, &error)) << error;
    for (auto [x, z] : {std::pair{4, 4}, {2, 3}, {1, 1}, {3, 3}})
        EXPECT_EQ(t.At(x, z).piece, -1) << x << "," << z;
    EXPECT_EQ(t.At(0, 0).height, -1.0f);
    EXPECT_EQ(t.At(0, 1).height, -1.0f);
    EXPECT_EQ(t.At(6, 2).piece, 15201) << "sound cells are kept";
}

}  // namespace
