#pragma once
// The asset manager: the one place where the game turns a numbered asset into bytes or
// objects. While started it owns the resource configuration and its seven libraries, the
// resource-table client, the data dictionary and file dictionary, the data-file cache, the
// sound and music slots, the four interface fonts, the file store, the piece tables and the
// world theme. The program holds it; every other subsystem reaches it through its host (the
// world's services, the race shell, the media host, ...) and asks by id.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/DStr.h"
#include "app/ManagerInterface.h"
#include "assets/AssetHost.h"
#include "assets/DataDictionary.h"
#include "assets/DataFile.h"
#include "assets/ObjectData.h"
#include "assets/PieceTables.h"

class CBrevanResourceConfig;
class CBrevanResourceLibrary;
class CPovConfigEditor;
class CDataFileCache;
class CFileSaver;
class CSound;
class CMusic;
class CScriptCache;
class CMeshAsset;
class CMeshCache;
class CTextureAsset;
class CTextureCache;
class CMesh;
class CTexture;
class CWorldObjectAsset;
class CObjectAssetStore;
namespace pf {
namespace text {
class Font;
}
}  // namespace pf

class CAssetMan : public CManagerInterface, public IAssetSource, public IObjectData {
public:
    static constexpr int kLibraryCount = 7;
    static constexpr int kFontCount = 4;
    static constexpr int kStoreLocations = 7;
    // The palette positions the theme reload walks in each of the three piece groups.
    static constexpr int kPalettePositions = 256;
    static constexpr int kPaletteGroups = CPieceTables::kGroups;
    static constexpr const char* kTableFile = "ZANK.rtb";
    static constexpr const char* kFontFileName = "Balonxb.ttf";

    // What the game program tells the asset manager before it starts it (command line,
    // resolution, settings values); tests, tools and benchmarks keep these defaults: library
    // mode, binary meshes, the local table, 640x480.
    struct SOptions {
        bool files = false;       // "/FILES": the table from the network share
        bool libraryMode = true;  // off with "/NORES"
        bool binaryMesh = true;
        bool qafToQbf = false;
        int resolution = 0;         // 0: 640x480, 1: 800x600
        std::string networkTable;   // the share's table for "/FILES"
        std::string installFolder;  // settings value "Path"; empty: the working directory
        int avisInstalled = -1;     // settings value "Avis_Installed"; -1 when it is missing
    };

    CAssetMan();
    ~CAssetMan() override;
    CAssetMan(const CAssetMan&) = delete;
    CAssetMan& operator=(const CAssetMan&) = delete;

    int StartManager() override;
    int StopManager() override;
    void PostStart() {}

    void SetOptions(const SOptions& options) { m_options = options; }
    // A resource configuration already read in the working directory, its libraries open (the
    // program's start check reads them before any manager exists): the next StartManager takes
    // it over rather than reading and parsing the same files again.
    void AdoptResourceConfig(std::unique_ptr<CBrevanResourceConfig> config);
    const SOptions& GetOptions() const { return m_options; }

    // ---- bytes -----------------------------------------------------------------------------
    // The whole asset; false (out empty) when it cannot be loaded. Failures are logged, never
    // shown.
    bool LoadAsset(int id, std::vector<uint8_t>& out) override;
    // A path relative to the working directory (the libraries first in library mode).
    bool LoadAssetByPath(const std::string& path, std::vector<uint8_t>& out);
    bool LoadAssetText(int id, CDStr& text);
    bool LoadScriptAsset(int id, CDStr& text);
    bool GetScriptText(int objectId, CDStr& text) override;
    bool GetScriptPath(int objectId, CDStr& path);
    CDStr GetScriptSubstitutionText() const { return CDStr(); }

