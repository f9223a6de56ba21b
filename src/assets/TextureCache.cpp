/*
 * Loads images into engine textures and owns them until they are removed, released with their mesh
 * or cleared. The engine's callbacks turn a texture name into an asset id through the asset
 * manager registered in g_callbackAssets, then fetch the entry by id; names without an id share
 * one missing entry. A cache miss runs GetOrLoad, which creates the entry, marks it if the
 * settings strings list its id, and appends it. Since the cache deletes its entries, pointers
 * handed out are valid only while the entry stays cached. The mesh operations at the end work on
 * the same entries.
 */
#include "assets/TextureCache.h"

#include <strings.h>
#include <cstdlib>
#include <cstring>

#include "assets/AssetIds.h"
#include "assets/AssetLog.h"
#include "assets/AssetMan.h"
#include "assets/DataReads.h"
#include "assets/MeshCache.h"
#include "assets/PieceTables.h"
#include "engine/EngineFatal.h"
#include "engine/Mesh.h"
#include "engine/Texture.h"
#include "engine/TextureLoad.h"
#include "platform/ddraw.h"
#include "platform/fs.h"
#include "restable/PovConfigEditor.h"

namespace {

// Raised by the constructor and lowered by the destructor, so entries that Create gives up on are
// counted out again as well.
int g_liveTextures = 0;
// Not owned. While it is null, LoadEngineTexture answers null.
CAssetMan* g_callbackAssets = nullptr;

}  // namespace

// ---- CTextureAsset ------------------------------------------------------------------------

CTextureAsset::CTextureAsset(int id, const char* path, CMesh* owner)
    : m_path(path ? path : ""), m_id(id), m_owner(owner) {
    // Taken from m_path rather than path, because path may be null while m_path is then an empty
    // string.
    m_fileName = std::string(pf::FileNamePart(m_path));
    ++g_liveTextures;
}

CTextureAsset::~CTextureAsset() {
    if (m_texture) QUDestroyTexture(m_texture);
    --g_liveTextures;
}

int CTextureAsset::LiveCount() { return g_liveTextures; }

// Library mode tries the asset's bytes first and falls back to the path when they are absent or
// give no texture. Outside library mode only the path is used. The caller owns the entry returned.
CTextureAsset* CTextureAsset::Create(CAssetMan& assets, int id, const char* path, CMesh* owner) {
    auto* entry = new CTextureAsset(id, path, owner);
    const bool library = assets.GetOptions().libraryMode;
    if (library) {
        std::string relative;
        std::vector<uint8_t> bytes;
        if (id != -1 && assets.GetRelativeAssetPath(id, relative) &&
            assets.LoadAssetByPath(relative, bytes) && !bytes.empty()) {
            entry->m_texture = QUCreateTextureFromMemory(bytes.data(), bytes.size(), entry->m_path.c_str());
            entry->m_flags[1] = 1;
        }
    }
    if (!entry->m_texture) {
        const bool onDisk = !entry->m_path.empty() && pf::IsRegularFile(entry->m_path);
        // A texture the table lists whose bytes are in no library and on no path.
        if (library && id != -1 && !onDisk) DataReadObserver().LoadFailed(id);
        // In library mode the flag is set even without a file, so the engine's missing-image
        // pattern is accepted there; outside it a missing file leaves 0 and the entry is dropped
        // below.
        entry->m_flags[1] = (library || onDisk) ? 1 : 0;
        // A missing or damaged image gives the engine's missing-image pattern.
        entry->m_texture = QUCreateTextureFromFile(entry->m_path.c_str());
    }
    if (entry->m_texture) entry->m_texture->SetName(entry->m_fileName.c_str());
    entry->m_flags[0] = 0;
    // Deleting the entry also destroys a pattern texture it may already hold, and takes it off the
    // live count.
    if (!entry->m_flags[1] || !entry->m_texture) {
        delete entry;
        return nullptr;
    }
    return entry;
}

// ---- CTextureCache --------------------------------------------------------------------------

CTextureCache::~CTextureCache() { Clear(); }

// A linear search that returns the first match. Entries loaded directly by name carry id -1, so
// that id does not identify a single entry.
CTextureAsset* CTextureCache::FindById(int id) const {
    for (CTextureAsset* e : m_entries)
        if (e->GetAssetId() == id) return e;
    return nullptr;
}

// Compares file names without their folder, so callers must strip the path first, as
// GetTextureByName does.
CTextureAsset* CTextureCache::FindByName(const char* name) const {
    if (!name) return nullptr;
    for (CTextureAsset* e : m_entries)
        if (strcasecmp(e->GetFileName().c_str(), name) == 0) return e;
    return nullptr;
}

