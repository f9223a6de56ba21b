// The toy meshes and their textures: a small, bright, low-polygon set made procedurally. Each
// mesh is written as QAF text, read back through the game's own QAF reader and written as QBF
// through the game's own writer (the "/QAFTOQBF" conversion), so every library mesh is QBF and
// a few are also kept as text. A whole placed scene (toy_scene) ties them together.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Cars.h"
#include "Family.h"
#include "Images.h"
#include "MeshWriter.h"
#include "base/GameRandom.h"
#include "engine/Texture.h"
#include "engine/TextureLoad.h"
#include "platform/fs.h"

namespace mkcontent {
namespace {

constexpr int kFirstMeshId = 19000;
constexpr int kFirstTextureId = 19100;
const char* const kFolder = "meshes\\toys\\";

// ------------------------------------------------------------------------------------------
// Textures: 24-bit TGA, rows from the top, 64 × 64.

class Image {
public:
    explicit Image(int size) : m_size(size), m_pixels(static_cast<size_t>(size) * size) {}
    int Size() const { return m_size; }
    void Set(int x, int y, Rgb c) { m_pixels[static_cast<size_t>(y) * m_size + x] = c; }
    std::vector<uint8_t> Tga() const { return Tga24(m_size, m_size, m_pixels, true); }

private:
    int m_size;
    std::vector<Rgb> m_pixels;
};

struct TextureDef {
    const char* name;
    Image (*make)();
};

Image TexStripes() {
    Image im(64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) im.Set(x, y, ((x + y) / 8) % 2 ? Rgb{255, 255, 255} : Rgb{230, 30, 40});
    return im;
}
Image TexCheck() {
    Image im(64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            im.Set(x, y, ((x / 16) + (y / 16)) % 2 ? Rgb{255, 210, 30} : Rgb{30, 90, 220});
    return im;
}
Image TexDots() {
    Image im(64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int dx = x % 16 - 8, dy = y % 16 - 8;
            im.Set(x, y, dx * dx + dy * dy < 14 ? Rgb{170, 240, 90} : Rgb{40, 160, 60});
        }
    return im;
}
Image TexWood() {
    Image im(64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float grain = 0.5f + 0.5f * std::sin(x * 0.45f + 2.0f * std::sin(y * 0.2f));
            Rgb c = Mix(Rgb{190, 110, 45}, Rgb{235, 165, 80}, grain);
            if (y % 16 == 0 || x == 0 || x == 63) c = Rgb{120, 65, 25};
            im.Set(x, y, c);
        }
    return im;
}
Image TexGrass() {
    Image im(64);
    CGameRandom r{1234};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) im.Set(x, y, Mix(Rgb{70, 185, 60}, Rgb{120, 215, 80}, r.NextUnit()));
    return im;
}
Image TexSun() {
    Image im(64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float d = std::sqrt(float((x - 32) * (x - 32) + (y - 32) * (y - 32))) / 45.0f;
            im.Set(x, y, Mix(Rgb{255, 245, 120}, Rgb{255, 130, 20}, d > 1 ? 1 : d));
        }
    return im;
}
Image TexFence() {
    Image im(64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool post = (x % 16) < 6, rail = (y > 14 && y < 22) || (y > 40 && y < 48);
            im.Set(x, y, post || rail ? Rgb{250, 250, 250} : Rgb{255, 0, 255});  // magenta: holes
        }
    return im;
}

// The ground splats' patches: a base colour with a few rings of a second one from the middle
// out and round spots of a third, so each reads at a glance from a chase camera.
Image TexSplat(Rgb base, Rgb ring, Rgb spot, int ringEvery, int spotEvery) {
    Image im(64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float d = std::sqrt(float((x - 32) * (x - 32) + (y - 32) * (y - 32)));
            Rgb c = base;
            if (ringEvery > 0 && int(d) % ringEvery < 2) c = ring;
            const int sx = x % spotEvery - spotEvery / 2,
                      sy = (y + spotEvery / 3) % spotEvery - spotEvery / 2;
            if (sx * sx + sy * sy < spotEvery) c = spot;
            im.Set(x, y, Mix(c, Rgb{255, 255, 255}, d < 8 ? 0.25f * (8 - d) / 8 : 0.0f));
        }
    return im;
}
Image TexOil() { return TexSplat(Rgb{70, 30, 120}, Rgb{40, 220, 230}, Rgb{255, 90, 200}, 9, 16); }
Image TexGlue() { return TexSplat(Rgb{255, 110, 190}, Rgb{255, 170, 220}, Rgb{255, 255, 255}, 12, 11); }
Image TexIce() { return TexSplat(Rgb{150, 220, 255}, Rgb{255, 255, 255}, Rgb{60, 150, 255}, 7, 21); }
Image TexMud() { return TexSplat(Rgb{85, 45, 15}, Rgb{55, 30, 10}, Rgb{245, 185, 50}, 10, 13); }

const TextureDef kTextures[] = {
    {"toy_stripes.tga", TexStripes}, {"toy_check.tga", TexCheck}, {"toy_dots.tga", TexDots},
    {"toy_wood.tga", TexWood},       {"toy_grass.tga", TexGrass}, {"toy_sun.tga", TexSun},
    {"toy_fence.tga", TexFence},     {"toy_oil.tga", TexOil},     {"toy_glue.tga", TexGlue},
    {"toy_ice.tga", TexIce},         {"toy_mud.tga", TexMud},
};

// ------------------------------------------------------------------------------------------
// The toys' materials, and the text of a toy's mesh tree.

const std::string kMaterials =
    QafMaterials({{"stripes", "toy_stripes.tga"},
                  {"check", "toy_check.tga"},
                  {"dots", "toy_dots.tga"},
                  {"wood", "toy_wood.tga"},
                  {"grass", "toy_grass.tga"},
                  {"sun", "toy_sun.tga"},
                  {"fence", "toy_fence.tga"},
                  {"oil", "toy_oil.tga"},
                  {"glue", "toy_glue.tga"},
                  {"ice", "toy_ice.tga"},
                  {"mud", "toy_mud.tga"}}) +
    "material \"plain\" { colour { 0.5, 0.5, 0.5, 1.0 } }\n";

std::string ToyQaf(const MeshObject& o, const std::string& extraMaterials = "") {
    return QafText({o}, kMaterials + extraMaterials);
}

// ---- shapes ------------------------------------------------------------------------------

// Box centred on x and z, standing on y = 0. Per-face coordinates give each side the whole
// image (24 device vertices); shared coordinates keep 8 vertices.
Geometry Box(float w, float h, float d, const std::string& material, bool perFace) {
    Geometry g;
    g.material = material;
    g.perFace = perFace;
    const float x = w / 2, z = d / 2;
    for (int i = 0; i < 8; ++i) {
        V3 p{i & 1 ? x : -x, i & 2 ? h : 0, i & 4 ? z : -z};
        g.Vertex(p, i & 1 ? 1.0f : 0.0f, i & 4 ? 1.0f : 0.0f);
    }
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    const V3 out[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (int q = 0; q < 6; ++q) {
        const int* c = quads[q];
        const size_t before = g.faces.size();
        g.Tri(c[0], c[1], c[2], out[q]);
        g.Tri(c[0], c[2], c[3], out[q]);
        if (perFace) {
            // Each triangle's corners get the corners of the image in quad order.
            const float quv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            for (size_t f = before; f < g.faces.size(); f += 3)
                for (int k = 0; k < 3; ++k) {
                    int which = 0;
                    for (int j = 0; j < 4; ++j)
                        if (c[j] == g.faces[f + k]) which = j;
                    g.uvs.push_back(quv[which][0]);
                    g.uvs.push_back(quv[which][1]);
                }
        }
    }
    return g;
}

// Cylinder along x (a wheel) or y (a trunk), `sides` sides with caps.
Geometry Cylinder(float r, float len, int sides, bool alongX, const std::string& material) {
    Geometry g;
    g.material = material;
    auto P = [&](float a, float t) {
        const float c = r * std::cos(a), s = r * std::sin(a);
        return alongX ? V3{t, c, s} : V3{c, t, s};
    };
    const float lo = alongX ? -len / 2 : 0, hi = alongX ? len / 2 : len;
    const int capA = g.Vertex(alongX ? V3{lo, 0, 0} : V3{0, lo, 0}, 0.5f, 0.5f);
    const int capB = g.Vertex(alongX ? V3{hi, 0, 0} : V3{0, hi, 0}, 0.5f, 0.5f);
    std::vector<int> ra, rb;
    for (int i = 0; i < sides; ++i) {
        const float a = 2 * 3.14159265f * i / sides;
        ra.push_back(g.Vertex(P(a, lo), 0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)));
        rb.push_back(g.Vertex(P(a, hi), 0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)));
    }
    const V3 axis = alongX ? V3{1, 0, 0} : V3{0, 1, 0};
    for (int i = 0; i < sides; ++i) {
        const int j = (i + 1) % sides;
        const float a = 2 * 3.14159265f * (i + 0.5f) / sides;
        V3 out = P(a, 0);
        if (alongX)
            out.x = 0;
        else
            out.y = 0;
        g.Tri(ra[i], ra[j], rb[j], out);
        g.Tri(ra[i], rb[j], rb[i], out);
        g.Tri(capA, ra[i], ra[j], V3{-axis.x, -axis.y, -axis.z});
        g.Tri(capB, rb[i], rb[j], axis);
    }
    return g;
}

Geometry Cone(float r, float h, int sides, float base, const std::string& material) {
    Geometry g;
    g.material = material;
    const int tip = g.Vertex({0, base + h, 0}, 0.5f, 0.0f);
    const int mid = g.Vertex({0, base, 0}, 0.5f, 0.5f);
    std::vector<int> ring;
    for (int i = 0; i < sides; ++i) {
        const float a = 2 * 3.14159265f * i / sides;
        ring.push_back(g.Vertex({r * std::cos(a), base, r * std::sin(a)}, float(i % 2), 1.0f));
    }
    for (int i = 0; i < sides; ++i) {
        const int j = (i + 1) % sides;
        const float a = 2 * 3.14159265f * (i + 0.5f) / sides;
        g.Tri(tip, ring[i], ring[j], V3{std::cos(a), 0.5f, std::sin(a)});
        g.Tri(mid, ring[i], ring[j], V3{0, -1, 0});
    }
    return g;
}

Geometry Sphere(float r, int slices, int stacks, const std::string& material) {
    Geometry g;
    g.material = material;
    std::vector<std::vector<int>> rows;
    for (int s = 0; s <= stacks; ++s) {
        const float phi = 3.14159265f * s / stacks;
        std::vector<int> row;
        for (int i = 0; i <= slices; ++i) {
            const float th = 2 * 3.14159265f * i / slices;
            row.push_back(g.Vertex(
                {r * std::sin(phi) * std::cos(th), r + r * std::cos(phi), r * std::sin(phi) * std::sin(th)},
                float(i) / slices * 2, float(s) / stacks));
        }
        rows.push_back(row);
    }
    for (int s = 0; s < stacks; ++s)
        for (int i = 0; i < slices; ++i) {
            const int a = rows[s][i], b = rows[s][i + 1], c = rows[s + 1][i + 1], d = rows[s + 1][i];
            const V3 centre{0, r, 0};
            const V3 out = g.vertices[a] - centre;
            const V3 out2 = g.vertices[c] - centre;
            if (s != 0) g.Tri(a, b, c, out);
            if (s != stacks - 1) g.Tri(a, c, d, out2);
        }
    return g;
}

Geometry Quad(float size, int cells, float uvScale, const std::string& material) {
    Geometry g;
    g.material = material;
    const float step = size / cells;
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            g.Vertex({-size / 2 + x * step, 0, -size / 2 + z * step}, x * uvScale / cells,
                     z * uvScale / cells);
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x) {
            const int a = z * (cells + 1) + x, b = a + 1, c = a + cells + 2, d = a + cells + 1;
            g.Tri(a, b, c, {0, 1, 0});
            g.Tri(a, c, d, {0, 1, 0});
        }
    return g;
}