    // ---- paths and ids -----------------------------------------------------------------------
    // The asset's full path; false when there is no table, the table lacks the id, or the
    // path does not fit the buffer (which is always terminated).
    bool GetAssetPath(int id, char* buffer, size_t length);
    bool GetAssetPath(int id, std::string& path);
    int GetResID(const char* path, bool exact);
    int GetResIDInRange(const char* path, bool exact, int first, int end);
    // The resource directory with a trailing backslash.
    void GetResourcePath(char* buffer, size_t length);
    std::string GetResourcePath();
    static bool IsValidAssetId(int id);
    CPovConfigEditor* GetResourceTable() const { return m_pResourceTable; }
    // The asset's path relative to the resource path, as the table holds it; false when the
    // table has no such id. Every id look-up of the game goes through this or GetAssetPath.
    bool GetRelativeAssetPath(int id, std::string& relative);
    const CDataDictionary& GetDataDictionary() const { return m_dataDictionary; }
    CScriptCache* GetScriptCache() const { return m_pScriptCache; }
    CBrevanResourceLibrary* GetLibrary(int index) const;

    // ---- file store --------------------------------------------------------------------------
    bool SaveStoreFile(const char* name, int location, const void* data, size_t size);
    bool LoadStoreFile(int location, const char* name, std::vector<uint8_t>& data,
                       size_t maxBytes = SIZE_MAX);
    bool DeleteStoreFile(int location, const char* name);
    bool CopyStoreFile(int fromLocation, const char* fromName, int toLocation, const char* toName);
    bool ScanStoreDirectory(std::vector<std::string>& names, int location);
    bool StoreLocationExists(int location, int& error);
    bool StoreFileExists(int location, int& error) { return StoreLocationExists(location, error); }
    CFileSaver* GetFileSaver() const { return m_pFileSaver; }

    // ---- data values -------------------------------------------------------------------------
    bool GetDataInt(int assetId, int dataId, int32_t& out, int index = 0) override;
    bool GetDataFloat(int assetId, int dataId, float& out, int index = 0) override;
    bool GetDataVector(int assetId, int dataId, float out[3], int index = 0) override;
    bool GetDataString(int assetId, int dataId, char* buffer, size_t length) override;
    int GetDataCount(int assetId, int dataId);
    CDataFileCache* GetDataFileCache() const { return m_pDataFileCache.get(); }

    // ---- world theme and piece tables --------------------------------------------------------
    int GetWorldTheme() const { return m_worldTheme; }
    void SetWorldTheme(int theme, bool quiet = false);
    void BuildPieceTables();
    const CPieceTables& GetPieceTables() const { return m_pieceTables; }
    int RemapPieceToTheme(int pieceId, int theme) const;
    int GetPaletteEntry(int position, int set, int group) const;
    int GetPaletteImageId(int position, int set, int group) const;
    int GetPieceGroup(int id) const;
    int GetPieceIndex(int id) const;
    static int GetPaletteGroup0Size() { return 29; }
    static int GetPaletteGroup1Size() { return 15; }
    static int GetPaletteGroup2Size() { return 15; }
    static int GetPaletteGroup0Entry(int theme, int position);
    static int GetPaletteGroup1Entry(int theme, int position);
    static int GetPaletteGroup2Entry(int theme, int position);
    // The theme arguments are not read: the answer is always the current theme's.
    int GetGroundPieceId(int ignoredTheme = 0) const;
    int GetStartPieceId(int /*ignoredTheme*/ = 0) const { return GetThemeStartPieceId(); }
    int GetThemeStartPieceId() const;
    int GetBaseplateId(int ignoredTheme, bool largeGrid) const;
    int GetThemePieceId(int index) const;
    int GetThemePieceIndex(int pieceId, float height);
    uint32_t GetThemeColourA() const;
    uint32_t GetThemeColourB() const;

    // ---- object records (ObjectAssets.cpp) ---------------------------------------------------
    // The shared record of a world object, active object or car asset, read on first request;
    // null for id 0, an asset without data file, a kind without record or a failed load.
    CWorldObjectAsset* GetWorldObjectAsset(int id);
    // The world manager's factory type of the asset's kind; -1 when it has none.
    int GetWorldObjectType(int id);

