// The game tracks of the content set: each reads as the game reads it and is a closed circuit
// that leaves the start piece and comes back to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../support/ContentAssets.h"
#include "assets/PieceTables.h"
#include "platform/fs.h"
#include "world/TrackFile.h"
#include "world/TrackObject.h"

namespace {

constexpr int kCrossing = 225;

// The sides a piece opens at rotation 0 (bit 1 -x, 2 +z, 4 +x, 8 -z).
int OpenSides(int piece, int themeIndex) {
    const int base = CPieceTables::GetThemeBase(themeIndex);
    // Start, straight and booster straight run straight through.
    if (piece == CPieceTables::GetStartPieceId(themeIndex) || piece == base + 201 || piece == base + 206)
        return 10;
    if (piece == base + 203) return 6;
    // The pickup spawners are straights too.
    for (int spawner : {240, 241, 242, 243, 244, 247})
        if (piece == base + spawner) return 10;
    // The stunt pieces on the route run straight through too.
    for (int stunt : {202, 207, 211, 219, 224, 226})
        if (piece == base + stunt) return 10;
    // So do the ramps and the jump; the crossing is open on every side.
    if (piece == base + 212 || piece == base + 221) return 10;
    if (piece == base + kCrossing) return 15;
    return 0;
}

// How many cells a piece covers along its route (the stunt pieces of two and three cells).
int CellsAlong(int piece, int themeIndex) {
    const int offset = piece - CPieceTables::GetThemeBase(themeIndex);
    return offset == 207 ? 3 : offset == 202 || offset == 219 || offset == 221 ? 2 : 1;
}

using Cell = std::pair<int, int>;

// What a walk round a circuit passed: each piece (less the theme's base) as often as a lap passes
// it, every cell the route runs through, and the ramps driven up along their rotation or down one
// turned against the route.
struct Walked {
    std::map<int, int> passed;
    std::set<Cell> cells;
    int up = 0, down = 0;
};

// Walks from the start piece in its travel direction (rotation r runs +z turned r times) until
// it comes back to it.
void WalkClosedCircuit(const trackfile::STrackLayout& t, Walked* walked = nullptr) {
    const int n = t.GridCells();
    int sx = -1, sz = -1;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            if (t.At(x, z).piece == CPieceTables::GetStartPieceId(t.theme)) sx = x, sz = z;
    ASSERT_GE(sx, 0) << "no start piece";
    static const int kDx[4] = {0, 1, 0, -1}, kDz[4] = {1, 0, -1, 0};
    static const int kSideBit[4] = {2, 4, 8, 1};  // the side a direction leaves by
    int x = sx, z = sz, dir = t.At(sx, sz).rotation, steps = 0;
    do {
        x += kDx[dir];
        z += kDz[dir];
        ASSERT_TRUE(x >= 0 && z >= 0 && x < n && z < n) << "the route leaves the grid";
        const trackfile::SCell& c = t.At(x, z);
        if (walked) walked->cells.insert({x, z});
        if (walked && c.piece >= 0) ++walked->passed[c.piece - CPieceTables::GetThemeBase(t.theme)];
        int open = CTrackObject::RotateEdgeMask(OpenSides(c.piece, t.theme), c.rotation);
        // The jam-truck spawner's road runs straight through its origin cell and the cell
        // behind it (its depot lies beside them).
        const int spawner = CPieceTables::GetThemeBase(t.theme) + 245;
        for (int r = 0; r < 4 && c.piece < 0; ++r) {
            const auto [dx, dz] = CTrackObject::RotateCellOffset(0, -1, r);
            const int ox = x - dx, oz = z - dz;
            if (ox >= 0 && oz >= 0 && ox < n && oz < n && t.At(ox, oz).piece == spawner &&
                t.At(ox, oz).rotation == r)
                open = CTrackObject::RotateEdgeMask(10, r);
        }
        if (c.piece == CPieceTables::GetThemeBase(t.theme) + 245)
            open = CTrackObject::RotateEdgeMask(10, c.rotation);
        const int entered = kSideBit[(dir + 2) % 4];
        if (walked && c.piece == CPieceTables::GetThemeBase(t.theme) + 212) {
            walked->up += c.rotation == dir;
            walked->down += c.rotation == (dir + 2) % 4;
        }
        ASSERT_TRUE(open & entered) << "cell " << x << "," << z << " is not open where the route enters";
        // A piece of several cells is left from its last cell.
        for (int i = 1; i < CellsAlong(c.piece, t.theme); ++i) {
            x += kDx[dir], z += kDz[dir];
            if (walked) walked->cells.insert({x, z});
        }
        // The crossing is passed straight through.
        const int out =
            c.piece == CPieceTables::GetThemeBase(t.theme) + kCrossing ? kSideBit[dir] : open & ~entered;
        dir = out == 2 ? 0 : out == 4 ? 1 : out == 8 ? 2 : out == 1 ? 3 : -1;
        ASSERT_GE(dir, 0) << "cell " << x << "," << z;
        ASSERT_LT(++steps, n * n);
    } while (x != sx || z != sz);
    EXPECT_GT(steps, 8);
}

TEST(GameTracks, EveryTrackIsAClosedCircuitFromTheStart) {
    const std::filesystem::path folder = std::filesystem::path(SKARVEL_BUILD_DIR) / "content" / "GameTracks";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    CPieceTables tables;
    tables.Build({}, {});
    int tracks = 0, sizes[2] = {};
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".trk") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(pf::ReadWholeFile(entry.path().string(), bytes));
        ASSERT_EQ(bytes.size(), trackfile::kRecordSize);
        trackfile::STrackLayout t;
        std::string error;
        ASSERT_TRUE(trackfile::ParseTrackRecord(bytes.data(), bytes.size(), 0, tables, t, &error)) << error;
        ++tracks;
        ++sizes[t.gridSizeIndex];
        Walked walked;
        WalkClosedCircuit(t, &walked);
        if (HasFatalFailure()) return;
        // A lap of a 16 x 16 track crosses itself (through the crossing both ways), climbs a level
        // by a ramp and comes down by another, and jumps once.
        if (t.gridSizeIndex == 1) {
            EXPECT_EQ(walked.passed[kCrossing], 2);
            EXPECT_EQ(walked.up, 1) << "ramps up";
            EXPECT_EQ(walked.down, 1) << "ramps down";
            EXPECT_EQ(walked.passed[221], 1) << "jumps";
        }
        int spawners = 0;
        for (int i = 0; i < t.GridCells() * t.GridCells(); ++i)
            if (t.At(i % t.GridCells(), i / t.GridCells()).piece == CPieceTables::GetThemeBase(t.theme) + 245)
                ++spawners;
        EXPECT_EQ(spawners, 1) << "a jam-truck spawner";
    }
    EXPECT_EQ(tracks, 8);
    EXPECT_EQ(sizes[0], 4);
    EXPECT_EQ(sizes[1], 4);
}

