// Pickups and their spawners: the pickup objects 12008 to 12098 (object kind 15) with their
// tokens (data 224: a plain world object the pickup bobs and spins), one gift box per pickup type
// in the colour of its held-pickup icon; the spawner pieces x240 to x244 and x247 of every theme
// (straights of object kind 8 with a bright pad across the road in the spawner's colour); the
// car's spinner and immobilise meshes (60269, 60266) and the spin pickup's tyre texture (60483);
// and PlaceSpawners, which puts spawners on the generated tracks.
//
// Frames as in tracks.cpp: a piece at rotation 0 faces -z and its route runs +z; its mesh's origin
// is the centre of its cell. A pickup stands beside its spawner's centre, 8 units to one side of
// the route, so each pad spans the whole road's width.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DataValues.h"
#include "Family.h"
#include "Images.h"
#include "MeshWriter.h"
#include "PieceEditor.h"
#include "TrackShapes.h"
#include "assets/PieceTables.h"
#include "world/TrackFile.h"

namespace mkcontent {

namespace {

constexpr int kKindObject = 5;
constexpr int kKindPickup = 15;
constexpr int kKindPiece = 8;
constexpr int kTokenData = 224;
constexpr int kBowTexture = 12004;

DataIdRegistrar g_ids({IntId(kTokenData, "pickup token", -1,
                             "asset id of the token a pickup bobs and spins")});
FileTypeRegistrar g_pickupType(kKindPickup, "object kind 15", {kTokenData});

// A box centred on c reaching half each way.
void CentredBox(Geometry& g, V3 c, V3 half, const std::string& material) {
    g.Box({c.x - half.x, c.y - half.y, c.z - half.z}, {c.x + half.x, c.y + half.y, c.z + half.z}, material);
}

bool AddMesh(ContentSet& set, int id, const std::string& stem, const std::string& text) {
    std::vector<uint8_t> qbf;
    if (!QafToQbf(text, stem, qbf)) return false;
    set.AddAsset(id, stem + ".qbf", std::move(qbf));
    return true;
}

// ---- pictures -------------------------------------------------------------------------------

// A gift box's side: the colour, a lighter rim and a white ribbon cross.
std::vector<uint8_t> GiftTexture(Rgb colour) {
    std::vector<Rgb> px(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            Rgb c = colour;
            if (x < 2 || x >= 30 || y < 2 || y >= 30) c = Mix(colour, Rgb{255, 255, 255}, 0.45f);
            if ((x >= 13 && x < 19) || (y >= 13 && y < 19)) c = Rgb{255, 255, 255};
            px[size_t(y * 32 + x)] = c;
        }
    return Tga24(32, 32, px, true);
}

// A spawner's pad: rings of its colour on the road's dark grey, a white border.
std::vector<uint8_t> PadTexture(Rgb colour) {
    std::vector<Rgb> px(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f);
            Rgb c = int(d / 6.0f) % 2 ? colour : Mix(colour, Rgb{255, 255, 255}, 0.5f);
            if (x < 3 || x >= 61 || y < 3 || y >= 61) c = Rgb{255, 255, 255};
            px[size_t(y * 64 + x)] = c;
        }
    return Tga24(64, 64, px, true);
}

// The spin pickup's tyres: a bright swirl that shows the wheels turning.
std::vector<uint8_t> SpinTyreTexture() {
    std::vector<Rgb> px(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            px[size_t(y * 16 + x)] = ((x + y) / 3) % 2 ? Rgb{120, 220, 220} : Rgb{250, 250, 250};
    return Tga24(16, 16, px, false);
}

// ---- pickups --------------------------------------------------------------------------------

struct PickupDef {
    int asset;  // the pickup object; its token is asset + 1, the token's mesh + 2, its picture + 3
    int type;
    const char* name;
    Rgb colour;  // its held-pickup icon's
};

const PickupDef kPickups[] = {
    {12008, 4, "ice dropper", {60, 140, 240}}, {12018, 6, "jammer", {200, 80, 220}},
    {12028, 0, "spinner", {240, 60, 40}},      {12038, 9, "spin", {120, 220, 220}},
    {12048, 1, "boost", {250, 140, 30}},       {12058, 2, "oil dropper", {250, 200, 40}},
    {12068, 3, "glue dropper", {60, 200, 80}}, {12078, 10, "mud dropper", {250, 250, 250}},
    {12088, 5, "nothing", {150, 150, 160}},    {12098, 7, "surprise", {255, 90, 170}},
};

// The token: a gift box about 3.5 units wide with a bow on top, centred on its origin.
std::string TokenMesh(const std::string& name, const std::string& texture) {
    Geometry g;
    CentredBox(g, {0, 0, 0}, {1.75f, 1.75f, 1.75f}, "gift");
    CentredBox(g, {0, 2.15f, 0}, {0.9f, 0.4f, 0.35f}, "bow");
    CentredBox(g, {0, 2.15f, 0}, {0.35f, 0.4f, 0.9f}, "bow");
    return PieceQaf(name, g, {{"gift", texture}, {"bow", "pickup_bow.tga"}});
}

bool WritePickupObjects(ContentSet& set) {
    set.AddAsset(kBowTexture, "objects\\pickups\\pickup_bow.tga", GiftTexture(Rgb{255, 255, 255}));
    for (const PickupDef& p : kPickups) {
        const std::string stem = "objects\\pickups\\pickup_" + std::to_string(p.asset);
        const std::string texture = "pickup_" + std::to_string(p.asset) + ".tga";
        set.AddAsset(p.asset + 3, "objects\\pickups\\" + texture, GiftTexture(p.colour));
        if (!AddMesh(set, p.asset + 2, stem + "_token", TokenMesh("token", texture))) return false;
        DataFileBuilder token(kKindObject);
        token.File().SetInt(50, p.asset + 2);
        token.File().SetString(61, (std::string("Token: ") + p.name).c_str());
        token.Ints(240, {-1, -1, -1, -1, -1});
        set.AddAsset(p.asset + 1, stem + "_token.zdf", token.Bytes());
        // The pickup itself shows nothing: its collect sphere is its own, not an asset volume.
        DataFileBuilder pickup(kKindPickup);
        pickup.File().SetString(61, (std::string("Pickup: ") + p.name).c_str());
        pickup.File().SetInt(kTokenData, p.asset + 1);
        pickup.Ints(240, {-1, -1, -1, -1, -1});
        set.AddAsset(p.asset, stem + ".zdf", pickup.Bytes());
    }
    return true;
}

// ---- the car's effect meshes ----------------------------------------------------------------

// The spinner: four bright paddles round the car at wheel height, on a thin hub ring.
std::string SpinnerMesh() {
    Geometry g;
    for (int i = 0; i < 4; ++i) {
        const float a = float(i) * 1.5707964f;
        const float cx = 7.0f * std::cos(a), cz = 7.0f * std::sin(a);
        const bool alongX = i % 2 == 0;
        CentredBox(g, {cx, 1.5f, cz}, {alongX ? 2.2f : 0.4f, 0.9f, alongX ? 0.4f : 2.2f}, "paddle");
    }
    return PieceQaf("spinner", g, {{"paddle", "pickup_12028.tga"}});
}

// The immobiliser: a purple cage of four posts and a lid over the car.
std::string ImmobiliseMesh() {
    Geometry g;
    for (float x : {-3.5f, 3.5f})
        for (float z : {-5.5f, 5.5f}) CentredBox(g, {x, 3.5f, z}, {0.3f, 3.5f, 0.3f}, "cage");
    CentredBox(g, {0, 7.2f, 0}, {3.8f, 0.25f, 5.8f}, "cage");
    return PieceQaf("immobilise", g, {{"cage", "pickup_12018.tga"}});
}

bool WriteEffectMeshes(ContentSet& set) {
    // Beside the pickups' pictures they use (the spinner's red, the jammer's purple).
    if (!AddMesh(set, 60069, "objects\\pickups\\effect_spinner", SpinnerMesh())) return false;
    if (!AddMesh(set, 60066, "objects\\pickups\\effect_immobilise", ImmobiliseMesh())) return false;
    const std::pair<int, int> effects[2] = {{60266, 60066}, {60269, 60069}};
    for (const auto& [id, mesh] : effects) {
        DataFileBuilder effect(kKindObject);
        effect.File().SetInt(50, mesh);
        effect.File().SetString(61, id == 60266 ? "Immobilised" : "Spinner");
        effect.Ints(240, {-1, -1, -1, -1, -1});
        set.AddAsset(id, "cars\\effect_" + std::to_string(id) + ".zdf", effect.Bytes());
    }
    set.AddAsset(60483, "cars\\textures\\tex_60483.tga", SpinTyreTexture());
    return true;
}

// ---- spawner pieces -------------------------------------------------------------------------

struct SpawnerDef {
    int offset;  // piece id less the theme's base
    const char* name;
    Rgb colour;  // the colour of the pickup it spawns (kind 6: the splats' brown)
};

const SpawnerDef kSpawners[] = {
    {240, "spin spawner", {120, 220, 220}},    {241, "boost spawner", {250, 140, 30}},
    {242, "surprise spawner", {255, 90, 170}}, {243, "spinner spawner", {240, 60, 40}},
    {244, "splat spawner", {170, 110, 60}},    {247, "jammer spawner", {200, 80, 220}},
};

const char* const kThemePrefix[theme::kCount] = {"jungle", "ice", "desert", "city"};

// A straight along z (as the plain straight: ground strips, the road 16 wide) with a pad across
// the road and a little beyond it in the cell's middle third.
std::string SpawnerMesh(const std::string& name, const std::string& pad) {
    Geometry g;
    const V3 up{0, 1, 0};
    // Ground beside the road, and beside the pad.
    for (float s : {-1.0f, 1.0f}) {
        g.Quad({s * 16, 0, -16}, {s * 8, 0, -16}, {s * 8, 0, -6}, {s * 16, 0, -6}, up, "ground", 0.25f, 0.3f);
        g.Quad({s * 16, 0, 6}, {s * 8, 0, 6}, {s * 8, 0, 16}, {s * 16, 0, 16}, up, "ground", 0.25f, 0.3f);
        g.Quad({s * 16, 0, -6}, {s * 13, 0, -6}, {s * 13, 0, 6}, {s * 16, 0, 6}, up, "ground", 0.1f, 0.4f);
    }
    g.Quad({-8, 0, -16}, {8, 0, -16}, {8, 0, -6}, {-8, 0, -6}, up, "road", 1, 0.3f);
    g.Quad({-8, 0, 6}, {8, 0, 6}, {8, 0, 16}, {-8, 0, 16}, up, "road", 1, 0.3f);
    g.Quad({-13, 0, -6}, {13, 0, -6}, {13, 0, 6}, {-13, 0, 6}, up, "pad");
    return PieceQaf(name, g, {{"ground", "trk_ground.tga"}, {"road", "trk_road.tga"}, {"pad", pad}});
}

bool WriteSpawnerPieces(ContentSet& set) {
    for (int th = 0; th < theme::kCount; ++th) {
        const int base = CPieceTables::GetThemeBase(th);
        const std::string folder = CPieceTables::GetThemeTextureFolder(th);
        for (const SpawnerDef& s : kSpawners) {
            const int id = base + s.offset;
            const std::string pad = "trk_pad_" + std::to_string(s.offset) + ".tga";
            // The pad picture beside the theme's road pictures, 100 below the piece.
            set.AddAsset(id - 100, folder + pad, PadTexture(s.colour));
            const std::string stem =
                std::string("worlds\\") + kThemePrefix[th] + "\\pieces\\p" + std::to_string(s.offset);
            // The mesh of a piece is the asset 200 below it.
            if (!AddMesh(set, id - 200, stem, SpawnerMesh("p" + std::to_string(s.offset), pad))) return false;
            DataFileBuilder data(kKindPiece);
            data.File().SetString(61, s.name);
            data.Ints(87, {0});
            data.Ints(240, {-1, -1, -1, -1, -1});
            data.File().SetVector(56, 32.0f, 4.0f, 32.0f);
            SetPieceHelp(data, th, s.offset);
            set.AddAsset(id, stem + ".zdf", data.Bytes());
        }
    }
    return true;
}

bool WritePickups(ContentSet& set) {
    const NameOnlyTextures textures;  // the meshes name their pictures; none is read here
    return WritePickupObjects(set) && WriteEffectMeshes(set) && WriteSpawnerPieces(set);
}

FamilyRegistrar g_family(60, "pickups", WritePickups);

}  // namespace

// The spawners along the ring's z0 row (driven in -x, the last row before the start's column):
// every kind but the jam truck's from the row's far end, a cell apart where all six fit so, side
// by side otherwise, as many as fit.
void PlaceSpawners(trackfile::STrackLayout& t, int x0, int z0, int x1, int z1, int zs) {
    (void)z1;
    (void)zs;
    static constexpr int kOrder[6] = {241, 243, 247, 240, 244, 242};
    const int base = CPieceTables::GetThemeBase(t.theme);
    const int step = x1 - x0 - 1 >= 11 ? 2 : 1;
    int placed = 0;
    for (int x = x1 - 1; x > x0 && placed < 6; x -= step)
        t.At(x, z0) = {-1.0f, base + kOrder[placed++], 1, 0};
}

}  // namespace mkcontent