    // ---- sounds, music, fonts, videos ------------------------------------------------------
    CSound* GetSound(int id);
    CSound* GetFrontEndSound(int index, const char* screenName);
    CMusic* GetMusic(int id);
    pf::text::Font* GetFont(int index) const;
    const std::string& GetFontFilePath() const { return m_fontFilePath; }
    bool GetVideoPath(int videoId, char* buffer, size_t length);
    void PreloadRaceAssets();
    // Empties the mesh and texture caches and parses the script of every palette piece of the
    // current theme. Only while no mesh but the cached masters is alive (an instance keeps
    // pointers to the textures this deletes): otherwise it says so and changes nothing (false).
    // The game never calls it.
    bool ReloadThemeAssets();

    // ---- meshes and textures (MeshCache.cpp, TextureCache.cpp) ------------------------------
    bool IsMeshLoaded(int id);
    // The cached master of the id, else loaded (QBF from the libraries first); null on failure.
    CMeshAsset* GetMesh(int id);
    // A clone of a loaded master for one placed object (the caller loads the id first).
    CMesh* CreateMeshInstance(int id);
    CMeshAsset* FindMeshByName(const char* name);
    // "/QAFTOQBF": converts every text mesh under the directory (ending in a backslash).
    void ConvertMeshesInDirectory(const char* directory);
    CMeshCache* GetMeshCache() const { return m_pMeshCache; }
    CTextureAsset* GetTexture(int id, CMesh* owner = nullptr);
    CTextureAsset* GetTextureByName(const char* path);
    CTexture* GetEngineTexture(int textureId) override;
    uint8_t GetTextureFlag(const CTexture* texture, int index);
    void ReleaseMeshTextures(CMesh* mesh);
    int ResolveMeshTextures(CMesh* mesh);
    CTextureCache* GetTextureCache() const { return m_pTextureCache; }

private:
    bool OpenTable(const std::string& cwd);
    bool LoadAssetFromLibraries(int id, std::vector<uint8_t>& out);
    bool LoadPathFromLibraries(const std::string& path, std::vector<uint8_t>& out);
    bool ExtractFrom(int library, const std::string& name, std::vector<uint8_t>& out);
    bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);
    void LogFailure(const std::string& text);
    void CreateFonts();
    void DeleteFonts();
    void SetStoreLocations(const std::string& cwd);
    void LoadDictionaries();
    void WalkPreloadList(int dataId, void (*each)(CAssetMan& self, int value));
    void StartMeshAndTextureCaches();
    void StopMeshAndTextureCaches();
    void ConvertMeshesOnRequest();
    void FreeObjectAssets();

    SOptions m_options;
    CPovConfigEditor* m_pResourceTable = nullptr;
    CDataDictionary m_dataDictionary;
    std::unique_ptr<CBrevanResourceConfig> m_pResourceConfig;
    std::unique_ptr<CBrevanResourceConfig> m_pAdoptedConfig;
    CBrevanResourceLibrary* m_libraries[kLibraryCount] = {};
    std::vector<CSound*> m_sounds;  // index = id - 40000
    std::vector<CMusic*> m_music;   // index = id - 49900
    std::unique_ptr<CDataFileCache> m_pDataFileCache;
    pf::text::Font* m_fonts[kFontCount] = {};
    std::string m_fontFilePath;
    std::vector<uint8_t> m_fontBytes;  // the fonts are made from these; kept while they live
    CFileSaver* m_pFileSaver = nullptr;
    CPieceTables m_pieceTables;
    int m_worldTheme = 0;
    CScriptCache* m_pScriptCache = nullptr;
    bool m_resourcePathReported = false;
    CMeshCache* m_pMeshCache = nullptr;
    CTextureCache* m_pTextureCache = nullptr;
    std::unique_ptr<CObjectAssetStore> m_pObjectAssets;
};
