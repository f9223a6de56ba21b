#pragma once
// Parsed scripts for the rest of the run: each script is parsed at most once and looked up
// either by the asset id of a world-object type (the script every object of that type carries)
// or by a script file id (scripts that effects and ground splats add at run time). The asset
// manager makes the cache at start and frees it at stop; event controllers are its users.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "script/ScriptParser.h"

class CAssetMan;

// Where the cache reads script texts: the asset manager in the game, a table in tests.
class CScriptTexts {
public:
    virtual ~CScriptTexts() = default;
    virtual bool GetScriptText(int objectId, CDStr& text) = 0;
    virtual bool GetScriptPath(int objectId, CDStr& path) = 0;
    virtual bool LoadScriptAsset(int fileId, CDStr& text) = 0;
    virtual CDStr GetSubstitutionText() { return CDStr(); }
};

// The asset manager's scripts.
class CAssetScriptTexts : public CScriptTexts {
public:
    explicit CAssetScriptTexts(CAssetMan& assets) : m_assets(assets) {}
    bool GetScriptText(int objectId, CDStr& text) override;
    bool GetScriptPath(int objectId, CDStr& path) override;
    bool LoadScriptAsset(int fileId, CDStr& text) override;
    CDStr GetSubstitutionText() override;

private:
    CAssetMan& m_assets;
};

class CScriptCache {
public:
    using Events = std::vector<CScriptParser::CParsedEvent>;

    // Without texts (no asset manager) every request answers none and records nothing.
    explicit CScriptCache(CScriptTexts* texts);
    virtual ~CScriptCache();
    CScriptCache(const CScriptCache&) = delete;
    CScriptCache& operator=(const CScriptCache&) = delete;

    // Builds the keyword tables with the substitution text; false when a record is malformed.
    bool Init();
    void Free();
    bool IsReady() const { return m_ready; }

    // Events of an object type's script, or null when it has none, is missing or failed.
    const Events* GetScript(int assetId);
    // Events of a script file, or null. A file that cannot be read is not recorded (it is read
    // again on the next request); one that fails to parse is recorded as none.
    const Events* GetScriptByFileId(int fileId);
    // The report of the last parse (what goes to the script log).
    const std::string& GetLastReport() const { return m_lastReport; }

    static int LiveCount();

private:
    using Entry = std::pair<int, std::unique_ptr<CScriptParser>>;
    static bool Lookup(int id, const std::vector<Entry>& list, const Events*& events);

    CScriptTexts* m_texts;
    std::vector<Entry> m_byObject;
    std::vector<Entry> m_byFile;
    std::string m_lastReport;
    bool m_ready = false;
};
