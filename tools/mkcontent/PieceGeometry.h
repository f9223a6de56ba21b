#pragma once
// Meshes the content families build by hand (track pieces, stunt pieces, pickups): triangles with
// a material per face, written as QAF text for the mesh loader to read back.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace mkcontent {

struct V3 {
    float x, y, z;
};

struct Geometry {
    std::vector<V3> vertices;
    std::vector<float> uvs;
    std::vector<int> faces;
    std::vector<std::string> materials;  // per face

    int Vertex(V3 p, float u, float v) {
        vertices.push_back(p);
        uvs.push_back(u);
        uvs.push_back(v);
        return int(vertices.size()) - 1;
    }
    // A triangle facing the side `outward` points to.
    void Tri(int a, int b, int c, V3 outward, const std::string& material) {
        const V3 &A = vertices[size_t(a)], &B = vertices[size_t(b)], &C = vertices[size_t(c)];
        const V3 u{B.x - A.x, B.y - A.y, B.z - A.z}, w{C.x - A.x, C.y - A.y, C.z - A.z};
        const V3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        if (n.x * outward.x + n.y * outward.y + n.z * outward.z < 0) std::swap(b, c);
        faces.insert(faces.end(), {a, b, c});
        materials.push_back(material);
    }
    void Quad(V3 a, V3 b, V3 c, V3 d, V3 outward, const std::string& material, float uScale = 1,
              float vScale = 1) {
        const int i = Vertex(a, 0, 0), j = Vertex(b, uScale, 0), k = Vertex(c, uScale, vScale),
                  l = Vertex(d, 0, vScale);
        Tri(i, j, k, outward, material);
        Tri(i, k, l, outward, material);
    }
    // A box between two corners, every face outward, each showing the whole picture.
    void Box(V3 lo, V3 hi, const std::string& material, bool bottom = true) {
        const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
        Quad({x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, {0, 1, 0}, material);
        if (bottom) Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {0, -1, 0}, material);
        Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {0, 0, -1}, material);
        Quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {0, 0, 1}, material);
        Quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {-1, 0, 0}, material);
        Quad({x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}, {1, 0, 0}, material);
    }
};

inline std::string QafNumber(float f) {
    char b[32];
    std::snprintf(b, sizeof b, "%.5g, ", std::fabs(f) < 1e-6f ? 0.0f : f);
    return b;
}

// One object of QAF text; materials are (name, texture file) pairs.
inline std::string Qaf(const std::string& name, const Geometry& g,
                       const std::vector<std::pair<std::string, std::string>>& materials) {
    std::string out;
    for (const auto& [m, tex] : materials) out += "material \"" + m + "\" { texture \"" + tex + "\" }\n";
    out += "object \"" + name +
           "\" {\n  matrix { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, }\n  mesh {\n    vertices { ";
    for (const V3& v : g.vertices) out += QafNumber(v.x) + QafNumber(v.y) + QafNumber(v.z);
    out += "}\n    texture_coordinates { ";
    for (float f : g.uvs) out += QafNumber(f);
    out += "}\n    faces { ";
    for (size_t i = 0; i < g.faces.size(); i += 3)
        out += "3, " + std::to_string(g.faces[i]) + ", 0, " + std::to_string(g.faces[i + 1]) + ", 0, " +
               std::to_string(g.faces[i + 2]) + ", 0, ";
    out += "0 }\n    face_materials {";
    for (const std::string& m : g.materials) out += " \"" + m + "\"";
    out += " }\n  }\n}\n";
    return out;
}

}  // namespace mkcontent
