#pragma once
// Meshes by asset id: one master mesh per id, loaded from QBF (libraries first) or QAF, and a
// clone for every placed object that shares the master's animation keys and device data.
#include <string>
#include <vector>

#include "base/HostSlot.h"

class CAssetMan;
class CMesh;
class CEntity;

// What the mesh cache needs of the game's own mesh class, which lives in a layer above it. The
// defaults work on plain engine meshes; the game program installs the game's host when it starts
// the engine manager and removes it when it stops it.
class CMeshCacheHost {
public:
    virtual ~CMeshCacheHost() = default;
    // An empty master.
    virtual CMesh* CreateMesh();
    // A clone under the master's parent.
    virtual CMesh* CloneMesh(CMesh* master);
    // Bounds (and normals) of a new clone.
    virtual void RefreshTree(CMesh* mesh);
};
inline CMeshCacheHost& MeshCacheHost() { return HostSlotOf<CMeshCacheHost>().Get(); }
// The caller keeps ownership; null restores the plain engine meshes.
inline void SetMeshCacheHost(CMeshCacheHost* host) { HostSlotOf<CMeshCacheHost>().Set(host); }

// Full path of the mesh constructed last; the library-mode texture callback looks for the
// mesh's textures in its folder.
const std::string& CurrentMeshPath();

class CMeshAsset {
public:
    // Null when the mesh cannot be loaded.
    static CMeshAsset* Create(CAssetMan& assets, int id, const char* path);
    virtual ~CMeshAsset();
    CMeshAsset(const CMeshAsset&) = delete;
    CMeshAsset& operator=(const CMeshAsset&) = delete;

    int GetAssetId() const { return m_id; }
    CMesh* GetMesh() const { return m_mesh; }
    const std::string& GetFileName() const { return m_fileName; }
    const std::string& GetPath() const { return m_path; }
    bool IsLoaded() const { return m_loaded; }
    static int LiveCount();

private:
    CMeshAsset(CAssetMan& assets, int id, const char* path);
    int m_id;
    bool m_loaded = false;
    std::string m_fileName;
    std::string m_path;
    CMesh* m_mesh = nullptr;
};

class CMeshCache {
public:
    explicit CMeshCache(CAssetMan& assets) : m_assets(assets) {}
    virtual ~CMeshCache();
    CMeshCache(const CMeshCache&) = delete;
    CMeshCache& operator=(const CMeshCache&) = delete;

    CMeshAsset* Find(int id) const;
    CMeshAsset* FindByName(const char* name) const;
    CMeshAsset* GetOrLoad(int id, const char* path);
    void Clear();
    CMesh* CreateInstance(int id);
    size_t Count() const { return m_assets_.size(); }
    // The meshes of the masters' trees (a master and its child meshes).
    int MeshCount() const;

    static void RotateMesh(CEntity* mesh, float x, float y, float z);
    static void ScaleMesh(CEntity* mesh, float factor);
    static void ScaleMeshHeight(CEntity* mesh, float factor);
    static void TranslateMesh(CEntity* mesh, float x, float y, float z);
    static void RoundMesh(CEntity* mesh);
    static void MarkMeshFaces(CEntity* mesh);

private:
    CAssetMan& m_assets;
    std::vector<CMeshAsset*> m_assets_;
};

// "/QAFTOQBF": writes name.QBF beside name.qaf; false for a path without ".qaf".
bool ConvertQafToQbf(const char* path);
