/*
 * Reads and writes the binary mesh format, and keeps the last error message for both mesh loaders.
 * A file is a header with optional application data, a texture table, and a list of nodes ended by
 * a negative vertex count. QbfLoader reads through the bounds-checked Reader and throws QbfDamage,
 * which QUORLOLoadQBF catches; SaveQBF first collects the textures, then writes the nodes with
 * Writer. Node and WriteNode must agree field by field: a node's counts, matrix and name come
 * first, then its children, then its own vertices, faces and optional blocks.
 */
#include "engine/QBF.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "engine/EngineFatal.h"
#include "engine/Mesh.h"
#include "engine/MeshTexture.h"
#include "platform/fs.h"

namespace {

// Shared by the text and the binary loader and cleared as a load begins, so it speaks of the
// latest load. QUMeshLoadError returns a reference to it, so copy the text to keep it past the
// next load.
std::string g_lastError;

// Limits past which a count is taken as damage rather than content.
constexpr uint32_t kMaxDepth = 64;
constexpr uint32_t kMaxFrames = 1u << 20;
// The least a node takes: four 32-bit numbers, sixteen doubles and the name length, 148 bytes.
constexpr size_t kNodeHeader = 4 * 4 + 128 + 4;

struct QbfDamage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Reader {
public:
    Reader(const uint8_t* p, size_t n) : m_p(p), m_end(p + n), m_begin(p) {}
    size_t Left() const { return static_cast<size_t>(m_end - m_p); }
    size_t Offset() const { return static_cast<size_t>(m_p - m_begin); }
    // Compares with the bytes left instead of moving the pointer first, so a huge n cannot carry
    // it past the end. The readers below call this before they touch a byte.
    void Need(size_t n, const char* what) const {
        if (Left() < n) Fail(std::string(what) + " runs past the end of the file");
    }
    [[noreturn]] void Fail(const std::string& what) const {
        throw QbfDamage(what + " (at byte " + std::to_string(Offset()) + ")");
    }
    uint32_t U32(const char* what) {
        Need(4, what);
        // Put together by shifts, so the result does not depend on the machine's byte order or on
        // alignment.
        uint32_t v = static_cast<uint32_t>(m_p[0]) | static_cast<uint32_t>(m_p[1]) << 8 |
                     static_cast<uint32_t>(m_p[2]) << 16 | static_cast<uint32_t>(m_p[3]) << 24;
        m_p += 4;
        return v;
    }
    int32_t I32(const char* what) { return static_cast<int32_t>(U32(what)); }
    float F32(const char* what) {
        uint32_t u = U32(what);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    double F64(const char* what) {
        Need(8, what);
        uint64_t u = 0;
        // Starts at the last byte, which is the highest in little-endian order.
        for (int i = 7; i >= 0; --i) u = u << 8 | m_p[i];
        m_p += 8;
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    const uint8_t* Bytes(size_t n, const char* what) {
        Need(n, what);
        const uint8_t* p = m_p;
        m_p += n;
        return p;
    }
    uint8_t U8(const char* what) { return *Bytes(1, what); }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
    const uint8_t* m_begin;
};

// New nodes are linked at the front of their parent's list; turning the list round afterwards
// keeps the order of the file, so a tree written and read back keeps its order.
void KeepFileOrder(CEntity* parent) {
    // Listed first, as AddChild changes the links. A file with A, B, C leaves the list C, B, A;
    // adding C, then B, then A to the front makes it A, B, C.
    std::vector<CEntity*> kids;
    for (CEntity* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) kids.push_back(c);
    for (CEntity* c : kids) parent->AddChild(c);
}

class QbfLoader {
public:
    QbfLoader(const uint8_t* bytes, size_t size) : r(bytes, size) {}

    // Must run before the first Node: faces name their textures by position in the table read
    // here.
    void Header(QBFAppData* appData) {
        uint32_t header = r.U32("header");
        if (header == 1) {
            uint32_t size = r.U32("application data size");
            const uint8_t* data = r.Bytes(size, "application data");
            if (appData && size) appData->bytes.assign(data, data + size);
        } else if (header != 0) {
            // The game's rule: a mesh whose header is neither form is no QBF at all, and ends
            // the program. Tools that look at any file check QUIsQBF first and refuse it.
            QUFatalError("QUORLOLoadQBF", "invalid header\n");
        }
        uint32_t length = r.U32("texture table length");
        const uint8_t* table = r.Bytes(length, "texture table");
        size_t at = 0;
        auto readString = [&](const char* what) {
            // The zero is sought within the table, so the string built below cannot run past it.
            const void* nul = std::memchr(table + at, 0, length - at);
            if (!nul) throw QbfDamage(std::string("unterminated ") + what + " in the texture table");
            std::string s(reinterpret_cast<const char*>(table + at));
            at = static_cast<size_t>(static_cast<const uint8_t*>(nul) - table) + 1;
            return s;
        };
        while (at < length) {
            std::string name = readString("texture name");
            if (at >= length) throw QbfDamage("texture table entry without its flags byte");
            uint8_t flags = table[at++];
            // An entry is a name with its zero, a flags byte and, when bit 0 is set, a second
            // name. The second name is read to get past it and then dropped.
            if (flags & 1) readString("second texture name");
            names.push_back(std::move(name));
        }
        // One entry is pushed for each name, whatever the loader returns, so positions match the
        // file's texture numbers.
        for (const std::string& n : names) textures.push_back(MeshLoadTexture(n.c_str()));
    }

    // Reads one node and, by recursion, its subtree. The caller has already read the vertex count,
    // because at the top level that number may be the end marker instead.
    void Node(CMesh* parent, int32_t vertexCount, uint32_t depth) {
        if (depth > kMaxDepth) r.Fail("meshes nested too deeply");
        if (vertexCount < 0) r.Fail("negative vertex count");
        const uint32_t flags = r.U32("node flags");
        const uint32_t faceCount = r.U32("face count");
        const uint32_t childCount = r.U32("child count");
        double md[16];
        for (double& d : md) d = r.F64("node matrix");
        const uint32_t nameLength = r.U32("name length");
        const uint8_t* nameBytes = r.Bytes(nameLength, "node name");
        // Children come first, then this node's data: the counts must at least fit what is left.
        if (static_cast<uint64_t>(childCount) * kNodeHeader > r.Left()) r.Fail("child count past the data");
        // A vertex is 6 floats, 24 bytes; a face is 3 indices, a texture number, flags and 6
        // coordinates, 44 bytes. The products are made in 64 bits so they cannot wrap, and the
        // check comes before the arrays are sized by these counts.
        if (static_cast<uint64_t>(vertexCount) * 24 + static_cast<uint64_t>(faceCount) * 44 > r.Left())
            r.Fail("vertex or face count past the data");

        CMesh* mesh = new CMesh(parent);
        size_t keep = nameLength > 255 ? 255 : nameLength;
        if (nameLength > 255) std::fprintf(stderr, "Name in QBF too long - truncated...\n");
        if (nameLength) {
            std::string name(reinterpret_cast<const char*>(nameBytes), keep);
            mesh->SetName(name.c_str());
        }
        mesh->SetVertexCount(static_cast<uint32_t>(vertexCount));
        mesh->SetFaceCount(faceCount, 0);
        QUMatrix m;
        // Stored as doubles, kept as floats. The four elements below are overwritten whatever the
        // file holds, so the matrix is affine.
        for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(md[i]);
        m.m[3] = m.m[7] = m.m[11] = 0.0f;
        m.m[15] = 1.0f;
        mesh->SetLocalMatrix(m);

        // A child's count must not be negative: the end marker belongs to the top-level list
        // alone, and Node refuses it here.
        for (uint32_t i = 0; i < childCount; ++i) Node(mesh, r.I32("child vertex count"), depth + 1);
        KeepFileOrder(mesh);

        QUMeshVertex* v = mesh->GetVertices();
        for (int32_t i = 0; i < vertexCount; ++i) {
            v[i].x = r.F32("vertex");
            v[i].y = r.F32("vertex");
            v[i].z = r.F32("vertex");
            v[i].nx = r.F32("vertex");
            v[i].ny = r.F32("vertex");
            v[i].nz = r.F32("vertex");
        }
        // Texture numbers wait here until the optional blocks are read, and are checked and turned
        // into pointers together with the vertex indices.
        std::vector<int32_t> texIndex(faceCount);
        QUMeshFace* f = mesh->GetFaces(0);
        for (uint32_t i = 0; i < faceCount; ++i) {
            for (uint32_t& c : f[i].v) c = r.U32("face");
            texIndex[i] = r.I32("face");
            f[i].flags = r.U32("face");
            for (float& uv : f[i].uv) uv = r.F32("face");
        }
        // The optional blocks follow in the order of their bits: 1 colours, 2 smoothing groups, 4
        // morph, 8 keyframes. They have no length of their own, so a block read out of turn would
        // put the rest out of step.
        if (flags & 1) {
            mesh->AllocVertexColours(static_cast<uint32_t>(vertexCount));
            const uint8_t* c = r.Bytes(static_cast<size_t>(vertexCount) * 3, "vertex colours");
            // A node without vertices has no colour array to copy into.
            if (vertexCount > 0)
                std::memcpy(mesh->GetVertexColours(), c, static_cast<size_t>(vertexCount) * 3);
            mesh->SetFlags(mesh->GetFlags() | CMesh::kFlagPreLit);
        }
        if (flags & 2) {
            // Asks for the whole block at once, so a short file fails before the array is
            // allocated.
            r.Need(static_cast<size_t>(faceCount) * 4, "smoothing groups");
            mesh->AllocFaceSmoothing(faceCount);
            for (uint32_t i = 0; i < faceCount; ++i) mesh->GetFaceSmoothing()[i] = r.U32("smoothing groups");
        }
        // Vertex indices are limited to one key's vertices. Morph sets that number, which is why
        // the faces are checked only after it.
        uint32_t perKey = static_cast<uint32_t>(vertexCount);
        if (flags & 4) perKey = Morph(mesh, static_cast<uint32_t>(vertexCount));
        if (flags & 8) Keyframes(mesh);

        for (uint32_t i = 0; i < faceCount; ++i) {
            for (uint32_t c : f[i].v)
                if (c >= perKey)
                    throw QbfDamage("face " + std::to_string(i) + " of \"" +
                                    std::string(mesh->GetName() ? mesh->GetName() : "") + "\" uses vertex " +
                                    std::to_string(c) + " of " + std::to_string(perKey));
            // -1 stands for no texture; any other number must lie within the table.
            if (texIndex[i] < -1 || texIndex[i] >= static_cast<int32_t>(textures.size()))
                throw QbfDamage("face " + std::to_string(i) + " names texture " +
                                std::to_string(texIndex[i]) + " of " + std::to_string(textures.size()));
            f[i].texture = texIndex[i] < 0 ? nullptr : textures[texIndex[i]];
        }
        // As the text reader does: faces without any texture are not drawn, so a mesh reads the
        // same from either format.
        bool anyTexture = faceCount == 0;
        for (uint32_t i = 0; i < faceCount; ++i) anyTexture = anyTexture || f[i].texture;
        if (!anyTexture) mesh->SetHidden(true);
        mesh->FixArraySizes();
    }

    // Returns how many vertices one key has, or the full count when the mesh stays an ordinary
    // one.
    uint32_t Morph(CMesh* mesh, uint32_t vertexCount) {
        const uint32_t frameCount = r.U32("morph frame count");
        // Read to get past it; the node's own vertex count is what the division below uses.
        r.U32("morph vertex total");
        const uint32_t keyCount = r.U32("morph key count");
        r.Need(static_cast<size_t>(keyCount) * 4, "morph keys");
        std::vector<uint32_t> keys(keyCount);
        for (uint32_t& k : keys) k = r.U32("morph keys");
        // A single key has nothing to blend with, so the mesh stays plain. The key table has been
        // read by now, and the reader stands at the next block.
        if (keyCount < 2) return vertexCount;
        if (frameCount == 0 || frameCount > kMaxFrames)
            r.Fail("morph frame count " + std::to_string(frameCount));
        // With 12 stored vertices and 3 keys each key has 4, and faces may use indices 0 to 3.
        const uint32_t perKey = vertexCount / keyCount;
        if (perKey == 0) r.Fail("morph keys without vertices");
        for (uint32_t h = 0; h < keyCount; ++h) {
            if (keys[h] >= frameCount) r.Fail("morph key frame past the frame count");
            if (h && keys[h] <= keys[h - 1]) r.Fail("morph key frames out of order");
        }
        // Keep the key vertices where they are and attach the table of frames.
        std::vector<QUMeshVertex> all(mesh->GetVertices(), mesh->GetVertices() + vertexCount);
        // The vertices are saved above and copied back below, so they survive the change of store.
        mesh->SetMorphStore(vertexCount);
        std::memcpy(mesh->GetVertexStore(), all.data(), all.size() * sizeof(QUMeshVertex));
        auto morph = std::make_unique<QUMorph>();
        morph->frameCount = frameCount;
        morph->keyCount = keyCount;
        morph->keyFrames = keys;
        mesh->SetMorph(std::move(morph));
        return perKey;
    }

    // Runs after Node has set the local matrix, which becomes the base of the animation.
    void Keyframes(CMesh* mesh) {
        const uint32_t last = r.U32("keyframe last frame");
        if (last >= kMaxFrames) r.Fail("keyframe frame count " + std::to_string(last));
        auto kf = std::make_unique<QUKeyframes>();
        kf->data = std::make_shared<QUKeyData>();
        mesh->GetLocalMatrix(&kf->base);
        kf->data->lastFrame = last;
        const int32_t form = r.I32("keyframe count");
        // -1 announces finished matrices, one for each frame from 0 to last, in place of keys.
        // With last = 29 there are 30 of 64 bytes, 1920 in all, and each frame is marked as
        // cached.
        if (form == -1) {
            r.Need((static_cast<size_t>(last) + 1) * 64, "keyframe matrices");
            kf->data->cached.assign(static_cast<size_t>(last) + 1, 1);
            kf->data->cache.resize(static_cast<size_t>(last) + 1);
            for (QUMatrix& m : kf->data->cache)
                for (float& e : m.m) e = r.F32("keyframe matrices");
            mesh->SetKeyframes(std::move(kf));
            return;
        }
        const uint32_t keyCount = static_cast<uint32_t>(form);
        // A key takes at least its 4-byte word. Negative counts other than -1 become huge here and
        // fail this test.
        if (static_cast<uint64_t>(keyCount) * 4 > r.Left()) r.Fail("keyframe count past the data");
        std::vector<QUKeyData::Record> records;
        for (uint32_t i = 0; i < keyCount; ++i) {
            const uint32_t word = r.U32("keyframe key");
            // The low 28 bits are the frame, the three bits above them say which values follow.
            // 0x3000000A is frame 10 with a rotation and then a scale.
            const uint32_t frame = word & 0x0FFFFFFF;
            if (frame > last) r.Fail("keyframe key past the last frame");
            if (word & 0x10000000) {
                // Four declarations in one statement are read from left to right, which arguments
                // of a call would not promise. The file has x, y, z, w, while the record has w
                // first.
                float x = r.F32("rotation key"), y = r.F32("rotation key"), z = r.F32("rotation key"),
                      w = r.F32("rotation key");
                records.push_back({frame, 1, {w, x, y, z}});
            }
            if (word & 0x20000000) {
                QUKeyData::Record s{frame, 0, {}};
                for (int k = 0; k < 3; ++k) s.values[k] = r.F32("scale key");
                records.push_back(s);
            }
            if (word & 0x40000000) {
                QUKeyData::Record p{frame, 2, {}};
                for (int k = 0; k < 3; ++k) p.values[k] = r.F32("position key");
                records.push_back(p);
            }
        }
        kf->data->InsertAll(std::move(records));
        // With no keys nothing is attached, and the mesh stays unanimated.
        if (keyCount) mesh->SetKeyframes(std::move(kf));
    }

    Reader r;
    std::vector<std::string> names;
    std::vector<CTexture*> textures;
};

// Little-endian writer.
class Writer {
public:
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    void F64(double d) {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    void Bytes(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    std::vector<uint8_t> out;
};

// Lists the textures in order of first use, parent before children. The root's own faces are left
// out, as the root itself is not written.
void CollectTextures(CEntity* e, std::vector<CTexture*>& table) {
    for (CEntity* c = e->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (c->GetType() == CEntity::kTypeMesh) {
            CMesh* m = static_cast<CMesh*>(c);
            const QUMeshFace* f = m->GetFaces(0);
            for (uint32_t i = 0; i < m->GetFaceCount(0); ++i) {
                if (!f[i].texture) continue;
                bool seen = false;
                for (CTexture* t : table) seen = seen || t == f[i].texture;
                // Pushed once, so a texture's place here is the number its faces are written with.
                if (!seen) table.push_back(f[i].texture);
            }
        }
        CollectTextures(c, table);
    }
}

// Expects a table made by CollectTextures over the same tree; a texture not in it is reported and
// written as none.
int32_t GetTextureListIndex(const std::vector<CTexture*>& table, const CTexture* t) {
    if (!t) return -1;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == t) return static_cast<int32_t>(i);
    std::fprintf(stderr, "GetTextureListIndex Failed.\n");
    return -1;
}

// Declared ahead because WriteNode and WriteChildren call each other.
void WriteNode(Writer& w, CEntity* e, const std::vector<CTexture*>& table);

void WriteChildren(Writer& w, CEntity* e, const std::vector<CTexture*>& table) {
    for (CEntity* c = e->GetFirstChild(); c; c = c->GetNextSibling()) WriteNode(w, c, table);
}

uint32_t ChildCount(CEntity* e) {
    uint32_t n = 0;
    for (CEntity* c = e->GetFirstChild(); c; c = c->GetNextSibling()) ++n;
    return n;
}

void WriteNode(Writer& w, CEntity* e, const std::vector<CTexture*>& table) {
    // Nodes that are not meshes are written as empty meshes, which keeps their matrix, name and
    // children.
    CMesh* mesh = e->GetType() == CEntity::kTypeMesh ? static_cast<CMesh*>(e) : nullptr;
    const QUMorph* morph = mesh ? mesh->GetMorph() : nullptr;
    const QUKeyframes* kf = mesh ? mesh->GetKeyframes() : nullptr;
    const uint32_t stored = mesh ? mesh->GetStoredVertexCount() : 0;
    const uint32_t faces = mesh ? mesh->GetFaceCount(0) : 0;
    CMesh* nc = mesh;
    uint32_t flags = 0;
    if (nc && nc->GetVertexColours()) flags |= 1;
    if (nc && nc->GetFaceSmoothing()) flags |= 2;
    if (morph) flags |= 4;
    if (kf && kf->data) flags |= 8;
    // For a morph mesh this counts the vertices of all its keys. It is the first word of a node
    // because the loader tells a node from the end marker by its sign.
    w.I32(static_cast<int32_t>(stored));
    w.U32(flags);
    w.U32(faces);
    w.U32(ChildCount(e));
    QUMatrix m;
    e->GetLocalMatrix(&m);
    m.m[3] = m.m[7] = m.m[11] = 0.0f;
    m.m[15] = 1.0f;
    // A float widened to a double comes back unchanged when the loader narrows it.
    for (float f : m.m) w.F64(f);
    const char* name = e->GetName();
    const size_t len = name ? std::strlen(name) : 0;
    // The length goes before the name and no zero is written after it; a node without a name has
    // length 0.
    w.U32(static_cast<uint32_t>(len));
    w.Bytes(name, len);
    WriteChildren(w, e, table);
    // A node that is not a mesh has written counts and flags of 0, so the loader expects nothing
    // more of it.
    if (!mesh) return;
    const QUMeshVertex* v = mesh->GetVertexStore();
    for (uint32_t i = 0; i < stored; ++i) {
        w.F32(v[i].x);
        w.F32(v[i].y);
        w.F32(v[i].z);
        w.F32(v[i].nx);
        w.F32(v[i].ny);
        w.F32(v[i].nz);
    }
    const QUMeshFace* f = mesh->GetFaces(0);
    for (uint32_t i = 0; i < faces; ++i) {
        for (uint32_t c : f[i].v) w.U32(c);
        w.I32(GetTextureListIndex(table, f[i].texture));
        w.U32(f[i].flags);
        for (float uv : f[i].uv) w.F32(uv);
    }
    if (flags & 1) w.Bytes(mesh->GetVertexColours(), static_cast<size_t>(stored) * 3);
    if (flags & 2)
        for (uint32_t i = 0; i < faces; ++i) w.U32(mesh->GetFaceSmoothing()[i]);
    if (morph) {
        w.U32(morph->frameCount);
        w.U32(morph->totalVertices);
        w.U32(morph->keyCount);
        for (uint32_t k : morph->keyFrames) w.U32(k);
    }
    if (kf && kf->data) {
        const QUKeyData& d = *kf->data;
        w.U32(d.lastFrame);
        // The matrix form is taken when there is a cache and none of its frames is missing; the
        // keys are then not written. A file that held matrices is written with matrices again.
        bool allCached = !d.cached.empty();
        for (uint8_t c : d.cached) allCached = allCached && c;
        if (allCached) {
            w.I32(-1);
            for (const QUMatrix& cm : d.cache)
                for (float e2 : cm.m) w.F32(e2);
        } else {
            w.U32(static_cast<uint32_t>(d.keys.size()));
            for (const QUKeyEntry& k : d.keys) {
                // The frame is cut to 28 bits so that it cannot set the bits that say which values
                // follow.
                uint32_t word = static_cast<uint32_t>(k.frame) & 0x0FFFFFFF;
                if (k.hasRotation) word |= 0x10000000;
                if (k.hasScale) word |= 0x20000000;
                if (k.hasPosition) word |= 0x40000000;
                w.U32(word);
                if (k.hasRotation) {
                    // Element 0 goes last, the reverse of what Keyframes does on reading.
                    w.F32(k.rotation[1]);
                    w.F32(k.rotation[2]);
                    w.F32(k.rotation[3]);
                    w.F32(k.rotation[0]);
                }
                if (k.hasScale)
                    for (float s : k.scale) w.F32(s);
                if (k.hasPosition)
                    for (float p : k.position) w.F32(p);
            }
        }
    }
}

}  // namespace

const std::string& QUMeshLoadError() { return g_lastError; }
void QUSetMeshLoadError(std::string message) { g_lastError = std::move(message); }

// Looks at the first word alone, so a yes does not promise that the rest is undamaged.
bool QUIsQBF(const uint8_t* bytes, size_t size) {
    if (size < 16) return false;
    // The top byte is made unsigned before the shift, since an int of 128 or more shifted by 24
    // would not fit.
    uint32_t header = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return header == 0 || header == 1;
}

bool QUORLOLoadQBF(CMesh* root, const uint8_t* bytes, size_t size, const char* source, QBFAppData* appData) {
    g_lastError.clear();
    if (!root || (!bytes && size)) {
        g_lastError = std::string(source ? source : "(memory)") + ": no mesh data";
        return false;
    }
    // New nodes go under a scratch root first, so that a damaged file leaves root untouched.
    CMesh scratch;
    // The application data is collected here and handed to the caller at the end, so a failed load
    // leaves the caller's copy alone.
    QBFAppData app;
    try {
        QbfLoader loader(bytes, size);
        loader.Header(&app);
        for (;;) {
            int32_t vc = loader.r.I32("node list (missing end marker)");
            // Any negative count ends the list, and bytes after it are not looked at.
            if (vc < 0) break;
            loader.Node(&scratch, vc, 0);
        }
    } catch (const QbfDamage& e) {
        g_lastError = std::string(source ? source : "(memory)") + ": damaged QBF mesh: " + e.what();
        MeshLog("QUORLOLoadQBF", g_lastError.c_str());
        return false;
    }
    KeepFileOrder(&scratch);
    // Move the nodes over, keeping their order (AddChild links at the front).
    std::vector<CEntity*> nodes;
    for (CEntity* c = scratch.GetFirstChild(); c; c = c->GetNextSibling()) nodes.push_back(c);
    // Going from the back, C, B, A are put at the front in turn, and root begins with A, B, C
    // ahead of the children it had.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) root->AddChild(*it);
    if (appData) *appData = std::move(app);
    return true;
}

// A null root gives a valid file with an empty texture table and no nodes.
std::vector<uint8_t> SaveQBF(CEntity* root, const QBFAppData* appData) {
    Writer w;
    std::vector<CTexture*> table;
    if (root) CollectTextures(root, table);
    // The form with application data is written even when there is none; its size is then 0.
    w.U32(1);
    const uint32_t appSize = appData ? static_cast<uint32_t>(appData->bytes.size()) : 0;
    w.U32(appSize);
    if (appSize) w.Bytes(appData->bytes.data(), appSize);
    uint32_t length = 0;
    for (CTexture* t : table) {
        const char* n = MeshTextureName(t);
        // Each name takes its length, a closing zero and a flags byte: "a" and "bcd" make 3 + 5 =
        // 8. This sum must match what the next loop writes, or the loader would look for the nodes
        // in the wrong place.
        length += static_cast<uint32_t>((n ? std::strlen(n) : 0) + 2);
    }
    w.U32(length);
    for (CTexture* t : table) {
        const char* n = MeshTextureName(t);
        if (!n) n = "";
        w.Bytes(n, std::strlen(n) + 1);
        // Flags 0: no second name follows.
        w.out.push_back(0);
    }
    if (root) WriteChildren(w, root, table);
    w.I32(-1);
    // A member of a local object is not moved on return by itself; without the move all the bytes
    // would be copied.
    return std::move(w.out);
}

bool WriteQBFWithData(const char* path, CEntity* root, const QBFAppData* appData) {
    if (!path) return false;
    // The whole file is built in memory first, so the disk is touched by a single call.
    const std::vector<uint8_t> bytes = SaveQBF(root, appData);
    return pf::WriteFileAtomic(path, bytes.data(), bytes.size());
}

bool WriteQBF(const char* path, CEntity* root) { return WriteQBFWithData(path, root, nullptr); }

namespace {

// Common path of both LoadQBF methods; tag names the caller in the log, and a null app drops the
// application data.
bool LoadQbfFile(CMesh* mesh, const char* path, const char* tag, QBFAppData* app) {
    QUSetMeshLoadError("");
    if (!path) return false;
    // Must come before the load, because the header already loads the textures.
    MeshSetFolderFromPath(path);
    std::vector<uint8_t> bytes;
    if (!pf::ReadWholeFile(path, bytes)) {
        std::string msg = std::string("Failed to open QBF: ") + path;
        MeshLog(tag, msg.c_str());
        QUSetMeshLoadError(std::string(path) + ": cannot open");
        return false;
    }
    return QUORLOLoadQBF(mesh, bytes.data(), bytes.size(), path, app);
}

}  // namespace

bool CMesh::LoadQBF(const char* path) { return LoadQbfFile(this, path, "CMesh::LoadQBF", nullptr); }

bool CMesh::LoadQBFWithData(const char* path, QBFAppData* appData) {
    return LoadQbfFile(this, path, "CMesh::LoadQBFWithData", appData);
}
