// A small scene per world theme, shown behind the first screen until the front end builds its
// screen worlds: a ground, a ring of road pieces with a ramp, a car-like body on four wheels and
// a few decorations of the theme. Each theme's scene is one mesh tree (QAF text, also packed as
// QBF through the game's own reader and writer); its textures sit in the theme's texture folder,
// where the texture cache looks for the names a mesh gives, so every theme dresses the same
// names in its own palette.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Family.h"
#include "Images.h"
#include "MeshWriter.h"
#include "assets/PieceTables.h"
#include "base/GameRandom.h"
#include "engine/Texture.h"
#include "engine/TextureLoad.h"

namespace mkcontent {
namespace {

// Scene mesh of theme t: kSceneMesh[t]; the car alone: kSceneMesh[t] + 1; the textures:
// kSceneMesh[t] + 10 to + 15.
constexpr int kSceneMesh[4] = {15900, 16900, 18900, 17900};  // jungle, ice, desert, city

// 64 x 64, 24-bit, bottom row first.
struct Texture {
    std::vector<Rgb> px = std::vector<Rgb>(64 * 64);
    void Set(int x, int y, Rgb c) { px[static_cast<size_t>(y) * 64 + x] = c; }
    std::vector<uint8_t> Tga() const { return Tga24(64, 64, px, false); }
};

struct Palette {
    Rgb groundA, groundB;    // ground noise
    Rgb roadA, roadB, kerb;  // road surface, its stripe, the kerbs
    Rgb body, bodyStripe;
    Rgb decoA, decoB;  // decoration: main and detail
};
const Palette kPalettes[4] = {
    {{60, 140, 50},
     {40, 105, 35},
     {150, 110, 70},
     {125, 90, 55},
     {90, 60, 35},
     {230, 60, 40},
     {250, 220, 60},
     {110, 75, 40},
     {40, 150, 60}},
    {{235, 245, 250},
     {200, 230, 245},
     {150, 185, 215},
     {120, 160, 200},
     {30, 60, 140},
     {40, 90, 200},
     {240, 250, 255},
     {245, 250, 255},
     {60, 110, 190}},
    {{225, 195, 130},
     {205, 170, 105},
     {190, 110, 70},
     {165, 90, 55},
     {120, 60, 40},
     {60, 130, 190},
     {250, 240, 220},
     {70, 140, 70},
     {200, 150, 80}},
    {{110, 110, 115},
     {90, 90, 95},
     {60, 60, 65},
     {240, 200, 40},
     {220, 40, 40},
     {240, 240, 240},
     {40, 120, 220},
     {170, 160, 150},
     {250, 230, 120}},
};

Texture Ground(const Palette& p, uint32_t seed) {
    Texture t;
    CGameRandom r{seed};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            t.Set(x, y, Mix(p.groundA, p.groundB, r.NextUnit() * 0.7f + 0.15f * std::sin((x + y) * 0.4f)));
    return t;
}
Texture Road(const Palette& p, uint32_t seed) {
    Texture t;
    CGameRandom r{seed};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            Rgb c = Mix(p.roadA, p.roadB, r.NextUnit() * 0.25f);
            if (x < 5 || x >= 59)
                c = ((y / 8) % 2) ? p.kerb : Rgb{240, 240, 240};
            else if (x >= 30 && x < 34 && (y / 12) % 2 == 0)
                c = p.roadB;
            t.Set(x, y, c);
        }
    return t;
}
Texture Body(const Palette& p) {
    Texture t;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            Rgb c = p.body;
            if (x >= 26 && x < 38) c = p.bodyStripe;
            if (y < 3 || y >= 61 || x < 3 || x >= 61) c = Mix(p.body, Rgb{0, 0, 0}, 0.4f);
            t.Set(x, y, c);
        }
    return t;
}
Texture Wheel() {
    Texture t;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float d = std::hypot(x - 31.5f, y - 31.5f);
            Rgb c = d < 12 ? Rgb{200, 200, 210} : (d < 16 ? Rgb{90, 90, 100} : Rgb{30, 30, 35});
            t.Set(x, y, c);
        }
    return t;
}
Texture Deco(const Palette& p, int theme) {
    Texture t;
    CGameRandom r{77u + theme};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            Rgb c = Mix(p.decoA, p.decoB, r.NextUnit() * 0.3f);
            if (theme == 3 && (x % 16) >= 4 && (x % 16) < 12 && (y % 16) >= 4 && (y % 16) < 12)
                c = p.decoB;                                                       // city: windows
            if (theme == 0 && (y % 8) == 0) c = Mix(p.decoA, Rgb{0, 0, 0}, 0.3f);  // bark rings
            t.Set(x, y, c);
        }
    return t;
}
// A tree's crown (a cap in ice): a deep shade of the theme's colour with rows of light needles,
// so that it stands out against the ground's noise instead of fading into it.
Texture Crown(const Palette& p, int theme) {
    Texture t;
    CGameRandom r{91u + theme};
    const Rgb deep = Mix(p.decoB, Rgb{0, 0, 0}, 0.35f), needle = Mix(p.decoB, Rgb{255, 255, 255}, 0.45f);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            Rgb c = Mix(deep, p.decoB, r.NextUnit() * 0.25f);
            if (y % 8 >= 2 && y % 8 < 5 && (x + 4 * (y / 8)) % 10 < 3) c = needle;
            t.Set(x, y, c);
        }
    return t;
}