Geometry Ramp(float w, float h, float d, const std::string& material) {
    Geometry g;
    g.material = material;
    const float x = w / 2;
    const int a = g.Vertex({-x, 0, 0}, 0, 1), b = g.Vertex({x, 0, 0}, 1, 1), c = g.Vertex({x, h, d}, 1, 0),
              e = g.Vertex({-x, h, d}, 0, 0), f = g.Vertex({-x, 0, d}, 0, 0), k = g.Vertex({x, 0, d}, 1, 0);
    g.Tri(a, b, c, {0, 1, -1});
    g.Tri(a, c, e, {0, 1, -1});
    g.Tri(e, c, k, {0, 0, 1});
    g.Tri(e, k, f, {0, 0, 1});
    g.Tri(a, e, f, {-1, 0, 0});
    g.Tri(b, k, c, {1, 0, 0});
    return g;
}

// A ground splat's patch: a flat blob with a wavy rim, facing up, mapped from above. It lies
// `y` below the object's origin (a splat's origin floats above the ground it covers).
Geometry Blob(float radius, float wobble, int lobes, float y, const std::string& material) {
    Geometry g;
    g.material = material;
    const int sides = 24;
    const float reach = radius + wobble;
    const int mid = g.Vertex({0, y, 0}, 0.5f, 0.5f);
    std::vector<int> rim;
    for (int i = 0; i < sides; ++i) {
        const float a = 2 * 3.14159265f * i / sides;
        const float r = radius + wobble * std::sin(a * lobes + 0.7f) * std::cos(a * 2);
        const float x = r * std::cos(a), z = r * std::sin(a);
        rim.push_back(g.Vertex({x, y, z}, 0.5f + 0.5f * x / reach, 0.5f + 0.5f * z / reach));
    }
    for (int i = 0; i < sides; ++i) g.Tri(mid, rim[i], rim[(i + 1) % sides], {0, 1, 0});
    return g;
}

