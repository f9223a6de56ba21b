#pragma once
// One data file: the typed values of one asset, by data id. Anything the file does not store
// reads as the dictionary's default; a data id is only readable in a file whose file type
// (data id 0) lists it in the file dictionary.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/DataDictionary.h"

// Where data files come from: the asset manager in the game, a fake in tests.
class IAssetSource {
public:
    virtual ~IAssetSource() = default;
    // The whole asset; false (and out empty) when it cannot be loaded.
    virtual bool LoadAsset(int id, std::vector<uint8_t>& out) = 0;
};

class CDataFile {
public:
    typedef CDataDictionary::TDataID TDataID;

    static constexpr size_t kRecordHeaderSize = 12;
    static constexpr size_t kMaxStringSize = 1024;
    static constexpr int kMaxIntValues = 256;
    static constexpr int kMaxVectorValues = 85;

    // A record as stored: data id, type, byte size of the values, last value index, values.
    struct SRecord {
        TDataID dataId = 0;
        uint32_t type = 0;
        int16_t size = 0;
        uint16_t lastIndex = 0;
        const uint8_t* values = nullptr;  // size bytes
    };

    explicit CDataFile(const CDataDictionary* dictionary);
    virtual ~CDataFile();
    CDataFile(const CDataFile&) = delete;
    CDataFile& operator=(const CDataFile&) = delete;

    static int GetLiveCount();

    // Reading. With inPlace the records stay inside the loaded bytes; otherwise each is copied.
    bool LoadFromAsset(IAssetSource& source, int assetId, bool inPlace);
    bool Load(const std::string& path, bool inPlace);
    bool LoadFromMemory(std::vector<uint8_t> bytes, bool inPlace);

    // Writing: only values that differ from the dictionary defaults reach the file.
    bool Save(const std::string& path);
    void SaveToMemory(std::vector<uint8_t>& out);
    // The name written as data id 1 on save; empty writes none.
    void SetUserName(const std::string& name) { m_userName = name; }

    bool GetInt(TDataID id, int32_t& out, int index = 0) const;
    bool GetFloat(TDataID id, float& out, int index = 0) const;
    bool GetVector(TDataID id, float out[3], int index = 0) const;
    bool GetString(TDataID id, char* buffer, size_t length) const;
    int GetValueCount(TDataID id) const;
    // Whether value `index` of data id `id` comes from a record of the file of that type (a
    // string: index 0); otherwise a read answers with the dictionary's default.
    bool StoresValue(TDataID id, uint32_t type, int index = 0) const;
    bool IsValidDataId(TDataID id) const;

    bool GetRecord(TDataID id, SRecord& out) const;
    bool HasRecord(TDataID id) const;
    // Stores an owned copy of a record (header + values, 12 + size bytes).
    bool SetRecord(const uint8_t* record, size_t length);

    // Setters for tools. Values are appended one index at a time; false when nothing changed.
    bool SetInt(TDataID id, int32_t value, int index = 0);
    bool SetFloat(TDataID id, float value, int index = 0);
    bool SetVector(TDataID id, float x, float y, float z, int index = 0);
    bool SetString(TDataID id, const char* text);

    // The data ids of the records in the order the file stored them (for inspection tools).
    const std::vector<TDataID>& GetFileOrder() const { return m_fileOrder; }
    // Record n of the file as stored, duplicates included; only for files loaded in place.
    bool GetRecordInFileOrder(size_t n, SRecord& out) const;
    // Records refused while loading because they were damaged.
    int GetRejectedCount() const { return m_rejected; }

    int GetAssetId() const { return m_assetId; }
    bool IsLoaded() const { return m_loaded; }
    size_t GetRecordTableLength() const { return m_slots.size(); }

private:
    struct Slot {
        const uint8_t* record = nullptr;  // into m_bytes or own
        std::vector<uint8_t> own;
    };

    void Reset();
    const uint8_t* Find(TDataID id) const;
    bool GetScalar(TDataID id, uint32_t type, void* out, size_t valueSize, int index) const;
    bool SetScalar(TDataID id, uint32_t type, const void* value, size_t valueSize, int index, int limit);
    void InitRecordFromDefault(TDataID id, std::vector<uint8_t>& rec) const;
    bool IsWrittenOnSave(TDataID id) const;

    int m_assetId = -1;
    bool m_loaded = false;
    std::vector<uint8_t> m_bytes;
    long m_byteCount = -1;
    bool m_inPlace = false;
    const CDataDictionary* m_dictionary;
    std::vector<Slot> m_slots;
    std::vector<TDataID> m_fileOrder;
    std::vector<size_t> m_fileOffsets;  // in-place loads: where each accepted record starts
    int m_rejected = 0;
    std::string m_userName;
};