// Matches by pointer, not by image content, to get from a texture the engine holds back to its
// entry and asset id.
CTextureAsset* CTextureCache::FindByTexture(const CTexture* texture) const {
    if (!texture) return nullptr;
    for (CTextureAsset* e : m_entries)
        if (e->GetTexture() == texture) return e;
    return nullptr;
}

CTextureAsset* CTextureCache::GetOrLoad(int id, const char* path) {
    if (id != -1)
        if (CTextureAsset* e = FindById(id)) return e;
    CTextureAsset* e = CTextureAsset::Create(m_assets, id, path, nullptr);
    if (!e) QUFatalError("Load Texture Failure", "%s", path ? path : "");
    // Must follow Create, which resets flag 0 to 0 before it returns the entry.
    ApplyTextureFlags(e);
    m_entries.push_back(e);
    return e;
}

// Takes ownership: the entry is deleted with the others. It does not look for duplicates or apply
// the settings flags.
void CTextureCache::Add(CTextureAsset* entry) {
    if (entry) m_entries.push_back(entry);
}

void CTextureCache::ReleaseForMesh(CMesh* mesh) {
    // Entries without an owner hold a null mesh, so going on with null here would delete all of
    // them.
    if (!mesh) return;
    for (size_t i = 0; i < m_entries.size();) {
        if (m_entries[i]->GetOwner() == mesh) {
            if (m_entries[i] == m_missing) m_missing = nullptr;
            delete m_entries[i];
            m_entries.erase(m_entries.begin() + static_cast<long>(i));
        } else {
            // Advances only when the entry is kept, since erasing moves the next entry into slot
            // i.
            ++i;
        }
    }
}

// An entry that is not in the cache is left alone and not deleted. Dropping the shared missing
// entry also clears m_missing, so MissingEntry makes a new one on its next call.
void CTextureCache::Remove(CTextureAsset* entry) {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i] == entry) {
            if (entry == m_missing) m_missing = nullptr;
            delete entry;
            m_entries.erase(m_entries.begin() + static_cast<long>(i));
            return;
        }
}

// Reads up to eight strings of comma-separated ids and sets flag 0 when the entry's id is among
// them. The first string that cannot be read ends the search, so later ones are not looked at.
void CTextureCache::ApplyTextureFlags(CTextureAsset* entry) {
    if (!entry) return;
    for (int d = dataid::kTextureIgnoreFirst; d < dataid::kTextureIgnoreFirst + 8; ++d) {
        char text[1025];
        if (!m_assets.GetDataString(assetid::kTextureSettings, d, text, sizeof text)) return;
        for (const char* p = text; *p;) {
            char* end = nullptr;
            const long v = std::strtol(p, &end, 10);
            // The end check tells a parsed number from text without digits, for which strtol also
            // returns 0. With "12,40" and id 40, the first pass reads 12, moves past the comma,
            // then reads 40 and matches.
            if (end != p && v == entry->GetAssetId()) {
                entry->SetFlag(0, 1);
                return;
            }
            const char* comma = std::strchr(p, ',');
            if (!comma) break;
            p = comma + 1;
        }
    }
}

void CTextureCache::Clear() {
    for (CTextureAsset* e : m_entries) delete e;
    m_entries.clear();
    // The missing entry is one of m_entries and was deleted in the loop, so only the pointer is
    // reset.
    m_missing = nullptr;
}

void CTextureCache::CheckSurfaces() {
    ++m_surfaceChecks;
    for (CTextureAsset* e : m_entries) {
        CTexture* t = e->GetTexture();
        if (!t) continue;
        if (t->systemSurface) (void)t->systemSurface->IsLost();
        if (t->deviceSurface) (void)t->deviceSurface->IsLost();
    }
}

CTextureAsset* CTextureCache::MissingEntry() {
    // Every name the table does not know shares this one entry instead of growing the cache
    // by one missing image per request.
    if (!m_missing) m_missing = GetOrLoad(-1, "");
    return m_missing;
}

// Computed from width and height alone: a 256 x 256 texture gives 131072 bytes in a 16-bit format,
// 196608 in 8880 and 262144 in 8888. Null and other formats give 0.
size_t CTextureCache::TextureMemorySize(const CTexture* t) {
    if (!t) return 0;
    switch (t->format) {
    case kTexFormat4444:
    case kTexFormat5550:
    case kTexFormat5551:
    case kTexFormat5650: return static_cast<size_t>(t->width) * t->height * 2;
    case kTexFormat8880: return static_cast<size_t>(t->width) * t->height * 3;
    case kTexFormat8888: return static_cast<size_t>(t->width) * t->height * 4;
    default: return 0;
    }
}

// ---- the engine's callbacks -----------------------------------------------------------------