// ---- the set -------------------------------------------------------------------------------

MeshObject Ground() { return Mesh("ground", Quad(160, 8, 8, "grass")); }
MeshObject Crate() { return Mesh("crate", Box(10, 10, 10, "wood", true)); }
MeshObject Block() { return Mesh("block", Box(8, 8, 8, "check", false)); }
MeshObject Tree() {
    MeshObject t = Mesh("trunk", Cylinder(1.5f, 8, 6, false, "wood"));
    t.name = "tree";
    t.children.push_back(Mesh("crown", Cone(7, 14, 8, 6, "dots")));
    return t;
}
MeshObject Ball() { return Mesh("ball", Sphere(5, 10, 6, "sun")); }
MeshObject Ramp() { return Mesh("ramp", Ramp(12, 5, 14, "check")); }
MeshObject Fence() {
    Geometry g = Quad(1, 1, 1, "fence");
    // Stand the unit quad up as a panel 24 wide and 8 high facing -z.
    for (V3& v : g.vertices) v = {v.x * 24, (v.z + 0.5f) * 8, 0};
    g.faces = {0, 1, 3, 0, 3, 2};
    Geometry both = g;
    for (size_t i = 0; i < g.faces.size(); i += 3)
        both.faces.insert(both.faces.end(), {g.faces[i], g.faces[i + 2], g.faces[i + 1]});
    return Mesh("fence", both);
}
MeshObject Car() {
    MeshObject body = Mesh("car", Box(10, 4, 18, "stripes", true));
    body.matrix[13] = 2.5f;
    MeshObject cab = Mesh("cab", Box(8, 4, 8, "check", true));
    cab.At(0, 4, -1);
    body.children.push_back(cab);
    const float wx[4] = {-5.5f, 5.5f, -5.5f, 5.5f}, wz[4] = {-6, -6, 6, 6};
    const char* names[4] = {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"};
    for (int i = 0; i < 4; ++i) {
        MeshObject w = Mesh(names[i], Cylinder(2.5f, 2, 8, true, "sun"));
        w.At(wx[i], 0, wz[i]);
        body.children.push_back(w);
    }
    return body;
}
MeshObject Spinner() {
    MeshObject s = Mesh("spinner", Box(16, 2, 2, "stripes", true));
    s.mesh.faceMaterials.assign(s.mesh.faces.size() / 3, "stripes");
    // A quarter turn per 10 frames, a bounce in height and a pulse in size; keys at 0 and N.
    s.animation =
        "    rotate_keys { 0, 1.0, 0.0, 0.0, 0.0, 10, 0.70711, 0.0, 0.70711, 0.0, 20, 0.0, 0.0, 1.0, 0.0, "
        "30, -0.70711, 0.0, 0.70711, 0.0, 40, -1.0, 0.0, 0.0, 0.0, }\n"
        "    scale_keys { 0, 1.0, 1.0, 1.0, 20, 1.3, 1.3, 1.3, 40, 1.0, 1.0, 1.0, }\n"
        "    position_keys { 0, 0.0, 6.0, 0.0, 20, 0.0, 10.0, 0.0, 40, 0.0, 6.0, 0.0, }\n";
    return s;
}
MeshObject Blob() {
    MeshObject b = Mesh("blob", Geometry{});
    Geometry& g = b.mesh;
    g.material = "dots";
    const V3 base[5] = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}, {0, 8, 0}};
    for (const V3& v : base) g.Vertex(v, (v.x + 5) / 10, (v.z + 5) / 10);
    g.Tri(0, 1, 4, {0, 1, -1});
    g.Tri(1, 2, 4, {1, 1, 0});
    g.Tri(2, 3, 4, {0, 1, 1});
    g.Tri(3, 0, 4, {-1, 1, 0});
    g.Tri(0, 1, 2, {0, -1, 0});
    g.Tri(0, 2, 3, {0, -1, 0});
    b.morphFrames = 30;
    const float tips[3] = {8, 14, 5};
    for (int k = 0; k < 3; ++k) {
        std::vector<V3> v(base, base + 5);
        v[4].y = tips[k];
        b.morphKeys.push_back({k * 10, v});
    }
    return b;
}
MeshObject Ghost() {
    // An untextured part stays hidden; its textured child shows.
    MeshObject g = Mesh("ghost", Box(6, 6, 6, "plain", false));
    MeshObject hat = Mesh("ghost_hat", Cone(4, 5, 6, 0, "sun"));
    hat.At(0, 6, 0);
    g.children.push_back(hat);
    return g;
}

