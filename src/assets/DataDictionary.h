#pragma once
// The data dictionary says what every numbered data value of the game is (type, name,
// description, default); the file dictionary says which data ids each kind of data file may
// hold. Both are loaded at start from assets 1 and 2 and live for the whole run.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDataDictionary {
public:
    typedef int32_t TDataID;

    // Value types of a data id.
    enum EType : uint32_t { TYPE_INT = 0, TYPE_FLOAT = 1, TYPE_VECTOR = 2, TYPE_STRING = 3 };

    static constexpr size_t kRecordSize = 328;
    static constexpr size_t kNameSize = 21;
    // The kind of a file dictionary's record that lists 4-byte ids (the only kind it reads).
    static constexpr int32_t kIdListRecord = 4;
    static constexpr size_t kDescriptionSize = 256;
    static constexpr size_t kDefaultSize = 39;
    static constexpr size_t kHeaderSize = 12;
    // Data ids and file types are table indexes; a damaged header must not make us allocate
    // gigabytes, so both tables stop here.
    static constexpr TDataID kMaxDataId = 65535;
    static constexpr int32_t kMaxFileType = 65535;

    // One dictionary record, byte for byte as stored (328 bytes, no padding).
    struct SEntry {
        uint32_t dataId;
        uint32_t type;
        uint32_t size;
        char name[kNameSize];
        char description[kDescriptionSize];
        uint8_t defaultValue[kDefaultSize];

        int32_t DefaultInt() const;
        float DefaultFloat() const;
        void DefaultVector(float out[3]) const;
    };

    // One kind of data file: its name and the data ids it may hold.
    struct SFileEntry {
        std::string name;
        std::vector<TDataID> ids;
        bool Lists(TDataID id) const;
        void Rebuild();  // refreshes the lookup after ids changed
    private:
        std::vector<TDataID> m_listed;  // ids in the data id range, sorted, once each
    };

    CDataDictionary();
    virtual ~CDataDictionary();
    CDataDictionary(const CDataDictionary&) = delete;
    CDataDictionary& operator=(const CDataDictionary&) = delete;

    // Data dictionary. Records are always copied, so the buffer may be freed afterwards.
    bool LoadFromMemory(const uint8_t* buffer, size_t length);
    bool Load(const std::string& path);
    bool Save(const std::string& path) const;
    void SaveToMemory(std::vector<uint8_t>& out) const;

    void AddEntry(const SEntry& entry);
    const SEntry* GetEntry(TDataID id) const;
    void Clear();
    // Length of the id-indexed table (highest id + 1, or the header's count).
    size_t GetTableLength() const { return m_entries.size(); }

    bool GetDefaultInt(TDataID id, int32_t& out) const;
    bool GetDefaultFloat(TDataID id, float& out) const;
    bool GetDefaultVector(TDataID id, float out[3]) const;

    // File dictionary.
    bool LoadFileDictionaryFromMemory(const uint8_t* buffer, size_t length);
    bool LoadFileDictionary(const std::string& path);
    bool SaveFileDictionary(const std::string& path) const;
    void SaveFileDictionaryToMemory(std::vector<uint8_t>& out) const;

    void SetFileEntry(int32_t fileType, const SFileEntry& entry);
    const SFileEntry* GetFileEntry(int32_t fileType) const;
    void ClearFileDictionary();
    size_t GetFileTableLength() const { return m_fileEntries.size(); }

    // Builds a record from its parts (for tools and the content writer).
    static SEntry MakeEntry(TDataID id, EType type, const char* name, const char* description);

private:
    std::vector<std::unique_ptr<SEntry>> m_entries;
    std::vector<std::unique_ptr<SFileEntry>> m_fileEntries;
};

static_assert(sizeof(CDataDictionary::SEntry) == CDataDictionary::kRecordSize,
              "dictionary records are stored and read as they are laid out");

bool DataDictionaryEntryEquals(const CDataDictionary::SEntry& a, const CDataDictionary::SEntry& b);
inline bool DataDictionaryEntryDiffers(const CDataDictionary::SEntry& a, const CDataDictionary::SEntry& b) {
    return !DataDictionaryEntryEquals(a, b);
}

// Little helpers shared by the readers and writers of the three file kinds.
namespace datafmt {
uint32_t GetU32(const uint8_t* p);
int32_t GetI32(const uint8_t* p);
uint16_t GetU16(const uint8_t* p);
int16_t GetI16(const uint8_t* p);
void PutU32(std::vector<uint8_t>& out, uint32_t v);
void PutU16(std::vector<uint8_t>& out, uint16_t v);
// The platform's whole-file helpers (paths resolved as the game gives them).
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);
// Writes through a temporary name and a rename, so a failed write never loses the old file.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
}  // namespace datafmt
