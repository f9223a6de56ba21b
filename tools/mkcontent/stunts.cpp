// The stunt pieces of the four themes: the barrel, the cannon, the pit, the side-force piece, the
// timed-death piece, the loop and the water piece, each a piece data file of its object kind and
// a mesh modelled round the trigger volumes the game gives the piece (StuntTrackObjects.h,
// LoopTrackObject.h, WaterTrackObject.h). The volumes are placed here with the game's own
// bounding-volume code, so that a mesh and its volumes cannot drift apart.
//
// The route pieces use ids of the track list whose route tables let a route run straight through
// (one-cell pieces with side flags +z/-z, the two- and three-cell straights x202 and x207), so a
// route runs through them and computer drivers drive them; extra cells to the side (the side-force
// piece's drop pit) carry no edges. The water piece (x274) is no route piece: it lies beside the
// road, where a car that leaves it lands in the water.
//
// Frames as the other pieces: at rotation 0 a piece faces -z and its route runs +z; the mesh's
// origin is the centre of its origin cell. Decoration (hoops, barrels, frames, the water's
// surface) uses textures the terrain leaves out (texture settings, data 140), so that only the
// road and the ground are driven on.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "DataValues.h"
#include "Family.h"
#include "Images.h"
#include "MeshWriter.h"
#include "PieceEditor.h"
#include "TrackShapes.h"
#include "assets/PieceTables.h"
#include "base/GameRandom.h"
#include "render/BoundingVolume.h"

