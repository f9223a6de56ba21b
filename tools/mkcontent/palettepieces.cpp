// The rest of the editor palette's pieces in the four themes: the road pieces that climb (ramps and
// the two-way step), jump, cross, bend wide or tight and the special straights; the fun group's
// playthings and the objects group's scenery. Each is a piece data file of object kind 8 and a mesh
// in the theme's textures.
//
// Frames as the other pieces (tracks.cpp): at rotation 0 a piece faces -z and its route runs +z; the
// mesh's origin is the centre of its origin cell (cells are 32 units, +-16). A footprint lists its
// cells in the order of the route piece's side-flag row, so that each cell's edges lead out of the
// piece where its road meets the next one. Every walkable face is an upward face of the road or
// ground textures; what stands above the ground (rails, arches, lamps, toys, scenery) uses the
// decoration and scenery textures the terrain leaves out (texture settings, data 140 and 141).
//
// Heights: one level is 8 units. A ramp stands on its cell's level and rises one level along its
// rotation, so the piece after it stands one level higher; driven the other way it comes down one.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "DataValues.h"
#include "Family.h"
#include "Images.h"
#include "MeshWriter.h"
#include "PieceEditor.h"
#include "app/RaceSetup.h"
#include "assets/PieceTables.h"
#include "base/GameRandom.h"

namespace mkcontent {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kTypePiece = 8;  // object kind 8: a plain track piece
constexpr float kLevel = 8.0f;
// The scenery's textures of each theme (B + n), left out of the terrain like the stunt decoration.
constexpr int kPaintTexture = 158, kLeafTexture = 159, kStoneTexture = 160;

const std::vector<std::pair<std::string, std::string>> kMaterials = {
    {"ground", "trk_ground.tga"}, {"road", "trk_road.tga"}, {"side", "trk_side.tga"},
    {"jam", "trk_jam.tga"},       {"mud", "stunt_mud.tga"}, {"deco", "stunt_deco.tga"},
    {"paint", "scn_paint.tga"},   {"leaf", "scn_leaf.tga"}, {"stone", "scn_stone.tga"},
    {"water", "stunt_water.tga"},
};

constexpr V3 kUp{0, 1, 0};

struct PieceGeometry : Geometry {
    // A flat rectangle [x0, x1] x [z0, z1] at height y, facing up.
    void Flat(float x0, float z0, float x1, float z1, float y, const char* m) {
        Quad({x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}, kUp, m, (x1 - x0) / 32, (z1 - z0) / 32);
    }
    // A rectangle across x [x0, x1] running from z0 at height y0 to z1 at height y1, facing up.
    void Slope(float x0, float z0, float y0, float x1, float z1, float y1, const char* m, float u = 1) {
        Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y1, z1}, {x0, y1, z1}, {0, z1 - z0, -(y1 - y0)}, m, u,
             (z1 - z0) / 32);
    }
    // The wall under a sloped side edge at x, from the ground to the surface (seen from outside).
    void SideWall(float x, float z0, float y0, float z1, float y1, float outward) {
        const int a = Vertex({x, 0, z0}, 0, 0), b = Vertex({x, 0, z1}, 1, 0),
                  c = Vertex({x, y1, z1}, 1, y1 / 32), d = Vertex({x, y0, z0}, 0, y0 / 32);
        Tri(a, b, c, {outward, 0, 0}, "side");
        if (y0 > 0) Tri(a, c, d, {outward, 0, 0}, "side");
    }
    // The wall across z at the end of a raised surface, from the ground up to y.
    void EndWall(float x0, float x1, float z, float y, float outward) {
        Quad({x0, 0, z}, {x1, 0, z}, {x1, y, z}, {x0, y, z}, {0, 0, outward}, "side", 1, y / 32);
    }
    // A box standing on y0 with its top at y1, bottom left out.
    void Post(float x0, float z0, float x1, float z1, float y0, float y1, const char* m) {
        Box({x0, y0, z0}, {x1, y1, z1}, m, false);
    }
    // An upright prism of `sides` sides round (x, z): a trunk, a pole, a tower.
    void Prism(float x, float z, float r, float y0, float y1, int sides, const char* m) {
        for (int i = 0; i < sides; ++i) {
            const float a0 = 2 * kPi * float(i) / float(sides), a1 = 2 * kPi * float(i + 1) / float(sides);
            const V3 p0{x + r * std::cos(a0), y0, z + r * std::sin(a0)},
                p1{x + r * std::cos(a1), y0, z + r * std::sin(a1)};
            const float am = (a0 + a1) / 2;
            Quad(p0, p1, {p1.x, y1, p1.z}, {p0.x, y1, p0.z}, {std::cos(am), 0, std::sin(am)}, m, 1, 1);
            const int c = Vertex({x, y1, z}, 0.5f, 0.5f), e = Vertex({p0.x, y1, p0.z}, 0, 0),
                      f = Vertex({p1.x, y1, p1.z}, 1, 0);
            Tri(c, e, f, kUp, m);
        }
    }
    // A cone of `sides` sides round (x, z) from radius r at y0 to its tip at y1.
    void Spire(float x, float z, float r, float y0, float y1, int sides, const char* m) {
        const int tip = Vertex({x, y1, z}, 0.5f, 0);
        for (int i = 0; i < sides; ++i) {
            const float a0 = 2 * kPi * float(i) / float(sides), a1 = 2 * kPi * float(i + 1) / float(sides);
            const int p = Vertex({x + r * std::cos(a0), y0, z + r * std::sin(a0)}, 0, 1),
                      q = Vertex({x + r * std::cos(a1), y0, z + r * std::sin(a1)}, 1, 1);
            const float am = (a0 + a1) / 2;
            Tri(tip, p, q, {std::cos(am), r / (y1 - y0), std::sin(am)}, m);
            const int c = Vertex({x, y0, z}, 0.5f, 0.5f);
            Tri(c, p, q, {0, -1, 0}, m);
        }
    }
    // A ball of radius r whose bottom is at y0.
    void Ball(float x, float z, float r, float y0, const char* m) {
        const int slices = 8, stacks = 5;
        auto at = [&](int s, int i) {
            const float phi = kPi * float(s) / stacks, th = 2 * kPi * float(i) / slices;
            return V3{x + r * std::sin(phi) * std::cos(th), y0 + r + r * std::cos(phi),
                      z + r * std::sin(phi) * std::sin(th)};
        };
        for (int s = 0; s < stacks; ++s)
            for (int i = 0; i < slices; ++i) {
                const V3 a = at(s, i), b = at(s, i + 1), c = at(s + 1, i + 1), d = at(s + 1, i);
                const V3 mid{(a.x + c.x) / 2 - x, (a.y + c.y) / 2 - y0 - r, (a.z + c.z) / 2 - z};
                const int ia = Vertex(a, 0, 0), ib = Vertex(b, 1, 0), ic = Vertex(c, 1, 1),
                          id = Vertex(d, 0, 1);
                if (s != 0) Tri(ia, ib, ic, mid, m);
                if (s != stacks - 1) Tri(ia, ic, id, mid, m);
            }
    }
};