// ---- geometry ------------------------------------------------------------------------------

MeshObject Box(const std::string& name, const std::string& material, float w, float h, float d, float y0 = 0) {
    MeshObject p;
    p.name = name;
    p.mesh.material = material;
    const float x = w / 2, z = d / 2, y1 = y0 + h;
    p.mesh.Quad({-x, y1, -z}, {x, y1, -z}, {x, y1, z}, {-x, y1, z}, {0, 1, 0});
    p.mesh.Quad({-x, y0, -z}, {x, y0, -z}, {x, y1, -z}, {-x, y1, -z}, {0, 0, -1});
    p.mesh.Quad({-x, y0, z}, {x, y0, z}, {x, y1, z}, {-x, y1, z}, {0, 0, 1});
    p.mesh.Quad({-x, y0, -z}, {-x, y0, z}, {-x, y1, z}, {-x, y1, -z}, {-1, 0, 0});
    p.mesh.Quad({x, y0, -z}, {x, y0, z}, {x, y1, z}, {x, y1, -z}, {1, 0, 0});
    return p;
}

MeshObject Cylinder(const std::string& name, const std::string& material, float r, float len, int sides,
              bool alongX, float y0 = 0) {
    MeshObject p;
    p.name = name;
    p.mesh.material = material;
    auto P = [&](float a, float t) {
        const float c = r * std::cos(a), s = r * std::sin(a);
        return alongX ? V3{t, c, s} : V3{c, y0 + t, s};
    };
    const float lo = alongX ? -len / 2 : 0, hi = alongX ? len / 2 : len;
    for (int i = 0; i < sides; ++i) {
        const float a0 = 6.2831853f * i / sides, a1 = 6.2831853f * (i + 1) / sides, am = (a0 + a1) / 2;
        V3 out = P(am, 0);
        if (alongX)
            out.x = 0;
        else
            out.y = 0;
        p.mesh.Quad(P(a0, lo), P(a1, lo), P(a1, hi), P(a0, hi), out);
        // Caps as fans: the texture's middle at the centre.
        const V3 axis = alongX ? V3{1, 0, 0} : V3{0, 1, 0};
        for (int end = 0; end < 2; ++end) {
            const float t = end ? hi : lo;
            const V3 centre = alongX ? V3{t, 0, 0} : V3{0, y0 + t, 0};
            const int c = p.mesh.Vertex(centre, 0.5f, 0.5f);
            const int e0 = p.mesh.Vertex(P(a0, t), 0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0));
            const int e1 = p.mesh.Vertex(P(a1, t), 0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1));
            const V3 o = end ? axis : V3{-axis.x, -axis.y, -axis.z};
            p.mesh.Tri(c, e0, e1, o);
        }
    }
    return p;
}