// Every item hangs under a placement object of its own, so that an item's own animation
// (which sets its local matrix) moves it about its place.
MeshObject Place(MeshObject item, float x, float z, float turn, float scale = 1.0f) {
    MeshObject p;
    p.name = item.name + "_place";
    p.At(x, 0, z).TurnY(turn).Scale(scale);
    p.children.push_back(std::move(item));
    return p;
}

MeshObject Scene() {
    MeshObject root;
    root.name = "toy_scene";
    root.children.push_back(Ground());
    root.children.push_back(Place(Crate(), -30, 10, 20));
    root.children.push_back(Place(Crate(), -20, 24, -10));
    root.children.push_back(Place(Block().At(0, 10, 0), -30, 10, 35));
    root.children.push_back(Place(Car(), 0, 0, -30));
    root.children.push_back(Place(Tree(), 30, 30, 0));
    root.children.push_back(Place(Tree(), -45, 50, 0, 1.3f));
    root.children.push_back(Place(Tree(), 52, 5, 0));
    root.children.push_back(Place(Ball(), 22, -12, 0));
    root.children.push_back(Place(Ramp(), -4, 30, 0));
    root.children.push_back(Place(Fence(), 10, 52, 10));
    root.children.push_back(Place(Spinner(), 34, -34, 0));
    root.children.push_back(Place(Blob(), -30, -20, 0));
    root.children.push_back(Place(Ghost(), -10, -32, 0));
    return root;
}