// The road along z from z0 to z1 with its ground strips, as the plain straight draws it; a
// narrowing piece's road is 12 wide.
void Road(PieceGeometry& g, float z0, float z1, const char* road = "road", float half = 8) {
    g.Flat(-16, z0, -half, z1, 0, "ground");
    g.Flat(-half, z0, half, z1, 0, road);
    g.Flat(half, z0, 16, z1, 0, "ground");
}

// Ground over a rectangle of cells.
void Ground(PieceGeometry& g, float x0, float z0, float x1, float z1) { g.Flat(x0, z0, x1, z1, 0, "ground"); }

// A quarter turn round the corner (cx, cz) of the square of side `size` that lies on its -x and
// -z side: the road between radius r0 and r1, ground inside and out to the square's edges. Seen
// from the corner, the road runs from the square's +x edge (angle 0 along -z) to its +z edge.
void Bend(PieceGeometry& g, float cx, float cz, float size, float r0, float r1) {
    const int steps = size > 40 ? 16 : 8;
    auto at = [&](float r, float a) { return V3{cx - r * std::sin(a), 0, cz - r * std::cos(a)}; };
    auto edge = [&](float a) {
        const float c = std::cos(a), s = std::sin(a);
        return std::min(c > 1e-6f ? size / c : 1e9f, s > 1e-6f ? size / s : 1e9f);
    };
    const int corner = g.Vertex({cx, 0, cz}, 0, 0);
    for (int i = 0; i < steps; ++i) {
        const float a0 = kPi / 2 * float(i) / float(steps), a1 = kPi / 2 * float(i + 1) / float(steps);
        const float v0 = float(i) / float(steps) * size / 32, v1 = float(i + 1) / float(steps) * size / 32;
        const int p0 = g.Vertex(at(r0, a0), 0, v0), p1 = g.Vertex(at(r0, a1), 0, v1);
        g.Tri(corner, p0, p1, kUp, "ground");
        const float u = (r1 - r0) / 16;
        const int q0 = g.Vertex(at(r0, a0), 0, v0), q1 = g.Vertex(at(r1, a0), u, v0),
                  q2 = g.Vertex(at(r1, a1), u, v1), q3 = g.Vertex(at(r0, a1), 0, v1);
        g.Tri(q0, q1, q2, kUp, "road");
        g.Tri(q0, q2, q3, kUp, "road");
        const int o0 = g.Vertex(at(r1, a0), 0, 0), o1 = g.Vertex(at(edge(a0), a0), 1, 0),
                  o2 = g.Vertex(at(edge(a1), a1), 1, 1), o3 = g.Vertex(at(r1, a1), 0, 1);
        g.Tri(o0, o1, o2, kUp, "ground");
        g.Tri(o0, o2, o3, kUp, "ground");
    }
}

// ---- road pieces ------------------------------------------------------------------------------

// The tight curve (one cell, +x and +z sides as the plain curve): the narrow road, 12 wide.
PieceGeometry MeshTightCurve() {
    PieceGeometry g;
    Bend(g, 16, 16, 32, 10, 22);
    g.Post(12, 12, 16, 16, 0, 6, "deco");
    return g;
}