MeshObject Cone(const std::string& name, const std::string& material, float r, float h, int sides, float y0) {
    MeshObject p;
    p.name = name;
    p.mesh.material = material;
    for (int i = 0; i < sides; ++i) {
        const float a0 = 6.2831853f * i / sides, a1 = 6.2831853f * (i + 1) / sides, am = (a0 + a1) / 2;
        const int tip = p.mesh.Vertex({0, y0 + h, 0}, 0.5f, 0);
        const int b0 = p.mesh.Vertex({r * std::cos(a0), y0, r * std::sin(a0)}, 0, 1);
        const int b1 = p.mesh.Vertex({r * std::cos(a1), y0, r * std::sin(a1)}, 1, 1);
        p.mesh.Tri(tip, b0, b1, {std::cos(am), 0.5f, std::sin(am)});
        const int c = p.mesh.Vertex({0, y0, 0}, 0.5f, 0.5f);
        p.mesh.Tri(c, b0, b1, {0, -1, 0});
    }
    return p;
}

MeshObject Ground() {
    MeshObject p;
    p.name = "ground";
    p.mesh.material = "ground";
    const float s = 128, step = 32;
    for (float z = -s; z < s; z += step)
        for (float x = -s; x < s; x += step)
            p.mesh.Quad({x, 0, z}, {x + step, 0, z}, {x + step, 0, z + step}, {x, 0, z + step}, {0, 1, 0});
    return p;
}

// A road tile 32 x 32, a little above the ground, running along z.
MeshObject RoadTile(const std::string& name, float x, float z, float turn) {
    MeshObject p;
    p.name = name;
    p.mesh.material = "road";
    p.mesh.Quad({-16, 0.5f, -16}, {16, 0.5f, -16}, {16, 0.5f, 16}, {-16, 0.5f, 16}, {0, 1, 0});
    p.matrix[12] = x;
    p.matrix[14] = z;
    p.TurnY(turn);
    return p;
}

MeshObject Ramp(float x, float z) {
    MeshObject p;
    p.name = "ramp";
    p.mesh.material = "road";
    const float w = 16, h = 8, d = 28;
    p.mesh.Quad({-w, 0.5f, -d / 2}, {w, 0.5f, -d / 2}, {w, h, d / 2}, {-w, h, d / 2}, {0, 1, -0.5f});
    p.mesh.Quad({-w, 0.5f, d / 2}, {w, 0.5f, d / 2}, {w, h, d / 2}, {-w, h, d / 2}, {0, 0, 1});
    const int a = p.mesh.Vertex({-w, 0.5f, -d / 2}, 0, 0), b = p.mesh.Vertex({-w, 0.5f, d / 2}, 1, 0),
              c = p.mesh.Vertex({-w, h, d / 2}, 1, 1);
    p.mesh.Tri(a, b, c, {-1, 0, 0});
    const int e = p.mesh.Vertex({w, 0.5f, -d / 2}, 0, 0), g = p.mesh.Vertex({w, 0.5f, d / 2}, 1, 0),
              k = p.mesh.Vertex({w, h, d / 2}, 1, 1);
    p.mesh.Tri(e, g, k, {1, 0, 0});
    p.matrix[12] = x;
    p.matrix[14] = z;
    return p;
}

