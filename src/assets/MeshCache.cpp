/*
 * Turns asset ids into meshes: a first request resolves the id to a path, loads one master and
 * keeps it, and later requests get the same master back. Placed objects get clones of it, whose
 * face flags and bounds are adjusted after cloning. A second group of functions edits the vertices
 * of a whole mesh tree in place, and a converter writes binary meshes beside text ones, folder by
 * folder. Mesh objects come from the installed host. The caches must be started before a request
 * can succeed, and a clone can be made only once its master is loaded.
 */
#include "assets/MeshCache.h"

#include <strings.h>
#include <cmath>
#include <cstring>
#include <vector>

#include "assets/AssetIds.h"
#include "assets/AssetMan.h"
#include "assets/DataReads.h"
#include "assets/TextureCache.h"
#include "engine/Mesh.h"
#include "engine/QBF.h"
#include "engine/TextureLoad.h"
#include "platform/fs.h"
#include "restable/PovConfigEditor.h"

namespace {

// Raised in the asset's constructor and lowered in its destructor, so a failed load that Create
// deletes again leaves the count as it was.
int g_liveMeshes = 0;
std::string g_currentMeshPath;

// Matches anywhere in the string and in the two given spellings only: ".qaf" and ".QAF" are found,
// ".Qaf" is not.
bool Contains(const std::string& s, const char* a, const char* b) {
    return s.find(a) != std::string::npos || s.find(b) != std::string::npos;
}

// Cuts the last four characters without looking at them, so the path must end in a dot and three
// letters: "wall.qaf" with ".qbf" gives "wall.qbf". Shorter paths come back unchanged.
std::string WithExtension(const std::string& path, const char* ext) {
    return path.size() >= 4 ? path.substr(0, path.size() - 4) + ext : path;
}

// The mesh itself when it is one, then each child in list order, recursively.
template <typename F>
void EachMesh(CEntity* e, F&& f) {
    if (!e) return;
    // A node that is not a mesh is passed over, but its children are still walked, so meshes below
    // a plain entity are reached too.
    if (e->GetType() == CEntity::kTypeMesh) f(static_cast<CMesh*>(e));
    for (CEntity* c = e->GetFirstChild(); c; c = c->GetNextSibling()) EachMesh(c, f);
}

void ScaleRadiusTree(CMesh* mesh, float factor) {
    EachMesh(mesh, [factor](CMesh* m) { m->SetBounds(m->GetCentre(), m->GetRadius() * factor); });
}

}  // namespace

CMesh* CMeshCacheHost::CreateMesh() { return new CMesh(); }

CMesh* CMeshCacheHost::CloneMesh(CMesh* master) {
    return static_cast<CMesh*>(master->Clone(master->GetParent(), false));
}

void CMeshCacheHost::RefreshTree(CMesh* mesh) { mesh->ComputeBounds(); }

const std::string& CurrentMeshPath() { return g_currentMeshPath; }

// ---- CMeshAsset ---------------------------------------------------------------------------

CMeshAsset::CMeshAsset(CAssetMan& assets, int id, const char* path) : m_id(id), m_path(path ? path : "") {
    ++g_liveMeshes;
    // Set before anything is loaded, because the texture callback may ask for this path while the
    // mesh is being read.
    g_currentMeshPath = m_path;
    m_fileName = std::string(pf::FileNamePart(m_path));
    // Assumed true from here, so the early return after a successful library load needs no further
    // step; the failing branches below take it back.
    m_loaded = true;
    m_mesh = MeshCacheHost().CreateMesh();
    if (!m_mesh) {
        m_loaded = false;
        return;
    }
    const CAssetMan::SOptions& o = assets.GetOptions();
    if (o.libraryMode || o.binaryMesh) {
        std::string relative;
        std::vector<uint8_t> bytes;
        if (assets.GetRelativeAssetPath(id, relative)) {
            // The libraries are asked for the binary form even when the id's own path names a text
            // mesh.
            relative = WithExtension(relative, ".qbf");
            if (assets.LoadAssetByPath(relative, bytes) && !bytes.empty()) {
                // Bytes from the libraries have no folder on disk: no earlier mesh's folder may
                // stand in for theirs when the textures are looked up.
                QUSetMeshFolder("");
                // A damaged binary mesh is refused and the given path is tried instead.
                if (QUORLOLoadQBF(m_mesh, bytes.data(), bytes.size(), relative.c_str())) return;
            }
        }
    }
    // The given path decides the loader here. A path that names neither format counts as a failed
    // load.
    if (Contains(m_path, ".qaf", ".QAF"))
        m_loaded = m_mesh->LoadQAF(m_path.c_str(), true);
    else if (Contains(m_path, ".qbf", ".QBF"))
        m_loaded = m_mesh->LoadQBF(m_path.c_str());
    else
        m_loaded = false;
    if (m_loaded) m_mesh->Rebuild(true);
}