// The wide curves (two by two cells): the road from the origin cell's +x side round to the +z side
// of the cell diagonally across, centred on the square's far corner (16, 48), radius 48.
PieceGeometry MeshWideCurve() {
    PieceGeometry g;
    Bend(g, 16, 48, 64, 40, 56);
    return g;
}
PieceGeometry MeshNarrowWideCurve() {
    PieceGeometry g;
    Bend(g, 16, 48, 64, 42, 54);
    g.Post(12, 44, 16, 48, 0, 8, "deco");
    return g;
}

// A ramp rising one level across its cell, ground and road alike, walls down its sides and the
// back closed where it meets the next level.
void RampCell(PieceGeometry& g, float z0, float z1, float y0, float y1, const char* road, float half = 8) {
    g.Slope(-16, z0, y0, -half, z1, y1, "ground", 0.25f);
    g.Slope(-half, z0, y0, half, z1, y1, road);
    g.Slope(half, z0, y0, 16, z1, y1, "ground", 0.25f);
    g.SideWall(-16, z0, y0, z1, y1, -1);
    g.SideWall(16, z0, y0, z1, y1, 1);
}
PieceGeometry MeshRamp() {
    PieceGeometry g;
    RampCell(g, -16, 16, 0, kLevel, "road", 6);
    return g;
}
// The one-way ramp: the chevrons say which way it climbs.
PieceGeometry MeshOneWayRamp() {
    PieceGeometry g;
    RampCell(g, -16, 16, 0, kLevel, "jam", 6);
    for (float x : {-16.0f, 14.0f}) g.Post(x, 10, x + 2, 16, kLevel, kLevel + 4, "deco");
    return g;
}
// The step: a flight of three stairs up a level between flat road, which may be driven either
// way. Each riser stands lower than a car's step height (3), so a car the computer drivers
// take up it at a crawl climbs it stair by stair: a sloped climb of a level stalled them.
PieceGeometry MeshStep() {
    PieceGeometry g;
    const float rise = kLevel / 3;
    for (int i = 0; i < 4; ++i) {
        const float z0 = -16 + 8 * float(i), z1 = z0 + 8, y = rise * float(i);
        g.Flat(-16, z0, -6, z1, y, "ground");
        g.Flat(-6, z0, 6, z1, y, "road");
        g.Flat(6, z0, 16, z1, y, "ground");
        if (i > 0) {
            g.Quad({-16, y - rise, z0}, {16, y - rise, z0}, {16, y, z0}, {-16, y, z0}, {0, 0, -1}, "side", 1,
                   rise / 32);
            g.SideWall(-16, z0, y, z1, y, -1);
            g.SideWall(16, z0, y, z1, y, 1);
        }
    }
    for (float x : {-15.0f, 13.0f}) g.Post(x, 14, x + 2, 16, kLevel, kLevel + 4, "deco");
    return g;
}
// The jump ramp (two cells): it climbs one level along the first cell, runs on and throws the cars
// off a kicker at the end of the second onto the piece after it, a level up.
PieceGeometry MeshJumpRamp() {
    PieceGeometry g;
    RampCell(g, -16, 16, 0, kLevel, "road", 6);
    const float top = kLevel;
    g.Flat(-16, 16, -6, 38, top, "ground");
    g.Flat(-6, 16, 6, 38, top, "road");
    g.Flat(6, 16, 16, 38, top, "ground");
    RampCell(g, 38, 48, top, top + 3, "jam", 6);
    g.SideWall(-16, 16, top, 38, top, -1);
    g.SideWall(16, 16, top, 38, top, 1);
    g.EndWall(-16, 16, 48, top + 3, 1);
    return g;
}
// The jump (two cells): a kicker in the first cell throws the cars over the mud gap across the
// start of the second; they land on its road. The kicker takes the cell's whole width: a car that
// came to it wide of the road's width, steering for the route's line over it, ground along the
// side wall of a kicker no wider than the road for seconds before it got past.
PieceGeometry MeshJump() {
    PieceGeometry g;
    Road(g, -16, -8, "road", 6);
    g.Slope(-16, -8, 0, 16, 8, 5, "jam", 3);
    g.SideWall(-16, -8, 0, 8, 5, -1);
    g.SideWall(16, -8, 0, 8, 5, 1);
    g.EndWall(-16, 16, 8, 5, 1);
    g.Flat(-16, 8, -6, 30, 0, "ground");
    g.Flat(-6, 8, 6, 30, 0, "mud");
    g.Flat(6, 8, 16, 30, 0, "ground");
    Road(g, 30, 48, "road", 6);
    for (float x : {-16.0f, 14.0f}) g.Post(x, 6, x + 2, 8, 0, 9, "deco");
    return g;
}
// The crossing: the road straight through along z and along x.
PieceGeometry MeshCrossing() {
    PieceGeometry g;
    g.Flat(-8, -16, 8, 16, 0, "road");
    g.Quad({-16, 0, -8}, {-8, 0, -8}, {-8, 0, 8}, {-16, 0, 8}, kUp, "road", 1, 0.25f);
    g.Quad({8, 0, -8}, {16, 0, -8}, {16, 0, 8}, {8, 0, 8}, kUp, "road", 1, 0.25f);
    for (float x : {-16.0f, 8.0f})
        for (float z : {-16.0f, 8.0f}) Ground(g, x, z, x + 8, z + 8);
    for (float x : {-14.0f, 11.0f})
        for (float z : {-14.0f, 11.0f}) g.Post(x, z, x + 3, z + 3, 0, 5, "deco");
    return g;
}
// The special straights.
PieceGeometry MeshNarrowStraight() {
    PieceGeometry g;
    Road(g, -16, 16, "road", 6);
    return g;
}
PieceGeometry MeshKerbStraight() {
    PieceGeometry g;
    Road(g, -16, 16, "road", 6);
    for (float x : {-8.0f, 6.0f}) g.Post(x, -16, x + 2, 16, 0, 1, "deco");
    return g;
}
PieceGeometry MeshFenceStraight() {
    PieceGeometry g;
    Road(g, -16, 16, "road", 6);
    for (float x : {-14.0f, 13.0f}) {
        for (float z : {-14.0f, -2.0f, 10.0f}) g.Post(x, z, x + 1, z + 1, 0, 5, "stone");
        g.Post(x, -16, x + 1, 16, 3, 4, "deco");
    }
    return g;
}
// The lit straight: two lamp posts whose lamps shine even in the editor.
PieceGeometry MeshLitStraight() {
    PieceGeometry g;
    Road(g, -16, 16, "road", 6);
    for (float x : {-13.0f, 11.0f}) {
        g.Prism(x + 1, 0, 0.7f, 0, 12, 6, "stone");
        g.Ball(x + 1, 0, 1.6f, 11.5f, "paint");
    }
    return g;
}
// The one-way straight (three cells): chevrons all along and a gate at each end.
PieceGeometry MeshOneWayStraight() {
    PieceGeometry g;
    Road(g, -16, 80, "jam", 6);
    for (float z : {-14.0f, 76.0f}) {
        g.Post(-14, z, -11, z + 3, 0, 14, "deco");
        g.Post(11, z, 14, z + 3, 0, 14, "deco");
        g.Post(-14, z, 14, z + 3, 14, 17, "deco");
    }
    return g;
}
// The bumpy straight: three low humps across the road.
PieceGeometry MeshBumps() {
    PieceGeometry g;
    float z = -16;
    for (float c : {-8.0f, 2.0f, 12.0f}) {
        Road(g, z, c - 2, "road", 6);
        g.Slope(-16, c - 2, 0, 16, c, 1.2f, "ground", 1);
        g.Slope(-16, c, 1.2f, 16, c + 2, 0, "ground", 1);
        z = c + 2;
    }
    Road(g, z, 16, "road", 6);
    return g;
}
// The gate straight: an arch of toy stripes over the road.
PieceGeometry MeshGate() {
    PieceGeometry g;
    Road(g, -16, 16, "road", 6);
    g.Post(-12, -2, -9, 2, 0, 16, "paint");
    g.Post(9, -2, 12, 2, 0, 16, "paint");
    g.Post(-13, -3, 13, 3, 16, 20, "deco");
    return g;
}
// The banner straight: flags on poles along both sides.
PieceGeometry MeshBanners() {
    PieceGeometry g;
    Road(g, -16, 16, "road", 6);
    for (float x : {-13.0f, 12.0f})
        for (float z : {-10.0f, 8.0f}) {
            g.Prism(x, z, 0.5f, 0, 12, 5, "stone");
            g.Post(x, z - 3, x + 0.4f, z, 8, 12, "paint");
        }
    return g;
}
// The chicane (two cells, the route entering the back cell and leaving the origin): the road
// swings towards -x and back between rows of cones.
PieceGeometry MeshChicane() {
    PieceGeometry g;
    const int steps = 8;
    for (int i = 0; i < steps; ++i) {
        const float z0 = -48 + 64 * float(i) / steps, z1 = -48 + 64 * float(i + 1) / steps;
        auto shift = [](float z) { return -4.0f * (1 - std::cos((z + 48) / 64 * 2 * kPi)) / 2 * 1.5f; };
        const float s0 = shift(z0), s1 = shift(z1);
        g.Quad({-16, 0, z0}, {-8 + s0, 0, z0}, {-8 + s1, 0, z1}, {-16, 0, z1}, kUp, "ground", 0.25f, 0.25f);
        g.Quad({-8 + s0, 0, z0}, {8 + s0, 0, z0}, {8 + s1, 0, z1}, {-8 + s1, 0, z1}, kUp, "road", 1, 0.25f);
        g.Quad({8 + s0, 0, z0}, {16, 0, z0}, {16, 0, z1}, {8 + s1, 0, z1}, kUp, "ground", 0.25f, 0.25f);
    }
    for (float z : {-40.0f, -16.0f, 8.0f}) g.Spire(12, z, 1.5f, 0, 4, 6, "deco");
    g.Spire(-14, -16, 1.5f, 0, 4, 6, "deco");
    return g;
}