// ---- the cars: thirteen bodies of our own and three wheel sizes ------------------------------
// A body stands in the mesh frame (forward -z, up +y) with its floor above the wheel centres'
// height; the car's own position is on the ground between its wheels.

// The cars' textures (an untextured part is never drawn): each car's paint with a light
// stripe, its plain trim, and the tyre, hub-cap and glass shared by all.
Rgb CarRgb(const float c[3]) { return Rgb{uint8_t(c[0] * 255), uint8_t(c[1] * 255), uint8_t(c[2] * 255)}; }

Image TexSolid(Rgb base, Rgb stripe, int stripeFrom, int stripeTo) {
    Image im(16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) im.Set(x, y, x >= stripeFrom && x < stripeTo ? stripe : base);
    return im;
}

struct CarTexture {
    std::string name;
    Image image;
};

std::vector<CarTexture> CarTextures() {
    std::vector<CarTexture> out;
    for (int i = 0; i < 13; ++i) {
        const CarShape& c = kCarShapes[i];
        const Rgb paint = CarRgb(c.paint), trim = CarRgb(c.trim);
        out.push_back(
            {"car_paint" + std::to_string(i) + ".tga", TexSolid(paint, Mix(paint, trim, 0.7f), 6, 10)});
        out.push_back({"car_trim" + std::to_string(i) + ".tga", TexSolid(trim, trim, 0, 0)});
    }
    Image tyre(16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) tyre.Set(x, y, (y % 4 == 0) ? Rgb{70, 70, 74} : Rgb{30, 30, 34});
    out.push_back({"car_tyre.tga", tyre});
    out.push_back({"car_hubcap.tga", TexSolid(Rgb{205, 205, 195}, Rgb{150, 150, 140}, 7, 9)});
    out.push_back({"car_glass.tga", TexSolid(Rgb{90, 140, 180}, Rgb{170, 210, 235}, 3, 6)});
    return out;
}

