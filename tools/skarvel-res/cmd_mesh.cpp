// "mesh-info FILE": the tree of a QAF or QBF mesh (told apart by content or a ".qbf" name), one line per node in
// depth-first order: name, parent name or -, vertex count, face count, the texture names its
// faces use (sorted, comma-joined, - if none); then "total", node count, vertex and face count.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Command.h"
#include "engine/EngineLog.h"
#include "engine/Mesh.h"
#include "engine/QAF.h"
#include "engine/QBF.h"
#include "engine/Texture.h"
#include "engine/TextureLoad.h"

namespace {

// Texture names are reported, not loaded: each name gets one texture of a single pixel, found
// again by name, so that a table of many short names costs little.
std::map<std::string, CTexture*>& NamedTextures() {
    static std::map<std::string, CTexture*> t;
    return t;
}

CTexture* NameOnly(const char* name) {
    std::string n = name ? name : "";
    const size_t cut = n.find_last_of("/\\");
    if (cut != std::string::npos) n = n.substr(cut + 1);
    CTexture*& t = NamedTextures()[n];
    if (!t) {
        // One pixel: a texture of no size would be logged as not found.
        t = QUCreateSizedTexture(1, 1, kTexFormat5550);
        t->SetName(n.c_str());
    }
    return t;
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
    const std::string tail(suffix);
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i]) return false;
    return true;
}

// A QBF header word is 0 or 1; the game ends on any other (too short a file is refused by the
// reader itself).
bool KnownQbfHeader(const std::vector<uint8_t>& b) {
    return b.size() < 4 || (b[0] <= 1 && b[1] == 0 && b[2] == 0 && b[3] == 0);
}

struct Totals {
    unsigned long nodes = 0, vertices = 0, faces = 0;
};

void Print(CEntity* e, Totals& totals) {
    for (CEntity* c = e->GetFirstChild(); c; c = c->GetNextSibling()) {
        unsigned long vertices = 0, faces = 0;
        std::set<std::string> names;
        if (c->GetType() == 2) {
            CMesh* m = static_cast<CMesh*>(c);
            vertices = m->GetVertexCount();
            faces = m->GetFaceCount(0);
            for (unsigned long i = 0; i < faces; ++i)
                if (CTexture* t = m->GetFaces(0)[i].texture) names.insert(t->name ? t->name : "");
        }
        std::string list;
        for (const std::string& n : names) list += (list.empty() ? "" : ",") + n;
        const char* parent = e->GetParent() && e->GetName() ? e->GetName() : "-";
        std::printf("%s\t%s\t%lu\t%lu\t%s\n", c->GetName() ? c->GetName() : "-", parent, vertices, faces,
                    list.empty() ? "-" : list.c_str());
        ++totals.nodes;
        totals.vertices += vertices;
        totals.faces += faces;
        Print(c, totals);
    }
}

int RunMeshInfo(const std::vector<std::string>& args) {
    if (args.size() != 1) return 2;
    const std::string& path = args[0];
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "skarvel-res: mesh-info: cannot open %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);

    // A ".qbf" file is read as binary whatever it holds; one the game would end on is refused.
    const bool binary = QUIsQBF(bytes.data(), bytes.size()) || EndsWithNoCase(path, ".qbf");
    if (binary && !KnownQbfHeader(bytes)) {
        std::fprintf(stderr, "skarvel-res: mesh-info: %s: invalid header (not a QBF mesh)\n", path.c_str());
        return 1;
    }
    // A QAF mesh is text: binary bytes that are no QBF are no mesh at all (a TGA image, say),
    // which deserves that answer rather than the text parser's complaint about its contents.
    if (!binary && std::memchr(bytes.data(), 0, bytes.size())) {
        std::fprintf(stderr, "skarvel-res: mesh-info: %s is neither a QBF mesh nor a QAF text mesh\n",
                     path.c_str());
        return 1;
    }

    SetUserLoadFunction(NameOnly);
    QUSetTextureSearch(false);
    CMesh root;
    bool ok =
        binary ? QUORLOLoadQBF(&root, bytes.data(), bytes.size(), path.c_str())
               : QAFLoadText(reinterpret_cast<const char*>(bytes.data()), bytes.size(), path.c_str(), &root);
    int status = 0;
    if (ok) {
        Totals totals;
        Print(&root, totals);
        std::printf("total\t%lu\t%lu\t%lu\n", totals.nodes, totals.vertices, totals.faces);
    } else {
        std::fprintf(stderr, "skarvel-res: mesh-info: %s\n", QUMeshLoadError().c_str());
        status = 1;
    }
    SetUserLoadFunction(nullptr);
    for (auto& [name, t] : NamedTextures()) QUDestroyTexture(t);
    NamedTextures().clear();
    return status;
}

constexpr const char* kHelp =
    "  FILE    a mesh, QAF (text) or QBF (binary), told apart by its contents\n"
    "\nOutput, one node a line in depth-first order:\n"
    "  NAME      the node's name\n"
    "  PARENT    its parent's name, or - at the top\n"
    "  VERTICES  vertex count\n"
    "  FACES     face count\n"
    "  TEXTURES  the texture names its faces use, sorted and comma-joined, or -\n"
    "then one line: total, the node count, vertex count and face count.\n"
    "\nExample:\n"
    "  $ skarvel-res mesh-info car.qaf\n"
    "  body\t-\t24\t12\tcar.tga\n"
    "  total\t1\t24\t12\n";

skarvelres::SubcommandRegistrar reg({"mesh-info", "mesh-info FILE", "the node tree of a QAF or QBF mesh",
                                     kHelp, RunMeshInfo});

}  // namespace