// Each loop track sets some of its theme's playthings (the fun tab) and scenery (the objects tab)
// beside the road, where the editor would let them stand: off the route, on no cell of another
// piece's footprint (placing either would take the other away) and, as they cannot stand on raised
// ground, on cells at ground level (the editor flattens a raised cell under one).
TEST(GameTracks, EachLoopTrackSetsItsThemesFunPiecesAndObjectsBesideTheRoute) {
    ContentAssets content;
    ASSERT_TRUE(content.Ready()) << "no content set: the build makes it in build*/content";
    CAssetMan& assets = content.Assets();
    CPieceTables tables;
    tables.Build({}, {});
    for (const char* theme : {"jungle", "ice", "desert", "city"}) {
        const std::string name = std::string(theme) + " loop.trk";
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(pf::ReadWholeFile(std::string(SKARVEL_BUILD_DIR) + "/content/GameTracks/" + name, bytes));
        trackfile::STrackLayout t;
        std::string error;
        ASSERT_TRUE(trackfile::ParseTrackRecord(bytes.data(), bytes.size(), 0, tables, t, &error)) << error;
        Walked walked;
        WalkClosedCircuit(t, &walked);
        const std::set<Cell>& route = walked.cells;
        if (HasFatalFailure()) break;
        const int n = t.GridCells();
        std::map<Cell, int> coveredBy;  // cell -> the origin cell's index of the piece covering it
        int fun = 0, objects = 0;
        for (int i = 0; i < n * n; ++i) {
            const trackfile::SCell& c = t.cells[size_t(i)];
            if (c.piece < 0) continue;
            const int group = tables.GetPieceGroup(c.piece);
            // As the editor asks: has it a ground tile to stand on at the first raised level?
            const bool raisable =
                CPieceTables::GetThemePieceIndex(c.piece, 10.0f, [&](int id, int32_t& kind) {
                    return assets.GetDataInt(id, 87, kind);
                }) != -1;
            char text[1025] = {};
            assets.GetDataString(c.piece, 90, text, sizeof text);
            bool onRoute = false;
            for (const auto& [dx, dz] : CTrackObject::ParseFootprint(text)) {
                const auto [rx, rz] = CTrackObject::RotateCellOffset(dx, dz, c.rotation);
                const Cell cell{i % n + rx, i / n + rz};
                const bool inside = cell.first >= 0 && cell.second >= 0 && cell.first < n && cell.second < n;
                EXPECT_TRUE(inside) << "piece " << c.piece << " reaches out of the grid";
                EXPECT_TRUE(coveredBy.emplace(cell, i).second)
                    << "cell " << cell.first << "," << cell.second << " of piece " << c.piece
                    << " lies under the piece at cell " << coveredBy[cell] % n << "," << coveredBy[cell] / n;
                onRoute = onRoute || route.count(cell) > 0;
                if (!raisable && inside) {
                    EXPECT_LT(t.At(cell.first, cell.second).height, 0.0f)
                        << "piece " << c.piece << " stands on raised ground at " << cell.first << ","
                        << cell.second;
                }
            }
            if (onRoute || (group != CPieceTables::kSpecialGroup && group != CPieceTables::kObjectGroup))
                continue;
            (group == CPieceTables::kSpecialGroup ? fun : objects) += 1;
        }
        EXPECT_GE(fun, 3) << "fun pieces beside the road";
        EXPECT_GE(objects, 3) << "objects beside the road";
    }
}

