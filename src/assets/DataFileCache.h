#pragma once
// Data files by asset id, loaded on first request and kept until the cache is deleted. A failed
// load is not remembered: the next request tries again.
#include <memory>
#include <string>
#include <unordered_map>

#include "assets/DataFile.h"

class CDataFileCache {
public:
    CDataFileCache(IAssetSource& source, const CDataDictionary& dictionary);
    virtual ~CDataFileCache();

    CDataFile* Get(int assetId);
    // The name data files write as their author when saved (tools only).
    void SetUserName(const std::string& name) { m_userName = name; }
    size_t GetCount() const { return m_files.size(); }

private:
    IAssetSource& m_source;
    const CDataDictionary& m_dictionary;
    std::unordered_map<int, std::unique_ptr<CDataFile>> m_files;
    std::string m_userName;
};
