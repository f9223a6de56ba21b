/*
 * Gives out the parsed events of scripts, parsing on the first request and remembering the
 * outcome, failures included. Both getters look in their own list first, then fetch the text,
 * parse it with a new CScriptParser and keep that parser, because the events live inside it. Init
 * has to run before scripts can be parsed, since a parser is not ready without its tables. Those
 * tables are static to CScriptParser, so Free on one cache takes them from any other.
 */
#include "script/ScriptCache.h"

#include "app/ErrorMan.h"
#include "assets/AssetMan.h"

namespace {

// The error manager's channel of the script reports.
constexpr int kScriptLog = 17;

int g_liveCaches = 0;

}  // namespace

bool CAssetScriptTexts::GetScriptText(int objectId, CDStr& text) {
    return m_assets.GetScriptText(objectId, text);
}

bool CAssetScriptTexts::GetScriptPath(int objectId, CDStr& path) {
    return m_assets.GetScriptPath(objectId, path);
}

bool CAssetScriptTexts::LoadScriptAsset(int fileId, CDStr& text) {
    return m_assets.LoadScriptAsset(fileId, text);
}

CDStr CAssetScriptTexts::GetSubstitutionText() { return m_assets.GetScriptSubstitutionText(); }

CScriptCache::CScriptCache(CScriptTexts* texts) : m_texts(texts) { ++g_liveCaches; }

CScriptCache::~CScriptCache() {
    Free();
    --g_liveCaches;
}

int CScriptCache::LiveCount() { return g_liveCaches; }

bool CScriptCache::Init() {
    m_ready = CScriptParser::BuildTables(m_texts ? m_texts->GetSubstitutionText() : CDStr());
    return m_ready;
}

void CScriptCache::Free() {
    m_byObject.clear();
    m_byFile.clear();
    CScriptParser::FreeTables();
    m_ready = false;
}

// The return value tells whether the id is on record, and events whether it has a script: true
// with null events is a remembered "none", so the caller does not try again.
bool CScriptCache::Lookup(int id, const std::vector<Entry>& list, const Events*& events) {
    for (const Entry& e : list) {
        if (e.first == id) {
            events = e.second ? &e.second->GetEvents() : nullptr;
            return true;
        }
    }
    events = nullptr;
    return false;
}

const CScriptCache::Events* CScriptCache::GetScript(int assetId) {
    const Events* events = nullptr;
    if (Lookup(assetId, m_byObject, events)) return events;
    if (!m_texts) return nullptr;
    CDStr text;
    if (!m_texts->GetScriptText(assetId, text) || text.IsEmpty()) {
        m_byObject.emplace_back(assetId, nullptr);
        return nullptr;
    }
    auto parser = std::make_unique<CScriptParser>();
    // Not recorded, unlike a missing text: once the tables are built, a later request for this id
    // can still succeed.
    if (!parser->IsReady()) return nullptr;
    CDStr path;
    m_texts->GetScriptPath(assetId, path);
    m_lastReport = "Starting to parse script " + path.Str() + ", object ID " + std::to_string(assetId) +
                   " ... \r\n \r\n";
    if (parser->Parse(text)) {
        m_lastReport += "... successfully parsed script \r\n ";
        CErrorMan::Log(nullptr, kScriptLog, m_lastReport.c_str());
        m_byObject.emplace_back(assetId, std::move(parser));
        // Points into the parser, which the list holds by unique_ptr, so it stays valid when the
        // list grows and ends with Free.
        return &m_byObject.back().second->GetEvents();
    }
    m_lastReport += parser->GetErrorText().Str() + "\r\n \r\n... failed to parse script \r\n \r\n";
    CErrorMan::Log(nullptr, kScriptLog, m_lastReport.c_str());
    // The null entry keeps a broken script from being parsed and logged again for each object of
    // its type.
    m_byObject.emplace_back(assetId, nullptr);
    return nullptr;
}

const CScriptCache::Events* CScriptCache::GetScriptByFileId(int fileId) {
    const Events* events = nullptr;
    if (Lookup(fileId, m_byFile, events)) return events;
    if (!m_texts) return nullptr;
    CDStr text;
    if (!m_texts->LoadScriptAsset(fileId, text) || text.IsEmpty()) return nullptr;
    auto parser = std::make_unique<CScriptParser>();
    if (!parser->IsReady()) return nullptr;
    if (parser->Parse(text)) {
        m_byFile.emplace_back(fileId, std::move(parser));
        return &m_byFile.back().second->GetEvents();
    }
    // Only a failure is reported here; a file script that parses leaves the last report and the
    // log as they were.
    m_lastReport = parser->GetErrorText().Str() + " : From scriptFileID " + std::to_string(fileId);
    CErrorMan::Log(nullptr, kScriptLog, m_lastReport.c_str());
    m_byFile.emplace_back(fileId, nullptr);
    return nullptr;
}
