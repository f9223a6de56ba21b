#pragma once
// The one mesh writer of the content tool: every family that builds meshes by hand (the toys and
// cars, the themes' scenes, the track and stunt pieces, the pickups) puts its triangles into a
// Geometry, hangs them in a tree of MeshObjects, writes the tree as QAF text here and converts
// that text to QBF through the game's own reader and writer.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mkcontent {

struct V3 {
    float x, y, z;
};
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// One mesh's triangles. Either one material covers every face (`material`) or each face names
// its own (the Tri and Quad that take a face material); a mesh keeps to one of the two.
struct Geometry {
    std::vector<V3> vertices;
    std::vector<float> uvs;  // two per vertex, or six per face when perFace
    bool perFace = false;    // coordinates per face corner, added by the shape itself
    std::vector<int> faces;  // three corners each
    std::string material;
    std::vector<std::string> faceMaterials;

    int Vertex(V3 p, float u = 0, float v = 0) {
        vertices.push_back(p);
        if (!perFace) {
            uvs.push_back(u);
            uvs.push_back(v);
        }
        return static_cast<int>(vertices.size()) - 1;
    }
    // A triangle seen from the side `outward` points to.
    void Tri(int a, int b, int c, V3 outward) {
        const V3 A = vertices[size_t(a)];
        if (Dot(Cross(vertices[size_t(b)] - A, vertices[size_t(c)] - A), outward) < 0) std::swap(b, c);
        faces.insert(faces.end(), {a, b, c});
    }
    void Tri(int a, int b, int c, V3 outward, const std::string& faceMaterial) {
        Tri(a, b, c, outward);
        faceMaterials.push_back(faceMaterial);
    }
    // Corners a to d get the picture's corners (0, 0), (u, 0), (u, v), (0, v).
    void Quad(V3 a, V3 b, V3 c, V3 d, V3 outward, float uScale = 1, float vScale = 1) {
        const int i = Vertex(a, 0, 0), j = Vertex(b, uScale, 0), k = Vertex(c, uScale, vScale),
                  l = Vertex(d, 0, vScale);
        Tri(i, j, k, outward);
        Tri(i, k, l, outward);
    }
    void Quad(V3 a, V3 b, V3 c, V3 d, V3 outward, const std::string& faceMaterial, float uScale = 1,
              float vScale = 1) {
        Quad(a, b, c, d, outward, uScale, vScale);
        faceMaterials.insert(faceMaterials.end(), 2, faceMaterial);
    }
    // A box between two corners, every face outward, each showing the whole picture.
    void Box(V3 lo, V3 hi, const std::string& faceMaterial, bool bottom = true) {
        const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
        Quad({x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, {0, 1, 0}, faceMaterial);
        if (bottom) Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {0, -1, 0}, faceMaterial);
        Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {0, 0, -1}, faceMaterial);
        Quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {0, 0, 1}, faceMaterial);
        Quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {-1, 0, 0}, faceMaterial);
        Quad({x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}, {1, 0, 0}, faceMaterial);
    }
};

// One object of a mesh tree: its place in its parent, its mesh (written when it has vertices),
// morph key frames, an animation block and its children.
struct MeshObject {
    std::string name;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Geometry mesh;
    // Morph key frames: frame count and (frame, vertices) per key; uses mesh.faces and uvs.
    int morphFrames = 0;
    std::vector<std::pair<int, std::vector<V3>>> morphKeys;
    std::string animation;  // an animation block's body
    std::vector<MeshObject> children;

    MeshObject& At(float x, float y, float z) {
        matrix[12] = x;
        matrix[13] = y;
        matrix[14] = z;
        return *this;
    }
    MeshObject& TurnY(float degrees);
    MeshObject& Scale(float k) {
        for (int i = 0; i < 11; ++i)
            if (i % 4 != 3) matrix[i] *= k;
        return *this;
    }
};

inline MeshObject Mesh(std::string name, Geometry g = {}) {
    MeshObject o;
    o.name = std::move(name);
    o.mesh = std::move(g);
    return o;
}

// How a family's text is laid out. Each family keeps the layout its meshes were first made
// with: the numbers a family snaps to 0 reach the QBF files, and the scenes' and toys' text is
// shipped beside them, so a change here would change the content set.
struct QafLayout {
    float zeroBelow = 1e-7f;     // a number nearer 0 than this is written as 0
    bool indentChildren = true;  // children indented under their parent, or flush left
};

std::string QafMaterial(const std::string& name, const std::string& texture);
std::string QafMaterials(const std::vector<std::pair<std::string, std::string>>& nameAndTexture);

// The text of `objects` after the material lines `materials`.
std::string QafText(const std::vector<MeshObject>& objects, const std::string& materials,
                    const QafLayout& layout = {});

// The pieces and pickups were first written snapping every number nearer 0 than 1e-6.
inline constexpr QafLayout kPieceLayout{.zeroBelow = 1e-6f};

// A piece's or pickup's text: one object of one mesh after its materials (name, texture).
inline std::string PieceQaf(const std::string& name, Geometry g,
                            const std::vector<std::pair<std::string, std::string>>& materials) {
    return QafText({Mesh(name, std::move(g))}, QafMaterials(materials), kPieceLayout);
}

// Reads QAF text back through the game's reader and writes it as QBF (the "/QAFTOQBF"
// conversion); says why on stderr and returns false when the game would not read the text.
bool QafToQbf(const std::string& text, const std::string& source, std::vector<uint8_t>& qbf,
              bool keepSmoothing = true);

}  // namespace mkcontent
