// The track pieces of the four themes and the game tracks built from them. Each theme gets its
// ground, road and start textures, the meshes of its start piece, straight, curve and flat
// ground, the raised ground tiles and supports of heights 8, 16 and 24 and the two baseplates,
// the pieces' data files, and two closed circuits in "GameTracks" (8 x 8 and 16 x 16, the larger
// with some of the theme's playthings and scenery beside its road).
//
// Frames: a piece at rotation 0 faces -z and its route runs +z; its mesh's origin is the centre
// of its origin cell (cells are 32 units, +-16). Every walkable face is an upward face at or
// below y = 50, and no two walkable faces lie over one another.
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "DataValues.h"
#include "Family.h"
#include "Images.h"
#include "MeshWriter.h"
#include "PieceEditor.h"
#include "TrackShapes.h"
#include "assets/PieceTables.h"
#include "base/GameRandom.h"
#include "world/TrackFile.h"

namespace mkcontent {
namespace {

constexpr int kTypePiece = 8;  // object kind 8: a plain track piece

DataIdRegistrar g_ids({
    VectorId(56, "piece extent", 0, 0, 0, "the piece's size at rotation 0"),
    StringId(90, "footprint", "cells as (dx,dz)(dx,dz)... from the origin at rotation 0"),
    FloatId(91, "placement height", -1),
    IntId(386, "ambient sound", -1),
    IntId(393, "help text", -1),
    VectorId(353, "light position", 0, 0, 0, "point light i in the piece's own frame (up to five)"),
    VectorId(354, "light colour", 0, 0, 0, "point light i's colour, components 0 to 255"),
    FloatId(355, "light radius", 0, "point light i's radius; its range is 2.5 times it"),
});
FileTypeRegistrar g_pieceType(kTypePiece, "object kind 8",
                              {56, 61, 87, 90, 91, 240, 353, 354, 355, 386, 393, 394});

struct ThemeLook {
    const char* folder;  // "worlds\\jungle\\jshred\\"
    const char* prefix;  // file names of the theme's meshes
    Rgb groundA, groundB, road, edge;
};

const ThemeLook kLooks[theme::kCount] = {
    {"worlds\\jungle\\jshred\\", "jungle", {60, 150, 50}, {95, 185, 70}, {120, 85, 50}, {240, 220, 120}},
    {"worlds\\ice\\ishred\\", "ice", {215, 230, 245}, {240, 248, 255}, {110, 140, 175}, {255, 255, 255}},
    {"worlds\\desert\\dshred\\", "desert", {215, 180, 110}, {235, 205, 140}, {150, 100, 60}, {255, 240, 200}},
    {"worlds\\city\\cshred\\", "city", {120, 125, 130}, {150, 155, 160}, {55, 55, 60}, {250, 210, 40}},
};

// ---- textures -------------------------------------------------------------------------------

std::vector<uint8_t> GroundTexture(const ThemeLook& l) {
    std::vector<Rgb> px(64 * 64);
    CGameRandom r(977);
    for (int i = 0; i < 64 * 64; ++i) px[size_t(i)] = Mix(l.groundA, l.groundB, r.NextUnit());
    return Tga24(64, 64, px, true);
}

// The road runs along the picture's v axis: edge lines at both sides, a dashed centre line.
std::vector<uint8_t> RoadTexture(const ThemeLook& l) {
    std::vector<Rgb> px(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            Rgb c = l.road;
            if (x < 4 || x >= 60) c = l.edge;
            if ((x == 31 || x == 32) && (y / 8) % 2 == 0) c = l.edge;
            px[size_t(y * 64 + x)] = c;
        }
    return Tga24(64, 64, px, true);
}

std::vector<uint8_t> StartTexture(const ThemeLook& l) {
    std::vector<Rgb> px(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            Rgb c = l.road;
            if (x < 4 || x >= 60) c = l.edge;
            if (y >= 24 && y < 40) c = ((x / 8) + (y / 8)) % 2 ? Rgb{255, 255, 255} : Rgb{20, 20, 20};
            px[size_t(y * 64 + x)] = c;
        }
    return Tga24(64, 64, px, true);
}

// The road with chevrons across it in the colours of a warning sign.
std::vector<uint8_t> JamTexture(const ThemeLook& l) {
    std::vector<Rgb> px(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            Rgb c = l.road;
            if (x < 4 || x >= 60)
                c = l.edge;
            else if (x >= 10 && x < 54 && ((y + std::abs(x - 32) / 2) / 6) % 2 == 0)
                c = ((y + std::abs(x - 32) / 2) / 12) % 2 ? Rgb{250, 200, 30} : Rgb{30, 30, 30};
            px[size_t(y * 64 + x)] = c;
        }
    return Tga24(64, 64, px, true);
}

std::vector<uint8_t> SideTexture(const ThemeLook& l) {
    std::vector<Rgb> px(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            px[size_t(y * 64 + x)] = Mix(l.groundA, Rgb{60, 45, 30}, 0.4f + 0.2f * float(y % 16 < 2));
    return Tga24(64, 64, px, true);
}

// ---- meshes ---------------------------------------------------------------------------------

// The materials of the pieces' meshes: the theme's textures in its texture folder.
const std::vector<std::pair<std::string, std::string>> kPieceMaterials = {
    {"ground", "trk_ground.tga"}, {"road", "trk_road.tga"}, {"start", "trk_start.tga"},
    {"side", "trk_side.tga"},     {"jam", "trk_jam.tga"},
};

constexpr V3 kUp{0, 1, 0};

// A whole cell of one material at height y.
Geometry FlatCell(const char* material, float y = 0) {
    Geometry g;
    g.Quad({-16, y, -16}, {16, y, -16}, {16, y, 16}, {-16, y, 16}, kUp, material);
    return g;
}

// A straight along z: ground strips at the sides, the road (16 wide) between them.
Geometry Straight(const char* roadMaterial) {
    Geometry g;
    g.Quad({-16, 0, -16}, {-8, 0, -16}, {-8, 0, 16}, {-16, 0, 16}, kUp, "ground", 0.25f, 1);
    g.Quad({-8, 0, -16}, {8, 0, -16}, {8, 0, 16}, {-8, 0, 16}, kUp, roadMaterial);
    g.Quad({8, 0, -16}, {16, 0, -16}, {16, 0, 16}, {8, 0, 16}, kUp, "ground", 0.25f, 1);
    return g;
}

// A quarter turn joining the +z and +x sides: bands around the cell corner (16, 16), the
// road between radius 8 and 24, ground inside and out to the cell's edges.
Geometry Curve() {
    Geometry g;
    const int steps = 8;
    const float pi = 3.14159265f;
    auto at = [](float r, float a) { return V3{16 - r * std::cos(a), 0, 16 - r * std::sin(a)}; };
    auto edge = [](float a) {
        const float c = std::cos(a), s = std::sin(a);
        const float r = std::min(c > 1e-6f ? 32 / c : 1e9f, s > 1e-6f ? 32 / s : 1e9f);
        return r;
    };
    const int corner = g.Vertex({16, 0, 16}, 0, 0);
    for (int i = 0; i < steps; ++i) {
        const float a0 = pi / 2 * float(i) / steps, a1 = pi / 2 * float(i + 1) / steps;
        const float v0 = float(i) / steps, v1 = float(i + 1) / steps;
        // Inner ground fan.
        const int p0 = g.Vertex(at(8, a0), 0, v0), p1 = g.Vertex(at(8, a1), 0, v1);
        g.Tri(corner, p0, p1, kUp, "ground");
        // The road band.
        const int r0 = g.Vertex(at(8, a0), 0, v0), r1 = g.Vertex(at(24, a0), 1, v0);
        const int r2 = g.Vertex(at(24, a1), 1, v1), r3 = g.Vertex(at(8, a1), 0, v1);
        g.Tri(r0, r1, r2, kUp, "road");
        g.Tri(r0, r2, r3, kUp, "road");
        // Outer ground out to the cell's edge.
        const int o0 = g.Vertex(at(24, a0), 0, 0), o1 = g.Vertex(at(edge(a0), a0), 1, 0);
        const int o2 = g.Vertex(at(edge(a1), a1), 1, 1), o3 = g.Vertex(at(24, a1), 0, 1);
        g.Tri(o0, o1, o2, kUp, "ground");
        g.Tri(o0, o2, o3, kUp, "ground");
    }
    return g;
}

// A block standing on the cell, its top at h: the raised ground and the supports under pieces.
Geometry Block(float h, bool top) {
    Geometry g;
    if (top) g.Quad({-16, h, -16}, {16, h, -16}, {16, h, 16}, {-16, h, 16}, kUp, "ground");
    const float vs = h / 32;
    g.Quad({-16, 0, -16}, {16, 0, -16}, {16, h, -16}, {-16, h, -16}, {0, 0, -1}, "side", 1, vs);
    g.Quad({-16, 0, 16}, {16, 0, 16}, {16, h, 16}, {-16, h, 16}, {0, 0, 1}, "side", 1, vs);
    g.Quad({-16, 0, -16}, {-16, 0, 16}, {-16, h, 16}, {-16, h, -16}, {-1, 0, 0}, "side", 1, vs);
    g.Quad({16, 0, -16}, {16, 0, 16}, {16, h, 16}, {16, h, -16}, {1, 0, 0}, "side", 1, vs);
    return g;
}

// The plate under the grid, just below the pieces so that no two walkable faces meet: a quad a
// cell. A wheel that runs off the road onto the plate keeps to it while the face it touched lies
// under it (the ground follows the surface it was on); one quad for the whole grid held a wheel
// under every piece it came to after, 0.25 below a road and the whole ramp below a ramp's top, so
// that a car could not climb one, and one put back onto the ramp hung above it.
Geometry Baseplate(float half) {
    Geometry g;
    const float y = -0.25f, cell = 32.0f;
    for (float x = -half; x < half; x += cell)
        for (float z = -half; z < half; z += cell)
            g.Quad({x, y, z}, {x + cell, y, z}, {x + cell, y, z + cell}, {x, y, z + cell}, kUp, "ground");
    return g;
}

struct PieceDef {
    int offset;  // piece id less the theme's base
    const char* name;
    Geometry (*mesh)();
    int pieceKind;  // data 87; -1: not raisable
    float placementHeight;
};

Geometry MeshStart() { return Straight("start"); }
Geometry MeshStraight() { return Straight("road"); }
// The jam truck's depot: two cells of road along z (the origin cell and the one behind it, -z)
// and, on their +x side, the paved bay the truck waits in (route piece 35: the road enters the
// back cell at its -z edge and leaves the origin cell at its +z edge).
Geometry MeshJamSpawner() {
    Geometry g;
    g.Quad({-16, 0, -48}, {-8, 0, -48}, {-8, 0, 16}, {-16, 0, 16}, kUp, "ground", 0.25f, 2);
    g.Quad({-8, 0, -48}, {8, 0, -48}, {8, 0, 16}, {-8, 0, 16}, kUp, "road", 1, 2);
    g.Quad({8, 0, -48}, {40, 0, -48}, {40, 0, 16}, {8, 0, 16}, kUp, "jam", 1, 2);
    g.Quad({40, 0, -48}, {48, 0, -48}, {48, 0, 16}, {40, 0, 16}, kUp, "ground", 0.25f, 2);
    return g;
}
Geometry MeshGround() { return FlatCell("ground"); }
Geometry MeshTile1() { return Block(8, true); }
Geometry MeshTile2() { return Block(16, true); }
Geometry MeshTile3() { return Block(24, true); }
Geometry MeshSupport1() { return Block(8, false); }
Geometry MeshSupport2() { return Block(16, false); }
Geometry MeshSupport3() { return Block(24, false); }
Geometry MeshSmallPlate() { return Baseplate(128); }
Geometry MeshLargePlate() { return Baseplate(256); }

// The start piece's offset differs by theme (x205 jungle and desert, x200 ice and city).
const PieceDef kPieces[] = {
    {-1, "start", MeshStart, 0, -1},
    {201, "straight", MeshStraight, 0, -1},
    // A straight whose script (scripts.cpp) boosts the cars that drive over it.
    {206, "booster straight", MeshStraight, 0, -1},
    {203, "curve", Curve, 0, -1},
    // The jam truck's spawner: its depot beside two cells of road.
    {245, "jam truck spawner", MeshJamSpawner, 0, -1},
    {270, "flat ground", MeshGround, 0, -1},
    {292, "raised ground 1", MeshTile1, -1, 8},
    {294, "raised ground 2", MeshTile2, -1, -1},
    {295, "raised ground 3", MeshTile3, -1, -1},
    {230, "support 1", MeshSupport1, -1, -1},
    {231, "support 2", MeshSupport2, -1, -1},
    {232, "support 3", MeshSupport3, -1, -1},
    {290, "baseplate 8 x 8", MeshSmallPlate, -1, -1},
    {291, "baseplate 16 x 16", MeshLargePlate, -1, -1},
    // The final campaign race's own baseplate (17296; the other themes get one too).
    {296, "final baseplate", MeshLargePlate, -1, -1},
};

// ---- tracks ---------------------------------------------------------------------------------

std::vector<uint8_t> SmallTrack(int themeIndex) {
    trackfile::STrackLayout t;
    t.Reset(0, themeIndex);
    t.routeComplete = true;
    // No stunt pieces: the quick race's grid and the plain driving ring (the loop tracks carry them).
    Ring(t, 1, 1, 6, 6, 3);
    PlaceJamTruckSpawner(t, 1, 1, 6, 6, 3);
    PlaceSpawners(t, 1, 1, 6, 6, 3);
    // A hill in the middle.
    for (auto [x, z, h] : {std::tuple{3, 3, 16.0f}, {4, 3, 8.0f}, {3, 4, 8.0f}, {4, 4, 24.0f}})
        t.At(x, z).height = h;
    return trackfile::WriteTrackRecord(t);
}

// The large ring's left column and far row also climb, cross and jump. Before the start the
// column crosses itself: through a crossing, round three curves outside the ring and back through
// the crossing from the side, round the curves inside the ring and back onto the column. After the
// jam truck's spawner a ramp climbs a level to the top corner, which stands raised, and a ramp
// turned against the route brings the far row down again; after the booster straight a jump.
void ClimbCrossAndJump(trackfile::STrackLayout& t) {
    const int base = CPieceTables::GetThemeBase(t.theme);
    auto put = [&](int x, int z, int piece, int rotation, float height = -1.0f) {
        t.At(x, z) = {height, base + piece, rotation, 0};
    };
    put(2, 4, 225, 0);
    put(2, 5, 203, 2);
    put(1, 5, 203, 1);
    put(1, 4, 203, 0);
    put(3, 4, 203, 3);
    put(3, 5, 201, 0);
    put(3, 6, 203, 2);
    put(2, 6, 203, 0);
    put(2, 11, 212, 0);
    put(2, 12, 201, 0, 8.0f);
    put(2, 13, 203, 1, 8.0f);
    put(3, 13, 212, 3);
    // The jump's two cells run along the row from its origin.
    put(5, 13, 221, 1);
    t.At(6, 13) = {};
}

// The loop tracks' playthings and scenery: a handful of the theme's fun pieces and objects, each
// turned to face the road it stands beside. They are not raisable (the editor would flatten a raised
// cell under one, leaving it in a pit), so they stand on ground-level cells: beside the straights,
// and at the raised field's corners, two cells from the road, the tall ones. Their boxes stop a
// car, so they keep off the route and other pieces' footprints, and away from where the cars leave
// the road: the exits of the crossing's tight curves, the corners and the stunt pieces.
struct Scenery {
    int x, z, rotation;        // rotation 0 faces -z, 1 -x, 2 +z, 3 +x
    int piece[theme::kCount];  // less the theme's base: jungle, ice, desert, city
};
constexpr int kSeeSaw = 246, kSwing = 248, kSlide = 249, kTop = 250, kCastle = 251, kWindmill = 252,
              kRocket = 255, kBigWheel = 277;
constexpr int kTree = 260, kTallTree = 261, kRocks = 262, kHut = 263, kCones = 264, kSign = 265, kBush = 266,
              kFence = 268, kBarrels = 269, kLampPost = 272, kFlag = 276, kCrates = 278, kStatue = 279;
const Scenery kLoopScenery[] = {
    // The left column after the jam truck's road, inside, and beside the raised straight, outside.
    {3, 10, 1, {kTree, kFlag, kTree, kLampPost}},
    {1, 12, 3, {kTallTree, kTree, kTallTree, kTallTree}},
    // The far row's straights after the jump, inside and outside.
    {7, 12, 2, {kSwing, kTop, kWindmill, kBigWheel}},
    {8, 14, 0, {kHut, kHut, kBarrels, kSign}},
    // Beside the barrel, outside the right column.
    {14, 10, 1, {kRocks, kRocks, kRocks, kCones}},
    // The first row beside the pickup spawners, outside and inside.
    {8, 1, 2, {kSlide, kSeeSaw, kTop, kSwing}},
    {9, 3, 0, {kBush, kSign, kCrates, kFence}},
    // The raised field's far corners.
    {4, 11, 2, {kBigWheel, kWindmill, kRocket, kStatue}},
    {11, 11, 2, {kTree, kTree, kStatue, kCastle}},
};

void PlaceScenery(trackfile::STrackLayout& t) {
    const int base = CPieceTables::GetThemeBase(t.theme);
    for (const Scenery& s : kLoopScenery) t.At(s.x, s.z) = {-1.0f, base + s.piece[t.theme], s.rotation, 0};
}

std::vector<uint8_t> LargeTrack(int themeIndex) {
    trackfile::STrackLayout t;
    t.Reset(1, themeIndex);
    t.routeComplete = true;
    Ring(t, 2, 2, 13, 13, 7);
    PlaceJamTruckSpawner(t, 2, 2, 13, 13, 7);
    PlaceSpawners(t, 2, 2, 13, 13, 7);
    // A booster straight early on the long far row, with the length of the row to run out on.
    t.At(4, 13) = {-1.0f, CPieceTables::GetThemeBase(t.theme) + 206, 1, 0};
    PlaceStuntPieces(t, 2, 2, 13, 13, 7);
    ClimbCrossAndJump(t);
    for (int z = 5; z <= 10; ++z)
        for (int x = 5; x <= 10; ++x) t.At(x, z).height = 8.0f * float(1 + ((x + z) % 3));
    PlaceScenery(t);
    return trackfile::WriteTrackRecord(t);
}

bool WriteTracks(ContentSet& set) {
    const NameOnlyTextures textures;
    for (int th = 0; th < theme::kCount; ++th) {
        const ThemeLook& look = kLooks[th];
        const int base = CPieceTables::GetThemeBase(th);
        const std::string folder = look.folder;
        set.AddAsset(base + 150, folder + "trk_ground.tga", GroundTexture(look));
        set.AddAsset(base + 151, folder + "trk_road.tga", RoadTexture(look));
        set.AddAsset(base + 152, folder + "trk_start.tga", StartTexture(look));
        set.AddAsset(base + 153, folder + "trk_side.tga", SideTexture(look));
        set.AddAsset(base + 157, folder + "trk_jam.tga", JamTexture(look));
        for (const PieceDef& p : kPieces) {
            const int id = p.offset < 0 ? CPieceTables::GetStartPieceId(th) : base + p.offset;
            const std::string stem =
                std::string("worlds\\") + look.prefix + "\\pieces\\p" + std::to_string(id - base);
            const std::string text = PieceQaf("p" + std::to_string(id - base), p.mesh(), kPieceMaterials);
            std::vector<uint8_t> qbf;
            if (!QafToQbf(text, stem, qbf)) return false;
            // The mesh of a piece is the asset 200 below it.
            set.AddAsset(id - 200, stem + ".qbf", std::move(qbf));
            DataFileBuilder data(kTypePiece);
            data.File().SetString(61, p.name);
            if (p.pieceKind >= 0) data.Ints(87, {p.pieceKind});
            if (p.placementHeight > 0) data.Floats(91, {p.placementHeight});
            data.Ints(240, {-1, -1, -1, -1, -1});
            data.File().SetVector(56, 32.0f, 4.0f, 32.0f);
            if (p.offset == 245) {
                // Two by two cells, in the order of the route piece's edge table.
                data.File().SetString(90, "(1,0)(0,0)(1,-1)(0,-1)");
                data.File().SetVector(56, 64.0f, 4.0f, 64.0f);
            }
            if (p.offset < 0) {
                // Two warm lamps beside the start line; a race lights them.
                for (int i = 0; i < 2; ++i) {
                    data.File().SetVector(353, i == 0 ? -18.0f : 18.0f, 6.0f, 0.0f, i);
                    data.File().SetVector(354, 255.0f, 210.0f, 140.0f, i);
                    data.File().SetFloat(355, 10.0f, i);
                }
            }
            SetPieceHelp(data, th, id - base);
            SetPieceSound(data, id - base);
            set.AddAsset(id, stem + ".zdf", data.Bytes());
        }
        set.AddAsset(0, std::string("GameTracks\\") + look.prefix + " ring.trk", SmallTrack(th),
                     ContentSet::Storage::Loose);
        set.AddAsset(0, std::string("GameTracks\\") + look.prefix + " loop.trk", LargeTrack(th),
                     ContentSet::Storage::Loose);
    }
    return true;
}

FamilyRegistrar g_family(50, "tracks", WriteTracks);

}  // namespace
}  // namespace mkcontent
