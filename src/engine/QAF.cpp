/*
 * Reads the text mesh format into a tree of CMesh nodes. QafReader walks the text once: materials
 * join a list as they come, and a mesh section is gathered into a MeshData, which Build checks and
 * turns into engine arrays when the section closes. A mesh can therefore use just the materials
 * above it, and an animation just the objects already read or already under the caller's root.
 * Damage throws QafDamage up to QAFLoadText, and the new nodes hang under a scratch root until the
 * whole text has been read.
 */
#include "engine/QAF.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/Mesh.h"
#include "engine/MeshTexture.h"
#include "engine/QBF.h"
#include "platform/fs.h"

namespace {

constexpr size_t kMaxText = 256u << 20;
constexpr int kMaxDepth = 64;
// Definitions and uses of a material are both cut to this length, so a longer name still matches
// itself; two names with the same first 19 characters become one.
constexpr size_t kMaxMaterialName = 19;
constexpr size_t kMaxName = 255;
// Frame numbers stay below 1048576, which a float holds exactly, so a morph key frame read as a
// float loses nothing.
constexpr int kMaxFrames = 1 << 20;

// Carries the message out of however many nested blocks are open.
struct QafDamage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Material {
    std::string name;
    CTexture* texture = nullptr;
    uint32_t flags = 0;
};

// What one mesh section gave, in file order. The lists are compared with each other in Build,
// because a section may refer to one that comes later.
struct MeshData {
    std::vector<float> positions;  // x, y, z per vertex read
    bool morph = false;
    int frameCount = 0;
    std::vector<int> keyFrames;  // frame number of each key, in file order
    std::vector<int> keyStart;   // first vertex (in positions / 3) of each key
    std::vector<uint32_t> smoothing;
    // Pairs of u and v: one pair a vertex, or three pairs a face when perFace is set.
    std::vector<float> uvs;
    bool perFace = false;
    std::vector<float> light;
    bool lightBeforeVertices = false;
    // Three vertex indices a face; in a morph mesh they count from the start of a key frame, not
    // of the whole list.
    std::vector<uint32_t> corners;
    bool hasMaterial = false;
    std::string material;
    std::vector<std::string> faceMaterials;
};

class QafReader {
public:
    QafReader(const char* text, size_t size, bool keepSmoothing)
        : m_text(text, size), m_p(m_text.c_str()), m_end(m_text.c_str() + m_text.size()),
          m_keepSmoothing(keepSmoothing) {}