// ---- fun pieces and objects: ground under a toy ----------------------------------------------

PieceGeometry Lawn() {
    PieceGeometry g;
    Ground(g, -16, -16, 16, 16);
    return g;
}
PieceGeometry MeshSeeSaw() {
    PieceGeometry g = Lawn();
    g.Post(-2, -2, 2, 2, 0, 4, "stone");
    g.Quad({-3, 2, -13}, {3, 2, -13}, {3, 6, 13}, {-3, 6, 13}, {0, 1, -0.15f}, "paint");
    g.Quad({-3, 2, -13}, {3, 2, -13}, {3, 6, 13}, {-3, 6, 13}, {0, -1, 0.15f}, "paint");
    return g;
}
PieceGeometry MeshSwing() {
    PieceGeometry g = Lawn();
    for (float x : {-12.0f, 10.0f}) g.Post(x, -1, x + 2, 1, 0, 14, "stone");
    g.Post(-12, -1, 12, 1, 14, 16, "paint");
    for (float x : {-5.0f, 4.0f}) {
        g.Post(x, -0.3f, x + 0.3f, 0.3f, 4, 14, "stone");
        g.Post(x - 2, -2, x + 2, 2, 3.5f, 4.5f, "paint");
    }
    return g;
}
PieceGeometry MeshSlide() {
    PieceGeometry g = Lawn();
    g.Post(-10, -12, -4, -6, 0, 12, "stone");
    g.Quad({-10, 12, -6}, {-4, 12, -6}, {-4, 1, 12}, {-10, 1, 12}, {0, 1, 0.6f}, "paint");
    g.Quad({-10, 12, -6}, {-4, 12, -6}, {-4, 1, 12}, {-10, 1, 12}, {0, -1, -0.6f}, "paint");
    g.Post(-10, -12, -4, -6, 12, 14, "deco");
    return g;
}
PieceGeometry MeshTop() {
    PieceGeometry g = Lawn();
    g.Spire(0, 0, 8, 4, 0.2f, 10, "paint");
    g.Spire(0, 0, 8, 4, 10, 10, "deco");
    g.Prism(0, 0, 1, 10, 14, 6, "stone");
    return g;
}
PieceGeometry MeshBouncyCastle() {
    PieceGeometry g = Lawn();
    g.Post(-12, -12, 12, 12, 0, 6, "paint");
    for (float x : {-12.0f, 8.0f})
        for (float z : {-12.0f, 8.0f}) {
            g.Prism(x + 2, z + 2, 2, 6, 12, 6, "deco");
            g.Spire(x + 2, z + 2, 3, 12, 16, 6, "paint");
        }
    return g;
}
PieceGeometry MeshWindmill() {
    PieceGeometry g = Lawn();
    g.Prism(0, 0, 4, 0, 18, 6, "stone");
    g.Spire(0, 0, 5, 18, 24, 6, "paint");
    g.Post(-1, -6, 1, -5, 5, 31, "deco");
    g.Post(-13, -6, 13, -5, 17, 19, "deco");
    return g;
}
PieceGeometry MeshRocket() {
    PieceGeometry g = Lawn();
    g.Prism(0, 0, 3, 2, 22, 8, "paint");
    g.Spire(0, 0, 3, 22, 30, 8, "deco");
    for (int i = 0; i < 3; ++i) {
        const float a = 2 * kPi * float(i) / 3;
        const float x = 4 * std::cos(a), z = 4 * std::sin(a);
        g.Post(x - 1, z - 1, x + 1, z + 1, 0, 8, "deco");
    }
    return g;
}
PieceGeometry MeshBigWheel() {
    PieceGeometry g = Lawn();
    for (float x : {-8.0f, 6.0f}) g.Post(x, -1, x + 2, 1, 0, 16, "stone");
    const int n = 12;
    for (int i = 0; i < n; ++i) {
        const float a = 2 * kPi * float(i) / n;
        const float x = 12 * std::cos(a), y = 17 + 12 * std::sin(a);
        g.Post(x - 1.5f, -1.5f, x + 1.5f, 1.5f, y - 1.5f, y + 1.5f, i % 2 ? "paint" : "deco");
    }
    return g;
}

