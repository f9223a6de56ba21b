// The track editor's palette pictures: one per palette item of the four themes and both screen
// modes (the item's asset id + 200 at 640 x 480, + 100 at 800 x 600), also the pointer while the
// item is held over the panel. Each shows what the item places: the piece's own mesh, drawn by
// the game's engine (software path) with the set's textures, seen from above at a slant, on a
// card of its group's colour (road green, fun orange, objects violet). An item whose piece the set
// does not hold places nothing, and its picture says so: an empty, dashed cell on a greyed card.
// This family runs after the pieces' families, whose meshes it draws.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Family.h"
#include "Images.h"
#include "assets/PieceTables.h"
#include "engine/Camera.h"
#include "engine/Mesh.h"
#include "engine/QBF.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "engine/TextureLoad.h"
#include "engine/Viewport.h"
#include "platform/fs.h"

namespace mkcontent {
namespace {

constexpr Rgb kKey{255, 0, 255};
// The palette slots' cards: the slot (36 x 30, 42 x 36) less a frame of two pixels, each on the
// slot pictures' keyed margin (SlotPictureMargin).
struct Mode {
    int index, w, h;
};
constexpr Mode kModes[2] = {{0, 32, 26}, {1, 38, 32}};
const Rgb kGroupFaces[3] = {{110, 180, 110}, {230, 170, 80}, {170, 140, 220}};
// Rendered this many times larger, then averaged down: the software path draws no soft edges.
constexpr int kSuper = 4;

const ContentSet* g_set = nullptr;
std::map<std::string, CTexture*> g_textures;

const ContentSet::Asset* FindAsset(const ContentSet& set, int id) {
    for (const ContentSet::Asset& a : set.Assets())
        if (a.id == id) return &a;
    return nullptr;
}

const ContentSet::Asset* FindByPathEnd(const ContentSet& set, const std::string& end) {
    for (const ContentSet::Asset& a : set.Assets())
        if (a.path.size() >= end.size() && pf::EqualNoCase(a.path.substr(a.path.size() - end.size()), end))
            return &a;
    return nullptr;
}

// Textures by file name, looked up in the piece's own texture folder first (the themes share
// file names), then anywhere in the set.
std::string g_folder;
CTexture* SetTexture(const char* name) {
    const std::string n(pf::FileNamePart(name ? name : ""));
    const std::string key = g_folder + n;
    auto it = g_textures.find(key);
    if (it != g_textures.end()) return it->second;
    CTexture* t = nullptr;
    const ContentSet::Asset* a = g_set ? FindByPathEnd(*g_set, g_folder + n) : nullptr;
    if (!a && g_set) a = FindByPathEnd(*g_set, "\\" + n);
    if (a) t = QUCreateTextureFromMemory(a->bytes.data(), a->bytes.size(), n.c_str());
    if (!t) {
        t = QUCreateTexture();
        t->MakeMissingPattern();
    }
    g_textures[key] = t;
    return t;
}

class Stage {
public:
    Stage(const ContentSet& set, int w, int h) : m_w(w), m_h(h), m_viewport(nullptr, 0, 0, w, h) {
        g_set = &set;
        SetUserLoadFunction(SetTexture);
        QUSetTextureSearch(false);
        QUSetMeshFolder("");
        m_camera.SetFrontClip(1);
        m_camera.SetBackClip(4000);
        m_camera.SetProjectionDistance(1.2f * static_cast<float>(std::min(w, h)));
    }
    ~Stage() {
        SetUserLoadFunction(nullptr);
        QUSetTextureSearch(true);
        for (auto& [n, t] : g_textures) QUDestroyTexture(t);
        g_textures.clear();
        g_set = nullptr;
    }