// A tyre's tread by the workshop's tyre choice: plain, white-walled, or with a red racing band.
Image TyreLook(int type) {
    Image tyre(16);
    const Rgb band = type == 1 ? Rgb{235, 235, 225} : Rgb{200, 40, 30};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            Rgb c = (y % 4 == 0) ? Rgb{70, 70, 74} : Rgb{30, 30, 34};
            if (type == 1 && (x < 3 || x > 12)) c = band;
            if (type == 2 && (y == 6 || y == 7 || y == 8)) c = band;
            tyre.Set(x, y, c);
        }
    return tyre;
}

std::string CarMaterials() {
    std::string out;
    for (int i = 0; i < 13; ++i) {
        const std::string n = std::to_string(i);
        out += QafMaterial("paint" + n, "car_paint" + n + ".tga");
        out += QafMaterial("trim" + n, "car_trim" + n + ".tga");
    }
    return out + QafMaterials({
                     {"tyre", "car_tyre.tga"},
                     // The workshop's tyres carry the texture that the car swaps for the chosen
                     // tyres' look.
                     {"workshop_tyre", "car_workshop_tyre.tga"},
                     {"hubcap", "car_hubcap.tga"},
                     {"glass", "car_glass.tga"},
                     // The jam truck's paint and load, which each theme replaces with its own
                     // (objects.cpp).
                     {"truck_paint", "tex_60515.tga"},
                     {"truck_load", "tex_60555.tga"},
                 });
}

// Car i's body, painted in car look's colours (its own unless another is given).
MeshObject CarBody(int i, int look = -1) {
    const CarShape& c = kCarShapes[i];
    if (look < 0) look = i;
    const std::string paint = "paint" + std::to_string(look), trim = "trim" + std::to_string(look);
    const float floor = kWheelRadius[kCarWheels[i][1]] * 0.7f;
    MeshObject body = Mesh(std::string("car_") + c.name, Box(c.width, c.height, c.length, paint, false));
    body.At(0, floor, 0);
    MeshObject cab = Mesh("cab", Box(c.width - 1.5f, c.cabHeight, c.cabLength, trim, false));
    cab.At(0, c.height, c.cabShift);
    MeshObject glass = Mesh("screen", Box(c.width - 2.0f, c.cabHeight * 0.6f, 0.4f, "glass", false));
    glass.At(0, c.height + c.cabHeight * 0.2f, c.cabShift - c.cabLength / 2 - 0.1f);
    body.children.push_back(cab);
    body.children.push_back(glass);
    if (c.nose > 0) {
        MeshObject nose = Mesh("nose", Box(c.width - 1.0f, c.height * 0.6f, c.nose, trim, false));
        nose.At(0, 0, -c.length / 2 - c.nose / 2);
        body.children.push_back(nose);
    }
    if (c.spoiler > 0) {
        MeshObject wing = Mesh("wing", Box(c.spoiler, 0.5f, 2.0f, trim, false));
        wing.At(0, c.height + 2.0f, c.length / 2 - 1.0f);
        MeshObject post = Mesh("post", Box(1.0f, 2.0f, 1.0f, trim, false));
        post.At(0, c.height, c.length / 2 - 1.0f);
        body.children.push_back(post);
        body.children.push_back(wing);
    }
    return Place(body, 0, 0, 0, kCarScale);
}

MeshObject CarWheel(int size, const char* tyre = "tyre") {
    const float r = kWheelRadius[size];
    MeshObject wheel = Mesh("tyre", Cylinder(r, 2.0f, 10, true, tyre));
    wheel.children.push_back(Mesh("hubcap", Cylinder(r * 0.5f, 2.2f, 6, true, "hubcap")));
    return Place(wheel, 0, 0, 0, kCarScale);
}