CMeshAsset::~CMeshAsset() {
    delete m_mesh;
    --g_liveMeshes;
}

int CMeshAsset::LiveCount() { return g_liveMeshes; }

// The constructor cannot return a failure, so it leaves a flag that is turned into null here. The
// caller owns the returned asset.
CMeshAsset* CMeshAsset::Create(CAssetMan& assets, int id, const char* path) {
    auto* a = new CMeshAsset(assets, id, path);
    if (!a->m_loaded) {
        // Without a mesh object to load into the content is not at fault.
        if (a->m_mesh) DataReadObserver().LoadFailed(id);
        delete a;
        return nullptr;
    }
    return a;
}

// ---- CMeshCache ---------------------------------------------------------------------------

CMeshCache::~CMeshCache() { Clear(); }

CMeshAsset* CMeshCache::Find(int id) const {
    for (CMeshAsset* a : m_assets_)
        if (a->GetAssetId() == id) return a;
    return nullptr;
}

// Compares the file name with its extension, ignoring case. With the binary mesh option GetMesh
// creates the asset from a .QBF path, so that is the ending to ask for. Of two equal names the one
// loaded first is found.
CMeshAsset* CMeshCache::FindByName(const char* name) const {
    if (!name) return nullptr;
    for (CMeshAsset* a : m_assets_)
        if (strcasecmp(a->GetFileName().c_str(), name) == 0) return a;
    return nullptr;
}

// The path is ignored when the id is already loaded. A failed load is not remembered, so the next
// call tries the disk again.
CMeshAsset* CMeshCache::GetOrLoad(int id, const char* path) {
    if (CMeshAsset* a = Find(id)) return a;
    CMeshAsset* a = CMeshAsset::Create(m_assets, id, path);
    if (a) m_assets_.push_back(a);
    return a;
}

// The cache owns its assets: pointers handed out by Find, FindByName or GetOrLoad are dead after
// this.
void CMeshCache::Clear() {
    for (CMeshAsset* a : m_assets_) delete a;
    m_assets_.clear();
}

int CMeshCache::MeshCount() const {
    int count = 0;
    for (CMeshAsset* a : m_assets_) EachMesh(a->GetMesh(), [&count](CMesh*) { ++count; });
    return count;
}

// Does not load anything: an id whose master has not been loaded yet gives null.
CMesh* CMeshCache::CreateInstance(int id) {
    CMeshAsset* asset = Find(id);
    if (!asset || !asset->GetMesh()) return nullptr;
    CMesh* master = asset->GetMesh();
    CMeshCacheHost& host = MeshCacheHost();
    CMesh* clone = host.CloneMesh(master);
    if (!clone) return nullptr;
    clone->SetName(master->GetName());
    // Faces of the clone's root mesh with a smoothing value of exactly 32 get the top flag bit;
    // child meshes are not visited.
    if (const uint32_t* smoothing = clone->GetFaceSmoothing()) {
        QUMeshFace* f = clone->GetFaces(0);
        for (uint32_t i = 0; i < clone->GetFaceCount(0); ++i)
            if (smoothing[i] == 32) f[i].flags |= 0x80000000u;
    }
    // Must come before the radius is enlarged, since computing the bounds afresh would overwrite
    // the larger radius.
    host.RefreshTree(clone);
    // The same piece numbers apply in each of the four thousands: 16020 gives 20, which is listed,
    // so its radius grows by 1.7, while 17003 gives 3 and keeps its own.
    if (id >= 15000 && id <= 18999) {
        const int n = id % 1000;
        static const int kWidePieces[] = {2, 4, 7, 9, 19, 20, 21, 24, 29, 55, 77, 79};
        for (int w : kWidePieces)
            if (n == w) {
                ScaleRadiusTree(clone, 1.7f);
                break;
            }
    }
    return clone;
}