    void ReadFile(CMesh* root, CMesh* searchRoot) {
        m_root = root;
        m_searchRoot = searchRoot;
        std::string tok;
        while (Token(&tok)) {
            if (tok == "material") {
                Material m;
                m.name = Quoted("material name");
                if (m.name.size() > kMaxMaterialName) m.name.resize(kMaxMaterialName);
                // The marks in the name are the flags: a name with both '&' and '%' gets 1 | 2 =
                // 3. They are looked for after the cut, so a mark past the 19th character does not
                // count, and they stay part of the name.
                if (m.name.find('&') != std::string::npos) m.flags |= 1;
                if (m.name.find('%') != std::string::npos) m.flags |= 2;
                // A repeat is logged and still joins the list, but FindMaterial takes the first
                // match, so the earlier definition wins.
                for (const Material& o : m_materials)
                    if (o.name == m.name) {
                        std::string msg = "Repeat material [" + m.name + "] - Mangled textures!";
                        MeshLog("NewQAFMaterial", msg.c_str());
                        break;
                    }
                MaterialBlock(m);
                m_materials.push_back(m);
            } else if (tok == "object") {
                ObjectBlock(root, 0);
            } else if (tok.find('}') != std::string::npos) {
                // Unknown words at this level are skipped, but a brace here means that the blocks
                // no longer pair up.
                Fail("a closing brace without its block");
            }
        }
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        // Lines are counted here, from the start of the text, so that normal reading need not keep
        // a count.
        int line = 1;
        for (const char* q = m_text.c_str(); q < m_p; ++q) line += *q == '\n';
        throw QafDamage(what + " (line " + std::to_string(line) + ")");
    }
    void SkipWs() {
        while (m_p < m_end &&
               (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r' || *m_p == '\f' || *m_p == '\v'))
            ++m_p;
    }
    // Splits at white space alone: "mesh{" would be one token and match no keyword. A closing
    // brace glued to other text still ends its block, because the block loops look for '}'
    // anywhere in the token.
    bool Token(std::string* out) {
        SkipWs();
        if (m_p >= m_end) return false;
        const char* s = m_p;
        while (m_p < m_end && !std::isspace(static_cast<unsigned char>(*m_p))) ++m_p;
        out->assign(s, m_p);
        return true;
    }
    // Takes c only when it is next; any other character is left for the caller, though the white
    // space before it is gone.
    bool Char(char c) {
        SkipWs();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    void Expect(char c, const char* where) {
        if (!Char(c)) {
            if (m_p >= m_end) Fail(std::string("end of file inside ") + where + " (unbalanced braces)");
            Fail(std::string("expected '") + c + "' in " + where);
        }
    }
    bool Float(float* out) {
        SkipWs();
        if (m_p >= m_end) return false;
        char* e = nullptr;
        // strtof stops at the zero that ends m_text at the latest. On failure m_p stays at the
        // text that is not a number, which is how a list loop ends up at its closing brace.
        float v = std::strtof(m_p, &e);
        if (e == m_p) return false;
        m_p = e;
        *out = v;
        return true;
    }
    bool Int(int* out) {
        SkipWs();
        if (m_p >= m_end) return false;
        char* e = nullptr;
        // strtol sets errno on overflow but does not clear it, so an old ERANGE would condemn a
        // good number.
        errno = 0;
        long v = std::strtol(m_p, &e, 10);
        if (e == m_p) return false;
        m_p = e;
        // Where long has 64 bits the comparisons catch what an int cannot hold; where it has 32,
        // ERANGE does.
        if (errno == ERANGE || v > 0x7FFFFFFFL || v < -0x7FFFFFFFL) Fail("number out of range");
        *out = static_cast<int>(v);
        return true;
    }
    // Numbers each followed by a comma, as many as fit.
    bool Floats(float* out, int n) {
        // False can come after some numbers were taken. Read in threes, "1, 2, 3, 4, }" gives one
        // triple; the 4 is then consumed and dropped, and the brace is next for CloseList.
        for (int i = 0; i < n; ++i)
            if (!Float(&out[i]) || !Char(',')) return false;
        return true;
    }
    // Skips whatever stands before the opening quote, even over several lines. There are no
    // escapes inside the quotes, and a long name is cut after its closing quote has been passed,
    // so reading goes on behind it.
    std::string Quoted(const char* what) {
        while (m_p < m_end && *m_p != '"') ++m_p;
        if (m_p >= m_end) Fail(std::string("missing ") + what);
        const char* s = ++m_p;
        while (m_p < m_end && *m_p != '"') ++m_p;
        if (m_p >= m_end) Fail(std::string("unterminated ") + what);
        std::string name(s, m_p);
        ++m_p;
        if (name.size() > kMaxName) name.resize(kMaxName);
        return name;
    }
    // The rest of a list section: its closing brace.
    void CloseList(const char* section) { Expect('}', section); }

    void MaterialBlock(Material& m) {
        Expect('{', "material");
        std::string tok;
        for (;;) {
            if (!Token(&tok)) Fail("end of file inside material \"" + m.name + "\" (unbalanced braces)");
            if (tok.find('}') != std::string::npos) return;
            if (tok == "texture") {
                std::string name = Quoted("texture name");
                m.texture = MeshLoadTexture(name.c_str());
            } else if (tok == "colour") {
                // Colour and specular are parsed to keep the reader in step and to notice damage,
                // then dropped, as Material has no field for them.
                float c[4];
                Expect('{', "colour");
                for (int i = 0; i < 4; ++i) {
                    if (!Float(&c[i])) Fail("bad colour");
                    // Commas stand between these four numbers, not after the last, unlike the
                    // lists read by Floats.
                    if (i < 3 && !Char(',')) Fail("bad colour");
                }
                Expect('}', "colour");
            } else if (tok == "specular") {
                float c[2];
                Expect('{', "specular");
                if (!Float(&c[0]) || !Char(',') || !Float(&c[1])) Fail("bad specular");
                Expect('}', "specular");
            }
        }
    }

    void ObjectBlock(CMesh* parent, int depth) {
        // Top-level objects have depth 0, so 65 levels pass. The limit bounds the recursion and
        // with it the stack.
        if (depth > kMaxDepth) Fail("objects nested too deeply");
        std::string name = Quoted("object name");
        // The node is linked under its parent before its contents are read, so an animation block
        // further on, even inside this object, can find it by name.
        CMesh* mesh = new CMesh(parent);
        mesh->SetName(name.c_str());
        Expect('{', "object");
        std::string tok;
        for (;;) {
            if (!Token(&tok)) Fail("end of file inside object \"" + name + "\" (unbalanced braces)");
            if (tok.find('}') != std::string::npos) return;
            if (tok == "matrix") {
                Expect('{', "matrix");
                QUMatrix m;
                // All sixteen numbers need a comma behind them, the last one included.
                if (!Floats(m.m, 16)) Fail("bad matrix of \"" + name + "\"");
                Expect('}', "matrix");
                // These four elements are forced to 0, 0, 0, 1 whatever the file says, which keeps
                // the matrix affine; the binary loader does the same.
                m.m[3] = m.m[7] = m.m[11] = 0.0f;
                m.m[15] = 1.0f;
                mesh->SetLocalMatrix(m);
            } else if (tok == "mesh") {
                MeshBlock(mesh);
            } else if (tok == "object") {
                ObjectBlock(mesh, depth + 1);
            } else if (tok == "animation") {
                AnimationBlock();
            }
        }
    }

    // Sections may come in any order, except that vertex_light needs vertices before it. A list
    // section given twice appends to the first, while a second material name replaces the earlier
    // one.
    void MeshBlock(CMesh* mesh) {
        Expect('{', "mesh");
        MeshData d;
        std::string tok;
        for (;;) {
            if (!Token(&tok))
                Fail(std::string("end of file inside mesh of \"") + mesh->GetName() +
                     "\" (unbalanced braces)");
            if (tok.find('}') != std::string::npos) break;
            if (tok == "vertices") {
                Expect('{', "vertices");
                float v[3];
                while (Floats(v, 3)) d.positions.insert(d.positions.end(), v, v + 3);
                CloseList("vertices");
            } else if (tok == "anim_vertices") {
                int n = 0;
                if (!Int(&n)) Fail("anim_vertices without a frame count");
                if (n <= 0 || n > kMaxFrames) Fail("anim_vertices frame count " + std::to_string(n));
                d.morph = true;
                d.frameCount = n;
                Expect('{', "anim_vertices");
                for (;;) {
                    float x;
                    if (!Float(&x)) break;
                    std::string t;
                    // The token behind a number tells what the number was. In "0 :" it starts with
                    // a colon, so 0 is a key frame; in "1.5, 2, 3," it is the comma after x, and y
                    // and z follow.
                    if (!Token(&t)) Fail("end of file inside anim_vertices (unbalanced braces)");
                    if (!t.empty() && t[0] == ':') {
                        if (x < 0 || x >= static_cast<float>(n) || x != std::floor(x))
                            Fail("morph key frame " + std::to_string(x) + " outside 0.." +
                                 std::to_string(n - 1));
                        d.keyFrames.push_back(static_cast<int>(x));
                        // The key starts at the next vertex to be read: after 8 numbers sets of x,
                        // y, z this is 8. Build uses it to prove that the keys are equally long.
                        d.keyStart.push_back(static_cast<int>(d.positions.size() / 3));
                        continue;
                    }
                    float y, z;
                    if (!Float(&y) || !Char(',') || !Float(&z) || !Char(',')) break;
                    d.positions.push_back(x);
                    d.positions.push_back(y);
                    d.positions.push_back(z);
                }
                CloseList("anim_vertices");
            } else if (tok == "smoothing_groups") {
                Expect('{', "smoothing_groups");
                int g;
                while (Int(&g) && Char(',')) d.smoothing.push_back(static_cast<uint32_t>(g));
                CloseList("smoothing_groups");
            } else if (tok == "normals") {
                Expect('{', "normals");
                float v[3];
                // The normals are stepped over; Build works them out from the faces instead.
                while (Floats(v, 3)) {
                }
                CloseList("normals");
            } else if (tok == "texture_coordinates" || tok == "face_coordinates") {
                if (tok == "face_coordinates") d.perFace = true;
                Expect('{', tok.c_str());
                float v[2];
                while (Floats(v, 2)) d.uvs.insert(d.uvs.end(), v, v + 2);
                CloseList(tok.c_str());
            } else if (tok == "vertex_light") {
                if (d.positions.empty()) Fail("vertex lighting chunk before vertex definition");
                Expect('{', "vertex_light");
                float v[3];
                while (Floats(v, 3)) d.light.insert(d.light.end(), v, v + 3);
                CloseList("vertex_light");
            } else if (tok == "faces") {
                Expect('{', "faces");
                for (;;) {
                    int n;
                    // A triangle reads "3, a, p, b, q, c, r," where a, b and c are vertex indices
                    // and p, q and r are read and dropped. A single 0 ends the list, with the
                    // closing brace straight after it.
                    if (!Int(&n)) Fail("bad face list");
                    if (n == 0) break;
                    if (n != 3)
                        Fail("a face with " + std::to_string(n) + " corners (only triangles are read)");
                    if (!Char(',')) Fail("bad face list");
                    for (int c = 0; c < 3; ++c) {
                        int index, unused;
                        if (!Int(&index) || !Char(',') || !Int(&unused) || !Char(',')) Fail("bad face list");
                        // A negative index would turn into a huge unsigned one. The upper limit
                        // has to wait for Build, since the vertices may come after the faces.
                        if (index < 0) Fail("negative vertex index in a face");
                        d.corners.push_back(static_cast<uint32_t>(index));
                    }
                }
                CloseList("faces");
            } else if (tok == "material") {
                d.hasMaterial = true;
                d.material = Quoted("material name");
                // Cut like the definition, or a long name would miss its material.
                if (d.material.size() > kMaxMaterialName) d.material.resize(kMaxMaterialName);
            } else if (tok == "face_materials") {
                Expect('{', "face_materials");
                for (;;) {
                    // This section is scanned by character instead of by Token, since a quoted
                    // name may hold spaces and a brace may touch the word before it. Text outside
                    // quotes is ignored.
                    SkipWs();
                    if (m_p >= m_end) Fail("end of file inside face_materials (unbalanced braces)");
                    const char* s = m_p;
                    while (m_p < m_end && !std::isspace(static_cast<unsigned char>(*m_p)) && *m_p != '"' &&
                           *m_p != '}')
                        ++m_p;
                    if (m_p < m_end && *m_p == '}') {
                        ++m_p;
                        // The rest of the closing token.
                        while (m_p < m_end && !std::isspace(static_cast<unsigned char>(*m_p))) ++m_p;
                        break;
                    }
                    if (m_p < m_end && *m_p == '"') {
                        std::string n = Quoted("face material name");
                        if (n.size() > kMaxMaterialName) n.resize(kMaxMaterialName);
                        d.faceMaterials.push_back(n);
                        // Anything glued to the closing quote belongs to the same token.
                        while (m_p < m_end && !std::isspace(static_cast<unsigned char>(*m_p)) && *m_p != '}')
                            ++m_p;
                    } else if (m_p == s) {
                        // Makes sure that every turn of the loop moves forward.
                        ++m_p;
                    }
                }
            }
        }
        Build(mesh, d);
    }

    // An unknown name falls back to the first material; null comes back only when there are no
    // materials. The pointer goes into m_materials and holds until that list grows, which Build
    // does not cause.
    const Material* FindMaterial(const std::string& name) const {
        for (const Material& m : m_materials)
            if (m.name == name) return &m;
        return m_materials.empty() ? nullptr : &m_materials.front();
    }

    // Turns the gathered lists into the mesh's arrays. The checks come before anything is stored.
    // Coordinates and smoothing groups are matched to faces by file position, so they must be
    // filled in before the faces are sorted by texture.
    void Build(CMesh* mesh, MeshData& d) {
        const uint32_t read = static_cast<uint32_t>(d.positions.size() / 3);
        uint32_t vertexCount = read;
        std::unique_ptr<QUMorph> morph;
        if (d.morph) {
            const uint32_t keys = static_cast<uint32_t>(d.keyFrames.size());
            if (keys == 0) Fail("anim_vertices without key frame markers");
            // With 12 vertices and 3 keys each key has 4 and the starts must be 0, 4 and 8. With
            // 10 vertices, 10 / 3 = 3 and 3 * 3 is not 10, so the mesh is refused.
            vertexCount = read / keys;
            if (vertexCount == 0 || vertexCount * keys != read)
                Fail("morph key frames of unequal vertex counts");
            for (uint32_t k = 0; k < keys; ++k) {
                if (d.keyStart[k] != static_cast<int>(k * vertexCount))
                    Fail("morph key frames of unequal vertex counts");
                // Key frames must rise strictly, so a repeated frame number is refused too.
                if (k && d.keyFrames[k] <= d.keyFrames[k - 1]) Fail("morph key frames out of order");
            }
            morph = std::make_unique<QUMorph>();
            morph->frameCount = static_cast<uint32_t>(d.frameCount);
            morph->keyCount = keys;
            for (int f : d.keyFrames) morph->keyFrames.push_back(static_cast<uint32_t>(f));
        }
        const uint32_t faceCount = static_cast<uint32_t>(d.corners.size() / 3);
        // In a morph mesh the limit is one key's vertices, because the same faces are laid over
        // each key in turn.
        for (uint32_t c : d.corners)
            if (c >= vertexCount)
                Fail("a face of \"" + std::string(mesh->GetName()) + "\" uses vertex " + std::to_string(c) +
                     " of " + std::to_string(vertexCount));

        if (morph) {
            // The store holds the vertices of all keys one after another; vertex i of key k sits
            // at k * vertexCount + i.
            mesh->SetMorphStore(read);
        } else {
            mesh->SetVertexCount(read);
        }
        QUMeshVertex* all = mesh->GetVertexStore();
        for (uint32_t i = 0; i < read; ++i) {
            all[i].x = d.positions[i * 3];
            all[i].y = d.positions[i * 3 + 1];
            all[i].z = d.positions[i * 3 + 2];
        }
        if (!d.light.empty()) {
            mesh->AllocVertexColours(read);
            uint8_t* c = mesh->GetVertexColours();
            // Light values beyond three per vertex are ignored, so the copy stays inside the
            // colour array.
            for (size_t i = 0; i < d.light.size() && i < static_cast<size_t>(read) * 3; ++i) {
                float v = d.light[i] * 255.0f;
                // Clamped to 0..255, with the fraction dropped: 0.5 gives 127.5 and is stored as
                // 127.
                c[i] = static_cast<uint8_t>(v <= 0.0f ? 0 : (v >= 255.0f ? 255 : static_cast<int>(v)));
            }
        }

        mesh->SetFaceCount(faceCount, 0);
        QUMeshFace* f = mesh->GetFaces(0);
        const Material* meshMaterial = d.hasMaterial ? FindMaterial(d.material) : nullptr;
        for (uint32_t i = 0; i < faceCount; ++i) {
            for (int c = 0; c < 3; ++c) f[i].v[c] = d.corners[i * 3 + c];
            // The mesh's own material lends its texture but not its flags; those come from face
            // materials alone.
            f[i].texture = meshMaterial ? meshMaterial->texture : nullptr;
            f[i].flags = 0;
        }
        // Names go to faces in file order, and names beyond the last face are ignored. A face
        // material without a texture changes nothing, so the face keeps the mesh's texture.
        for (size_t i = 0; i < d.faceMaterials.size() && i < faceCount; ++i) {
            const Material* m = FindMaterial(d.faceMaterials[i]);
            if (!m) {
                f[i].texture = nullptr;
                f[i].flags = 0;
            } else if (m->texture) {
                f[i].texture = m->texture;
                f[i].flags = m->flags;
            }
        }
        bool anyTexture = false;
        for (uint32_t i = 0; i < faceCount; ++i) anyTexture = anyTexture || f[i].texture;
        // A mesh with no textured face is hidden, and so is one without faces.
        if (!anyTexture) mesh->SetHidden(true);

        // Normals of every key frame from that key's positions.
        const uint32_t keys = morph ? morph->keyCount : 1;
        for (uint32_t k = 0; k < keys; ++k) {
            QUMeshVertex* v = all + k * vertexCount;
            // Sums are kept apart from the vertices and start anew for each key, so one key's
            // shape does not leak into the normals of the next.
            std::vector<float> sum(static_cast<size_t>(vertexCount) * 3, 0.0f);
            std::vector<uint32_t> uses(vertexCount, 0);
            for (uint32_t i = 0; i < faceCount; ++i) {
                const QUMeshVertex& p0 = v[f[i].v[0]];
                const QUMeshVertex& p1 = v[f[i].v[1]];
                const QUMeshVertex& p2 = v[f[i].v[2]];
                QUVector a{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z}, b{p0.x - p1.x, p0.y - p1.y, p0.z - p1.z},
                    n;
                VecCross(&n, &a, &b);
                // A face without area has no direction; (0, 0, 1) stands in so that no zero vector
                // enters the sum.
                if (VecNormalise(&n) == 0.0f) n = QUVector{0, 0, 1};
                for (uint32_t c : f[i].v) {
                    sum[c * 3] += n.x;
                    sum[c * 3 + 1] += n.y;
                    sum[c * 3 + 2] += n.z;
                    ++uses[c];
                }
            }
            for (uint32_t i = 0; i < vertexCount; ++i) {
                if (uses[i]) {
                    // Plain average of the face normals, each counting the same whatever the
                    // face's size. It is not brought back to length 1: (1, 0, 0) and (0, 1, 0)
                    // give (0.5, 0.5, 0).
                    v[i].nx = sum[i * 3] / uses[i];
                    v[i].ny = sum[i * 3 + 1] / uses[i];
                    v[i].nz = sum[i * 3 + 2] / uses[i];
                } else {
                    v[i].nx = 0;
                    v[i].ny = 0;
                    v[i].nz = 1;
                }
            }
        }

        // Texture coordinates; pairs the file does not give read as 0.
        auto uv = [&d](size_t i) { return i < d.uvs.size() ? d.uvs[i] : 0.0f; };
        for (uint32_t i = 0; i < faceCount; ++i)
            for (int c = 0; c < 3; ++c) {
                // Per face, corner 1 of face 2 starts at 2 * 6 + 1 * 2 = 14; per vertex, vertex 5
                // starts at 10 wherever it is used.
                size_t base =
                    d.perFace ? static_cast<size_t>(i) * 6 + c * 2 : static_cast<size_t>(f[i].v[c]) * 2;
                f[i].uv[c * 2] = uv(base);
                f[i].uv[c * 2 + 1] = uv(base + 1);
            }

        if (m_keepSmoothing && !d.smoothing.empty()) {
            mesh->AllocFaceSmoothing(faceCount);
            for (uint32_t i = 0; i < faceCount && i < d.smoothing.size(); ++i)
                mesh->GetFaceSmoothing()[i] = d.smoothing[i];
        }

        // Faces grouped by texture (untextured first), keeping file order within a texture. The
        // groups follow the textures' first use in the file, not their addresses, so that the same
        // text always converts to the same bytes.
        std::vector<uint32_t> rank(faceCount);
        std::vector<const CTexture*> firstUse;
        for (uint32_t i = 0; i < faceCount; ++i) {
            if (!f[i].texture) continue;
            auto at = std::find(firstUse.begin(), firstUse.end(), f[i].texture);
            // Rank 0 stays with untextured faces. The rank is taken before the push below, when a
            // new texture's position is still the old size of the list, and because the push may
            // invalidate the iterator.
            rank[i] = uint32_t(at - firstUse.begin()) + 1;
            if (at == firstUse.end()) firstUse.push_back(f[i].texture);
        }
        std::vector<uint32_t> order(faceCount);
        for (uint32_t i = 0; i < faceCount; ++i) order[i] = i;
        // For textures B, none, A, B the ranks are 1, 0, 2, 1 and the order becomes 1, 0, 3, 2. A
        // stable sort is what keeps the two B faces in file order.
        std::stable_sort(order.begin(), order.end(),
                         [&rank](uint32_t a, uint32_t b) { return rank[a] < rank[b]; });
        // Copied first, since writing in place would overwrite faces that are still to be moved.
        std::vector<QUMeshFace> tmp(f, f + faceCount);
        for (uint32_t i = 0; i < faceCount; ++i) f[i] = tmp[order[i]];
        // The groups run parallel to the faces, so they take the same new order.
        if (uint32_t* s = mesh->GetFaceSmoothing()) {
            std::vector<uint32_t> st(s, s + faceCount);
            for (uint32_t i = 0; i < faceCount; ++i) s[i] = st[order[i]];
        }
        // The table is handed over last; its key count was needed for the normals above.
        if (morph) mesh->SetMorph(std::move(morph));
        mesh->FixArraySizes();
    }

    // The block names its object itself, so it does not matter which object it stands in, only
    // that the named one was read before it.
    void AnimationBlock() {
        Expect('{', "animation");
        auto data = std::make_shared<QUKeyData>();
        std::vector<QUKeyData::Record> keys;
        CMesh* target = nullptr;
        QUMatrix base;
        MatIdentity(&base);
        // The last frame is at least 1, even when the sole key is at frame 0.
        uint32_t last = 1;
        std::string tok;
        for (;;) {
            if (!Token(&tok)) Fail("end of file inside animation (unbalanced braces)");
            if (tok.find('}') != std::string::npos) break;
            if (tok == "object_name") {
                std::string name = Quoted("object name");
                CEntity* e = m_root->Find(name.c_str());
                // Objects of this text come first; the caller's tree is searched when none of them
                // has the name.
                if (!e && m_searchRoot) e = m_searchRoot->Find(name.c_str());
                target = (e && e->GetType() == CEntity::kTypeMesh) ? static_cast<CMesh*>(e) : nullptr;
                // Takes the matrix as it stands now, so the object's own matrix section has to
                // come before this line.
                if (target) target->GetLocalMatrix(&base);
            } else if (tok == "rotate_keys" || tok == "scale_keys" || tok == "position_keys") {
                // Channel 0 is scale, 1 rotation and 2 position, the numbers that the binary
                // loader uses too. Rotation keys carry four values, the others three.
                const int channel = tok == "scale_keys" ? 0 : tok == "rotate_keys" ? 1 : 2;
                const int n = channel == 1 ? 4 : 3;
                Expect('{', tok.c_str());
                for (;;) {
                    int frame;
                    float v[4];
                    if (!Int(&frame)) break;
                    if (!Char(',') || !Floats(v, n)) Fail("bad " + tok);
                    // Keys at negative frames are dropped, but after their values have been read,
                    // so that the next key starts in the right place.
                    if (frame < 0) continue;
                    if (frame >= kMaxFrames) Fail("key frame " + std::to_string(frame) + " too large");
                    QUKeyData::Record key{static_cast<uint32_t>(frame), channel, {}};
                    std::copy(v, v + n, key.values);
                    keys.push_back(key);
                    if (static_cast<uint32_t>(frame) > last) last = static_cast<uint32_t>(frame);
                }
                CloseList(tok.c_str());
            }
        }
        data->InsertAll(std::move(keys));
        // A block naming no loaded object, or with no keys, attaches nothing.
        if (!target || data->keys.empty()) return;
        data->lastFrame = last;
        auto kf = std::make_unique<QUKeyframes>();
        kf->data = data;
        kf->base = base;
        target->SetKeyframes(std::move(kf));
    }

    // Must be declared before m_p and m_end: members are set up in this order, and both point into
    // this copy. For the same reason a reader must not be copied or moved.
    std::string m_text;
    const char* m_p;
    const char* m_end;
    bool m_keepSmoothing;
    CMesh* m_root = nullptr;
    CMesh* m_searchRoot = nullptr;
    std::vector<Material> m_materials;
};

}  // namespace

// Null text counts as empty text, which loads nothing and succeeds.
bool QAFLoadText(const char* text, size_t size, const char* source, CMesh* root, bool keepSmoothing) {
    QUSetMeshLoadError("");
    if (!root) return false;
    CMesh scratch;
    try {
        QafReader reader(text ? text : "", text ? size : 0, keepSmoothing);
        reader.ReadFile(&scratch, root);
    } catch (const QafDamage& e) {
        QUSetMeshLoadError(std::string(source ? source : "(memory)") + ": damaged QAF mesh: " + e.what());
        MeshLog("QAFLoad", QUMeshLoadError().c_str());
        return false;
    }
    // Listed before moving, because AddChild changes the sibling links that the walk follows.
    // Adding from the back, each at the front, gives the nodes the same order under root as under
    // scratch.
    std::vector<CEntity*> nodes;
    for (CEntity* c = scratch.GetFirstChild(); c; c = c->GetNextSibling()) nodes.push_back(c);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) root->AddChild(*it);
    return true;
}

bool QAFLoad(const char* path, CMesh* root, bool keepSmoothing) {
    QUSetMeshLoadError("");
    if (!path) return false;
    // Has to come before the parse, which loads textures as it meets the materials.
    MeshSetFolderFromPath(path);
    std::vector<uint8_t> bytes;
    // Checked before reading, so that a huge file is not pulled into memory first.
    if (pf::FileSize(path) > static_cast<int64_t>(kMaxText)) {
        QUSetMeshLoadError(std::string(path) + ": damaged QAF mesh: file too large");
        return false;
    }
    if (!pf::ReadWholeFile(path, bytes)) {
        std::string msg = std::string("Could not find QAF:  ") + path + "\n";
        MeshLog("QAFLoad", msg.c_str());
        QUSetMeshLoadError(std::string(path) + ": cannot open");
        return false;
    }
    std::string text(bytes.begin(), bytes.end());
    return QAFLoadText(text.data(), text.size(), path, root, keepSmoothing);
}

bool CMesh::LoadQAF(const char* path, bool keepSmoothing) { return QAFLoad(path, this, keepSmoothing); }