// The jam truck's body (forward -z): a long low chassis, the cab in front and the load box
// behind it, which carries the theme's jam. About 14 long and 7.5 wide, its wheels under the
// chassis' corners.
MeshObject JamTruckBody() {
    MeshObject body = Mesh("jam_truck", Box(7.0f, 1.4f, 14.0f, "truck_paint", false));
    body.At(0, 1.6f, 0);
    MeshObject cab = Mesh("cab", Box(6.4f, 4.2f, 4.0f, "truck_paint", false));
    cab.At(0, 1.4f, -4.8f);
    MeshObject screen = Mesh("screen", Box(5.6f, 2.0f, 0.4f, "glass", false));
    screen.At(0, 3.4f, -6.85f);
    body.children.push_back(cab);
    body.children.push_back(screen);
    MeshObject load = Mesh("load", Box(6.6f, 4.6f, 8.6f, "truck_load", false));
    load.At(0, 1.4f, 2.2f);
    body.children.push_back(load);
    return Place(body, 0, 0, 0, kCarScale);
}

// The ground splats (assets 12200 to 12203): a patch about as wide as the splat's touch
// sphere, 0.1 above the ground under the splat's origin.
MeshObject SplatOil() { return Mesh("splat", Blob(6.0f, 1.2f, 5, -1.4f, "oil")); }
MeshObject SplatGlue() { return Mesh("splat", Blob(5.5f, 0.8f, 7, -1.4f, "glue")); }
MeshObject SplatIce() { return Mesh("splat", Blob(6.0f, 1.5f, 3, -1.4f, "ice")); }
MeshObject SplatMud() { return Mesh("splat", Blob(5.8f, 1.4f, 4, -1.4f, "mud")); }

// The workshop's turntable: a wooden drum whose top lies at the object's height, with a
// chequered rim so that its turning shows.
MeshObject Podium() {
    MeshObject root;
    root.name = "podium";
    MeshObject drum = Mesh("drum", Cylinder(26, 30, 16, false, "wood"));
    drum.At(0, -30.5f, 0);
    MeshObject rim = Mesh("rim", Cylinder(27, 1, 16, false, "check"));
    rim.At(0, -0.5f, 0);
    root.children.push_back(std::move(drum));
    root.children.push_back(std::move(rim));
    return root;
}

// The workshop's car: the toy car at the size of the podium it turns on.
MeshObject WorkshopCar() {
    MeshObject root;
    root.name = "workshop_car";
    root.children.push_back(Place(Car(), 0, 0, 0, 2.2f));
    return root;
}

struct MeshDef {
    const char* name;
    MeshObject (*make)();
    bool alsoText;
};

const MeshDef kMeshes[] = {
    {"toy_ground", Ground, true},       {"toy_crate", Crate, true},
    {"toy_block", Block, false},        {"toy_car", Car, true},
    {"toy_tree", Tree, false},          {"toy_ball", Ball, false},
    {"toy_spinner", Spinner, false},    {"toy_blob", Blob, true},
    {"toy_ghost", Ghost, false},        {"toy_ramp", Ramp, false},
    {"toy_fence", Fence, false},        {"toy_scene", Scene, true},
    {"toy_podium", Podium, false},      {"toy_workshop_car", WorkshopCar, false},
    {"toy_splat_oil", SplatOil, false}, {"toy_splat_glue", SplatGlue, false},
    {"toy_splat_ice", SplatIce, false}, {"toy_splat_mud", SplatMud, false},
};

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return pf::WriteFileAtomic(path, bytes.data(), bytes.size());
}