    // The mesh seen from above and in front (its route runs up the picture), filling the picture;
    // empty when it cannot be read. 5-6-5, top row first.
    std::vector<uint16_t> Draw(const ContentSet::Asset& mesh, Rgb background) {
        auto* m = new CMesh(m_scene.GetRoot(0));
        const std::string name(pf::FileNamePart(mesh.path));
        g_folder = mesh.path.substr(0, mesh.path.size() - name.size());
        // The textures lie in the theme's texture folder ("worlds\\ice\\ishred\\"), beside the
        // pieces' folder ("worlds\\ice\\pieces\\"): the themes share the textures' file names.
        g_folder.clear();
        for (int theme = 0; theme < 4; ++theme) {
            const std::string pieces =
                std::string("worlds\\") + CPieceTables::GetThemeName(theme) + "\\pieces\\";
            if (pf::EqualNoCase(mesh.path.substr(0, std::min(mesh.path.size(), pieces.size())), pieces))
                g_folder = CPieceTables::GetThemeTextureFolder(theme);
        }
        std::vector<uint16_t> out;
        if (QUORLOLoadQBF(m, mesh.bytes.data(), mesh.bytes.size(), name.c_str())) {
            m->Rebuild(true);
            m->ComputeBounds();
            // The loaded piece hangs its meshes under the root, which holds no vertices of its
            // own: the sphere round the whole piece is the one round all its meshes (the root's
            // alone framed a few units round the origin, so a picture showed only the middle of
            // the origin cell and a ramp looked like a straight).
            QUVector c = m->GetCentre();
            float r = m->GetRadius();
            bool first = r <= 0.0f;
            for (CEntity* e = m->GetFirstChild(); e; e = e->GetNextSibling()) {
                if (e->GetType() != CEntity::kTypeMesh) continue;
                const auto* child = static_cast<const CMesh*>(e);
                const QUVector cc = child->GetCentre();
                if (first) {
                    c = cc, r = child->GetRadius(), first = false;
                    continue;
                }
                const float d = std::sqrt((cc.x - c.x) * (cc.x - c.x) + (cc.y - c.y) * (cc.y - c.y) +
                                          (cc.z - c.z) * (cc.z - c.z));
                r = std::max(r, d + child->GetRadius());
            }
            r = std::max(r, 8.0f);
            // Seen from 55 degrees above the ground, far enough that the piece (well inside its bounding
            // sphere when seen from above) fills the picture.
            const float half = 0.5f * static_cast<float>(std::min(m_w, m_h));
            const float d = 0.8f * r * m_camera.GetProjectionDistance() / half;
            const float up = std::sin(55 * 3.14159265f / 180), back = std::cos(55 * 3.14159265f / 180);
            m_camera.SetPositionXYZ(c.x, c.y + d * up, c.z + d * back);
            m_camera.SetDirection(QUVector{0, -up, -back});
            m_viewport.SetBackgroundColour(background.r, background.g, background.b);
            m_viewport.RenderPass1(&m_camera, &m_scene);
            m_viewport.RenderScene(&m_camera, &m_scene);
            out = m_viewport.SoftwareColour();
        }
        delete m;
        return out;
    }

private:
    int m_w, m_h;
    CScene m_scene;
    CCamera m_camera{120.0f};
    CViewport m_viewport;
};

Rgb From565(uint16_t p) {
    return {static_cast<uint8_t>(((p >> 11) & 31) * 255 / 31),
            static_cast<uint8_t>(((p >> 5) & 63) * 255 / 63), static_cast<uint8_t>((p & 31) * 255 / 31)};
}

// The rendered piece, averaged down onto the card inside its rim.
void PutRendered(Canvas& pic, const std::vector<uint16_t>& big, int bw, int x0, int y0, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int r = 0, g = 0, b = 0;
            for (int sy = 0; sy < kSuper; ++sy)
                for (int sx = 0; sx < kSuper; ++sx) {
                    const Rgb c = From565(big[static_cast<size_t>((y * kSuper + sy) * bw + x * kSuper + sx)]);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            const int n = kSuper * kSuper;
            pic.Set(
                x0 + x, y0 + y,
                Rgb{static_cast<uint8_t>(r / n), static_cast<uint8_t>(g / n), static_cast<uint8_t>(b / n)});
        }
}

// What an item without a piece places: nothing. A greyed card with an empty, dashed cell.
void PutNothing(Canvas& pic, Rgb face) {
    const int w = pic.W(), h = pic.H();
    pic.Card(0, 0, w, h, Mix(face, Rgb{150, 150, 155}, 0.7f), 4);
    const Rgb dash = Mix(face, Rgb{80, 80, 90}, 0.6f);
    const int s = std::min(w, h) - 12, x0 = (w - s) / 2, y0 = (h - s) / 2;
    for (int i = 0; i <= s; ++i) {
        if ((i / 3) % 2) continue;
        pic.Set(x0 + i, y0, dash);
        pic.Set(x0 + i, y0 + s, dash);
        pic.Set(x0, y0 + i, dash);
        pic.Set(x0 + s, y0 + i, dash);
    }
}

bool WritePalette(ContentSet& set) {
    int drawn = 0, empty = 0;
    for (const Mode& m : kModes) {
        // Inside the card's rim of two pixels.
        const int iw = m.w - 4, ih = m.h - 4;
        Stage stage(set, iw * kSuper, ih * kSuper);
        for (int theme = 0; theme < 4; ++theme)
            for (int group = 0; group < 3; ++group)
                for (int p = 0; p < CPieceTables::GetPaletteGroupSize(group); ++p) {
                    const int id = CPieceTables::GetPaletteGroupEntry(group, theme, p);
                    if (id <= 0) continue;
                    Canvas pic(m.w, m.h, kKey);
                    const Rgb face = kGroupFaces[group];
                    // A piece is a data file at its id, its mesh 200 below it.
                    const ContentSet::Asset* piece = FindAsset(set, id);
                    const ContentSet::Asset* mesh = piece ? FindAsset(set, id - 200) : nullptr;
                    std::vector<uint16_t> big;
                    if (mesh && mesh->path.size() > 4 &&
                        pf::EqualNoCase(mesh->path.substr(mesh->path.size() - 4), ".qbf"))
                        big = stage.Draw(*mesh, Mix(face, Rgb{255, 255, 255}, 0.35f));
                    if (!big.empty()) {
                        pic.Card(0, 0, m.w, m.h, face, 4);
                        PutRendered(pic, big, iw * kSuper, 2, 2, iw, ih);
                        ++drawn;
                    } else {
                        PutNothing(pic, face);
                        ++empty;
                    }
                    set.AddAsset(id + (m.index ? 100 : 200),
                                 "interface\\editor\\palette\\" + std::to_string(id) +
                                     (m.index ? "_800" : "_640") + ".tga",
                                 OnKeyedMargin(pic, SlotPictureMargin(m.index)).Tga());
                }
    }
    return drawn > 0 || empty == 0;
}

FamilyRegistrar g_family(65, "palette", WritePalette);

}  // namespace
}  // namespace mkcontent