// Scenery. The trees take the theme's own shape.
PieceGeometry MeshTree(int th) {
    PieceGeometry g = Lawn();
    switch (th) {
    case theme::kJungle:
        g.Prism(0, 0, 1.5f, 0, 12, 6, "stone");
        g.Ball(0, 0, 7, 10, "leaf");
        break;
    case theme::kIce:
        g.Prism(0, 0, 1.2f, 0, 4, 6, "stone");
        g.Spire(0, 0, 8, 4, 14, 8, "leaf");
        g.Spire(0, 0, 6, 11, 20, 8, "leaf");
        break;
    case theme::kDesert:
        g.Prism(0, 0, 2, 0, 16, 8, "leaf");
        g.Post(2, -1, 7, 1, 7, 9, "leaf");
        g.Prism(6, 0, 1.2f, 9, 13, 6, "leaf");
        break;
    default:
        g.Post(-6, -6, 6, 6, 0, 2, "stone");
        g.Prism(0, 0, 1.2f, 2, 10, 6, "stone");
        g.Ball(0, 0, 5, 8, "leaf");
        break;
    }
    return g;
}
PieceGeometry MeshTall(int th) {
    PieceGeometry g = Lawn();
    if (th == theme::kCity) {
        g.Post(-6, -6, 6, 6, 0, 26, "stone");
        g.Post(-7, -7, 7, 7, 26, 28, "paint");
        return g;
    }
    g.Prism(0, 0, 1, 0, 20, 6, "stone");
    for (int i = 0; i < 5; ++i) {
        const float a = 2 * kPi * float(i) / 5;
        g.Post(std::cos(a) * 4 - 4, std::sin(a) * 4 - 1, std::cos(a) * 4 + 4, std::sin(a) * 4 + 1, 19, 20,
               "leaf");
    }
    return g;
}
PieceGeometry MeshRocks() {
    PieceGeometry g = Lawn();
    g.Ball(-4, -3, 6, -2, "stone");
    g.Ball(6, 4, 4, -1, "stone");
    g.Ball(-6, 8, 3, -1, "stone");
    return g;
}
PieceGeometry MeshHut() {
    PieceGeometry g = Lawn();
    g.Post(-10, -8, 10, 8, 0, 9, "stone");
    g.Quad({-12, 9, -10}, {12, 9, -10}, {12, 16, 0}, {-12, 16, 0}, {0, 1, -1}, "paint");
    g.Quad({-12, 9, 10}, {12, 9, 10}, {12, 16, 0}, {-12, 16, 0}, {0, 1, 1}, "paint");
    g.Post(-2, -8.5f, 2, -8, 0, 6, "deco");
    return g;
}
PieceGeometry MeshCones() {
    PieceGeometry g = Lawn();
    for (float x : {-10.0f, 0.0f, 10.0f})
        for (float z : {-8.0f, 8.0f}) {
            g.Post(x - 2, z - 2, x + 2, z + 2, 0, 0.5f, "deco");
            g.Spire(x, z, 1.6f, 0.5f, 6, 8, "deco");
        }
    return g;
}
PieceGeometry MeshSign() {
    PieceGeometry g = Lawn();
    for (float x : {-8.0f, 7.0f}) g.Prism(x, 0, 0.6f, 0, 8, 5, "stone");
    g.Post(-11, -0.5f, 11, 0.5f, 8, 16, "deco");
    return g;
}
PieceGeometry MeshBush() {
    PieceGeometry g = Lawn();
    g.Ball(-5, -4, 5, 0, "leaf");
    g.Ball(5, 2, 6, 0, "leaf");
    g.Ball(-3, 7, 4, 0, "leaf");
    return g;
}
PieceGeometry MeshFence() {
    PieceGeometry g = Lawn();
    for (float x = -15; x < 16; x += 6) g.Post(x, -1, x + 1.5f, 1, 0, 7, "stone");
    for (float y : {2.0f, 5.0f}) g.Post(-16, -0.5f, 16, 0.5f, y, y + 1, "paint");
    return g;
}
PieceGeometry MeshBarrels() {
    PieceGeometry g = Lawn();
    for (float x : {-5.0f, 0.0f, 5.0f}) g.Prism(x, 0, 2.4f, 0, 6, 8, "paint");
    for (float x : {-2.5f, 2.5f}) g.Prism(x, 0, 2.4f, 6, 12, 8, "deco");
    return g;
}
PieceGeometry MeshTower() {
    PieceGeometry g = Lawn();
    g.Prism(0, 0, 6, 0, 24, 8, "stone");
    g.Spire(0, 0, 8, 24, 34, 8, "paint");
    return g;
}
// The lamp post: it shines in the editor and in a race.
PieceGeometry MeshLamp() {
    PieceGeometry g = Lawn();
    g.Post(-3, -3, 3, 3, 0, 1, "paint");
    g.Prism(0, 0, 1.2f, 0, 16, 6, "stone");
    g.Post(-1, -1, 5, 1, 15, 16.5f, "stone");
    g.Ball(4, 0, 2.5f, 11, "paint");
    return g;
}
PieceGeometry MeshFlag() {
    PieceGeometry g = Lawn();
    g.Prism(0, 0, 0.6f, 0, 22, 6, "stone");
    g.Quad({0, 14, 0}, {0, 14, 10}, {0, 21, 10}, {0, 21, 0}, {1, 0, 0}, "deco");
    g.Quad({0, 14, 0}, {0, 14, 10}, {0, 21, 10}, {0, 21, 0}, {-1, 0, 0}, "deco");
    return g;
}
PieceGeometry MeshCrates() {
    PieceGeometry g = Lawn();
    g.Post(-9, -5, 0, 4, 0, 9, "paint");
    g.Post(1, -4, 9, 4, 0, 8, "paint");
    g.Post(-5, -3, 3, 5, 9, 16, "deco");
    return g;
}
PieceGeometry MeshStatue() {
    PieceGeometry g = Lawn();
    g.Post(-6, -6, 6, 6, 0, 5, "stone");
    g.Prism(0, 0, 2.5f, 5, 15, 8, "paint");
    g.Ball(0, 0, 3.5f, 15, "paint");
    return g;
}

