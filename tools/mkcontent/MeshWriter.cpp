/*
 * Turns a tree of MeshObjects into QAF text, and such text into QBF bytes. QafText puts the
 * material lines first, then Emit walks each object depth first, writing its matrix, mesh,
 * children and animation in that order. QafToQbf loads the text into a temporary CMesh and saves
 * that, so the binary form carries the numbers as rounded in the text.
 */
#include "MeshWriter.h"

#include <cmath>
#include <cstdio>

#include "engine/Mesh.h"
#include "engine/QAF.h"
#include "engine/QBF.h"

namespace mkcontent {
namespace {

std::string Num(float f, const QafLayout& layout) {
    char b[32];
    // Five significant digits are kept, so 1.234567 is written as 1.2346. Snapping small values to
    // 0 also turns a negative zero into a plain one.
    std::snprintf(b, sizeof b, "%.5g, ", std::fabs(f) < layout.zeroBelow ? 0.0f : f);
    return b;
}

std::string Points(const std::vector<V3>& points, const QafLayout& layout) {
    std::string out;
    for (const V3& v : points) out += Num(v.x, layout) + Num(v.y, layout) + Num(v.z, layout);
    return out;
}

void Emit(const MeshObject& o, std::string& out, int depth, const QafLayout& layout) {
    const std::string ind(size_t(depth) * 2, ' ');
    out += ind + "object \"" + o.name + "\" {\n" + ind + "  matrix { ";
    for (float m : o.matrix) out += Num(m, layout);
    out += "}\n";
    if (const Geometry& g = o.mesh; !g.vertices.empty()) {
        out += ind + "  mesh {\n";
        // Morph keys replace the vertex list, but mesh.vertices must still hold something, or the
        // test above skips the whole mesh, keys included.
        if (o.morphFrames) {
            out += ind + "    anim_vertices " + std::to_string(o.morphFrames) + " {\n";
            for (const auto& [frame, verts] : o.morphKeys)
                out += ind + "      " + std::to_string(frame) + " : " + Points(verts, layout) + "\n";
            out += ind + "    }\n";
        } else {
            out += ind + "    vertices { " + Points(g.vertices, layout) + "}\n";
        }
        out += ind + (g.perFace ? "    face_coordinates { " : "    texture_coordinates { ");
        for (float f : g.uvs) out += Num(f, layout);
        out += "}\n" + ind + "    faces { ";
        // Each face is its corner count, then an index and a 0 per corner; a lone 0 ends the list.
        // Corners 0, 1, 2 give "3, 0, 0, 1, 0, 2, 0, 0 }".
        for (size_t i = 0; i + 2 < g.faces.size(); i += 3)
            out += "3, " + std::to_string(g.faces[i]) + ", 0, " + std::to_string(g.faces[i + 1]) + ", 0, " +
                   std::to_string(g.faces[i + 2]) + ", 0, ";
        out += "0 }\n";
        if (!g.material.empty()) out += ind + "    material \"" + g.material + "\"\n";
        if (!g.faceMaterials.empty()) {
            out += ind + "    face_materials {";
            for (const std::string& m : g.faceMaterials) out += " \"" + m + "\"";
            out += " }\n";
        }
        out += ind + "  }\n";
    }
    for (const MeshObject& c : o.children) Emit(c, out, layout.indentChildren ? depth + 1 : depth, layout);
    // The body goes in as it stands, so it must bring its own indentation and final line break.
    if (!o.animation.empty())
        out += ind + "  animation {\n" + ind + "    object_name \"" + o.name + "\"\n" + o.animation + ind +
               "  }\n";
    out += ind + "}\n";
}

}  // namespace

MeshObject& MeshObject::TurnY(float degrees) {
    // Overwrites these four elements instead of multiplying, so turn before scaling: TurnY after
    // Scale(2) would leave x and z at size 1 and y at 2.
    const float a = degrees * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
    matrix[0] = c;
    matrix[2] = -s;
    matrix[8] = s;
    matrix[10] = c;
    return *this;
}

std::string QafMaterial(const std::string& name, const std::string& texture) {
    return "material \"" + name + "\" { texture \"" + texture + "\" }\n";
}

std::string QafMaterials(const std::vector<std::pair<std::string, std::string>>& nameAndTexture) {
    std::string out;
    for (const auto& [name, texture] : nameAndTexture) out += QafMaterial(name, texture);
    return out;
}

std::string QafText(const std::vector<MeshObject>& objects, const std::string& materials,
                    const QafLayout& layout) {
    std::string out = materials;
    for (const MeshObject& o : objects) Emit(o, out, 0, layout);
    return out;
}

bool QafToQbf(const std::string& text, const std::string& source, std::vector<uint8_t>& qbf,
              bool keepSmoothing) {
    CMesh root;
    if (!QAFLoadText(text.data(), text.size(), source.c_str(), &root, keepSmoothing)) {
        std::fprintf(stderr, "mkcontent: %s: %s\n", source.c_str(), QUMeshLoadError().c_str());
        return false;
    }
    // Assigned only after a successful load, so a failure leaves the caller's bytes as they were.
    qbf = SaveQBF(&root, nullptr);
    return true;
}

}  // namespace mkcontent
