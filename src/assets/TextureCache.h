#pragma once
// Textures by asset id: each image is loaded once into an engine texture and kept until the
// asset manager stops. The engine asks for the textures a mesh names through a callback that
// turns the name into an asset id (the theme's texture folder first, then the name itself).
#include <cstdint>
#include <string>
#include <vector>

class CAssetMan;
class CMesh;
class CTexture;

class CTextureAsset {
public:
    // Null when no source was found for the image (outside library mode: the file is missing).
    static CTextureAsset* Create(CAssetMan& assets, int id, const char* path, CMesh* owner);
    virtual ~CTextureAsset();
    CTextureAsset(const CTextureAsset&) = delete;
    CTextureAsset& operator=(const CTextureAsset&) = delete;

    CTexture* GetTexture() const { return m_texture; }
    int GetAssetId() const { return m_id; }
    CMesh* GetOwner() const { return m_owner; }
    const std::string& GetFileName() const { return m_fileName; }
    const std::string& GetPath() const { return m_path; }
    uint8_t GetFlag(int index) const { return (index == 0 || index == 1) ? m_flags[index] : 0; }
    void SetFlag(int index, uint8_t value) {
        if (index == 0 || index == 1) m_flags[index] = value;
    }
    static int LiveCount();

private:
    CTextureAsset(int id, const char* path, CMesh* owner);
    CTexture* m_texture = nullptr;
    std::string m_fileName;
    std::string m_path;
    int m_id;
    CMesh* m_owner;
    uint8_t m_flags[2] = {0, 0};  // 0: left out of the terrain (asset 40005); 1: source found
};

class CTextureCache {
public:
    explicit CTextureCache(CAssetMan& assets) : m_assets(assets) {}
    virtual ~CTextureCache();
    CTextureCache(const CTextureCache&) = delete;
    CTextureCache& operator=(const CTextureCache&) = delete;

    CTextureAsset* FindById(int id) const;
    CTextureAsset* FindByName(const char* name) const;  // file name, ignoring case
    CTextureAsset* FindByTexture(const CTexture* texture) const;
    // The cached entry of the id, else a new one; a new entry without a source ends the program
    // ("Load Texture Failure"). Id -1 always makes a new entry.
    CTextureAsset* GetOrLoad(int id, const char* path);
    // Appends an entry made elsewhere (loaded by name).
    void Add(CTextureAsset* entry);
    void ReleaseForMesh(CMesh* mesh);
    void Remove(CTextureAsset* entry);
    void ApplyTextureFlags(CTextureAsset* entry);
    void Clear();
    // The application's step of every update: each texture's surfaces are asked whether they
    // were lost (ours never are, so nothing follows); counted, for those that watch the step.
    void CheckSurfaces();
    uint64_t GetSurfaceCheckCount() const { return m_surfaceChecks; }
    size_t Count() const { return m_entries.size(); }
    // The one entry that stands for every texture name the table does not know.
    CTextureAsset* MissingEntry();
    static size_t TextureMemorySize(const CTexture* texture);

private:
    CAssetMan& m_assets;
    std::vector<CTextureAsset*> m_entries;
    CTextureAsset* m_missing = nullptr;
    uint64_t m_surfaceChecks = 0;
};

// The engine's texture callbacks (outside and in library mode).
CTexture* EngineTextureCallback(const char* name);
CTexture* EngineTextureCallbackLibraries(const char* name);
// The asset manager the callbacks serve (set while it runs).
void SetTextureCallbackAssetMan(CAssetMan* assets);
CTexture* LoadEngineTexture(const char* name);