// Angles are in radians and applied about X, then Y, then Z. With z a quarter turn and the others
// 0, the point (1,0,0) becomes (0,1,0). Each mesh turns about its own origin; the positions of
// child entities are not changed.
void CMeshCache::RotateMesh(CEntity* mesh, float x, float y, float z) {
    const float cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y), cz = std::cos(z),
                sz = std::sin(z);
    // Works through temporaries because the arguments are references to the vertex itself: writing
    // one early would spoil the terms that still need its old value.
    auto turn = [&](float& a, float& b, float& c) {
        float px = a, py = b * cx - c * sx, pz = b * sx + c * cx;  // about X: rows (1,0,0) (0,c,s) (0,-s,c)
        float qx = px * cy + pz * sy, qy = py,
              qz = -px * sy + pz * cy;  // about Y: rows (c,0,-s) (0,1,0) (s,0,c)
        a = qx * cz - qy * sz;          // about Z: rows (c,s,0) (-s,c,0) (0,0,1)
        b = qx * sz + qy * cz;
        c = qz;
    };
    EachMesh(mesh, [&](CMesh* m) {
        QUMeshVertex* v = m->GetVertexStore();
        for (uint32_t i = 0; v && i < m->GetStoredVertexCount(); ++i) {
            turn(v[i].x, v[i].y, v[i].z);
            turn(v[i].nx, v[i].ny, v[i].nz);
        }
        m->MarkDirty(CMesh::kDirtyRebuild);
    });
}

namespace {

// Scales the offset of each child along with the vertices, so the parts of a tree stay together:
// with factor 2 a child at (3,0,1) from its parent moves to (6,0,2). The entity must not be null,
// which the two callers check.
void ScaleTree(CEntity* e, float fx, float fy, float fz) {
    if (e->GetType() == CEntity::kTypeMesh) {
        CMesh* m = static_cast<CMesh*>(e);
        QUMeshVertex* v = m->GetVertexStore();
        for (uint32_t i = 0; v && i < m->GetStoredVertexCount(); ++i) {
            v[i].x *= fx;
            v[i].y *= fy;
            v[i].z *= fz;
        }
        m->MarkDirty(CMesh::kDirtyRebuild);
    }
    for (CEntity* c = e->GetFirstChild(); c; c = c->GetNextSibling()) {
        QUVector p;
        c->GetPositionRelative(e, &p);
        c->SetPositionRelative(e, QUVector{p.x * fx, p.y * fy, p.z * fz});
        ScaleTree(c, fx, fy, fz);
    }
}

}  // namespace

void CMeshCache::ScaleMesh(CEntity* mesh, float factor) {
    if (mesh) ScaleTree(mesh, factor, factor, factor);
}

// Height is the y axis; widths and depths keep their size through the factors of 1.
void CMeshCache::ScaleMeshHeight(CEntity* mesh, float factor) {
    if (mesh) ScaleTree(mesh, 1.0f, factor, 1.0f);
}

// Shifts the vertices and not the entities, so each mesh moves against its own origin, which stays
// in place.
void CMeshCache::TranslateMesh(CEntity* mesh, float x, float y, float z) {
    EachMesh(mesh, [&](CMesh* m) {
        QUMeshVertex* v = m->GetVertexStore();
        for (uint32_t i = 0; v && i < m->GetStoredVertexCount(); ++i) {
            v[i].x += x;
            v[i].y += y;
            v[i].z += z;
        }
        m->MarkDirty(CMesh::kDirtyRebuild);
    });
}

void CMeshCache::RoundMesh(CEntity* mesh) {
    // Removes small errors next to whole numbers: 2.00005 becomes 2, while 2.001 is too far off
    // and stays. Negative values are left alone.
    auto snap = [](float& f) {
        if (f < 0) return;
        const float r = std::round(f);
        if (std::fabs(f - r) < 0.0001f) f = r;
    };
    EachMesh(mesh, [&](CMesh* m) {
        QUMeshVertex* v = m->GetVertexStore();
        for (uint32_t i = 0; v && i < m->GetStoredVertexCount(); ++i) {
            snap(v[i].x);
            snap(v[i].y);
            snap(v[i].z);
        }
    });
}