bool WriteMeshes(ContentSet& set) {
    // SKARVEL_MESH_FIXTURE_DIR: also write the QBF meshes and textures there (the tests' copy).
    const char* fixture = std::getenv("SKARVEL_MESH_FIXTURE_DIR");
    int id = kFirstTextureId;
    for (const TextureDef& t : kTextures) {
        std::vector<uint8_t> bytes = t.make().Tga();
        if (fixture && !WriteFile(std::string(fixture) + "/" + t.name, bytes)) return false;
        set.AddAsset(id++, std::string(kFolder) + t.name, std::move(bytes));
    }
    const NameOnlyTextures textures;
    bool ok = true;
    id = kFirstMeshId;
    for (const MeshDef& m : kMeshes) {
        MeshObject o = m.make();
        if (std::string(m.name) != "toy_scene") o.name = m.name;
        const std::string text = ToyQaf(o);
        std::vector<uint8_t> qbf;
        if (!QafToQbf(text, m.name, qbf)) {
            ok = false;
            break;
        }
        if (fixture && !WriteFile(std::string(fixture) + "/" + m.name + ".qbf", qbf)) ok = false;
        const std::string base = std::string(kFolder) + m.name;
        if (m.alsoText) {
            // The table names the text mesh; the library also holds the converted one.
            set.AddAsset(id, base + ".qaf", std::vector<uint8_t>(text.begin(), text.end()));
            set.AddAsset(0, base + ".qbf", std::move(qbf));
        } else {
            set.AddAsset(id, base + ".qbf", std::move(qbf));
        }
        ++id;
    }
    // The cars' textures (19230 on), bodies (19200 + car) and wheels (19213 + size), kept as
    // binary meshes.
    int textureId = 19230;
    for (CarTexture& t : CarTextures())
        set.AddAsset(textureId++, std::string(kFolder) + t.name, t.image.Tga());
    const std::string carMaterials = CarMaterials();
    // One car mesh, in the cars' materials, stored as a binary mesh.
    auto addCarMesh = [&](int assetId, const std::string& name, const MeshObject& o) {
        std::vector<uint8_t> qbf;
        if (!QafToQbf(ToyQaf(o, carMaterials), name, qbf)) return false;
        set.AddAsset(assetId, std::string(kFolder) + name + ".qbf", std::move(qbf));
        return true;
    };
    for (int i = 0; ok && i < 13 + 3; ++i) {
        const std::string name =
            i < 13 ? std::string("car_") + kCarShapes[i].name : "car_wheel" + std::to_string(i - 13);
        ok = addCarMesh(19200 + i, name, i < 13 ? CarBody(i) : CarWheel(i - 13));
    }
    if (ok) ok = addCarMesh(kJamTruckMesh, "jam_truck", JamTruckBody());
    // The workshop's cars, at the podium's size: the bodies (19260 + car) all in car 0's colours,
    // which the skin's texture set replaces, and the wheels (19273 + size), whose tyres take the
    // chosen tyres' look in place of texture 60465.
    set.AddAsset(kWorkshopTyreTexture, std::string(kFolder) + "car_workshop_tyre.tga", TyreLook(0).Tga());
    for (int slot = 0; slot < 13; ++slot) {
        const Rgb paint = kSkinColours[kSkinOfSlot[slot]];
        const Rgb trim = Mix(paint, Rgb{0, 0, 0}, 0.45f);
        const std::string n = std::to_string(slot);
        set.AddAsset(kWorkshopSkinTexture + 2 * slot,
                     std::string(kFolder) + "car_workshop_paint" + n + ".tga",
                     TexSolid(paint, Mix(paint, Rgb{255, 255, 255}, 0.5f), 6, 10).Tga());
        set.AddAsset(kWorkshopSkinTexture + 2 * slot + 1,
                     std::string(kFolder) + "car_workshop_trim" + n + ".tga",
                     TexSolid(trim, trim, 0, 0).Tga());
    }
    for (int t = 0; t < 3; ++t)
        set.AddAsset(kTyreLookTextures[t], "cars\\textures\\tyre_look" + std::to_string(t) + ".tga",
                     TyreLook(t).Tga());
    for (int i = 0; ok && i < 13 + 3; ++i) {
        const MeshObject o = i < 13 ? Place(CarBody(i, 0), 0, 0, 0, kWorkshopCarScale)
                                : Place(CarWheel(i - 13, "workshop_tyre"), 0, 0, 0, kWorkshopCarScale);
        const std::string name = i < 13 ? std::string("workshop_") + kCarShapes[i].name
                                        : "workshop_wheel" + std::to_string(i - 13);
        ok = addCarMesh(kWorkshopCarMesh + i, name, o);
    }
    return ok;
}

FamilyRegistrar g_family(50, "meshes", WriteMeshes);

}  // namespace
}  // namespace mkcontent