namespace mkcontent {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The pieces' ids less the theme's base: track-list pieces a route runs straight through, and the
// water piece. The decoration and water textures (B+154, B+156) are listed in the texture
// settings (dictionary.cpp) as textures the terrain leaves out.
constexpr int kStuntBarrel = 207, kStuntCannon = 226, kStuntPit = 219, kStuntSideForce = 211,
              kStuntTimedDeath = 224, kStuntLoop = 202, kStuntWater = 274;
constexpr int kStuntDecoTexture = 154, kStuntMudTexture = 155, kStuntWaterTexture = 156;
// The height of the cells the pond stands on.
constexpr float kPondHeight = 24.0f;

// Object kinds of the pieces (data 0).
constexpr int kKindBarrel = 13, kKindLoop = 16, kKindPit = 17, kKindSideForce = 18, kKindTimedDeath = 19,
              kKindCannon = 20, kKindWater = 26;

DataIdRegistrar g_ids({
    FloatId(357, "barrel roll radius", 0, "the radius of the barrel's roll sphere"),
    IntId(360, "barrel roll time", 0, "how long a roll in the barrel lasts, ms"),
    IntId(361, "barrel roll axis", -1, "0 x, 1 y, 2 z: the axis a car rolls about"),
    IntId(362, "barrel roll direction", 0, "0 one way round, anything else the other"),
});
FileTypeRegistrar g_barrel(kKindBarrel, "barrel piece",
                           {56, 61, 63, 87, 90, 240, 357, 360, 361, 362, 386, 393, 394});
FileTypeRegistrar g_loop(kKindLoop, "loop piece", {56, 61, 63, 87, 90, 240, 386, 393, 394});
FileTypeRegistrar g_pit(kKindPit, "pit piece", {56, 61, 63, 87, 90, 240, 386, 393, 394});
FileTypeRegistrar g_side(kKindSideForce, "side-force piece", {56, 61, 63, 87, 90, 240, 386, 393, 394});
FileTypeRegistrar g_death(kKindTimedDeath, "timed-death piece", {56, 61, 63, 87, 90, 240, 386, 393, 394});
FileTypeRegistrar g_cannon(kKindCannon, "cannon piece", {56, 61, 63, 87, 90, 240, 386, 393, 394});
FileTypeRegistrar g_water(kKindWater, "water piece", {56, 61, 63, 87, 90, 240, 386, 393, 394});

// The stunt pieces' meshes: boxes standing on the ground leave out their bottom.
struct StuntGeometry : Geometry {
    // A flat rectangle [x0, x1] x [z0, z1] at height y, facing up.
    void Flat(float x0, float z0, float x1, float z1, float y, const char* material) {
        Quad({x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}, {0, 1, 0}, material, (x1 - x0) / 32,
             (z1 - z0) / 32);
    }
    void Box(V3 lo, V3 hi, const char* material) { Geometry::Box(lo, hi, material, lo.y > 0.0f); }
    // A band of quads through the points a[i] (inner edge) and b[i] (outer edge), seen from both
    // sides: decoration that may be looked at from anywhere.
    void Band(const std::vector<V3>& a, const std::vector<V3>& b, const std::vector<V3>& normal,
              const char* m) {
        for (size_t i = 0; i + 1 < a.size(); ++i) {
            const V3 n = normal[i];
            Quad(a[i], b[i], b[i + 1], a[i + 1], n, m, 1, 0.25f);
            Quad(a[i], b[i], b[i + 1], a[i + 1], {-n.x, -n.y, -n.z}, m, 1, 0.25f);
        }
    }
};

const std::vector<std::pair<std::string, std::string>> kStuntMaterials = {
    {"ground", "trk_ground.tga"}, {"road", "trk_road.tga"}, {"side", "trk_side.tga"},
    {"deco", "stunt_deco.tga"},   {"mud", "stunt_mud.tga"}, {"water", "stunt_water.tga"},
};

// The road along z from z0 to z1 with its ground strips, as the plain straight draws it.
void Road(StuntGeometry& g, float z0, float z1) {
    g.Flat(-16, z0, -8, z1, 0, "ground");
    g.Flat(-8, z0, 8, z1, 0, "road");
    g.Flat(8, z0, 16, z1, 0, "ground");
}

// Where a volume of a piece at rotation 0 lies in the piece's own frame: the game's box built
// from the same description, turned from its reference frame onto the piece's forward (-z).
struct Extent {
    V3 lo, hi;
};
Extent BoxExtent(float sx, float sy, float sz, V3 offset) {
    CBoundingBoxDesc d;
    d.size[0] = sx, d.size[1] = sy, d.size[2] = sz;
    d.centreOffset = CVector(offset.x, offset.y, offset.z);
    CBoundingBox box;
    box.Build(d);
    box.SetOrientation(CVector(0, 0, -1), CVector(0, 1, 0));
    box.SetPosition(CVector(0, 0, 0));
    box.Update();
    Extent e{{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
    for (int i = 0; i < 8; ++i) {
        const CVector& c = box.GetWorldCorners()[i];
        e.lo = {std::min(e.lo.x, c.x), std::min(e.lo.y, c.y), std::min(e.lo.z, c.z)};
        e.hi = {std::max(e.hi.x, c.x), std::max(e.hi.y, c.y), std::max(e.hi.z, c.z)};
    }
    return e;
}
V3 SphereCentre(V3 offset) {
    CBoundingSphereDesc d;
    d.centreOffset = CVector(offset.x, offset.y, offset.z);
    CBoundingSphere s;
    s.Build(d);
    s.SetOrientation(CVector(0, 0, -1), CVector(0, 1, 0));
    s.SetPosition(CVector(0, 0, 0));
    const CVector c = s.GetWorldCentre();
    return {c.x, c.y, c.z};
}

// A ring of square section round the centre in the x-y plane (a hoop the route passes through).
void Hoop(StuntGeometry& g, V3 centre, float radius, float thick, float depth) {
    const int n = 20;
    for (int i = 0; i < n; ++i) {
        const float a0 = 2 * kPi * float(i) / n, a1 = 2 * kPi * float(i + 1) / n;
        auto at = [&](float a, float r, float dz) {
            return V3{centre.x + r * std::cos(a), centre.y + r * std::sin(a), centre.z + dz};
        };
        const float r0 = radius, r1 = radius + thick, h = depth / 2;
        const V3 out{std::cos((a0 + a1) / 2), std::sin((a0 + a1) / 2), 0};
        g.Quad(at(a0, r0, -h), at(a1, r0, -h), at(a1, r0, h), at(a0, r0, h), {-out.x, -out.y, 0}, "deco");
        g.Quad(at(a0, r1, -h), at(a1, r1, -h), at(a1, r1, h), at(a0, r1, h), out, "deco");
        g.Quad(at(a0, r0, -h), at(a1, r0, -h), at(a1, r1, -h), at(a0, r1, -h), {0, 0, -1}, "deco");
        g.Quad(at(a0, r0, h), at(a1, r0, h), at(a1, r1, h), at(a0, r1, h), {0, 0, 1}, "deco");
    }
}

// A tube of eight sides from a to b (the cannon's barrel).
void Tube(StuntGeometry& g, V3 a, V3 b, float radius) {
    // Only tubes in the y-z plane are needed: the side axis is x.
    const V3 d{b.x - a.x, b.y - a.y, b.z - a.z};
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const V3 along{d.x / len, d.y / len, d.z / len};
    const V3 side{1, 0, 0};
    const V3 up{0, along.z, -along.y};
    const int n = 8;
    for (int i = 0; i < n; ++i) {
        const float a0 = 2 * kPi * float(i) / n, a1 = 2 * kPi * float(i + 1) / n;
        auto rim = [&](V3 base, float t) {
            return V3{base.x + radius * (std::cos(t) * side.x + std::sin(t) * up.x),
                      base.y + radius * (std::cos(t) * side.y + std::sin(t) * up.y),
                      base.z + radius * (std::cos(t) * side.z + std::sin(t) * up.z)};
        };
        const float am = (a0 + a1) / 2;
        const V3 out{std::cos(am) * side.x + std::sin(am) * up.x, std::cos(am) * side.y + std::sin(am) * up.y,
                     std::cos(am) * side.z + std::sin(am) * up.z};
        g.Quad(rim(a, a0), rim(a, a1), rim(b, a1), rim(b, a0), out, "deco", 1, 2);
    }
}

// ---- the pieces -------------------------------------------------------------------------------

constexpr float kBarrelHoopRadius = 11.0f, kBarrelHoopThickness = 2.0f, kBarrelHoopDepth = 4.0f;

// Barrel: a kicker ramp lifts the cars into the air through a hoop round the roll sphere; the
// landing runs on over the catch box, which lies under the road. Without its hoop for the
// barrels whose hoop turns (an object of its own, below).
StuntGeometry MeshBarrelStand(bool withHoop) {
    StuntGeometry g;
    Road(g, -16, 0);
    // The kicker: up to 3 over 10 units, then back down to the road.
    g.Quad({-8, 0, 0}, {8, 0, 0}, {8, 3, 10}, {-8, 3, 10}, {0, 1, -0.3f}, "road");
    g.Flat(-16, 0, -8, 10, 0, "ground");
    g.Flat(8, 0, 16, 10, 0, "ground");
    g.Box({-8, 0, 10}, {8, 3, 11}, "side");
    Road(g, 11, 80);
    const V3 roll = SphereCentre({16, 10, 0});
    if (withHoop) Hoop(g, roll, kBarrelHoopRadius, kBarrelHoopThickness, kBarrelHoopDepth);
    // Stands under the hoop's sides.
    g.Box({-14, 0, roll.z - 1}, {-12, roll.y, roll.z + 1}, "deco");
    g.Box({12, 0, roll.z - 1}, {14, roll.y, roll.z + 1}, "deco");
    return g;
}

StuntGeometry MeshBarrel() { return MeshBarrelStand(true); }

// The turning hoop of the barrels that roll the other way round (data 362 = 1, ice and city),
// whose roll plays the piece's animation 1 or 2 (the piece's data 63): still over frames 0 to 1
// (the idle loop), one whole turn about the roll axis (z) over frames 2 to 26 and one the other
// way over 30 to 54, in quarter turns, so each step is the short way round. The hoop is centred
// on its object, which stands at the roll sphere's centre.
constexpr const char* kBarrelHoopKeys =
    "    rotate_keys { 0, 1.0, 0.0, 0.0, 0.0, 2, 1.0, 0.0, 0.0, 0.0, "
    "8, 0.70711, 0.0, 0.0, 0.70711, 14, 0.0, 0.0, 0.0, 1.0, 20, -0.70711, 0.0, 0.0, 0.70711, "
    "26, -1.0, 0.0, 0.0, 0.0, 30, -1.0, 0.0, 0.0, 0.0, 36, -0.70711, 0.0, 0.0, 0.70711, "
    "42, 0.0, 0.0, 0.0, 1.0, 48, 0.70711, 0.0, 0.0, 0.70711, 54, 1.0, 0.0, 0.0, 0.0, }\n";
constexpr const char* kBarrelAnimations =
    "(ANIM_ID=0,START=0,END=1,LENGTH=30,NUM_LOOPS=-1)"
    "(ANIM_ID=1,START=2,END=26,LENGTH=27,NUM_LOOPS=1,CHAIN=0)"
    "(ANIM_ID=2,START=30,END=54,LENGTH=27,NUM_LOOPS=1,CHAIN=0)";

MeshObject BarrelHoop() {
    StuntGeometry g;
    Hoop(g, {0, 0, 0}, kBarrelHoopRadius, kBarrelHoopThickness, kBarrelHoopDepth);
    MeshObject hoop = Mesh("hoop", g);
    const V3 roll = SphereCentre({16, 10, 0});
    hoop.At(roll.x, roll.y, roll.z);
    hoop.animation = kBarrelHoopKeys;
    return hoop;
}

// Cannon: the cars roll into the breech round the barrel box and leave from the mouth, 30 up and
// 25 on. Without its barrel for the cannons whose barrel recoils (an object of its own, below).
Extent CannonBox() { return BoxExtent(20, 15, 14, {4, 0, 0}); }
const V3 kCannonMouth{0, 27, 22};
V3 CannonBreech() { return {0, 8, CannonBox().hi.z - 6}; }
constexpr float kCannonBore = 6.0f;

StuntGeometry MeshCannonStand(bool withBarrel) {
    StuntGeometry g;
    Road(g, -16, 16);
    const Extent box = CannonBox();
    g.Box({box.lo.x - 3, 0, box.lo.z}, {box.lo.x, 9, box.hi.z}, "deco");
    g.Box({box.hi.x, 0, box.lo.z}, {box.hi.x + 3, 9, box.hi.z}, "deco");
    g.Box({box.lo.x - 4, 9, box.lo.z - 2}, {box.hi.x + 4, 10, box.lo.z + 4}, "deco");
    if (withBarrel) Tube(g, CannonBreech(), kCannonMouth, kCannonBore);
    // Wheels on the breech's sides.
    g.Box({box.lo.x - 6, 0, 2}, {box.lo.x - 3, 8, 10}, "side");
    g.Box({box.hi.x + 3, 0, 2}, {box.hi.x + 6, 8, 10}, "side");
    return g;
}

StuntGeometry MeshCannon() { return MeshCannonStand(true); }

// The recoiling barrel of the ice and city cannons, which play the piece's animation 1 (its
// data 63) as they fire: still over frames 0 to 1 (the idle loop); over 0 to 12 it kicks back
// along its own axis by frame 3 and runs out again by 12. In the piece's frame, like the crusher.
constexpr float kCannonRecoil = 6.0f;
constexpr const char* kCannonAnimations =
    "(ANIM_ID=0,START=0,END=1,LENGTH=30,NUM_LOOPS=-1)"
    "(ANIM_ID=1,START=0,END=12,LENGTH=18,NUM_LOOPS=1,CHAIN=0)";

MeshObject CannonBarrel() {
    StuntGeometry g;
    const V3 breech = CannonBreech();
    Tube(g, breech, kCannonMouth, kCannonBore);
    MeshObject barrel = Mesh("barrel", g);
    const V3 d{breech.x - kCannonMouth.x, breech.y - kCannonMouth.y, breech.z - kCannonMouth.z};
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const V3 back{d.x / len * kCannonRecoil, d.y / len * kCannonRecoil, d.z / len * kCannonRecoil};
    char keys[256];
    std::snprintf(keys, sizeof keys,
                  "    position_keys { 0, 0.0, 0.0, 0.0, 1, 0.0, 0.0, 0.0, 3, %.4f, %.4f, %.4f, "
                  "12, 0.0, 0.0, 0.0, }\n",
                  double(back.x), double(back.y), double(back.z));
    barrel.animation = keys;
    return barrel;
}

// Pit: a pool of mud across the road over the pit box, posts at its corners.
StuntGeometry MeshPit() {
    StuntGeometry g;
    const Extent pit = BoxExtent(43, 20, 21, {16, 0, 0});
    Road(g, -16, pit.lo.z);
    g.Flat(-16, pit.lo.z, pit.lo.x, pit.hi.z, 0, "ground");
    g.Flat(pit.lo.x, pit.lo.z, pit.hi.x, pit.hi.z, 0, "mud");
    g.Flat(pit.hi.x, pit.lo.z, 16, pit.hi.z, 0, "ground");
    Road(g, pit.hi.z, 48);
    for (float x : {pit.lo.x - 2, pit.hi.x})
        for (float z : {pit.lo.z - 2, pit.hi.z}) g.Box({x, 0, z}, {x + 2, 5, z + 2}, "deco");
    return g;
}

// Side force: fans on the road's -x side blow towards +x; beside the road (the second cell) the
// drop pit round the drop box.
StuntGeometry MeshSideForce() {
    StuntGeometry g;
    Road(g, -16, 16);
    const Extent push = BoxExtent(27, 10, 40, {0, 0, -10});
    for (float z : {-10.0f, 0.0f, 10.0f}) {
        g.Box({push.lo.x - 5, 0, z - 3}, {push.lo.x - 3, 6, z + 3}, "side");
        g.Box({push.lo.x - 3, 1, z - 3}, {push.lo.x - 2, 6, z + 3}, "deco");
    }
    const Extent drop = BoxExtent(20, 25, 20, {0, -10, -32});
    const float floor = -8;
    g.Flat(16, -16, drop.lo.x, 16, 0, "ground");
    g.Flat(drop.hi.x, -16, 48, 16, 0, "ground");
    g.Flat(drop.lo.x, -16, drop.hi.x, drop.lo.z, 0, "ground");
    g.Flat(drop.lo.x, drop.hi.z, drop.hi.x, 16, 0, "ground");
    g.Flat(drop.lo.x, drop.lo.z, drop.hi.x, drop.hi.z, floor, "mud");
    // The pit's walls (seen, not driven on).
    g.Quad({drop.lo.x, floor, drop.lo.z}, {drop.hi.x, floor, drop.lo.z}, {drop.hi.x, 0, drop.lo.z},
           {drop.lo.x, 0, drop.lo.z}, {0, 0, 1}, "side");
    g.Quad({drop.lo.x, floor, drop.hi.z}, {drop.hi.x, floor, drop.hi.z}, {drop.hi.x, 0, drop.hi.z},
           {drop.lo.x, 0, drop.hi.z}, {0, 0, -1}, "side");
    g.Quad({drop.lo.x, floor, drop.lo.z}, {drop.lo.x, floor, drop.hi.z}, {drop.lo.x, 0, drop.hi.z},
           {drop.lo.x, 0, drop.lo.z}, {1, 0, 0}, "side");
    g.Quad({drop.hi.x, floor, drop.lo.z}, {drop.hi.x, floor, drop.hi.z}, {drop.hi.x, 0, drop.hi.z},
           {drop.hi.x, 0, drop.lo.z}, {-1, 0, 0}, "side");
    return g;
}

// Timed death: a gate over the road with a crusher hanging from its beam, the kill sphere round
// the cell's centre. The crusher is an object of its own (below).
StuntGeometry MeshTimedDeath() {
    StuntGeometry g;
    Road(g, -16, 16);
    g.Box({-14, 0, -2}, {-11, 18, 2}, "deco");
    g.Box({11, 0, -2}, {14, 18, 2}, "deco");
    g.Box({-14, 18, -3}, {14, 21, 3}, "deco");
    return g;
}

// The crusher and the piston rod through the beam; at rest the block hangs 8 above the road.
// Both are decoration, which the terrain leaves out: the rod's top (29 up, over the route's line)
// was ground, and a car whose centre crossed from one road triangle into the next under it found
// that top the highest ground there, a wall it could not climb, and stood under the gate.
StuntGeometry MeshCrusher() {
    StuntGeometry g;
    g.Box({-1, 12, -1}, {1, 29, 1}, "deco");
    g.Box({-7, 8, -5}, {7, 12, 5}, "deco");
    return g;
}

// The crusher's keys for the piece's animations (its data 63): still over frames 0 to 1 (the
// idle loop); over 0 to 12 (played when the piece turns active) it drops onto the road by frame
// 7, stays down to frame 10, inside the frames in which the piece kills, and rises again by 12.
constexpr const char* kCrusherKeys =
    "    position_keys { 0, 0.0, 0.0, 0.0, 5, 0.0, 0.0, 0.0, 7, 0.0, -8.0, 0.0, 10, 0.0, -8.0, 0.0, "
    "12, 0.0, 0.0, 0.0, }\n";

// The crusher object with its animation block.
MeshObject Crusher() {
    MeshObject crusher = Mesh("crusher", MeshCrusher());
    crusher.animation = kCrusherKeys;
    return crusher;
}

// The road along z through stations {z, left edge, right edge}, ground strips out to the cell's
// sides, so that the road can bend sideways between stations.
struct RoadStation {
    float z, x0, x1;
};
void WindingRoad(StuntGeometry& g, const std::vector<RoadStation>& stations) {
    for (size_t i = 0; i + 1 < stations.size(); ++i) {
        const RoadStation a = stations[i], b = stations[i + 1];
        const float du = 1.0f / 32, dv = (b.z - a.z) / 32;
        g.Quad({-16, 0, a.z}, {a.x0, 0, a.z}, {b.x0, 0, b.z}, {-16, 0, b.z}, {0, 1, 0}, "ground",
               (a.x0 + 16) * du, dv);
        g.Quad({a.x0, 0, a.z}, {a.x1, 0, a.z}, {b.x1, 0, b.z}, {b.x0, 0, b.z}, {0, 1, 0}, "road", 0.5f, dv);
        g.Quad({a.x1, 0, a.z}, {16, 0, a.z}, {16, 0, b.z}, {b.x1, 0, b.z}, {0, 1, 0}, "ground",
               (16 - a.x1) * du, dv);
    }
}

// Loop: the band the car's body runs round (radius 19, drifting 14 across over the turn). The
// ride starts on one side of the route and ends on the other: the road leads into the entry
// sphere's lane (7 across, the side the band rises from) and out of the exit's (7 the other way),
// so that a player sees the way into the loop rather than a plain road beside it.
StuntGeometry MeshLoop() {
    StuntGeometry g;
    const V3 entry = SphereCentre({25, 0, -7});
    // The lanes are 12 wide, so that both together pass between the masts.
    const float in = entry.x, out = -entry.x, lane = 6;
    const float lo = std::min(in, out) - lane, hi = std::max(in, out) + lane;
    WindingRoad(g, {{-16, -8, 8},
                    {0, in - lane, in + lane},
                    {16, lo, hi},
                    {entry.z, lo, hi},
                    {entry.z + 8, out - lane, out + lane},
                    {48, -8, 8}});
    const int n = 40;
    std::vector<V3> a, b, normal;
    for (int i = 0; i <= n; ++i) {
        const float t = 2 * kPi * float(i) / n;
        // The body of a rider at angle t, seen in the piece's frame (the car faces +z at the hub
        // (0, 20, 16)).
        const float x = 7 - 14 * t / (2 * kPi), y = 19 - 19 * std::cos(t) + 0.3f, z = 16 + 19 * std::sin(t);
        a.push_back({x - 5, y, z});
        b.push_back({x + 5, y, z});
        normal.push_back({0, std::cos(t), -std::sin(t)});
    }
    g.Band(a, b, normal, "deco");
    // Two masts holding the loop's top, decoration like the band: as ground, the bar across the
    // top stood over the road as a wall that a car passing under the loop climbed onto (2 s on
    // top of the loop), and the masts as walls beside the lanes.
    g.Box({-16, 0, 15}, {-13, 40, 17}, "deco");
    g.Box({13, 0, 15}, {16, 40, 17}, "deco");
    g.Box({-16, 40, 15}, {16, 42, 17}, "deco");
    return g;
}

// Water: a pond in the 2 x 2 cells, which stand raised (kPondHeight); its bottom is the ground
// below the cells, well under the water box, so that a car sinks through the water (and out of
// the box) before it is put back.
StuntGeometry MeshWater() {
    StuntGeometry g;
    const Extent box = BoxExtent(60, 5, 60, {-32, -5, -32});
    const float x0 = box.lo.x + 2, x1 = box.hi.x - 16, z0 = box.lo.z + 16, z1 = box.hi.z - 2;
    const float bottom = -kPondHeight, surface = -2;
    g.Flat(-16, -48, x0, 16, 0, "ground");
    g.Flat(x1, -48, 48, 16, 0, "ground");
    g.Flat(x0, -48, x1, z0, 0, "ground");
    g.Flat(x0, z1, x1, 16, 0, "ground");
    g.Flat(x0, z0, x1, z1, bottom, "side");
    g.Flat(x0, z0, x1, z1, surface, "water");
    g.Quad({x0, bottom, z0}, {x1, bottom, z0}, {x1, 0, z0}, {x0, 0, z0}, {0, 0, 1}, "side");
    g.Quad({x0, bottom, z1}, {x1, bottom, z1}, {x1, 0, z1}, {x0, 0, z1}, {0, 0, -1}, "side");
    g.Quad({x0, bottom, z0}, {x0, bottom, z1}, {x0, 0, z1}, {x0, 0, z0}, {1, 0, 0}, "side");
    g.Quad({x1, bottom, z0}, {x1, bottom, z1}, {x1, 0, z1}, {x1, 0, z0}, {-1, 0, 0}, "side");
    return g;
}

struct StuntDef {
    int offset;
    int kind;
    const char* name;
    StuntGeometry (*mesh)();
    const char* footprint;
};
const StuntDef kStunts[] = {
    {kStuntBarrel, kKindBarrel, "barrel", MeshBarrel, "(0,0)(0,1)(0,2)"},
    {kStuntCannon, kKindCannon, "cannon", MeshCannon, "(0,0)"},
    {kStuntPit, kKindPit, "pit", MeshPit, "(0,0)(0,1)"},
    {kStuntSideForce, kKindSideForce, "side force", MeshSideForce, "(0,0)(1,0)"},
    {kStuntTimedDeath, kKindTimedDeath, "timed death", MeshTimedDeath, "(0,0)"},
    {kStuntLoop, kKindLoop, "loop", MeshLoop, "(0,0)(0,1)"},
    {kStuntWater, kKindWater, "water", MeshWater, "(0,0)(1,0)(0,-1)(1,-1)"},
};

// ---- textures ---------------------------------------------------------------------------------

// Bright toy stripes in the theme's own colours.
std::vector<uint8_t> DecoTexture(int th) {
    const Rgb a[4] = {{255, 200, 40}, {120, 220, 255}, {255, 120, 40}, {255, 220, 0}};
    const Rgb b[4] = {{220, 40, 40}, {40, 80, 220}, {150, 60, 200}, {30, 30, 30}};
    std::vector<Rgb> px(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) px[size_t(y * 32 + x)] = ((x + y) / 8) % 2 ? a[th] : b[th];
    return Tga24(32, 32, px, true);
}

std::vector<uint8_t> MudTexture(int th) {
    const Rgb base[4] = {{90, 60, 30}, {170, 200, 230}, {150, 110, 60}, {40, 40, 45}};
    std::vector<Rgb> px(64 * 64);
    CGameRandom r(31 + uint32_t(th));
    for (int i = 0; i < 64 * 64; ++i) px[size_t(i)] = Mix(base[th], Rgb{20, 15, 10}, r.NextUnit() * 0.35f);
    return Tga24(64, 64, px, true);
}

std::vector<uint8_t> WaterTexture(int th) {
    const Rgb base[4] = {{40, 150, 200}, {150, 210, 255}, {40, 170, 190}, {50, 110, 160}};
    std::vector<Rgb> px(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            px[size_t(y * 64 + x)] =
                Mix(base[th], Rgb{255, 255, 255}, 0.25f * (0.5f + 0.5f * std::sin(float(x + 2 * y) * 0.4f)));
    return Tga24(64, 64, px, true);
}

bool WriteStunts(ContentSet& set) {
    const NameOnlyTextures textures;
    for (int th = 0; th < theme::kCount; ++th) {
        const int base = CPieceTables::GetThemeBase(th);
        const std::string folder = CPieceTables::GetThemeTextureFolder(th);
        const std::string prefix = CPieceTables::GetThemeName(th);
        set.AddAsset(base + kStuntDecoTexture, folder + "stunt_deco.tga", DecoTexture(th));
        set.AddAsset(base + kStuntMudTexture, folder + "stunt_mud.tga", MudTexture(th));
        set.AddAsset(base + kStuntWaterTexture, folder + "stunt_water.tga", WaterTexture(th));
        for (const StuntDef& p : kStunts) {
            const int id = base + p.offset;
            const std::string stem = "worlds\\" + prefix + "\\pieces\\p" + std::to_string(p.offset);
            // The barrels that roll the other way round turn their hoop as they roll a car; the
            // ice and city cannons (the same themes) kick their barrel back as they fire.
            const bool turningHoop = p.kind == kKindBarrel && th % 2 == 1;
            const bool recoil = p.kind == kKindCannon && (th == theme::kIce || th == theme::kCity);
            std::vector<MeshObject> objects{
                Mesh("p" + std::to_string(p.offset), turningHoop ? MeshBarrelStand(false)
                                                     : recoil    ? MeshCannonStand(false)
                                                                 : p.mesh())};
            if (p.kind == kKindTimedDeath) objects.push_back(Crusher());
            if (turningHoop) objects.push_back(BarrelHoop());
            if (recoil) objects.push_back(CannonBarrel());
            std::vector<uint8_t> qbf;
            if (!QafToQbf(QafText(objects, QafMaterials(kStuntMaterials), kPieceLayout), stem, qbf))
                return false;
            set.AddAsset(id - 200, stem + ".qbf", std::move(qbf));
            DataFileBuilder data(p.kind);
            data.File().SetString(61, p.name);
            data.File().SetString(90, p.footprint);
            data.Ints(87, {0});
            data.Ints(240, {-1, -1, -1, -1, -1});
            data.File().SetVector(56, 32.0f, 4.0f, 32.0f);
            if (p.kind == kKindBarrel) {
                data.Floats(357, {10.0f});
                data.Ints(360, {900});
                data.Ints(361, {2});
                data.Ints(362, {th % 2});
                if (turningHoop) data.File().SetString(63, kBarrelAnimations);
            }
            if (recoil) data.File().SetString(63, kCannonAnimations);
            if (p.kind == kKindTimedDeath)
                data.File().SetString(63,
                                      "(ANIM_ID=0,START=0,END=1,LENGTH=30,NUM_LOOPS=-1)"
                                      "(ANIM_ID=1,START=0,END=12,LENGTH=30,NUM_LOOPS=1,CHAIN=0)");
            SetPieceHelp(data, th, p.offset);
            SetPieceSound(data, p.offset);
            set.AddAsset(id, stem + ".zdf", data.Bytes());
        }
    }
    return true;
}

FamilyRegistrar g_family(51, "stunts", WriteStunts);

// How many straight cells a piece needs after it on the route (to land, or to leave the loop).
struct Placed {
    int offset, length, after;
};

}  // namespace

void PlaceStuntPieces(trackfile::STrackLayout& t, int x0, int z0, int x1, int z1, int zs) {
    (void)zs;
    const int base = CPieceTables::GetThemeBase(t.theme);
    const int n = t.GridCells();
    // The booster straights of the campaign rings and of the large game track stay.
    auto isBooster = [&](int x, int z) { return t.At(x, z).piece == base + 206; };
    // The route's cells of the far row (run +x, rotation 1), then of the right column (run -z,
    // rotation 2), in driving order; -1 marks a booster between runs.
    struct Cell {
        int x, z, rotation;
    };
    std::vector<std::vector<Cell>> runs(1);
    // The far row's first half stays plain road (the booster straight lies in it).
    for (int x = (x0 + x1) / 2 + 2; x < x1; ++x) {
        if (isBooster(x, z1)) {
            runs.emplace_back();
            continue;
        }
        runs.back().push_back({x, z1, 1});
    }
    runs.emplace_back();
    for (int z = z1 - 1; z > z0; --z) runs.back().push_back({x1, z, 2});
    // Longest first where they fit: the cannon needs room to land, the barrel and the loop room
    // to run out.
    const std::vector<Placed> order = {{kStuntCannon, 1, 2},    {kStuntBarrel, 3, 0},
                                       {kStuntLoop, 2, 1},      {kStuntPit, 2, 0},
                                       {kStuntSideForce, 1, 1}, {kStuntTimedDeath, 1, 0}};
    std::vector<bool> used(order.size());
    for (auto& run : runs) {
        size_t at = 0;
        for (int k = 0; k < int(order.size()) && at < run.size(); ++k) {
            const Placed& p = order[k];
            if (used[k] || at + size_t(p.length + p.after) > run.size()) continue;
            const Cell c = run[at];
            // Multi-cell pieces are placed at their first cell along the run; their footprint
            // runs on along the route.
            t.At(c.x, c.z) = {-1.0f, base + p.offset, c.rotation, 0};
            for (int i = 1; i < p.length; ++i) t.At(run[at + size_t(i)].x, run[at + size_t(i)].z).piece = -1;
            // The side-force piece's drop pit lies inside the ring, beside the road.
            used[k] = true;
            at += size_t(p.length + p.after);
            k = -1;
        }
    }
    // The pond beside the right column, outside the ring, where there is room for it. Its water
    // box lies 2.5 to 7.5 below the piece and the baseplate is ground everywhere at 0: the pond
    // stands on cells raised 24, its basin reaching down to the baseplate, so that a car falls
    // through the water and out of the box again before it is put back. The box reaches 14 units
    // beyond the pond's cells all round: turned so that it reaches away from the road, whose cars
    // (put back 25 above the road) would touch it.
    if (x1 + 2 < n && z1 - 2 > z0) {
        const int z = (z0 + z1) / 2;
        for (int x : {x1 + 1, x1 + 2})
            for (int dz : {-1, 0}) t.At(x, z + dz).height = kPondHeight;
        t.At(x1 + 1, z) = {kPondHeight, base + kStuntWater, 0, 0};
    }
}

}  // namespace mkcontent