MeshObject Car(float x, float z, float turn) {
    MeshObject body = Box("car", "body", 10, 4, 18, 2.5f);
    body.children.push_back(Box("cab", "body", 8, 3.5f, 8, 6.5f));
    body.children.back().matrix[14] = 1;
    const float wx[4] = {-5.5f, 5.5f, -5.5f, 5.5f}, wz[4] = {-6, -6, 6, 6};
    const char* names[4] = {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"};
    for (int i = 0; i < 4; ++i) {
        MeshObject w = Cylinder(names[i], "wheel", 2.5f, 2, 10, true);
        w.matrix[12] = wx[i];
        w.matrix[13] = 2.5f;
        w.matrix[14] = wz[i];
        body.children.push_back(w);
    }
    body.matrix[12] = x;
    body.matrix[13] = 0.5f;
    body.matrix[14] = z;
    body.TurnY(turn);
    return body;
}

MeshObject Decoration(int theme, int i, float x, float z) {
    const std::string n = "deco" + std::to_string(i);
    MeshObject p;
    switch (theme) {
    case 0:  // jungle: trees
        p = Cylinder(n, "deco", 1.8f, 9, 6, false);
        p.children.push_back(Cone(n + "_crown", "crown", 8, 16, 8, 7));
        break;
    case 1:  // ice: snow cones with a blue cap
        p = Cone(n, "deco", 7, 10, 8, 0);
        p.children.push_back(Cone(n + "_cap", "crown", 3, 5, 6, 9));
        break;
    case 2:  // desert: cacti
        p = Cylinder(n, "deco", 2, 14, 8, false);
        p.children.push_back(Cylinder(n + "_arm", "deco", 1.2f, 6, 6, false, 6));
        p.children.back().matrix[12] = 3.5f;
        break;
    default:  // city: buildings
        p = Box(n, "deco", 14, 18 + 6 * (i % 3), 14);
        break;
    }
    p.matrix[12] = x;
    p.matrix[14] = z;
    p.TurnY(17.0f * i);
    return p;
}

MeshObject Scene(int theme) {
    MeshObject root;
    root.name = std::string("scene_") + CPieceTables::GetThemeName(theme);
    // Centred where the first screen's camera looks.
    root.matrix[12] = 24;
    root.matrix[14] = 24;
    root.children.push_back(Ground());
    // A ring of road tiles: two columns of four along z, joined by two rows of two.
    int k = 0;
    for (float z : {-48.0f, -16.0f, 16.0f, 48.0f}) {
        root.children.push_back(RoadTile("road" + std::to_string(k++), -48, z, 0));
        root.children.push_back(RoadTile("road" + std::to_string(k++), 48, z, 0));
    }
    for (float x : {-16.0f, 16.0f}) {
        root.children.push_back(RoadTile("road" + std::to_string(k++), x, -48, 90));
        root.children.push_back(RoadTile("road" + std::to_string(k++), x, 48, 90));
    }
    root.children.push_back(Ramp(48, -8));
    root.children.push_back(Car(-48, 10, 0));
    const float spots[5][2] = {{0, 0}, {-90, -80}, {90, 80}, {-85, 70}, {80, -85}};
    for (int i = 0; i < 5; ++i) root.children.push_back(Decoration(theme, i, spots[i][0], spots[i][1]));
    return root;
}

const std::string kMaterials = QafMaterials({{"ground", "scn_ground.tga"},
                                              {"road", "scn_road.tga"},
                                              {"body", "scn_body.tga"},
                                              {"wheel", "scn_wheel.tga"},
                                              {"deco", "scn_deco.tga"},
                                              {"crown", "scn_crown.tga"}});

// The scenes were first written with every object flush left; their text ships as it was.
constexpr QafLayout kSceneLayout{.zeroBelow = 1e-7f, .indentChildren = false};

bool AddMesh(ContentSet& set, int id, const std::string& path, const MeshObject& part) {
    const std::string text = QafText({part}, kMaterials, kSceneLayout);
    std::vector<uint8_t> qbf;
    if (!QafToQbf(text, path, qbf, false)) return false;
    set.AddAsset(id, path + ".qaf", std::vector<uint8_t>(text.begin(), text.end()));
    set.AddAsset(0, path + ".qbf", std::move(qbf));
    return true;
}

bool WriteScenes(ContentSet& set) {
    bool ok = true;
    const NameOnlyTextures textures;  // while converting, textures are names only
    for (int t = 0; t < 4 && ok; ++t) {
        const Palette& p = kPalettes[t];
        // The folders the game looks in for a theme's textures.
        const std::string folder = CPieceTables::GetThemeTextureFolder(t);
        // The texture cache finds textures by their path in the resource table.
        const int tex = kSceneMesh[t] + 10;
        set.AddAsset(tex, folder + "scn_ground.tga", Ground(p, 11u + t).Tga());
        set.AddAsset(tex + 1, folder + "scn_road.tga", Road(p, 23u + t).Tga());
        set.AddAsset(tex + 2, folder + "scn_body.tga", Body(p).Tga());
        set.AddAsset(tex + 3, folder + "scn_wheel.tga", Wheel().Tga());
        set.AddAsset(tex + 4, folder + "scn_deco.tga", Deco(p, t).Tga());
        set.AddAsset(tex + 5, folder + "scn_crown.tga", Crown(p, t).Tga());
        const std::string meshes = std::string("worlds\\") + CPieceTables::GetThemeName(t) + "\\scene\\";
        ok = AddMesh(set, kSceneMesh[t], meshes + "scene", Scene(t)) &&
             AddMesh(set, kSceneMesh[t] + 1, meshes + "car", Car(0, 0, 0));
    }
    return ok;
}

FamilyRegistrar g_family(52, "scene", WriteScenes);

}  // namespace
}  // namespace mkcontent