void SetTextureCallbackAssetMan(CAssetMan* assets) { g_callbackAssets = assets; }

CTexture* LoadEngineTexture(const char* name) {
    CAssetMan* assets = g_callbackAssets;
    if (!assets || !assets->GetTextureCache()) return nullptr;
    const std::string n = name ? name : "";
    const int theme = assets->GetWorldTheme();
    int id = -1;
    // Other theme numbers have no texture folder here and go straight to the lookup of the name
    // itself.
    if (theme >= 0 && theme < 4) {
        // Only the file name is joined to the theme folder, so a theme's own image wins over the
        // one at the path the name carries.
        const std::string themePath = assets->GetResourcePath() + CPieceTables::GetThemeTextureFolder(theme) +
                                      std::string(pf::FileNamePart(n));
        id = assets->GetResID(themePath.c_str(), true);
    }
    if (id == -1) id = assets->GetResID(n.c_str(), true);
    CTextureAsset* entry =
        id == -1 ? assets->GetTextureCache()->MissingEntry() : assets->GetTexture(id, nullptr);
    // The engine expects a texture back in every case.
    if (!entry) entry = assets->GetTextureCache()->MissingEntry();
    return entry ? entry->GetTexture() : nullptr;
}

CTexture* EngineTextureCallback(const char* name) { return LoadEngineTexture(name); }

CTexture* EngineTextureCallbackLibraries(const char* name) {
    const std::string n = name ? name : "";
    // A name that already carries its folder (found beside the mesh on disk) is used as it is.
    if (n.find_first_of("\\/") != std::string::npos) return LoadEngineTexture(n.c_str());
    const std::string& mesh = CurrentMeshPath();
    const size_t cut = mesh.find_last_of("\\/");
    // Keeps the separator: mesh "models/car.x" and name "wheel.bmp" give "models/wheel.bmp". A
    // mesh path without a folder leaves the name unchanged.
    const std::string dir = cut == std::string::npos ? std::string() : mesh.substr(0, cut + 1);
    return LoadEngineTexture((dir + n).c_str());
}

// ---- CAssetMan's texture operations -------------------------------------------------------

CTextureAsset* CAssetMan::GetTexture(int id, CMesh*) {
    if (!m_pTextureCache) return nullptr;
    // Looked up before GetAssetPath so that a path is worked out only for an id not yet cached.
    if (CTextureAsset* e = m_pTextureCache->FindById(id)) return e;
    std::string path;
    GetAssetPath(id, path);
    return m_pTextureCache->GetOrLoad(id, path.c_str());
}

CTextureAsset* CAssetMan::GetTextureByName(const char* path) {
    if (!m_pTextureCache || !path) return nullptr;
    const std::string file(pf::FileNamePart(path));
    if (CTextureAsset* e = m_pTextureCache->FindByName(file.c_str())) return e;
    // Calls Create directly instead of GetOrLoad, so a failed load is logged and returns null
    // rather than ending the program. With id -1, later requests find the entry by its file name.
    CTextureAsset* e = CTextureAsset::Create(*this, -1, path, nullptr);
    if (!e) {
        assetlog::Printf("AssetMan failed to load a texture requested by Quorlo %s", path);
        return nullptr;
    }
    assetlog::Printf("Warning: Texture requested by Quorlo not found in asset table, loaded direct %s", path);
    m_pTextureCache->Add(e);
    return e;
}

// Gives 0 for a texture the cache does not hold, the same answer as for a flag that is not set.
uint8_t CAssetMan::GetTextureFlag(const CTexture* texture, int index) {
    CTextureAsset* e = m_pTextureCache ? m_pTextureCache->FindByTexture(texture) : nullptr;
    return e ? e->GetFlag(index) : 0;
}

void CAssetMan::ReleaseMeshTextures(CMesh* mesh) {
    if (m_pTextureCache) m_pTextureCache->ReleaseForMesh(mesh);
}

// Goes from each face's texture to its entry and on to the entry cached for that asset id, then
// stores that entry's texture in the face. Faces whose texture is not in the cache stay as they
// are. The result counts faces, not distinct textures.
int CAssetMan::ResolveMeshTextures(CMesh* mesh) {
    if (!mesh || !m_pTextureCache) return 0;
    int count = 0;
    QUMeshFace* f = mesh->GetFaces(0);
    for (uint32_t i = 0; i < mesh->GetFaceCount(0); ++i) {
        CTextureAsset* held = m_pTextureCache->FindByTexture(f[i].texture);
        if (!held) continue;
        if (CTextureAsset* e = GetTexture(held->GetAssetId(), mesh)) {
            f[i].texture = e->GetTexture();
            ++count;
        }
    }
    return count;
}
