// The object records of the content set: a few world objects and active objects, the 13 cars
// (one per character, assets 60000 to 60012) with their bodies and tyres, the jam truck (60015)
// and the campaign (asset 4). Values follow what the car and world code reads of them: ratings
// 1 to 5 (so a tyre shift stays inside the tables), five contact points in the asset frame
// (forward -x) with point 0 at their centre, one sphere of radius 4.5 per car and a box round
// its drawn body, gravity straight down. Every texture the car code fetches by id exists.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Cars.h"
#include "app/RaceSetup.h"
#include "DataValues.h"
#include "Family.h"
#include "Images.h"
#include "assets/AssetIds.h"

namespace mkcontent {
namespace {

// Object kinds (data id 0, also their file type).
constexpr int kKindObject = 5;
constexpr int kKindActive = 6;
constexpr int kKindCar = 7;
constexpr int kKindJamTruck = 22;

// Meshes of the meshes family.
constexpr int kMeshCrate = 19001;
constexpr int kMeshBlock = 19002;
constexpr int kMeshTree = 19004;
constexpr int kMeshBall = 19005;
constexpr int kMeshSpinner = 19006;
constexpr int kMeshFence = 19010;

constexpr int kTexShadow = 6140;
constexpr int kTexGlow = 9516;

// World objects and active objects.
constexpr int kBeacon = 11001;
constexpr int kTree = 11002;
constexpr int kFence = 11003;
constexpr int kCrate = 11101;
constexpr int kBall = 11102;
// The cars' parts: the truck's body and tyres, each car's own body, three tyre sizes, and the
// empty frame the body and the hubs hang on.
constexpr int kTruckBody = 60401;
constexpr int kTyreFront = 60402;
constexpr int kTyreRear = 60403;
constexpr int kCarBody = 60404;  // + car
constexpr int kCarTyre = 60417;  // + wheel size
constexpr int kPivot = 39;
constexpr int kSkinSet = 60490;
constexpr int kJamTruck = 60015;
constexpr int kJamTruckBody = 60430;

void Shadow(CDataFile& d, float width, float length) {
    d.SetInt(364, kTexShadow);
    d.SetVector(365, 0, 0, 0);
    d.SetVector(366, width, 0, length);
}

// A sphere volume at index i.
void Sphere(CDataFile& d, int i, float radius, float cx = 0, float cy = 0, float cz = 0) {
    d.SetInt(240, 0, i);
    d.SetVector(241, 0, 0, 0, i);
    d.SetVector(242, cx, cy, cz, i);
    d.SetFloat(243, radius, i);
    d.SetFloat(244, 0, i);
    d.SetFloat(245, 0, i);
}

// A box volume at index i, full sizes along x, y, z, its centre at (cx, cy, 0).
void Box(CDataFile& d, int i, float sx, float sy, float sz, float cy = 0, float cx = 0) {
    d.SetInt(240, 1, i);
    d.SetVector(241, 0, 0, 0, i);
    d.SetVector(242, cx, cy, 0, i);
    d.SetFloat(243, sx, i);
    d.SetFloat(244, sy, i);
    d.SetFloat(245, sz, i);
}

// Every value index below 5 of the volume kind is written, so the dictionary's -1 is never the
// only thing that says "no volume".
void NoMoreVolumes(CDataFile& d, int from) {
    for (int i = from; i < 5; ++i) d.SetInt(240, -1, i);
}

std::vector<uint8_t> Beacon() {
    DataFileBuilder f(kKindObject);
    CDataFile& d = f.File();
    d.SetInt(50, kMeshSpinner);
    d.SetString(61, "Beacon");
    // Turns for ever; track 1 blinks its lamps through the glow and spark textures.
    d.SetString(63,
                "(ANIM_ID=0,START=0,END=30,LENGTH=60,NUM_LOOPS=-1)"
                "(ANIM_ID=1,START=0,END=30,LENGTH=30,PINGPONG=1,NUM_LOOPS=2,CHAIN=0)");
    Box(d, 0, 6, 12, 6, 6);
    Sphere(d, 1, 5, 0, 10, 0);
    NoMoreVolumes(d, 2);
    Shadow(d, 8, 8);
    d.SetInt(230, 2);
    d.SetInt(231, kTexGlow, 0);
    d.SetInt(231, kTexGlow, 1);
    d.SetFloat(232, 1.5f, 0);
    d.SetFloat(232, 1.0f, 1);
    d.SetVector(233, 0, 12, 0, 0);
    d.SetVector(233, 0, 8, 3, 1);
    d.SetVector(234, 1, 0.6f, 0.1f, 0);
    d.SetVector(234, 0.2f, 0.6f, 1, 1);
    return f.Bytes();
}

std::vector<uint8_t> Plain(int mesh, const char* name, bool sphere, float size, float shadow) {
    DataFileBuilder f(kKindObject);
    CDataFile& d = f.File();
    d.SetInt(50, mesh);
    d.SetString(61, name);
    if (sphere)
        Sphere(d, 0, size, 0, size, 0);
    else
        Box(d, 0, size, 4, 1, 2);
    NoMoreVolumes(d, 1);
    if (shadow > 0) Shadow(d, shadow, shadow);
    return f.Bytes();
}

// The physics values of a moving object or car; half is half the wheelbase, side half the
// track.
void Physics(CDataFile& d, float mass, float half, float side = 4) {
    d.SetFloat(70, mass);
    d.SetFloat(71, 100);
    d.SetFloat(72, 1);
    d.SetFloat(73, 3);
    d.SetFloat(80, 40);
    d.SetFloat(81, 1);
    d.SetFloat(82, 1);
    d.SetVector(83, 0, -1, 0);
    d.SetFloat(84, 1);
    d.SetInt(74, 5);
    d.SetVector(75, 0, 0, 0);
    d.SetVector(78, half, 0, side);
    d.SetVector(79, half, 0, -side);
    d.SetVector(76, -half, 0, side);
    d.SetVector(77, -half, 0, -side);
    d.SetInt(85, 0);
}

std::vector<uint8_t> Active(int mesh, const char* name, bool sphere, float size) {
    DataFileBuilder f(kKindActive);
    CDataFile& d = f.File();
    d.SetInt(50, mesh);
    d.SetString(61, name);
    Physics(d, 60, 2);
    // The contact points stand at the corners of the object's own footprint, so that it rests
    // on what it covers and tips over an edge where it overhangs one.
    const float half = size / 2;
    d.SetVector(78, half, 0, half);
    d.SetVector(79, half, 0, -half);
    d.SetVector(76, -half, 0, half);
    d.SetVector(77, -half, 0, -half);
    if (sphere)
        Sphere(d, 0, size / 2, 0, size / 2, 0);
    else
        Box(d, 0, size, size, size, size / 2);
    NoMoreVolumes(d, 1);
    Shadow(d, size * 2, size * 2);
    return f.Bytes();
}

struct CarDef {
    const char* name;
    float ratings[6];  // drive 377, brake 378, top speed 379, slide 380, steering 381, grip 382
    float mass;
};

// One car per character; ratings of 1 to 5 keep a tyre shift inside the tables.
// The workshop's car body: the toy car at podium size.
constexpr int kWorkshopBody = 60032;
// The workshop's tyres by wheel size (+ size), and the skins of its cars: texture set s of this
// asset paints a car in the colours of skin slot s.
constexpr int kWorkshopTyre = 60420;
constexpr int kWorkshopSkins = 60020;
// The meshes' textures of car 0's paint and trim, which the workshop's bodies are drawn in.
constexpr int kCarPaintTexture = 19230, kCarTrimTexture = 19231;

const CarDef kCars[13] = {
    {"Fennel", {3, 3, 3, 3, 3, 3}, 100}, {"Gorse", {4, 3, 2, 3, 3, 3}, 110},
    {"Sorrel", {2, 3, 4, 3, 3, 2}, 90},  {"Rowan", {3, 4, 3, 2, 4, 3}, 100},
    {"Vetch", {5, 2, 3, 3, 2, 3}, 130},  {"Bramble", {3, 3, 3, 4, 3, 4}, 95},
    {"Alder", {4, 4, 4, 2, 2, 2}, 120},  {"Madder", {2, 2, 5, 3, 3, 3}, 85},
    {"Xylem", {3, 5, 2, 4, 4, 3}, 105},  {"Teasel", {4, 3, 3, 3, 5, 2}, 100},
    {"Nettle", {1, 3, 5, 5, 3, 3}, 80},  {"Quince", {5, 5, 1, 2, 3, 5}, 140},
    {"Hazel", {3, 3, 4, 3, 4, 4}, 100},
};

// A car's record. shape < 0: the old blocky layout with the given body object (also the
// workshop mesh value) and the plain tyres.
// The engine sounds (sounds.cpp): the jam truck's, and two for the cars, taken in turn.
constexpr int kTruckEngine = 50040;
constexpr int kCarEngines[2] = {50041, 50042};
// The horns (sounds.cpp): car n's 51100 + n, the jam truck's 51113.
constexpr int kCarHorns = 51100, kTruckHorn = 51113;

void CarValues(CDataFile& d, const CarDef& c, int shape, int oldBody = kTruckBody) {
    d.SetString(61, c.name);
    float half = 6, side = 4, front = 2.5f, rear = 2.5f;
    int body = oldBody, bodyMesh = oldBody, tyreFront = kTyreFront, tyreRear = kTyreRear;
    if (shape >= 0) {
        const CarShape& s = kCarShapes[shape];
        half = s.length * 0.32f * kCarScale;
        side = (s.width / 2 - 0.5f) * kCarScale;
        front = kWheelRadius[kCarWheels[shape][0]] * kCarScale;
        rear = kWheelRadius[kCarWheels[shape][1]] * kCarScale;
        body = kCarBody + shape;
        bodyMesh = kCarBodyMesh + shape;
        tyreFront = kCarTyre + kCarWheels[shape][0];
        tyreRear = kCarTyre + kCarWheels[shape][1];
    }
    if (shape >= 0)
        Physics(d, c.mass, kCarContactSpread[shape][0] * kCarScale, kCarContactSpread[shape][1] * kCarScale);
    else
        Physics(d, c.mass, half, side);
    // The sphere meets pickups, triggers and pieces; a car also carries a box round its drawn
    // body, which meets another car's box as soon as a corner of either enters the other, so
    // that cars touch where they are drawn to touch (two spheres touch only when their squared
    // radii add up to the squared distance, far inside cars of this length).
    Sphere(d, 0, 4.5f);
    if (shape < 0) {
        NoMoreVolumes(d, 1);
    } else {
        const CarShape& s = kCarShapes[shape];
        const float ahead = std::max(s.length / 2 + s.nose, half + front) * kCarScale;
        const float behind = std::max(s.length / 2, half + rear) * kCarScale;
        const float width = (s.width + 1.0f) * kCarScale;  // the tyres stand out half a unit
        const float height = (s.height + s.cabHeight + front) * kCarScale;
        // The asset frame faces -x.
        Box(d, 1, ahead + behind, height, width, height / 2, -(ahead - behind) / 2);
        NoMoreVolumes(d, 2);
    }
    if (shape < 0)
        Shadow(d, 7, 13);
    else
        Shadow(d, side * 2 + 1, half * 2 + 4);
    d.SetFloat(8, 1.0f);
    d.SetFloat(9, 2.0f);
    // No sprites of its own, but a sprite set: the player marker and the bob effect's sprite
    // are added to it.
    d.SetInt(230, 0);
    d.SetInt(11, bodyMesh);
    d.SetInt(12, body);
    d.SetInt(13, tyreFront);
    d.SetInt(14, tyreRear);
    d.SetInt(47, tyreFront);
    d.SetInt(48, tyreRear);
    d.SetInt(49, kSkinSet);
    d.SetInt(19, 0);
    d.SetInt(20, 0);
    // Hubs in the mesh frame (forward -z): 1 and 2 in front, 3 and 4 behind, under the body's
    // corners (the jam truck's over its contact points), at the height of their wheel's centre.
    float hubs[4][3] = {{-side, front, -half}, {side, front, -half}, {-side, rear, half}, {side, rear, half}};
    if (shape < 0) {
        // The old layout's hubs, which the workshop's podium car was placed by.
        const float old[4][3] = {{-3, 1, -4}, {3, 1, -4}, {-3, 1, 4}, {3, 1, 4}};
        std::memcpy(hubs, old, sizeof hubs);
    }
    for (int i = 0; i < 4; ++i) {
        d.SetVector(15 + i, hubs[i][0], hubs[i][1], hubs[i][2]);
        d.SetVector(43 + i, hubs[i][0], hubs[i][1], hubs[i][2]);
    }
    if (shape >= 0) {
        // In the workshop: the podium-sized body as the car's own mesh, its tyres as children
        // at the hubs of the larger car.
        d.SetInt(11, kWorkshopCarMesh + shape);
        d.SetInt(13, kWorkshopTyre + kCarWheels[shape][0]);
        d.SetInt(14, kWorkshopTyre + kCarWheels[shape][1]);
        for (int i = 0; i < 4; ++i)
            d.SetVector(15 + i, hubs[i][0] * kWorkshopCarScale, hubs[i][1] * kWorkshopCarScale,
                        hubs[i][2] * kWorkshopCarScale);
    }
    const int ratingIds[6] = {377, 378, 379, 380, 381, 382};
    for (int i = 0; i < 6; ++i) d.SetFloat(ratingIds[i], c.ratings[i]);
    d.SetFloat(405, 1.0f);
    d.SetInt(60, -1);
    // The engine's loop, which the race starts for each car as its driver takes it and pitches
    // with its speed: without it the grid stands silent until the lights.
    d.SetInt(57, shape < 0 ? kTruckEngine : (shape % 2 ? kCarEngines[1] : kCarEngines[0]));
    // The action button honks while the car holds no pickup.
    d.SetInt(59, shape < 0 ? kTruckHorn : kCarHorns + shape);
}

// A part of a car: a plain object with a mesh and no volume of its own.
std::vector<uint8_t> Part(int mesh, const std::string& name) {
    DataFileBuilder f(kKindObject);
    CDataFile& d = f.File();
    if (mesh > 0) d.SetInt(50, mesh);
    d.SetString(61, name.c_str());
    NoMoreVolumes(d, 0);
    return f.Bytes();
}

// Small plain textures the car code fetches by id (skins, tyres, the workshop, the truck).
// (The workshop's tyre textures, 60465 and 60480 to 60482, are the meshes family's; the spin
// pickup's tyres, 60483, and the effect meshes 60266 and 60269 the pickups family's.)
const int kCarTextures[] = {60466, 60470, 60333, 60522, 60523, 60524};

// The jam truck's looks by theme: paint (ice 60515, desert 60516, city 60517, jungle 60558) and
// load (ice 60555, desert 60556, city 60557, jungle 60559), the load in the colour of the splat
// the truck dumps in that theme.
struct TruckLook {
    int paint, load;
    Rgb body, stripe, jam, spot;
};
const TruckLook kTruckLooks[4] = {
    {60515, 60555, {80, 150, 215}, {235, 245, 255}, {200, 235, 255}, {120, 190, 240}},
    {60516, 60556, {215, 165, 70}, {120, 70, 30}, {25, 20, 15}, {70, 60, 50}},
    {60517, 60557, {200, 55, 45}, {245, 245, 240}, {250, 215, 40}, {255, 245, 160}},
    {60558, 60559, {70, 140, 55}, {230, 200, 60}, {110, 70, 35}, {150, 105, 60}},
};

std::vector<uint8_t> TruckPaint(const TruckLook& l) {
    std::vector<Rgb> px(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) px[size_t(y * 16 + x)] = (y >= 6 && y < 9) ? l.stripe : l.body;
    return Tga24(16, 16, px, false);
}

// Jam with a few lighter spots.
std::vector<uint8_t> TruckLoad(const TruckLook& l) {
    std::vector<Rgb> px(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int dx = (x % 8) - 3, dy = (y % 8) - 4 + (x / 8) * 2;
            px[size_t(y * 16 + x)] = dx * dx + dy * dy < 5 ? l.spot : l.jam;
        }
    return Tga24(16, 16, px, false);
}

std::vector<uint8_t> CarTexture(int id) {
    std::vector<Rgb> px(16 * 16);
    const Rgb a{uint8_t(60 + id % 7 * 25), uint8_t(60 + id % 5 * 30), uint8_t(60 + id % 3 * 50)};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            px[size_t(y * 16 + x)] = ((x / 4 + y / 4) % 2) ? a : Mix(a, Rgb{20, 20, 20}, 0.5f);
    return Tga24(16, 16, px, false);
}

bool WriteObjects(ContentSet& set) {
    set.AddAsset(kBeacon, "objects\\beacon.zdf", Beacon());
    set.AddAsset(kTree, "objects\\tree.zdf", Plain(kMeshTree, "Tree", true, 3, 10));
    set.AddAsset(kFence, "objects\\fence.zdf", Plain(kMeshFence, "Fence", false, 16, 0));
    set.AddAsset(kCrate, "objects\\crate.zdf", Active(kMeshCrate, "Crate", false, 10));
    set.AddAsset(kBall, "objects\\ball.zdf", Active(kMeshBall, "Ball", true, 5));

    // The cars' parts: bodies and tyres are plain world objects with a mesh.
    for (int i = 0; i < 13; ++i) {
        const std::string name = kCarShapes[i].name;
        set.AddAsset(kCarBody + i, "cars\\body_" + name + ".zdf", Part(kCarBodyMesh + i, "Body " + name));
    }
    for (int i = 0; i < 3; ++i) {
        set.AddAsset(kCarTyre + i, "cars\\tyre_" + std::to_string(i) + ".zdf",
                     Part(kCarWheelMesh + i, "Tyre " + std::to_string(i)));
        set.AddAsset(kWorkshopTyre + i, "cars\\workshop_tyre_" + std::to_string(i) + ".zdf",
                     Part(kWorkshopWheelMesh + i, "Workshop tyre " + std::to_string(i)));
    }
    {
        // Set -1 lists the colours the workshop bodies are drawn in (car 0's), set s the skin
        // of slot s, one pair of paint and trim each.
        DataFileBuilder skins(kKindObject);
        skins.File().SetInt(150, kCarPaintTexture, 0);
        skins.File().SetInt(150, kCarTrimTexture, 1);
        for (int s = 0; s < 13; ++s) {
            skins.File().SetInt(151 + s, kWorkshopSkinTexture + 2 * s, 0);
            skins.File().SetInt(151 + s, kWorkshopSkinTexture + 2 * s + 1, 1);
        }
        set.AddAsset(kWorkshopSkins, "cars\\workshop_skins.zdf", skins.Bytes());
    }
    set.AddAsset(kPivot, "cars\\pivot.zdf", Part(0, "Body pivot"));
    set.AddAsset(kTruckBody, "cars\\truck_body.zdf", Plain(kMeshBlock, "Truck body", true, 0.5f, 0));
    set.AddAsset(kTyreFront, "cars\\tyre_front.zdf", Plain(kMeshBall, "Front tyre", true, 0.5f, 0));
    set.AddAsset(kTyreRear, "cars\\tyre_rear.zdf", Plain(kMeshBall, "Rear tyre", true, 0.5f, 0));
    {
        // The racing cars' skins: the race gives each car the texture set of the skin chosen for
        // it (the workshop's skin number), so that the race shows the colours the workshop and
        // the pods showed. Each car's body carries its own paint and trim, and one skin set
        // serves all thirteen: set -1 lists every car's paint and trim, set s the paint and trim
        // of skin s once for each car, so that whichever car's pair the body holds is the one
        // replaced (the others are not on its mesh and stay as they are).
        DataFileBuilder skins(kKindObject);
        int entry = 0;
        for (int car = 0; car < 13; ++car) {
            skins.File().SetInt(150, kCarPaintTexture + 2 * car, entry++);
            skins.File().SetInt(150, kCarTrimTexture + 2 * car, entry++);
        }
        for (int s = 0; s < 13; ++s) {
            int slot = 0;
            while (kSkinOfSlot[slot] != s) ++slot;
            for (int car = 0; car < 13; ++car) {
                skins.File().SetInt(151 + s, kWorkshopSkinTexture + 2 * slot, 2 * car);
                skins.File().SetInt(151 + s, kWorkshopSkinTexture + 2 * slot + 1, 2 * car + 1);
            }
        }
        set.AddAsset(kSkinSet, "cars\\skins.zdf", skins.Bytes());
    }
    for (int i = 0; i < 13; ++i) {
        DataFileBuilder f(kKindCar);
        CarValues(f.File(), kCars[i], i);
        // Each car is one character's, and its default skin (what a race gives a car whose
        // set-up asks for the default) is that character's, as the pods show it.
        for (int c = 0; c < 13; ++c)
            if (GetCharacterCarId(c) == 60000 + i) f.File().SetInt(19, GetCharacterDefaultSkin(c));
        char path[64];
        std::snprintf(path, sizeof path, "cars\\car%02d.zdf", i);
        set.AddAsset(60000 + i, path, f.Bytes());
    }
    {
        // The workshop's car: the chosen car's values are loaded into this record in turn; it
        // starts as the first car.
        DataFileBuilder f(kKindCar);
        CarValues(f.File(), kCars[0], 0);
        set.AddAsset(60031, "cars\\workshop_car.zdf", f.Bytes());
    }
    set.AddAsset(kWorkshopBody, "cars\\workshop_body.zdf", Plain(19013, "Workshop car body", true, 0.5f, 0));
    set.AddAsset(60492, "cars\\podium.zdf", Plain(19012, "Podium", true, 26, 0));
    {
        DataFileBuilder f(kKindJamTruck);
        CarDef truck = {"Jam truck", {3, 3, 1, 3, 3, 3}, 300};
        CDataFile& d = f.File();
        CarValues(d, truck, -1, kTruckBody);
        // Its own body and the cars' largest wheels, under the chassis' corners; a box round the
        // drawn body besides the sphere, as the cars have.
        const float wheel = kWheelRadius[2] * kCarScale;
        d.SetInt(12, kJamTruckBody);
        d.SetInt(47, kCarTyre + 2);
        d.SetInt(48, kCarTyre + 2);
        const float hubs[4][3] = {
            {-3.6f, wheel, -4.6f}, {3.6f, wheel, -4.6f}, {-3.6f, wheel, 4.6f}, {3.6f, wheel, 4.6f}};
        for (int i = 0; i < 4; ++i) d.SetVector(43 + i, hubs[i][0], hubs[i][1], hubs[i][2]);
        Box(d, 1, 14.0f, 7.6f, 7.6f, 3.8f, 0.0f);
        NoMoreVolumes(d, 2);
        d.SetVector(366, 9, 0, 18);
        set.AddAsset(kJamTruck, "cars\\jam_truck.zdf", f.Bytes());
        set.AddAsset(kJamTruckBody, "cars\\jam_truck_body.zdf", Part(kJamTruckMesh, "Jam truck body"));
    }
    // Beside the truck's mesh, whose textures are found in its own folder by name.
    for (const TruckLook& l : kTruckLooks) {
        set.AddAsset(l.paint, "meshes\\toys\\tex_" + std::to_string(l.paint) + ".tga", TruckPaint(l));
        set.AddAsset(l.load, "meshes\\toys\\tex_" + std::to_string(l.load) + ".tga", TruckLoad(l));
    }
    for (int id : kCarTextures)
        set.AddAsset(id, "cars\\textures\\tex_" + std::to_string(id) + ".tga", CarTexture(id));
    return true;
}

FamilyRegistrar g_family(60, "objects", WriteObjects);

}  // namespace
}  // namespace mkcontent