// The flags are assigned, not combined, so earlier bits are lost. The top bit that CreateInstance
// sets on some faces is part of this value.
void CMeshCache::MarkMeshFaces(CEntity* mesh) {
    EachMesh(mesh, [](CMesh* m) {
        for (uint32_t i = 0; i < m->GetFaceCount(0); ++i) m->GetFaces(0)[i].flags = 0x84040400u;
    });
}

// True means that the path named a text mesh, not that a binary one was written.
bool ConvertQafToQbf(const char* path) {
    const std::string p = path ? path : "";
    if (!Contains(p, ".qaf", ".QAF")) return false;
    CMesh* mesh = MeshCacheHost().CreateMesh();
    // A text mesh that does not load is not converted: writing it would leave an empty QBF
    // beside it that the game would then prefer.
    if (mesh->LoadQAF(p.c_str(), true)) WriteQBF(WithExtension(p, ".QBF").c_str(), mesh);
    delete mesh;
    return true;
}

// ---- CAssetMan's mesh operations ------------------------------------------------------------

bool CAssetMan::IsMeshLoaded(int id) { return m_pMeshCache && m_pMeshCache->Find(id); }

CMeshAsset* CAssetMan::GetMesh(int id) {
    if (!m_pMeshCache) return nullptr;
    if (CMeshAsset* a = m_pMeshCache->Find(id)) return a;
    std::string path;
    if (!GetAssetPath(id, path)) return nullptr;
    // Changed before loading so that the asset's own fallback, which goes by the extension, reads
    // the binary file.
    if (m_options.binaryMesh) path = WithExtension(path, ".QBF");
    return m_pMeshCache->GetOrLoad(id, path.c_str());
}

CMesh* CAssetMan::CreateMeshInstance(int id) {
    return m_pMeshCache ? m_pMeshCache->CreateInstance(id) : nullptr;
}

CMeshAsset* CAssetMan::FindMeshByName(const char* name) {
    return m_pMeshCache ? m_pMeshCache->FindByName(name) : nullptr;
}

// The directory must end in a separator, because names are appended to it directly.
void CAssetMan::ConvertMeshesInDirectory(const char* directory) {
    const std::string dir = directory ? directory : "";
    for (const pf::FindEntry& e : pf::FindFiles(dir + "*.*")) {
        if (!e.isDirectory) {
            ConvertQafToQbf((dir + e.name).c_str());
            continue;
        }
        // Drops "." and "..", without which the recursion would not end. Other folders with a dot
        // in their name are skipped as well.
        if (e.name.find('.') != std::string::npos) continue;
        static const struct {
            const char* prefix;
            int theme;
        } kThemes[] = {{"city", 3}, {"ice", 1}, {"desert", 2}, {"jungle", 0}};
        // A folder's theme follows from the start of its name in any case: "IceCave" selects 1.
        // Without a match the theme set last stays in force.
        for (const auto& t : kThemes)
            if (strncasecmp(e.name.c_str(), t.prefix, std::strlen(t.prefix)) == 0) {
                SetWorldTheme(t.theme, true);
                break;
            }
        ConvertMeshesInDirectory((dir + e.name + "\\").c_str());
    }
}

void CAssetMan::StartMeshAndTextureCaches() {
    m_pTextureCache = new CTextureCache(*this);
    m_pMeshCache = new CMeshCache(*this);
    // The callback's asset manager is set before the callback itself, so a texture request finds
    // it in place. Stopping undoes the two in reverse order.
    SetTextureCallbackAssetMan(this);
    SetUserLoadFunction(m_options.libraryMode ? EngineTextureCallbackLibraries : EngineTextureCallback);
}

void CAssetMan::StopMeshAndTextureCaches() {
    // Meshes first: they name textures the texture cache owns.
    delete m_pMeshCache;
    m_pMeshCache = nullptr;
    delete m_pTextureCache;
    m_pTextureCache = nullptr;
    SetUserLoadFunction(nullptr);
    SetTextureCallbackAssetMan(nullptr);
}

void CAssetMan::ConvertMeshesOnRequest() {
    if (!m_options.qafToQbf) return;
    // The walk changes the theme from folder to folder, so the current one is kept and put back
    // afterwards.
    const int theme = m_worldTheme;
    ConvertMeshesInDirectory(GetResourcePath().c_str());
    SetWorldTheme(theme, true);
}