// ---- the table --------------------------------------------------------------------------------

enum class Group { Road, Fun, Object };

struct Def {
    int offset;  // piece id less the theme's base
    const char* name;
    Group group;
    const char* footprint;
    PieceGeometry (*mesh)();
    PieceGeometry (*themed)(int);
    V3 extent;
    V3 volume;  // a box round the toy (objects and fun pieces), zero for none
    bool lamps = false;
};

constexpr V3 kCell{32, 4, 32};
const Def kDefs[] = {
    // Road pieces: their footprints list the cells in the order of their route rows' side flags.
    {204, "wide curve", Group::Road, "(0,0)(-1,0)(0,1)(-1,1)", MeshWideCurve, nullptr, {64, 4, 64}, {}},
    {208, "tight curve", Group::Road, "(0,0)", MeshTightCurve, nullptr, kCell, {}},
    {209,
     "narrow wide curve",
     Group::Road,
     "(0,0)(-1,0)(0,1)(-1,1)",
     MeshNarrowWideCurve,
     nullptr,
     {64, 4, 64},
     {}},
    {212, "ramp", Group::Road, "(0,0)", MeshRamp, nullptr, {32, 8, 32}, {}},
    {216, "narrow straight", Group::Road, "(0,0)", MeshNarrowStraight, nullptr, kCell, {}},
    {217, "chicane", Group::Road, "(0,0)(0,-1)", MeshChicane, nullptr, {32, 4, 64}, {}},
    {218, "step", Group::Road, "(0,0)", MeshStep, nullptr, {32, 8, 32}, {}},
    {220, "one-way straight", Group::Road, "(0,0)(0,1)(0,2)", MeshOneWayStraight, nullptr, {32, 4, 96}, {}},
    {221, "jump", Group::Road, "(0,0)(0,1)", MeshJump, nullptr, {32, 5, 64}, {}},
    {222, "one-way ramp", Group::Road, "(0,0)", MeshOneWayRamp, nullptr, {32, 8, 32}, {}},
    {223, "bumpy straight", Group::Road, "(0,0)", MeshBumps, nullptr, kCell, {}},
    {225, "crossing", Group::Road, "(0,0)", MeshCrossing, nullptr, kCell, {}},
    {227, "gate straight", Group::Road, "(0,0)", MeshGate, nullptr, kCell, {}},
    {228, "banner straight", Group::Road, "(0,0)", MeshBanners, nullptr, kCell, {}},
    {229, "jump ramp", Group::Road, "(0,0)(0,1)", MeshJumpRamp, nullptr, {32, 11, 64}, {}},
    {233, "kerb straight", Group::Road, "(0,0)", MeshKerbStraight, nullptr, kCell, {}},
    {235, "fenced straight", Group::Road, "(0,0)", MeshFenceStraight, nullptr, kCell, {}},
    {293, "lit straight", Group::Road, "(0,0)", MeshLitStraight, nullptr, kCell, {}, true},
    // Fun pieces: playthings beside the road.
    {246, "see-saw", Group::Fun, "(0,0)", MeshSeeSaw, nullptr, kCell, {8, 7, 28}},
    {248, "swing", Group::Fun, "(0,0)", MeshSwing, nullptr, kCell, {26, 16, 6}},
    {249, "slide", Group::Fun, "(0,0)", MeshSlide, nullptr, kCell, {8, 14, 26}},
    {250, "spinning top", Group::Fun, "(0,0)", MeshTop, nullptr, kCell, {16, 14, 16}},
    {251, "bouncy castle", Group::Fun, "(0,0)", MeshBouncyCastle, nullptr, kCell, {26, 16, 26}},
    {252, "windmill", Group::Fun, "(0,0)", MeshWindmill, nullptr, kCell, {10, 24, 12}},
    {255, "rocket", Group::Fun, "(0,0)", MeshRocket, nullptr, kCell, {10, 30, 10}},
    {277, "big wheel", Group::Fun, "(0,0)", MeshBigWheel, nullptr, kCell, {28, 30, 4}},
    // Objects: the theme's scenery.
    {260, "tree", Group::Object, "(0,0)", nullptr, MeshTree, kCell, {8, 20, 8}},
    {261, "tall tree", Group::Object, "(0,0)", nullptr, MeshTall, kCell, {12, 26, 12}},
    {262, "rocks", Group::Object, "(0,0)", MeshRocks, nullptr, kCell, {22, 10, 22}},
    {263, "hut", Group::Object, "(0,0)", MeshHut, nullptr, kCell, {24, 16, 20}},
    {264, "cones", Group::Object, "(0,0)", MeshCones, nullptr, kCell, {24, 6, 20}},
    {265, "sign", Group::Object, "(0,0)", MeshSign, nullptr, kCell, {22, 16, 2}},
    {266, "bush", Group::Object, "(0,0)", MeshBush, nullptr, kCell, {22, 12, 22}},
    {268, "fence", Group::Object, "(0,0)", MeshFence, nullptr, kCell, {32, 7, 2}},
    {269, "barrels", Group::Object, "(0,0)", MeshBarrels, nullptr, kCell, {16, 12, 6}},
    {271, "tower", Group::Object, "(0,0)", MeshTower, nullptr, kCell, {16, 34, 16}},
    {272, "lamp post", Group::Object, "(0,0)", MeshLamp, nullptr, kCell, {4, 16, 4}, true},
    {276, "flag", Group::Object, "(0,0)", MeshFlag, nullptr, kCell, {4, 22, 4}},
    {278, "crates", Group::Object, "(0,0)", MeshCrates, nullptr, kCell, {18, 16, 10}},
    {279, "statue", Group::Object, "(0,0)", MeshStatue, nullptr, kCell, {12, 22, 12}},
};

