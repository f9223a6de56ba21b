/*
 * Hands out data files loaded in place and keeps ownership of them, so callers hold a plain
 * pointer that stays good while the cache lives.
 */
#include "assets/DataFileCache.h"

CDataFileCache::CDataFileCache(IAssetSource& source, const CDataDictionary& dictionary)
    : m_source(source), m_dictionary(dictionary) {}

CDataFileCache::~CDataFileCache() = default;

CDataFile* CDataFileCache::Get(int assetId) {
    auto it = m_files.find(assetId);
    if (it != m_files.end()) return it->second.get();
    auto file = std::make_unique<CDataFile>(&m_dictionary);
    // Files already in the map keep the name they were given here.
    file->SetUserName(m_userName);
    if (!file->LoadFromAsset(m_source, assetId, true)) return nullptr;
    CDataFile* result = file.get();
    m_files.emplace(assetId, std::move(file));
    return result;
}