// The campaign's races too, and the four that meet the jam truck (one per theme) carry its
// spawner on their circuit; one race of each theme climbs a ramp and comes down one.
TEST(GameTracks, EveryCampaignTrackIsAClosedCircuitAndFourMeetTheJamTruckAndFourClimb) {
    const std::filesystem::path folder =
        std::filesystem::path(SKARVEL_BUILD_DIR) / "content" / "CampaignTracks";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    CPieceTables tables;
    tables.Build({}, {});
    std::vector<std::string> withTruck;
    std::map<int, std::vector<std::string>> climbing;  // by theme
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".trk") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(pf::ReadWholeFile(entry.path().string(), bytes));
        trackfile::STrackLayout t;
        std::string error;
        ASSERT_TRUE(trackfile::ParseTrackRecord(bytes.data(), bytes.size(), 0, tables, t, &error)) << error;
        Walked walked;
        WalkClosedCircuit(t, &walked);
        for (int i = 0; i < t.GridCells() * t.GridCells(); ++i)
            if (t.At(i % t.GridCells(), i / t.GridCells()).piece == CPieceTables::GetThemeBase(t.theme) + 245)
                withTruck.push_back(entry.path().stem().string());
        if (walked.up > 0 && walked.down > 0) climbing[t.theme].push_back(entry.path().stem().string());
    }
    std::sort(withTruck.begin(), withTruck.end());
    EXPECT_EQ(withTruck, (std::vector<std::string>{"camp02", "camp07", "camp12", "camp17"}));
    for (auto& [theme, files] : climbing) std::sort(files.begin(), files.end());
    EXPECT_EQ(climbing, (std::map<int, std::vector<std::string>>{
                            {0, {"camp12"}}, {1, {"camp19"}}, {2, {"camp06"}}, {3, {"camp03"}}}))
        << "by theme: jungle, ice, desert, city";
}

}  // namespace