// ---- textures ---------------------------------------------------------------------------------

// Toy paint in the theme's two bright colours, in broad bands.
std::vector<uint8_t> PaintTexture(int th) {
    const Rgb a[4] = {{240, 60, 50}, {60, 120, 230}, {240, 150, 40}, {250, 200, 20}};
    const Rgb b[4] = {{255, 230, 80}, {240, 245, 255}, {200, 70, 60}, {40, 110, 200}};
    std::vector<Rgb> px(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) px[size_t(y * 32 + x)] = (y / 8) % 2 ? a[th] : b[th];
    return Tga24(32, 32, px, true);
}
// Leaves: jungle green, snowy fir, cactus green, park green.
std::vector<uint8_t> LeafTexture(int th) {
    const Rgb a[4] = {{40, 150, 40}, {60, 120, 90}, {90, 150, 70}, {50, 130, 60}};
    const Rgb b[4] = {{110, 210, 70}, {235, 245, 255}, {150, 190, 90}, {100, 180, 80}};
    std::vector<Rgb> px(32 * 32);
    CGameRandom r(71 + uint32_t(th));
    for (int i = 0; i < 32 * 32; ++i)
        px[size_t(i)] = Mix(a[th], b[th], r.NextUnit() * (th == 1 ? 1.0f : 0.6f));
    return Tga24(32, 32, px, true);
}
// Trunks, posts and stone: brown wood, grey rock, sandstone, concrete.
std::vector<uint8_t> StoneTexture(int th) {
    const Rgb a[4] = {{110, 70, 35}, {140, 150, 165}, {200, 160, 100}, {150, 150, 150}};
    std::vector<Rgb> px(32 * 32);
    CGameRandom r(91 + uint32_t(th));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            px[size_t(y * 32 + x)] =
                Mix(a[th], Rgb{40, 35, 30}, 0.15f * r.NextUnit() + (y % 8 == 0 ? 0.2f : 0.0f));
    return Tga24(32, 32, px, true);
}

bool WritePalettePieces(ContentSet& set) {
    const NameOnlyTextures textures;
    for (int th = 0; th < theme::kCount; ++th) {
        const int base = CPieceTables::GetThemeBase(th);
        const std::string folder = CPieceTables::GetThemeTextureFolder(th);
        const std::string prefix = CPieceTables::GetThemeName(th);
        set.AddAsset(base + kPaintTexture, folder + "scn_paint.tga", PaintTexture(th));
        set.AddAsset(base + kLeafTexture, folder + "scn_leaf.tga", LeafTexture(th));
        set.AddAsset(base + kStoneTexture, folder + "scn_stone.tga", StoneTexture(th));
        for (const Def& p : kDefs) {
            const int id = base + p.offset;
            const std::string name = "p" + std::to_string(p.offset);
            const std::string stem = "worlds\\" + prefix + "\\pieces\\" + name;
            std::vector<uint8_t> qbf;
            if (!QafToQbf(PieceQaf(name, p.themed ? p.themed(th) : p.mesh(), kMaterials), stem, qbf))
                return false;
            set.AddAsset(id - 200, stem + ".qbf", std::move(qbf));
            DataFileBuilder data(kTypePiece);
            data.File().SetString(61, p.name);
            data.File().SetString(90, p.footprint);
            // Road pieces stand on raised ground on the plain supports; scenery is not raisable.
            if (p.group == Group::Road) data.Ints(87, {0});
            data.File().SetVector(56, p.extent.x, p.extent.y, p.extent.z);
            if (p.volume.x > 0) {
                // One box round the toy, standing on the ground at the cell's centre.
                data.Ints(240, {1, -1, -1, -1, -1});
                data.File().SetVector(241, 0, 0, 0, 0);
                data.File().SetVector(242, 0, p.volume.y / 2, 0, 0);
                data.File().SetFloat(243, p.volume.x, 0);
                data.File().SetFloat(244, p.volume.y, 0);
                data.File().SetFloat(245, p.volume.z, 0);
            } else {
                data.Ints(240, {-1, -1, -1, -1, -1});
            }
            if (p.lamps) {
                const float x[2] = {p.offset == 272 ? 4.0f : -12.0f, 12.0f};
                const float y = p.offset == 272 ? 13.0f : 12.5f;
                for (int i = 0; i < (p.offset == 272 ? 1 : 2); ++i) {
                    data.File().SetVector(353, x[i], y, 0.0f, i);
                    data.File().SetVector(354, 255.0f, 225.0f, 150.0f, i);
                    data.File().SetFloat(355, 10.0f, i);
                }
            }
            SetPieceHelp(data, th, p.offset);
            SetPieceSound(data, p.offset);
            set.AddAsset(id, stem + ".zdf", data.Bytes());
        }
    }
    return true;
}

FamilyRegistrar g_family(52, "palette pieces", WritePalettePieces);

}  // namespace
}  // namespace mkcontent
